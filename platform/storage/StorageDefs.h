// Open modes and the file-system records: an entry_ref is a folder path and a leaf name.
#pragma once
#include "platform/support/SupportDefs.h"
#include <string>

#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 1024

enum : uint32 {
    B_READ_ONLY = 0x0000,
    B_WRITE_ONLY = 0x0001,
    B_READ_WRITE = 0x0002,
    B_FAIL_IF_EXISTS = 0x0100, // O_EXCL
    B_CREATE_FILE = 0x0200,    // O_CREAT
    B_ERASE_FILE = 0x0400,     // O_TRUNC
    B_OPEN_AT_END = 0x0800,    // O_APPEND
    // Writes go to a temporary file beside the target; closing (or Commit) flushes it to
    // disk and renames it over the target, so the old file stays whole until then.
    B_REPLACE_ATOMICALLY = 0x10000,
    // Only a regular file (after following links) is opened: a FIFO, a device or a socket
    // is refused with B_NOT_A_REGULAR_FILE, without waiting for a writer or reading it.
    // An atomic replacement always asks for this of its target.
    B_REGULAR_FILE_ONLY = 0x20000,
};

enum { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

struct entry_ref {
    entry_ref() = default;
    entry_ref(const char* dir, const char* leaf)
        : directory(dir ? dir : ""), name(leaf ? leaf : "") {}
    std::string directory; // absolute folder path
    std::string name;      // leaf name
    std::string Path() const;
    bool operator==(const entry_ref& o) const { return directory == o.directory && name == o.name; }
    bool operator!=(const entry_ref& o) const { return !(*this == o); }
};
