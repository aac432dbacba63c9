// The desktop helpers: files by base folder, placing windows, boxes, help and web pages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "platform/testing/Testing.h"
#include "tests/support/TestUtil.h"

namespace {

using testing_seams::RecordedAlerts;

// Both texts end in a line break because the boxes checked further down put the path or address
// that could not be opened on the line after the message.
const char* const kHelpFail = "ヘルプを表示できません：\n";
const char* const kPageFail = "ページを表示できません：\n";

// Points the application folder somewhere else for one test.
struct AppDirGuard {
    // Guards do not nest: the destructor passes nullptr, which brings back the running program's
    // own folder, not whatever folder an outer guard had set.
    explicit AppDirGuard(const std::string& dir) { testing_seams::SetAppDirectory(dir.c_str()); }
    ~AppDirGuard() { testing_seams::SetAppDirectory(nullptr); }
};

// Gives an empty string when getcwd fails. The text is copied into the returned string before the
// local buffer goes away.
std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// The mask 07777 drops the file type bits, so the result compares directly with modes such as
// 0750. A path that cannot be examined gives 0, the same as a file with no permissions at all.
mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(Identity, ConstantsAndCaption) {
    EXPECT_STREQ(gcAppName, "ＫＷＩＺＯＲＡ");
    EXPECT_STREQ(gcVer, "Ver 2.52");
    EXPECT_STREQ(gcFileType, "application/x-vnd.TOBARU-KWIZORA");
    EXPECT_NE(strstr(gcCright, "TOBARU"), nullptr);
    EXPECT_STREQ(alert_caption(), "★ ＫＷＩＺＯＲＡ ★");
    // EXPECT_EQ on two char pointers compares addresses, not text, so this fails if a second call
    // hands out another buffer even with the same words in it.
    EXPECT_EQ(alert_caption(), alert_caption()) << "one buffer, filled once";
}

TEST(GetEntry, EmptyNameLeavesTheEntryAlone) {
    tu::TempDir dir;
    // The entry starts with a path of its own, so an entry that was reset or changed by the
    // refused call shows up in the comparison. The file itself is never made; only the path
    // matters.
    BEntry entry((dir / "kept").c_str());
    for (TBaseDir base : {BD_AS_GIVEN, BD_APP_DIR, BD_USER_SETTINGS}) {
        EXPECT_FALSE(get_entry("", &entry, base)) << base;
        EXPECT_EQ(entry.FullPath(), dir / "kept") << base;
    }
}

TEST(GetEntry, AbsoluteNameIgnoresTheBase) {
    tu::TempDir dir;
    tu::EnvGuard xdg("XDG_CONFIG_HOME", (dir / "cfg").c_str());
    // The configuration folder exists beforehand, so nothing but the call itself decides whether
    // the maker's folder turns up in it.
    mkdir((dir / "cfg").c_str(), 0700);
    for (TBaseDir base : {BD_AS_GIVEN, BD_APP_DIR, BD_USER_SETTINGS}) {
        BEntry entry;
        EXPECT_TRUE(get_entry((dir / "abs.kqb").c_str(), &entry, base)) << base;
        EXPECT_EQ(entry.FullPath(), dir / "abs.kqb") << base;
        // True whatever the entry reported, even through a missing folder.
        EXPECT_TRUE(get_entry((dir / "no/such/file").c_str(), &entry, base)) << base;
    }
    EXPECT_FALSE(tu::exists(dir / "cfg/TOBARU")) << "no settings folder for an absolute name";
}

TEST(GetEntry, UserSettingsMakesTheMakerFolder) {
    tu::TempDir dir;
    tu::EnvGuard xdg("XDG_CONFIG_HOME", (dir / "config").c_str());
    // With the umask at 0 the new folder shows the mode exactly as it was asked for, 0777. The
    // umask belongs to the whole process, so it is put back right after the call and before the
    // checks.
    mode_t old = umask(0);
    BEntry entry;
    bool ok = get_entry("KWIZORA.ini", &entry, BD_USER_SETTINGS);
    umask(old);
    EXPECT_TRUE(ok);
    // Not even the config folder existed before the call, so two levels had to be made here,
    // config and TOBARU.
    EXPECT_EQ(entry.FullPath(), dir / "config/TOBARU/KWIZORA.ini");
    EXPECT_FALSE(entry.Exists()) << "names a file not made yet";
    EXPECT_TRUE(tu::exists(dir / "config/TOBARU"));
    EXPECT_EQ(mode_of(dir / "config/TOBARU"), 0777u);

    // The umask has its say, and a folder already there is used as it is.
    tu::TempDir other;
    tu::EnvGuard xdg2("XDG_CONFIG_HOME", other.path().c_str());
    // The bits set in 027 are taken away from 0777, which leaves 0750.
    old = umask(027);
    ok = get_entry("KWIZORA.ini", &entry, BD_USER_SETTINGS);
    umask(old);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mode_of(other / "TOBARU"), 0750u);
    tu::write_file(other / "TOBARU/KWIZORA.ini", "x");
    EXPECT_TRUE(get_entry("KWIZORA.ini", &entry, BD_USER_SETTINGS));
    EXPECT_TRUE(entry.IsFile());
}

