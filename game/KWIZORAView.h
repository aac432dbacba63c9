// The game controller: a view below the main window's menu bar that holds the players, the
// question set and the scene machine, and owns the views of the current screen.
#pragma once
#include "game/Records.h"
#include "platform/InterfaceKit.h"
#include "questions/QAndAs.h"

#include <vector>

class TBottomMsgView;
class TEntryPlayerView;
class TEntryPptView;
class TOptionView;
class TPlayerView;
class TQuesView;
class TTimeBarView;

constexpr uint32 kMsgMenuNew = 'new';
constexpr uint32 kMsgMenuQuesInfo = 'qinf';

class TKWIZORAView : public BView {
public:
    explicit TKWIZORAView(BRect frame);
    ~TKWIZORAView() override;

    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void Pulse() override;

    // Scene machine
    void InitVar();
    void StoreVar();
    void ChangeScene(TScene s);
    void ChangeSceneRqtd(BMessage* m);
    void MenuNewClicked();
    void MenuQuesInfoClicked();
    void StartBattlePulse(BView* v);
    void StopAllBattlePulse();
    void CreateEntryView();
    void DestroyEntryView();
    void CreateBattleView();
    void DestroyBattleView();

    // Entry screen keys
    void EntryKeyDown(char ch);
    // While a window of the game's settings is open (hold true) a battle does not start:
    // Space or Enter brings that window to the front instead.
    void HoldStart(BWindow* window, bool hold);
    bool StartHeld() const;
    // Loads the named question file in place of the current set, as at start; false (and
    // the loader's box) when it holds no question.
    bool LoadQAndAs(const char* name);

    // Battle rules
    void ReadyBattle();
    void ReadyQues();
    void SelectQues();
    void BattleKeyDown(char ch);
    void DecideAns(int player);
    void CorrectAns(int player);
    void WrongAns(int player);
    int LostScore(int player);
    void AddRestTurn(int player, int n);
    int TopPlayer();

    // Prizes
    void SelectPrize();
    void GetPrize(int player);
    void PerformRightAwayPrize(int player, int prize);
    // Counts down a held prize when a question is prepared.
    void CountDownPrize(int player);
    // The held prize's effect on its holder's correct answer; returns the message.
    BString PerformHeldPrize(int player, int32& gain);

    // Computer players
    void DecideComAction();
    void ActCom();

    // Read access for tests and the main window.
    TScene Scene() const { return scene; }
    TPlayerInfo& Player(int i) { return playerInfo[i]; }
    TComAction& ComAction(int i) { return comAction[i]; }
    TQAndAs& QAndAs() { return qAndAs; }
    int32 CurQues() const { return curQues; }
    int32 OfferedPrize() const { return prize; }
    int32 QuesCount() const { return quesCount; }
    int32 Wait() const { return wait; }
    const TWrongInfo& WrongInfo() const { return wrongInfo; }
    TBottomMsgView* BottomMsgView() const {
        return scene >= scBattleStart ? bottomMsgView : nullptr;
    }
    TQuesView* QuesView() const { return scene >= scBattleStart ? quesView : nullptr; }
    TOptionView* OptionView() const { return scene >= scBattleStart ? optionView : nullptr; }
    TTimeBarView* TimeBarView() const { return scene >= scBattleStart ? timeBarView : nullptr; }
    TPlayerView* PlayerView(int i) const {
        return scene >= scBattleStart ? playerView[i] : nullptr;
    }
    TEntryPlayerView* EntryPlayerView(int i) const {
        return scene == scEntry ? entryPlayerView[i] : nullptr;
    }
    TEntryPptView* EntryPptView() const { return scene == scEntry ? entryPptView : nullptr; }

private:
    // The player who owns ch in a key string (0-3), or -1.
    static int KeyOwner(const char* keys, char ch);
    TQAndA* Question(int32 index);
    // The answer's form and word in the player's panel, and "<n>" + line at the bottom.
    void ShowVerdict(int player, int32 form, const char* word, const char* line);

    int32 curQues = 0;
    int32 prize = 0;
    int32 quesCount = 0;
    int32 wait = 0;
    TBottomMsgView* bottomMsgView = nullptr;
    TComAction comAction[kPlayers];
    TEntryPlayerView* entryPlayerView[kPlayers] = {};
    TEntryPptView* entryPptView = nullptr;
    TOptionView* optionView = nullptr;
    TPlayerInfo playerInfo[kPlayers];
    TPlayerView* playerView[kPlayers] = {};
    TQAndAs qAndAs;
    TQuesView* quesView = nullptr;
    TScene scene = scNone;
    TTimeBarView* timeBarView = nullptr;
    TWrongInfo wrongInfo;
    // The windows that hold the battle start, and a messenger each to tell they still exist.
    struct Holder {
        BWindow* window;
        BMessenger alive;
    };
    std::vector<Holder> startHolders;
};
