/*
 * Holds the path of an existing folder and creates folders along a path. Both SetTo forms end in
 * the same check, and the path is stored only after it has passed, so a failed SetTo leaves an
 * empty path and the reason in fInit.
 */
#include "platform/storage/Directory.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "platform/storage/PathUtil.h"

using storage_detail::is_dir;

status_t BDirectory::SetTo(const char* path) {
    fPath.clear();
    if (!path || !*path)
        return fInit = B_BAD_VALUE;
    std::string p = BPath::Normalize(path);
    // stat follows symbolic links, so a link to a folder is accepted.
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
        return fInit = status_from_errno(errno);
    if (!S_ISDIR(st.st_mode))
        return fInit = B_NOT_A_DIRECTORY;
    fPath = p;
    return fInit = B_OK;
}

status_t BDirectory::SetTo(const BEntry* entry) {
    if (!entry || entry->InitCheck() != B_OK) {
        fPath.clear();
        return fInit = B_BAD_VALUE;
    }
    return SetTo(entry->FullPath().c_str());
}

status_t BDirectory::GetEntry(BEntry* entry) const {
    if (fInit != B_OK)
        return fInit;
    return entry ? entry->SetTo(fPath.c_str()) : B_BAD_VALUE;
}

status_t create_directory(const char* path, mode_t mode) {
    if (!path || !*path)
        return B_BAD_VALUE;
    std::string p = BPath::Normalize(path);
    std::string cur;
    // Starts past the root's slash. For "/a/b" the rounds make "/a" and then "/a/b", where no
    // further slash is found and j becomes the length, which ends the loop.
    size_t i = 1;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        cur = p.substr(0, j);
        // An existing name is no error, also when another process has just made it; the check
        // below still refuses one that is not a folder.
        if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST)
            return status_from_errno(errno);
        if (!is_dir(cur))
            return B_NOT_A_DIRECTORY;
        i = j + 1;
    }
    return B_OK;
}
