/*
 * Keeps two message lines and redraws both when a message arrives or the view needs an update.
 */
#include "views/BottomMsgView.h"

TBottomMsgView::TBottomMsgView(BRect frame) : TBaseView(frame, "BottomMsgView") {}

TBottomMsgView::~TBottomMsgView() = default;

void TBottomMsgView::Draw(BRect) {
    DrawFrame();
    DrawMsg();
}

void TBottomMsgView::DrawMsg() {
    BRect b = Bounds();
    // The old text has to be cleared first, or the new lines would be drawn over it.
    FillRect(BRect(4, 4, b.right - 4, b.bottom - 4), B_SOLID_LOW);
    DrawString(msg[0].String(), BPoint(4, fontHeight.ascent + 4));
    DrawString(msg[1].String(), BPoint(4, fontHeight.ascent + 22));
}

void TBottomMsgView::ExpMsg(const BString& text) {
    msg[0] = msg[1];
    msg[1] = text;
    DrawMsg();
}
