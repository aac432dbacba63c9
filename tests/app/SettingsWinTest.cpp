// The settings window: the question file chosen through the file panel or the recent
// files, the battle's length with its range, the big screen; ＯＫ applies and saves,
// キャンセル changes nothing; and the converter's "変換して使う".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "app/KWIZORAApp.h"
#include "game/KWIZORAView.h"
#include "game/Records.h"
#include "platform/testing/Testing.h"
#include "questions/CvtWin.h"
#include "tests/support/TestUtil.h"
#include "views/BattleSettingsGroup.h"
#include "views/KWIZORAWin.h"
#include "views/KeySetWin.h"
#include "views/QuesFileSettingsGroup.h"
#include "views/ScreenSettingsGroup.h"
#include "views/SettingsWin.h"

using namespace testing_seams;

namespace {

// A text-form set of n questions whose title and author are recognisable.
std::string set_text(const std::string& title, int n) {
    std::string text = "KWQA$T1\n" + title + "\n" + title + "の作者\n";
    for (int k = 0; k < n; ++k)
        text += title + "の問題" + std::to_string(k) + "\nA\nB\nC\nD\n1\n";
    return text;
}

class SettingsWinTest : public ::testing::Test {
protected:
    tu::TempDir dir;
    tu::EnvGuard xdg{"XDG_CONFIG_HOME", (dir / "cfg").c_str()};
    std::string ini = dir / "cfg/TOBARU/KWIZORA.ini";
    std::string appdir = dir / "appdir";
    TKWIZORAApp* app = nullptr;

