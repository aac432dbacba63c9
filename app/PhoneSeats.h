// Phones as buzzers for the game window: the layer's phone server with the seats' keys from
// the settings, the seats' colours and the page the program carries.
#pragma once
#include <string>

#include "platform/InterfaceKit.h"
#include "platform/net/PhoneServer.h"

constexpr int32 kPhonePortDefault = 48765;

// Kept in the settings file's own section, written only when not the default.
struct TPhoneSet {
    bool accept = false; // accepting when the game ends, so at the next start
    int32 port = kPhonePortDefault;
};
extern TPhoneSet gxPhoneSet;

// The seats' colours on the phone page and in the join window.
extern const rgb_color kSeatColours[4];

class TPhoneSeats {
public:
    explicit TPhoneSeats(BWindow* gameWin);
    // Starts accepting at the port with the seats' keys as the settings hold them now.
    status_t Start(int32 port);
    void Stop();
    bool IsRunning() const { return fServer.IsRunning(); }
    BPhoneServer& Server() { return fServer; }
    // This machine's address on its local network, empty when it has only loopback.
    static std::string Host();
    // The character a phone sends for a seat (0-3) from one of the key strings, or NUL.
    static char SeatKey(const char* keys, int32 seat);

private:
    BPhoneServer fServer;
};
