// One running instance per signature: a second start exits 0 and brings the first to the
// front; a lock left by a killed instance is taken over; SIGTERM ends the program in order.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/TestUtil.h"

namespace {

const std::string kProbe = std::string(KW_BINARY_DIR) + "/tests/kw_instance_probe";

struct Proc {
    pid_t pid = -1;
    int out = -1;
    std::string seen;

    explicit Proc(const std::string& runtimeDir)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
            execl(kProbe.c_str(), kProbe.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    ~Proc()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
    // Waits up to the timeout for a line of output.
    bool WaitFor(const std::string& word, int ms = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (seen.find(word) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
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
    int Wait(int ms = 10000)
    {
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

TEST(SingleInstance, SecondStartExitsAndWakesTheFirst)
{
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

}  // namespace
