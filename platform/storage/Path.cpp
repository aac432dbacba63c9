/*
 * Keeps a path as absolute, normalised text by passing every SetTo() and Append() through
 * Normalize(). The work is on the string alone: symbolic links are not resolved and the path need
 * not exist.
 */
#include "platform/storage/Path.h"

#include <climits>
#include <unistd.h>
#include <vector>

std::string BPath::Normalize(const std::string& in) {
    std::string path = in;
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + "/" + path;
        else
            path = "/" + path;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        // At the root there is nothing to drop, so "/../a" becomes "/a"; "/a/./b//../c" becomes
        // "/a/c".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

BPath::BPath(const char* path, const char* leaf) {
    SetTo(path, leaf);
}

status_t BPath::SetTo(const char* path, const char* leaf) {
    if (!path || !*path) {
        Unset();
        fInit = B_BAD_VALUE;
        return fInit;
    }
    // Copied before fPath changes, so path may point into this object's own text.
    std::string p = path;
    if (leaf && *leaf)
        p += std::string("/") + leaf;
    fPath = Normalize(p);
    fInit = B_OK;
    return fInit;
}

status_t BPath::Append(const char* component) {
    if (fInit != B_OK)
        return fInit;
    if (!component || !*component || component[0] == '/')
        return B_BAD_VALUE;
    fPath = Normalize(fPath + "/" + component);
    return B_OK;
}

status_t BPath::GetParent(BPath* parent) const {
    if (fInit != B_OK || !parent)
        return B_NO_INIT;
    if (fPath == "/")
        return B_ENTRY_NOT_FOUND;
    // For "/a" the text before the last slash is empty, which SetTo() would refuse, so the root is
    // passed instead.
    return parent->SetTo((fPath.substr(0, fPath.rfind('/'))).empty()
                             ? "/"
                             : fPath.substr(0, fPath.rfind('/')).c_str());
}

const char* BPath::Leaf() const {
    if (fInit != B_OK)
        return nullptr;
    // The root "/" gives an empty string, not null.
    return fPath.c_str() + fPath.rfind('/') + 1;
}
