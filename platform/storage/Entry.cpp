/*
 * Keeps a normalized path whose parent folder existed when it was set, and answers questions about
 * it by asking the file system anew each time. The overloads of SetTo turn a folder plus name or a
 * ref into one path and pass it to the first. Nothing is held open, so the answers can change
 * between two calls.
 */
#include "platform/storage/Entry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"
#include "platform/storage/PathUtil.h"

using storage_detail::is_dir;
using storage_detail::parent_of;

status_t BEntry::SetTo(const char* path, bool traverse) {
    // Cleared first, so that a failure leaves no earlier path behind.
    Unset();
    if (!path || !*path)
        return fInit = B_BAD_VALUE;
    std::string p = BPath::Normalize(path);
    if (traverse) {
        char real[PATH_MAX];
        // realpath fails for a file that does not exist yet; the normalized path is then kept,
        // links unresolved.
        if (realpath(p.c_str(), real))
            p = real;
    }
    if (!is_dir(parent_of(p)))
        return fInit = B_ENTRY_NOT_FOUND;
    fPath = p;
    return fInit = B_OK;
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse) {
    if (!path || !*path) {
        Unset();
        return fInit = B_BAD_VALUE;
    }
    // An absolute path makes the folder irrelevant, even one that failed to initialize.
    if (path[0] == '/' || !dir)
        return SetTo(path, traverse);
    if (dir->InitCheck() != B_OK) {
        Unset();
        return fInit = dir->InitCheck();
    }
    return SetTo((dir->FullPath() + "/" + path).c_str(), traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
    if (!ref || ref->directory.empty() || ref->name.empty()) {
        Unset();
        return fInit = B_BAD_VALUE;
    }
    return SetTo(ref->Path().c_str(), traverse);
}

void BEntry::Unset() {
    fPath.clear();
    fInit = B_NO_INIT;
}

bool BEntry::Exists() const {
    struct stat st;
    // lstat looks at the link itself: a link to nothing exists here, while IsFile, which follows
    // it, says no.
    return fInit == B_OK && lstat(fPath.c_str(), &st) == 0;
}

bool BEntry::IsFile() const {
    struct stat st;
    return fInit == B_OK && stat(fPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const {
    return fInit == B_OK && is_dir(fPath);
}

status_t BEntry::GetPath(BPath* path) const {
    if (fInit != B_OK)
        return fInit;
    return path ? path->SetTo(fPath.c_str()) : B_BAD_VALUE;
}

status_t BEntry::GetRef(entry_ref* ref) const {
    if (fInit != B_OK)
        return fInit;
    if (!ref)
        return B_BAD_VALUE;
    ref->directory = parent_of(fPath);
    // "/home/a.txt" gives "a.txt". The root gives an empty name, and SetTo refuses a ref like
    // that.
    ref->name = fPath.substr(fPath.rfind('/') + 1);
    return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const {
    if (fInit != B_OK)
        return fInit;
    if (fPath == "/")
        return B_ENTRY_NOT_FOUND;
    return parent ? parent->SetTo(parent_of(fPath).c_str()) : B_BAD_VALUE;
}

status_t BEntry::GetParent(BDirectory* dir) const {
    if (fInit != B_OK)
        return fInit;
    return dir ? dir->SetTo(parent_of(fPath).c_str()) : B_BAD_VALUE;
}

// The buffer must hold B_FILE_NAME_LENGTH bytes; a longer name is cut to fit, with its closing
// zero.
status_t BEntry::GetName(char* buffer) const {
    if (fInit != B_OK)
        return fInit;
    std::string leaf = fPath.substr(fPath.rfind('/') + 1);
    snprintf(buffer, B_FILE_NAME_LENGTH, "%s", leaf.c_str());
    return B_OK;
}

status_t BEntry::Remove() {
    if (fInit != B_OK)
        return fInit;
    // rmdir takes only an empty folder, so a folder with contents is refused with an error. The
    // entry keeps its path after a removal and can be used to create the name again.
    int r = is_dir(fPath) ? rmdir(fPath.c_str()) : unlink(fPath.c_str());
    return r == 0 ? B_OK : status_from_errno(errno);
}
