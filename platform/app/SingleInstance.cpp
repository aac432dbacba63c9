#include "platform/app/SingleInstance.h"

#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

// The socket is a plain Unix stream socket, as QLocalServer makes one, written with the
// system's calls: Qt's network library, which QLocalServer belongs to, costs milliseconds of
// every start to load, and the phone server that needs it is opened only when phones are used.
namespace {
int gLockFd = -1;

// The listening socket and the requests read from it; a request is the word "activate".
struct Listener {
    int fd = -1;
    std::string path;
    QSocketNotifier* notifier = nullptr;
    std::function<void()> activate;
    struct Request {
        QSocketNotifier* notifier;
        std::string bytes;
    };
    std::map<int, Request> requests;
};
Listener* gListener = nullptr;
// Starts that ask at once, each read in turn; more are refused.
constexpr size_t kMaxRequests = 16;

enum class Lock { Taken, Held, Unusable };

// The kernel's lock on the file, which goes with its holder's last descriptor, also when the
// holder is killed: a lock file nobody holds is stale, whatever it contains (an empty one,
// one of a process long gone). The file itself stays; it is only a handle for the lock.
Lock take_lock(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // One we may not open (no permission, another owner, a link) is replaced: the
            // folder is ours. Looked at again first, since another start may have just
            // replaced it with a good one.
            struct stat st;
            if (errno != EACCES && errno != EPERM && errno != ELOOP)
                return Lock::Unusable;
            if (lstat(path.c_str(), &st) == 0 &&
                (S_ISLNK(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0600) != 0600))
                unlink(path.c_str());
            continue;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            close(fd);
            return err == EWOULDBLOCK ? Lock::Held : Lock::Unusable;
        }
        // The lock counts only on the file the name still leads to.
        struct stat mine, named;
        if (fstat(fd, &mine) == 0 && stat(path.c_str(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            // The holder's process id, for a person who looks.
            std::string pid = std::to_string(getpid()) + "\n";
            if (ftruncate(fd, 0) == 0)
                (void)!pwrite(fd, pid.data(), pid.size(), 0);
            gLockFd = fd;
            return Lock::Taken;
        }
        close(fd);
    }
    return Lock::Unusable;
}

QString runtime_dir(const std::string& program) {
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (xdg && xdg[0] == '/' && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
        return QString::fromLocal8Bit(xdg);
    // A private folder of our own under the temporary folder.
    QString dir =
        QDir::tempPath() + QString("/%1-%2").arg(QString::fromStdString(program)).arg(getuid());
    QByteArray d = dir.toLocal8Bit();
    mkdir(d.constData(), 0700);
    if (lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return QString();
    chmod(d.constData(), 0700);
    return dir;
}

bool socket_address(const QString& sockPath, sockaddr_un* addr) {
    QByteArray path = sockPath.toLocal8Bit();
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof addr->sun_path)
        return false;
    memcpy(addr->sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

void end_request(int fd) {
    auto it = gListener->requests.find(fd);
    if (it == gListener->requests.end())
        return;
    it->second.notifier->setEnabled(false);
    it->second.notifier->deleteLater();
    gListener->requests.erase(it);
    close(fd);
}

// Reads what a later start sent; the request is whole at its line end or when the other side
// has closed, and one longer than the word is not ours.
void read_request(int fd) {
    auto it = gListener->requests.find(fd);
    if (it == gListener->requests.end())
        return;
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    std::string& bytes = it->second.bytes;
    if (n > 0)
        bytes.append(buf, static_cast<size_t>(n));
    bool whole = n <= 0 || bytes.find('\n') != std::string::npos || bytes.size() >= 16;
    if (!whole)
        return;
    bool activate = bytes.rfind("activate", 0) == 0;
    end_request(fd);
    if (activate && gListener->activate)
        gListener->activate();
}

void accept_requests() {
    for (;;) {
        int fd = accept4(gListener->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (gListener->requests.size() >= kMaxRequests) {
            close(fd);
            continue;
        }
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        gListener->requests[fd] = Listener::Request{notifier, {}};
        QObject::connect(notifier, &QSocketNotifier::activated, [fd] { read_request(fd); });
    }
}

void listen(const QString& sockPath, std::function<void()> activate) {
    sockaddr_un addr;
    if (!socket_address(sockPath, &addr))
        return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // We are the first: a socket left by a killed instance is ours to replace. Only this
    // user may connect (the folder is this user's alone as well).
    unlink(addr.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(addr.sun_path, 0600) != 0 || ::listen(fd, 8) != 0) {
        close(fd);
        return;
    }
    gListener = new Listener;
    gListener->fd = fd;
    gListener->path = addr.sun_path;
    gListener->activate = std::move(activate);
    gListener->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(gListener->notifier, &QSocketNotifier::activated, [] { accept_requests(); });
}

// Connects within the time or not at all (a full backlog would otherwise block).
bool send_activate(const sockaddr_un& addr) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EAGAIN)) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        connected = poll(&p, 1, 200) == 1 &&
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    if (connected) {
        const char word[] = "activate\n";
        size_t sent = 0;
        while (sent < sizeof word - 1) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 500) != 1)
                break;
            ssize_t n = send(fd, word + sent, sizeof word - 1 - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
    }
    close(fd);
    return connected;
}

void ask_to_activate(const QString& sockPath) {
    sockaddr_un addr;
    if (!socket_address(sockPath, &addr))
        return;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (send_activate(addr))
            return;
        usleep(100000);
    }
}
} // namespace

bool layer::claim_signature(const std::string& signature, const std::string& program,
                            std::function<void()> activate) {
    QString dir = runtime_dir(program);
    if (dir.isEmpty())
        return true; // nowhere to claim: run unguarded rather than not at all
    QString base = QString::fromStdString(signature).replace('/', '_');
    QString sockPath = dir + "/" + base + ".sock";
    switch (take_lock((dir + "/" + base + ".lock").toLocal8Bit().toStdString())) {
    case Lock::Taken:
        listen(sockPath, std::move(activate));
        return true;
    case Lock::Held:
        ask_to_activate(sockPath);
        return false;
    case Lock::Unusable:
        break;
    }
    return true; // no lock to be had: run unguarded rather than not at all
}

void layer::release_signature() {
    if (gListener) {
        std::vector<int> open;
        for (const auto& r : gListener->requests)
            open.push_back(r.first);
        for (int fd : open)
            end_request(fd);
        delete gListener->notifier;
        close(gListener->fd);
        // Gone before the lock is let go: the socket may be the next holder's by then.
        unlink(gListener->path.c_str());
        delete gListener;
        gListener = nullptr;
    }
    if (gLockFd >= 0) {
        close(gLockFd);
        gLockFd = -1;
    }
}
