// A horizontal slider over a range of whole numbers, with its label on the left and the
// value shown on the right: a Qt slider at the frame given.
#pragma once
#include "platform/interface/Controls.h"

class BSlider : public BControl {
public:
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
            int32 maxValue, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    int32 Value() const;
    // Moves the knob (clamped to the range) without invoking the message.
    void SetValue(int32 value);
    // Where the slider begins, in the view's coordinates (half the width by default).
    void SetDivider(float x);

protected:
    void NativePlaced() override { Layout(); }

private:
    void Layout();
    float fDivider = 0;
};
