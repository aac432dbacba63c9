/*
 * Draws the entry screen's title, seat numbers, key hint and blinking prompt. Draw paints all of
 * them, while Pulse flips promptVisible and repaints only the prompt's rectangle. PromptRect also
 * sets the prompt's font, which DrawPpt relies on when it draws, so drawing and erasing agree in
 * size and place. The font sizes are worked out on attach, before the first drawing.
 */
#include "views/EntryPptView.h"

#include "app/Identity.h"
#include "views/Layout.h"

namespace {
const char* const kPrompt = "参加者を決めて下さい...スペースキーで決定！";
} // namespace

const char* const TEntryPptView::kHint =
    "各席のキー（上・決定・下のどれでも）を押すと　ＭＡＮ → ＣＯＭ1 → … → ＣＯＭ5 → ＭＡＮ";

TEntryPptView::TEntryPptView(BRect frame) : TBaseView(frame, "EntryPptView") {}

TEntryPptView::~TEntryPptView() = default;

void TEntryPptView::AttachedToWindow() {
    TBaseView::AttachedToWindow();
    SetViewColor(EntryViewBGCol);
    SetLowColor(EntryViewBGCol);
    SetHighColor(EntryViewFGCol);
    // Without this flag the view gets no Pulse calls and the prompt would not blink.
    SetFlags(Flags() | B_PULSE_NEEDED);
    titleSize = point_size(this, 80);
    promptSize = point_size(this, 18);
}

void TEntryPptView::Draw(BRect) {
    SetFontSize(titleSize);
    float x = (Bounds().right - StringWidth(gcAppName)) * 0.5f;
    // The shadow goes first, 3 pixels right of and below the title, so that the title lies over
    // it.
    SetHighColor(EntryPptViewSdCol);
    DrawString(gcAppName, BPoint(x, 100));
    SetHighColor(EntryViewFGCol);
    DrawString(gcAppName, BPoint(x - 3, 97));
    DrawPpt();
    DrawSeats();
}

void TEntryPptView::DrawSeats() {
    SetFontSize(promptSize);
    font_height h;
    GetFontHeight(&h);
    // Apart from the prompt's white: the seats stand out, the hint stays quiet.
    SetHighColor(EntrySeatCol);
    for (int32 i = 0; i < 4; ++i) {
        BString seat;
        seat << i + 1 << "Ｐ";
        BRect panel = entry_player_frame(i);
        // A panel from 100 to 200 with a label 20 wide starts the label at (300 - 20) / 2 = 140.
        DrawString(seat.String(),
                   BPoint((panel.left + panel.right - StringWidth(seat.String())) * 0.5f,
                          kSeatsTop + h.ascent));
    }
    SetHighColor(EntryHintCol);
    DrawString(kHint, BPoint((Bounds().right - StringWidth(kHint)) * 0.5f, kHintTop + h.ascent));
    SetHighColor(EntryViewFGCol);
}

BRect TEntryPptView::PromptRect() {
    SetFontSize(promptSize);
    font_height h;
    GetFontHeight(&h);
    float w = StringWidth(kPrompt);
    BRect r(0, 0, w, h.ascent + h.descent);
    // Below the title: 80 plus the size that gives the title's 80-pixel line.
    r.OffsetTo((Bounds().right - w) * 0.5f, 80 + titleSize);
    return r;
}

void TEntryPptView::DrawPpt() {
    BRect r = PromptRect();
    if (promptVisible) {
        font_height h;
        GetFontHeight(&h);
        DrawString(kPrompt, BPoint(r.left, r.top + h.ascent));
    } else {
        FillRect(r, B_SOLID_LOW);
    }
}

void TEntryPptView::Pulse() {
    promptVisible = !promptVisible;
    DrawPpt();
}
