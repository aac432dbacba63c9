/*
 * Draws one player's panel and keeps the state that belongs to it alone: the cursor's row, its
 * form and the last two messages. Score, prize, rest turns and seat type are read from the shared
 * TPlayerInfo record when drawn, so a change there shows only once a drawing method runs.
 * DrawInfo, DrawMsg and DrawPrize clear their own strip before writing. DrawCur does not, so a
 * cursor change has to erase the old mark first.
 */
#include "views/PlayerView.h"

#include "views/EntryPlayerView.h"
#include "views/Layout.h"

// Indexed by the cf values, as is CurCol, so both tables must keep the order of that enum.
const char CurStr[kCurForms][32] = {"？", "○　正解", "×　はずれ", "休み"};

const rgb_color CurCol[kCurForms] = {
    {255, 255, 128, 255},
    {128, 255, 255, 255},
    {255, 128, 128, 255},
    {255, 128, 128, 255},
};

namespace {
// Row k runs from 24 + 22k to the next line: row 2 lies between y = 68 and 90, and the grid ends
// at 112.
constexpr float kRowTop = 24;
constexpr float kRowPitch = 22;
} // namespace

TPlayerView::TPlayerView(BRect frame, TPlayerInfo* info, int32 seat)
    : TBaseView(frame, "PlayerView"), playerInfo(info), seat(seat) {}

TPlayerView::~TPlayerView() = default;

void TPlayerView::Draw(BRect) {
    DrawFrame();
    DrawCur();
    DrawInfo();
    DrawMsg();
    DrawPrize();
}

void TPlayerView::DrawFrame() {
    BRect b = Bounds();
    SetHighColor(BattleViewFGCol);
    SetPenSize(4);
    StrokeRect(b, B_SOLID_HIGH);
    SetPenSize(2);
    StrokeLine(BPoint(0, kRowTop), BPoint(b.right, kRowTop), B_SOLID_HIGH);
    for (int k = 0; k < 4; ++k) {
        DrawChar(static_cast<char>('1' + k),
                 BPoint(4, fontHeight.ascent + kRowTop + 2 + kRowPitch * k));
        float y = kRowTop + kRowPitch * (k + 1);
        StrokeLine(BPoint(0, y), BPoint(b.right, y), B_SOLID_HIGH);
    }
    StrokeLine(BPoint(15, kRowTop), BPoint(15, kRowTop + kRowPitch * 4), B_SOLID_HIGH);
    StrokeLine(BPoint(0, b.bottom - 24), BPoint(b.right, b.bottom - 24), B_SOLID_HIGH);
}

void TPlayerView::DrawCur() {
    SetHighColor(CurCol[curForm]);
    const char* mark = CurStr[curForm];
    // Centred between the line at x = 15 and the right edge; drawn twice for bold strokes.
    float x = (Bounds().right + 17 - StringWidth(mark)) * 0.5f;
    float y = fontHeight.ascent + kRowTop + 2 + kRowPitch * sel;
    DrawString(mark, BPoint(x, y));
    DrawString(mark, BPoint(x + 1, y));
}

// Takes its place from sel, so it must run before sel moves. For sel = 1 it clears y = 48 to 66,
// inside the lines at 46 and 68.
void TPlayerView::EraseCur() {
    float top = kRowTop + 2 + kRowPitch * sel;
    FillRect(BRect(26, top, Bounds().right - 4, top + 18), B_SOLID_LOW);
}

void TPlayerView::UpSel() {
    EraseCur();
    if (--sel < 0)
        sel = 3;
    DrawCur();
}

void TPlayerView::DownSel() {
    EraseCur();
    if (++sel > 3)
        sel = 0;
    DrawCur();
}

void TPlayerView::ResetSel() {
    EraseCur();
    sel = 0;
    // The form is settled after the erase and before the drawing, which takes both text and colour
    // from it.
    curForm = playerInfo->restTurns != 0 ? cfRest : cfChoose;
    DrawCur();
}

void TPlayerView::SetCurForm(int32 form) {
    // Only the four forms have a mark and a colour.
    if (form < 0 || form >= kCurForms)
        return;
    curForm = form;
    EraseCur();
    DrawCur();
}

void TPlayerView::DrawInfo() {
    BRect b = Bounds();
    SetHighColor(BattleViewFGCol);
    FillRect(BRect(4, 4, b.right - 4, 22), B_SOLID_LOW);
    BString score;
    score << playerInfo->score;
    float scoreWidth = StringWidth(score.String());
    DrawString(score.String(), BPoint(b.right - 4 - scoreWidth, fontHeight.ascent + 4));
    // Asked for while the view still has its full font size, because SeatLabel scales the current
    // size down itself.
    BString label = SeatLabel(scoreWidth);
    if (label.Length() > 0) {
        // On the score's baseline, in the label's smaller size.
        BFont font;
        GetFont(&font);
        float size = font.Size();
        SetFontSize(size * kLabelLine / 18);
        SetHighColor(SeatLabelCol);
        DrawString(label.String(), BPoint(4, fontHeight.ascent + 4));
        SetHighColor(BattleViewFGCol);
        // The view keeps its font size between calls, so without this the later texts would come
        // out small.
        SetFontSize(size);
    }
}

BString TPlayerView::SeatLabel(float scoreWidth) const {
    if (seat < 0 || seat >= kPlayers)
        return "";
    BString seatOnly;
    seatOnly << seat + 1 << "Ｐ";
    BString whole(seatOnly);
    whole << " " << ChargeStr[playerInfo->manualPlayer ? 1 : 0];
    if (!playerInfo->manualPlayer)
        whole << playerInfo->comLevel;
    BFont font;
    GetFont(&font);
    font.SetSize(font.Size() * kLabelLine / 18);
    // What is left between the left margin of 4 and the gap before the score: with a right edge of
    // 199 and a score 27 wide, 199 - 4 - 27 - 6 - 4 = 158.
    float room = Bounds().right - 4 - scoreWidth - kLabelGap - 4;
    if (font.StringWidth(whole.String()) <= room)
        return whole;
    if (font.StringWidth(seatOnly.String()) <= room)
        return seatOnly;
    return "";
}

void TPlayerView::DrawMsg() {
    BRect b = Bounds();
    SetHighColor(BattleViewFGCol);
    // Starts 2 below the grid's last line at 112 and stops 2 above the prize line, so neither line
    // is wiped.
    FillRect(BRect(4, 114, b.right - 4, b.bottom - 26), B_SOLID_LOW);
    DrawString(msg[0].String(), BPoint(4, fontHeight.ascent + 114));
    DrawString(msg[1].String(), BPoint(4, fontHeight.ascent + 132));
}

void TPlayerView::DrawPrize() {
    BRect b = Bounds();
    SetHighColor(BattleViewFGCol);
    FillRect(BRect(4, b.bottom - 22, b.right - 4, b.bottom - 4), B_SOLID_LOW);
    int32 prize = playerInfo->prize;
    // A prize number outside the table leaves the strip blank.
    if (prize >= 0 && prize < kPrizes)
        DrawString(PrizeName[prize], BPoint(4, b.bottom - 22 + fontHeight.ascent));
}

void TPlayerView::ExpMsg(const BString& text) {
    msg[0] = msg[1];
    msg[1] = text;
    DrawMsg();
    Invalidate();
}

void TPlayerView::ExpInfo() {
    DrawInfo();
    Invalidate();
}

void TPlayerView::ExpPrize() {
    DrawPrize();
    Invalidate();
}
