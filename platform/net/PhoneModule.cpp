/*
 * Serves a web page to phones and turns the button presses they send back over a WebSocket into
 * keys for a window. A new TCP socket is first held by the gate: Incoming sets its limits, Examine
 * peeks at the request head, and Hand passes it to the HTTP server if the token, path and headers
 * fit. The server then answers with Page or upgrades the socket and calls Accept, which finds the
 * seat and phone id that Hand stored under the peer's address and port. From there connections and
 * seats refer to each other by connection id, and Text, Ping, Pong and Gone ignore or skip ids
 * that are no longer in the map. A press is delivered to the window first and acknowledged through
 * a message to a handler in that same window. The table at the end exposes all this as plain
 * functions.
 */
#include "platform/net/PhoneModule.h"

#include <QByteArray>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <qrencode.h>

#include <algorithm>
#include <deque>
#include <map>
#include <unistd.h>

#include "platform/app/Handler.h"
#include "platform/app/Message.h"
#include "platform/interface/Font.h"
#include "platform/interface/SeatKey.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"
#include "platform/net/PhoneMessage.h"

struct PhoneServerImpl;

namespace {
constexpr uint32 kAckWhat = '_pak';
// A request's head larger than this is not one of ours.
constexpr qsizetype kHeadMax = 4096;
const char* const kCookie = "kwphone";

// Eight digits for each of four words, highest four bits first: 32 lower-case characters, the form
// is_hex32 accepts.
std::string random_hex() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    std::string out;
    static const char digits[] = "0123456789abcdef";
    for (quint32 w : words)
        for (int shift = 28; shift >= 0; shift -= 4)
            out += digits[(w >> shift) & 0xF];
    return out;
}

// 128 bits from the system's random source in URL-safe base64, 22 characters.
std::string random_token() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// Upper case is refused too, since random_hex does not write it; an id from a cookie has this
// fixed shape before it can become a seat's holder.
bool is_hex32(const std::string& s) {
    if (s.size() != 32)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Compares all of both, so the time taken does not tell how much of a guess was right.
bool same_secret(const std::string& a, const std::string& b) {
    // An empty secret matches nothing, so no request passes while the token is cleared.
    if (a.size() != b.size() || a.empty())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The phone's id from a Cookie header, or empty.
std::string cookie_phone(const QByteArray& header) {
    for (const QByteArray& part : header.split(';')) {
        QByteArray p = part.trimmed();
        int eq = p.indexOf('=');
        // The first cookie of this name decides: if its value is malformed the result is empty,
        // and later ones are not tried.
        if (eq > 0 && p.left(eq) == kCookie) {
            std::string v = p.mid(eq + 1).toStdString();
            return is_hex32(v) ? v : std::string();
        }
    }
    return {};
}

// The parts of a request's head the gate looks at.
struct Head {
    // Set at the very end of parse_head, so an early return leaves it false whatever other fields
    // are already filled.
    bool ok = false;
    QByteArray path, host, origin, upgrade, cookie;
    std::string token;
    int seat = 0;
};

// "GET /ws?t=abc&s=2 HTTP/1.1" gives path "/ws", token "abc" and seat 2. Lines are split at the
// line feed, and trimming removes the carriage return.
Head parse_head(const QByteArray& head) {
    Head h;
    QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return h;
    QList<QByteArray> first = lines[0].trimmed().split(' ');
    if (first.size() != 3 || first[0] != "GET" || !first[2].startsWith("HTTP/1."))
        return h;
    QByteArray target = first[1];
    int q = target.indexOf('?');
    h.path = q < 0 ? target : target.left(q);
    QUrlQuery query(QString::fromLatin1(q < 0 ? QByteArray() : target.mid(q + 1)));
    QStringList tokens = query.allQueryItemValues(QStringLiteral("t"));
    QStringList seats = query.allQueryItemValues(QStringLiteral("s"));
    // A missing or repeated parameter is refused, so there is no question which value counts.
    if (tokens.size() != 1 || seats.size() != 1)
        return h;
    h.token = tokens[0].toStdString();
    // The length is tested first, so an empty value is refused before its first character is read.
    if (seats[0].size() != 1 || seats[0][0] < QLatin1Char('1') || seats[0][0] > QLatin1Char('4'))
        return h;
    h.seat = seats[0][0].unicode() - '0';
    int hosts = 0, origins = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        int colon = line.indexOf(':');
        if (colon <= 0)
            return h;
        // Header names are case-insensitive. Host and origin values are lowered as well, so that
        // comparing them in Examine does not depend on case.
        QByteArray name = line.left(colon).trimmed().toLower();
        QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host") {
            h.host = value.toLower();
            ++hosts;
        } else if (name == "origin") {
            h.origin = value.toLower();
            ++origins;
        } else if (name == "upgrade") {
            h.upgrade = value.toLower();
        } else if (name == "cookie") {
            h.cookie = value;
        }
    }
    // One host and at most one origin: two would leave the check to whichever is read.
    h.ok = hosts == 1 && origins <= 1 && !h.host.isEmpty();
    return h;
}

