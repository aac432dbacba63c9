// The real-program half of the battle benchmark: a benchmark build of the program (the real
// application object, its window timer, Qt's repaint and the X transfer) whose main window
// holds one more, hidden view. On the entry screen that view starts a battle with Space, as
// a player would; in the battle it switches callgrind's collection on, and when the entry
// screen is back it marks the end and quits. bench_battle runs it under callgrind with a
// dump at the start of every pulse, so each dump between the marks is one whole pulse
// period: the pulse, what it posted, the repaint and the idle loop until the next one.
#include "app/KWIZORAApp.h"
#include "bench/Callgrind.h"
#include "platform/InterfaceKit.h"
#include "views/KWIZORAWin.h"

namespace {

constexpr bigtime_t kBattlePulse = 150000;
// The first pulses of the battle still carry the start key's set-up (the battle screen's
// first repaint): they are not counted.
constexpr int kSetUpPulses = 3;

class TPulseMarker : public BView {
public:
    TPulseMarker() : BView(BRect(0, 0, 0, 0), "PulseMarker", B_FOLLOW_NONE, B_PULSE_NEEDED) {}

    void Pulse() override {
        if (Window()->PulseRate() == kBattlePulse) {
            if (++battlePulses == kSetUpPulses) {
                CALLGRIND_DUMP_STATS_AT("battle counted from here");
                CALLGRIND_TOGGLE_COLLECT;
            }
            return;
        }
        if (battlePulses == 0) {
            if (!keyed) {
                keyed = true;
                BMessage key(B_KEY_DOWN);
                key.AddString("bytes", " ");
                Window()->PostMessage(&key, Window());
            }
            return;
        }
        if (!ended) {
            // The entry screen is back.
            ended = true;
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT("battle ended");
            be_app->PostMessage(B_QUIT_REQUESTED);
        }
    }

private:
    bool keyed = false;
    bool ended = false;
    int battlePulses = 0;
};

} // namespace

int main() {
    BApplication::SetDesktopFileName(gcDesktopId);
    BApplication::SetProgramName(gcProgramName);
    BApplication::SetLanguage("ja");
    {
        TKWIZORAApp app;
        auto* marker = new TPulseMarker;
        app.MainWindow()->AddChild(marker);
        marker->Hide();
        app.Run();
    }
    return 0;
}
