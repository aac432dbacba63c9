// The phone server on 127.0.0.1: what it serves, who gets in, and that no bad input reaches
// the game or stops it.
#include <gtest/gtest.h>

#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/net/PhoneMessage.h"
#include "platform/net/PhoneServer.h"
#include "platform/testing/PhoneClient.h"
#include "platform/testing/Testing.h"

using namespace testing_seams;

namespace {
// Gathers the bytes of the key presses that reach the window's focus view, so a test can compare
// one string with the presses it expects, in order.
struct KeyView : BView {
    std::string keys;
    KeyView() : BView(BRect(0, 0, 9, 9), "keys", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void KeyDown(const char* bytes, int32 n) override { keys.append(bytes, n); }
};

// Counts messages whatever their code, so a test learns that something was announced but not what.
struct Watcher : BHandler {
    int changes = 0;
    void MessageReceived(BMessage*) override { ++changes; }
};

const char kPage[] = "<!DOCTYPE html><title>phone page</title>";

// Runs a server bound to a real window whose focus view records keys. A press can thus be followed
// from a phone's socket, through the server and the window, to the view.
class PhoneServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        win = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
        view = new KeyView;
        win->AddChild(view);
        view->MakeFocus(true);
        server = std::make_unique<BPhoneServer>(win, kPage);
        // For each seat the keys stand in the order Up, Decide, Down, matching the letters u, c
        // and d of a press. Seat 4's "c" therefore arrives as '5', and seat 2's "u" as 'Y'.
        const char* keys[] = {"QAZ", "YHN", "`*_", "852"};
        for (int s = 0; s < 4; ++s)
            server->SetSeat(s, keys[s][0], keys[s][1], keys[s][2], {200, 40, 40, 255});
        // Port 0 lets the system pick a free port, so test runs don't collide. The number actually
        // taken is read back on the next line.
        ASSERT_EQ(server->Start(0), B_OK);
        port = server->Port();
    }
    void TearDown() override {
        // The server was given a pointer to the window, so it must be gone before the window
        // quits. The view belongs to the window and goes with it.
        server.reset();
        win->Quit();
    }
    // Seats count from 0 here and in SeatInfo, but from 1 in the address and in messages: Phone(1)
    // is greeted with "W 2". The query's first character is dropped so that the rest can follow
    // "/ws".
    std::unique_ptr<PhoneSocket> Phone(int32 seat, const std::string& cookie = "") {
        auto p = std::make_unique<PhoneSocket>(port, "/ws" + PhoneQuery(*server, seat).substr(1),
                                               PhoneOrigin(*server), cookie);
        return p;
    }
    // A phone on seat 4 still gets its press to the game and its answer back.
    void ExpectGameAnswers(const char* row) {
        // The cookie is fixed so that repeated calls in one test come as the same phone, which may
        // take seat 4 again while the server still holds it for that phone.
        auto p = Phone(3, "kwphone=44444444444444444444444444444444");
        ASSERT_TRUE(p->IsOpen()) << row;
        // Cleared so that the comparison below sees this press alone. The '5' stays in the view
        // afterwards, so a caller that checks for silence later must clear it.
        view->keys.clear();
        p->Send("P 4 c 77");
        EXPECT_TRUE(p->WaitMessage("A 77")) << row;
        EXPECT_EQ(view->keys, "5") << row;
    }
    BWindow* win;
    KeyView* view;
    std::unique_ptr<BPhoneServer> server;
    uint16 port = 0;
};

// Makes a plain request without a cookie and returns headers and body together. The server is
// expected to close the connection; after 3 seconds whatever has arrived is returned, so a missing
// answer shows up as a failed comparison.
std::string get(uint16 port, const std::string& target) {
    RawConnection c(port);
    c.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    c.WaitClosed(3000000);
    return c.Received();
}
} // namespace

TEST_F(PhoneServerTest, NothingListensUntilStartedAndAfterStopped) {
    // Stop sets Port() back to 0, so the number to try is kept first.
    uint16 was = port;
    server->Stop();
    EXPECT_FALSE(server->IsRunning());
    EXPECT_EQ(server->Port(), 0);
    RawConnection c(was);
    EXPECT_FALSE(c.Connected()) << "a connect is refused";
    BPhoneServer fresh(win, kPage);
    EXPECT_FALSE(fresh.IsRunning()) << "made, it does not listen";
}