// Added to the target window as one of its handlers, so an acknowledgement posted to it waits its
// turn among the window's messages before it goes back to the phone.
class AckHandler : public BHandler {
public:
    explicit AckHandler(PhoneServerImpl* impl) : BHandler("phone acks"), fImpl(impl) {}
    void MessageReceived(BMessage* message) override;
    // Its window went first: nothing to leave.
    void Orphan() { SetLooper(nullptr); }

private:
    // Not owned; it is the impl that owns this handler.
    PhoneServerImpl* fImpl;
};

// By itself QTcpServer would queue a new socket at once. Overriding incomingConnection keeps it
// out of that queue until Hand adds it and emits newConnection, so the HTTP server hears only of
// sockets whose head has passed.
class PhoneGate : public QTcpServer {
public:
    explicit PhoneGate(PhoneServerImpl* impl) : fImpl(impl) {}
    void Hand(QTcpSocket* socket) {
        addPendingConnection(socket);
        emit newConnection();
    }

protected:
    void incomingConnection(qintptr fd) override;

private:
    PhoneServerImpl* fImpl;
};
} // namespace

// One upgraded connection. Its seat is 1-4, or 0 for a phone that was refused and is about to be
// closed.
struct PhoneConn {
    QWebSocket* ws = nullptr;
    int32 seat = 0;
    // Times of the presses let through in the last second, oldest first; Text uses them to limit
    // the rate.
    std::deque<bigtime_t> presses;
    bigtime_t lastPong = 0;
    bigtime_t pingAt = 0;
    // Sent as the ping's payload, so that a late answer to an earlier ping is not timed against
    // the newest one.
    quint32 pingSeq = 0;
    bool pingOut = false;
};

// A seat outlives its connection: holder stays set after a disconnect so the same phone can come
// back, and goneAt starts the time after which another phone may take over.
struct SeatState {
    // Indexed by phone_button: up, decide, down. 0 means no key is assigned.
    char keys[3] = {0, 0, 0};
    rgb_color colour = {255, 255, 255, 255};
    std::string holder;
    // 0 means no connection; real ids start at 1.
    uint64 conn = 0;
    bool connected = false;
    bigtime_t goneAt = 0;
    // In milliseconds; -1 until a ping has been answered.
    float rtt = -1;
    std::string nick;
};

// What the gate read from the head, kept until Accept has the finished WebSocket. The timer is a
// child of the TCP socket, so a null deadline means the socket is gone and Prune can drop the
// entry.
struct PendingSocket {
    int32 seat;
    std::string phone;
    QPointer<QTimer> deadline;
};

struct PhoneServerImpl {
    BWindow* target = nullptr;
    // The window may be destroyed before the server. Look this token up with TargetAlive before
    // using the raw pointer above.
    uint64 targetToken = 0;
    QByteArray page;
    // Owned by the HTTP server once bound to it.
    QPointer<PhoneGate> gate;
    std::unique_ptr<QHttpServer> http;
    // A socket stays here after Hand, so it counts towards the connection cap until it closes.
    std::vector<QPointer<QTcpSocket>> live;
    std::map<std::string, PendingSocket> pendingWs;
    std::map<uint64, PhoneConn> conns;
    // Sockets that ended and wait to be deleted: they go before the server that made their
    // connections, even when it stops first.
    std::vector<QPointer<QWebSocket>> ended;
    uint64 nextConn = 1;
    SeatState seats[kPhoneSeats];
    std::string token;
    uint16 port = 0;
    phone_limits limits;
    BFont font;
    float fitWidth = 1e9f;
    uint64 watcher = 0;
    uint32 watchWhat = 0;
    std::unique_ptr<AckHandler> ack;
    QTimer pinger;