    void SetUp() override {
        gxCustomSet = TCustomSet();
        gxExitState = TExitState();
        while (gxRecentQAndAFiles.CountMRUFs() > 0)
            delete gxRecentQAndAFiles.RemoveMRUF(0);
        mkdir(appdir.c_str(), 0755);
        tu::write_file(appdir + "/Default.kqb", set_text("標準", 40));
        SetAppDirectory(appdir.c_str());
        RecordedAlerts().clear();
        SetAlertResponder([](const AlertRecord&) { return 0; });
    }
    void TearDown() override {
        if (app)
            Stop();
        SetAppDirectory(nullptr);
        SetScreenFrames({});
        while (gxRecentQAndAFiles.CountMRUFs() > 0)
            delete gxRecentQAndAFiles.RemoveMRUF(0);
    }
    std::string Set(const std::string& leaf, const std::string& title, int n) {
        std::string path = dir / leaf;
        tu::write_file(path, set_text(title, n));
        return path;
    }
    void Start() {
        app = new TKWIZORAApp();
        DrainAll();
    }
    void Stop() {
        app->PostMessage(B_QUIT_REQUESTED);
        DrainAll();
        delete app;
        app = nullptr;
    }
    TKWIZORAView* Game() { return app->MainWindow()->GameView(); }
    TSettingsWin* Open() {
        BMessenger(app).SendMessage(kMsgMenuSettings);
        DrainAll();
        return app->SettingsWindow();
    }
    TQuesFileSettingsGroup* FileGroup() { return app->SettingsWindow()->QuesFileGroup(); }
    TBattleSettingsGroup* BattleGroup() {
        return dynamic_cast<TBattleSettingsGroup*>(app->SettingsWindow()->Groups()[1]);
    }
    TScreenSettingsGroup* ScreenGroup() {
        return dynamic_cast<TScreenSettingsGroup*>(app->SettingsWindow()->Groups()[2]);
    }
    void Choose(const std::string& path) {
        FileGroup()->Panel()->Choose({path});
        DrainAll();
    }
    void Press(BButton* button) {
        button->Invoke();
        DrainAll();
    }
    std::string LastAlert() { return RecordedAlerts().empty() ? "" : RecordedAlerts().back().text; }
    std::string Box(const std::string& text) {
        return std::string(alert_caption()) + "\n\n" + text;
    }
    std::vector<std::string> Recent() {
        std::vector<std::string> out;
        for (int32 i = 0; i < gxRecentQAndAFiles.CountMRUFs(); ++i)
            out.push_back(gxRecentQAndAFiles.MRUFAt(i)->Path());
        return out;
    }
};

// Choosing a file through the panel shows its information and the range it allows; a
// count beyond it is refused with the start check's box and the window stays; ＯＫ then
// applies, loads the set into the game and writes the settings file at once.
TEST_F(SettingsWinTest, ChooseAFileAndALengthThenOKSaves) {
    Start();
    TSettingsWin* win = Open();
    ASSERT_NE(win, nullptr);
    EXPECT_FALSE(win->IsHidden());
    EXPECT_STREQ(win->Title(), "設定");
    EXPECT_STREQ(FileGroup()->NameField()->Text(), "Default.kqb") << "as the settings name it";
    EXPECT_STREQ(FileGroup()->ShownTitle(), "標準");
    EXPECT_STREQ(FileGroup()->ShownCount(), "40");
    EXPECT_STREQ(BattleGroup()->RangeText(), "問（このファイルでは 1～36 問）");
    EXPECT_STREQ(BattleGroup()->CountField()->Text(), "30");
    EXPECT_EQ(FileGroup()->Panel()->PanelDirectory(), appdir) << "starts in the game's folder";
    EXPECT_EQ(FileGroup()->Panel()->Title(), "問題ファイルの選択");

    std::string quiz = Set("quiz.kqt", "動物クイズ", 12);
    Choose(quiz);
    EXPECT_STREQ(FileGroup()->NameField()->Text(), quiz.c_str());
    EXPECT_STREQ(FileGroup()->ShownTitle(), "動物クイズ");
    EXPECT_STREQ(FileGroup()->ShownAuthor(), "動物クイズの作者");
    EXPECT_STREQ(FileGroup()->ShownCount(), "12");
    EXPECT_STREQ(BattleGroup()->RangeText(), "問（このファイルでは 1～10 問）");

    for (const char* refused : {"30", "11", "0", "-3", "two", ""}) {
        SCOPED_TRACE(refused);
        RecordedAlerts().clear();
        BattleGroup()->CountField()->SetText(refused);
        Press(win->OKButton());
        EXPECT_EQ(LastAlert(), Box("出題数は1から10の間にして下さい。"));
        EXPECT_EQ(RecordedAlerts().back().type, B_WARNING_ALERT);
        EXPECT_FALSE(win->IsHidden()) << "the window stays open";
        EXPECT_STREQ(gxCustomSet.qAndAFile, "Default.kqb") << "nothing applied";
        EXPECT_FALSE(tu::exists(ini)) << "nothing saved";
    }
    BattleGroup()->CountField()->SetText("10");
    Press(win->OKButton());
    EXPECT_TRUE(win->IsHidden());
    EXPECT_STREQ(gxCustomSet.qAndAFile, quiz.c_str());
    EXPECT_EQ(gxCustomSet.battleQueses, 10);
    EXPECT_EQ(Game()->QAndAs().CountItems(), 12) << "the game plays the new set";
    EXPECT_STREQ(Game()->QAndAs().Title(), "動物クイズ");
    std::string text = tu::read_file(ini);
    EXPECT_NE(text.find("QAndAFile = " + quiz + "\nBattleQueses = 10\n"), std::string::npos)
        << text;
    EXPECT_NE(
        text.find("\n[ RecentFiles ]\nFile0 = " + quiz + "\nFile1 = " + appdir + "/Default.kqb\n"),
        std::string::npos)
        << "the file before it too, to go back to: " << text;
}

// キャンセル (and Escape) changes nothing, saves nothing; the key setup button asks the game
// window and leaves the window open.
TEST_F(SettingsWinTest, CancelChangesNothing) {
    Start();
    for (bool escape : {false, true}) {
        TSettingsWin* win = Open();
        Choose(Set("quiz.kqt", "動物クイズ", 12));
        BattleGroup()->CountField()->SetText("5");
        ScreenGroup()->SizeButton(2)->SetValue(B_CONTROL_ON);
        Press(win->KeysButton());
        EXPECT_FALSE(win->IsHidden());
        if (escape) {
            SendKey(win, Key::Escape);
            DrainAll();
        } else {
            Press(win->CancelButton());
        }
        EXPECT_TRUE(win->IsHidden());
        EXPECT_STREQ(gxCustomSet.qAndAFile, "Default.kqb");
        EXPECT_EQ(gxCustomSet.battleQueses, 30);
        EXPECT_EQ(app->MainWindow()->Scale(), 1);
        EXPECT_EQ(Game()->QAndAs().CountItems(), 40);
        EXPECT_EQ(gxRecentQAndAFiles.CountMRUFs(), 0);
        EXPECT_FALSE(tu::exists(ini));
    }
    // Opened again, it shows the game's settings, not what was cancelled.
    Open();
    EXPECT_STREQ(FileGroup()->NameField()->Text(), "Default.kqb");
    EXPECT_STREQ(BattleGroup()->CountField()->Text(), "30");
    EXPECT_EQ(ScreenGroup()->SizeButton(0)->Value(), B_CONTROL_ON);
    EXPECT_EQ(ScreenGroup()->SizeButton(2)->Value(), B_CONTROL_OFF);
}

// A file that cannot be played shows its box and the previous choice stays, whether it was
// chosen in the panel or typed and confirmed with ＯＫ.
TEST_F(SettingsWinTest, AFileThatDoesNotLoadKeepsThePreviousOne) {
    std::string good = Set("good.kqt", "良い問題", 20);
    tu::write_file(dir / "wrong.kqt", "KWQA$X1\nt\na\n");
    tu::write_file(dir / "none.kqt", "KWQA$T1\nt\na\n");
    std::string one = Set("one.kqt", "一問", 1);
    std::string longName = dir.path() + "/";
    while (longName.size() <= 255)
        longName += "長い名前";
    longName += ".kqt";
    struct Row {
        std::string path, box;
    } rows[] = {
        {dir / "wrong.kqt", "問題ファイルの形式が違います：\n" + dir / "wrong.kqt"},
        {dir / "missing.kqt", "問題ファイルを開けません：\n" + dir / "missing.kqt"},
        {dir / "none.kqt", "問題ファイルの問題数が少すぎます。"},
        {one, "問題ファイルの問題数が少すぎます。"},
        {longName, "問題ファイルの名前が長すぎます（" + std::to_string(longName.size()) +
                       " バイト）。\n255 バイト以内の場所と名前にして下さい：\n" + longName},
    };
    Start();
    TSettingsWin* win = Open();
    Choose(good);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        RecordedAlerts().clear();
        Choose(r.path);
        EXPECT_EQ(LastAlert(), Box(r.box));
        EXPECT_STREQ(FileGroup()->NameField()->Text(), good.c_str()) << "the previous choice";
        EXPECT_STREQ(FileGroup()->ShownTitle(), "良い問題");
        EXPECT_STREQ(BattleGroup()->RangeText(), "問（このファイルでは 1～18 問）");

        // Typed, it is refused at ＯＫ.
        RecordedAlerts().clear();
        FileGroup()->NameField()->SetText(r.path.c_str());
        BattleGroup()->CountField()->SetText("5");
        Press(win->OKButton());
        EXPECT_EQ(LastAlert(), Box(r.box));
        EXPECT_FALSE(win->IsHidden());
        EXPECT_STREQ(gxCustomSet.qAndAFile, "Default.kqb");
        EXPECT_EQ(Game()->QAndAs().CountItems(), 40) << "the game keeps its set";
        FileGroup()->NameField()->SetText(good.c_str());
    }
    Press(win->OKButton());
    EXPECT_TRUE(win->IsHidden());
    EXPECT_STREQ(gxCustomSet.qAndAFile, good.c_str());
}