TEST_F(PhoneServerTest, ThePageNeedsTheTokenAndASeat) {
    std::string token = server->Token();
    ASSERT_EQ(token.size(), 22u);
    std::string page = get(port, "/?s=2&t=" + token);
    // rfind with position 0 can match just at the very start, which makes it a test for a prefix.
    EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page;
    EXPECT_NE(page.find(kPage), std::string::npos);
    EXPECT_NE(page.find("Set-Cookie: kwphone="), std::string::npos);
    EXPECT_NE(page.find("Referrer-Policy: no-referrer"), std::string::npos);

    std::string wrong = token;
    // The replacement must differ from the character it replaces: 'a' becomes 'b' and anything
    // else becomes 'a'. The length stays 22, so the content alone is wrong.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    // Besides missing and wrong values, the list has a seat beyond the four, the right token given
    // twice, and an unknown path with a valid query. All get the same 403.
    const std::string refused[] = {"/",
                                   "/?s=2",
                                   "/?s=2&t=" + wrong,
                                   "/?s=5&t=" + token,
                                   "/?s=2&t=" + token + "&t=" + token,
                                   "/favicon.ico?s=1&t=" + token,
                                   "/ws?s=1&t=" + token /* not an upgrade */};
    for (const std::string& target : refused) {
        std::string r = get(port, target);
        EXPECT_EQ(r.rfind("HTTP/1.1 403", 0), 0u) << target << ": " << r;
        EXPECT_EQ(r.find("<title>"), std::string::npos) << target << ": no page";
    }
}

TEST_F(PhoneServerTest, APressArrivesAsTheSeatKeyAndIsAnswered) {
    auto p = Phone(1, "kwphone=11111111111111111111111111111111");
    ASSERT_TRUE(p->IsOpen());
    EXPECT_TRUE(p->WaitMessage("W 2 #c82828"));
    p->Send("P 2 u 1");
    p->Send("P 2 c 2");
    p->Send("P 2 d 3");
    // The number that ends a press comes back in its answer, which lets a phone match answers to
    // presses.
    EXPECT_TRUE(p->WaitMessage("A 1"));
    EXPECT_TRUE(p->WaitMessage("A 3"));
    EXPECT_EQ(view->keys, "YHN");
    EXPECT_TRUE(p->WaitMessage("R ")) << "the round trip is measured and told";
    // The round trip is negative until one has been measured.
    EXPECT_TRUE(WaitUntil([&] { return server->SeatInfo(1).roundTripMs >= 0; }));
    EXPECT_TRUE(server->SeatInfo(1).held && server->SeatInfo(1).connected);
    EXPECT_FALSE(server->SeatInfo(0).held);

    // The name carries an extra leading space, a direction override (U+202E), a bell and a
    // trailing space; "Anne" is what remains. The literal is split because 'e' is a hex digit and
    // would otherwise be read as part of the \xAE escape.
    p->Send("N  Ann\xE2\x80\xAE"
            "e\x07 ");
    EXPECT_TRUE(p->WaitMessage("M Anne"));
    EXPECT_EQ(server->SeatInfo(1).nickname, "Anne");
    EXPECT_EQ(layer::phone_nickname(1), "Anne") << "what the game reads";
    // Stopping the server also withdraws the nickname from the game's side.
    server->Stop();
    EXPECT_EQ(layer::phone_nickname(1), "");
}

TEST_F(PhoneServerTest, WhoMayGetIn) {
    std::string token = server->Token(), origin = PhoneOrigin(*server);
    std::string seat1 = "/ws?s=1&t=" + token;
    // Each row spoils one thing and keeps the rest valid, so a refusal can be traced to that one
    // check. The cut token shows that a correct beginning is not enough.
    struct Row {
        const char* name;
        std::string path, origin;
    } rows[] = {
        {"no token", "/ws?s=1", origin},
        {"a wrong token", "/ws?s=1&t=" + std::string(22, 'A'), origin},
        {"a cut token", "/ws?s=1&t=" + token.substr(0, 21), origin},
        {"a foreign Origin", seat1, "http://evil.example"},
        {"another port in the Origin", seat1, "http://127.0.0.1:1"},
        {"no Origin", seat1, ""},
        {"no seat", "/ws?t=" + token, origin},
    };
    for (const Row& r : rows) {
        PhoneSocket p(port, r.path, r.origin);
        EXPECT_FALSE(p.IsOpen()) << r.name;
        EXPECT_TRUE(view->keys.empty()) << r.name;
    }
    // A refused connection must not reserve the seat either, or it could shut out the phone that
    // belongs there.
    EXPECT_FALSE(server->SeatInfo(0).held);
    ExpectGameAnswers("after the refusals");
}