    bool TargetAlive() const { return BHandler::FromToken(targetToken) != nullptr; }
    // The watcher is found by token, so one that was deleted meanwhile gets nothing. The message
    // carries no data; the receiver has to ask for the seats' state.
    void Notify() {
        if (BHandler* h = BHandler::FromToken(watcher))
            layer::post_to(h, BMessage(watchWhat));
    }
    // Forgets closed sockets and orphaned pending entries, then returns how many sockets are left.
    int32 Prune() {
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [](const QPointer<QTcpSocket>& s) {
                                      return !s || s->state() == QAbstractSocket::UnconnectedState;
                                  }),
                   live.end());
        for (auto it = pendingWs.begin(); it != pendingWs.end();)
            it = it->second.deadline ? std::next(it) : pendingWs.erase(it);
        return static_cast<int32>(live.size());
    }
    // Address and port together tell apart two connections from one phone. Hand builds the key
    // from the TCP socket and Accept from the WebSocket, so both must go through here.
    static std::string PeerKey(const QHostAddress& a, quint16 port) {
        return a.toString().toStdString() + "/" + std::to_string(port);
    }

    void Incoming(qintptr fd);
    void Examine(QTcpSocket* s);
    void Refuse(QTcpSocket* s);
    void Hand(QTcpSocket* s, const Head& head);
    QHttpServerResponse Page(const QHttpServerRequest& request);
    void Accept(QWebSocket* ws);
    void Text(uint64 id, const QString& text);
    void Drop(uint64 id);
    void Gone(uint64 id);
    void Pong(uint64 id, const QByteArray& payload);
    void Ping();
    void Acked(uint64 id, uint32 seq);
    // An id that has gone is ignored, so an acknowledgement that comes after the disconnect does
    // no harm.
    void Send(uint64 id, const std::string& text) {
        auto it = conns.find(id);
        if (it != conns.end())
            it->second.ws->sendTextMessage(QString::fromStdString(text));
    }
};

namespace {
void AckHandler::MessageReceived(BMessage* message) {
    if (message->what != kAckWhat) {
        BHandler::MessageReceived(message);
        return;
    }
    int64 id = 0;
    int32 seq = 0;
    if (message->FindInt64("conn", &id) == B_OK && message->FindInt32("seq", &seq) == B_OK)
        fImpl->Acked(static_cast<uint64>(id), static_cast<uint32>(seq));
}

void PhoneGate::incomingConnection(qintptr fd) {
    fImpl->Incoming(fd);
}
} // namespace

void PhoneServerImpl::Incoming(qintptr fd) {
    // Over the cap: closed before a byte is read.
    if (Prune() >= limits.maxConnections) {
        ::close(static_cast<int>(fd));
        return;
    }
    auto* s = new QTcpSocket(gate);
    if (!s->setSocketDescriptor(fd)) {
        delete s;
        ::close(static_cast<int>(fd));
        return;
    }
    live.push_back(s);
    // One byte above the limit lets Examine tell the cases apart: 4096 bytes without a blank line
    // may still be waiting for more, 4097 are refused.
    s->setReadBufferSize(kHeadMax + 1);
    // Limits are in microseconds and QTimer takes milliseconds. The timer is named so that Hand
    // can find it. Accept stops it for a WebSocket; for a page request it keeps running and bounds
    // the whole exchange.
    auto* deadline = new QTimer(s);
    deadline->setObjectName(QStringLiteral("deadline"));
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, s, [s] { s->abort(); });
    deadline->start(static_cast<int>(limits.requestTimeout / 1000));
    // The gate is the receiver of both connections, so Refuse and Hand can cut them with one
    // disconnect call while the deadline, whose receiver is the socket, keeps working.
    QObject::connect(s, &QTcpSocket::readyRead, gate.data(), [this, s] { Examine(s); });
    QObject::connect(s, &QTcpSocket::disconnected, gate.data(), [s] { s->deleteLater(); });
}

void PhoneServerImpl::Refuse(QTcpSocket* s) {
    // Keeps further data from running Examine again. This also cuts the deletion on disconnect,
    // which is why it is connected anew below.
    QObject::disconnect(s, nullptr, gate.data(), nullptr);
    s->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    s->disconnectFromHost();
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
}

