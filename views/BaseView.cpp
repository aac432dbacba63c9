/*
 * Gives a framed view its colours, font and metrics on attach, and places revealed text one
 * character at a time. AttachedToWindow fills fontHeight, which DrawWrappedChar needs for its
 * baseline, so attaching has to come first.
 */
#include "views/BaseView.h"

#include "questions/StrFuncs.h"
#include "views/Layout.h"

TBaseView::TBaseView(BRect frame, const char* name)
    : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW) {}

TBaseView::~TBaseView() = default;

void TBaseView::AttachedToWindow() {
    SetViewColor(BattleViewBGCol);
    SetLowColor(BattleViewBGCol);
    SetHighColor(BattleViewFGCol);
    SetPenSize(2);
    // Every line pitch of the game views is sized for the controller's font.
    if (BView* parent = Parent()) {
        BFont font;
        parent->GetFont(&font);
        SetFont(&font, B_FONT_ALL);
    }
    GetFontHeight(&fontHeight);
}

void TBaseView::DrawFrame() {
    SetPenSize(4);
    StrokeRect(Bounds(), B_SOLID_HIGH);
    SetPenSize(2);
}

int32 TBaseView::DrawWrappedChar(float& x, float& y, const char* at, float pitch) {
    int32 n = char_bytes(at);
    float w = StringWidth(at, n);
    // With a right edge of 300 the limit is 296: an 18-wide character at x 280 would end at 298,
    // so it goes to x 4 on the next line.
    if (x + w > Bounds().right - kTextMargin) {
        x = kTextMargin;
        y += pitch;
    }
    if (preparing)
        PrepareString(at, n, BPoint(x, y + fontHeight.ascent));
    else
        DrawString(at, n, BPoint(x, y + fontHeight.ascent));
    x += w;
    return n;
}
