// The floor for a phone's press: a bare WebSocket server on 127.0.0.1 (the port is the
// first argument) that prints the wall clock (CLOCK_REALTIME, milliseconds) as each text
// message arrives, and nothing else. A page that sends on pointerdown against it is the
// least a browser and a socket on this machine cost.
#include <time.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QWebSocketServer server(QStringLiteral("floor"), QWebSocketServer::NonSecureMode);
    if (argc < 2 || !server.listen(QHostAddress::LocalHost, static_cast<quint16>(atoi(argv[1])))) {
        fprintf(stderr, "phone floor: cannot listen\n");
        return 2;
    }
    QObject::connect(&server, &QWebSocketServer::newConnection, [&server] {
        QWebSocket* ws = server.nextPendingConnection();
        QObject::connect(ws, &QWebSocket::textMessageReceived, [](const QString&) {
            timespec ts;
            clock_gettime(CLOCK_REALTIME, &ts);
            printf("K %.3f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
            fflush(stdout);
        });
        QObject::connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
    });
    printf("ready\n");
    fflush(stdout);
    return app.exec();
}
