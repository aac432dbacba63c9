// The program as a person starts it: settings read before the window, written at quit in
// the program's own layout; the window, its menus and the application's commands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "app/KWIZORAApp.h"
#include "game/KWIZORAView.h"
#include "game/Records.h"
#include "game/SoundSet.h"
#include "platform/MediaKit.h"
#include "platform/testing/Testing.h"
#include "questions/CvtWin.h"
#include "tests/support/TestUtil.h"
#include "views/KWIZORAWin.h"

using namespace testing_seams;

namespace {

// The file a run with untouched settings writes at quit. Tests compare it byte for byte, so key
// order, spacing and blank lines are all part of what is checked. It ends with a blank line, which
// lets a test append the text of an optional section directly.
const char* const kDefaultFile = "; ＫＷＩＺＯＲＡ 情報記録ファイル\n"
                                 "\n"
                                 "[ Preferences ]\n"
                                 "QAndAFile = Default.kqb\n"
                                 "BattleQueses = 30\n"
                                 "DecideKey = AaHh*:55\n"
                                 "UpKey = QqYy`@88\n"
                                 "DownKey = ZzNn_\\22\n"
                                 "\n"
                                 "[ ExitStates ]\n"
                                 "Left = 10\n"
                                 "Top = 30\n"
                                 "ManualPlayer0 = 1\n"
                                 "ComLevel0 = 1\n"
                                 "ManualPlayer1 = 1\n"
                                 "ComLevel1 = 1\n"
                                 "ManualPlayer2 = 1\n"
                                 "ComLevel2 = 1\n"
                                 "ManualPlayer3 = 1\n"
                                 "ComLevel3 = 1\n"
                                 "\n";

// Runs the application against a settings folder of its own. A test calls Settings first if it
// needs a file, then Start, and reads the written file only after Stop, because the settings reach
// the disk at quit.
class AppTest : public ::testing::Test {
protected:
    // Declared first because the initialisers of xdg and ini use it; being destroyed last, the
    // folder also outlasts the environment setting that points into it.
    tu::TempDir dir;
    tu::EnvGuard xdg{"XDG_CONFIG_HOME", (dir / "cfg").c_str()};
    std::string ini = dir / "cfg/TOBARU/KWIZORA.ini";
    TKWIZORAApp* app = nullptr;

