// A test build of the program: the real application object on a real display and its own
// timers, with one of the seams: SDL's virtual game pads.
//   pad_game battle RESULT: a virtual pad on seat 1 starts the battle with its Start button
//     and answers every question right with its d-pad and Decide as soon as the right choice
//     shows; when the battle is over, seat 1's score goes to RESULT and the game quits.
//   pad_game keyset STATE: the key setup window opens at once; after every repaint its
//     keys, notice and warnings are written to STATE.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/KWIZORAApp.h"
#include "game/KWIZORAView.h"
#include "game/Records.h"
#include "platform/testing/Testing.h"
#include "views/KWIZORAWin.h"
#include "views/KeySetWin.h"
#include "views/PlayerView.h"

using namespace testing_seams;

namespace {
std::string gOut;

// Plays seat 1 with a virtual pad on every pulse of a window of its own: one press or
// release a pulse, pumped at once as a device's readable file would have it.
class PadPlayer : public BView {
public:
    explicit PadPlayer(int pad)
        : BView(BRect(0, 0, 9, 9), "PadPlayer", 0, B_PULSE_NEEDED), pad(pad) {}

    void Pulse() override {
        auto* app = static_cast<TKWIZORAApp*>(be_app);
        TKWIZORAWin* win = app ? app->MainWindow() : nullptr;
        if (!win)
            return;
        TKWIZORAView* game = win->GameView();
        if (held >= 0) {
            SetPadButton(pad, held, false);
            PumpControllers();
            held = -1;
            return;
        }
        TScene scene = game->Scene();
        if (scene == scEntry && !started) {
            started = true;
            Tap(kPadStart);
        } else if (scene == scBattleEnd && !done) {
            done = true;
            if (FILE* f = fopen(gOut.c_str(), "w")) {
                fprintf(f, "%d\n", static_cast<int>(game->Player(0).score));
                fclose(f);
            }
        } else if (scene == scEntry && done) {
            SetFlags(0);
            Window()->PostMessage(B_QUIT_REQUESTED);
            be_app->PostMessage(B_QUIT_REQUESTED);
        } else if (scene >= scQuestion && scene <= scAnswerTime && game->PlayerView(0)) {
            auto* q = static_cast<TQAndA*>(game->QAndAs().ItemAt(game->CurQues()));
            int target = q->answer - 1;
            int at = game->PlayerView(0)->SelOption();
            if (at < target)
                Tap(kPadDown);
            else if (at > target)
                Tap(kPadUp);
            else if (target <= scene - scChoice1)
                Tap(kPadSouth);
        }
    }

private:
    void Tap(int button) {
        SetPadButton(pad, button, true);
        PumpControllers();
        held = button;
    }
    int pad;
    int held = -1;
    bool started = false, done = false;
};

void write_state(BWindow*) {
    auto* app = static_cast<TKWIZORAApp*>(be_app);
    TKeySetWin* w = app && app->MainWindow() ? app->MainWindow()->KeySetWin() : nullptr;
    if (!w)
        return;
    std::string text = std::string("Up ") + gxCustomSet.upKey + "\nDecide " +
                       gxCustomSet.decideKey + "\nDown " + gxCustomSet.downKey + "\nNotice " +
                       w->Notice().String() + "\n";
    for (const BString& line : w->Warnings())
        text += std::string("Warning ") + line.String() + "\n";
    std::string tmp = gOut + ".tmp";
    if (FILE* f = fopen(tmp.c_str(), "w")) {
        fputs(text.c_str(), f);
        fclose(f);
        rename(tmp.c_str(), gOut.c_str());
    }
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "battle") != 0 && strcmp(argv[1], "keyset") != 0)) {
        fprintf(stderr, "usage: pad_game battle|keyset FILE\n");
        return 2;
    }
    gOut = argv[2];
    BApplication::SetDesktopFileName(gcDesktopId);
    BApplication::SetProgramName(gcProgramName);
    BApplication::SetLanguage("ja");
    bool battle = strcmp(argv[1], "battle") == 0;
    if (!battle)
        SetPaintedHook(write_state);
    {
        TKWIZORAApp app;
        BWindow* driver = nullptr;
        if (battle) {
            int pad = AttachVirtualPad(true, "E2E pad");
            if (pad < 0) {
                fprintf(stderr, "pad_game: no virtual pad\n");
                return 1;
            }
            PumpControllers();
            driver = new BWindow(BRect(0, 0, 9, 9), "driver", B_TITLED_WINDOW, 0);
            driver->AddChild(new PadPlayer(pad));
            driver->SetPulseRate(30000);
        } else {
            app.MainWindow()->PostMessage(kMsgMenuKeySet);
        }
        app.Run();
    }
    return 0;
}