// The recent files: most recent first, a file chosen again moves to the front, the list
// survives a restart, a file that is gone is marked and can be removed; removing is undone
// by キャンセル and kept by ＯＫ.
TEST_F(SettingsWinTest, RecentFilesInOrderAcrossARestart) {
    std::string a = Set("a.kqt", "Ａ", 10), b = Set("b.kqt", "Ｂ", 10), c = Set("c.kqt", "Ｃ", 10);
    const std::string def = appdir + "/Default.kqb";
    Start();
    for (const std::string& f : {a, b, c, a}) {
        TSettingsWin* win = Open();
        Choose(f);
        BattleGroup()->CountField()->SetText("9");
        Press(win->OKButton());
        ASSERT_TRUE(win->IsHidden());
    }
    EXPECT_EQ(Recent(), (std::vector<std::string>{a, c, b, def}));
    Stop();
    while (gxRecentQAndAFiles.CountMRUFs() > 0)
        delete gxRecentQAndAFiles.RemoveMRUF(0);

    unlink(b.c_str());
    Start();
    EXPECT_EQ(Recent(), (std::vector<std::string>{a, c, b, def})) << "read back in order";
    TSettingsWin* win = Open();
    BListView* list = FileGroup()->RecentList();
    ASSERT_EQ(list->CountItems(), 4);
    EXPECT_EQ(std::string(list->ItemAt(0)), a);
    EXPECT_EQ(std::string(list->ItemAt(2)), "［見つかりません］ " + b);
    EXPECT_FALSE(FileGroup()->RemoveButton()->IsEnabled());

    // Choosing a row takes its file; the missing one says so and keeps the choice.
    list->Select(1);
    DrainAll();
    EXPECT_STREQ(FileGroup()->NameField()->Text(), c.c_str());
    RecordedAlerts().clear();
    list->Select(2);
    DrainAll();
    EXPECT_TRUE(RecordedAlerts().empty()) << "no box for a file known to be gone";
    EXPECT_STREQ(FileGroup()->NameField()->Text(), c.c_str());
    EXPECT_NE(std::string(FileGroup()->ShownTitle()).find("見つかりません"), std::string::npos);
    EXPECT_TRUE(FileGroup()->RemoveButton()->IsEnabled());
    Press(FileGroup()->RemoveButton());
    EXPECT_EQ(list->CountItems(), 3);
    Press(win->CancelButton());
    EXPECT_EQ(Recent().size(), 4u) << "キャンセル keeps the list";

    Open();
    FileGroup()->RecentList()->Select(2);
    DrainAll();
    Press(FileGroup()->RemoveButton());
    Press(win->OKButton());
    EXPECT_EQ(Recent(), (std::vector<std::string>{a, c, def}));
    EXPECT_STREQ(gxCustomSet.qAndAFile, a.c_str()) << "removing changed no choice";
    std::string text = tu::read_file(ini);
    EXPECT_NE(
        text.find("[ RecentFiles ]\nFile0 = " + a + "\nFile1 = " + c + "\nFile2 = " + def + "\n"),
        std::string::npos)
        << text;

    // Choosing the game's own file again names it as the default does.
    Open();
    FileGroup()->RecentList()->Select(2);
    DrainAll();
    EXPECT_STREQ(FileGroup()->NameField()->Text(), "Default.kqb");
}

