// A read-only view of a file's bytes, for a reader that goes through a large file once:
// the bytes are read where the page cache holds them, with no copy through the kernel.
// A file cut short by another program while it is mapped would kill a plain reader of the
// mapping (SIGBUS); a read under Guarded() stops there instead.
#pragma once
#include <csetjmp>
#include <cstddef>

#include "platform/support/SupportDefs.h"

class BFile;

class BFileMap {
public:
    BFileMap() = default;
    ~BFileMap();
    BFileMap(const BFileMap&) = delete;
    BFileMap& operator=(const BFileMap&) = delete;

    // Maps `size` bytes of the open file from `offset` on. An error when the file cannot
    // be mapped (a file system without mappings, no address room, nothing to map): it is
    // to be read with BFile::Read then.
    status_t SetTo(const BFile& file, off_t offset, size_t size);
    void Unset();
    const char* Bytes() const { return fBytes; }
    size_t Size() const { return fSize; }

    // Calls read(Bytes() + from, n), n bytes of the mapping. False when the file turned out
    // to be shorter than mapped: read was then stopped at the byte that is gone, so it may
    // only store into plain memory (no locks, no allocation, no objects to destroy).
    // Not inlined: a function that sets a jump point keeps its variables out of registers.
    template <typename Read>
    [[gnu::noinline]] bool Guarded(size_t from, size_t n, Read&& read) const;

    // Where a guarded read returns to; public for the signal handler only.
    struct Guard {
        sigjmp_buf back;
        const char* low;
        const char* high;
        Guard* outer;
    };

private:
    static void Arm(Guard* guard);
    static void Disarm(Guard* guard);

    const char* fBytes = nullptr; // the mapped bytes, from the offset asked for
    size_t fSize = 0;
    void* fMapping = nullptr; // the mapping, from a page boundary
    size_t fMappingSize = 0;
};

template <typename Read> bool BFileMap::Guarded(size_t from, size_t n, Read&& read) const {
    Guard guard;
    guard.low = fBytes + from;
    guard.high = fBytes + from + n;
    // The signal mask is not saved: the handler runs with SIGBUS unblocked, so nothing
    // needs restoring (and no system call is made per read).
    if (sigsetjmp(guard.back, 0) != 0) {
        Disarm(&guard);
        return false;
    }
    Arm(&guard);
    read(fBytes + from, n);
    Disarm(&guard);
    return true;
}
