#include "views/QuesView.h"

#include "game/Records.h"
#include "game/SoundCues.h"

namespace {
constexpr float kLinePitch = 18;
} // namespace

TQuesView::TQuesView(BRect frame) : TBaseView(frame, "QuesView") {
    Clear();
}

TQuesView::~TQuesView() = default;

void TQuesView::Clear() {
    text = "";
    shownBytes = 0;
    Invalidate();
}

void TQuesView::SetQues(int32 quesNo, const BString& ques) {
    text = "第 ";
    text << quesNo << " 問\n　" << ques;
    shownBytes = 0;
    penX = kTextMargin;
    penY = kTextMargin;
}

int32 TQuesView::DrawQues(float& x, float& y, const char* at) {
    if (*at == '\n') {
        x = kTextMargin;
        y += kLinePitch;
        return 1;
    }
    return DrawWrappedChar(x, y, at, kLinePitch);
}

void TQuesView::Draw(BRect) {
    DrawFrame();
    float x = kTextMargin, y = kTextMargin;
    for (int32 done = 0; done < shownBytes;)
        done += DrawQues(x, y, text.String() + done);
}

void TQuesView::Pulse() {
    // A pulse that comes before the controller has handled the last request finds nothing.
    if (shownBytes >= text.Length())
        return;
    shownBytes += DrawQues(penX, penY, text.String() + shownBytes);
    play_cue(sndReveal);
    if (shownBytes >= text.Length())
        post_scene_request(Parent(), scChoice1);
}
