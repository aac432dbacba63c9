// A small INI-style settings file held in memory as sections of comments and pairs. The
// object is the open file itself: it reads when bound and writes the whole file, in its own
// layout, when flushed, unbound or destroyed.
#pragma once
#include "platform/InterfaceKit.h"
#include "platform/StorageKit.h"
#include "platform/SupportKit.h"
#include "questions/TOBFile.h"
#include "settings/IniFileSection.h"

class TIniFile : public TTOBFile {
public:
    // Each form opens the file as its arguments say, then reads it; maxLen is the longest
    // line kept whole, in bytes.
    explicit TIniFile(int32 maxLen);
    TIniFile(const BFile& file, int32 maxLen);
    TIniFile(const BDirectory* dir, const char* name, uint32 openMode, int32 maxLen);
    TIniFile(const char* path, uint32 openMode, int32 maxLen);
    TIniFile(const BEntry* entry, uint32 openMode, int32 maxLen);
    TIniFile(const entry_ref* ref, uint32 openMode, int32 maxLen);
    // Writes pending changes, then closes (an atomic replacement is committed here).
    ~TIniFile() override;
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // Makes the first matching section current, creating it at the end when missing.
    virtual bool ChangeSection(const char* name);
    virtual bool DeleteKey(const char* key);
    // The current section, when deleted, is replaced by the first one; a deleted global
    // section by a new empty one at the front.
    virtual bool DeleteSection(const char* name);
    virtual void EnumKeys(BList* list);
    virtual void EnumSections(BList* list);
    // Writes the file when it was changed or force is set; true when the file was written.
    virtual bool Flush(bool force);
    virtual bool KeyExists(const char* key);
    virtual bool ReadComment(char* buffer);
    // Each ReadValue returns false when the key is missing. A number is the value's leading
    // number, as a standard stream reads it ("10 ; ten" gives 10); a value that does not
    // begin with one of the requested type returns true and leaves the target unchanged.
    // The string form copies at most maxLen bytes and a NUL.
    virtual bool ReadValue(const char* key, char* value);
    virtual bool ReadValue(const char* key, bool* value);
    virtual bool ReadValue(const char* key, int32* value);
    virtual bool ReadValue(const char* key, int64* value);
    virtual bool ReadValue(const char* key, float* value);
    virtual bool ReadValue(const char* key, rgb_color* value);
    virtual bool SectionExists(const char* name);
    // Rebinds: writes pending changes to the old file, then opens and reads the new one.
    virtual status_t SetTo(const entry_ref* ref, uint32 openMode, int32 maxLen);
    virtual status_t SetTo(const BEntry* entry, uint32 openMode, int32 maxLen);
    virtual status_t SetTo(const char* path, uint32 openMode, int32 maxLen);
    virtual status_t SetTo(const BDirectory* dir, const char* name, uint32 openMode, int32 maxLen);
    // Writes pending changes, drops every section and closes the file.
    virtual void Unset();
    // As Unset, and says whether the file is now whole on disk (B_OK) or why not: it was not
    // opened, a write failed, or an atomic replacement could not be committed.
    status_t Close();
    virtual void WriteComment(const char* text);
    virtual void WriteValue(const char* key, const char* value);
    virtual void WriteValue(const char* key, bool value);
    virtual void WriteValue(const char* key, int32 value);
    virtual void WriteValue(const char* key, int64 value);
    virtual void WriteValue(const char* key, float value);
    virtual void WriteValue(const char* key, rgb_color value);

    // Copies the value into a buffer of bufSize bytes, cut at a UTF-8 character boundary.
    bool ReadValue(const char* key, char* buffer, int32 bufSize);
    TIniFileSection* FindSection(const char* name);
    // Inserts a new empty section at index (-1: at the end); no check for an existing one.
    TIniFileSection* CreateSection(const char* name, int32 index = -1);
    void Load();
    void Init(int32 maxLen);
    void DestroyVar();

protected:
    bool modified;
    status_t writeStatus; // the first write that failed since the file was bound
    int32 maxLen;
    BList sections;
    TIniFileSection* curSection;

private:
    // The rest of every SetTo once the file is bound (or refused).
    status_t Bound(status_t status, uint32 openMode, int32 maxLength, const std::string& path);
    // The current section's pair for key, or null (also when there is no current section).
    TIniFilePair* CurrentPair(const char* key);
    void StoreValue(const char* key, const char* text);
    void ParseLine(char* line, char* key, char* value, TIniFileSection** filling);
};
