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
    // Prepares (BView::PrepareString) the next characters of a reveal in one go: up to
    // kPrepareAhead of `text` from byte `from`, with the pen at (x, y), each where the
    // reveal's `step` (which draws through DrawWrappedChar) will draw it. Returns the byte
    // after the last one prepared.
    template <typename Step>
    int32 PrepareAhead(float x, float y, const BString& text, int32 from, Step step) {
        preparing = true;
        for (int32 k = 0; k < kPrepareAhead && from < text.Length(); ++k)
            from += step(x, y, text.String() + from);
        preparing = false;
        return from;
    }

    font_height fontHeight;

private:
    // Few enough that a reveal cut short by an answer has prepared little in vain.
    static constexpr int32 kPrepareAhead = 8;
    bool preparing = false; // DrawWrappedChar prepares instead of drawing
};
