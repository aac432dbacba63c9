#include "platform/app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QLockFile* gLock = nullptr;
QLocalServer* gServer = nullptr;

QString runtime_dir(const std::string& program)
{
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (xdg && xdg[0] == '/' && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
        return QString::fromLocal8Bit(xdg);
    // A private folder of our own under the temporary folder.
    QString dir = QDir::tempPath() + QString("/%1-%2").arg(QString::fromStdString(program)).arg(getuid());
    QByteArray d = dir.toLocal8Bit();
    mkdir(d.constData(), 0700);
    if (lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return QString();
    chmod(d.constData(), 0700);
    return dir;
}

void listen(const QString& sockPath, std::function<void()> activate)
{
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

void ask_to_activate(const QString& sockPath)
{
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
}  // namespace

bool layer::claim_signature(const std::string& signature, const std::string& program, std::function<void()> activate)
{
    QString dir = runtime_dir(program);
    if (dir.isEmpty())
        return true;  // nowhere to claim: run unguarded rather than not at all
    QString base = QString::fromStdString(signature).replace('/', '_');
    QString sockPath = dir + "/" + base + ".sock";
    gLock = new QLockFile(dir + "/" + base + ".lock");
    gLock->setStaleLockTime(0);
    if (gLock->tryLock(0)) {
        listen(sockPath, std::move(activate));
        return true;
    }
    delete gLock;
    gLock = nullptr;
    ask_to_activate(sockPath);
    return false;
}

void layer::release_signature()
{
    delete gServer;
    gServer = nullptr;
    if (gLock) {
        gLock->unlock();
        delete gLock;
        gLock = nullptr;
    }
}
