// How a battle is prepared, how questions are drawn, and how answers score.
#include "game/KWIZORAView.h"
#include "game/Random.h"
#include "game/SoundCues.h"
#include "questions/StrFuncs.h"
#include "views/BottomMsgView.h"
#include "views/OptionView.h"
#include "views/PlayerView.h"
#include "views/QuesView.h"
#include "views/TimeBarView.h"

namespace {
// ActCom measures elapsed time against the same number, written there as a literal, so the two
// have to stay equal.
constexpr int32 kFullTime = 8000000;
}

// Only battle state is reset: manualPlayer and comLevel keep what was chosen on the entry screen.
void TKWIZORAView::ReadyBattle() {
    quesCount = 0;
    for (int32 i = 0; i < qAndAs.CountItems(); ++i)
        Question(i)->used = false;
    for (TPlayerInfo& p : playerInfo) {
        p.prize = przNone;
        p.restTurns = 0;
        p.score = kStartScore;
    }
}

void TKWIZORAView::ReadyQues() {
    quesView->Clear();
    optionView->Clear();
    // A player of -1 means nobody has missed this question yet. The other wrongInfo fields keep
    // old values and are read only when player is not -1.
    wrongInfo.player = -1;
    quesCount++;
    SelectQues();
    SelectPrize();
    if (TQAndA* q = Question(curQues)) {
        quesView->SetQues(quesCount, q->ques);
        optionView->SetOptions(q->options);
    }
    optionView->SetPrize(prize);
    for (int i = 0; i < kPlayers; ++i) {
        CountDownPrize(i);
        TPlayerInfo& p = playerInfo[i];
        // A player who missed the last question arrives here with 2 and drops to 1, which sits
        // this question out; the next call brings it to 0.
        if (p.restTurns > 0)
            p.restTurns--;
        BString msg;
        if (p.restTurns > 0)
            msg << p.restTurns << "回休み";
        else
            msg = "いくぞ！";
        playerView[i]->ExpMsg(msg);
        playerView[i]->ResetSel();
    }
    timeBarView->FullUpTime();
}

// Random draws come first, then a scan from index 0 as fallback. With an empty set or no unused
// question, curQues stays as it was.
void TKWIZORAView::SelectQues() {
    int32 count = qAndAs.CountItems();
    if (count <= 0)
        return;
    // The start check leaves a tenth of the set unasked, so a free question is found
    // quickly; the bound only keeps a broken set from hanging the game.
    for (int tries = 0; tries < 100000; ++tries) {
        int32 n = static_cast<int32>(game_random::mod(game_random::next_random(), count));
        if (!Question(n)->used) {
            curQues = n;
            Question(n)->used = true;
            return;
        }
    }
    for (int32 n = 0; n < count; ++n) {
        if (!Question(n)->used) {
            curQues = n;
            Question(n)->used = true;
            return;
        }
    }
}

// The three key strings are looked up separately, so one character can act in more than one role.
// Keys of computer seats are ignored.
void TKWIZORAView::BattleKeyDown(char ch) {
    int p = KeyOwner(gxCustomSet.upKey, ch);
    if (p >= 0 && p < kPlayers && playerInfo[p].manualPlayer && playerInfo[p].restTurns == 0)
        playerView[p]->UpSel();
    p = KeyOwner(gxCustomSet.downKey, ch);
    if (p >= 0 && p < kPlayers && playerInfo[p].manualPlayer && playerInfo[p].restTurns == 0)
        playerView[p]->DownSel();
    p = KeyOwner(gxCustomSet.decideKey, ch);
    if (p >= 0 && p < kPlayers && playerInfo[p].manualPlayer) {
        if (playerInfo[p].restTurns == 0)
            DecideAns(p);
        else
            play_cue(sndRefused); // resting
    }
}

// People and computer players both answer through here. In scChoice1 the difference is 0, so only
// choice 0 is accepted.
void TKWIZORAView::DecideAns(int player) {
    int32 s = playerView[player]->SelOption();
    // That choice has not begun to appear, or was already shown wrong in this question: a
    // person hears that the press did not count.
    if (s > scene - scChoice1 || (wrongInfo.player != -1 && s == wrongInfo.choice)) {
        if (playerInfo[player].manualPlayer)
            play_cue(sndRefused);
        return;
    }
    play_cue(sndDecide, player);
    TQAndA* q = Question(curQues);
    // SelOption counts from 0 but answer counts from 1, hence the added 1.
    if (q && q->answer == s + 1)
        CorrectAns(player);
    else
        WrongAns(player);
}

