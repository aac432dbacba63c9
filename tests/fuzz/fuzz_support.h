// Small helpers the fuzz targets share: a private scratch folder, writing an input to a
// file, and a check that stops the run with its reason.
#pragma once
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void fail(const char* what) {
    fprintf(stderr, "broken rule: %s\n", what);
    abort();
}

inline void require(bool ok, const char* what) {
    if (!ok)
        fail(what);
}

// A fresh folder under TMPDIR, or in memory when the machine has /dev/shm, since every input
// goes through files (and saves are synced to disk). It is removed when the fuzzer exits
// normally; scripts/fuzz points TMPDIR into a folder of its own, which it always removes.
inline std::string make_temp_dir(const char* stem) {
    static std::string dir;
    const char* tmp = getenv("TMPDIR");
    const char* base = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/" + stem + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        fail("cannot make a scratch folder");
    dir = tmpl;
    atexit([] {
        nftw(
            dir.c_str(),
            [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    });
    return dir;
}

inline void write_bytes(const std::string& path, const void* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot write the input file");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0)
            fail("cannot write the input file");
        p += n;
        size -= static_cast<size_t>(n);
    }
    close(fd);
}

} // namespace fuzz
