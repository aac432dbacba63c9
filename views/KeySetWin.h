// The key and controller setup window: each seat's Up, Decide and Down taken from a key or a
// controller's button, warnings about keys that may not work, and a rollover test.
#pragma once
#include <vector>

#include "platform/AppKit.h"
#include "platform/InputKit.h"
#include "platform/InterfaceKit.h"

class TKeySetView;

// The window's buttons; a seat's carries "seat" (int32).
enum : uint32 {
    kMsgKeySetSeat = 'ksea',
    kMsgKeySetDefaults = 'kdef',
    kMsgKeySetTest = 'ktst',
    kMsgKeySetClose = 'kcls',
};
// Posted to the game window after the keys changed (its entry screen shows them).
constexpr uint32 kMsgKeysChanged = 'kych';

// Hands each seat's key characters (the first of each pair) to the controllers.
void apply_controller_keys();

// What the rollover test saw: one Decide press a seat.
struct TKeyPress {
    int32 seat;
    bool controller;
    char key;
    bigtime_t when;
};

class TKeySetWin : public BWindow {
public:
    // Built hidden, centred over the game window (its screen in full screen) and at its
    // scale; while it is open it hears every controller.
    explicit TKeySetWin(BWindow* game);
    ~TKeySetWin() override;

    void MessageReceived(BMessage* message) override;
    // Every key and controller event is read here: it is the capture and the rollover test.
    void DispatchMessage(BMessage* message, BHandler* target) override;

    // The seat (0-3) and step (Up, Decide, Down) waiting for a key, or -1.
    int32 CaptureSeat() const { return captureSeat; }
    int32 CaptureStep() const { return captureStep; }
    // The last answer to a press or a button, and the standing warnings.
    const BString& Notice() const { return notice; }
    std::vector<BString> Warnings() const;
    // The rollover test's lines (empty when none has run).
    const std::vector<BString>& TestLines() const { return testLines; }
    bool IsLit(int32 seat, int32 step) const { return lit[seat][step] > 0; }

    void Pulse();

private:
    friend class TKeySetView;
    void StartCapture(int32 seat);
    void KeyPressed(BMessage* message);
    void KeyReleased(BMessage* message);
    void ControllerEvent(BMessage* message);
    void TakeKey(char c, bool shift);
    void Refuse(const char* why);
    void Changed();
    void Light(int32 seat, int32 step, bool on);
    void TestPress(int32 seat, bool controller, char key, bigtime_t when);
    void FinishTest();
    BString SeatName(int32 seat) const;

    uint64 gameToken;
    TKeySetView* view;
    BButton* seatButtons[4];
    int32 captureSeat = -1;
    int32 captureStep = -1;
    BString notice;
    bool shifted[4][3] = {};
    int32 lit[4][3] = {};
    // The physical keys held now and the cell each one lights.
    struct Held {
        int32 code;
        int32 seat, step;
    };
    std::vector<Held> held;
    bool testArmed = false;
    int32 testPulses = 0;
    std::vector<TKeyPress> presses;
    std::vector<BString> testLines;
};
