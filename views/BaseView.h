// Base of the game's framed views: battle colours, the controller's font and its metrics.
#pragma once
#include "platform/InterfaceKit.h"

class TBaseView : public BView {
public:
    TBaseView(BRect frame, const char* name);
    ~TBaseView() override;

    // Battle colours, pen size 2, the parent's font with all attributes, and its metrics.
    void AttachedToWindow() override;
    // A 4-pixel outline of the bounds in the high colour; leaves the pen at 2.
    virtual void DrawFrame();

    const font_height& FontHeight() const { return fontHeight; }

protected:
    // Text keeps this far from the view's left and right edges.
    static constexpr float kTextMargin = 4;
    // One step of a reveal: draws the character at `at` from the pen (x, y the top of its
    // line), first moving the pen to the next line, `pitch` lower, when the character
    // would cross the right margin; advances the pen and returns the bytes taken.
    int32 DrawWrappedChar(float& x, float& y, const char* at, float pitch);

    font_height fontHeight;
};
