/*
 * Shows four answer choices, revealed piece by piece, with the prize beneath them. SetOptions()
 * loads the texts and puts the pen on the first row; each Pulse() then draws the next piece, and
 * after a finished choice moves down a row and notifies the parent. Draw() can repaint the same
 * progress at any time from curOption and shownBytes.
 */
#include "views/OptionView.h"

#include "game/SoundCues.h"

#include "game/Records.h"

namespace {
constexpr float kRowPitch = 22;
constexpr float kFirstRow = 26;
} // namespace

TOptionView::TOptionView(BRect frame) : TBaseView(frame, "OptionView") {
    Clear();
}

TOptionView::~TOptionView() = default;

void TOptionView::Clear() {
    for (BString& o : options)
        o = "";
    shownBytes = 0;
    preparedBytes = 0;
    curOption = 0;
    prize = 0;
    Invalidate();
}

// Reads exactly four strings, so choices must point to at least that many. The prize is left as it
// was.
void TOptionView::SetOptions(const BString* choices) {
    for (int i = 0; i < 4; ++i)
        options[i] = choices[i];
    shownBytes = 0;
    preparedBytes = 0;
    curOption = 0;
    penX = kTextMargin;
    penY = kFirstRow;
}

void TOptionView::SetPrize(int32 p) {
    prize = p;
    DrawPrize();
}

void TOptionView::DrawFrame() {
    BRect b = Bounds();
    SetPenSize(4);
    StrokeRect(b, B_SOLID_HIGH);
    SetPenSize(2);
    StrokeLine(BPoint(0, 24), BPoint(b.right, 24), B_SOLID_HIGH);
    StrokeLine(BPoint(0, 112), BPoint(b.right, 112), B_SOLID_HIGH);
    const char* heading = "どれだ？";
    DrawString(heading, BPoint((b.right - StringWidth(heading)) * 0.5f, fontHeight.ascent + 4));
    const char* prizeHeading = "賞品";
    DrawString(prizeHeading,
               BPoint((b.right - StringWidth(prizeHeading)) * 0.5f, fontHeight.ascent + 114));
}

void TOptionView::DrawPrize() {
    BRect b = Bounds();
    FillRect(BRect(4, b.bottom - 46, b.right - 4, b.bottom - 4), B_SOLID_LOW);
    // Only the table's numbers have a name.
    if (prize >= 0 && prize < kPrizes)
        DrawString(PrizeName[prize], BPoint(4, b.bottom - 46 + fontHeight.ascent));
}

int32 TOptionView::DrawOption(float& x, float& y, const char* at) {
    return DrawWrappedChar(x, y, at, kRowPitch);
}

void TOptionView::Draw(BRect) {
    DrawFrame();
    // Each choice starts on its own row, whatever the choices before it wrapped to.
    for (int32 k = 0; k < 4 && k <= curOption; ++k) {
        // Choices before the current one are complete; the current one is drawn only as far as it
        // has been revealed.
        int32 limit = k < curOption ? options[k].Length() : shownBytes;
        // Rows start at 26, 48, 70 and 92, above the dividing line at 112.
        float x = kTextMargin, y = kFirstRow + kRowPitch * k;
        for (int32 done = 0; done < limit;)
            done += DrawOption(x, y, options[k].String() + done);
    }
    DrawPrize();
}

void TOptionView::Pulse() {
    if (curOption >= 4)
        return;
    const BString& choice = options[curOption];
    // An empty choice takes its one pulse without drawing.
    if (shownBytes < choice.Length()) {
        shownBytes += DrawOption(penX, penY, choice.String() + shownBytes);
        play_cue(sndReveal);
    }
    // Also true at once for an empty choice, so it still advances and notifies.
    if (shownBytes >= choice.Length()) {
        shownBytes = 0;
        preparedBytes = 0;
        penX = kTextMargin;
        penY += kRowPitch;
        ++curOption;
        // curOption has already moved on: finishing the first choice sends scChoice2, finishing
        // the fourth scChoice2 + 3.
        post_scene_request(Parent(), scChoice2 + curOption - 1);
    }
    PrepareNext();
}

void TOptionView::PrepareNext() {
    // Waits until the prepared bytes have been shown; both counts return to 0 at a new choice, so
    // that one is prepared straight away.
    if (curOption >= 4 || shownBytes < preparedBytes)
        return;
    preparedBytes =
        PrepareAhead(penX, penY, options[curOption], shownBytes,
                     [this](float& x, float& y, const char* at) { return DrawOption(x, y, at); });
}
