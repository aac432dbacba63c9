// Controllers and the key setup window in the program: a pad plays its seat through the
// window's key path, keeps its seat across unplugging and restarts, and keys are set and
// tested in the setup window and saved in the settings file's own format.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/KWIZORAApp.h"
#include "game/KWIZORAView.h"
#include "game/Random.h"
#include "game/Records.h"
#include "platform/InputKit.h"
#include "platform/testing/Testing.h"
#include "tests/support/TestUtil.h"
#include "views/KWIZORAWin.h"
#include "views/KeySetWin.h"
#include "views/PlayerView.h"

using namespace testing_seams;

namespace {

class PadApp : public ::testing::Test {
protected:
    tu::TempDir dir;
    tu::EnvGuard xdg{"XDG_CONFIG_HOME", (dir / "cfg").c_str()};
    std::string ini = dir / "cfg/TOBARU/KWIZORA.ini";
    TKWIZORAApp* app = nullptr;
    std::vector<int> pads;

    void SetUp() override {
        gxCustomSet = TCustomSet();
        gxExitState = TExitState();
        mkdir((dir / "cfg").c_str(), 0755);
        mkdir((dir / "cfg/TOBARU").c_str(), 0755);
        SetAppDirectory(dir.path().c_str());
        RecordedAlerts().clear();
        SetAlertResponder([](const AlertRecord&) { return 0; });
        SetNumLock(1);
        ScriptTies({});
    }
    void TearDown() override {
        if (app)
            Stop();
        SetAppDirectory(nullptr);
        SetNumLock(-1);
        game_random::script_rand({});
    }
    // Twenty questions whose answer is choice 2; `extra` goes after [Preferences].
    void Settings(const std::string& extra = "") {
        std::string set = "KWQA$T1\nテスト\nTOBARU\n";
        for (int k = 0; k < 20; ++k)
            set += "Q" + std::to_string(k) + "\nA\nB\nC\nD\n2\n";
        tu::write_file(dir / "set.kqt", set);
        tu::write_file(ini, "[Preferences]\nQAndAFile = " + (dir / "set.kqt") +
                                "\nBattleQueses = 2\n" + extra);
    }
    void Start() {
        app = new TKWIZORAApp();
        DrainAll();
    }
    void Stop() {
        for (int p : pads)
            DetachVirtualPad(p);
        pads.clear();
        app->PostMessage(B_QUIT_REQUESTED);
        DrainAll();
        delete app;
        app = nullptr;
    }
    TKWIZORAWin* Win() { return app->MainWindow(); }
    TKWIZORAView* Game() { return Win()->GameView(); }
    int Attach(const char* name) {
        int p = AttachVirtualPad(true, name);
        EXPECT_GE(p, 0);
        pads.push_back(p);
        PumpControllers();
        DrainAll();
        return p;
    }
    void Detach(int p) {
        DetachVirtualPad(p);
        pads.erase(std::find(pads.begin(), pads.end(), p));
        PumpControllers();
        DrainAll();
    }
    void Tap(int pad, int button) {
        SetPadButton(pad, button, true);
        PumpControllers();
        DrainAll();
        SetPadButton(pad, button, false);
        PumpControllers();
        DrainAll();
    }
    TKeySetWin* OpenKeySet() {
        Win()->PostMessage(kMsgMenuKeySet);
        DrainAll();
        return Win()->KeySetWin();
    }
    void Seat(TKeySetWin* w, int32 seat) {
        BMessage m(kMsgKeySetSeat);
        m.AddInt32("seat", seat);
        w->PostMessage(&m);
        DrainAll();
    }
    void Press(BWindow* w, char c, uint32 mods = 0) {
        SendKeyAt(w, c, 0, mods);
        DrainAll();
    }
};

TEST_F(PadApp, APadPlaysItsSeatInABattleAcrossUnplugging) {
    Settings();
    Start();
    int pad = Attach("Pad A");
    // On the entry screen its Decide steps the seat as the seat's key does, and back.
    for (int i = 0; i < 6; ++i)
        Tap(pad, kPadSouth);
    EXPECT_TRUE(Game()->Player(0).manualPlayer);
    EXPECT_EQ(Game()->Player(0).comLevel, 6);
    Tap(pad, kPadSouth);
    EXPECT_FALSE(Game()->Player(0).manualPlayer);
    for (int i = 0; i < 5; ++i)
        Tap(pad, kPadSouth);
    ASSERT_TRUE(Game()->Player(0).manualPlayer);

    // Start acts as Space: the battle starts.
    game_random::script_rand({3});
    Tap(pad, kPadStart);
    ASSERT_EQ(Game()->Scene(), scBattleStart);
    while (Game()->Scene() != scChoice2)
        DeliverPulse(Win());
    Tap(pad, kPadDown);
    EXPECT_EQ(Game()->PlayerView(0)->SelOption(), 1);
    Tap(pad, kPadStart); // nothing in a battle
    EXPECT_EQ(Game()->Scene(), scChoice2);

    // Unplugged, the seat is its keys'; plugged back, the pad's again.
    Detach(pad);
    SendKeyAt(Win(), 'z', 0);
    DrainAll();
    EXPECT_EQ(Game()->PlayerView(0)->SelOption(), 2);
    pad = Attach("Pad A");
    Tap(pad, kPadUp);
    EXPECT_EQ(Game()->PlayerView(0)->SelOption(), 1);
    Tap(pad, kPadSouth); // choice 2 is right
    EXPECT_EQ(Game()->Scene(), scInterval) << "the question was won and ended";
    EXPECT_GT(Game()->Player(0).score, kStartScore);
    Stop();

    // Its seat is kept in a section of its own after the others, and comes back.
    std::string text = tu::read_file(ini);
    size_t section = text.find("[ Controllers ]\nController0 = ");
    ASSERT_NE(section, std::string::npos) << text;
    EXPECT_GT(section, text.find("[ ExitStates ]"));
    EXPECT_NE(text.find("Buttons0 = -1 -1 -1\n", section), std::string::npos) << text;
    tu::write_file(ini, text.replace(text.find("Controller0"), 11, "Controller2")
                            .replace(text.find("Buttons0"), 8, "Buttons2"));
    Start();
    pad = Attach("Pad A");
    Tap(pad, kPadSouth);
    EXPECT_FALSE(Game()->Player(2).manualPlayer) << "the stored seat";
    EXPECT_TRUE(Game()->Player(0).manualPlayer);
}

TEST_F(PadApp, KeysAreSetThroughTheKeyPathAndSavedInTheirOwnFormat) {
    Settings();
    Start();
    TKeySetWin* w = OpenKeySet();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Title(), std::string("キーとコントローラーの設定"));
    // A battle does not start while it is open.
    SendKey(Win(), Key::Space);
    DrainAll();
    EXPECT_EQ(Game()->Scene(), scEntry);

