#include "platform/app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int gLockFd = -1;
QLocalServer* gServer = nullptr;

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

void listen(const QString& sockPath, std::function<void()> activate) {
    // We are the first: a socket left by a killed instance is ours to replace.
    QLocalServer::removeServer(sockPath);
    gServer = new QLocalServer();
    gServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!gServer->listen(sockPath))
        return;
    QObject::connect(gServer, &QLocalServer::newConnection, [activate] {
        while (QLocalSocket* s = gServer->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, s, [s, activate] {
                if (s->readAll().startsWith("activate"))
                    activate();
                s->disconnectFromServer();
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

void ask_to_activate(const QString& sockPath) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        QLocalSocket sock;
        sock.connectToServer(sockPath);
        if (sock.waitForConnected(200)) {
            sock.write("activate\n");
            sock.waitForBytesWritten(500);
            sock.disconnectFromServer();
            return;
        }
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
    delete gServer;
    gServer = nullptr;
    if (gLockFd >= 0) {
        close(gLockFd);
        gLockFd = -1;
    }
}
