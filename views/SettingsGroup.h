// One group of options in the settings window: a view that shows the current choices,
// checks them, and applies them when the window's OK is pressed.
#pragma once
#include "platform/InterfaceKit.h"

class TSettingsGroup : public BView {
public:
    TSettingsGroup(BRect frame, const char* name)
        : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW) {}
    // Shows the running game's current settings in the group's controls.
    virtual void Revert() = 0;
    // True when every choice can be applied; otherwise tells the player why (a box) and
    // returns false, and the window stays open.
    virtual bool Check() = 0;
    // Puts the choices into the running game's state (gxExitState and the like); the window
    // then saves the settings file.
    virtual void Apply() = 0;
    // The group's height in the window's coordinates at scale 1, for stacking the groups.
    virtual float PreferredHeight() const = 0;
};
