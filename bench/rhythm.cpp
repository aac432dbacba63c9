// Rhythm: a benchmark build of the program whose main window holds one more, hidden view
// that records system_time() in its Pulse(). Under the window's real timer it starts a
// battle of four computers, then records 400 pulse intervals idle and 400 more while this
// benchmark keeps every core busy with child processes of its own. The children stay in the
// game's session and process group: with the kernel's autogroup scheduling, load from
// another session is weighed against the game as one group and hardly reaches it.
// Then the benchmark starts itself again (--full-screen) on the X server's 3840×2160 screen
// under openbox, where the game goes full screen, and records 400 idle intervals there.
#include "app/KWIZORAApp.h"
#include "bench/BenchUtil.h"
#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"
#include "views/KWIZORAWin.h"

namespace {

constexpr int kPulses = 400;
constexpr int kWarmPulses = 10; // after the switch to the battle rate
constexpr int kLoadWarmPulses = 20;
constexpr bigtime_t kBattlePulse = 150000;

// Children that spin on every core once the pipe closes, until they are killed.
class Load {
public:
    Load() {
        int fds[2];
        if (pipe(fds) != 0)
            bench::fail("pipe failed");
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < n; ++i) {
            pid_t pid = fork();
            if (pid < 0)
                bench::fail("fork failed");
            if (pid == 0) {
                close(fds[1]);
                char c;
                while (read(fds[0], &c, 1) > 0) {
                }
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            children.push_back(pid);
        }
        spawned = children.size();
        close(fds[0]);
        gate = fds[1];
    }
    ~Load() { Stop(); }
    void Start() {
        if (gate >= 0)
            close(gate);
        gate = -1;
    }
    void Stop() {
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        children.clear();
    }
    size_t Count() const { return spawned; }

private:
    std::vector<pid_t> children;
    size_t spawned = 0;
    int gate = -1;
};

// What the recorder saw; it outlives the window, which deletes the recorder when it quits.
struct Pulses {
    std::vector<bigtime_t> idle, loaded;
    std::string failed;
};

class TPulseRecorder : public BView {
public:
    TPulseRecorder(Load* load, Pulses* out)
        : BView(BRect(0, 0, 0, 0), "PulseRecorder", B_FOLLOW_NONE, B_PULSE_NEEDED), load(load),
          out(out) {}

    void Pulse() override {
        bigtime_t t = system_time();
        if (Window()->PulseRate() != kBattlePulse) {
            if (!keyed) {
                // The entry screen: start the battle as a player would.
                keyed = true;
                testing_seams::SendKey(Window(), testing_seams::Key::Space);
            } else if (!out->idle.empty()) {
                out->failed = "the battle ended before the pulses were counted";
                be_app->PostMessage(B_QUIT_REQUESTED);
            }
            return;
        }
        ++battlePulses;
        if (battlePulses <= kWarmPulses)
            return;
        if (out->idle.size() < kPulses + 1) {
            out->idle.push_back(t);
            if (out->idle.size() == kPulses + 1) {
                if (!load) {
                    be_app->PostMessage(B_QUIT_REQUESTED);
                    return;
                }
                load->Start();
            }
            return;
        }
        if (++loadedWarm <= kLoadWarmPulses)
            return;
        if (out->loaded.size() < kPulses + 1) {
            out->loaded.push_back(t);
            if (out->loaded.size() == kPulses + 1) {
                load->Stop();
                be_app->PostMessage(B_QUIT_REQUESTED);
            }
        }
    }

private:
    Load* load;
    Pulses* out;
    bool keyed = false;
    int battlePulses = 0;
    int loadedWarm = 0;
};

void report(const char* phase, const std::vector<bigtime_t>& t, double p99Limit) {
    std::vector<double> gaps;
    double worst = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        double ms = static_cast<double>(t[i] - t[i - 1]) / 1000.0;
        gaps.push_back(ms);
        worst = std::max(worst, std::fabs(ms - kBattlePulse / 1000.0));
    }
    double drift =
        static_cast<double>(t.back() - t.front()) / 1000.0 - kPulses * (kBattlePulse / 1000.0);
    printf("rhythm %s: %zu intervals, min %.3f p1 %.3f p50 %.3f p99 %.3f max %.3f ms, drift %+.3f "
           "ms\n",
           phase, gaps.size(), *std::min_element(gaps.begin(), gaps.end()),
           bench::percentile(gaps, 1), bench::median(gaps), bench::percentile(gaps, 99),
           *std::max_element(gaps.begin(), gaps.end()), drift);
    std::string name = std::string("rhythm_") + phase + "_";
    bench::result((name + "p50_ms").c_str(), bench::median(gaps), nullptr, 0, 3);
    bench::result((name + "p99_ms").c_str(), bench::percentile(gaps, 99), "<=", p99Limit, 3);
    bench::result((name + "max_deviation_ms").c_str(), worst, nullptr, 0, 3);
    // The timer is re-armed from the tick it should have had, so only a tick later than a
    // whole interval could drift: shown, not a goal.
    bench::result((name + "abs_drift_ms").c_str(), std::fabs(drift), nullptr, 0, 3);
}

// The idle half in full screen on screen 2, in a process of its own (one application per
// process); its figures go to this benchmark's output.
void full_screen_run() {
    bench::WindowManager wm(bench::screen_display(2));
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0)
        bench::fail("fork failed");
    if (pid == 0) {
        setenv("DISPLAY", bench::screen_display(2).c_str(), 1);
        execl("/proc/self/exe", "bench_rhythm", "--full-screen", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        bench::fail("the full-screen run failed");
}

int full_screen_child() {
    bench::TempHome home(bench::computer_settings(100, 3, KW_DEFAULT_SET) +
                         bench::screen_settings(1, true));
    home.Enter();
    Pulses pulses;
    {
        TKWIZORAApp app;
        auto* recorder = new TPulseRecorder(nullptr, &pulses);
        app.MainWindow()->AddChild(recorder);
        recorder->Hide();
        app.Run();
    }
    if (!pulses.failed.empty())
        bench::fail(pulses.failed.c_str());
    if (pulses.idle.size() != kPulses + 1)
        bench::fail("the full-screen program ended before the pulses were counted");
    report("4k", pulses.idle, 152);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::need_display();
    if (argc > 1 && strcmp(argv[1], "--full-screen") == 0)
        return full_screen_child();
    // Forked before Qt starts any thread; the children wait until the loaded half.
    Load load;
    bench::TempHome home(bench::computer_settings(100, 3, KW_DEFAULT_SET));
    home.Enter();
    Pulses pulses;
    {
        TKWIZORAApp app;
        auto* recorder = new TPulseRecorder(&load, &pulses);
        app.MainWindow()->AddChild(recorder);
        recorder->Hide();
        app.Run();
    }
    load.Stop();
    if (!pulses.failed.empty())
        bench::fail(pulses.failed.c_str());
    if (pulses.idle.size() != kPulses + 1 || pulses.loaded.size() != kPulses + 1)
        bench::fail("the program ended before the pulses were counted");
    printf("rhythm: %zu busy children on %ld cores, in the game's own session\n", load.Count(),
           sysconf(_SC_NPROCESSORS_ONLN));
    report("idle", pulses.idle, 152);
    report("loaded", pulses.loaded, 155);
    full_screen_run();
    return 0;
}
