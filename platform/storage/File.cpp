#include "platform/storage/File.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "platform/storage/PathUtil.h"
#include "platform/internal/Overrides.h"

namespace {

constexpr size_t kReadAhead = 64 * 1024;
// As large as the blocks cp writes: a set of a million questions is written in about 1,600
// calls instead of six million.
constexpr size_t kWriteBehind = 128 * 1024;
// As the kernel allows when it follows links itself.
constexpr int kMaxLinkHops = 40;

// The temporary files of the replacements under way, for a signal handler to remove: fixed
// storage and lock-free states, nothing a handler may not touch.
enum : int { kSlotFree, kSlotFilling, kSlotReady };
struct PendingReplacement {
    std::atomic<int> state{kSlotFree};
    char path[PATH_MAX];
};
constexpr int kPendingSlots = 8;
PendingReplacement gPending[kPendingSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int note_pending(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = kSlotFree;
        if (!gPending[i].state.compare_exchange_strong(expected, kSlotFilling))
            continue;
        // Whole before it is marked ready, so a handler never sees half a path.
        memcpy(gPending[i].path, path.c_str(), path.size() + 1);
        gPending[i].state.store(kSlotReady, std::memory_order_release);
        return i;
    }
    return -1;
}

void forget_pending(int slot)
{
    if (slot >= 0)
        gPending[slot].state.store(kSlotFree, std::memory_order_release);
}

// A file size limit must make a write fail, to be reported, rather than end the process.
// Looked at on every open for writing; a handler someone else installed is left alone.
void ignore_file_size_signal()
{
    struct sigaction old{};
    if (sigaction(SIGXFSZ, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
        old.sa_handler == SIG_DFL)
        signal(SIGXFSZ, SIG_IGN);
}

// Where a chain of symbolic links at the end of path leads: path itself when it is no link.
// A link to nothing gives the missing file it names, which a replacement then creates.
bool follow_links(std::string path, std::string* out)
{
    char to[PATH_MAX];
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = path;
            return true;
        }
        ssize_t n = readlink(path.c_str(), to, sizeof to);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof to) {
            errno = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        std::string next(to, static_cast<size_t>(n));
        path = next[0] == '/' ? next : storage_detail::parent_of(path) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// The name mkostemp gives a replacement's temporary file, for the leaf of its target.
bool is_temporary_of(std::string_view name, const std::string& leaf)
{
    if (name.size() != leaf.size() + 8 || name[0] != '.' || name.compare(1, leaf.size(), leaf) != 0 ||
        name[leaf.size() + 1] != '.')
        return false;
    for (char c : name.substr(leaf.size() + 2))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Removes what a save of this target that was killed left behind: temporary files of the
// target's name, regular and ours. One that a save under way still writes is locked by it.
void remove_stale_temporaries(const std::string& folder, const std::string& leaf)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        if (!is_temporary_of(e->d_name, leaf))
            continue;
        int fd = openat(dirfd(dir), e->d_name,
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(dir), e->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

std::string leaf_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

ssize_t read_at(int fd, char* to, size_t size, off_t at)
{
    ssize_t n;
    do
        n = pread(fd, to, size, at);
    while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

BFile::BFile() = default;

BFile::BFile(const BFile& other) { *this = other; }

BFile& BFile::operator=(const BFile& other)
{
    if (this == &other)
        return *this;
    Close(false);
    if (other.fFd >= 0 && other.fTemp.empty()) {
        fFd = fcntl(other.fFd, F_DUPFD_CLOEXEC, 0);
        fInit = fFd >= 0 ? B_OK : status_from_errno(errno);
        fMode = other.fMode;
        fPos = other.fPos;
    } else {
        fInit = other.fFd >= 0 ? B_BAD_VALUE : other.fInit;
    }
    return *this;
}

BFile::BFile(const char* path, uint32 openMode) { SetTo(path, openMode); }
BFile::BFile(const BEntry* entry, uint32 openMode) { SetTo(entry, openMode); }
BFile::BFile(const entry_ref* ref, uint32 openMode) { SetTo(ref, openMode); }
BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) { SetTo(dir, path, openMode); }

BFile::~BFile() { Close(true); }

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    Close(true);
    if (!path || !*path)
        return fInit = B_BAD_VALUE;
    return Open(BPath::Normalize(path), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
    Close(true);
    if (!entry || entry->InitCheck() != B_OK)
        return fInit = B_BAD_VALUE;
    return Open(entry->FullPath(), openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    Close(true);
    if (!ref || ref->name.empty())
        return fInit = B_BAD_VALUE;
    return Open(BPath::Normalize(ref->Path()), openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
    Close(true);
    if (!path || !*path)
        return fInit = B_BAD_VALUE;
    if (path[0] == '/' || !dir)
        return Open(BPath::Normalize(path), openMode);
    if (dir->InitCheck() != B_OK)
        return fInit = dir->InitCheck();
    return Open(BPath::Normalize(dir->FullPath() + "/" + path), openMode);
}

status_t BFile::Open(const std::string& path, uint32 openMode)
{
    fMode = openMode;
    fPos = 0;
    fWriteError = B_OK;
    DropBuffer();
    int acc = openMode & 3;
    if (acc != B_READ_ONLY)
        ignore_file_size_signal();
    if ((openMode & B_REPLACE_ATOMICALLY) && acc != B_READ_ONLY)
        return OpenReplacement(path, openMode);

    bool regularOnly = openMode & B_REGULAR_FILE_ONLY;
    int flags = O_CLOEXEC | O_NOCTTY | (acc == B_WRITE_ONLY ? O_WRONLY : acc == B_READ_WRITE ? O_RDWR : O_RDONLY);
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fInit = B_IS_A_DIRECTORY;
    if (exists && regularOnly && !S_ISREG(st.st_mode))
        return fInit = B_NOT_A_REGULAR_FILE;

    if (openMode & B_CREATE_FILE)
        flags |= O_CREAT;
    if (openMode & B_FAIL_IF_EXISTS)
        flags |= O_EXCL;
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
    if (fstat(fd, &st) != 0)
        refused = status_from_errno(errno);
    else if (S_ISDIR(st.st_mode))
        refused = B_IS_A_DIRECTORY;
    else if (regularOnly && !S_ISREG(st.st_mode))
        refused = B_NOT_A_REGULAR_FILE;
    else if (regularOnly && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refused = status_from_errno(errno);
    if (refused != B_OK) {
        close(fd);
        return fInit = refused;
    }
    fFd = fd;
    return fInit = B_OK;
}

status_t BFile::OpenReplacement(const std::string& path, uint32 openMode)
{
    // Through links: the file they lead to is replaced in its own folder, and the links stay.
    std::string target;
    if (!follow_links(path, &target))
        return fInit = status_from_errno(errno);
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (target.back() == '/' || (exists && S_ISDIR(st.st_mode)))
        return fInit = B_IS_A_DIRECTORY;
    // Renaming over a FIFO or a device would put a file where the system keeps something else.
    if (exists && !S_ISREG(st.st_mode))
        return fInit = B_NOT_A_REGULAR_FILE;
    struct stat named;
    if ((openMode & B_FAIL_IF_EXISTS) && lstat(path.c_str(), &named) == 0)
        return fInit = B_FILE_EXISTS;
    if (!exists && !(openMode & B_CREATE_FILE))
        return fInit = B_ENTRY_NOT_FOUND;
    if (exists && access(target.c_str(), W_OK) != 0)
        return fInit = status_from_errno(errno);

    std::string folder = storage_detail::parent_of(target);
    remove_stale_temporaries(folder, leaf_of(target));
    if (target != path)
        remove_stale_temporaries(storage_detail::parent_of(path), leaf_of(path));
    std::string tmpl = (folder == "/" ? "" : folder) + "/." + leaf_of(target) + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // No signal between making the file and noting it, so a handler that removes the noted
    // files misses none.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    int err = errno;
    if (fd >= 0)
        fPending = note_pending(name.data());
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0)
        return fInit = status_from_errno(err);
    // Held until the file is renamed or removed: a save of the same target meanwhile sees
    // that it is no leftover.
    flock(fd, LOCK_EX | LOCK_NB);
    mode_t um = umask(0);
    umask(um);
    if (exists)
        (void)!fchown(fd, st.st_uid, st.st_gid);  // only where the user may
    fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~um));
    fFd = fd;
    fTarget = target;
    fTemp = name.data();
    if (exists && !(openMode & B_ERASE_FILE)) {
        int src = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        char buf[65536];
        ssize_t n;
        while (src >= 0 && (n = read(src, buf, sizeof buf)) > 0)
            if (write(fd, buf, static_cast<size_t>(n)) != n)
                fWriteError = B_IO_ERROR;
        if (src >= 0)
            close(src);
    }
    return fInit = B_OK;
}

void BFile::Close(bool commit)
{
    if (fFd >= 0 && !fTemp.empty() && commit) {
        Commit();  // lets go of the file whether or not it succeeds
        return;
    }
    if (fFd >= 0)
        close(fFd);
    if (!fTemp.empty())  // a replacement not committed
        unlink(fTemp.c_str());
    Forget();
}

void BFile::DiscardPendingReplacements()
{
    for (PendingReplacement& p : gPending)
        if (p.state.load(std::memory_order_acquire) == kSlotReady)
            unlink(p.path);
}

void BFile::Forget()
{
    fFd = -1;
    forget_pending(fPending);
    fPending = -1;
    fTemp.clear();
    fTarget.clear();
    fInit = B_NO_INIT;
    fOut.clear();
    fOut.shrink_to_fit();
    fOutLen = 0;
    DropBuffer();
}

void BFile::Unset() { Close(true); }

status_t BFile::Commit()
{
    if (fFd < 0)
        return B_NO_INIT;
    if (fTemp.empty())
        return fsync(fFd) == 0 ? B_OK : status_from_errno(errno);
    FlushWrites();
    // The first failure says why.
    status_t result = fWriteError;
    if (result == B_OK && fsync(fFd) != 0)
        result = status_from_errno(errno);
    if (result == B_OK && layer::overrides().beforeReplace)
        layer::overrides().beforeReplace();
    // The lock stays until the rename, so no other save takes the file for a leftover.
    int lock = fcntl(fFd, F_DUPFD_CLOEXEC, 0);
    if (close(fFd) != 0 && result == B_OK)
        result = status_from_errno(errno);
    if (result == B_OK && rename(fTemp.c_str(), fTarget.c_str()) != 0)
        result = status_from_errno(errno);
    if (lock >= 0)
        close(lock);
    if (result != B_OK) {
        unlink(fTemp.c_str());
    } else {
        // Make the rename itself durable.
        int dfd = open(storage_detail::parent_of(fTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
    }
    Forget();
    return result;
}

bool BFile::IsReadable() const { return fFd >= 0 && (fMode & 3) != B_WRITE_ONLY; }
bool BFile::IsWritable() const { return fFd >= 0 && (fMode & 3) != B_READ_ONLY; }

void BFile::DropBuffer()
{
    fBuf.clear();
    fBufStart = 0;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
    if (fFd < 0)
        return B_NO_INIT;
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

ssize_t BFile::Fill()
{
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

std::string_view BFile::PeekFilling()
{
    if (fFd < 0)
        return {};
    if (fOutLen > 0)
        FlushWrites();
    if (Fill() <= 0)
        return {};
    return std::string_view(fBuf.data(), fBuf.size());
}

bool BFile::IsAtEnd() { return Peek().empty(); }

ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (fFd < 0)
        return B_NO_INIT;
    DropBuffer();
    const char* in = static_cast<const char*>(buffer);
    if (fTemp.empty())
        return WriteThrough(in, size);
    // A replacement is read by nobody before its rename: its bytes are gathered.
    if (fOutLen > 0 && (fPos != fOutStart + static_cast<off_t>(fOutLen) || fOutLen + size > kWriteBehind)) {
        if (status_t st = FlushWrites(); st != B_OK)
            return st;
    }
    if (size >= kWriteBehind)
        return WriteThrough(in, size);
    if (fOut.empty())
        fOut.resize(kWriteBehind);
    if (fOutLen == 0)
        fOutStart = fPos;
    memcpy(fOut.data() + fOutLen, in, size);
    fOutLen += size;
    fPos += static_cast<off_t>(size);
    return static_cast<ssize_t>(size);
}

status_t BFile::FlushWrites()
{
    if (fOutLen == 0)
        return B_OK;
    off_t keep = fPos;
    fPos = fOutStart;
    ssize_t n = WriteThrough(fOut.data(), fOutLen);
    bool whole = n == static_cast<ssize_t>(fOutLen);
    fOutLen = 0;
    fPos = keep;
    if (whole)
        return B_OK;
    status_t st = n < 0 ? static_cast<status_t>(n) : B_IO_ERROR;
    if (fWriteError == B_OK)
        fWriteError = st;
    return st;
}

ssize_t BFile::WriteThrough(const char* in, size_t size)
{
    size_t done = 0;
    bool append = (fMode & B_OPEN_AT_END) && fTemp.empty();
    while (done < size) {
        ssize_t n = append ? write(fFd, in + done, size - done) : pwrite(fFd, in + done, size - done, fPos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            status_t st = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
            if (fWriteError == B_OK)
                fWriteError = st;
            return done ? static_cast<ssize_t>(done) : st;
        }
        done += static_cast<size_t>(n);
        fPos = append ? lseek(fFd, 0, SEEK_CUR) : fPos + n;
    }
    return static_cast<ssize_t>(done);
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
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

off_t BFile::Position() const { return fFd >= 0 ? fPos : static_cast<off_t>(B_NO_INIT); }

status_t BFile::GetSize(off_t* size) const
{
    if (fFd < 0)
        return B_NO_INIT;
    struct stat st;
    if (fstat(fFd, &st) != 0)
        return status_from_errno(errno);
    // The gathered bytes count as written.
    *size = std::max<off_t>(st.st_size, fOutLen > 0 ? fOutStart + static_cast<off_t>(fOutLen) : 0);
    return B_OK;
}

status_t BFile::SetSize(off_t size)
{
    if (fFd < 0)
        return B_NO_INIT;
    DropBuffer();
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
