/*
 * Wraps Qt's asynchronous sockets so that a test can use them step by step. Signal handlers write
 * what happens into the struct each client owns (bytes or messages received, open and closed
 * flags), and the waiting methods run the event loop through WaitUntil until those fields show
 * what was asked for. New data therefore shows up only after the event loop has run, not straight
 * after a Send.
 */
#include "platform/testing/PhoneClient.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QWebSocket>

namespace testing_seams {

struct RawImpl {
    QTcpSocket socket;
    std::string received;
    bool closed = false;
};

RawConnection::RawConnection(uint16 port) : fImpl(std::make_unique<RawImpl>()) {
    RawImpl* impl = fImpl.get();
    QObject::connect(&impl->socket, &QTcpSocket::readyRead,
                     [impl] { impl->received += impl->socket.readAll().toStdString(); });
    QObject::connect(&impl->socket, &QTcpSocket::disconnected, [impl] { impl->closed = true; });
    // A refused connection never reaches the connected state and so gives no disconnected signal.
    // Without this handler the wait below would run to its timeout.
    QObject::connect(&impl->socket, &QTcpSocket::errorOccurred,
                     [impl](QAbstractSocket::SocketError) { impl->closed = true; });
    impl->socket.connectToHost(QHostAddress::LocalHost, port);
    // The result of the wait is dropped, so a caller has to ask Connected() whether the connection
    // stands.
    WaitUntil(
        [impl] { return impl->closed || impl->socket.state() == QAbstractSocket::ConnectedState; });
}

RawConnection::~RawConnection() = default;

bool RawConnection::Connected() const {
    return fImpl->socket.state() == QAbstractSocket::ConnectedState;
}

void RawConnection::Send(const std::string& bytes) {
    fImpl->socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    fImpl->socket.flush();
}

std::string RawConnection::Received() const {
    return fImpl->received;
}

bool RawConnection::Closed() const {
    return fImpl->closed;
}

bool RawConnection::WaitClosed(bigtime_t timeout) {
    RawImpl* impl = fImpl.get();
    return WaitUntil([impl] { return impl->closed; }, timeout);
}

struct SocketImpl {
    QWebSocket ws;
    std::vector<std::string> messages;
    size_t matched = 0; // messages up to here were matched by an earlier wait
    bool open = false, closed = false;
};

PhoneSocket::PhoneSocket(uint16 port, const std::string& pathAndQuery, const std::string& origin,
                         const std::string& cookie)
    : fImpl(std::make_unique<SocketImpl>()) {
    SocketImpl* impl = fImpl.get();
    QObject::connect(&impl->ws, &QWebSocket::connected, [impl] { impl->open = true; });
    QObject::connect(&impl->ws, &QWebSocket::disconnected, [impl] {
        impl->open = false;
        impl->closed = true;
    });
    QObject::connect(&impl->ws, &QWebSocket::textMessageReceived,
                     [impl](const QString& m) { impl->messages.push_back(m.toStdString()); });
    QNetworkRequest request(
        QUrl(QString::fromStdString("ws://127.0.0.1:" + std::to_string(port) + pathAndQuery)));
    if (!origin.empty())
        request.setRawHeader("Origin", QByteArray::fromStdString(origin));
    if (!cookie.empty())
        request.setRawHeader("Cookie", QByteArray::fromStdString(cookie));
    impl->ws.open(request);
    WaitUntil([impl] { return impl->open || impl->closed; });
}

PhoneSocket::~PhoneSocket() {
    // Done while the whole SocketImpl still exists, so a disconnect handler that fires here writes
    // to live fields.
    fImpl->ws.abort();
}

bool PhoneSocket::IsOpen() const {
    return fImpl->open;
}

void PhoneSocket::Send(const std::string& text) {
    fImpl->ws.sendTextMessage(QString::fromStdString(text));
    fImpl->ws.flush();
}

void PhoneSocket::SendBinary(const std::string& bytes) {
    fImpl->ws.sendBinaryMessage(QByteArray::fromStdString(bytes));
    fImpl->ws.flush();
}

std::vector<std::string> PhoneSocket::Messages() const {
    return fImpl->messages;
}

// Scans from `matched` on, so messages that came before the call count too, and those passed over
// are out of reach of later waits. With a1, b1, a2 received, waiting for "b" moves `matched` from
// 0 to 2, and a following wait for "a" finds a2, not a1. A timeout leaves `matched` where it was.
bool PhoneSocket::WaitMessage(const std::string& prefix, bigtime_t timeout) {
    SocketImpl* impl = fImpl.get();
    return WaitUntil(
        [impl, &prefix] {
            for (size_t i = impl->matched; i < impl->messages.size(); ++i)
                if (impl->messages[i].compare(0, prefix.size(), prefix) == 0) {
                    impl->matched = i + 1;
                    return true;
                }
            return false;
        },
        timeout);
}

bool PhoneSocket::WaitClosed(bigtime_t timeout) {
    SocketImpl* impl = fImpl.get();
    return WaitUntil([impl] { return impl->closed; }, timeout);
}

void PhoneSocket::Close() {
    fImpl->ws.close();
    WaitClosed();
}

std::string PhoneQuery(const BPhoneServer& server, int32 seat) {
    std::string address = server.Address("127.0.0.1", seat);
    // The address has to contain "/?": without it find gives npos and substr throws.
    return address.substr(address.find("/?"));
}

std::string PhoneOrigin(const BPhoneServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.Port());
}

} // namespace testing_seams
