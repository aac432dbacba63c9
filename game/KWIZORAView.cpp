// The scene machine: construction, the entry actions of each scene, pulses and messages.
#include "game/KWIZORAView.h"

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "game/Random.h"
#include "game/SoundCues.h"
#include "views/BottomMsgView.h"
#include "views/EntryPlayerView.h"
#include "views/EntryPptView.h"
#include "views/Layout.h"
#include "views/OptionView.h"
#include "views/PlayerView.h"
#include "views/QuesView.h"
#include "views/TimeBarView.h"

namespace {
constexpr int32 kBattlePulse = 150000;
constexpr int32 kEntryPulse = 500000;
constexpr int32 kStartWait = 2000000;
constexpr int32 kIntervalWait = 2000000;
constexpr int32 kEndWait = 7000000;
constexpr int32 kAbortWait = 3000000;
} // namespace

TKWIZORAView::TKWIZORAView(BRect frame)
    : BView(frame, "KWIZORAView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE) {
    InitVar();
    ChangeScene(scNone);
    SetFontSize(point_size(this, 18));
    game_random::seed(static_cast<unsigned>(system_time()));
    // A file that cannot be loaded has said so in a box; the entry screen refuses to start.
    // An empty name would show nothing after the colon: the box says the name is empty.
    if (gxCustomSet.qAndAFile[0])
        qAndAs.Load(gxCustomSet.qAndAFile);
    else
        show_msg(alert_caption(), "問題ファイルを開けません：\n\"\"（ファイル名が空です）", nullptr,
                 B_WARNING_ALERT);
}

TKWIZORAView::~TKWIZORAView() {
    StoreVar();
}

void TKWIZORAView::InitVar() {
    for (int i = 0; i < kPlayers; ++i) {
        playerInfo[i].manualPlayer = gxExitState.manualPlayer[i];
        playerInfo[i].comLevel = gxExitState.comLevel[i];
    }
}

void TKWIZORAView::StoreVar() {
    for (int i = 0; i < kPlayers; ++i) {
        gxExitState.manualPlayer[i] = playerInfo[i].manualPlayer;
        gxExitState.comLevel[i] = playerInfo[i].comLevel;
    }
}

void TKWIZORAView::AttachedToWindow() {
    SetViewColor(make_color(0, 64, 0));
    MakeFocus(true);
    ChangeScene(scEntry);
}

void TKWIZORAView::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgChangeScene:
        ChangeSceneRqtd(message);
        break;
    case kMsgMenuNew:
        MenuNewClicked();
        break;
    case kMsgMenuQuesInfo:
        MenuQuesInfoClicked();
        break;
    default:
        BView::MessageReceived(message);
        break;
    }
}

void TKWIZORAView::ChangeSceneRqtd(BMessage* m) {
    int32 s = 0;
    if (m->FindInt32(kSceneField, &s) != B_OK)
        return;
    // Requests come from the battle views and from the controller itself, for the scenes
    // of a question. One that arrives when the battle screen is gone, or after the battle
    // was ended or interrupted, is stale: obeying it would draw into deleted views or
    // carry an interrupted battle on.
    if (s < scQuestion || s > scAbort || scene < scBattleStart || scene == scBattleEnd ||
        scene == scAbort)
        return;
    // A reveal step is done only in the scene it was revealing. One that comes after the
    // question was decided (a key queued before the tick that showed the last choice) would
    // open the answer time again and let a second player win the same question.
    if (s >= scChoice1 && s <= scAnswerTime && scene != s - 1)
        return;
    ChangeScene(static_cast<TScene>(s));
}

void TKWIZORAView::MenuNewClicked() {
    if (scene > scEntry)
        ChangeScene(scAbort);
}

void TKWIZORAView::MenuQuesInfoClicked() {
    BString text("問題ファイルの情報 ===============\nファイル名：\n　");
    text << gxCustomSet.qAndAFile << "\nタイトル：" << qAndAs.Title() << "\n作者名："
         << qAndAs.Author() << "\n問題数：" << qAndAs.CountItems();
    show_msg(alert_caption(), text.String(), nullptr, B_INFO_ALERT);
}

void TKWIZORAView::StartBattlePulse(BView* v) {
    v->SetFlags(v->Flags() | B_PULSE_NEEDED);
}

void TKWIZORAView::StopAllBattlePulse() {
    for (BView* v :
         {static_cast<BView*>(this), static_cast<BView*>(quesView), static_cast<BView*>(optionView),
          static_cast<BView*>(timeBarView), static_cast<BView*>(bottomMsgView)})
        if (v)
            v->SetFlags(v->Flags() & ~B_PULSE_NEEDED);
}

void TKWIZORAView::CreateEntryView() {
    entryPptView = new TEntryPptView(entry_ppt_frame());
    AddChild(entryPptView);
    for (int i = 0; i < kPlayers; ++i) {
        entryPlayerView[i] = new TEntryPlayerView(entry_player_frame(i), i, &playerInfo[i]);
        AddChild(entryPlayerView[i]);
    }
}

