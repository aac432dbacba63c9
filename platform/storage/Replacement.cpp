#include "platform/storage/Replacement.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/internal/Overrides.h"
#include "platform/storage/File.h"
#include "platform/storage/PathUtil.h"

// A replacement of a file: the new bytes go to a temporary file beside the target, which is
// synced and renamed over it once whole.

namespace {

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

int note_pending(const std::string& path) {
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

// Where a chain of symbolic links at the end of path leads: path itself when it is no link.
// A link to nothing gives the missing file it names, which a replacement then creates.
bool follow_links(std::string path, std::string* out) {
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
bool is_temporary_of(std::string_view name, const std::string& leaf) {
    if (name.size() != leaf.size() + 8 || name[0] != '.' ||
        name.compare(1, leaf.size(), leaf) != 0 || name[leaf.size() + 1] != '.')
        return false;
    for (char c : name.substr(leaf.size() + 2))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Removes what a save of this target that was killed left behind: temporary files of the
// target's name, regular and ours. One that a save under way still writes is locked by it.
void remove_stale_temporaries(const std::string& folder, const std::string& leaf) {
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

std::string leaf_of(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

void storage_detail::forget_pending(int slot) {
    if (slot >= 0)
        gPending[slot].state.store(kSlotFree, std::memory_order_release);
}

// A file size limit must make a write fail, to be reported, rather than end the process.
// Looked at on every open for writing; a handler someone else installed is left alone.
void storage_detail::ignore_file_size_signal() {
    struct sigaction old {};
    if (sigaction(SIGXFSZ, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
        old.sa_handler == SIG_DFL)
        signal(SIGXFSZ, SIG_IGN);
}

status_t BFile::OpenReplacement(const std::string& path, uint32 openMode) {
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
        (void)!fchown(fd, st.st_uid, st.st_gid); // only where the user may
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

namespace {
// A small replacement whose bytes the target holds already is not made: the target stays
// as it is, and the save costs no wait for the disk (a game's settings at every quit).
constexpr off_t kSameBytesLimit = 64 * 1024;

bool holds_same_bytes(int fd, const std::string& target) {
    struct stat mine, theirs;
    if (fstat(fd, &mine) != 0 || stat(target.c_str(), &theirs) != 0 || !S_ISREG(theirs.st_mode) ||
        mine.st_size != theirs.st_size || mine.st_size > kSameBytesLimit)
        return false;
    int other = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (other < 0)
        return false;
    std::string a(static_cast<size_t>(mine.st_size), '\0'), b(a.size(), '\0');
    bool same = pread(fd, a.data(), a.size(), 0) == static_cast<ssize_t>(a.size()) &&
                pread(other, b.data(), b.size(), 0) == static_cast<ssize_t>(b.size()) && a == b;
    close(other);
    return same;
}
} // namespace

void BFile::DiscardPendingReplacements() {
    for (PendingReplacement& p : gPending)
        if (p.state.load(std::memory_order_acquire) == kSlotReady)
            unlink(p.path);
}

status_t BFile::Commit() {
    if (fFd < 0)
        return B_NO_INIT;
    if (fTemp.empty())
        return fsync(fFd) == 0 ? B_OK : status_from_errno(errno);
    FlushWrites();
    // The first failure says why.
    status_t result = fWriteError;
    if (result == B_OK && holds_same_bytes(fFd, fTarget)) {
        close(fFd);
        unlink(fTemp.c_str());
        Forget();
        return B_OK;
    }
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
        int dfd =
            open(storage_detail::parent_of(fTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
    }
    Forget();
    return result;
}
