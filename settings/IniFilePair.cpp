/*
 * Holds a pair's texts in one allocation and the cutting and comparing rules that names and values
 * share. Create lays object, key and value out in a row, cut through ini_cut_length. SetValue
 * later overwrites the value in place or, when it is too long, moves it alone to its own storage,
 * so pointers to the key stay good while the pair lives.
 */
#include "settings/IniFilePair.h"

#include <cstring>
#include <new>

#include "questions/StrFuncs.h"

TIniFilePair* TIniFilePair::Create(const char* key, const char* value, int32 limit) {
    size_t k = static_cast<size_t>(ini_cut_length(key, limit));
    size_t v = static_cast<size_t>(ini_cut_length(value, limit));
    void* block = ::operator new(sizeof(TIniFilePair) + k + 1 + v + 1);
    auto* pair = new (block) TIniFilePair;
    pair->key = reinterpret_cast<char*>(pair + 1);
    pair->value = pair->key + k + 1;
    pair->fRoom = static_cast<uint32>(v);
    if (k > 0)
        memcpy(pair->key, key, k);
    pair->key[k] = '\0';
    if (v > 0)
        memcpy(pair->value, value, v);
    pair->value[v] = '\0';
    return pair;
}

// Frees only a value that outgrew the block; key and original value go with the block in operator
// delete.
TIniFilePair::~TIniFilePair() {
    if (fOwnValue)
        delete[] value;
}

void TIniFilePair::operator delete(void* block) {
    ::operator delete(block);
}

void TIniFilePair::SetValue(const char* text, int32 limit) {
    int32 n = ini_cut_length(text, limit);
    // With room for 2 bytes, "10" becomes "5" in place, while "100" gets new storage and a room of
    // 3.
    if (static_cast<uint32>(n) > fRoom) {
        char* grown = new char[static_cast<size_t>(n) + 1];
        if (fOwnValue)
            delete[] value;
        value = grown;
        fOwnValue = true;
        fRoom = static_cast<uint32>(n);
    }
    if (n > 0)
        memmove(value, text, static_cast<size_t>(n));
    value[n] = '\0';
}

int32 ini_cut_length(const char* text, int32 limit) {
    if (!text || limit <= 0)
        return 0;
    int32 n = 0;
    while (n < limit && text[n] != '\0')
        ++n;
    // Reads the byte at limit, so text needs its NUL or limit + 1 readable bytes.
    if (text[n] == '\0')
        return n;
    // Cut before the character that would not fit whole.
    while (n > 0 && !is_char_begin_byte(text[n]))
        --n;
    return n;
}

void ini_copy(char* dst, const char* text, int32 limit) {
    int32 n = ini_cut_length(text, limit);
    if (n > 0)
        memmove(dst, text, static_cast<size_t>(n));
    dst[n] = '\0';
}

namespace {
inline char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
} // namespace

bool ini_same_name(const char* stored, const char* given, int32 limit) {
    if (!stored || !given)
        return false;
    int32 n = ini_cut_length(given, limit);
    for (int32 i = 0; i < n; ++i)
        if (stored[i] == '\0' || upper_ascii(stored[i]) != upper_ascii(given[i]))
            return false;
    // Refuses a stored name that only begins with the given one.
    return stored[n] == '\0';
}