// Runs whenever data arrives, until the head is complete and the socket is either refused or
// handed on.
void PhoneServerImpl::Examine(QTcpSocket* s) {
    if (s->state() != QAbstractSocket::ConnectedState)
        return;
    // Only peeked at: the bytes must stay in the socket because the HTTP server parses the same
    // head again.
    QByteArray head = s->peek(kHeadMax + 1);
    qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > kHeadMax)
            Refuse(s);
        return;
    }
    Head h = parse_head(head.left(end));
    bool page = h.path == "/", socket = h.path == "/ws";
    bool pass = h.ok && (page || socket) && same_secret(h.token, token);
    // An upgrade on "/" is refused, so a WebSocket has to come through "/ws" and its origin test.
    if (pass && page)
        pass = h.upgrade.isEmpty();
    // The page's own script opens the socket: its origin is the address it was served from.
    if (pass && socket)
        pass = h.upgrade == "websocket" && h.origin == "http://" + h.host;
    if (!pass) {
        Refuse(s);
        return;
    }
    Hand(s, h);
}

void PhoneServerImpl::Hand(QTcpSocket* s, const Head& h) {
    QObject::disconnect(s, nullptr, gate.data(), nullptr);
    // 0 lifts the cap, which was meant for the head alone.
    s->setReadBufferSize(0);
    auto* deadline = s->findChild<QTimer*>(QStringLiteral("deadline"));
    // Stored before the server sees the socket, since Accept closes a WebSocket that has no entry
    // here.
    if (h.path == "/ws")
        pendingWs[PeerKey(s->peerAddress(), s->peerPort())] = {h.seat, cookie_phone(h.cookie),
                                                               deadline};
    // After this event: the server reads the head the gate only peeked at.
    QPointer<QTcpSocket> guard(s);
    QTimer::singleShot(0, gate.data(), [this, guard] {
        if (!guard)
            return;
        // The server has to learn of the socket first, so that it is listening when readyRead is
        // emitted. That signal is repeated by hand because the head has already arrived and may be
        // all the phone sends.
        gate->Hand(guard);
        emit guard->readyRead();
    });
}

// Runs for requests the gate has let through. A phone that already sends a valid id keeps it;
// otherwise a new one is set as a cookie, which the browser sends again when the page opens its
// socket.
QHttpServerResponse PhoneServerImpl::Page(const QHttpServerRequest& request) {
    QByteArray cookie, host;
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("cookie", Qt::CaseInsensitive) == 0)
            cookie = value;
        else if (name.compare("host", Qt::CaseInsensitive) == 0)
            host = value;
    }
    QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"), page);
    // An id of its own lets a phone take its seat back after a reload or a lost connection.
    if (cookie_phone(cookie).empty())
        response.addHeader("Set-Cookie", QByteArray(kCookie) + "=" +
                                             QByteArray::fromStdString(random_hex()) +
                                             "; Path=/; SameSite=Strict; HttpOnly");
    response.addHeader("Cache-Control", "no-store");
    response.addHeader("Referrer-Policy", "no-referrer");
    response.addHeader("X-Content-Type-Options", "nosniff");
    // The page may open a socket to the host it was loaded from and load nothing from elsewhere;
    // its script and style are inline.
    response.addHeader("Content-Security-Policy",
                       "default-src 'none'; script-src 'unsafe-inline'; style-src "
                       "'unsafe-inline'; img-src data:; connect-src ws://" +
                           host);
    response.addHeader("Connection", "close");
    return response;
}

