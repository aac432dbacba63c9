// Settings that cannot be saved at quit: the old file stays whole, a line on standard error
// says which file and why, and a player who closed the window also gets a box saying so. After
// the desktop's quit (a logout, Ctrl-C) there is nobody to read a box: the line only.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "app/KWIZORAApp.h"
#include "game/Records.h"
#include "platform/StorageKit.h"
#include "platform/testing/Testing.h"
#include "tests/support/TestUtil.h"
#include "views/KWIZORAWin.h"

using namespace testing_seams;

namespace {

const char kSetFile[] = "KWQA$T1\nt\na\nq\n1\n2\n3\n4\n1\n";
const std::string kOldIni = "[Preferences]\nBattleQueses = 9\n";
constexpr uid_t kNobody = 65534;

struct Outcome {
    bool exited = false;
    int code = -1;
    std::vector<std::string> boxes;
    std::string err;
};

std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// One whole run in a child process (a user and a file size limit are the child's own; its
// standard error and the boxes come back through pipes, which no size limit cuts): start,
// quit from the window or from the desktop, settings written as the application goes.
Outcome run_child(bool fromWindow, uid_t user, long sizeLimit) {
    int err[2], boxes[2];
    if (pipe(err) != 0 || pipe(boxes) != 0)
        return Outcome();
    pid_t child = fork();
    if (child == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(boxes[0]);
        if (user != 0 && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
                          setresuid(user, user, user) != 0))
            _exit(100);
        if (sizeLimit)
            tu::limit_file_size(sizeLimit);
        RecordedAlerts().clear();
        SetAlertResponder([](const AlertRecord&) { return 0; });
        // The defaults, whatever a test before this one in the process left.
        gxCustomSet = TCustomSet();
        gxExitState = TExitState();
        auto* app = new TKWIZORAApp();
        DrainAll();
        if (fromWindow)
            BMessenger(app->MainWindow()).SendMessage(B_QUIT_REQUESTED); // its close box, "Q・終了"
        else
            app->PostMessage(B_QUIT_REQUESTED);
        DrainAll();
        delete app;
        for (const AlertRecord& a : RecordedAlerts())
            (void)!write(boxes[1], a.text.c_str(), a.text.size() + 1);
        _exit(0);
    }
    close(err[1]);
    close(boxes[1]);
    Outcome out;
    out.err = read_all(err[0]);
    std::string all = read_all(boxes[0]);
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\0', at);
        out.boxes.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return out;
    out.exited = WIFEXITED(status);
    out.code = out.exited ? WEXITSTATUS(status) : -1;
    return out;
}

// The lines of a text that hold a word.
std::vector<std::string> lines_with(const std::string& text, const std::string& word) {
    std::vector<std::string> found;
    for (const std::string& line : tu::lines_of(text))
        if (line.find(word) != std::string::npos)
            found.push_back(line);
    return found;
}