    Seat(w, 1);
    EXPECT_EQ(w->CaptureSeat(), 1);
    // Refused: what starts a battle, what moves, what gives no character.
    struct Refused {
        Key key;
        const char* word;
    } refused[] = {{Key::Space, "スペース"}, {Key::Return, "Enter"}, {Key::Escape, "Esc"},
                   {Key::Tab, "Tab"},        {Key::Up, "矢印"},      {Key::F1, "文字の出ない"}};
    for (const Refused& r : refused) {
        SendKey(w, r.key);
        DrainAll();
        EXPECT_NE(std::string(w->Notice().String()).find(r.word), std::string::npos)
            << w->Notice().String();
        EXPECT_EQ(w->CaptureStep(), 0) << r.word;
    }
    Press(w, 'w');
    Press(w, '7');
    EXPECT_EQ(w->CaptureStep(), 2);
    Press(w, 'R', B_SHIFT_KEY); // a letter fills both cases, Shift or not
    EXPECT_EQ(w->CaptureSeat(), -1) << "done after Down";
    EXPECT_STREQ(gxCustomSet.upKey, "QqWw`@88");
    EXPECT_STREQ(gxCustomSet.decideKey, "Aa77*:55");
    EXPECT_STREQ(gxCustomSet.downKey, "ZzRr_\\22");
    EXPECT_TRUE(w->Warnings().empty());
    // The entry screen shows the new keys, and the seat answers to them.
    SendKeyAt(Win(), 'W', 0);
    DrainAll();
    EXPECT_FALSE(Game()->Player(1).manualPlayer);
    Stop();
    std::string text = tu::read_file(ini);
    EXPECT_NE(text.find("DecideKey = Aa77*:55\nUpKey = QqWw`@88\nDownKey = ZzRr_\\22\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Controllers"), std::string::npos);
}

TEST_F(PadApp, WarningsAndTheDefaults) {
    Settings();
    Start();
    TKeySetWin* w = OpenKeySet();
    ASSERT_NE(w, nullptr);
    SetNumLock(0);
    std::vector<BString> warnings = w->Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_STREQ(warnings[0].String(),
                 "4Ｐのキーは数字です。NumLockがオフなので、上の段の数字キーでだけ押せます。");
    SetNumLock(1);
    EXPECT_TRUE(w->Warnings().empty());

    Seat(w, 2);
    Press(w, 'q');              // seat 1's
    Press(w, '@', B_SHIFT_KEY); // behind Shift on this keyboard
    Press(w, '%', B_SHIFT_KEY);
    warnings = w->Warnings();
    std::vector<std::string> got;
    for (const BString& line : warnings)
        got.push_back(line.String());
    EXPECT_EQ(got,
              (std::vector<std::string>{
                  "3Ｐの上「Q」は1Ｐのキーでもあります。",
                  "3Ｐの決定「@」はShiftが要ります（押す間、他の席の数字・記号が変わります）。",
                  "3Ｐの下「%」はShiftが要ります（押す間、他の席の数字・記号が変わります）。"}));

    w->PostMessage(kMsgKeySetDefaults);
    DrainAll();
    EXPECT_STREQ(gxCustomSet.upKey, "QqYy`@88");
    EXPECT_STREQ(gxCustomSet.decideKey, "AaHh*:55");
    EXPECT_STREQ(gxCustomSet.downKey, "ZzNn_\\22");
    EXPECT_TRUE(w->Warnings().empty());
    w->PostMessage(kMsgKeySetClose);
    DrainAll();
    EXPECT_EQ(Win()->KeySetWin(), nullptr);
    Stop();
    // Keys set back to the defaults leave the file as a default run writes it.
    std::string text = tu::read_file(ini);
    EXPECT_NE(text.find("DecideKey = AaHh*:55\nUpKey = QqYy`@88\nDownKey = ZzNn_\\22\n"),
              std::string::npos);
}

