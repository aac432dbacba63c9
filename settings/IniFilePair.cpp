#include "settings/IniFilePair.h"

#include <cstring>

#include "questions/StrFuncs.h"

TIniFilePair::TIniFilePair(int32 maxLen)
{
    size_t size = static_cast<size_t>(maxLen > 0 ? maxLen : 0) + 1;
    key = new char[size];
    value = new char[size];
    key[0] = '\0';
    value[0] = '\0';
}

TIniFilePair::~TIniFilePair()
{
    delete[] key;
    delete[] value;
}

int32 ini_cut_length(const char* text, int32 limit)
{
    if (!text || limit <= 0)
        return 0;
    int32 n = 0;
    while (n < limit && text[n] != '\0')
        ++n;
    if (text[n] == '\0')
        return n;
    // Cut before the character that would not fit whole.
    while (n > 0 && !is_char_begin_byte(text[n]))
        --n;
    return n;
}

void ini_copy(char* dst, const char* text, int32 limit)
{
    int32 n = ini_cut_length(text, limit);
    if (n > 0)
        memmove(dst, text, static_cast<size_t>(n));
    dst[n] = '\0';
}

namespace {
inline char upper_ascii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool ini_same_name(const char* stored, const char* given, int32 limit)
{
    if (!stored || !given)
        return false;
    int32 n = ini_cut_length(given, limit);
    for (int32 i = 0; i < n; ++i)
        if (stored[i] == '\0' || upper_ascii(stored[i]) != upper_ascii(given[i]))
            return false;
    return stored[n] == '\0';
}
