/*
 * Trims, cuts, searches and replaces in NUL-terminated byte strings, and checks UTF-8 structure.
 * Lengths and positions count bytes, not characters, so a caller cutting multi-byte text has to
 * find the boundaries with the character helpers. Destination sizes are not passed in, so the
 * caller must provide enough room.
 */
#include "questions/StrFuncs.h"

#include <string_view>

#include <cstring>
#include <string>

namespace {

// Exactly the six ASCII blanks; bytes of multi-byte characters never count.
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_continuation(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 && u <= 0xBF;
}

} // namespace

int trimright(char* dst, const char* src) {
    size_t n = strlen(src);
    while (n > 0 && is_white(src[n - 1]))
        --n;
    // memmove, because dst may overlap src, as it does when trim calls this.
    memmove(dst, src, n);
    dst[n] = '\0';
    return static_cast<int>(n);
}

int trimleft(char* dst, const char* src) {
    while (is_white(*src))
        ++src;
    size_t n = strlen(src);
    // The extra byte carries the terminating NUL along.
    memmove(dst, src, n + 1);
    return static_cast<int>(n);
}

int trim(char* dst, const char* src) {
    trimleft(dst, src);
    return trimright(dst, dst);
}

int mid(char* dst, const char* src, int start, int count) {
    long long n = static_cast<long long>(strlen(src));
    long long len = count;
    if (start < 1) {
        dst[0] = '\0';
        return 0;
    }
    // A count of 0 means "to the end", and a longer count is cut to what is left: "abcdef" with
    // start 5 and count 4 gives 6 - 5 + 1 = 2 bytes, "ef". A start past the end makes len zero or
    // negative, caught below.
    if (len == 0 || start - 1 + len > n)
        len = n - start + 1;
    if (len <= 0) {
        dst[0] = '\0';
        return 0;
    }
    memmove(dst, src + start - 1, static_cast<size_t>(len));
    dst[len] = '\0';
    return static_cast<int>(len);
}

int instr(const char* text, const char* pattern, int start) {
    size_t n = strlen(text);
    // n + 1, the position of the NUL, is still a legal start.
    if (start < 1 || static_cast<size_t>(start) > n + 1)
        return 0;
    const char* hit = strstr(text + start - 1, pattern);
    return hit ? static_cast<int>(hit - text) + 1 : 0;
}

int repstr(char* dst, const char* src, const char* pattern, const char* replacement, int start) {
    // Without a match dst is not written at all. Otherwise only the first match is replaced, and
    // the pattern's length is returned.
    int pos = instr(src, pattern, start);
    if (pos == 0)
        return 0;
    // A private copy, since dst may be src itself.
    std::string copy(src);
    size_t at = static_cast<size_t>(pos - 1);
    size_t patLen = strlen(pattern);
    std::string result = copy.substr(0, at) + replacement + copy.substr(at + patLen);
    memcpy(dst, result.c_str(), result.size() + 1);
    return static_cast<int>(patLen);
}

bool is_char_begin_byte(char c) {
    return !is_continuation(c);
}

int char_bytes(const char* s) {
    if (*s == '\0')
        return 1;
    int n = 1;
    // The NUL is no continuation byte, so a truncated character ends the loop.
    while (is_continuation(s[n]))
        ++n;
    return n;
}

long first_invalid_utf8(const char* text, long length) {
    std::string_view s(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // Leads C0 and C1 were excluded above, so two-byte forms need no overlong test later.
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return static_cast<long>(i);
        }
        if (i + len > s.size())
            return static_cast<long>(i);
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return static_cast<long>(i);
            cp = (cp << 6) | (d & 0x3F);
        }
        bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        // For example, ED A0 80 decodes to D800, a surrogate, and is reported at its lead byte.
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return static_cast<long>(i);
        i += len;
    }
    return -1;
}
