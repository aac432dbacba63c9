// Game controllers for the seats: pads, joysticks, party buzzers and arcade encoders. A
// controller's presses reach a window as its seat's key characters, through the same queue
// and hook as a key press, so a window cannot tell them from keys.
#pragma once
#include "platform/app/Handler.h"
#include "platform/support/String.h"
#include "platform/support/SupportDefs.h"
#include <vector>

class BWindow;

constexpr int32 kControllerSeats = 4;

// What a controller's press means for its seat.
enum controller_action : int32 {
    B_CONTROLLER_UP = 0,
    B_CONTROLLER_DECIDE = 1,
    B_CONTROLLER_DOWN = 2,
    B_CONTROLLER_START = 3, // sent to the window as Space
    B_CONTROLLER_OTHER = 4, // any other button: only a listener hears it
};

enum : uint32 {
    // To the listener, for every press and release: "id" (string), "name" (string), "seat"
    // (int32, -1: none), "action" (int32, a controller_action), "button" (int32, -1 for a
    // direction), "pressed" (bool), "when" (int64, system_time of its reading).
    B_CONTROLLER_EVENT = '_CTE',
    // To the listener when a controller was attached or detached, or a seat changed.
    B_CONTROLLERS_CHANGED = '_CTC',
};

// A controller's seat and the buttons chosen for Up, Decide and Down (-1: the usual one:
// the d-pad or stick for Up and Down, the south face button, or a joystick's first, for
// Decide). The id is the controller's GUID and serial, or its GUID and plug order ("#1"
// for the first of its kind attached) where it has no serial.
struct controller_binding {
    BString id;
    int32 seat = -1;
    int32 buttons[3] = {-1, -1, -1};
};

// An attached controller.
struct controller_info {
    BString id;
    BString name;
    int32 seat = -1;
};

class BControllers {
public:
    // The one set of the program.
    static BControllers& Default();

    // Starts SDL's controller support (once the window is first on screen); presses of
    // controllers with a seat go to the window as that seat's keys. False where SDL cannot
    // start: there are no controllers then, and nothing else changes. Nothing runs while no
    // controller does anything.
    bool Start(BWindow* keyTarget);
    // Closes every controller and SDL (before the application goes).
    void Stop();
    bool IsRunning() const;

    // The characters sent for a seat's Up, Decide and Down (0: nothing).
    void SetSeatKeys(int32 seat, char up, char decide, char down);
    // While a listener is set, every press and release goes to it as B_CONTROLLER_EVENT and
    // none to the window (null: back to the window).
    void SetListener(BHandler* listener);

    // Every controller known to have a seat, attached or not.
    std::vector<controller_binding> Bindings() const;
    void SetBindings(const std::vector<controller_binding>& bindings);
    // Gives the seat to the controller; the controller that had the seat loses it.
    void Assign(const char* id, int32 seat);
    // Chooses the button for a controller's Up, Decide or Down (-1: the usual one).
    void SetButton(const char* id, int32 action, int32 button);
    std::vector<controller_info> Attached() const;

    // Reads what SDL has now and delivers it (the layer calls it when a device is readable;
    // tests and benchmarks call it through their seam after a virtual press).
    void Pump();

private:
    BControllers() = default;
};
