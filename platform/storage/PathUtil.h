// Path helpers shared by the entry and the folder; not part of the layer's interface.
#pragma once
#include <string>
#include <sys/stat.h>

namespace storage_detail {

inline bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder part of a normalised path; "/" for a path right below the root.
inline std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos)
        return "/";
    return path.substr(0, slash);
}

} // namespace storage_detail