// Takes over a finished WebSocket and settles who has the seat: the phone that holds it, or a
// newcomer if it is free or its holder has been away for holdTimeout.
void PhoneServerImpl::Accept(QWebSocket* ws) {
    auto pending = pendingWs.find(PeerKey(ws->peerAddress(), ws->peerPort()));
    if (pending == pendingWs.end()) {
        ws->abort();
        ws->deleteLater();
        ended.push_back(ws);
        return;
    }
    // Copied, because the entry is erased on the next line.
    PendingSocket p = pending->second;
    pendingWs.erase(pending);
    if (p.deadline)
        p.deadline->stop();

    uint64 id = nextConn++;
    // A std::map reference stays valid when other entries are erased, so c survives the Drop(old)
    // below.
    PhoneConn& c = conns[id];
    c.ws = ws;
    c.seat = p.seat;
    // The silence clock starts now; left at 0, the first Ping would take the connection for long
    // dead.
    c.lastPong = system_time();
    // The nickname form is the longer of the two, so its limit covers any valid message.
    ws->setMaxAllowedIncomingFrameSize(layer::kPhoneNicknameMessageMax);
    ws->setMaxAllowedIncomingMessageSize(layer::kPhoneNicknameMessageMax);
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws,
                     [this, id](const QString& text) { Text(id, text); });
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, ws,
                     [this, id](const QByteArray&) { Drop(id); });
    QObject::connect(ws, &QWebSocket::disconnected, ws, [this, id] { Gone(id); });
    QObject::connect(ws, &QWebSocket::pong, ws,
                     [this, id](quint64, const QByteArray& payload) { Pong(id, payload); });

    SeatState& st = seats[p.seat - 1];
    bigtime_t now = system_time();
    // A phone without an id matches no holder. A connected holder is not displaced by another
    // phone, however long it stays idle.
    bool mine = !p.phone.empty() && st.holder == p.phone;
    bool open = st.holder.empty() || (!st.connected && now - st.goneAt >= limits.holdTimeout);
    if (!mine && !open) {
        // Another phone's seat: told why, then closed; it holds nothing.
        c.seat = 0;
        ws->sendTextMessage(QStringLiteral("E busy"));
        ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
        // In case the phone does not answer the close. With ws as context the timer does nothing
        // once the socket is deleted.
        QTimer::singleShot(1000, ws, [ws] { ws->abort(); });
        return;
    }
    if (st.conn) {
        // The same phone again (a reload): the new connection takes over.
        uint64 old = st.conn;
        // Cleared before Drop, so Gone no longer sees the old connection as the seat's own and
        // does not report the seat as left.
        st.conn = 0;
        Drop(old);
    }
    // A returning phone keeps its nickname, which the greeting below sends back to it.
    if (!mine) {
        st.nick.clear();
        st.rtt = -1;
    }
    // A non-empty holder is what marks the seat as taken, so a phone without an id gets one made
    // up; it is not told this id.
    st.holder = p.phone.empty() ? random_hex() : p.phone;
    st.conn = id;
    st.connected = true;
    // Seven characters, as in "#ff8000", and the terminating zero.
    char colour[8];
    snprintf(colour, sizeof colour, "#%02x%02x%02x", st.colour.red, st.colour.green,
             st.colour.blue);
    // The nickname comes last because it may contain spaces: "W 2 #ff8000 Ann Lee".
    Send(id, "W " + std::to_string(p.seat) + " " + colour + " " + st.nick);
    // The first round trip once the page has settled: while it is still starting, its
    // answer waits behind its own work.
    QTimer::singleShot(300, ws, [this] { Ping(); });
    Notify();
}

void PhoneServerImpl::Drop(uint64 id) {
    auto it = conns.find(id);
    if (it == conns.end())
        return;
    QWebSocket* ws = it->second.ws;
    // Gone erases the entry first, so the disconnected signal that abort may raise finds nothing
    // and does not run the clean-up twice. The socket itself is still valid here, as Gone deletes
    // it later.
    Gone(id);
    ws->abort();
}

void PhoneServerImpl::Gone(uint64 id) {
    auto it = conns.find(id);
    if (it == conns.end())
        return;
    QWebSocket* ws = it->second.ws;
    int32 seat = it->second.seat;
    conns.erase(it);
    // A connection that was replaced or freed no longer matches, so its end leaves the seat's new
    // state alone.
    if (seat > 0 && seats[seat - 1].conn == id) {
        SeatState& st = seats[seat - 1];
        st.conn = 0;
        st.connected = false;
        st.goneAt = system_time();
        st.rtt = -1;
        Notify();
    }
    // Not deleted at once: this may be running inside one of the socket's own signals.
    ws->deleteLater();
    ended.erase(std::remove_if(ended.begin(), ended.end(), [](const auto& p) { return !p; }),
                ended.end());
    ended.push_back(ws);
}

