// A named place in the file system; the file may not exist yet, its folder must.
#pragma once
#include "platform/storage/StorageDefs.h"
#include <string>

class BDirectory;
class BPath;

class BEntry {
public:
    BEntry() = default;
    explicit BEntry(const char* path, bool traverse = false) { SetTo(path, traverse); }
    BEntry(const BDirectory* dir, const char* path, bool traverse = false) {
        SetTo(dir, path, traverse);
    }
    explicit BEntry(const entry_ref* ref, bool traverse = false) { SetTo(ref, traverse); }

    // Fails with B_ENTRY_NOT_FOUND when the folder that would hold it does not exist.
    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    void Unset();
    status_t InitCheck() const { return fInit; }

    bool Exists() const;
    bool IsFile() const;
    bool IsDirectory() const;
    status_t GetPath(BPath* path) const;
    status_t GetRef(entry_ref* ref) const;
    status_t GetParent(BEntry* parent) const;
    status_t GetParent(BDirectory* dir) const;
    status_t GetName(char* buffer) const; // buffer of B_FILE_NAME_LENGTH
    status_t Remove();

    const std::string& FullPath() const { return fPath; }

private:
    std::string fPath;
    status_t fInit = B_NO_INIT;
};