TEST_F(PhoneServerTest, AnOldTokenIsRefusedOnceAcceptingWasTurnedOffAndOn) {
    std::string old = PhoneQuery(*server, 0);
    server->Stop();
    // Restarting on the same port keeps the address and Origin unchanged, so the old token is the
    // one thing wrong with the connection below.
    ASSERT_EQ(server->Start(port), B_OK);
    EXPECT_NE(PhoneQuery(*server, 0), old);
    PhoneSocket p(port, "/ws" + old.substr(1), PhoneOrigin(*server));
    EXPECT_FALSE(p.IsOpen());
    ExpectGameAnswers("after an old token");
}

TEST_F(PhoneServerTest, OnePhoneHoldsASeat) {
    phone_limits limits;
    // Times are in microseconds: a dropped phone's seat is held for 0.3 seconds here, instead of
    // the default 30.
    limits.holdTimeout = 300000;
    server->SetLimits(limits);
    const std::string a = "kwphone=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const std::string b = "kwphone=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    auto first = Phone(0, a);
    ASSERT_TRUE(first->WaitMessage("W 1"));
    auto second = Phone(0, b);
    EXPECT_TRUE(second->WaitMessage("E busy"));
    EXPECT_TRUE(second->WaitClosed());
    // Sent after the refusal; the check at the end of the test shows that it never became a key.
    second->Send("P 1 c 1");
    first->Send("N Ann");
    ASSERT_TRUE(first->WaitMessage("M Ann"));

    // The holder's connection drops: its seat waits for it, not for another phone.
    first.reset();
    // The server learns of the drop a little later, so the test waits for it to notice. From here
    // the next two phones must connect within the 0.3 seconds.
    ASSERT_TRUE(WaitUntil([&] { return !server->SeatInfo(0).connected; }));
    EXPECT_TRUE(server->SeatInfo(0).held);
    auto again = Phone(0, b);
    EXPECT_TRUE(again->WaitMessage("E busy")) << "too early for another phone";
    auto back = Phone(0, a);
    // The cookie identifies the returning phone, and the greeting repeats the nickname that was
    // kept with the seat.
    EXPECT_TRUE(back->WaitMessage("W 1 #c82828 Ann")) << "the same phone takes it back";
    back.reset();

    // Gone long enough: another phone gets it.
    ASSERT_TRUE(WaitUntil([&] { return !server->SeatInfo(0).connected; }));
    // 0.4 seconds outlasts the 0.3 second hold, so the seat is open to a phone with another
    // cookie.
    RunEventsFor(400000);
    auto late = Phone(0, b);
    EXPECT_TRUE(late->WaitMessage("W 1"));
    EXPECT_TRUE(late->IsOpen());

    // Freed by the host: the holder is let go and the other phone may come in.
    server->FreeSeat(0);
    EXPECT_TRUE(late->WaitClosed());
    // No hold applies after FreeSeat: a different phone gets in at once, without the wait needed
    // above.
    auto other = Phone(0, a);
    EXPECT_TRUE(other->WaitMessage("W 1"));
    EXPECT_TRUE(view->keys.empty()) << "nobody refused pressed anything";
}

TEST_F(PhoneServerTest, BadInputClosesThatConnectionAndNothingElse) {
    // The oversized press has 7 + 60 = 67 bytes. The binary row gives its length, 3 + 7 = 10,
    // because its first byte is zero and would end a plain C string; it contains a well-formed
    // press that must still not count.
    struct Row {
        const char* name;
        std::function<void(PhoneSocket&)> send;
    } rows[] = {
        {"a press for another seat", [](PhoneSocket& p) { p.Send("P 2 c 1"); }},
        {"a nickname of 10,000 characters",
         [](PhoneSocket& p) { p.Send("N " + std::string(10000, 'x')); }},
        {"a 1 MB message", [](PhoneSocket& p) { p.Send(std::string(1 << 20, 'P')); }},
        {"binary junk",
         [](PhoneSocket& p) { p.SendBinary(std::string("\x00\xff\x13P 1 c 1", 10)); }},
        {"a press over 64 bytes", [](PhoneSocket& p) { p.Send("P 1 c 1" + std::string(60, ' ')); }},
        {"no known form", [](PhoneSocket& p) { p.Send("hello"); }},
    };
    for (const Row& r : rows) {
        auto p = Phone(0);
        ASSERT_TRUE(p->WaitMessage("W 1")) << r.name;
        r.send(*p);
        EXPECT_TRUE(p->WaitClosed()) << r.name;
        EXPECT_TRUE(view->keys.empty()) << r.name;
        ExpectGameAnswers(r.name);
        // Removes the '5' left by ExpectGameAnswers, which the next row would take for a key that
        // got through.
        view->keys.clear();
        // These phones bring no cookie to be recognised by, so the seat is freed for the next row
        // rather than left held for the closed connection.
        server->FreeSeat(0);
    }
}

