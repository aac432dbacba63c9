// The program started in an unusual environment: the maker's settings folder is a file,
// HOME is not set, XDG_CONFIG_HOME is relative, the disk refuses writes while the settings
// and a question file are saved. It starts with the settings it can find (or the defaults),
// shows no box about them, and leaves every file it cannot replace as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KWIZORAApp.h"
#include "game/Records.h"
#include "platform/StorageKit.h"
#include "platform/testing/Testing.h"
#include "questions/QAndAs.h"
#include "tests/support/TestUtil.h"

using namespace testing_seams;

namespace {

const char kSetFile[] = "KWQA$T1\nt\na\nq\n1\n2\n3\n4\n1\nr\n1\n2\n3\n4\n2\n";

void make_dirs(const std::string& path) {
    create_directory(path.c_str(), 0755);
}

class BadEnvTest : public ::testing::Test {
protected:
    tu::TempDir dir;

    void SetUp() override {
        gxCustomSet = TCustomSet();
        gxExitState = TExitState();
        make_dirs(dir / "appdir");
        // A question set beside the program, so that no box comes from the question file.
        tu::write_file(dir / "appdir/Default.kqb", kSetFile);
        SetAppDirectory((dir / "appdir").c_str());
        RecordedAlerts().clear();
        SetAlertResponder([](const AlertRecord&) { return 0; });
    }
    void TearDown() override { SetAppDirectory(nullptr); }

    // A whole run: start, the desktop's quit, the settings written as the application goes.
    static void Run(const std::function<void()>& whileRunning = nullptr) {
        auto* app = new TKWIZORAApp();
        DrainAll();
        if (whileRunning)
            whileRunning();
        app->PostMessage(B_QUIT_REQUESTED);
        DrainAll();
        delete app;
    }
};

TEST_F(BadEnvTest, SettingsFoundOrDefaultsAndNothingLost) {
    const std::string saved = "[Preferences]\nBattleQueses = 7\n";
    struct Row {
        const char* what;
        const char* home; // relative to the folder; null: unset
        const char* xdg;  // as given when it starts with '/', else relative; null: unset
        std::function<void(const tu::TempDir&)> make;
        int32 battleQueses;                            // what the run reads
        std::function<void(const tu::TempDir&)> check; // after the run
    } rows[] = {
        {"the maker's settings folder is a file", "home", "/cfg",
         [](const tu::TempDir& d) {
             make_dirs(d / "cfg");
             tu::write_file(d / "cfg/TOBARU", "a file of the user");
         },
         30,
         [](const tu::TempDir& d) {
             EXPECT_EQ(tu::read_file(d / "cfg/TOBARU"), "a file of the user");
             EXPECT_EQ(tu::entries_in(d / "cfg"), std::vector<std::string>{"TOBARU"});
         }},
        {"HOME unset, XDG_CONFIG_HOME absolute", nullptr, "/cfg",
         [&](const tu::TempDir& d) {
             make_dirs(d / "cfg/TOBARU");
             tu::write_file(d / "cfg/TOBARU/KWIZORA.ini", saved);
         },
         7,
         [](const tu::TempDir& d) {
             EXPECT_NE(tu::read_file(d / "cfg/TOBARU/KWIZORA.ini").find("BattleQueses = 7\n"),
                       std::string::npos);
         }},
        {"XDG_CONFIG_HOME relative: ignored, HOME/.config is used", "home", "rel/cfg",
         [&](const tu::TempDir& d) {
             make_dirs(d / "home/.config/TOBARU");
             tu::write_file(d / "home/.config/TOBARU/KWIZORA.ini", saved);
         },
         7,
         [](const tu::TempDir& d) {
             EXPECT_FALSE(tu::exists(d / "rel"))
                 << "no folder is made where the current folder happens to be";
             EXPECT_NE(
                 tu::read_file(d / "home/.config/TOBARU/KWIZORA.ini").find("BattleQueses = 7\n"),
                 std::string::npos);
         }},
    };
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tu::TempDir d;
        ASSERT_EQ(chdir(d.path().c_str()), 0);
        std::string home = r.home ? d / r.home : "";
        std::string xdg = r.xdg && r.xdg[0] == '/' ? d.path() + r.xdg : r.xdg ? r.xdg : "";
        tu::EnvGuard homeGuard("HOME", r.home ? home.c_str() : nullptr);
        tu::EnvGuard xdgGuard("XDG_CONFIG_HOME", r.xdg ? xdg.c_str() : nullptr);
        if (r.home)
            make_dirs(home);
        r.make(d);
        gxCustomSet = TCustomSet();
        RecordedAlerts().clear();
        Run();
        EXPECT_EQ(gxCustomSet.battleQueses, r.battleQueses);
        EXPECT_TRUE(RecordedAlerts().empty()) << RecordedAlerts().front().text;
        r.check(d);
        ASSERT_EQ(chdir(cwd), 0);
    }
}