void PhoneServerImpl::Text(uint64 id, const QString& text) {
    auto it = conns.find(id);
    if (it == conns.end())
        return;
    PhoneConn& c = it->second;
    QByteArray bytes = text.toUtf8();
    layer::phone_message m = layer::parse_phone_message(bytes.constData(), bytes.size());
    // A refused phone (seat 0) may say nothing; anything malformed ends the connection.
    if (c.seat == 0 || m.kind == layer::phone_message::bad ||
        (m.kind == layer::phone_message::press && m.seat != c.seat)) {
        Drop(id);
        return;
    }
    SeatState& st = seats[c.seat - 1];
    if (m.kind == layer::phone_message::nickname) {
        st.nick = layer::clean_nickname(m.text, font, fitWidth);
        // The phone gets the cleaned name back, so its page can show the same text as the window.
        Send(id, "M " + st.nick);
        Notify();
        return;
    }
    bigtime_t now = system_time();
    // A sliding second. With a limit of 3, presses at 0.0, 0.4 and 0.8 s pass, one at 0.9 s is
    // dropped, and one at 1.0 s passes because the first has aged out. Dropped presses are not
    // recorded, so they do not prolong the block.
    while (!c.presses.empty() && now - c.presses.front() >= 1000000)
        c.presses.pop_front();
    if (static_cast<int32>(c.presses.size()) >= limits.pressesPerSecond)
        return; // over the rate: dropped
    c.presses.push_back(now);
    char key = st.keys[static_cast<int>(m.button)];
    // A press for a missing window or an unassigned button counts towards the rate but is not
    // acknowledged.
    if (!TargetAlive() || key == '\0')
        return;
    layer::deliver_seat_key(target, key);
    // Answered when the window has handled the key: this message comes after it.
    BMessage a(kAckWhat);
    a.AddInt64("conn", static_cast<int64>(id));
    a.AddInt32("seq", static_cast<int32>(m.sequence));
    layer::post_to(ack.get(), a);
}

void PhoneServerImpl::Acked(uint64 id, uint32 seq) {
    Send(id, "A " + std::to_string(seq));
}

void PhoneServerImpl::Ping() {
    bigtime_t now = system_time();
    // Collected first and dropped after the loop, because Drop erases from the map being walked.
    std::vector<uint64> silent;
    for (auto& [id, c] : conns) {
        if (now - c.lastPong > limits.silenceTimeout) {
            silent.push_back(id);
            continue;
        }
        // Accept also triggers a Ping for all connections. Without this test it would renumber a
        // ping still under way, and its answer would no longer count.
        if (c.pingOut && now - c.pingAt < limits.pingInterval)
            continue;
        c.pingSeq++;
        c.pingAt = now;
        c.pingOut = true;
        c.ws->ping(QByteArray::number(c.pingSeq));
    }
    for (uint64 id : silent)
        Drop(id);
}

void PhoneServerImpl::Pong(uint64 id, const QByteArray& payload) {
    auto it = conns.find(id);
    if (it == conns.end())
        return;
    PhoneConn& c = it->second;
    bigtime_t now = system_time();
    // Even an answer to an outdated ping proves the phone is there, so this comes before the
    // payload is compared.
    c.lastPong = now;
    if (!c.pingOut || payload != QByteArray::number(c.pingSeq))
        return;
    c.pingOut = false;
    // Microseconds to milliseconds: 12,340 becomes 12.34 and is sent as "R 12.3".
    float ms = static_cast<float>(now - c.pingAt) / 1000.0f;
    if (c.seat > 0) {
        seats[c.seat - 1].rtt = ms;
        char text[32];
        snprintf(text, sizeof text, "R %.1f", ms);
        Send(id, text);
        Notify();
    }
}

namespace {
// A server of the module: BPhoneServer's calls, on the network.
class ModuleServer : public PhoneServerCore {
public:
    ModuleServer(BWindow* target, const std::string& page);
    ~ModuleServer() override;
    status_t Start(uint16 port) override;
    void Stop() override;
    bool IsRunning() const override;
    uint16 Port() const override;
    std::string Token() const override;
    void SetSeat(int32 seat, char up, char decide, char down, rgb_color colour) override;
    void SetNicknameFit(const BFont& font, float width) override;
    void SetLimits(const phone_limits& limits) override;
    phone_seat_info SeatInfo(int32 seat) const override;
    void FreeSeat(int32 seat) override;
    int32 CountConnections() const override;
    void SetWatcher(const BHandler* handler, uint32 what) override;

private:
    std::unique_ptr<PhoneServerImpl> fImpl;
};
} // namespace

ModuleServer::ModuleServer(BWindow* target, const std::string& page)
    : fImpl(std::make_unique<PhoneServerImpl>()) {
    fImpl->target = target;
    fImpl->targetToken = target ? target->Token() : 0;
    fImpl->page = QByteArray::fromStdString(page);
    fImpl->ack = std::make_unique<AckHandler>(fImpl.get());
    if (target)
        target->AddHandler(fImpl->ack.get());
    // Connected once for the server's lifetime; Start and Stop merely start and stop the timer.
    QObject::connect(&fImpl->pinger, &QTimer::timeout, [impl = fImpl.get()] { impl->Ping(); });
}

