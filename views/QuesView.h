// The question across the top of the battle screen, written out one character per pulse.
#pragma once
#include "views/BaseView.h"

class TQuesView : public TBaseView {
public:
    explicit TQuesView(BRect frame);
    ~TQuesView() override;

    // Redraws exactly the characters revealed so far, where the reveal put them.
    void Draw(BRect updateRect) override;
    // Reveals one character; when the text is complete asks the parent for choice 1.
    void Pulse() override;

    void Clear();
    // Stores the heading and the question; nothing is drawn until the pulses come.
    void SetQues(int32 quesNo, const BString& ques);
    // Lays out and draws the character at `at` from the pen, advances the pen and
    // returns the bytes taken.
    int32 DrawQues(float& x, float& y, const char* at);

    const BString& Text() const { return text; }
    int32 ShownBytes() const { return shownBytes; }

private:
    BString text;
    int32 shownBytes = 0;
    float penX = 4;
    float penY = 4; // top of the pen's line
};
