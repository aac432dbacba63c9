#include "questions/StrFuncs.h"

#include <cstring>
#include <string>

namespace {

// Exactly the six ASCII blanks; bytes of multi-byte characters never count.
bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_continuation(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 && u <= 0xBF;
}

}  // namespace

int trimright(char* dst, const char* src)
{
    size_t n = strlen(src);
    while (n > 0 && is_white(src[n - 1]))
        --n;
    memmove(dst, src, n);
    dst[n] = '\0';
    return static_cast<int>(n);
}

int trimleft(char* dst, const char* src)
{
    while (is_white(*src))
        ++src;
    size_t n = strlen(src);
    memmove(dst, src, n + 1);
    return static_cast<int>(n);
}

int trim(char* dst, const char* src)
{
    trimleft(dst, src);
    return trimright(dst, dst);
}

int mid(char* dst, const char* src, int start, int count)
{
    long long n = static_cast<long long>(strlen(src));
    long long len = count;
    if (start < 1) {
        dst[0] = '\0';
        return 0;
    }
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

int instr(const char* text, const char* pattern, int start)
{
    size_t n = strlen(text);
    if (start < 1 || static_cast<size_t>(start) > n + 1)
        return 0;
    const char* hit = strstr(text + start - 1, pattern);
    return hit ? static_cast<int>(hit - text) + 1 : 0;
}

int repstr(char* dst, const char* src, const char* pattern, const char* replacement, int start)
{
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

bool is_char_begin_byte(char c)
{
    return !is_continuation(c);
}

int char_bytes(const char* s)
{
    if (*s == '\0')
        return 1;
    int n = 1;
    while (is_continuation(s[n]))
        ++n;
    return n;
}
