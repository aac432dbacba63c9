// The plain records the game is made of, the scene numbers, the prize table and the
// settings records that persist between runs.
#pragma once
#include "app/MRUFContainer.h"
#include "platform/InterfaceKit.h"
#include "platform/SupportKit.h"

constexpr int kPlayers = 4;
constexpr int kOptions = 4;
constexpr int32 kStartScore = 200;

class TPlayerInfo {
public:
    TPlayerInfo();
    bool manualPlayer; // true: a person at the keyboard; false: a computer player
    int32 comLevel;    // computer strength 1-5 (6 after cycling past 5 as a person)
    int32 prize;       // prize held, 0-5
    int32 prizeTurns;  // questions left before the held prize is dropped
    int32 restTurns;   // above 0: may neither move nor decide
    int32 score;
};

class TComAction {
public:
    TComAction() {}
    ~TComAction() {}
    bool moveUp;    // direction of the cursor while not on target
    int32 waitTime; // answer time that must have run before acting, microseconds
    int32 target;   // choice index 0-3 to decide on
};

class TWrongInfo {
public:
    TWrongInfo() {}
    ~TWrongInfo() {}
    int32 lostPoints; // what the first wrong answerer lost
    int32 player;     // -1 while nobody answered wrongly in this question
    int32 restTime;   // answer time left at that moment, microseconds
    int32 choice;     // the choice that was decided on
};

class TCustomSet {
public:
    TCustomSet();
    char decideKey[9];
    char downKey[9];
    char qAndAFile[256];
    char upKey[9];
    int32 battleQueses;
};

class TExitState {
public:
    TExitState();
    bool manualPlayer[kPlayers];
    int32 comLevel[kPlayers];
    BRect winFrame;
    // The big screen: the windowed scale and full screen (1 and off by default).
    float scale = 1;
    bool fullScreen = false;
};

extern TCustomSet gxCustomSet;
extern TExitState gxExitState;
// The question files chosen lately, most recent first (kept in the settings file).
extern TMRUFContainer gxRecentQAndAFiles;

enum TScene {
    scNone = 0,
    scEntry = 1,
    scBattleStart = 2,
    scQuestion = 3,
    scChoice1 = 4,
    scChoice2 = 5,
    scChoice3 = 6,
    scChoice4 = 7,
    scAnswerTime = 8,
    scCorrect = 9,
    scWrongTwice = 10,
    scTimeUp = 11,
    scInterval = 12,
    scBattleEnd = 13,
    scAbort = 14,
};

// The scene-change request: 'csce' with int32 "Scene", posted to the controller.
constexpr uint32 kMsgChangeScene = 'csce';
constexpr const char* kSceneField = "Scene";

enum {
    przNone = 0,
    przGuardman = 1,
    przStraw = 2,
    przMegaphone = 3,
    przPowerBoots = 4,
    przPlane = 5,
    przSilverChain = 6,
    przGoldChain = 7,
};
constexpr int kPrizes = 8;

extern const char PrizeName[kPrizes][32];

// One row of a battle's final ranking.
struct TRankRow {
    int32 rank;   // 1-4; equal scores share a rank
    int32 player; // 0-3
    int32 score;
};

// The players by score, highest first; equal scores in seat order, so the first row is the
// winner the end line names (the lowest seat among the highest scores).
void rank_players(const TPlayerInfo players[kPlayers], TRankRow rows[kPlayers]);

// Posts the scene-change request for scene to the handler through its window.
void post_scene_request(BHandler* target, int32 scene);