ModuleServer::~ModuleServer() {
    // First the network, so no press can post to the handler any more. Then the handler leaves its
    // window, or is orphaned if the window is gone, before it is destroyed with fImpl.
    Stop();
    if (fImpl->TargetAlive())
        fImpl->target->RemoveHandler(fImpl->ack.get());
    else
        fImpl->ack->Orphan();
}

status_t ModuleServer::Start(uint16 port) {
    // A restart begins from a clean state. If listening then fails, the server stays stopped and
    // the previous holders are gone.
    Stop();
    auto* impl = fImpl.get();
    auto gate = std::make_unique<PhoneGate>(impl);
    if (!gate->listen(QHostAddress::Any, port))
        return gate->serverError() == QAbstractSocket::AddressInUseError ? B_BUSY : B_ERROR;
    impl->gate = gate.get();
    // Read back from the socket, since with port 0 the system picks one.
    impl->port = impl->gate->serverPort();
    // New at each start, so an address handed out before a restart no longer passes the gate.
    impl->token = random_token();
    impl->http = std::make_unique<QHttpServer>();
    impl->http->route("/",
                      [impl](const QHttpServerRequest& request) { return impl->Page(request); });
    // Qt 6.4 upgrades only a request its routes handle, and only if nothing was written:
    // the responder form that leaves it untouched (the gate let only upgrades through here).
    impl->http->route("/ws", [](const QHttpServerRequest&, QHttpServerResponder&&) {});
    QObject::connect(impl->http.get(), &QAbstractHttpServer::newWebSocketConnection,
                     impl->http.get(), [impl] {
                         // One signal may stand for several waiting sockets, so the queue is
                         // emptied.
                         while (impl->http->hasPendingWebSocketConnections())
                             impl->Accept(impl->http->nextPendingWebSocketConnection().release());
                     });
    impl->http->bind(gate.release());
    impl->pinger.start(static_cast<int>(impl->limits.pingInterval / 1000));
    impl->Notify();
    return B_OK;
}

// Does nothing harmful when already stopped. Clears seat holders and names but keeps the keys and
// colours, so those set before Start last through restarts.
void ModuleServer::Stop() {
    auto* impl = fImpl.get();
    impl->pinger.stop();
    std::vector<QWebSocket*> open;
    for (auto& [id, c] : impl->conns)
        open.push_back(c.ws);
    // Emptied before the sockets are aborted, so their disconnected signals reach Gone without an
    // entry and change nothing.
    impl->conns.clear();
    for (QWebSocket* ws : open) {
        ws->abort();
        delete ws;
    }
    for (auto& ws : impl->ended)
        delete ws.data();
    impl->ended.clear();
    impl->pendingWs.clear();
    // Noted before the gate goes, so stopping a server that was not running sends no notice.
    bool was = impl->gate != nullptr;
    if (impl->gate) {
        impl->gate->close();
        for (auto& s : impl->live)
            if (s)
                s->abort();
    }
    impl->live.clear();
    // Takes the gate and its sockets with it.
    impl->http.reset();
    impl->gate = nullptr;
    impl->token.clear();
    for (SeatState& st : impl->seats) {
        st.holder.clear();
        st.conn = 0;
        st.connected = false;
        st.rtt = -1;
        st.nick.clear();
    }
    if (was)
        impl->Notify();
}

bool ModuleServer::IsRunning() const {
    return fImpl->gate != nullptr;
}

uint16 ModuleServer::Port() const {
    return fImpl->gate ? fImpl->port : 0;
}

std::string ModuleServer::Token() const {
    return fImpl->token;
}

// Seats count from 0 here but from 1 in messages and in PhoneConn. The colour goes out with the
// greeting, so a phone already connected sees a new one when it next connects.
void ModuleServer::SetSeat(int32 seat, char up, char decide, char down, rgb_color colour) {
    if (seat < 0 || seat >= kPhoneSeats)
        return;
    SeatState& st = fImpl->seats[seat];
    st.keys[0] = up;
    st.keys[1] = decide;
    st.keys[2] = down;
    st.colour = colour;
}

// Applies to nicknames that arrive from now on; stored ones are not cut again.
void ModuleServer::SetNicknameFit(const BFont& font, float width) {
    fImpl->font = font;
    fImpl->fitWidth = width;
}

