// One section of a settings file: its name, its comment lines and its pairs.
#pragma once
#include "platform/SupportKit.h"
#include "settings/IniFilePair.h"

class TIniFileSection {
public:
    explicit TIniFileSection(int32 maxLen);
    ~TIniFileSection();
    TIniFileSection(const TIniFileSection&) = delete;
    TIniFileSection& operator=(const TIniFileSection&) = delete;

    // Appends one comment line.
    void AddComment(const char* text);
    // Copies the next comment line into a buffer of maxLen + 1 bytes; false when none is left.
    bool ReadComment(char* buffer);
    // The first pair whose key matches, or null.
    TIniFilePair* FindPair(const char* key);
    // Appends a new pair, even when the key exists already.
    TIniFilePair* CreatePair(const char* key, const char* value);
    // Removes and frees the first matching pair; false when there is none.
    bool DeletePair(const char* key);
    // Appends every key, in order, to the list (pointers into the pairs).
    void EnumKeys(BList* list);
    // Replaces the name, cut to maxLen bytes at a character boundary; stored by its length.
    void SetName(const char* text);

    char* name;
    int32 commentPos;
    int32 maxLen;
    BList pairs;
    BString comments; // each line followed by a line feed
};
