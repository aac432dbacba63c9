// A POSIX file with a read-ahead buffer. Position() is always exactly behind the last
// byte consumed, so one-byte reads cost no system call and any reader may follow another.
// An atomic replacement also gathers its writes into large blocks.
#pragma once
#include "platform/storage/StorageDefs.h"
#include <string_view>
#include <vector>

class BDirectory;
class BEntry;

class BFile {
public:
    BFile();
    BFile(const BFile& other);
    BFile(const char* path, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    BFile(const BDirectory* dir, const char* path, uint32 openMode);
    virtual ~BFile();
    BFile& operator=(const BFile& other);

    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
    // Closes; an atomic replacement is committed unless a write failed, else discarded.
    void Unset();
    status_t InitCheck() const { return fInit; }
    bool IsReadable() const;
    bool IsWritable() const;

    ssize_t Read(void* buffer, size_t size);
    // An atomic replacement's bytes are gathered and written in large blocks: a failure may
    // show only at a later Write or at Commit, which then fails. Other files write at once.
    ssize_t Write(const void* buffer, size_t size);
    off_t Seek(off_t position, uint32 seekMode);
    off_t Position() const;
    status_t GetSize(off_t* size) const;
    status_t SetSize(off_t size);
    // True when no byte is left to read (answers from the buffer when it can).
    bool IsAtEnd();
    // The read-ahead bytes from Position() on, for a reader that scans them in place; reads
    // the next block when none is left. Empty at the end, on an error or when not open.
    // Valid until the next call that reads, writes, seeks or closes.
    std::string_view Peek();
    // Consumes n of the bytes Peek() shows (no more than those): Position() moves on by n.
    void Consume(size_t n);

    // Atomic replacement: flush to disk and rename over the target. Fails, and removes the
    // temporary file, when any write failed. A plain file is only synced.
    // The target is the file a chain of symbolic links at the given name leads to (a link
    // stays a link); its temporary file lies beside it, named "." + its name + ".XXXXXX".
    status_t Commit();

    // For a handler of a signal that ends the process: removes the temporary file of every
    // atomic replacement under way. Async-signal-safe.
    static void DiscardPendingReplacements();

private:
    friend class BFileMap;
    status_t Open(const std::string& path, uint32 openMode);
    status_t OpenReplacement(const std::string& path, uint32 openMode);
    void DropBuffer();
    // The unread bytes of the buffer; empty when the position lies outside it.
    std::string_view Buffered() const;
    // Reads the block at the position into the buffer: its size, 0 at the end, or -1.
    ssize_t Fill();
    std::string_view PeekFilling();
    // Writes the gathered bytes of a replacement; a failure marks the replacement failed.
    status_t FlushWrites();
    ssize_t WriteThrough(const char* in, size_t size);
    void Close(bool commit);
    // Closed: no descriptor, no replacement, no buffer.
    void Forget();

    int fFd = -1;
    status_t fInit = B_NO_INIT;
    uint32 fMode = 0;
    off_t fPos = 0;         // logical position
    std::vector<char> fBuf; // read-ahead bytes starting at fBufStart
    off_t fBufStart = 0;
    status_t fWriteError = B_OK; // the first failed write, truncation or flush
    std::string fTarget;         // atomic replacement: final path
    std::string fTemp;           // atomic replacement: temporary path
    int fPending = -1;           // its slot among the replacements under way
    std::vector<char> fOut;      // atomic replacement: bytes not yet written, from fOutStart
    size_t fOutLen = 0;
    off_t fOutStart = 0;
};

// Inline: a line reader asks for every line.
inline std::string_view BFile::Buffered() const {
    off_t end = fBufStart + static_cast<off_t>(fBuf.size());
    if (fPos < fBufStart || fPos >= end)
        return {};
    return std::string_view(fBuf.data() + (fPos - fBufStart), static_cast<size_t>(end - fPos));
}

inline std::string_view BFile::Peek() {
    std::string_view ahead = Buffered();
    return ahead.empty() ? PeekFilling() : ahead;
}

inline void BFile::Consume(size_t n) {
    // The position never lies before a buffer that holds bytes (reads only move it on, a
    // seek or write drops the buffer), so only its end needs a check.
    off_t end = fBufStart + static_cast<off_t>(fBuf.size());
    off_t to = fPos + static_cast<off_t>(n);
    fPos = to <= end ? to : fPos < end ? end : fPos;
}