TEST_F(PhoneServerTest, ANicknameIsCleanedAndCut) {
    auto p = Phone(0);
    ASSERT_TRUE(p->WaitMessage("W 1"));
    // Just the control bytes go. The escape byte is removed but the printable "[31m" after it
    // stays, because escape sequences are not interpreted.
    p->Send("N \x01\x02\x1b[31m\x7f");
    EXPECT_TRUE(p->WaitMessage("M [31m"));
    // Nothing is left of this name, and that is accepted as an empty nickname.
    p->Send("N \t\r\n");
    EXPECT_TRUE(p->WaitMessage("M "));
    EXPECT_EQ(server->SeatInfo(0).nickname, "");
    EXPECT_TRUE(p->IsOpen()) << "a nickname of control characters is no attack";
}

TEST_F(PhoneServerTest, PressesOverThirtyASecondAreDropped) {
    auto p = Phone(0);
    ASSERT_TRUE(p->WaitMessage("W 1"));
    bigtime_t start = system_time();
    for (int i = 0; i < 1000; ++i)
        p->Send("P 1 c " + std::to_string(i));
    // Messages on one connection are handled in order, so the answer to this one means that all
    // the presses before it have been dealt with.
    p->Send("N done");
    ASSERT_TRUE(p->WaitMessage("M done"));
    // Rounds up to the seconds begun: 0.4 s gives 0 + 1 = 1 and allows 30 keys, 1.2 s gives 2 and
    // allows 60. Each accepted press adds one byte to the view's string, so its size is the count.
    bigtime_t seconds = (system_time() - start) / 1000000 + 1;
    EXPECT_GE(view->keys.size(), 30u);
    EXPECT_LE(view->keys.size(), static_cast<size_t>(30 * seconds));
    EXPECT_TRUE(p->IsOpen()) << "fast fingers are dropped, not thrown out";
}

TEST_F(PhoneServerTest, AtMostEightConnections) {
    std::vector<std::unique_ptr<RawConnection>> many;
    for (int i = 0; i < 100; ++i)
        many.push_back(std::make_unique<RawConnection>(port));
    // Gives the server 0.2 seconds to take in the connections and close the surplus. The limit is
    // then checked from both ends, by the sockets still open and by the server's own count.
    RunEventsFor(200000);
    int open = 0;
    for (auto& c : many)
        open += c->Closed() ? 0 : 1;
    EXPECT_LE(open, 8);
    EXPECT_LE(server->CountConnections(), 8);
    many.clear();
    // The places must be free again before the next phone tries, or it could be turned away by the
    // limit itself.
    ASSERT_TRUE(WaitUntil([&] { return server->CountConnections() == 0; }));
    ExpectGameAnswers("after 100 connections");
}