    // The settings live in globals, and a key missing from the file leaves its global as it was,
    // so without this reset one test's values would show up in the next. It has to happen before
    // Start, which reads the file over these defaults.
    void SetUp() override {
        gxCustomSet = TCustomSet();
        gxExitState = TExitState();
        gxSoundSet = TSoundSet();
        mkdir((dir / "appdir").c_str(), 0755);
        SetAppDirectory((dir / "appdir").c_str());
        RecordedAlerts().clear();
        SetAlertResponder([](const AlertRecord&) { return 0; });
    }
    // A failed ASSERT leaves the test with the application still running, so it is stopped here
    // while the temporary folder exists. Stop sets app to null, which keeps a test that stopped by
    // itself from being stopped twice.
    void TearDown() override {
        if (app)
            Stop();
        SetAppDirectory(nullptr);
        SetScreenFrames({}); // also when a test stopped half-way
    }
    // mkdir makes one level at a time, hence two calls. Their results are ignored because the
    // folders already exist when a table test calls this again for its next row.
    void Settings(const std::string& text) {
        mkdir((dir / "cfg").c_str(), 0755);
        mkdir((dir / "cfg/TOBARU").c_str(), 0755);
        tu::write_file(ini, text);
    }
    void Start() { app = new TKWIZORAApp(); }
    // What the desktop's quit does: both windows go, then the settings are written.
    void Stop() {
        // Posting only queues the request; the windows close while DrainAll runs the messages, so
        // the application must not be deleted before that.
        app->PostMessage(B_QUIT_REQUESTED);
        DrainAll();
        EXPECT_EQ(app->MainWindow(), nullptr) << "both windows are gone once it agreed to quit";
        delete app;
        app = nullptr;
    }
    std::string LastAlert() { return RecordedAlerts().empty() ? "" : RecordedAlerts().back().text; }
};

TEST_F(AppTest, FirstRunMakesTheFolderAndWritesTheDefaults) {
    Start();
    struct stat st;
    EXPECT_EQ(stat((dir / "cfg/TOBARU").c_str(), &st), 0)
        << "made when the settings are looked for";
    // Starting makes the folder but no file, so the file compared after Stop can only come from
    // the quit.
    EXPECT_FALSE(tu::exists(ini));
    EXPECT_EQ(gxCustomSet.battleQueses, 30);
    EXPECT_STREQ(gxCustomSet.qAndAFile, "Default.kqb");
    Stop();
    EXPECT_EQ(tu::read_file(ini), kDefaultFile);
}

TEST_F(AppTest, PartialFileChangesOnlyWhatItHoldsAndIsRewrittenWhole) {
    Settings("[Preferences]\nBattleQueses=10\n");
    Start();
    EXPECT_EQ(gxCustomSet.battleQueses, 10);
    EXPECT_STREQ(gxCustomSet.decideKey, "AaHh*:55");
    Stop();
    std::string expect = kDefaultFile;
    // 17 is the length of "BattleQueses = 30", and the new text is as long, so the rest of the
    // expected file stays as it is. Keys and sections missing from the user's file are expected
    // with their defaults.
    expect.replace(expect.find("BattleQueses = 30"), 17, "BattleQueses = 10");
    EXPECT_EQ(tu::read_file(ini), expect);
}

// The file is rewritten from the known settings and not edited in place, so the user's comment,
// the foreign section and the unknown key are all gone after one run, while a known key returns in
// its standard spelling.
TEST_F(AppTest, NamesInAnyCaseAndUnknownKeysDropped) {
    Settings(
        "; a note of the user\n[other]\nx = 1\n[preferences]\nbattlequeses = 7\nColour = red\n");
    Start();
    EXPECT_EQ(gxCustomSet.battleQueses, 7);
    Stop();
    std::string text = tu::read_file(ini);
    EXPECT_EQ(text.find("other"), std::string::npos);
    EXPECT_EQ(text.find("Colour"), std::string::npos);
    EXPECT_EQ(text.find("a note"), std::string::npos);
    EXPECT_NE(text.find("BattleQueses = 7\n"), std::string::npos);
    EXPECT_EQ(tu::lines_of(text).size(), 21u) << "21 lines, the last one empty";
}

TEST_F(AppTest, ValuesThatDoNotFitAreCutOrIgnored) {
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "あ"; // 300 bytes
    Settings("[Preferences]\nQAndAFile = " + longName +
             "\nBattleQueses = many\nDecideKey = ABCDEFGHIJ\n"
             "[ExitStates]\nManualPlayer0 = 0\nComLevel0 = 9\nManualPlayer1 = 1\nComLevel1 = 6\n"
             "ManualPlayer2 = 0\nComLevel2 = -3\n");
    Start();
    // Each character takes 3 bytes, so the 255 bytes kept are exactly 85 whole characters of the
    // 100.
    EXPECT_EQ(std::string(gxCustomSet.qAndAFile), longName.substr(0, 255))
        << "cut at a character boundary";
    EXPECT_EQ(gxCustomSet.battleQueses, 30) << "not a number: unchanged";
    // Ten letters are given and eight kept, the same length as the default key text.
    EXPECT_STREQ(gxCustomSet.decideKey, "ABCDEFGH");
    // ManualPlayer decides how the level is read. With 0 the seat is a computer's, so 9 becomes 5
    // and -3 becomes 1; with 1 it is a person's, and 6 stays although it lies outside 1-5.
    EXPECT_EQ(gxExitState.comLevel[0], 5) << "a computer's level is brought into 1-5";
    EXPECT_EQ(gxExitState.comLevel[1], 6) << "a person's is kept";
    EXPECT_EQ(gxExitState.comLevel[2], 1);
    Stop();
}

TEST_F(AppTest, WindowPositionIsRestoredAndSaved) {
    Settings("[ExitStates]\nLeft = 123\nTop = 77\n");
    Start();
    TKWIZORAWin* win = app->MainWindow();
    EXPECT_EQ(win->Frame().left, 123);
    EXPECT_EQ(win->Frame().top, 77);
    // Moved after the start, so the file must show where the window is at quit and not the 123 and
    // 77 that were read.
    win->MoveTo(200, 150);
    Stop();
    std::string text = tu::read_file(ini);
    EXPECT_NE(text.find("Left = 200\nTop = 150\n"), std::string::npos) << text;
}

// A corner on a screen is kept exactly, however little of the window it shows; one that
// leaves no title bar to take hold of places the window as the converter window is placed.
// The frame stays the game's size whatever the corner, and what the window ends at is saved.
TEST_F(AppTest, SavedCornerKeptOnAScreenOrBroughtBack) {
    // Rectangle edges are inclusive: 0 to 1023 is a screen 1024 pixels wide. The second screen
    // starts at 1024, directly beside it.
    const BRect main(0, 0, 1023, 767);
    const std::vector<BRect> one = {main};
    const std::vector<BRect> two = {main, BRect(1024, 0, 2943, 1079)};
    // A marker and not a coordinate: the real value depends on the menu bar's height, known only
    // once the window exists. No row expects a top of -1, so it cannot be mistaken for one.
    constexpr float kBottom = -1; // as low as the screen takes it: its bottom less 5
    struct Row {
        const char* what;
        const char* settings; // null: no file, the corner is preset
        // A reference, so the vectors one and two have to outlive the table.
        const std::vector<BRect>& screens;
        float left, top;
    } rows[] = {
        {"inside", "Left = 200\nTop = 150\n", one, 200, 150},
        {"partly off the right", "Left = 900\nTop = 100\n", one, 900, 100},
        {"partly off the left", "Left = -600\nTop = 700\n", one, -600, 700},
        {"wholly off the right", "Left = 5000\nTop = 100\n", one, 1023 - 764 - 5, 100},
        {"wholly off the left", "Left = -5000\nTop = 100\n", one, 5, 100},
        {"wholly above", "Left = 100\nTop = -5000\n", one, 100, 24},
        {"wholly below", "Left = 100\nTop = 5000\n", one, 100, kBottom},
        {"on the second screen", "Left = 1500\nTop = 300\n", two, 1500, 300},
        {"on the second screen's place when it is gone", "Left = 1500\nTop = 300\n", one,
         1023 - 764 - 5, 300},
        {"1e38", "Left = 1e38\nTop = 1e38\n", one, 1023 - 764 - 5, kBottom},
        {"-1e38", "Left = -1e38\nTop = -1e38\n", one, 5, 24},
        {"not a number", nullptr, one, 10, 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetScreenFrames(r.screens);
        // The previous row left its corner in this global, and the row without a file would
        // otherwise start from it.
        gxExitState = TExitState();
        if (r.settings) {
            Settings(std::string("[ExitStates]\n") + r.settings);
        } else {
            // The row before wrote a file at its Stop. It has to go, or the corner read from it
            // would replace the NaN preset below.
            unlink(ini.c_str());
            gxExitState.winFrame = BRect(NAN, NAN, NAN, NAN);
        }
        Start();
        TKWIZORAWin* win = app->MainWindow();
        BRect f = win->Frame();
        float h = win->MenuBar()->Frame().Height();
        // Width is the distance between the inclusive edges, so 764 stands for 765 pixels. A
        // window brought back from the right therefore starts at 1023 - 764 - 5 = 254.
        EXPECT_EQ(f.Width(), 764);
        EXPECT_EQ(f.Height(), h + 309);
        EXPECT_EQ(f.left, r.left);
        // With a bar of height 20, the lowest top is 767 - 329 - 5 = 433; the window then ends at
        // 762, 5 above the screen's bottom edge.
        EXPECT_EQ(f.top, r.top == kBottom ? main.bottom - (h + 309) - 5 : r.top);
        Stop();
        std::string text = tu::read_file(ini);
        // Searches for the corner the window really has, so a corner that was brought back must
        // replace the saved one. The casts give the whole numbers the file holds, such as "Left =
        // 254".
        EXPECT_NE(text.find("Left = " + std::to_string(static_cast<int>(f.left)) +
                            "\nTop = " + std::to_string(static_cast<int>(f.top)) + "\n"),
                  std::string::npos)
            << text;
    }
    SetScreenFrames({});
}

TEST_F(AppTest, EmptyQuestionFileNameIsShownInTheBox) {
    // The key is there but has no value, which differs from a missing key: the name becomes empty
    // and does not stay Default.kqb.
    Settings("[Preferences]\nQAndAFile =\n");
    Start();
    EXPECT_STREQ(gxCustomSet.qAndAFile, "");
    ASSERT_EQ(RecordedAlerts().size(), 1u);
    EXPECT_EQ(LastAlert(), std::string(alert_caption()) +
                               "\n\n問題ファイルを開けません：\n\"\"（ファイル名が空です）");
    EXPECT_EQ(RecordedAlerts().back().type, B_WARNING_ALERT);
    Stop();
}

TEST_F(AppTest, PlayersChosenOnTheEntryScreenAreSaved) {
    Start();
    TKWIZORAView* game = app->MainWindow()->GameView();
    DrainAll();
    // Seat 1 starts as a person, so the first press turns it into a computer and the second raises
    // its level. Both show in the file as ManualPlayer0 = 0 and ComLevel0 = 2.
    game->EntryKeyDown('a'); // player 1: computer level 1
    game->EntryKeyDown('a'); // level 2
    Stop();
    std::string text = tu::read_file(ini);
    EXPECT_NE(text.find("ManualPlayer0 = 0\nComLevel0 = 2\n"), std::string::npos) << text;
}

TEST_F(AppTest, HelpAboutAndConverterCommands) {
    Start();
    BMessenger msgr(app);
    msgr.SendMessage(kMsgMenuHelp);
    // Sending only queues the command; the alert is recorded once the queue has been run, so each
    // check below follows a DrainAll.
    DrainAll();
    std::string caption = alert_caption();
    // SetUp leaves the application folder empty, so there is no help page to open and the alert
    // names the path that was tried.
    EXPECT_EQ(LastAlert(),
              caption + "\n\nヘルプを表示できません：\n" + dir.path() + "/appdir/KWIZORA.htm");
    EXPECT_EQ(RecordedAlerts().back().type, B_WARNING_ALERT);

    msgr.SendMessage(B_ABOUT_REQUESTED);
    DrainAll();
    EXPECT_EQ(LastAlert(), caption + "\n\nＫＷＩＺＯＲＡ    Ver 2.52\n" + gcCright);
    EXPECT_EQ(RecordedAlerts().back().buttons, std::vector<std::string>{"ＯＫ"});

    msgr.SendMessage(kMsgMenuConv);
    DrainAll();
    TCvtWin* cvt = app->ConverterWindow();
    ASSERT_NE(cvt, nullptr);
    EXPECT_FALSE(cvt->IsHidden());
    msgr.SendMessage(kMsgMenuConv);
    DrainAll();
    // Comparing pointers shows that the second command reused the window instead of making
    // another.
    EXPECT_EQ(app->ConverterWindow(), cvt) << "one converter window";
    cvt->Hide();
    msgr.SendMessage(kMsgMenuConv);
    DrainAll();
    EXPECT_FALSE(cvt->IsHidden()) << "shown again after it was hidden";
    Stop();
}

TEST_F(AppTest, WindowSizeAndMenus) {
    // The saved frame is just 1 wide and 1 high on purpose: its corner must be used and its size
    // ignored.
    gxExitState.winFrame = BRect(50, 60, 51, 61);
    Start();
    TKWIZORAWin* win = app->MainWindow();
    float h = win->MenuBar()->Frame().Height();
    EXPECT_GT(h, 10);
    EXPECT_EQ(win->Bounds(), BRect(0, 0, 764, h + 309)) << "765 wide, h + 310 high";
    // The view starts one below the bar's last row and ends at h + 309, so it is 309 pixels high.
    // That is the height the size tests scale; the bar is counted apart.
    EXPECT_EQ(win->GameView()->Frame(), BRect(0, h + 1, 764, h + 309));
    EXPECT_EQ(win->Frame().left, 50);
    EXPECT_STREQ(win->Title(), "ＫＷＩＺＯＲＡ");

    // A null label stands for a separator, whose other two fields are not looked at.
    struct Item {
        const char* label;
        uint32 what;
        BHandler* target;
    };
    BHandler* game = win->GameView();
    // The target matters as much as the code: the same menu sends some commands to the window,
    // others to the application or the game view. The codes are written out as literals, so a
    // changed constant fails here.
    const std::vector<std::vector<Item>> menus = {
        {{"N・最初から始める", 'new', game},
         {nullptr, 0, nullptr},
         {"Q・終了", B_QUIT_REQUESTED, win}},
        {{"C・コンバート", 'conv', app},
         {nullptr, 0, nullptr},
         {"S・標準の大きさ", 'scal', win},
         {"M・1.5倍の大きさ", 'scal', win},
         {"L・2倍の大きさ", 'scal', win},
         {"X・3倍の大きさ", 'scal', win},
         {"F・全画面表示（F11、Escで戻る）", 'full', win},
         {"K・キーとコントローラーの設定", 'kset', win},
         {"P・設定", 'sets', app},
         {"U・音を消す", 'mute', win},
         {"W・スマホで参加", 'phon', app}},
        {{"H・ヘルプ", 'help', app},
         {"J・作者のホームページへ", 'aweb', app},
         {nullptr, 0, nullptr},
         {"Q・問題ファイルの情報", 'qinf', game},
         {nullptr, 0, nullptr},
         {"A・バージョン情報", B_ABOUT_REQUESTED, app}},
    };
    const char* titles[] = {"G・ゲーム", "T・ツール", "H・ヘルプ"};
    BMenuBar* bar = win->MenuBar();
    ASSERT_EQ(bar->CountItems(), 3);
    for (int m = 0; m < 3; ++m) {
        BMenu* menu = bar->SubmenuAt(m);
        EXPECT_STREQ(menu->Name(), titles[m]);
        // An ASSERT, because the loop below indexes the menu by the table's size and would
        // otherwise ask for items that do not exist.
        ASSERT_EQ(menu->CountItems(), static_cast<int32>(menus[m].size()));
        for (size_t i = 0; i < menus[m].size(); ++i) {
            BMenuItem* item = menu->ItemAt(static_cast<int32>(i));
            const Item& want = menus[m][i];
            if (!want.label) {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_STREQ(item->Label(), want.label);
            EXPECT_EQ(item->Message()->what, want.what);
            EXPECT_EQ(item->Target(), want.target) << want.label;
            EXPECT_EQ(item->Shortcut(), 0) << want.label;
        }
    }

    // The information box comes from the game controller, in any scene.
    bar->SubmenuAt(2)->ItemAt(3)->Invoke();
    DrainAll();
    // A result of 0 means the alert begins with this text. What follows the title heading comes
    // from the question file and is left unchecked.
    EXPECT_EQ(
        LastAlert().find(
            std::string(alert_caption()) +
            "\n\n問題ファイルの情報 ===============\nファイル名：\n　Default.kqb\nタイトル："),
        0u)
        << LastAlert();

    // "Q・終了" closes the window, which asks the application to quit.
    bar->SubmenuAt(0)->ItemAt(2)->Invoke();
    DrainAll();
    // The closing window has stored its frame by now, so the right edge is the real 814 and no
    // longer the preset 51.
    EXPECT_EQ(gxExitState.winFrame.left, 50);
    EXPECT_EQ(gxExitState.winFrame.right, 50 + 764);
    // The quit closed the window but did not free the application object, so Stop is still needed
    // to delete it and write the settings.
    Stop();
}

} // namespace

namespace {

// The tool menu's size items follow the window's scales; the fifth is full screen.
BMenuItem* size_item(TKWIZORAWin* win, int i) {
    // The converter item and a separator come first, so size 0 is item 2 and size 3 is item 5;
    // index 4 would give full screen at item 6. Adding an item above them shifts every size.
    return win->MenuBar()->SubmenuAt(1)->ItemAt(2 + i);
}

// Each size makes the window exactly round(765 f) by the bar and round(309 f) pixels, and
// going back to the standard size leaves the settings file as it was without one.
TEST_F(AppTest, SizesFromTheToolMenu) {
    gxExitState.winFrame = BRect(20, 40, 21, 41);
    Start();
    TKWIZORAWin* win = app->MainWindow();
    // The bar's height in pixels, one more than the distance between its edges. It is added
    // unscaled to the expected heights because only the view below it grows.
    const int bar = static_cast<int>(win->MenuBar()->Frame().Height()) + 1;
    const BRect bounds = win->Bounds();
    // Ends with 0, the standard size, so that the file written at Stop must have no screen section
    // although other sizes were in use before.
    for (int i : {1, 2, 3, 0}) {
        float f = kWindowScales[i];
        SCOPED_TRACE("scale " + std::to_string(f));
        size_item(win, i)->Invoke();
        DrainAll();
        EXPECT_FLOAT_EQ(win->Scale(), f);
        BRect frame = win->Frame();
        // At 1.5 the exact size is 1147.5 by 463.5, which std::round takes away from zero to 1148
        // and 464.
        EXPECT_EQ(frame.Width() + 1, std::round(765 * f));
        EXPECT_EQ(frame.Height() + 1, bar + std::round(309 * f));
        EXPECT_EQ(frame.LeftTop(), BPoint(20, 40)) << "the corner stays";
        // Frame is in screen pixels and grows, while Bounds stays in the views' own units, so
        // drawing and layout need not know the scale.
        EXPECT_EQ(win->Bounds(), bounds) << "the views keep their coordinates";
        EXPECT_EQ(gxExitState.scale, f);
    }
    Stop();
    std::string expect = kDefaultFile;
    expect.replace(expect.find("Left = 10\nTop = 30"), 18, "Left = 20\nTop = 40");
    EXPECT_EQ(tu::read_file(ini), expect) << "no section at the standard size";
}

// A size is offered only when the whole window fits the screen it is on; the one in use
// is marked, and none while in full screen.
TEST_F(AppTest, SizesThatDoNotFitTheScreenAreDisabled) {
    gxExitState.winFrame = BRect(0, 30, 1, 31);
    Start();
    TKWIZORAWin* win = app->MainWindow();
    const float bar = win->MenuBar()->Frame().Height() + 1;
    struct Row {
        const char* what;
        float width, height; // in pixels
        bool enabled[4];
    } rows[] = {
        {"1024 x 768", 1024, 768, {true, false, false, false}},
        {"1920 x 1080", 1920, 1080, {true, true, true, false}},
        {"3840 x 2160", 3840, 2160, {true, true, true, true}},
        {"just the window at 2", 1530, bar + 618, {true, true, true, false}},
        {"a pixel less wide", 1529, bar + 618, {true, true, false, false}},
        {"a pixel less high", 1530, bar + 617, {true, true, false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetScreenFrames({BRect(0, 0, r.width - 1, r.height - 1)});
        // Called directly because no menu is opened here; this is the call that brings the enabled
        // states and marks up to date.
        win->MenusBeginning();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(size_item(win, i)->IsEnabled(), r.enabled[i]) << "item " << i;
    }
    SetScreenFrames({BRect(0, 0, 3839, 2159)});
    BMenuItem* full = win->MenuBar()->SubmenuAt(1)->ItemAt(6);
    // The window starts at size 0 and each choice differs from the one before, so the mark has to
    // move every time.
    for (int chosen : {2, 1, 3, 0}) {
        size_item(win, chosen)->Invoke();
        DrainAll();
        win->MenusBeginning();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(size_item(win, i)->IsMarked(), i == chosen) << chosen << ": item " << i;
        EXPECT_FALSE(full->IsMarked());
    }
    full->Invoke();
    DrainAll();
    ASSERT_TRUE(win->IsFullScreen());
    win->MenusBeginning();
    EXPECT_TRUE(full->IsMarked());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(size_item(win, i)->IsMarked()) << "item " << i;
    // A size from the menu leaves full screen.
    size_item(win, 1)->Invoke();
    DrainAll();
    EXPECT_FALSE(win->IsFullScreen());
    EXPECT_FLOAT_EQ(win->Scale(), 1.5f);
    Stop();
    SetScreenFrames({});
}

// The section is written after the others, only when it holds something but the defaults;
// what it holds comes back at the next start. A quit in full screen keeps the windowed corner.
TEST_F(AppTest, ScreenSectionRoundTrips) {
    struct Row {
        // Several rows give one key only or use small letters. The written section still holds
        // both keys in standard spelling, the missing one with its default.
        const char* section; // as the player left it in the file
        float scale;
        bool fullScreen;
        const char* written;
    } rows[] = {
        {"[ Screen ]\nScale = 2\n", 2, false, "[ Screen ]\nScale = 2\nFullScreen = 0\n\n"},
        {"[screen]\nscale = 1.5\nfullscreen = 1\n", 1.5, true,
         "[ Screen ]\nScale = 1.5\nFullScreen = 1\n\n"},
        {"[ Screen ]\nFullScreen = 1\n", 1, true, "[ Screen ]\nScale = 1\nFullScreen = 1\n\n"},
        {"[ Screen ]\nScale = 3\nFullScreen = 0\n", 3, false,
         "[ Screen ]\nScale = 3\nFullScreen = 0\n\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.section);
        gxExitState = TExitState();
        Settings(std::string("[ExitStates]\nLeft = 60\nTop = 70\n") + r.section);
        Start();
        TKWIZORAWin* win = app->MainWindow();
        EXPECT_EQ(win->IsFullScreen(), r.fullScreen);
        // In full screen the window's scale is not compared with the row. The windowed scale is
        // checked further down instead, through the written file and gxExitState.scale.
        if (!r.fullScreen) {
            EXPECT_FLOAT_EQ(win->Scale(), r.scale);
        }
        // Expected in full screen as well, where Frame must still report the windowed corner,
        // since that is what gets saved.
        EXPECT_EQ(win->Frame().LeftTop(), BPoint(60, 70));
        Stop();
        std::string expect = kDefaultFile;
        expect.replace(expect.find("Left = 10\nTop = 30"), 18, "Left = 60\nTop = 70");
        EXPECT_EQ(tu::read_file(ini), expect + r.written);
        // As written, it reads back the same.
        gxExitState = TExitState();
        // The globals were just set back to their defaults, so what this second start shows can
        // only have come from the file.
        Start();
        EXPECT_EQ(app->MainWindow()->IsFullScreen(), r.fullScreen);
        EXPECT_EQ(gxExitState.scale, r.scale);
        EXPECT_EQ(app->MainWindow()->Frame().LeftTop(), BPoint(60, 70));
        Stop();
        EXPECT_EQ(tu::read_file(ini), expect + r.written);
    }
}

// A scale that is not one of the menu's sizes, or not a number, is the standard size, and a
// full-screen value other than 0 or 1 changes nothing; the file is then written without the
// section.
TEST_F(AppTest, UnknownScreenValuesReadAsTheStandardSize) {
    // One bad value per run. 2.7 lies between two sizes and is not moved to the nearer one; "abc"
    // and "yes" do not begin with a number, so the default stays; the others are numbers outside
    // the accepted ones, nan and inf included.
    for (const char* value :
         {"Scale = 2.7", "Scale = abc", "Scale = 0", "Scale = -2", "Scale = 1e9", "Scale = nan",
          "Scale = inf", "Scale =", "Scale = 0.5", "FullScreen = 2", "FullScreen = yes"}) {
        SCOPED_TRACE(value);
        gxExitState = TExitState();
        Settings(std::string("[ Screen ]\n") + value + "\n");
        Start();
        TKWIZORAWin* win = app->MainWindow();
        EXPECT_FALSE(win->IsFullScreen());
        EXPECT_FLOAT_EQ(win->Scale(), 1);
        EXPECT_EQ(win->Frame().Width(), 764);
        Stop();
        EXPECT_EQ(tu::read_file(ini), kDefaultFile);
    }
}

} // namespace

namespace {

// Sound's section follows the others, only when something differs from on, 70 and no reveal
// tick; what it holds reaches the sound output at the start and comes back as written.
TEST_F(AppTest, SoundSectionRoundTrips) {
    struct Row {
        const char* section;
        int32 volume;
        bool muted, revealTick;
        const char* written; // null: no section
    } rows[] = {
        {"[ Sound ]\nVolume = 70\nMuted = 0\n", 70, false, false, nullptr},
        {"[ Sound ]\nVolume = 35\n", 35, false, false,
         "[ Sound ]\nVolume = 35\nMuted = 0\nRevealTick = 0\n\n"},
        {"[sound]\nmuted = 1\n", 70, true, false,
         "[ Sound ]\nVolume = 70\nMuted = 1\nRevealTick = 0\n\n"},
        {"[ Sound ]\nRevealTick = 1\nVolume = 0\n", 0, false, true,
         "[ Sound ]\nVolume = 0\nMuted = 0\nRevealTick = 1\n\n"},
        {"[ Sound ]\nVolume = 250\n", 100, false, false,
         "[ Sound ]\nVolume = 100\nMuted = 0\nRevealTick = 0\n\n"},
        {"[ Sound ]\nVolume = -4\nMuted = yes\n", 0, false, false,
         "[ Sound ]\nVolume = 0\nMuted = 0\nRevealTick = 0\n\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.section);
        gxSoundSet = TSoundSet();
        Settings(r.section);
        Start();
        EXPECT_EQ(gxSoundSet.volume, r.volume);
        EXPECT_EQ(gxSoundSet.muted, r.muted);
        EXPECT_EQ(gxSoundSet.revealTick, r.revealTick);
        // The sound output keeps its own volume and mute state, so right settings alone would not
        // show that they were passed on.
        EXPECT_EQ(sound_volume(), r.volume) << "handed to the sound output";
        EXPECT_EQ(sound_muted(), r.muted);
        Stop();
        std::string expect = std::string(kDefaultFile) + (r.written ? r.written : "");
        EXPECT_EQ(tu::read_file(ini), expect);
        gxSoundSet = TSoundSet();
        // A run with nothing changed in between, started from fresh defaults: reading and writing
        // must give the same file again.
        Start();
        Stop();
        EXPECT_EQ(tu::read_file(ini), expect) << "read back as written";
    }
    // The output's state outlives the application and SetUp resets only gxSoundSet, so volume and
    // mute are put back by hand for the tests that follow.
    set_sound_volume(70);
    set_sound_muted(false);
}

// The tool menu's item mutes and unmutes at once, is marked while muted, and is kept.
TEST_F(AppTest, MuteFromTheToolMenu) {
    Start();
    TKWIZORAWin* win = app->MainWindow();
    BMessenger msgr(win);
    msgr.SendMessage(kMsgMenuMute);
    DrainAll();
    EXPECT_TRUE(gxSoundSet.muted);
    EXPECT_TRUE(sound_muted());
    // The mark is brought up to date when the menus begin and not when the command arrives, so it
    // has to be asked for before it is checked.
    win->MenusBeginning();
    BMenu* tool = win->MenuBar()->SubmenuAt(1);
    BMenuItem* mute = nullptr;
    // Finds the item by its command and not its place, so reordering the menu does not break the
    // test. Separators may have no message, hence the null check.
    for (int32 i = 0; i < tool->CountItems(); ++i)
        if (tool->ItemAt(i)->Message() && tool->ItemAt(i)->Message()->what == kMsgMenuMute)
            mute = tool->ItemAt(i);
    ASSERT_NE(mute, nullptr);
    EXPECT_STREQ(mute->Label(), "U・音を消す");
    EXPECT_TRUE(mute->IsMarked());
    // Cleared so that the check after the key press sees only what that press recorded.
    RecordedSounds().clear();
    win->GameView()->KeyDown("q", 1);
    EXPECT_TRUE(RecordedSounds().empty()) << "a seat changed in silence";
    Stop();
    std::string written = tu::read_file(ini);
    // The two leading line feeds check that a blank line parts the section from the one before it.
    EXPECT_NE(written.find("\n\n[ Sound ]\nVolume = 70\nMuted = 1\nRevealTick = 0\n\n"),
              std::string::npos)
        << written;
    Start();
    EXPECT_TRUE(sound_muted());
    BMessenger(app->MainWindow()).SendMessage(kMsgMenuMute);
    DrainAll();
    EXPECT_FALSE(sound_muted());
    app->MainWindow()->GameView()->KeyDown("q", 1);
    // The same key as in the muted run, so that silence was due to muting and not to a key without
    // a sound. The list was last cleared before that run, so exactly one entry also means nothing
    // else was recorded since.
    EXPECT_EQ(RecordedSounds(), std::vector<std::string>{"seat"});
    Stop();
    EXPECT_EQ(tu::read_file(ini).find("[ Sound ]"), std::string::npos)
        << "unmuted is the default again";
}

} // namespace