// Nothing changes under a running battle: the menu item is disabled and its command does
// nothing; while the window is open, Space brings it up instead of starting a battle.
TEST_F(SettingsWinTest, OnlyOnTheEntryScreenAndNoBattleWhileOpen) {
    Start();
    TKWIZORAWin* main = app->MainWindow();
    BMenuItem* item = main->MenuBar()->SubmenuAt(1)->ItemAt(8);
    ASSERT_STREQ(item->Label(), "P・設定");
    main->MenusBeginning();
    EXPECT_TRUE(item->IsEnabled());

    TSettingsWin* win = Open();
    Game()->KeyDown(" ", 1);
    DrainAll();
    EXPECT_EQ(Game()->Scene(), scEntry) << "no battle while the window is open";
    EXPECT_TRUE(Game()->StartHeld());
    // Its key button opens the game window's key and controller setup, not a copy of it.
    ASSERT_EQ(main->KeySetWin(), nullptr);
    Press(win->KeysButton());
    ASSERT_NE(main->KeySetWin(), nullptr);
    EXPECT_FALSE(main->KeySetWin()->IsHidden());
    main->KeySetWin()->PostMessage(B_QUIT_REQUESTED);
    DrainAll();
    Press(win->CancelButton());
    EXPECT_FALSE(Game()->StartHeld());

    Game()->KeyDown(" ", 1);
    DrainAll();
    ASSERT_EQ(Game()->Scene(), scBattleStart);
    main->MenusBeginning();
    EXPECT_FALSE(item->IsEnabled());
    Open();
    EXPECT_TRUE(win->IsHidden()) << "not opened during a battle";
}

