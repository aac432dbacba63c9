// A player's panel on the battle screen: score, a cursor over four rows level with the
// choices, two message lines and the prize held.
#pragma once
#include "game/Records.h"
#include "views/BaseView.h"

enum { cfChoose = 0, cfCorrect = 1, cfWrong = 2, cfRest = 3 };
constexpr int kCurForms = 4;

// The cursor's mark and colour for each form.
extern const char CurStr[kCurForms][32];
extern const rgb_color CurCol[kCurForms];

class TPlayerView : public TBaseView {
public:
    // A seat 0-3 is shown in the top row beside the score with who plays it ("1Ｐ ＭＡＮ",
    // "1Ｐ ＣＯＭ3"); -1 shows none.
    TPlayerView(BRect frame, TPlayerInfo* info, int32 seat = -1);
    ~TPlayerView() override;

    void Draw(BRect updateRect) override;
    // Outline, the row grid with its digits, and the separating lines.
    void DrawFrame() override;

    void DrawCur();
    void EraseCur();
    // The rows form a ring.
    void UpSel();
    void DownSel();
    int32 SelOption() const { return sel; }
    // Row 0, resting or choosing by the record's rest turns.
    void ResetSel();
    void SetCurForm(int32 form);
    int32 CurForm() const { return curForm; }

    // The score, right-aligned, and the seat label at the left where it fits.
    void DrawInfo();
    // The seat label as drawn beside a score of that width: the whole label, the seat
    // alone, or nothing, whichever keeps kLabelGap from the score.
    BString SeatLabel(float scoreWidth) const;
    static constexpr float kLabelGap = 6;
    // The label's line height in pixels (the game font's is 18): a label, not a figure.
    static constexpr float kLabelLine = 15;
    void DrawMsg();
    void DrawPrize();
    // Draw the change at once, then ask for a full redraw.
    void ExpMsg(const BString& text);
    void ExpInfo();
    void ExpPrize();

    const BString& Msg(int32 line) const { return msg[line]; }

private:
    int32 curForm = cfChoose;
    int32 sel = 0;
    BString msg[2]; // [0] upper (older), [1] lower (newer)
    TPlayerInfo* playerInfo;
    int32 seat;
};

// The seat label's colour: apart from the score's white.
inline constexpr rgb_color SeatLabelCol{200, 232, 200, 255};