void TKWIZORAView::DestroyEntryView() {
    for (int i = 0; i < kPlayers; ++i) {
        if (entryPlayerView[i]) {
            RemoveChild(entryPlayerView[i]);
            delete entryPlayerView[i];
            entryPlayerView[i] = nullptr;
        }
    }
    if (entryPptView) {
        RemoveChild(entryPptView);
        delete entryPptView;
        entryPptView = nullptr;
    }
}

void TKWIZORAView::CreateBattleView() {
    quesView = new TQuesView(ques_frame());
    AddChild(quesView);
    for (int i = 0; i < kPlayers; ++i) {
        playerView[i] = new TPlayerView(player_frame(i), &playerInfo[i], i);
        AddChild(playerView[i]);
    }
    optionView = new TOptionView(option_frame());
    AddChild(optionView);
    timeBarView = new TTimeBarView(time_bar_frame());
    AddChild(timeBarView);
    bottomMsgView = new TBottomMsgView(bottom_msg_frame());
    AddChild(bottomMsgView);
}

void TKWIZORAView::DestroyBattleView() {
    BView** views[] = {
        reinterpret_cast<BView**>(&quesView),      reinterpret_cast<BView**>(&playerView[0]),
        reinterpret_cast<BView**>(&playerView[1]), reinterpret_cast<BView**>(&playerView[2]),
        reinterpret_cast<BView**>(&playerView[3]), reinterpret_cast<BView**>(&optionView),
        reinterpret_cast<BView**>(&timeBarView),   reinterpret_cast<BView**>(&bottomMsgView)};
    for (BView** v : views) {
        if (*v) {
            RemoveChild(*v);
            delete *v;
            *v = nullptr;
        }
    }
}

void TKWIZORAView::ChangeScene(TScene s) {
    switch (s) {
    case scNone:
        break;
    case scEntry:
        if (scene == scBattleEnd || scene == scAbort) {
            StopAllBattlePulse();
            DestroyBattleView();
        }
        if (scene != scEntry) // an entry screen that already stands is not built twice
            CreateEntryView();
        if (Window())
            Window()->SetPulseRate(kEntryPulse);
        break;
    case scBattleStart:
        DestroyEntryView();
        CreateBattleView();
        StopAllBattlePulse();
        ReadyBattle();
        play_cue(sndOpening);
        if (Window())
            Window()->SetPulseRate(kBattlePulse);
        wait = kStartWait;
        StartBattlePulse(this);
        break;
    case scQuestion:
        StopAllBattlePulse();
        ReadyQues();
        DecideComAction();
        StartBattlePulse(quesView);
        break;
    case scChoice1:
        StopAllBattlePulse();
        StartBattlePulse(optionView);
        StartBattlePulse(this);
        break;
    case scChoice2:
    case scChoice3:
    case scChoice4:
        break;
    case scAnswerTime:
        StopAllBattlePulse();
        bottomMsgView->ExpMsg("誰が正解するのか？");
        StartBattlePulse(timeBarView);
        StartBattlePulse(this);
        break;
    case scCorrect:
    case scWrongTwice:
        StopAllBattlePulse();
        post_scene_request(this, scInterval);
        break;
    case scTimeUp:
        StopAllBattlePulse();
        bottomMsgView->ExpMsg("時間切れ！");
        play_cue(sndTimeUp);
        post_scene_request(this, scInterval);
        break;
    case scInterval:
        StopAllBattlePulse();
        wait = kIntervalWait;
        StartBattlePulse(this);
        break;
    case scBattleEnd: {
        StopAllBattlePulse();
        BString msg("終～了～！　");
        msg << static_cast<int32>(TopPlayer() + 1) << "Ｐの勝ち！";
        bottomMsgView->ExpMsg(msg);
        // The question area shows the final ranking for the end display.
        TRankRow rows[kPlayers];
        rank_players(playerInfo, rows);
        quesView->ShowRanking(rows);
        play_cue(sndWinner);
        wait = kEndWait;
        StartBattlePulse(this);
        break;
    }
    case scAbort:
        StopAllBattlePulse();
        bottomMsgView->ExpMsg("中断！");
        wait = kAbortWait;
        StartBattlePulse(this);
        break;
    default:
        return; // not a scene: nothing happens, the scene stays
    }
    scene = s;
}

void TKWIZORAView::Pulse() {
    wait -= kBattlePulse;
    if (scene >= scChoice1 && scene <= scAnswerTime) {
        ActCom();
        return;
    }
    if (wait > 0)
        return;
    switch (scene) {
    case scBattleStart:
        ChangeScene(scQuestion);
        break;
    case scInterval:
        ChangeScene(quesCount < gxCustomSet.battleQueses ? scQuestion : scBattleEnd);
        break;
    case scBattleEnd:
    case scAbort:
        ChangeScene(scEntry);
        break;
    default:
        break;
    }
}

void TKWIZORAView::KeyDown(const char* bytes, int32 numBytes) {
    if (numBytes < 1 || !bytes)
        return;
    if (scene == scEntry)
        EntryKeyDown(bytes[0]);
    else if (scene >= scQuestion && scene <= scAnswerTime)
        BattleKeyDown(bytes[0]);
}

TQAndA* TKWIZORAView::Question(int32 index) {
    return static_cast<TQAndA*>(qAndAs.ItemAt(index));
}