// ＯＫ without a change writes exactly the default file; the big-screen options apply as
// the menu's do and are kept in their section.
TEST_F(SettingsWinTest, DefaultsStayByteForByteAndTheScreenApplies) {
    const char* const kDefaultFile = "; ＫＷＩＺＯＲＡ 情報記録ファイル\n\n[ Preferences ]\n"
                                     "QAndAFile = Default.kqb\nBattleQueses = 30\n"
                                     "DecideKey = AaHh*:55\nUpKey = QqYy`@88\nDownKey = ZzNn_\\22\n"
                                     "\n[ ExitStates ]\nLeft = 10\nTop = 30\n"
                                     "ManualPlayer0 = 1\nComLevel0 = 1\nManualPlayer1 = 1\n"
                                     "ComLevel1 = 1\nManualPlayer2 = 1\nComLevel2 = 1\n"
                                     "ManualPlayer3 = 1\nComLevel3 = 1\n\n";
    SetScreenFrames({BRect(0, 0, 1919, 1079)});
    Start();
    TSettingsWin* win = Open();
    EXPECT_FALSE(ScreenGroup()->SizeButton(3)->IsEnabled()) << "x3 does not fit 1080 lines";
    EXPECT_TRUE(ScreenGroup()->SizeButton(2)->IsEnabled());
    Press(win->OKButton());
    EXPECT_EQ(tu::read_file(ini), kDefaultFile);

    Open();
    ScreenGroup()->SizeButton(2)->SetValue(B_CONTROL_ON);
    EXPECT_EQ(ScreenGroup()->SizeButton(0)->Value(), B_CONTROL_OFF) << "one size at a time";
    Press(win->OKButton());
    EXPECT_EQ(app->MainWindow()->Scale(), 2);
    EXPECT_NE(tu::read_file(ini).find("[ Screen ]\nScale = 2\nFullScreen = 0\n"),
              std::string::npos);
    app->MainWindow()->MoveTo(200, 220);
    Open();
    // At the game's scale as far as 1080 lines take the window's groups.
    EXPECT_LE(win->Scale(), 2) << "drawn at the game's scale";
    EXPECT_GT(win->Scale(), 1.5) << "drawn at the game's scale";
    EXPECT_LE(win->Frame().Height(), 1080);
    BRect game = app->MainWindow()->Frame(), own = win->Frame();
    EXPECT_NEAR(own.left + own.right, game.left + game.right, 1) << "centred over the game";
    EXPECT_NEAR(own.top + own.bottom, game.top + game.bottom, 1);
    app->MainWindow()->MoveTo(10, 30);
    ScreenGroup()->SizeButton(0)->SetValue(B_CONTROL_ON);
    Press(win->OKButton());
    EXPECT_EQ(tu::read_file(ini), kDefaultFile) << "back to the defaults, byte for byte";
}

// A save that fails at ＯＫ shows the warning and keeps the choice for this run.
TEST_F(SettingsWinTest, ASaveThatFailsKeepsTheChoice) {
    Start();
    mkdir((dir / "cfg/TOBARU").c_str(), 0755);
    mkdir(ini.c_str(), 0755); // a folder where the file goes
    TSettingsWin* win = Open();
    BattleGroup()->CountField()->SetText("12");
    Press(win->OKButton());
    EXPECT_TRUE(win->IsHidden());
    EXPECT_EQ(gxCustomSet.battleQueses, 12);
    EXPECT_EQ(LastAlert(), Box("情報記録ファイルを保存できません：\n" + ini +
                               "\nファイルのある場所にフォルダーがあります。"));
    rmdir(ini.c_str());
}

