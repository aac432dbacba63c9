/*
 * Creates and clears away temporary folders, moves whole files in and out of strings, and changes
 * process settings for a test. File errors are not reported: a failed write is silent, and reading
 * a missing file gives an empty string, just like an empty file. TempDir looks at TMPDIR when it
 * is constructed, so an EnvGuard that changes it must come first. Guards on the same variable must
 * end in reverse order, since each restores what it found.
 */
#include "tests/support/TestUtil.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tu {

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kwtest.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, terminated copy. If it fails the
    // path stays empty, and the destructor then removes nothing.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    fPath = mkdtemp(buf.data()) ? buf.data() : "";
}

static int remove_one(const char* p, const struct stat*, int, struct FTW*) {
    chmod(p, 0700);
    return remove(p);
}

TempDir::~TempDir() {
    if (!fPath.empty()) {
        // Folders made unreadable by a test must be opened again before removal.
        std::string cmd = "chmod -R u+rwx '" + fPath + "' 2>/dev/null";
        (void)!system(cmd.c_str());
        // Contents come before their folder, because remove takes only empty folders. Symbolic
        // links are not followed.
        nftw(fPath.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
    }
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::vector<std::string> entries_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

EnvGuard::EnvGuard(const char* name, const char* value) : fName(name) {
    const char* old = getenv(name);
    // Remembered separately because a variable set to an empty text differs from an unset one.
    fHad = old != nullptr;
    if (old)
        fOld = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvGuard::~EnvGuard() {
    if (fHad)
        setenv(fName.c_str(), fOld.c_str(), 1);
    else
        unsetenv(fName.c_str());
}

bool skipped_as_root(const char* row) {
    if (geteuid() != 0)
        return false;
    printf("[   NOTE   ] row \"%s\" not run: root reads files whatever their permission bits\n",
           row);
    return true;
}

void limit_file_size(long bytes) {
    signal(SIGXFSZ, SIG_IGN);
    // Lowers the hard limit too, which an ordinary process cannot raise again.
    rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace tu
