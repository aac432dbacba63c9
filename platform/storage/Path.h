// An absolute, normalised path.
#pragma once
#include "platform/storage/StorageDefs.h"
#include <string>

class BPath {
public:
    BPath() = default;
    BPath(const char* path, const char* leaf = nullptr);
    status_t SetTo(const char* path, const char* leaf = nullptr);
    status_t InitCheck() const { return fInit; }
    // Appends a relative component.
    status_t Append(const char* component);
    status_t GetParent(BPath* parent) const;
    const char* Path() const { return fInit == B_OK ? fPath.c_str() : nullptr; }
    const char* Leaf() const;
    void Unset() {
        fPath.clear();
        fInit = B_NO_INIT;
    }

    // Joins, removes "." and "..", double slashes; relative paths start at the current folder.
    static std::string Normalize(const std::string& path);

private:
    std::string fPath;
    status_t fInit = B_NO_INIT;
};
