/*
 * Reads and writes a file at a position kept in the object, with a read-ahead buffer and, for
 * replacements written to a temporary file, a buffer of gathered writes. The SetTo overloads close
 * what was open, build a path and call Open; Read serves from the read buffer or the descriptor,
 * and Write either gathers bytes or passes them on. Gathered bytes have to reach the descriptor
 * before anything reads it or changes its size, which is why those methods call FlushWrites first.
 * The first write error is remembered in fWriteError, as a flush can fail long after the Write
 * that caused it.
 */
#include "platform/storage/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "platform/storage/PathUtil.h"
#include "platform/storage/Replacement.h"

namespace {

// Both the size of the read buffer and the size from which Read bypasses it.
constexpr size_t kReadAhead = 64 * 1024;
// As large as the blocks cp writes: a set of a million questions is written in about 1,600
// calls instead of six million.
constexpr size_t kWriteBehind = 128 * 1024;
// Reads at a given offset and leaves the descriptor's own one alone. A read interrupted by a
// signal is tried again.
ssize_t read_at(int fd, char* to, size_t size, off_t at) {
    ssize_t n;
    do
        n = pread(fd, to, size, at);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

BFile::BFile() = default;

BFile::BFile(const BFile& other) {
    *this = other;
}

BFile& BFile::operator=(const BFile& other) {
    if (this == &other)
        return *this;
    // Whatever this object had open is let go; a replacement not yet committed is discarded, not
    // put in place.
    Close(false);
    if (other.fFd >= 0 && other.fTemp.empty()) {
        // The copy owns a descriptor of its own, so closing one object leaves the other usable.
        // The position is copied once and then moves separately.
        fFd = fcntl(other.fFd, F_DUPFD_CLOEXEC, 0);
        fInit = fFd >= 0 ? B_OK : status_from_errno(errno);
        fMode = other.fMode;
        fPos = other.fPos;
    } else {
        // An open replacement cannot be copied: two owners would both commit or delete the one
        // temporary file. A source that is not open just passes on its status.
        fInit = other.fFd >= 0 ? B_BAD_VALUE : other.fInit;
    }
    return *this;
}

BFile::BFile(const char* path, uint32 openMode) {
    SetTo(path, openMode);
}
BFile::BFile(const BEntry* entry, uint32 openMode) {
    SetTo(entry, openMode);
}
BFile::BFile(const entry_ref* ref, uint32 openMode) {
    SetTo(ref, openMode);
}
BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) {
    SetTo(dir, path, openMode);
}

BFile::~BFile() {
    Close(true);
}

status_t BFile::SetTo(const char* path, uint32 openMode) {
    // Commits a replacement still open from before, ahead of any check of the new path.
    Close(true);
    if (!path || !*path)
        return fInit = B_BAD_VALUE;
    return Open(BPath::Normalize(path), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
    Close(true);
    if (!entry || entry->InitCheck() != B_OK)
        return fInit = B_BAD_VALUE;
    return Open(entry->FullPath(), openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
    Close(true);
    if (!ref || ref->name.empty())
        return fInit = B_BAD_VALUE;
    return Open(BPath::Normalize(ref->Path()), openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode) {
    Close(true);
    if (!path || !*path)
        return fInit = B_BAD_VALUE;
    if (path[0] == '/' || !dir)
        return Open(BPath::Normalize(path), openMode);
    if (dir->InitCheck() != B_OK)
        return fInit = dir->InitCheck();
    return Open(BPath::Normalize(dir->FullPath() + "/" + path), openMode);
}

status_t BFile::Open(const std::string& path, uint32 openMode) {
    fMode = openMode;
    fPos = 0;
    fWriteError = B_OK;
    DropBuffer();
    // The low two bits hold the access mode; the other flags are tested one by one.
    int acc = openMode & 3;
    if (acc != B_READ_ONLY)
        storage_detail::ignore_file_size_signal();
    if ((openMode & B_REPLACE_ATOMICALLY) && acc != B_READ_ONLY)
        return OpenReplacement(path, openMode);

    bool regularOnly = openMode & B_REGULAR_FILE_ONLY;
    int flags = O_CLOEXEC | O_NOCTTY |
                (acc == B_WRITE_ONLY   ? O_WRONLY
                 : acc == B_READ_WRITE ? O_RDWR
                                       : O_RDONLY);
    struct stat st;
    // Looked at before opening, because merely opening a FIFO or a device can block or have
    // effects of its own.
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fInit = B_IS_A_DIRECTORY;
    if (exists && regularOnly && !S_ISREG(st.st_mode))
        return fInit = B_NOT_A_REGULAR_FILE;

    if (openMode & B_CREATE_FILE)
        flags |= O_CREAT;
    if (openMode & B_FAIL_IF_EXISTS)
        flags |= O_EXCL;
    // Truncating needs write access, so the flag is ignored for a file opened to read.
    if ((openMode & B_ERASE_FILE) && acc != B_READ_ONLY)
        flags |= O_TRUNC;
    if (openMode & B_OPEN_AT_END)
        flags |= O_APPEND;
    // A FIFO put there since the look above must not hold the open until a writer comes.
    if (regularOnly)
        flags |= O_NONBLOCK;
    int fd;
    do
        fd = open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fInit = status_from_errno(errno);
    status_t refused = B_OK;
    // Checks the opened descriptor itself, as the name may have come to mean something else since
    // the first look. O_NONBLOCK was only for the open and is taken off again once the file is
    // known to be regular.
    if (fstat(fd, &st) != 0)
        refused = status_from_errno(errno);
    else if (S_ISDIR(st.st_mode))
        refused = B_IS_A_DIRECTORY;
    else if (regularOnly && !S_ISREG(st.st_mode))
        refused = B_NOT_A_REGULAR_FILE;
    else if (regularOnly && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refused = status_from_errno(errno);
    if (refused != B_OK) {
        // fFd is not set yet, so Close would not know of this descriptor; it has to be closed
        // here.
        close(fd);
        return fInit = refused;
    }
    fFd = fd;
    return fInit = B_OK;
}

// A replacement is committed or, without commit, closed and its temporary file deleted. An
// ordinary file is just closed: its writes are never gathered, so nothing is left to flush.
void BFile::Close(bool commit) {
    if (fFd >= 0 && !fTemp.empty() && commit) {
        Commit(); // lets go of the file whether or not it succeeds
        return;
    }
    if (fFd >= 0)
        close(fFd);
    if (!fTemp.empty()) // a replacement not committed
        unlink(fTemp.c_str());
    Forget();
}

// Resets the fields without closing or deleting anything; that must be done before, as the
// descriptor and the temporary name are lost here.
void BFile::Forget() {
    fFd = -1;
    storage_detail::forget_pending(fPending);
    fPending = -1;
    fTemp.clear();
    fTarget.clear();
    fInit = B_NO_INIT;
    fOut.clear();
    // clear() alone would keep the 128 KB allocated for as long as the object lives.
    fOut.shrink_to_fit();
    fOutLen = 0;
    DropBuffer();
}

void BFile::Unset() {
    Close(true);
}

bool BFile::IsReadable() const {
    return fFd >= 0 && (fMode & 3) != B_WRITE_ONLY;
}
bool BFile::IsWritable() const {
    return fFd >= 0 && (fMode & 3) != B_READ_ONLY;
}

void BFile::DropBuffer() {
    fBuf.clear();
    fBufStart = 0;
}

// Loops until the size is met or the file ends, so a short count means the end or an error after
// some bytes. With 10,000 bytes buffered, a read of 100,000 copies those first and fetches the
// other 90,000 directly, as that is over 65,536.
ssize_t BFile::Read(void* buffer, size_t size) {
    if (fFd < 0)
        return B_NO_INIT;
    // Gathered bytes are not in the file yet and would be missed by the read. A failure is not
    // returned here but stays in fWriteError.
    if (fOutLen > 0)
        FlushWrites();
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        if (std::string_view ahead = Buffered(); !ahead.empty()) {
            size_t n = std::min(ahead.size(), size - done);
            memcpy(out + done, ahead.data(), n);
            done += n;
            fPos += static_cast<off_t>(n);
            continue;
        }
        // A large read goes straight to the caller, past the buffer.
        bool direct = size - done >= kReadAhead;
        ssize_t n = direct ? read_at(fFd, out + done, size - done, fPos) : Fill();
        // Bytes already delivered count more than the error, which a next call would meet again if
        // it lasts.
        if (n < 0)
            return done ? static_cast<ssize_t>(done) : status_from_errno(errno);
        if (n == 0)
            break;
        if (direct) {
            done += static_cast<size_t>(n);
            fPos += n;
        }
    }
    return static_cast<ssize_t>(done);
}

// Replaces the buffer with up to 64 KB from the current position, which does not move: only
// handing out bytes advances it. Returns 0 at the end and a negative number on an error, with the
// buffer empty in both cases. Read looks at errno afterwards, so nothing after the read may change
// it.
ssize_t BFile::Fill() {
    fBuf.resize(kReadAhead);
    ssize_t n = read_at(fFd, fBuf.data(), kReadAhead, fPos);
    if (n <= 0) {
        DropBuffer();
        return n;
    }
    fBuf.resize(static_cast<size_t>(n));
    fBufStart = fPos;
    return n;
}

// The view points into fBuf and holds only until the buffer is next refilled or dropped, as by
// Write or Seek. It is empty at the end of the file and also after a failed read.
std::string_view BFile::PeekFilling() {
    if (fFd < 0)
        return {};
    if (fOutLen > 0)
        FlushWrites();
    if (Fill() <= 0)
        return {};
    return std::string_view(fBuf.data(), fBuf.size());
}

bool BFile::IsAtEnd() {
    return Peek().empty();
}

ssize_t BFile::Write(const void* buffer, size_t size) {
    if (fFd < 0)
        return B_NO_INIT;
    // The bytes read ahead may be the ones about to be overwritten.
    DropBuffer();
    const char* in = static_cast<const char*>(buffer);
    if (fTemp.empty())
        return WriteThrough(in, size);
    // A replacement is read by nobody before its rename: its bytes are gathered.
    if (fOutLen > 0 &&
        (fPos != fOutStart + static_cast<off_t>(fOutLen) || fOutLen + size > kWriteBehind)) {
        // Flushes when the new bytes do not continue the gathered run, as after a Seek, or do not
        // fit: 131,000 gathered and 100 more exceed 131,072.
        if (status_t st = FlushWrites(); st != B_OK)
            return st;
    }
    // Nothing gathered is left at this point, since any earlier bytes plus this many exceed the
    // buffer and were flushed above; the order of the writes is kept.
    if (size >= kWriteBehind)
        return WriteThrough(in, size);
    // Sized once to its full length; fOutLen, not fOut.size(), tells how much of it is filled.
    if (fOut.empty())
        fOut.resize(kWriteBehind);
    if (fOutLen == 0)
        fOutStart = fPos;
    memcpy(fOut.data() + fOutLen, in, size);
    fOutLen += size;
    fPos += static_cast<off_t>(size);
    // Success here means gathered, not written; a later flush reports the failure, if any.
    return static_cast<ssize_t>(size);
}

status_t BFile::FlushWrites() {
    if (fOutLen == 0)
        return B_OK;
    // WriteThrough writes at fPos and moves it, so the position is set to the start of the run and
    // put back afterwards.
    off_t keep = fPos;
    fPos = fOutStart;
    ssize_t n = WriteThrough(fOut.data(), fOutLen);
    bool whole = n == static_cast<ssize_t>(fOutLen);
    // Emptied even on failure: the bytes are dropped, not tried again, and the error is what
    // remains of them.
    fOutLen = 0;
    fPos = keep;
    if (whole)
        return B_OK;
    status_t st = n < 0 ? static_cast<status_t>(n) : B_IO_ERROR;
    if (fWriteError == B_OK)
        fWriteError = st;
    return st;
}

ssize_t BFile::WriteThrough(const char* in, size_t size) {
    size_t done = 0;
    // In append mode the kernel chooses the place, so the position is asked for after each write.
    // A replacement is written at fPos even if opened with that flag.
    bool append = (fMode & B_OPEN_AT_END) && fTemp.empty();
    while (done < size) {
        ssize_t n =
            append ? write(fFd, in + done, size - done) : pwrite(fFd, in + done, size - done, fPos);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as an error, or the loop might never end.
        if (n <= 0) {
            status_t st = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
            if (fWriteError == B_OK)
                fWriteError = st;
            // A partial write returns its count, so the cause is found only in fWriteError.
            return done ? static_cast<ssize_t>(done) : st;
        }
        done += static_cast<size_t>(n);
        fPos = append ? lseek(fFd, 0, SEEK_CUR) : fPos + n;
    }
    return static_cast<ssize_t>(done);
}

// Moves only fPos, without touching the descriptor, and may go past the end. With a size of 100,
// -10 from the end gives 90; a target below 0 is refused and the position stays. Gathered bytes
// stay gathered until a write elsewhere or another flush.
off_t BFile::Seek(off_t position, uint32 seekMode) {
    if (fFd < 0)
        return B_NO_INIT;
    off_t base = 0;
    if (seekMode == SEEK_FROM_CURRENT) {
        base = fPos;
    } else if (seekMode == SEEK_FROM_END) {
        off_t size;
        if (GetSize(&size) != B_OK)
            return B_IO_ERROR;
        base = size;
    }
    if (base + position < 0)
        return B_BAD_VALUE;
    DropBuffer();
    fPos = base + position;
    return fPos;
}

off_t BFile::Position() const {
    return fFd >= 0 ? fPos : static_cast<off_t>(B_NO_INIT);
}

// With 1,000 bytes on disk and 50 gathered from 980 on, the size is 1,030.
status_t BFile::GetSize(off_t* size) const {
    if (fFd < 0)
        return B_NO_INIT;
    struct stat st;
    if (fstat(fFd, &st) != 0)
        return status_from_errno(errno);
    // The gathered bytes count as written.
    *size = std::max<off_t>(st.st_size, fOutLen > 0 ? fOutStart + static_cast<off_t>(fOutLen) : 0);
    return B_OK;
}

status_t BFile::SetSize(off_t size) {
    if (fFd < 0)
        return B_NO_INIT;
    DropBuffer();
    // Has to come before the cut: bytes flushed later could make the file longer again. The
    // position is left as it was, even if it now lies past the end.
    if (status_t st = FlushWrites(); st != B_OK)
        return st;
    if (ftruncate(fFd, size) != 0) {
        status_t st = status_from_errno(errno);
        if (fWriteError == B_OK)
            fWriteError = st;
        return st;
    }
    return B_OK;
}