TEST(GetEntry, UserSettingsFailsWhenTheSettingsFolderCannotBeMade) {
    tu::TempDir dir;
    // A plain file stands where a parent folder would be needed, so no folder can be made below
    // it. Unlike a folder without write permission, this also stops a test run as root.
    tu::write_file(dir / "plain", "not a folder");
    tu::EnvGuard xdg("XDG_CONFIG_HOME", (dir / "plain/config").c_str());
    BEntry entry;
    EXPECT_FALSE(get_entry("KWIZORA.ini", &entry, BD_USER_SETTINGS));
}

TEST(GetEntry, AppDirIsTheExecutablesFolder) {
    tu::TempDir dir;
    mkdir((dir / "sub").c_str(), 0700);
    {
        // The inner block ends the guard before the second half of the test, which needs the real
        // folder of the executable.
        AppDirGuard app(dir.path());
        struct Row {
            const char* name;
            bool ok;
            std::string path;
        } rows[] = {
            {"Default.kqb", true, dir / "Default.kqb"},
            {"sub/mine.kqb", true, dir / "sub/mine.kqb"},
            {"missing/mine.kqb", false, ""},
        };
        for (const auto& r : rows) {
            BEntry entry;
            EXPECT_EQ(get_entry(r.name, &entry, BD_APP_DIR), r.ok) << r.name;
            if (r.ok) {
                EXPECT_EQ(entry.FullPath(), r.path) << r.name;
            }
        }
    }
    // Without the seam: the folder of the running test program.
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back from the size and the zero is
    // set by hand at the length returned.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    // Takes the text up to but not including the last slash: /a/b/test gives /a/b.
    std::string folder(exe, strrchr(exe, '/'));
    BEntry entry;
    EXPECT_TRUE(get_entry("KWIZORA.htm", &entry, BD_APP_DIR));
    EXPECT_EQ(entry.FullPath(), folder + "/KWIZORA.htm");
}

TEST(GetEntry, AsGivenIsRelativeToTheCurrentFolder) {
    tu::TempDir dir;
    std::string before = cwd();
    // The current folder is shared by the whole process. The results are therefore gathered in
    // variables, and the checks wait until the old folder is back.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    BEntry entry;
    bool plain = get_entry("quiz.kqt", &entry, BD_AS_GIVEN);
    // Read before the next call, which uses the same entry again.
    std::string path = entry.FullPath();
    bool missing = get_entry("nowhere/quiz.kqt", &entry, BD_AS_GIVEN);
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_TRUE(plain);
    EXPECT_EQ(path, dir / "quiz.kqt");
    EXPECT_FALSE(missing);
}

