// Computer players: a plan per question, carried out step by step on the pulse.
#include <algorithm>

#include "game/KWIZORAView.h"
#include "game/Random.h"
#include "views/PlayerView.h"
#include "views/TimeBarView.h"

using game_random::mod;
using game_random::next_rand;

void TKWIZORAView::DecideComAction() {
    TQAndA* q = Question(curQues);
    for (int j = 0; j < kPlayers; ++j) {
        if (playerInfo[j].manualPlayer)
            continue;
        // A level the game never produces (from a hand-edited settings file) plays as the
        // nearest real one, so no draw takes a modulus of zero or less.
        long level = std::clamp<long>(playerInfo[j].comLevel, 1, 5);
        TComAction& c = comAction[j];
        c.moveUp = mod(next_rand(), 2) == 0;
        c.waitTime = static_cast<int32>(mod(next_rand(), 2000000 * (6 - level)));
        if (mod(next_rand(), 100) < 20 + 15 * level)
            c.target = (q ? q->answer : 0) - 1;
        else
            c.target = static_cast<int32>(mod(next_rand(), 4));
    }
}

void TKWIZORAView::ActCom() {
    for (int i = 0; i < kPlayers; ++i) {
        TPlayerInfo& p = playerInfo[i];
        if (p.manualPlayer || p.restTurns > 0)
            continue;
        int32 elapsed = 8000000 - timeBarView->RestTime();
        if (elapsed < comAction[i].waitTime)
            continue;
        long r = next_rand();
        if (std::clamp<int32>(p.comLevel, 1, 5) == 5) {
            if (mod(r, 2) != 1)
                continue;
        } else if (mod(r, 3) == 0) {
            continue;
        }
        if (playerView[i]->SelOption() == comAction[i].target) {
            DecideAns(i);
            return;
        }
        if (comAction[i].moveUp)
            playerView[i]->UpSel();
        else
            playerView[i]->DownSel();
    }
}
