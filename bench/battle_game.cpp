// The battle benchmark's program: a whole 30-question battle of four level-3 computers in
// the main window under manual pulses (test mode), with fixed random draws. bench_battle
// runs it under callgrind, counting only inside run_battle.
#include <cstdio>
#include <cstring>

#include "game/KWIZORAView.h"
#include "game/Random.h"
#include "platform/AppKit.h"
#include "platform/testing/Testing.h"
#include "views/KWIZORAWin.h"

namespace {

__attribute__((noinline)) int run_battle(TKWIZORAWin* win)
{
    TKWIZORAView* game = win->GameView();
    testing_seams::SendKey(win, testing_seams::Key::Space);
    testing_seams::DrainMessages(win);
    if (game->Scene() != scBattleStart)
        return -1;
    int pulses = 0;
    while (game->Scene() != scEntry && pulses < 1000000) {
        testing_seams::DeliverPulse(win);
        ++pulses;
    }
    return pulses;
}

}  // namespace

int main()
{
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
    int pulses = run_battle(win);
    int questions = win->GameView()->QuesCount();
    win->Quit();
    testing_seams::DrainAll();
    delete app;
    if (pulses <= 0 || questions != 30) {
        fprintf(stderr, "battle: the battle did not run its course (%d pulses, %d questions)\n", pulses, questions);
        return 1;
    }
    printf("pulses %d questions %d\n", pulses, questions);
    return 0;
}