// "変換して使う" converts and makes the result the question file (and says so); a file
// already in the dedicated form is used as it is; with the settings window open, the file
// goes into it for its ＯＫ.
TEST_F(SettingsWinTest, TheConverterUsesTheFileItConverted) {
    std::string source = Set("mine.kqt", "自作", 15);
    std::string target = dir / "mine.kqb";
    Start();
    BMessenger(app).SendMessage(kMsgMenuConv);
    DrainAll();
    TCvtWin* cvt = app->ConverterWindow();
    auto* name = dynamic_cast<BTextControl*>(cvt->FindView("TxtCtrlOrgFName"));
    auto* use = dynamic_cast<BButton*>(cvt->FindView("ButtonUse"));
    ASSERT_NE(use, nullptr);
    name->SetText(source.c_str());
    RecordedAlerts().clear();
    Press(use);
    EXPECT_TRUE(tu::exists(target));
    EXPECT_TRUE(cvt->IsHidden());
    EXPECT_STREQ(gxCustomSet.qAndAFile, target.c_str());
    EXPECT_STREQ(Game()->QAndAs().Title(), "自作");
    EXPECT_EQ(LastAlert(),
              Box("変換が完了しました。\n次の対戦から、この問題ファイルを使います：\n" + target +
                  "\n\n出題数（30）がこのファイルには多すぎます。「P・設定」で1から"
                  "13の間にして下さい。"));
    EXPECT_NE(tu::read_file(ini).find("QAndAFile = " + target + "\n"), std::string::npos);
    EXPECT_EQ(Recent(), (std::vector<std::string>{target, appdir + "/Default.kqb"}));

    // Already converted: used as it is, with the settings window open it goes there.
    gxCustomSet.battleQueses = 10;
    TSettingsWin* win = Open();
    FileGroup()->NameField()->SetText("Default.kqb");
    BMessenger(app).SendMessage(kMsgMenuConv);
    DrainAll();
    name->SetText(target.c_str());
    RecordedAlerts().clear();
    Press(use);
    EXPECT_TRUE(RecordedAlerts().empty()) << LastAlert();
    EXPECT_FALSE(win->IsHidden());
    EXPECT_STREQ(FileGroup()->NameField()->Text(), target.c_str());
    EXPECT_STREQ(FileGroup()->ShownCount(), "15");

    // During a battle the file is converted but not taken, and the box says where to go.
    Press(win->CancelButton());
    gxCustomSet.battleQueses = 5;
    Game()->KeyDown(" ", 1);
    DrainAll();
    ASSERT_EQ(Game()->Scene(), scBattleStart);
    std::string other = Set("other.kqt", "別の", 12);
    BMessenger(app).SendMessage(kMsgMenuConv);
    DrainAll();
    name->SetText(other.c_str());
    RecordedAlerts().clear();
    Press(use);
    EXPECT_TRUE(tu::exists(dir / "other.kqb"));
    EXPECT_STREQ(gxCustomSet.qAndAFile, target.c_str()) << "not under a running battle";
    EXPECT_EQ(LastAlert(),
              Box("変換が完了しました。\n対戦中は問題ファイルを変えられません。対戦のあとで"
                  "「T・ツール」の「P・設定」から選んで下さい：\n" +
                  dir / "other.kqb"));
}

// The window as drawn at x1, x2 and full screen, saved under the build tree's screens/.
TEST_F(SettingsWinTest, Pictures) {
    std::filesystem::create_directories(KW_BINARY_DIR "/screens");
    SetScreenFrames({BRect(0, 0, 1919, 1079)});
    Set("a.kqt", "Ａ", 10);
    Start();
    TSettingsWin* win = Open();
    Choose(dir / "a.kqt");
    BattleGroup()->CountField()->SetText("9");
    Press(win->OKButton());
    unlink((dir / "a.kqt").c_str());
    struct Shot {
        const char* leaf;
        float scale;
        bool full;
    } shots[] = {{"settings_x1.png", 1, false},
                 {"settings_x2.png", 2, false},
                 {"settings_full.png", 1, true}};
    for (const Shot& s : shots) {
        app->MainWindow()->SetScale(s.scale);
        app->MainWindow()->SetFullScreen(s.full);
        Open();
        FileGroup()->RecentList()->Select(0);
        DrainAll();
        EXPECT_TRUE(
            SaveWindowImage(win, (std::string(KW_BINARY_DIR "/screens/") + s.leaf).c_str()));
        // The game's scale (in full screen the one that fills its screen), as far as the
        // screen takes the window.
        const float wanted = std::max(1.0f, app->MainWindow()->Scale());
        EXPECT_LE(win->Scale(), wanted);
        EXPECT_TRUE(win->Scale() == wanted || win->Frame().Height() > 1000)
            << "smaller than the game's scale only where the screen is full";
        EXPECT_LE(win->Frame().Height(), 1080);
        Press(win->CancelButton());
        app->MainWindow()->SetFullScreen(false);
    }
}

} // namespace