TEST(MoveWindowIntoScreen, KeepsTheWindowInside) {
    testing_seams::SetScreenFrame(BRect(0, 0, 799, 599));
    // The expected places keep 5 pixels free at the left, right and bottom, and 24 at the top for
    // the title bar. On a screen ending at 799 the right edge may reach 794, so a window at 100 to
    // 796 moves 2 to the left, to 98. A bottom of 700 must come up 106 to 594, which takes the top
    // from 500 to 394. When a window is too large for both margins, the left and top ones win.
    struct Row {
        const char* what;
        BRect frame;
        float left, top;
    } rows[] = {
        {"right edge 3 inside", BRect(100, 100, 796, 300), 98, 100},
        {"right edge exactly 5 inside", BRect(100, 100, 794, 300), 100, 100},
        {"top at 10", BRect(100, 10, 300, 200), 100, 24},
        {"well inside", BRect(100, 24, 300, 200), 100, 24},
        {"wider than the screen", BRect(0, 100, 999, 300), 5, 100},
        {"off the left", BRect(-50, 100, 150, 300), 5, 100},
        {"below the bottom", BRect(100, 500, 300, 700), 100, 394},
        {"taller than the screen", BRect(100, 30, 300, 900), 100, 24},
    };
    for (const auto& r : rows) {
        auto* win = new BWindow(r.frame, "w", B_TITLED_WINDOW, B_NOT_RESIZABLE);
        BRect moved = move_window_into_screen(win);
        BRect f = win->Frame();
        EXPECT_EQ(f.left, r.left) << r.what;
        EXPECT_EQ(f.top, r.top) << r.what;
        EXPECT_EQ(f.Width(), r.frame.Width()) << r.what << ": the size never changes";
        EXPECT_EQ(f.Height(), r.frame.Height()) << r.what;
        EXPECT_EQ(moved, f) << r.what;
        // The window was made with new and is never deleted here, because Quit() disposes of it.
        win->Quit();
    }
    // Replaces the 800 by 600 screen with an empty rectangle, so that later tests do not inherit
    // it.
    testing_seams::SetScreenFrame(BRect(0, 0, -1, -1));
}

// The title bar is the strip of 24 rows above the content; at least 32 x 8 pixels of it on
// one screen can be taken hold of.
TEST(TitleBarOnScreen, SomeScreenShowsEnoughOfIt) {
    // BRect includes its right and bottom edges, so 0 to 1023 is 1024 columns and the neighbouring
    // screen starts at 1024.
    const BRect main(0, 0, 1023, 767);
    const std::vector<BRect> one = {main};
    const std::vector<BRect> rightOfMain = {main, BRect(1024, 0, 2943, 1079)};
    const std::vector<BRect> leftOfMain = {main, BRect(-1920, -300, -1, 779)};
    struct Row {
        const char* what;
        // A reference to one of the lists above, which must outlive the rows.
        const std::vector<BRect>& screens;
        float left, top;
        bool onScreen;
    } rows[] = {
        {"inside", one, 100, 100, true},
        {"off the right but for 100 px", one, 924, 100, true},
        {"off the right but for 20 px", one, 1004, 100, false},
        {"off the left but for 65 px", one, -700, 100, true},
        {"wholly off the left", one, -2000, 100, false},
        {"wholly off the right", one, 5000, 100, false},
        {"content at 10: 10 rows of the bar", one, 100, 10, true},
        {"content at 4: 4 rows of the bar", one, 100, 4, false},
        {"wholly above", one, 100, -500, false},
        {"the bar on the bottom rows, the content below", one, 100, 775, true},
        {"wholly below", one, 100, 5000, false},
        {"on the screen right of the main one", rightOfMain, 1500, 900, true},
        {"below the main screen, beside the taller one", rightOfMain, 100, 900, false},
        {"across both screens", rightOfMain, 700, 300, true},
        {"on a screen at negative coordinates", leftOfMain, -1500, -200, true},
        {"above that screen too", leftOfMain, -1500, -400, false},
    };
    // Each window covers 765 columns, from left to left + 764. At left 1004 only columns 1004 to
    // 1023 remain, 20 of the 32 needed; at left -700 the right edge is 64, which leaves 65. With
    // the content at 10 the bar covers rows -14 to 9 and 10 of them show. With the content at 775
    // it covers 751 to 774, of which 17 are on the screen.
    for (const Row& r : rows) {
        testing_seams::SetScreenFrames(r.screens);
        EXPECT_EQ(title_bar_on_screen(BRect(r.left, r.top, r.left + 764, r.top + 330)), r.onScreen)
            << r.what;
    }
    testing_seams::SetScreenFrames({});
}