TEST_F(PhoneServerTest, SlowAndSilentConnectionsAreClosed) {
    // The defaults of 5, 60 and 30 seconds are checked before shorter limits replace them, since
    // waiting for them would make the test far too slow.
    EXPECT_EQ(server->Limits().requestTimeout, 5000000);
    EXPECT_EQ(server->Limits().silenceTimeout, 60000000);
    EXPECT_EQ(server->Limits().holdTimeout, 30000000);
    phone_limits limits;
    limits.requestTimeout = 300000;
    limits.silenceTimeout = 600000;
    limits.pingInterval = 100000;
    server->SetLimits(limits);

    RawConnection slow(port);
    // The blank line that ends a request's headers is left out, so the server keeps waiting for
    // more until the 0.3 second limit. It then closes without sending any answer.
    slow.Send("GET /?s=1&t=" + server->Token() + " HTTP/1.1\r\nHost: 127.0.0.1");
    EXPECT_TRUE(slow.WaitClosed(3000000)) << "a request that never ends";
    EXPECT_EQ(slow.Received(), "");

    // A socket that completes its handshake and then answers no ping.
    RawConnection silent(port);
    std::string host = "127.0.0.1:" + std::to_string(port);
    // The handshake is written by hand on a raw connection so that nothing replies to the pings.
    // Seat 3 in the address is SeatInfo(2).
    silent.Send("GET /ws?s=3&t=" + server->Token() + " HTTP/1.1\r\nHost: " + host +
                "\r\nOrigin: http://" + host +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return silent.Received().find("\r\n\r\n") != std::string::npos; }));
    EXPECT_EQ(silent.Received().rfind("HTTP/1.1 101", 0), 0u) << silent.Received();
    EXPECT_TRUE(WaitUntil([&] { return server->SeatInfo(2).connected; }));
    // Pings go out each 0.1 seconds and silence is allowed for 0.6, so 3 seconds leaves a wide
    // margin on a loaded machine.
    EXPECT_TRUE(silent.WaitClosed(3000000)) << "no pong for too long";
    EXPECT_FALSE(server->SeatInfo(2).connected);
    ExpectGameAnswers("after slow and silent ones");
}

TEST_F(PhoneServerTest, ABusyPortIsToldApart) {
    BPhoneServer other(win, kPage);
    // The fixture's server already has this port. The distinct error lets a caller tell a port in
    // use from other failures.
    EXPECT_EQ(other.Start(port), B_BUSY);
    EXPECT_FALSE(other.IsRunning());
}

TEST_F(PhoneServerTest, TheWatcherHearsOfSeats) {
    auto* w = new Watcher;
    // The handler has to belong to a running window to get messages, so it is added before the
    // server is told of it.
    win->AddHandler(w);
    server->SetWatcher(w, 'phch');
    auto p = Phone(0);
    ASSERT_TRUE(p->WaitMessage("W 1"));
    EXPECT_TRUE(WaitUntil([&] { return w->changes > 0; }));
    win->RemoveHandler(w);
    // The server must forget the watcher before it is deleted: the phone is still connected and
    // leaves its seat only when the test ends.
    server->SetWatcher(nullptr, 0);
    delete w;
}

