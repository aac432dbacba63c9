// One key and its value text of a settings file, stored by their length: a file of many
// short lines takes memory in proportion to what it holds.
#pragma once
#include <cstddef>

#include "platform/SupportKit.h"

class TIniFilePair {
public:
    // A pair holding copies of key and value, each cut to at most limit bytes as ini_copy
    // cuts; the pair and both texts are one block.
    static TIniFilePair* Create(const char* key, const char* value, int32 limit);
    ~TIniFilePair();
    TIniFilePair(const TIniFilePair&) = delete;
    TIniFilePair& operator=(const TIniFilePair&) = delete;
    static void operator delete(void* block);

    // Replaces the value, cut to at most limit bytes; key stays where it is.
    void SetValue(const char* text, int32 limit);

    char* key;
    char* value;

private:
    TIniFilePair() = default;
    uint32 fRoom = 0;       // bytes the value's storage holds before its NUL
    bool fOwnValue = false; // the value outgrew the block and lives on its own
};

// Length of text when cut to at most limit bytes without splitting a UTF-8 character.
int32 ini_cut_length(const char* text, int32 limit);
// Copies text into a buffer of limit + 1 bytes, cut as ini_cut_length says.
void ini_copy(char* dst, const char* text, int32 limit);
// Whether a stored name and a name given by the caller (cut to limit bytes, as it would be
// stored) are equal without regard to the case of a-z.
bool ini_same_name(const char* stored, const char* given, int32 limit);

// The first item of a list of T whose name (the member `name`) matches the given one as
// ini_same_name says, or null.
template <typename T>
T* ini_find(const BList& list, char* T::*name, const char* given, int32 limit) {
    for (int32 i = 0; i < list.CountItems(); ++i) {
        auto* item = static_cast<T*>(list.ItemAt(i));
        if (ini_same_name(item->*name, given, limit))
            return item;
    }
    return nullptr;
}

// Appends the name (the member `name`) of every item of a list of T, in order, to out.
template <typename T> void ini_append_names(const BList& list, char* T::*name, BList* out) {
    if (!out)
        return;
    for (int32 i = 0; i < list.CountItems(); ++i)
        out->AddItem(static_cast<T*>(list.ItemAt(i))->*name);
}
