// Text with appending of text and decimal numbers.
#pragma once
#include <string>
#include "platform/support/SupportDefs.h"

class BString {
public:
    BString() = default;
    BString(const char* s) : fStr(s ? s : "") {}
    BString(const char* s, int32 maxLength);
    BString(const std::string& s) : fStr(s) {}

    const char* String() const { return fStr.c_str(); }
    int32 Length() const { return static_cast<int32>(fStr.size()); }
    char ByteAt(int32 index) const;
    char operator[](int32 index) const { return ByteAt(index); }

    BString& SetTo(const char* s);
    BString& SetTo(const char* s, int32 maxLength);
    // Exactly n bytes, NULs and all: for callers that already know where their text ends.
    BString& SetToBytes(const char* s, size_t n);
    BString& operator=(const char* s) { return SetTo(s); }
    // Room for maxLength bytes to be written in place; UnlockBuffer then keeps the first
    // length of them (all when negative).
    char* LockBuffer(int32 maxLength);
    BString& UnlockBuffer(int32 length = -1);
    BString& Truncate(int32 newLength);

    BString& operator<<(const char* s);
    BString& operator<<(const BString& s) { fStr += s.fStr; return *this; }
    BString& operator<<(char c) { fStr += c; return *this; }
    BString& operator<<(int32 n);
    BString& operator<<(uint32 n);
    BString& operator<<(int64 n);
    BString& operator+=(const char* s) { return *this << s; }
    BString& operator+=(const BString& s) { return *this << s; }

    bool operator==(const BString& o) const { return fStr == o.fStr; }
    bool operator==(const char* s) const { return fStr == (s ? s : ""); }
    bool operator!=(const BString& o) const { return fStr != o.fStr; }

    const std::string& Std() const { return fStr; }

private:
    std::string fStr;
};