// The addresses are only handed to the choice, never connected to: from the ranges kept for
// documentation, which no network routes.
TEST(PhoneAddress, TheFirstInterfaceUpWithIPv4ElseIPv6) {
    using layer::net_interface;
    struct Row {
        const char* name;
        std::vector<net_interface> list;
        std::string address;
    } rows[] = {
        {"only loopback", {{"lo", true, true, {"127.0.0.1", "::1"}}}, ""},
        {"nothing", {}, ""},
        {"the first that is up",
         {{"lo", true, true, {"127.0.0.1"}},
          {"eth0", false, false, {"198.51.100.4"}},
          {"wlan0", true, false, {"fe80::1", "192.0.2.7"}},
          {"eth1", true, false, {"203.0.113.2"}}},
         "192.0.2.7"},
        {"any range", {{"usb0", true, false, {"100.64.1.1"}}}, "100.64.1.1"},
        {"IPv6 when no IPv4",
         {{"wlan0", true, false, {"fe80::1"}}, {"eth0", true, false, {"2001:db8::5"}}},
         "2001:db8::5"},
        {"link-local alone does not count", {{"wlan0", true, false, {"fe80::1"}}}, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(layer::host_address(r.list), r.address) << r.name;

    // Replaces the machine's own interfaces, so the result doesn't depend on where the test runs.
    // The override is shared state and is reset below for the tests that follow.
    layer::overrides().interfaces =
        std::vector<net_interface>{{"eth9", true, false, {"198.51.100.3"}}};
    EXPECT_EQ(layer::host_address(layer::local_interfaces()), "198.51.100.3");
    layer::overrides().interfaces.reset();
}

TEST(PhoneMessages, TheFormsAndNothingElse) {
    using layer::phone_message;
    // The form is strict: single spaces, a seat from 1 to 4, one of u, c or d, and at most nine
    // digits. 1234567890 would fit in 32 bits but has ten digits. A nickname message may have 256
    // bytes in all, so 254 after "N " pass and 255 fail. Refused messages leave seat and number at
    // 0.
    struct Row {
        std::string text;
        phone_message::Kind kind;
        int32 seat;
        uint32 seq;
    } rows[] = {
        {"P 1 u 0", phone_message::press, 1, 0},
        {"P 4 d 123456789", phone_message::press, 4, 123456789},
        {"P 2 c 7", phone_message::press, 2, 7},
        {"P 5 c 7", phone_message::bad, 0, 0},
        {"P 0 c 7", phone_message::bad, 0, 0},
        {"P 1 x 7", phone_message::bad, 0, 0},
        {"P 1 c", phone_message::bad, 0, 0},
        {"P 1 c 1234567890", phone_message::bad, 0, 0},
        {"P 1 c -1", phone_message::bad, 0, 0},
        {"P  1 c 1", phone_message::bad, 0, 0},
        {"P 1 c 1 ", phone_message::bad, 0, 0},
        {std::string("P 1 c 1\0", 8), phone_message::bad, 0, 0},
        {"N ", phone_message::nickname, 0, 0},
        {"N Ann", phone_message::nickname, 0, 0},
        {"N \xC3\x28", phone_message::bad, 0, 0},     // broken UTF-8
        {"N \xC0\xAF", phone_message::bad, 0, 0},     // overlong
        {"N \xED\xA0\x80", phone_message::bad, 0, 0}, // a surrogate
        {"N " + std::string(254, 'a'), phone_message::nickname, 0, 0},
        {"N " + std::string(255, 'a'), phone_message::bad, 0, 0},
        {"", phone_message::bad, 0, 0},
        {"N", phone_message::bad, 0, 0},
        {"X 1", phone_message::bad, 0, 0},
    };
    for (const Row& r : rows) {
        // The length is passed separately, so a zero byte at the end counts as part of the message
        // and makes it bad.
        phone_message m = layer::parse_phone_message(r.text.data(), r.text.size());
        EXPECT_EQ(m.kind, r.kind) << r.text;
        EXPECT_EQ(m.seat, r.seat) << r.text;
        EXPECT_EQ(m.sequence, r.seq) << r.text;
    }
    EXPECT_EQ(layer::parse_phone_message("P 3 d 9", 7).button, layer::phone_button::down);
    EXPECT_EQ(layer::parse_phone_message("N Ann", 5).text, "Ann");
}

TEST(PhoneMessages, ANicknameIsEightClustersAndFits) {
    BFont font(*be_plain_font);
    font.SetSize(14);
    // Eight is a count of what a reader sees as characters, not of bytes or code points. The
    // family emoji, several code points joined, counts as one and leaves room for seven letters;
    // so does "e" with its separate accent.
    struct Row {
        const char* name;
        std::string raw, clean;
    } rows[] = {
        {"plain", "Ann", "Ann"},
        {"apostrophes kept", "O'Neil’s", "O'Neil’s"},
        {"cut at 8", "abcdefghijkl", "abcdefgh"},
        {"Japanese", "やまだたろうさんです", "やまだたろうさん"},
        {"a family emoji is one", "👨‍👩‍👧abcdefghij", "👨‍👩‍👧abcdefg"},
        {"a combining accent stays with its letter",
         "e\xCC\x81"
         "abcdefghij",
         "e\xCC\x81"
         "abcdefg"},
        {"direction overrides removed",
         "\xE2\x80\xAE"
         "abc\xE2\x81\xA6"
         "d",
         "abcd"},
        {"controls removed",
         "a\x01\x1b\x7f"
         "b\xC2\x85"
         "c",
         "abc"},
        {"spaces folded and trimmed", "  a \t  b  ", "a b"},
        {"Arabic kept", "مرحبا", "مرحبا"},
    };
    // The width is far larger than any of these names needs, so the limit of eight alone does the
    // cutting.
    for (const Row& r : rows)
        EXPECT_EQ(layer::clean_nickname(r.raw, font, 1e6f), r.clean) << r.name;
    // The width cuts further, a whole cluster at a time.
    float w = font.StringWidth("ＷＷＷ");
    // A name exactly as wide as the limit still fits. One unit less and the third letter goes
    // whole, leaving two.
    EXPECT_EQ(layer::clean_nickname("ＷＷＷＷＷ", font, w), "ＷＷＷ");
    EXPECT_EQ(layer::clean_nickname("ＷＷＷＷＷ", font, w - 1), "ＷＷ");
}
