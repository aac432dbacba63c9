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
    font_height fontHeight;
};