// Without HOME and XDG_CONFIG_HOME the settings folder is the one of the account's entry. The
// program is not run here, since it would write into the real account's folder.
TEST_F(BadEnvTest, WithoutHomeTheAccountsFolderIsUsed) {
    tu::EnvGuard homeGuard("HOME", nullptr);
    tu::EnvGuard xdgGuard("XDG_CONFIG_HOME", nullptr);
    passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    BPath path;
    if (pw->pw_dir && pw->pw_dir[0] == '/') {
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, false), B_OK);
        EXPECT_EQ(std::string(path.Path()), BPath::Normalize(std::string(pw->pw_dir) + "/.config"));
    } else {
        EXPECT_NE(find_directory(B_USER_SETTINGS_DIRECTORY, &path, false), B_OK)
            << "no folder at all";
    }
}

// A disk that refuses to grow any file (a file size limit, in a child process) while a
// question file is converted over an old one and the settings are saved at quit: both old
// files stay whole and no temporary file is left.
TEST_F(BadEnvTest, DiskRefusingWritesKeepsTheOldFiles) {
    tu::EnvGuard xdgGuard("XDG_CONFIG_HOME", (dir / "cfg").c_str());
    make_dirs(dir / "cfg/TOBARU");
    const std::string ini = dir / "cfg/TOBARU/KWIZORA.ini";
    const std::string oldIni = "[Preferences]\nBattleQueses = 9\n";
    tu::write_file(ini, oldIni);
    make_dirs(dir / "sets");
    const std::string set = dir / "sets/old.kqb";
    tu::write_file(set, kSetFile);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tu::limit_file_size(32);
        int code = 0;
        Run([&] {
            if (gxCustomSet.battleQueses != 9)
                code |= 1;
            AnswerAlerts({1}); // yes, replace the old file
            TQAndAs questions;
            snprintf(questions.title, sizeof questions.title, "%s",
                     "a longer title than the disk takes");
            if (questions.Save(set.c_str(), fmtBin1))
                code |= 2;
            // The overwrite question, then the warning that it could not be written.
            if (RecordedAlerts().size() != 2 ||
                RecordedAlerts()[1].text.find("問題ファイルを作成できません：\n" + set) ==
                    std::string::npos)
                code |= 4;
        });
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status))
        << "the child was killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the old settings were not read";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "a save the disk refused was reported as done";
    EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "the failed save was not told";
    EXPECT_EQ(tu::read_file(ini), oldIni);
    EXPECT_EQ(tu::read_file(set), kSetFile);
    EXPECT_EQ(tu::entries_in(dir / "cfg/TOBARU"), std::vector<std::string>{"KWIZORA.ini"});
    EXPECT_EQ(tu::entries_in(dir / "sets"), std::vector<std::string>{"old.kqb"});
}

