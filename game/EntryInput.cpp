// Keys on the entry screen: each seat's keys step it through person and computer levels,
// Space or Enter starts a battle.
#include "app/DeskTools.h"
#include "app/Identity.h"
#include "game/KWIZORAView.h"
#include "game/SoundCues.h"
#include "questions/StrFuncs.h"
#include "views/BottomMsgView.h"
#include "views/EntryPlayerView.h"

int TKWIZORAView::KeyOwner(const char* keys, char ch) {
    if (ch == 0)
        return -1;
    char pattern[2] = {ch, 0};
    int pos = instr(keys, pattern, 1);
    return pos > 0 ? (pos + 1) / 2 - 1 : -1;
}

void TKWIZORAView::EntryKeyDown(char ch) {
    // A key in several strings belongs to the owner in the first of Up, Down, Decide that
    // holds it, so it never changes a player who does not own it.
    int p = KeyOwner(gxCustomSet.upKey, ch);
    if (p < 0)
        p = KeyOwner(gxCustomSet.downKey, ch);
    if (p < 0)
        p = KeyOwner(gxCustomSet.decideKey, ch);
    if (p >= 0 && p < kPlayers) {
        TPlayerInfo& info = playerInfo[p];
        if (info.manualPlayer) {
            info.manualPlayer = false;
            info.comLevel = 1;
        } else {
            info.comLevel++;
            if (info.comLevel > 5)
                info.manualPlayer = true;
        }
        if (entryPlayerView[p])
            entryPlayerView[p]->Invalidate();
        play_cue(sndSeat);
    }

    if (ch != ' ' && ch != '\n')
        return;
    if (StartHeld()) {
        // The settings would change under the battle: the window that holds it comes up.
        for (Holder& h : startHolders)
            if (h.alive.IsValid())
                h.window->Activate();
        return;
    }
    int32 n = qAndAs.CountItems();
    if (n <= 1) {
        show_msg(alert_caption(), "問題ファイルの問題数が少すぎます。", nullptr, B_WARNING_ALERT);
        return;
    }
    int32 m = n * 9 / 10;
    if (gxCustomSet.battleQueses > 0 && gxCustomSet.battleQueses <= m) {
        ChangeScene(scBattleStart);
        bottomMsgView->ExpMsg("早押しクイズ大会のはじまりはじまり！");
        return;
    }
    BString text("出題数は1から");
    text << m << "の間にして下さい。";
    show_msg(alert_caption(), text.String(), nullptr, B_WARNING_ALERT);
}

void TKWIZORAView::HoldStart(BWindow* window, bool hold) {
    std::erase_if(startHolders,
                  [window](const Holder& h) { return h.window == window || !h.alive.IsValid(); });
    if (hold && window)
        startHolders.push_back({window, BMessenger(window)});
}

bool TKWIZORAView::StartHeld() const {
    for (const Holder& h : startHolders)
        if (h.alive.IsValid())
            return true;
    return false;
}

bool TKWIZORAView::LoadQAndAs(const char* name) {
    qAndAs.Clear();
    return qAndAs.Load(name);
}
