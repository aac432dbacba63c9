// Phones as buzzers: a small web server on the local network that serves one page and one
// WebSocket endpoint, and turns a phone's Up, Decide and Down into its seat's key characters
// in a window (layer::deliver_seat_key). Nothing listens until Start; every address it
// shows carries a random token made anew at each Start, and a request without it is refused.
// The network side is a module of its own, opened at the first Start (PhoneModule.h).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/interface/GraphicsDefs.h"
#include "platform/support/SupportDefs.h"

class BFont;
class BHandler;
class BWindow;
struct PhoneServerState;

constexpr int32 kPhoneSeats = 4;

// The limits; the defaults are the server's, a test may shorten the times.
struct phone_limits {
    int32 maxConnections = 8;
    int32 pressesPerSecond = 30;
    bigtime_t requestTimeout = 5000000;  // a request or handshake not completed by then
    bigtime_t silenceTimeout = 60000000; // a connection that answered no ping for so long
    bigtime_t holdTimeout = 30000000;    // a seat's phone gone that long lets another in
    bigtime_t pingInterval = 2000000;
};

struct phone_seat_info {
    bool held = false;      // a phone holds the seat
    bool connected = false; // and is connected now
    float roundTripMs = -1; // the last round trip, -1 before the first
    std::string nickname;   // cleaned, may be empty
};

class BPhoneServer {
public:
    // Presses go to the window as its seat's keys; page is the bytes served.
    BPhoneServer(BWindow* target, std::string page);
    ~BPhoneServer();

    // Listens on every address at the port with a new token. B_OK; B_BUSY when the port is
    // taken; B_ENTRY_NOT_FOUND when the phone module cannot be opened; B_ERROR otherwise.
    // Starting again first stops.
    status_t Start(uint16 port);
    // Closes every connection and the socket; the seats are free again.
    void Stop();
    bool IsRunning() const;
    uint16 Port() const;
    // 128 bits from the system's random source, as 22 URL-safe base64 characters; empty
    // when stopped.
    std::string Token() const;

    // The keys a seat's Up, Decide and Down stand for, and its colour on the page.
    void SetSeat(int32 seat, char up, char decide, char down, rgb_color colour);
    // Nicknames are cut to fit this width in this font.
    void SetNicknameFit(const BFont& font, float width);
    void SetLimits(const phone_limits& limits);
    const phone_limits& Limits() const;

    // The page's address for a seat (0-3) at a host ("http://host:port/?s=N&t=TOKEN";
    // an IPv6 host in brackets).
    std::string Address(const std::string& host, int32 seat) const;
    phone_seat_info SeatInfo(int32 seat) const;
    // Lets another phone take the seat at once; the holder is disconnected.
    void FreeSeat(int32 seat);
    // Connections open now, counted at the socket.
    int32 CountConnections() const;

    // `what` is posted to the handler whenever a seat or a round trip changes.
    void SetWatcher(const BHandler* handler, uint32 what);

private:
    std::unique_ptr<PhoneServerState> fState;
};

namespace layer {
// The nickname of the phone on a seat (0-3) of the server accepting now, or empty.
std::string phone_nickname(int32 seat);
// The phone on a seat (0-3) of the server accepting now; nothing held when none accepts.
phone_seat_info phone_seat(int32 seat);

// A network interface as the address choice sees it.
struct net_interface {
    std::string name;
    bool up = false;
    bool loopback = false;
    std::vector<std::string> addresses; // textual, IPv4 or IPv6
};

// The machine's interfaces (or the list a test set in the overrides).
std::vector<net_interface> local_interfaces();
// The address a phone on the local network reaches this machine at: the first interface
// that is up with an IPv4 address that is not loopback, else the first with such an IPv6
// address; link-local addresses do not count. Empty when there is only loopback.
std::string host_address(const std::vector<net_interface>& interfaces);
} // namespace layer
