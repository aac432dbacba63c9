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
#include "platform/internal/Overrides.h"

namespace {

constexpr size_t kReadAhead = 64 * 1024;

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
    fWriteFailed = false;
    DropBuffer();
    int acc = openMode & 3;
    int flags = O_CLOEXEC | (acc == B_WRITE_ONLY ? O_WRONLY : acc == B_READ_WRITE ? O_RDWR : O_RDONLY);

    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fInit = B_IS_A_DIRECTORY;

    if ((openMode & B_REPLACE_ATOMICALLY) && acc != B_READ_ONLY) {
        if (exists && (openMode & B_FAIL_IF_EXISTS))
            return fInit = B_FILE_EXISTS;
        if (!exists && !(openMode & B_CREATE_FILE))
            return fInit = B_ENTRY_NOT_FOUND;
        if (exists && access(path.c_str(), W_OK) != 0)
            return fInit = status_from_errno(errno);
        size_t slash = path.rfind('/');
        std::string tmpl = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return fInit = status_from_errno(errno);
        mode_t um = umask(0);
        umask(um);
        fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~um));
        if (exists && !(openMode & B_ERASE_FILE)) {
            int src = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            char buf[65536];
            ssize_t n;
            while (src >= 0 && (n = read(src, buf, sizeof buf)) > 0)
                if (write(fd, buf, static_cast<size_t>(n)) != n)
                    fWriteFailed = true;
            if (src >= 0)
                close(src);
        }
        fFd = fd;
        fTarget = path;
        fTemp = name.data();
        return fInit = B_OK;
    }

    if (openMode & B_CREATE_FILE)
        flags |= O_CREAT;
    if (openMode & B_FAIL_IF_EXISTS)
        flags |= O_EXCL;
    if ((openMode & B_ERASE_FILE) && acc != B_READ_ONLY)
        flags |= O_TRUNC;
    if (openMode & B_OPEN_AT_END)
        flags |= O_APPEND;
    int fd;
    do
        fd = open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fInit = status_from_errno(errno);
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return fInit = B_IS_A_DIRECTORY;
    }
    fFd = fd;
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

void BFile::Forget()
{
    fFd = -1;
    fTemp.clear();
    fTarget.clear();
    fInit = B_NO_INIT;
    DropBuffer();
}

void BFile::Unset() { Close(true); }

status_t BFile::Commit()
{
    if (fFd < 0)
        return B_NO_INIT;
    if (fTemp.empty())
        return fsync(fFd) == 0 ? B_OK : status_from_errno(errno);
    status_t result = B_OK;
    if (fWriteFailed)
        result = B_IO_ERROR;
    else if (fsync(fFd) != 0)
        result = status_from_errno(errno);
    if (result == B_OK && layer::overrides().beforeReplace)
        layer::overrides().beforeReplace();
    if (close(fFd) != 0 && result == B_OK)
        result = status_from_errno(errno);
    if (result == B_OK && rename(fTemp.c_str(), fTarget.c_str()) != 0)
        result = status_from_errno(errno);
    if (result != B_OK) {
        unlink(fTemp.c_str());
    } else {
        // Make the rename itself durable.
        int dfd = open(fTarget.substr(0, fTarget.rfind('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    if (fFd < 0 || Fill() <= 0)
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
    size_t done = 0;
    bool append = (fMode & B_OPEN_AT_END) && fTemp.empty();
    while (done < size) {
        ssize_t n = append ? write(fFd, in + done, size - done) : pwrite(fFd, in + done, size - done, fPos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fWriteFailed = true;
            status_t st = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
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
    *size = st.st_size;
    return B_OK;
}

status_t BFile::SetSize(off_t size)
{
    if (fFd < 0)
        return B_NO_INIT;
    DropBuffer();
    if (ftruncate(fFd, size) != 0) {
        fWriteFailed = true;
        return status_from_errno(errno);
    }
    return B_OK;
}
