// The four answer choices, written out one character per pulse, and the prize on offer.
#pragma once
#include "views/BaseView.h"

class TOptionView : public TBaseView {
public:
    explicit TOptionView(BRect frame);
    ~TOptionView() override;

    // The frame, the completed choices whole, the current one as far as revealed, the prize.
    void Draw(BRect updateRect) override;
    // Reveals one character of the current choice; when it is complete asks the parent
    // for the next scene (5 after the first choice ... 8 after the fourth).
    void Pulse() override;
    // Outline, the two bands' lines and their headings.
    void DrawFrame() override;

    void Clear();
    // Copies the four strings at choices; nothing is drawn until the pulses come.
    void SetOptions(const BString* choices);
    // Stores the prize on offer and draws its name at once.
    void SetPrize(int32 prize);
    void DrawPrize();
    // As the question view's step, without line feeds, 22 pixels a line.
    int32 DrawOption(float& x, float& y, const char* at);

    int32 CurOption() const { return curOption; }
    int32 ShownBytes() const { return shownBytes; }
    int32 Prize() const { return prize; }

private:
    int32 shownBytes = 0;
    int32 preparedBytes = 0; // the current choice's characters before this are prepared
    int32 curOption = 0;     // 4 once all four are complete
    int32 prize = 0;
    float penX = 4;
    float penY = 26; // top of the pen's line
    BString options[4];

    // Prepares the current choice's next characters once the reveal has drawn those
    // prepared before.
    void PrepareNext();
};