bool is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Under a private HOME, the settings file is a FIFO, a link to a device, a chain of links
// into a dotfiles folder, a link to a file not yet there, or has a killed save's temporary
// file beside it; or the question file named in the settings is a FIFO. The program starts
// without waiting (a FIFO would hold it before any window appears), reads only a regular
// file, writes through links into the file they lead to, and replaces nothing else.
TEST_F(BadEnvTest, SettingsAndQuestionFilesThatAreNoPlainFiles) {
    const std::string saved = "[Preferences]\nBattleQueses = 7\n";
    struct Row {
        const char* what;
        std::function<void(const tu::TempDir&)> make;  // cfg is $HOME/.config/TOBARU
        int32 battleQueses;                            // what the run reads
        const char* box;                               // the one box at start, or none
        std::function<void(const tu::TempDir&)> check; // after the run
    } rows[] = {
        {"a FIFO as the settings file",
         [](const tu::TempDir& d) { mkfifo((d / "cfg/KWIZORA.ini").c_str(), 0600); }, 30, nullptr,
         [](const tu::TempDir& d) {
             struct stat st;
             EXPECT_TRUE(stat((d / "cfg/KWIZORA.ini").c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
                 << "not replaced at quit";
             EXPECT_EQ(tu::entries_in(d / "cfg"), std::vector<std::string>{"KWIZORA.ini"});
         }},
        {"a link to a device",
         [](const tu::TempDir& d) { symlink("/dev/zero", (d / "cfg/KWIZORA.ini").c_str()); }, 30,
         nullptr,
         [](const tu::TempDir& d) {
             struct stat st;
             EXPECT_TRUE(is_link(d / "cfg/KWIZORA.ini"));
             EXPECT_TRUE(stat("/dev/zero", &st) == 0 && S_ISCHR(st.st_mode));
             EXPECT_EQ(tu::entries_in(d / "cfg"), std::vector<std::string>{"KWIZORA.ini"});
         }},
        {"a chain of links into a dotfiles folder",
         [&](const tu::TempDir& d) {
             create_directory((d / "dots").c_str(), 0755);
             tu::write_file(d / "dots/kwizora.ini", saved);
             chmod((d / "dots/kwizora.ini").c_str(), 0600);
             symlink("kwizora.ini", (d / "dots/current.ini").c_str());
             symlink((d / "dots/current.ini").c_str(), (d / "cfg/KWIZORA.ini").c_str());
         },
         7, nullptr,
         [](const tu::TempDir& d) {
             EXPECT_TRUE(is_link(d / "cfg/KWIZORA.ini") && is_link(d / "dots/current.ini"));
             std::string now = tu::read_file(d / "dots/kwizora.ini");
             EXPECT_NE(now.find("QAndAFile = "), std::string::npos) << "written at quit: " << now;
             EXPECT_NE(now.find("BattleQueses = 7\n"), std::string::npos);
             struct stat st;
             ASSERT_EQ(stat((d / "dots/kwizora.ini").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(tu::entries_in(d / "cfg"), std::vector<std::string>{"KWIZORA.ini"});
             EXPECT_EQ(tu::entries_in(d / "dots"),
                       (std::vector<std::string>{"current.ini", "kwizora.ini"}));
         }},
        {"a link to a file not yet there",
         [](const tu::TempDir& d) {
             create_directory((d / "dots").c_str(), 0755);
             symlink("../../../dots/kwizora.ini", (d / "cfg/KWIZORA.ini").c_str());
         },
         30, nullptr,
         [](const tu::TempDir& d) {
             EXPECT_TRUE(is_link(d / "cfg/KWIZORA.ini"));
             EXPECT_NE(tu::read_file(d / "dots/kwizora.ini").find("BattleQueses = 30\n"),
                       std::string::npos)
                 << "made where the link points";
         }},
        {"a killed save's temporary file beside the settings",
         [&](const tu::TempDir& d) {
             tu::write_file(d / "cfg/KWIZORA.ini", saved);
             tu::write_file(d / "cfg/.KWIZORA.ini.q1W2e3", "[Preferen");
         },
         7, nullptr,
         [](const tu::TempDir& d) {
             EXPECT_EQ(tu::entries_in(d / "cfg"), std::vector<std::string>{"KWIZORA.ini"})
                 << "the leftover is removed by the save at quit";
         }},
        {"a FIFO as the question file",
         [](const tu::TempDir& d) {
             mkfifo((d / "set.kqb").c_str(), 0600);
             tu::write_file(d / "cfg/KWIZORA.ini",
                            "[Preferences]\nQAndAFile = " + d / "set.kqb" + "\nBattleQueses = 7\n");
         },
         7, "問題ファイルを開けません：\n",
         [](const tu::TempDir& d) {
             struct stat st;
             EXPECT_TRUE(stat((d / "set.kqb").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
         }},
    };
    alarm(120); // a FIFO that blocks fails the test rather than hanging it
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tu::TempDir d;
        tu::EnvGuard homeGuard("HOME", (d / "home").c_str());
        tu::EnvGuard xdgGuard("XDG_CONFIG_HOME", nullptr);
        make_dirs(d / "home");
        make_dirs(d / "home/.config");
        make_dirs(d / "home/.config/TOBARU");
        ASSERT_EQ(symlink("home/.config/TOBARU", (d / "cfg").c_str()), 0);
        r.make(d);
        gxCustomSet = TCustomSet();
        RecordedAlerts().clear();
        Run();
        EXPECT_EQ(gxCustomSet.battleQueses, r.battleQueses);
        if (r.box) {
            ASSERT_EQ(RecordedAlerts().size(), 1u);
            EXPECT_NE(RecordedAlerts()[0].text.find(r.box), std::string::npos)
                << RecordedAlerts()[0].text;
        } else {
            EXPECT_TRUE(RecordedAlerts().empty()) << RecordedAlerts().front().text;
        }
        r.check(d);
    }
    alarm(0);
}

} // namespace
