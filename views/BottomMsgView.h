// The message bar under the battle screen: the last two game messages, newest below.
#pragma once
#include "views/BaseView.h"

class TBottomMsgView : public TBaseView {
public:
    explicit TBottomMsgView(BRect frame);
    ~TBottomMsgView() override;

    void Draw(BRect updateRect) override;
    // Clears the inside of the frame and draws both lines.
    void DrawMsg();
    // Moves the lower line up, puts text below and draws the lines at once.
    void ExpMsg(const BString& text);

    const BString& Msg(int32 line) const { return msg[line]; }

private:
    BString msg[2]; // [0] upper (older), [1] lower (newer)
};