TEST(ShowMsg, BoxHasCaptionEmptyLineAndText) {
    // The list of recorded boxes is shared by the whole program, so it is emptied before the test
    // as well as after it.
    RecordedAlerts().clear();
    // A null button label stands for ＯＫ, as the record of this box shows below. The result 0 is
    // the index of the only button.
    EXPECT_EQ(show_msg(alert_caption(), "問題数が足りません", nullptr, B_INFO_ALERT), 0);
    EXPECT_EQ(show_msg("cap", "text", "やめる", B_WARNING_ALERT), 0);
    ASSERT_EQ(RecordedAlerts().size(), 2u);
    const auto& a = RecordedAlerts()[0];
    EXPECT_EQ(a.title, alert_caption());
    EXPECT_EQ(a.text, "★ ＫＷＩＺＯＲＡ ★\n\n問題数が足りません");
    EXPECT_EQ(a.buttons, std::vector<std::string>{"ＯＫ"});
    EXPECT_EQ(a.type, B_INFO_ALERT);
    EXPECT_EQ(RecordedAlerts()[1].buttons, std::vector<std::string>{"やめる"});
    EXPECT_EQ(RecordedAlerts()[1].type, B_WARNING_ALERT);
    RecordedAlerts().clear();
}

TEST(Reext, ReplacesTheExtensionOfTheLastComponent) {
    struct Row {
        const char* name;
        const char* want;
    } rows[] = {
        {"quiz.kqt", "quiz.kqb"},
        {"quiz", "quiz.kqb"},
        {"quiz.", "quiz.kqb"},
        {"a.b.kqt", "a.b.kqb"},
        {"/home/me/quiz.kqt", "/home/me/quiz.kqb"},
        {"q.files/quiz", "q.files/quiz.kqb"},
        {"/a.b/c.d/quiz", "/a.b/c.d/quiz.kqb"},
        {"/a.b/quiz.txt", "/a.b/quiz.kqb"},
        {"", ".kqb"},
    };
    for (const auto& r : rows) {
        char out[256];
        // The filling makes a missing terminating zero show up, since no stray zero in the buffer
        // can end the text by luck.
        memset(out, '#', sizeof out);
        EXPECT_EQ(reext(r.name, "kqb", out), out);
        EXPECT_STREQ(out, r.want) << r.name;
    }
    // Source and target are the same buffer here, so the name must not be overwritten before it
    // has been read.
    char same[256] = "dir.x/quiz.kqt";
    EXPECT_STREQ(reext(same, "kqb", same), "dir.x/quiz.kqb") << "in place";
}

// A stub xdg-open first on PATH that writes its arguments, one a line, to a record file.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        RecordedAlerts().clear();
        std::string stub = fBin / "xdg-open";
        // The count of arguments comes first, so one argument with spaces can be told from
        // several. The record is written under another name and then renamed, so whoever waits for
        // the file never finds it half written.
        tu::write_file(stub,
                       "#!/bin/sh\n"
                       "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                           fRecord + ".tmp' && mv '" + fRecord + ".tmp' '" + fRecord + "'\n");
        chmod(stub.c_str(), 0755);
        const char* old = getenv("PATH");
        // The old PATH stays behind the stub's folder because the stub's shell still has to find
        // mv.
        fPath = std::make_unique<tu::EnvGuard>(
            "PATH", (fBin.path() + ":" + (old ? old : "/usr/bin:/bin")).c_str());
    }
    void TearDown() override { RecordedAlerts().clear(); }

    // xdg-open runs detached, so its record turns up a little later.
    std::vector<std::string> Recorded() {
        // Waits at most 100 times 50 ms, about five seconds, and then reads whatever is there.
        for (int i = 0; i < 100 && !tu::exists(fRecord); ++i)
            usleep(50000);
        return tu::lines_of(tu::read_file(fRecord));
    }

    tu::TempDir fBin, fOut;
    // Built from fOut, so it has to be declared after it: members are initialised in the order of
    // declaration.
    std::string fRecord = fOut / "args";
    // A pointer because the new PATH can only be set in SetUp, once the stub is in its folder.
    std::unique_ptr<tu::EnvGuard> fPath;
};

