/*
 * Works out the user's settings folder from the environment, with the password database as a
 * fallback, and creates it on request before handing it to the path.
 */
#include "platform/storage/FindDirectory.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume*) {
    if (which != B_USER_SETTINGS_DIRECTORY || !path)
        return B_BAD_VALUE;
    std::string dir;
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        dir = xdg;
    } else {
        const char* home = getenv("HOME");
        std::string h = (home && home[0] == '/') ? home : "";
        if (h.empty()) {
            // Reached when HOME is unset, empty or relative, so a relative value never becomes
            // part of the result.
            if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
                h = pw->pw_dir;
        }
        if (h.empty())
            return B_ENTRY_NOT_FOUND;
        dir = h + "/.config";
    }
    if (createIt) {
        status_t st = create_directory(dir.c_str(), 0700);
        if (st != B_OK)
            return st;
    }
    return path->SetTo(dir.c_str());
}
