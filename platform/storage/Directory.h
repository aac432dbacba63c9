// A folder, by path.
#pragma once
#include "platform/storage/StorageDefs.h"
#include <string>

class BEntry;

class BDirectory {
public:
    BDirectory() = default;
    explicit BDirectory(const char* path) { SetTo(path); }
    explicit BDirectory(const BEntry* entry) { SetTo(entry); }
    status_t SetTo(const char* path);
    status_t SetTo(const BEntry* entry);
    status_t InitCheck() const { return fInit; }
    status_t GetEntry(BEntry* entry) const;
    const std::string& FullPath() const { return fPath; }

private:
    std::string fPath;
    status_t fInit = B_NO_INIT;
};

// Creates the folder and any missing parents with the given permission bits (less umask).
status_t create_directory(const char* path, mode_t mode);