TEST(SaveFailure, TheOldFileStaysAndThePlayerIsTold) {
    struct Row {
        const char* what;
        // Makes the settings under cfg/ (XDG_CONFIG_HOME); the old file, if any, is kOldIni.
        std::function<void(const tu::TempDir&)> make;
        bool needsPermissions; // bites only a user who is not root
        long sizeLimit;
        const char* box; // the reason in the box; null: the save works
        const char* log;
        const char* kept; // the file in the way, which must stay as it was
    } rows[] = {
        {"a folder that takes the file",
         [](const tu::TempDir& d) { create_directory((d / "cfg/TOBARU").c_str(), 0755); }, false, 0,
         nullptr, nullptr, nullptr},
        {"the settings file is read-only",
         [](const tu::TempDir& d) {
             create_directory((d / "cfg/TOBARU").c_str(), 0755);
             tu::write_file(d / "cfg/TOBARU/KWIZORA.ini", kOldIni);
             chmod((d / "cfg/TOBARU/KWIZORA.ini").c_str(), 0444);
         },
         true, 0, "書き込みが許可されていません。", "permission denied", "cfg/TOBARU/KWIZORA.ini"},
        {"the settings folder is read-only",
         [](const tu::TempDir& d) {
             create_directory((d / "cfg/TOBARU").c_str(), 0755);
             tu::write_file(d / "cfg/TOBARU/KWIZORA.ini", kOldIni);
             chmod((d / "cfg/TOBARU").c_str(), 0555);
         },
         true, 0, "書き込みが許可されていません。", "permission denied", "cfg/TOBARU/KWIZORA.ini"},
        {"the maker's folder is a file",
         [](const tu::TempDir& d) {
             create_directory((d / "cfg").c_str(), 0755);
             tu::write_file(d / "cfg/TOBARU", kOldIni);
         },
         false, 0, "フォルダーのある場所にファイルがあります。",
         "a file is where a folder should be", "cfg/TOBARU"},
        {"XDG_CONFIG_HOME is a file",
         [](const tu::TempDir& d) { tu::write_file(d / "cfg", kOldIni); }, false, 0,
         "フォルダーのある場所にファイルがあります。", "a file is where a folder should be", "cfg"},
        {"the disk is full",
         [](const tu::TempDir& d) {
             create_directory((d / "cfg/TOBARU").c_str(), 0755);
             tu::write_file(d / "cfg/TOBARU/KWIZORA.ini", kOldIni);
         },
         false, 40, "ディスクに空きがありません。", "no space left on the disk",
         "cfg/TOBARU/KWIZORA.ini"},
    };
    for (const Row& r : rows) {
        for (bool fromWindow : {true, false}) {
            SCOPED_TRACE(std::string(r.what) +
                         (fromWindow ? ", closed by the player" : ", the desktop's quit"));
            tu::TempDir d;
            // Root writes whatever the modes say: such a row runs as nobody, who owns it all.
            uid_t user = r.needsPermissions && geteuid() == 0 ? kNobody : 0;
            create_directory((d / "appdir").c_str(), 0755);
            tu::write_file(d / "appdir/Default.kqb", kSetFile);
            SetAppDirectory((d / "appdir").c_str());
            tu::EnvGuard xdg("XDG_CONFIG_HOME", (d / "cfg").c_str());
            r.make(d);
            if (user) {
                chmod(d.path().c_str(), 0755);
                for (const char* leaf : {"", "/appdir", "/appdir/Default.kqb", "/cfg",
                                         "/cfg/TOBARU", "/cfg/TOBARU/KWIZORA.ini"})
                    (void)!chown((d.path() + leaf).c_str(), kNobody, kNobody);
            }
            const std::string ini = d / "cfg/TOBARU/KWIZORA.ini";

            Outcome out = run_child(fromWindow, user, r.sizeLimit);
            SetAppDirectory(nullptr);
            ASSERT_TRUE(out.exited);
            ASSERT_EQ(out.code, 0);
            if (!r.box) {
                EXPECT_TRUE(out.boxes.empty()) << out.boxes.front();
                EXPECT_TRUE(lines_with(out.err, "cannot save").empty()) << out.err;
                EXPECT_NE(tu::read_file(ini).find("QAndAFile = Default.kqb\n"), std::string::npos);
                continue;
            }
            EXPECT_EQ(lines_with(out.err, "cannot save"),
                      std::vector<std::string>{"kwizora: cannot save the settings to " + ini +
                                               ": " + r.log})
                << out.err;
            if (fromWindow) {
                ASSERT_EQ(out.boxes.size(), 1u);
                EXPECT_EQ(out.boxes[0], std::string(alert_caption()) +
                                            "\n\n情報記録ファイルを保存できません：\n" + ini +
                                            "\n" + r.box);
            } else {
                EXPECT_TRUE(out.boxes.empty()) << out.boxes.front();
            }
            EXPECT_EQ(tu::read_file(d / r.kept), kOldIni) << "the file in the way is whole";
            if (tu::exists(ini)) {
                EXPECT_EQ(tu::entries_in(d / "cfg/TOBARU"), std::vector<std::string>{"KWIZORA.ini"})
                    << "no temporary file is left";
            }
        }
    }
}

} // namespace