TEST_F(PadApp, APadsButtonsAreChosenForASeat) {
    Settings();
    Start();
    int pad = Attach("Pad A");
    TKeySetWin* w = OpenKeySet();
    ASSERT_NE(w, nullptr);
    Seat(w, 3);
    Tap(pad, kPadUp); // Up: the d-pad
    Tap(pad, kPadUp); // Decide: not a direction
    EXPECT_NE(std::string(w->Notice().String()).find("ボタンを押して"), std::string::npos);
    Tap(pad, kPadStart); // nor Start
    EXPECT_NE(std::string(w->Notice().String()).find("スタート"), std::string::npos);
    Tap(pad, kPadEast);
    Tap(pad, kPadDown);
    EXPECT_EQ(w->CaptureSeat(), -1);
    EXPECT_EQ(BControllers::Default().Attached()[0].seat, 3);
    // Its buttons light the seat's cells while held.
    SetPadButton(pad, kPadEast, true);
    PumpControllers();
    DrainAll();
    EXPECT_TRUE(w->IsLit(3, 1));
    SetPadButton(pad, kPadEast, false);
    PumpControllers();
    DrainAll();
    EXPECT_FALSE(w->IsLit(3, 1));
    w->PostMessage(kMsgKeySetClose);
    DrainAll();
    Tap(pad, kPadEast);
    EXPECT_FALSE(Game()->Player(3).manualPlayer) << "East is the seat's Decide now";
    Tap(pad, kPadSouth);
    EXPECT_EQ(Game()->Player(3).comLevel, 1) << "South is nothing now";
    Stop();
    std::string text = tu::read_file(ini);
    EXPECT_NE(text.find("Buttons3 = -1 1 -1\n"), std::string::npos) << text;
}

TEST_F(PadApp, TheRolloverTestShowsWhatArrivedAndWhatWasLost) {
    Settings();
    Start();
    int pad = Attach("Pad A");
    TKeySetWin* w = OpenKeySet();
    ASSERT_NE(w, nullptr);
    w->PostMessage(kMsgKeySetTest);
    DrainAll();
    // Seat 1 is the pad's; seats 2 and 3 press keys and hold them; seat 4's press is lost.
    SendKeyAt(w, 'h', 0, 0, false);
    SendKeyAt(w, '*', 0, 0, false);
    DrainAll();
    SetPadButton(pad, kPadSouth, true);
    PumpControllers();
    DrainAll();
    EXPECT_TRUE(w->IsLit(1, 1));
    EXPECT_TRUE(w->IsLit(2, 1));
    EXPECT_TRUE(w->IsLit(0, 1));
    EXPECT_FALSE(w->IsLit(3, 1));
    for (int i = 0; i < 10; ++i)
        DeliverPulse(w);
    const std::vector<BString>& lines = w->TestLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(std::string(lines[1].String()).find("1. 2Ｐ　キー「h」　0.0 ms"), std::string::npos)
        << lines[1].String();
    EXPECT_NE(std::string(lines[2].String()).find("2. 3Ｐ　キー「*」"), std::string::npos);
    EXPECT_NE(std::string(lines[3].String()).find("3. 1Ｐ　コントローラー"), std::string::npos);
    EXPECT_STREQ(w->Notice().String(), "届かなかった押下があります：4Ｐの決定が失われました。");
    EXPECT_NE(std::string(lines[4].String()).find("キーボード"), std::string::npos);
    // Let go, the cells go dark.
    SendKeyAt(w, 'h', 0); // its release follows
    DrainAll();
    EXPECT_FALSE(w->IsLit(1, 1));
}

TEST_F(PadApp, TheSetupIsNotOpenedInABattle) {
    Settings();
    Start();
    game_random::script_rand({3});
    SendKey(Win(), Key::Space);
    DrainAll();
    ASSERT_EQ(Game()->Scene(), scBattleStart);
    EXPECT_EQ(OpenKeySet(), nullptr);
    Win()->MenusBeginning();
    BMenu* tool = Win()->MenuBar()->SubmenuAt(1);
    BMenuItem* keySet = nullptr;
    for (int32 i = 0; i < tool->CountItems(); ++i)
        if (tool->ItemAt(i)->Message() && tool->ItemAt(i)->Message()->what == kMsgMenuKeySet)
            keySet = tool->ItemAt(i);
    ASSERT_NE(keySet, nullptr);
    EXPECT_FALSE(keySet->IsEnabled());
}

} // namespace
