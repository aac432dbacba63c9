// Helpers shared by the benchmark drivers: temporary homes with a settings file, child
// processes, their CPU time and peak memory, the X display through xdotool and ImageMagick,
// statistics and the RESULT lines.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void sleep_for(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

[[noreturn]] inline void fail(const char* what, const std::string& detail = "") {
    fprintf(stderr, "bench: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    exit(1);
}

// The whole text of a file; a benchmark without it cannot run.
inline std::string read_text(const char* path) {
    FILE* f = fopen(path, "r");
    if (!f)
        fail("cannot read", path);
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    fclose(f);
    return text;
}

// The settings of a battle of four computers of one level: the tests' four level-5
// computers (KW_FOUR_COMPUTERS), with the level put in; the window's top edge at `top`.
inline std::string computer_settings(int battleQueses, int level, const std::string& qAndAFile = "",
                                     int top = 60) {
    std::string s = "[Preferences]\n";
    if (!qAndAFile.empty())
        s += "QAndAFile=" + qAndAFile + "\n";
    s += "BattleQueses=" + std::to_string(battleQueses) + "\n";
    std::istringstream computers(read_text(KW_FOUR_COMPUTERS));
    for (std::string line; std::getline(computers, line);) {
        if (line.rfind("ComLevel", 0) == 0)
            line = line.substr(0, line.find('=') + 1) + std::to_string(level);
        s += line + "\n";
    }
    return s + "Left=40\nTop=" + std::to_string(top) + "\n";
}

// The game's screen section, appended to computer_settings: a windowed scale, or full
// screen (a flag the game reads as 0 or 1, not as a word).
inline std::string screen_settings(double scale, bool fullScreen) {
    char s[96];
    snprintf(s, sizeof s, "[Screen]\nScale=%g\nFullScreen=%d\n", scale, fullScreen ? 1 : 0);
    return s;
}

// A fresh home with the game's settings file (none when empty) and a private runtime
// folder, so that a benchmark never meets a running game or its settings.
class TempHome {
public:
    explicit TempHome(const std::string& settings) {
        char tmpl[] = "/tmp/kwbench.XXXXXX";
        if (!mkdtemp(tmpl))
            fail("cannot make a temporary folder");
        root = tmpl;
        home = root + "/home";
        runtime = root + "/run";
        std::string cfg = home + "/.config/TOBARU";
        for (const std::string& d : {home, home + "/.config", cfg, runtime})
            mkdir(d.c_str(), 0700);
        if (!settings.empty()) {
            FILE* f = fopen((cfg + "/KWIZORA.ini").c_str(), "w");
            if (!f || fputs(settings.c_str(), f) < 0 || fclose(f) != 0)
                fail("cannot write the settings file");
        }
    }
    ~TempHome() {
        std::string cmd = "rm -rf '" + root + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "bench: could not remove %s\n", root.c_str());
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    // Points this process's environment at the home (for children and in-process games).
    void Enter() const {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string root, home, runtime;
};

// The children still running; whatever way the benchmark ends, none is left behind (a
// stopped one would never notice that the X server went).
inline std::vector<pid_t>& children() {
    static std::vector<pid_t> list;
    return list;
}

inline void kill_children() {
    for (pid_t pid : children()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    children().clear();
}

// Starts a program with the home's environment and the extra NAME=value pairs; its output
// goes to /dev/null, and its input comes from `input` when given (else /dev/null).
inline pid_t spawn(const std::vector<std::string>& argv, const TempHome& home,
                   const std::vector<std::string>& env = {}, int input = -1) {
    // The list is made before the handler is registered, so that it is destroyed after the
    // handler has run at exit, not before.
    static bool registered = (children(), atexit(kill_children) == 0);
    (void)registered;
    pid_t pid = fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        home.Enter();
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(input >= 0 ? input : null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    children().push_back(pid);
    return pid;
}

struct Ended {
    int status = -1;    // as from waitpid
    double seconds = 0; // until it was reaped
    long maxRssKiB = 0; // peak resident memory
    bool timedOut = false;
};

// Waits for the child, killing it after timeout seconds.
inline Ended wait_for(pid_t pid, double started, double timeout) {
    Ended e;
    struct rusage ru {};
    for (;;) {
        pid_t r = wait4(pid, &e.status, WNOHANG, &ru);
        if (r == pid)
            break;
        if (r < 0)
            fail("wait4 failed");
        if (now() - started > timeout && !e.timedOut) {
            e.timedOut = true;
            kill(pid, SIGKILL);
        }
        usleep(200);
    }
    e.seconds = now() - started;
    e.maxRssKiB = ru.ru_maxrss;
    auto& list = children();
    list.erase(std::remove(list.begin(), list.end(), pid), list.end());
    return e;
}

// CPU time of every thread of a running process so far, in seconds (nanosecond counts
// from the scheduler, not clock ticks).
inline double cpu_seconds(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        fail("cannot read", dir);
    double total = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        FILE* f = fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
        if (!f)
            continue; // the thread has just ended
        unsigned long long ns = 0;
        if (fscanf(f, "%llu", &ns) == 1)
            total += static_cast<double>(ns) * 1e-9;
        fclose(f);
    }
    closedir(d);
    return total;
}

// The X server's pid, which scripts/bench exports in KW_XSERVER_PID; 0 when unknown.
inline pid_t xserver() {
    const char* s = getenv("KW_XSERVER_PID");
    return s && *s ? static_cast<pid_t>(atoi(s)) : 0;
}

// CPU seconds of the process, and of the X server, per second over one window.
struct Use {
    double self = 0, server = 0;
};

inline Use cpu_over_window(pid_t pid, double seconds) {
    pid_t x = xserver();
    double c0 = cpu_seconds(pid), x0 = x ? cpu_seconds(x) : 0, t0 = now();
    sleep_for(seconds);
    double c1 = cpu_seconds(pid), x1 = x ? cpu_seconds(x) : 0, t1 = now();
    return {(c1 - c0) / (t1 - t0), (x1 - x0) / (t1 - t0)};
}

// Waits (up to `timeout` seconds) until the process has used no CPU for `quiet` seconds:
// it has done what it was given and sleeps until its next event. False if it never did.
inline bool wait_quiet(pid_t pid, double quiet = 0.01, double timeout = 2) {
    double end = now() + timeout;
    double last = cpu_seconds(pid), since = now();
    while (now() < end) {
        usleep(1000);
        double c = cpu_seconds(pid);
        if (c != last) {
            last = c;
            since = now();
        } else if (now() - since >= quiet) {
            return true;
        }
    }
    return false;
}

// The first line a shell command prints, without its line end.
inline std::string first_line(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return "";
    char buf[512] = "";
    if (!fgets(buf, sizeof buf, p))
        buf[0] = 0;
    pclose(p);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// $DISPLAY with screen n of its server (":5" or ":5.0" becomes ":5.n").
inline std::string screen_display(int n) {
    const char* d = getenv("DISPLAY");
    std::string base = d ? d : "";
    size_t colon = base.rfind(':'), dot = base.rfind('.');
    if (colon != std::string::npos && dot != std::string::npos && dot > colon)
        base.erase(dot);
    return base + "." + std::to_string(n);
}

inline bool until(double seconds, const std::function<bool()>& ok, double poll = 0.1) {
    double end = now() + seconds;
    while (now() < end) {
        if (ok())
            return true;
        sleep_for(poll);
    }
    return ok();
}

// A top-level window of the display whose title matches, found through xdotool.
struct Window {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

inline Window find_window(const std::string& title, int pid) {
    Window w;
    w.id = first_line("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                      " --name '" + title + "' 2>/dev/null");
    if (w.id.empty())
        return w;
    FILE* p = popen(("xdotool getwindowgeometry --shell " + w.id + " 2>/dev/null").c_str(), "r");
    char line[128];
    while (p && fgets(line, sizeof line, p)) {
        sscanf(line, "X=%d", &w.x);
        sscanf(line, "Y=%d", &w.y);
        sscanf(line, "WIDTH=%d", &w.width);
        sscanf(line, "HEIGHT=%d", &w.height);
    }
    if (p)
        pclose(p);
    return w;
}

// What became of a child that should be running: "running", or how it ended.
inline std::string child_state(pid_t pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0)
        return "still running";
    if (r != pid)
        return "not a child";
    auto& list = children();
    list.erase(std::remove(list.begin(), list.end(), pid), list.end());
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "stopped";
}

// The child's window of that title once it is shown (up to 20 s); a run without it fails,
// saying what became of the child.
inline Window wait_for_window(const std::string& title, pid_t pid, const char* what) {
    Window w;
    if (!until(20, [&] { return !(w = find_window(title, pid)).id.empty(); }))
        fail((std::string(what) + " showed no window").c_str(), child_state(pid));
    return w;
}

// openbox on one screen, in a home of its own, for as long as this lives: full screen needs
// a window manager.
class WindowManager {
public:
    explicit WindowManager(const std::string& display) : home(""), display(display) {
        // Ready once it runs its start-up command: its check window on the root comes
        // before that, and a window mapped in between was sometimes never managed.
        const std::string ready = home.root + "/openbox.ready";
        pid = spawn({"/usr/bin/openbox", "--sm-disable", "--startup", "touch " + ready}, home,
                    {"DISPLAY=" + display});
        if (!until(10, [&] { return access(ready.c_str(), F_OK) == 0; }))
            fail("openbox did not start on", display);
    }
    ~WindowManager() {
        kill(pid, SIGTERM);
        wait_for(pid, now(), 10);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    TempHome home;
    std::string display;
    pid_t pid;
};

// The colour of one screen pixel as "r,g,b".
inline std::string pixel(int x, int y) {
    std::string out = first_line("import -window root -crop 1x1+" + std::to_string(x) + "+" +
                                 std::to_string(y) + " -depth 8 txt:- 2>/dev/null | tail -1");
    size_t open = out.find('(');
    size_t close = out.find(')', open);
    if (open == std::string::npos || close == std::string::npos)
        return "";
    std::string rgb = out.substr(open + 1, close - open - 1);
    rgb.erase(std::remove(rgb.begin(), rgb.end(), ' '), rgb.end());
    return rgb;
}

// A point of the game's question view (left part, below the menu bar): dark blue on the
// entry screen, green in a battle.
inline std::string game_probe(const Window& w) {
    return pixel(w.x + 300, w.y + w.height - 309 + 40);
}
inline const char* const kEntryColour = "0,0,128";
inline const char* const kBattleColour = "0,128,0";

inline void key(const Window& w, const char* name) {
    std::string cmd = "xdotool windowfocus --sync " + w.id + " 2>/dev/null; xdotool key --window " +
                      w.id + " " + name;
    if (system(cmd.c_str()) != 0)
        fail("xdotool key failed");
}

// Waits up to `seconds` for the game's probe to show `colour`; fails saying `what` otherwise.
inline void wait_for_screen(const Window& w, const char* colour, double seconds, const char* what,
                            double poll = 0.1) {
    if (!until(
            seconds, [&] { return game_probe(w) == colour; }, poll))
        fail(what, game_probe(w));
}

struct Game {
    pid_t pid;
    Window window;
};

// Starts the game in the home and returns once its entry screen is shown.
inline Game start_game(const char* program, const TempHome& home) {
    pid_t pid = spawn({program}, home);
    Window w = wait_for_window("ＫＷＩＺＯＲＡ", pid, "the game");
    wait_for_screen(w, kEntryColour, 10, "no entry screen");
    return {pid, w};
}

// Starts the battle with Space and returns once its screen is shown.
inline void start_battle(const Window& w) {
    key(w, "space");
    wait_for_screen(w, kBattleColour, 20, "the battle did not start");
}

inline double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? NAN : s / static_cast<double>(v.size());
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    double rank = p / 100.0 * static_cast<double>(v.size() - 1);
    size_t lo = static_cast<size_t>(std::floor(rank));
    size_t hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (rank - static_cast<double>(lo));
}

inline double median(const std::vector<double>& v) {
    return percentile(v, 50);
}

// One figure: "RESULT name value goal <= limit" (op "<=", ">=", "<") or "goal none" (op null).
inline void result(const char* name, double value, const char* op = nullptr, double limit = 0,
                   int digits = 2) {
    if (op)
        printf("RESULT %s %.*f goal %s %g\n", name, digits, value, op, limit);
    else
        printf("RESULT %s %.*f goal none\n", name, digits, value);
    fflush(stdout);
}

inline void need_display() {
    const char* d = getenv("DISPLAY");
    if (!d || !*d)
        fail("no X display: run through scripts/bench, or under an Xvfb started with -noreset");
}

} // namespace bench