TEST_F(Launcher, HelpOpensTheDocumentBesideTheApplication) {
    tu::TempDir dir;
    // The space in the folder name would split the path in two if it passed unquoted through a
    // shell.
    std::string appDir = dir / "my games";
    mkdir(appDir.c_str(), 0700);
    tu::write_file(appDir + "/KWIZORA.htm", "<html></html>");
    AppDirGuard app(appDir);
    EXPECT_TRUE(show_help("KWIZORA.htm", alert_caption(), kHelpFail));
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", appDir + "/KWIZORA.htm"}));
    EXPECT_TRUE(RecordedAlerts().empty());
}

TEST_F(Launcher, HelpForAMissingDocumentShowsThePath) {
    tu::TempDir dir;
    AppDirGuard app(dir.path());
    EXPECT_FALSE(show_help("KWIZORA.htm", alert_caption(), kHelpFail));
    ASSERT_EQ(RecordedAlerts().size(), 1u);
    const auto& a = RecordedAlerts()[0];
    // The operator / binds more tightly than +, so the path is joined first and then added to the
    // message.
    EXPECT_EQ(a.text, "★ ＫＷＩＺＯＲＡ ★\n\nヘルプを表示できません：\n" + dir / "KWIZORA.htm");
    EXPECT_EQ(a.title, alert_caption());
    EXPECT_EQ(a.buttons, std::vector<std::string>{"ＯＫ"});
    EXPECT_EQ(a.type, B_WARNING_ALERT);
    // The launch is detached, so an immediate look would find no record even if something had been
    // started.
    usleep(200000);
    EXPECT_FALSE(tu::exists(fRecord)) << "nothing was started";
}

TEST_F(Launcher, UrlGoesOverWholeAsOneArgument) {
    // The characters &, ; and the space all mean something to a shell. A count of 1 with the text
    // unchanged shows that none of them was interpreted.
    std::string url = "https://example.com/kw?a=1&b=2;c=3 d";
    url += "&tail=" + std::string(400, 'x'); // longer than any fixed argument buffer
    EXPECT_TRUE(show_url(url.c_str(), alert_caption(), kPageFail));
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", url}));
    EXPECT_TRUE(RecordedAlerts().empty());
}

TEST_F(Launcher, WithoutXdgOpenBothFailWithTheirBox) {
    tu::TempDir dir;
    tu::write_file(dir / "KWIZORA.htm", "<html></html>");
    AppDirGuard app(dir.path());
    tu::TempDir emptyBin;
    // This PATH replaces the fixture's completely, so neither the stub nor an installed xdg-open
    // can be found. The document does exist, so the help fails at the launch and not at the check
    // for the file.
    tu::EnvGuard path("PATH", emptyBin.path().c_str());

    EXPECT_FALSE(show_help("KWIZORA.htm", alert_caption(), kHelpFail));
    EXPECT_FALSE(show_url("https://example.com/?a&b;c", alert_caption(), kPageFail));
    ASSERT_EQ(RecordedAlerts().size(), 2u);
    EXPECT_EQ(RecordedAlerts()[0].text,
              "★ ＫＷＩＺＯＲＡ ★\n\nヘルプを表示できません：\n" + dir / "KWIZORA.htm");
    EXPECT_EQ(RecordedAlerts()[1].text,
              "★ ＫＷＩＺＯＲＡ ★\n\nページを表示できません：\nhttps://example.com/?a&b;c");
    EXPECT_EQ(RecordedAlerts()[1].type, B_WARNING_ALERT);
    EXPECT_EQ(RecordedAlerts()[1].buttons, std::vector<std::string>{"ＯＫ"});
}

} // namespace
