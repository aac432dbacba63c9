/*
 * Sets the starting values of players and settings, ranks the players by score and posts requests
 * to change the scene.
 */
#include "game/Records.h"

#include <algorithm>
#include <cstring>

TCustomSet gxCustomSet;
TExitState gxExitState;
TMRUFContainer gxRecentQAndAFiles;

// Indexed by the prz numbers, so the order must match that enum.
const char PrizeName[kPrizes][32] = {
    "（なし）", "ガードマン", "ストロー", "メガホン", "パワーブーツ", "かんな", "銀の鎖", "金の鎖",
};

TPlayerInfo::TPlayerInfo()
    : manualPlayer(true), comLevel(1), prize(0), prizeTurns(0), restTurns(0), score(kStartScore) {}

TCustomSet::TCustomSet() : battleQueses(30) {
    // Eight characters and the terminating zero fill the nine bytes exactly.
    strcpy(decideKey, "AaHh*:55");
    strcpy(downKey, "ZzNn_\\22");
    strcpy(qAndAFile, "Default.kqb");
    strcpy(upKey, "QqYy`@88");
}

TExitState::TExitState() : winFrame(10, 30, 100, 100) {
    for (int i = 0; i < kPlayers; ++i) {
        manualPlayer[i] = true;
        comLevel[i] = 1;
    }
}

void rank_players(const TPlayerInfo players[kPlayers], TRankRow rows[kPlayers]) {
    for (int i = 0; i < kPlayers; ++i)
        rows[i] = {0, i, players[i].score};
    // Stable: equal scores keep their seat order.
    std::stable_sort(rows, rows + kPlayers,
                     [](const TRankRow& a, const TRankRow& b) { return a.score > b.score; });
    // Ties share a rank and the next one skips: scores 300, 200, 200, 100 rank 1, 2, 2, 4.
    for (int i = 0; i < kPlayers; ++i)
        rows[i].rank = i > 0 && rows[i].score == rows[i - 1].score ? rows[i - 1].rank : i + 1;
}

void post_scene_request(BHandler* target, int32 scene) {
    // A handler not attached to a looper has no queue to post to, so the request is dropped.
    if (!target || !target->Looper())
        return;
    BMessage m(kMsgChangeScene);
    m.AddInt32(kSceneField, scene);
    target->Looper()->PostMessage(&m, target);
}
