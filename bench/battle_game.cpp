// The battle benchmark's program: a whole 30-question battle of four level-3 computers in
// the main window under manual pulses (test mode), with fixed random draws. Under callgrind
// (bench_battle) each pulse is counted on its own: collection is on only while a pulse is
// delivered, and a dump named after the pulse follows it, so the start key's set-up is left
// out. With --frames DIR it saves the window after every pulse as DIR/NNNNN.png instead
// (to compare what two builds draw).
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/Callgrind.h"
#include "game/KWIZORAView.h"
#include "game/Random.h"
#include "platform/AppKit.h"
#include "platform/testing/Testing.h"
#include "views/KWIZORAWin.h"

namespace {

int run_battle(TKWIZORAWin* win, const char* frames) {
    TKWIZORAView* game = win->GameView();
    testing_seams::SendKey(win, testing_seams::Key::Space);
    testing_seams::DrainMessages(win);
    if (game->Scene() != scBattleStart)
        return -1;
    int pulses = 0;
    while (game->Scene() != scEntry && pulses < 1000000) {
        int before = game->Scene();
        CALLGRIND_TOGGLE_COLLECT;
        testing_seams::DeliverPulse(win);
        CALLGRIND_TOGGLE_COLLECT;
        ++pulses;
        // The name says which scenes the pulse went between, for the costliest pulses.
        char name[64];
        snprintf(name, sizeof name, "pulse %d scene %d %d", pulses, before,
                 static_cast<int>(game->Scene()));
        CALLGRIND_DUMP_STATS_AT(name);
        if (frames) {
            std::string path =
                std::string(frames) + "/" + std::to_string(100000 + pulses).substr(1) + ".png";
            if (!testing_seams::SaveWindowImage(win, path.c_str()))
                return -1;
        }
    }
    return pulses;
}

} // namespace

int main(int argc, char** argv) {
    const char* frames = argc == 3 && strcmp(argv[1], "--frames") == 0 ? argv[2] : nullptr;
    testing_seams::EnableTestMode();
    testing_seams::UseStderrResponder();
    auto* app = new BApplication("application/x-vnd.TOBARU-KWIZORA-bench");
    strcpy(gxCustomSet.qAndAFile, KW_DEFAULT_SET);
    gxCustomSet.battleQueses = 30;
    for (int i = 0; i < kPlayers; ++i) {
        gxExitState.manualPlayer[i] = false;
        gxExitState.comLevel[i] = 3;
    }
    auto* win = new TKWIZORAWin(gxExitState.winFrame);
    win->Show();
    testing_seams::DrainMessages(win);
    game_random::seed(20260101);
    int pulses = run_battle(win, frames);
    int questions = win->GameView()->QuesCount();
    win->Quit();
    testing_seams::DrainAll();
    delete app;
    if (pulses <= 0 || questions != 30) {
        fprintf(stderr, "battle: the battle did not run its course (%d pulses, %d questions)\n",
                pulses, questions);
        return 1;
    }
    printf("pulses %d questions %d\n", pulses, questions);
    return 0;
}
