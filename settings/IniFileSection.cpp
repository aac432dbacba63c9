/*
 * Keeps one section's name, comment text and pairs, and owns all three. Comments are one text with
 * a line feed after each line, which ReadComment walks by commentPos. Pairs stay in the order they
 * were added, and lookups return the first match, so a later duplicate key is hidden until the
 * earlier one is deleted.
 */
#include "settings/IniFileSection.h"

#include <cstring>
#include <string_view>

TIniFileSection::TIniFileSection(int32 maxLen)
    : commentPos(0), maxLen(maxLen > 0 ? maxLen : 1), pairs(20) {
    name = new char[1];
    name[0] = '\0';
}

void TIniFileSection::SetName(const char* text) {
    int32 n = ini_cut_length(text, maxLen);
    char* stored = new char[static_cast<size_t>(n) + 1];
    ini_copy(stored, text, n);
    // Freed only after the copy, so text may point into the old name.
    delete[] name;
    name = stored;
}

TIniFileSection::~TIniFileSection() {
    for (int32 i = pairs.CountItems() - 1; i >= 0; --i)
        delete static_cast<TIniFilePair*>(pairs.ItemAt(i));
    pairs.MakeEmpty();
    delete[] name;
}

void TIniFileSection::AddComment(const char* text) {
    BString line;
    line.SetTo(text ? text : "", ini_cut_length(text, maxLen));
    comments << line << '\n';
}

bool TIniFileSection::ReadComment(char* buffer) {
    std::string_view all = comments.Std();
    if (commentPos < 0 || static_cast<size_t>(commentPos) >= all.size())
        return false;
    size_t start = static_cast<size_t>(commentPos);
    size_t end = all.find('\n', start);
    if (end == std::string::npos)
        end = all.size();
    size_t n = end - start;
    if (n > static_cast<size_t>(maxLen))
        n = static_cast<size_t>(maxLen);
    if (buffer) {
        memcpy(buffer, all.data() + start, n);
        buffer[n] = '\0';
    }
    // Steps past the line feed, so the rest of a cut line is skipped: for "a\nb\n" the position
    // goes 0, 2, 4, and at 4 the next call returns false.
    commentPos = static_cast<int32>(end < all.size() ? end + 1 : end);
    return true;
}

TIniFilePair* TIniFileSection::FindPair(const char* key) {
    return ini_find(pairs, &TIniFilePair::key, key, maxLen);
}

TIniFilePair* TIniFileSection::CreatePair(const char* key, const char* value) {
    auto* pair = TIniFilePair::Create(key, value, maxLen);
    pairs.AddItem(pair);
    return pair;
}

bool TIniFileSection::DeletePair(const char* key) {
    TIniFilePair* pair = FindPair(key);
    if (!pair)
        return false;
    pairs.RemoveItem(pair);
    // Key pointers handed out by EnumKeys dangle from here on.
    delete pair;
    return true;
}

void TIniFileSection::EnumKeys(BList* list) {
    ini_append_names(pairs, &TIniFilePair::key, list);
}
