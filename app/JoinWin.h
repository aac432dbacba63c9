// The join window: a QR code and the address of each free seat, which seats phones hold
// and their round trips, a button that frees a seat, and the switch that stops accepting.
// Closing it keeps accepting.
#pragma once
#include <string>
#include <vector>

#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/interface/QRCode.h"

class TPhoneSeats;

enum : uint32 {
    kMsgJoinFree = 'jfre', // "seat": 0-3
    kMsgJoinToggle = 'jtog',
    kMsgJoinOtherPort = 'jprt',
    kMsgPhonesChanged = 'phch',
};

// Above this a phone is at a disadvantage against a key.
constexpr float kFairRoundTripMs = 30;

// What the join view draws, taken from the server at each change.
struct TJoinState {
    bool running = false;
    bool portBusy = false;      // the last start found the port taken
    status_t startError = B_OK; // the last start failed otherwise (B_ENTRY_NOT_FOUND: no module)
    int32 port = 0;
    std::string host; // empty: only loopback
    struct Seat {
        bool held = false, connected = false;
        float roundTripMs = -1;
        std::string nickname, address;
        layer::qr_code code;
    } seats[4];
};

class TJoinView : public BView {
public:
    explicit TJoinView(BRect frame);
    void Draw(BRect updateRect) override;
    // Escape closes the window (it keeps accepting).
    void KeyDown(const char* bytes, int32 numBytes) override;
    TJoinState state;
    // The QR code's module size and where a seat's code begins, in view coordinates.
    static constexpr float kModule = 3;
    static BPoint CodeOrigin(int32 seat);
    static BRect CellFrame(int32 seat);

private:
    void DrawCell(int32 seat);
};

class TJoinWin : public BWindow {
public:
    // startStatus: what starting to accept gave just before (B_BUSY: the port is taken).
    TJoinWin(TPhoneSeats* seats, status_t startStatus);
    void MessageReceived(BMessage* message) override;
    const TJoinState& State() const { return fView->state; }
    TJoinView* View() const { return fView; }

private:
    void Refresh();
    TPhoneSeats* fSeats;
    TJoinView* fView;
    BButton* fFree[4];
    BButton* fToggle;
    BButton* fOtherPort;
    bool fPortBusy;
    status_t fStartError;
    void Started(status_t status) {
        fPortBusy = status == B_BUSY;
        fStartError = status == B_BUSY ? B_OK : status;
    }
};
