// Byte-string helpers on caller-owned, NUL-terminated buffers. Positions are 1-based;
// the destination may be the source buffer itself.
#pragma once

int trimright(char* dst, const char* src);
int trimleft(char* dst, const char* src);
int trim(char* dst, const char* src);
int mid(char* dst, const char* src, int start, int count);
int instr(const char* text, const char* pattern, int start);
int repstr(char* dst, const char* src, const char* pattern, const char* replacement, int start);
bool is_char_begin_byte(char c);
int char_bytes(const char* s);
// Offset of the first byte of text[0, length) that breaks UTF-8 (a stray or missing
// continuation, an overlong form, a surrogate, beyond U+10FFFF), or -1 when it is whole.
long first_invalid_utf8(const char* text, long length);
