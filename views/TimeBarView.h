// The answer-time bar: a vertical cyan fill that sinks as the 8 seconds run out, and a
// request for the time-up scene to the controller on every pulse once it is empty.
#pragma once
#include "platform/InterfaceKit.h"

constexpr int32 kFullAnswerTime = 8000000;
constexpr int32 kTimeBarStep = 150000;

class TTimeBarView : public BView {
public:
    explicit TTimeBarView(BRect frame);
    ~TTimeBarView() override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    // Takes one step off the time; at zero asks the parent for the time-up scene.
    void Pulse() override;

    void FullUpTime();
    int32 RestTime() const { return restTime; }
    void DrawBar();

private:
    // Full until the first FullUpTime, so the bar never draws an undefined time.
    int32 restTime = kFullAnswerTime;
};