void ModuleServer::SetLimits(const phone_limits& limits) {
    fImpl->limits = limits;
    // A running timer has to be restarted to take the new interval. The other limits are read when
    // they are needed.
    if (fImpl->pinger.isActive())
        fImpl->pinger.start(static_cast<int>(limits.pingInterval / 1000));
}

phone_seat_info ModuleServer::SeatInfo(int32 seat) const {
    phone_seat_info info;
    if (seat < 0 || seat >= kPhoneSeats)
        return info;
    const SeatState& st = fImpl->seats[seat];
    info.held = !st.holder.empty();
    info.connected = st.connected;
    info.roundTripMs = st.rtt;
    info.nickname = st.nick;
    return info;
}

// Clears the seat before dropping its connection, so Gone finds no match and the watcher hears of
// it once, from the call at the end.
void ModuleServer::FreeSeat(int32 seat) {
    if (seat < 0 || seat >= kPhoneSeats)
        return;
    SeatState& st = fImpl->seats[seat];
    uint64 conn = st.conn;
    st.holder.clear();
    st.conn = 0;
    st.connected = false;
    st.rtt = -1;
    st.nick.clear();
    if (conn) {
        fImpl->Send(conn, "E freed");
        fImpl->Drop(conn);
    }
    fImpl->Notify();
}

// Counts TCP sockets, including those whose head is still awaited, not the seats taken.
int32 ModuleServer::CountConnections() const {
    return fImpl->gate ? fImpl->Prune() : 0;
}

void ModuleServer::SetWatcher(const BHandler* handler, uint32 what) {
    fImpl->watcher = handler ? handler->Token() : 0;
    fImpl->watchWhat = what;
}

namespace {
std::vector<layer::net_interface> local_interfaces() {
    using layer::net_interface;
    std::vector<net_interface> out;
    for (const QNetworkInterface& qi : QNetworkInterface::allInterfaces()) {
        net_interface ni;
        ni.name = qi.name().toStdString();
        // Both flags are needed: an interface can be enabled without being ready to carry traffic,
        // for example with its cable unplugged.
        ni.up =
            (qi.flags() & QNetworkInterface::IsUp) && (qi.flags() & QNetworkInterface::IsRunning);
        ni.loopback = qi.flags() & QNetworkInterface::IsLoopBack;
        for (const QNetworkAddressEntry& e : qi.addressEntries())
            ni.addresses.push_back(e.ip().toString().toStdString());
        out.push_back(ni);
    }
    return out;
}

// Returns the first usable IPv4 address in the order given, else the first usable IPv6 address,
// else an empty string. An IPv6 address comes without the brackets a URL needs around it.
std::string host_address(const std::vector<layer::net_interface>& interfaces) {
    std::string v6;
    for (const layer::net_interface& ni : interfaces) {
        if (!ni.up || ni.loopback)
            continue;
        for (const std::string& text : ni.addresses) {
            QHostAddress a(QString::fromStdString(text));
            // A link-local address needs its interface named, which a phone's browser cannot.
            if (a.isNull() || a.isLoopback() || a.isLinkLocal())
                continue;
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                return a.toString().toStdString();
            if (a.protocol() == QAbstractSocket::IPv6Protocol && v6.empty())
                v6 = a.toString().toStdString();
        }
    }
    return v6;
}

// An empty qr_code means the library could not encode the text. The text is read up to its first
// zero byte.
layer::qr_code make_qr_code(const std::string& text) {
    layer::qr_code out;
    // Version 0 lets the library choose the smallest size that fits.
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (!code)
        return out;
    out.width = code->width;
    // A square stored row by row: a code 21 modules wide has 441 entries.
    out.dark.resize(static_cast<size_t>(code->width) * code->width);
    for (size_t i = 0; i < out.dark.size(); ++i)
        out.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return out;
}

// The caller owns the returned server.
PhoneServerCore* make_server(BWindow* target, const std::string& page) {
    return new ModuleServer(target, page);
}

// The functions are matched by position, so their order must follow the members of PhoneModule.
const PhoneModule kModule{make_server, local_interfaces, host_address, make_qr_code};
} // namespace

// C linkage keeps the symbol's name unmangled, so it can be looked up by that plain name. The
// table is static and must not be freed.
extern "C" const PhoneModule* kw_phone_module() {
    return &kModule;
}
