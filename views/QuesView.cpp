#include "views/QuesView.h"

#include "game/Records.h"
#include "questions/StrFuncs.h"

namespace {
constexpr float kMargin = 4;
constexpr float kLinePitch = 18;
}  // namespace

TQuesView::TQuesView(BRect frame) : TBaseView(frame, "QuesView") { Clear(); }

TQuesView::~TQuesView() = default;

void TQuesView::Clear()
{
    text = "";
    shownBytes = 0;
    Invalidate();
}

void TQuesView::SetQues(int32 quesNo, const BString& ques)
{
    text = "第 ";
    text << quesNo << " 問\n　" << ques;
    shownBytes = 0;
    penX = kMargin;
    penY = kMargin;
}

int32 TQuesView::DrawQues(float& x, float& y, const char* at)
{
    if (*at == '\n') {
        x = kMargin;
        y += kLinePitch;
        return 1;
    }
    int32 n = char_bytes(at);
    float w = StringWidth(at, n);
    if (x + w > Bounds().right - kMargin) {
        x = kMargin;
        y += kLinePitch;
    }
    DrawString(at, n, BPoint(x, y + fontHeight.ascent));
    x += w;
    return n;
}

void TQuesView::Draw(BRect)
{
    DrawFrame();
    float x = kMargin, y = kMargin;
    for (int32 done = 0; done < shownBytes;)
        done += DrawQues(x, y, text.String() + done);
}

void TQuesView::Pulse()
{
    // A pulse that comes before the controller has handled the last request finds nothing.
    if (shownBytes >= text.Length())
        return;
    shownBytes += DrawQues(penX, penY, text.String() + shownBytes);
    if (shownBytes >= text.Length())
        post_scene_request(Parent(), scChoice1);
}
