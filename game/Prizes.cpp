// Prizes: drawn per question, won by the correct answerer, held for a few questions.
#include "game/KWIZORAView.h"
#include "game/Random.h"
#include "game/SoundCues.h"
#include "views/BottomMsgView.h"
#include "views/PlayerView.h"

using game_random::mod;
using game_random::next_rand;

// Two of the five values of r give no prize. The other three lead to a second draw that picks one
// of prizes 1 to 7, so a scripted sequence must supply one value or two depending on the first.
void TKWIZORAView::SelectPrize() {
    long r = mod(next_rand(), 5);
    if (r == 3 || r == 4)
        prize = przNone;
    else
        prize = static_cast<int32>(mod(next_rand(), 7)) + 1;
}

void TKWIZORAView::GetPrize(int a) {
    if (prize == przNone || prize < 0 || prize >= kPrizes)
        return;
    BString msg("+");
    msg << PrizeName[prize];
    playerView[a]->ExpMsg(msg);
    play_cue(sndPrize);
    // A chain acts at once and is not stored, so the winner keeps the prize and turns held before.
    if (prize == przSilverChain || prize == przGoldChain) {
        PerformRightAwayPrize(a, prize);
        return;
    }
    playerInfo[a].prize = prize;
    // Gives 4 to 7 turns, replacing whatever was left of an earlier prize.
    playerInfo[a].prizeTurns = static_cast<int32>(mod(next_rand(), 4)) + 4;
    playerView[a]->ExpPrize();
}

void TKWIZORAView::PerformRightAwayPrize(int a, int b) {
    if (b != przSilverChain && b != przGoldChain)
        return;
    int v;
    // Redraws until the victim is someone other than the winner.
    do
        v = static_cast<int>(mod(next_rand(), 4));
    while (v == a);
    BString msg;
    msg << static_cast<int32>(a + 1) << "Ｐの" << PrizeName[b] << "が" << static_cast<int32>(v + 1);
    if (playerInfo[v].prize == przPowerBoots) {
        msg << "Ｐを縛ろうとしたが、パワーブーツに振り切られた！";
    } else {
        // The prize number gives the rest turns: 6 - 5 = 1 for silver, 7 - 5 = 2 for gold.
        AddRestTurn(v, b - 5);
        play_cue(sndChain);
        msg << "Ｐを縛って" << static_cast<int32>(b - 5) << "回休みにした！";
    }
    bottomMsgView->ExpMsg(msg);
}

void TKWIZORAView::CountDownPrize(int i) {
    TPlayerInfo& p = playerInfo[i];
    if (p.prizeTurns > 0) {
        p.prizeTurns--;
        // A prize given 4 turns is dropped on the fourth call. A player already at 0 is left
        // alone.
        if (p.prizeTurns == 0) {
            p.prize = przNone;
            playerView[i]->ExpPrize();
        }
    }
}

// Changes gain in place and returns the line to show, which stays empty for prizes that do nothing
// here.
BString TKWIZORAView::PerformHeldPrize(int a, int32& gain) {
    BString msg;
    switch (playerInfo[a].prize) {
    case przStraw: {
        int t = TopPlayer();
        if (playerInfo[t].prize == przGuardman) {
            msg << static_cast<int32>(a + 1) << "Ｐのストローが" << static_cast<int32>(t + 1)
                << "Ｐから得点を奪おうとしたが、ガードマンに邪魔された！";
            play_cue(sndGuardman);
            break;
        }
        int32 s = static_cast<int32>(mod(next_rand(), 30)) + 20;
        // The draw is 20 to 49, capped at what the victim has: 45 drawn against a score of 30
        // takes 30.
        if (s > playerInfo[t].score)
            s = playerInfo[t].score;
        playerInfo[t].score -= s;
        playerView[t]->ExpInfo();
        gain += s;
        msg << static_cast<int32>(a + 1) << "Ｐのストローが" << static_cast<int32>(t + 1)
            << "Ｐから" << s << "点奪った！";
        play_cue(sndStraw);
        break;
    }
    case przMegaphone: {
        int32 f = static_cast<int32>(mod(next_rand(), 8)) + 13;
        // f is 13 to 20, a factor of 1.3 to 2.0, and the fraction is cut off: 25 with f = 13 gives
        // 32.
        gain = static_cast<int32>(static_cast<double>(gain) * f / 10.0);
        msg = "メガホンが得点を増やした！";
        break;
    }
    case przPlane:
        for (int i = 0; i < kPlayers; ++i) {
            if (i == a)
                continue;
            int32 k = static_cast<int32>(mod(next_rand(), 20)) + 10;
            if (k > playerInfo[i].score)
                k = playerInfo[i].score;
            playerInfo[i].score -= k;
            BString cut("-");
            cut << k << "点";
            playerView[i]->ExpMsg(cut);
        }
        msg << static_cast<int32>(a + 1) << "Ｐのかんながみんなの得点を減らした！";
        play_cue(sndPlane);
        break;
    default:
        break;
    }
    return msg;
}