void TKWIZORAView::ShowVerdict(int a, int32 form, const char* word, const char* line) {
    playerView[a]->SetCurForm(form);
    playerView[a]->ExpMsg(word);
    BString msg;
    msg << static_cast<int32>(a + 1) << line;
    bottomMsgView->ExpMsg(msg);
}

void TKWIZORAView::CorrectAns(int a) {
    ShowVerdict(a, cfCorrect, "正解！", "Ｐ正解！");
    play_cue(sndCorrect);

    int32 rest = timeBarView->RestTime();
    // The gain runs from 30 with no time left to 100 with a full bar; at 4000000 it is 35 + 30 =
    // 65.
    int32 gain = static_cast<int32>(static_cast<int64>(rest) * 70 / kFullTime + 30);

    // gain is passed by reference, so a held prize can change it before any picked-up points are
    // added.
    BString prizeMsg = PerformHeldPrize(a, gain);
    if (prizeMsg.Length() > 0)
        bottomMsgView->ExpMsg(prizeMsg);

    if (wrongInfo.player != -1) {
        int w = wrongInfo.player;
        BString msg;
        if (playerInfo[w].prize == przGuardman) {
            msg << static_cast<int32>(w + 1) << "Ｐが失った得点の一部を、"
                << static_cast<int32>(a + 1) << "Ｐが奪おうとしたが、ガードマンに邪魔された！";
            play_cue(sndGuardman);
        } else {
            // Lost with no time left: nothing is left to pick up.
            int32 pick = wrongInfo.restTime > 0
                             ? static_cast<int32>(static_cast<int64>(rest) * wrongInfo.lostPoints /
                                                  wrongInfo.restTime)
                             : 0;
            // The share shrinks with the time since the miss: 25 points lost at 6000000 and a
            // correct answer at 3000000 give 12, the fraction being dropped.
            gain += pick;
            msg << static_cast<int32>(w + 1) << "Ｐが失った" << wrongInfo.lostPoints << "点のうちの"
                << pick << "点を、" << static_cast<int32>(a + 1) << "Ｐが拾った！";
        }
        bottomMsgView->ExpMsg(msg);
    }

    playerInfo[a].score += gain;
    playerView[a]->ExpInfo();
    BString plus("+");
    plus << gain << "点";
    playerView[a]->ExpMsg(plus);
    GetPrize(a);
    ChangeScene(scCorrect);
}

void TKWIZORAView::WrongAns(int a) {
    ShowVerdict(a, cfWrong, "はずれ！", "Ｐが間違えた！");
    play_cue(sndWrong);

    int32 lost = LostScore(a);
    // The loss is capped at the score, and the capped amount is also what another player can pick
    // up later.
    if (lost > playerInfo[a].score)
        lost = playerInfo[a].score;
    playerInfo[a].score -= lost;
    playerView[a]->ExpInfo();
    BString minus("-");
    minus << lost << "点";
    playerView[a]->ExpMsg(minus);

    // With this prize restTurns stays 0, so the holder may try another choice in the same
    // question.
    if (playerInfo[a].prize != przPowerBoots)
        AddRestTurn(a, 1);

    // The first miss leaves the question open and records what CorrectAns and DecideAns need; a
    // second one ends it.
    if (wrongInfo.player == -1) {
        wrongInfo.player = a;
        wrongInfo.lostPoints = lost;
        wrongInfo.restTime = timeBarView->RestTime();
        wrongInfo.choice = playerView[a]->SelOption();
    } else {
        ChangeScene(scWrongTwice);
    }
}

// Ranges from 10 with no time left to 30 with a full bar, so an early miss costs more.
int TKWIZORAView::LostScore(int) {
    return timeBarView->RestTime() / 400000 + 10;
}

// A player not yet resting gets one extra turn, because ReadyQues takes one off before the next
// question: n = 1 stores 2.
void TKWIZORAView::AddRestTurn(int player, int n) {
    if (playerInfo[player].restTurns == 0)
        playerInfo[player].restTurns = 1;
    playerInfo[player].restTurns += n;
}

// The strict comparison gives a tie to the lowest index.
int TKWIZORAView::TopPlayer() {
    int top = 0;
    for (int i = 1; i < kPlayers; ++i)
        if (playerInfo[i].score > playerInfo[top].score)
            top = i;
    return top;
}
