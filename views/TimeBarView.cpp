/*
 * Counts the answer time down on each pulse and draws the bar from restTime alone, so a window
 * redraw between pulses shows the same level.
 */
#include "views/TimeBarView.h"

#include "game/Records.h"
#include "game/SoundCues.h"
#include "views/Layout.h"

TTimeBarView::TTimeBarView(BRect frame) : BView(frame, "TimeBarView", B_FOLLOW_NONE, B_WILL_DRAW) {}

TTimeBarView::~TTimeBarView() = default;

void TTimeBarView::AttachedToWindow() {
    SetViewColor(TimeBarViewBGCol);
    SetLowColor(TimeBarViewBGCol);
    SetHighColor(TimeBarViewFGCol);
}

void TTimeBarView::Draw(BRect) {
    DrawBar();
}

void TTimeBarView::FullUpTime() {
    restTime = kFullAnswerTime;
    DrawBar();
}

void TTimeBarView::DrawBar() {
    BRect b = Bounds();
    FillRect(b, B_SOLID_LOW);
    // With 2000000 left, top lies three quarters of the way down.
    float top = static_cast<float>((kFullAnswerTime - restTime) * static_cast<double>(b.bottom) /
                                   8000000.0);
    FillRect(BRect(0, top, b.right, b.bottom), B_SOLID_HIGH);
}

void TTimeBarView::Pulse() {
    // Going from 3050000 to 2900000 changes the whole-second quotient from 3 to 2, which plays a
    // tick.
    int32 before = restTime;
    restTime -= kTimeBarStep;
    // A tick as each of the last three seconds begins.
    if (restTime > 0 && restTime <= 3000000 && (before - 1) / 1000000 != (restTime - 1) / 1000000)
        play_cue(sndTick);
    if (restTime <= 0) {
        // The 54th pulse from full reaches -100000; clamping keeps the bar's top inside the view.
        restTime = 0;
        post_scene_request(Parent(), scTimeUp);
    }
    DrawBar();
}
