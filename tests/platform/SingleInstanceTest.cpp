// One running instance per signature: a second start exits 0 and brings the first to the
// front; a lock left by a killed instance, or broken, is taken over; SIGTERM ends the program
// in order.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/TestUtil.h"

namespace {

const std::string kProbe = std::string(KW_BINARY_DIR) + "/tests/kw_instance_probe";

struct Proc {
    pid_t pid = -1;
    int out = -1;
    std::string seen;

    // asUser: the account to run as (root only), -1 for this one.
    explicit Proc(const std::string& runtimeDir, int asUser = -1) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
            setenv("HOME", runtimeDir.c_str(), 1);
            if (asUser >= 0 &&
                (setgroups(0, nullptr) != 0 || setresgid(asUser, asUser, asUser) != 0 ||
                 setresuid(asUser, asUser, asUser) != 0))
                _exit(126);
            execl(kProbe.c_str(), kProbe.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    ~Proc() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
    // Waits up to the timeout for a line of output.
    bool WaitFor(const std::string& word, int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (seen.find(word) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0)
                return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, left) <= 0)
                return false;
            char buf[256];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0)
                return seen.find(word) != std::string::npos;
            seen.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    int Wait(int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end)
                return -1;
            usleep(20000);
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST(SingleInstance, SecondStartExitsAndWakesTheFirst) {
    tu::TempDir run;
    Proc first(run.path());
    ASSERT_TRUE(first.WaitFor("running"));
    Proc second(run.path());
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(second.seen.find("running"), std::string::npos);
    EXPECT_TRUE(first.WaitFor("activated"));

    // Killed without a chance to clean up: the next start takes over.
    kill(first.pid, SIGKILL);
    first.Wait();
    Proc third(run.path());
    ASSERT_TRUE(third.WaitFor("running"));
    Proc fourth(run.path());
    EXPECT_EQ(fourth.Wait(), 0);
    EXPECT_TRUE(third.WaitFor("activated"));

    // The desktop's quit request ends it in order.
    kill(third.pid, SIGTERM);
    EXPECT_TRUE(third.WaitFor("quit"));
    EXPECT_EQ(third.Wait(), 0);
}

const char* const kLockName = "application_x-vnd.TOBARU-KWIZORA-probe.lock";
constexpr int kNobody = 65534;

// A pid that no process has now: a child that has ended.
pid_t gone_pid() {
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Whatever the lock file holds, a start that finds nobody holding its lock runs; one that
// finds it held exits 0 and wakes the holder. An unreadable file only bites a user who is not
// root, so as root that row runs the program as nobody, in a folder nobody owns.
TEST(SingleInstance, LockFileLeftBrokenOrHeld) {
    struct Row {
        const char* what;
        std::function<void(const std::string& lock)> make;
        bool unreadable;
        bool held;
    } rows[] = {
        {"empty", [](const std::string& lock) { tu::write_file(lock, ""); }, false, false},
        {"unreadable (mode 000)",
         [](const std::string& lock) {
             tu::write_file(lock, "12345\n");
             chmod(lock.c_str(), 0);
         },
         true, false},
        {"of a process that is gone",
         [](const std::string& lock) {
             tu::write_file(lock, std::to_string(gone_pid()) + "\nkw_instance_probe\nhost\n");
         },
         false, false},
        {"held by a running instance", [](const std::string&) {}, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tu::TempDir run;
        int user = -1;
        if (r.unreadable && geteuid() == 0) {
            if (access(kProbe.c_str(), X_OK) != 0 ||
                chown(run.path().c_str(), kNobody, kNobody) != 0 ||
                chmod(run.path().c_str(), 0700) != 0) {
                printf("[  SKIPPED ] %s: cannot run the program as an unprivileged user here, and "
                       "root "
                       "reads the file whatever its mode\n",
                       r.what);
                continue;
            }
            user = kNobody;
        }
        r.make(run / kLockName);
        if (user >= 0) {
            ASSERT_EQ(lchown((run / kLockName).c_str(), 0, 0), 0) << "not even the owner";
        }
        std::unique_ptr<Proc> first;
        if (r.held) {
            first = std::make_unique<Proc>(run.path(), user);
            ASSERT_TRUE(first->WaitFor("running"));
        }
        Proc start(run.path(), user);
        if (r.held) {
            EXPECT_EQ(start.Wait(), 0);
            EXPECT_EQ(start.seen.find("running"), std::string::npos);
            EXPECT_TRUE(first->WaitFor("activated"));
            continue;
        }
        ASSERT_TRUE(start.WaitFor("running")) << "the stale lock kept the program out";
        Proc second(run.path(), user);
        EXPECT_EQ(second.Wait(), 0) << "the lock taken over is held";
        EXPECT_TRUE(start.WaitFor("activated"));
    }
}

} // namespace
