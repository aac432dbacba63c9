// CPU time of the real program drawn large: a battle of four computers at ×1 (screen 0), at
// ×2 (screen 1), in full screen on 1920×1080 (screen 1) and on 3840×2160 (screen 2), each
// per pulse less the one-rectangle peer drawn alike (bench_peer --one-rect with --scale or
// --full-screen); and the entry screen's idle CPU in full screen on 3840×2160. The X
// server's CPU is counted beside each figure (KW_XSERVER_PID). As in the cpu benchmark the
// programs take turns, the others stopped, and the peers connect without X shared memory as
// the game does. ×1 and 3840×2160 take turns in the same rounds, so that their ratio is
// taken over the same stretch of the machine's load. Full screen runs under openbox.
#include "bench/BenchUtil.h"

#include <memory>

namespace {
constexpr double kEntryWindow = 20;
constexpr double kWindow = 6;
constexpr int kRounds = 8;
constexpr double kSettle = 3;
constexpr double kPulse = 0.15;

double per_pulse(double perSecond) {
    return perSecond * kPulse * 1e6;
}

struct Config {
    const char* name; // as in the figures' names
    int screen;
    double scale; // windowed
    bool fullScreen;
};

// The game area's corner on screen and its factor, as the layer maps it: windowed, below the
// menu bar, which keeps its size; in full screen, centred in the window.
struct Area {
    int x, y;
    double s;
};

Area area_of(const bench::Window& w, const Config& c) {
    if (!c.fullScreen)
        return {w.x, w.y + w.height - static_cast<int>(std::lround(309 * c.scale)), c.scale};
    double s = std::min(w.width / 765.0, w.height / 309.0);
    return {w.x + (w.width - static_cast<int>(std::lround(765 * s))) / 2,
            w.y + (w.height - static_cast<int>(std::lround(309 * s))) / 2, s};
}

// One program of a configuration: the game or its peer.
struct Program {
    pid_t pid = 0;
    bench::Window window;
    double started = 0;
    std::vector<double> us, server; // per pulse; X server ms per minute
};

struct Subject {
    Config c;
    std::unique_ptr<bench::TempHome> gameHome, peerHome;
    Program game, peer;
    std::vector<double> marginal;
};

void use_screen(int screen) {
    setenv("DISPLAY", bench::screen_display(screen).c_str(), 1);
}

std::string probe(const Subject& s) {
    use_screen(s.c.screen);
    Area a = area_of(s.game.window, s.c);
    return bench::pixel(a.x + static_cast<int>(std::lround(300 * a.s)),
                        a.y + static_cast<int>(std::lround(40 * a.s)));
}

void wait_for_colour(const Subject& s, const char* colour, double seconds, const char* what) {
    if (!bench::until(
            seconds, [&] { return probe(s) == colour; }, 0.2))
        bench::fail((std::string(s.c.name) + ": " + what).c_str(), probe(s));
}

// The window once the window manager has made it as large as its screen.
bench::Window wait_for_size(const char* title, pid_t pid, const Config& c, const char* what) {
    bench::Window w = bench::wait_for_window(title, pid, what);
    if (!c.fullScreen)
        return w;
    std::string size =
        bench::first_line("DISPLAY=" + bench::screen_display(c.screen) +
                          " xdotool getdisplaygeometry --screen " + std::to_string(c.screen));
    int sw = 0, sh = 0;
    sscanf(size.c_str(), "%d %d", &sw, &sh);
    if (!bench::until(10, [&] {
            w = bench::find_window(title, pid);
            return w.width == sw && w.height == sh;
        }))
        bench::fail((std::string(c.name) + ": " + what + " did not fill the screen").c_str(),
                    std::to_string(w.width) + "x" + std::to_string(w.height));
    return w;
}

// Brings the window to the top: the game and its peer share a screen at a scale. In full
// screen through the window manager, which owns the stacking.
void raise(const Program& p, const Config& c) {
    std::string cmd = "DISPLAY=" + bench::screen_display(c.screen) + " xdotool " +
                      (c.fullScreen ? "windowactivate --sync " : "windowraise ") + p.window.id +
                      " >/dev/null 2>&1";
    if (system(cmd.c_str()) != 0)
        bench::fail("xdotool could not raise a window");
}

void turn(const Program& stop, const Program& go, const Config& c) {
    kill(stop.pid, SIGSTOP);
    kill(go.pid, SIGCONT);
    raise(go, c);
    bench::sleep_for(0.1);
    if (!bench::wait_quiet(go.pid, 0.02, 5))
        bench::fail("a program did not settle after its turn began");
}

void start_game(Subject& s) {
    std::string settings = bench::computer_settings(30, 5) +
                           bench::screen_settings(s.c.fullScreen ? 1 : s.c.scale, s.c.fullScreen);
    s.gameHome = std::make_unique<bench::TempHome>(settings);
    s.game.started = bench::now();
    s.game.pid =
        bench::spawn({KW_PROGRAM}, *s.gameHome, {"DISPLAY=" + bench::screen_display(s.c.screen)});
    s.game.window = wait_for_size("ＫＷＩＺＯＲＡ", s.game.pid, s.c, "the game");
    wait_for_colour(s, bench::kEntryColour, 15, "no entry screen");
}

void start_peer(Subject& s) {
    std::vector<std::string> argv = {KW_PEER, "--one-rect"};
    if (s.c.fullScreen) {
        argv.push_back("--full-screen");
    } else if (s.c.scale != 1) {
        argv.push_back("--scale");
        argv.push_back(std::to_string(s.c.scale));
    }
    s.peerHome = std::make_unique<bench::TempHome>("");
    s.peer.started = bench::now();
    s.peer.pid = bench::spawn(
        argv, *s.peerHome, {"QT_XCB_NO_MITSHM=1", "DISPLAY=" + bench::screen_display(s.c.screen)});
    s.peer.window = wait_for_size("peer", s.peer.pid, s.c, "the one-rectangle peer");
    const bench::Window &g = s.game.window, &p = s.peer.window;
    if (g.width != p.width || g.height != p.height)
        printf("big_screen %s: the windows differ: game %dx%d, peer %dx%d\n", s.c.name, g.width,
               g.height, p.width, p.height);
    if (!bench::wait_quiet(s.peer.pid, 0.05, 5))
        bench::fail("the peer did not settle");
    kill(s.peer.pid, SIGSTOP);
}

// Starts the battle (the game on top, everything else stopped) and stops the game again.
void start_battle(Subject& s) {
    kill(s.game.pid, SIGCONT);
    raise(s.game, s.c);
    use_screen(s.c.screen);
    bench::key(s.game.window, "space");
    wait_for_colour(s, bench::kBattleColour, 20, "the battle did not start");
    if (!bench::wait_quiet(s.game.pid, 0.02, 5))
        bench::fail("the game did not settle in the battle");
    kill(s.game.pid, SIGSTOP);
}

void record(Program& p, const bench::Use& u) {
    p.us.push_back(per_pulse(u.self));
    p.server.push_back(u.server * 60e3);
}

// Rounds in which each subject's game and then its peer have a window, the subjects one
// after the other; only the measured program runs.
void rounds(std::vector<Subject*> subjects) {
    std::vector<Program*> order;
    for (Subject* s : subjects) {
        order.push_back(&s->game);
        order.push_back(&s->peer);
    }
    auto config_of = [&](size_t i) { return subjects[i / 2]->c; };
    kill(order[0]->pid, SIGCONT);
    raise(*order[0], config_of(0));
    if (!bench::wait_quiet(order[0]->pid, 0.02, 5))
        bench::fail("a program did not settle");
    for (int r = 0; r < kRounds; ++r) {
        for (size_t i = 0; i < order.size(); ++i) {
            record(*order[i], bench::cpu_over_window(order[i]->pid, kWindow));
            size_t next = (i + 1) % order.size();
            if (r + 1 < kRounds || next != 0)
                turn(*order[i], *order[next], config_of(next));
            else
                kill(order[i]->pid, SIGSTOP);
        }
        for (Subject* s : subjects) {
            s->marginal.push_back(s->game.us.back() - s->peer.us.back());
            printf("big_screen %-4s round %d: game %.1f, one-rectangle peer %.1f us per pulse; X "
                   "server %.1f / %.1f ms per minute\n",
                   s->c.name, r + 1, s->game.us.back(), s->peer.us.back(), s->game.server.back(),
                   s->peer.server.back());
        }
        fflush(stdout);
    }
    // The game back on top: its peer may cover it.
    for (Subject* s : subjects) {
        kill(s->game.pid, SIGCONT);
        raise(s->game, s->c);
        wait_for_colour(*s, bench::kBattleColour, 5, "the battle ended within the windows");
    }
}

void end(Subject& s) {
    for (Program* p : {&s.peer, &s.game}) {
        kill(p->pid, SIGCONT);
        kill(p->pid, SIGTERM);
        bench::wait_for(p->pid, p->started, bench::now() - p->started + 20);
    }
}

void report(const Subject& s) {
    std::string n = s.c.name;
    auto [lo, hi] = std::minmax_element(s.marginal.begin(), s.marginal.end());
    printf("big_screen %s: game %.1f us, one-rectangle peer %.1f us per pulse (means); marginal "
           "median %.1f over %d rounds, from %.1f to %.1f\n",
           s.c.name, bench::mean(s.game.us), bench::mean(s.peer.us), bench::median(s.marginal),
           kRounds, *lo, *hi);
    bench::result(("cpu_battle_" + n + "_us_per_pulse").c_str(), bench::mean(s.game.us), nullptr, 0,
                  1);
    bench::result(("cpu_one_rect_" + n + "_us_per_pulse").c_str(), bench::mean(s.peer.us), nullptr,
                  0, 1);
    bench::result(("cpu_battle_marginal_" + n + "_us_per_pulse").c_str(), bench::median(s.marginal),
                  nullptr, 0, 1);
    bench::result(("cpu_battle_marginal_" + n + "_spread_us_per_pulse").c_str(), *hi - *lo, nullptr,
                  0, 1);
    if (bench::xserver()) {
        bench::result(("cpu_battle_xserver_" + n + "_ms_per_minute").c_str(),
                      bench::mean(s.game.server), nullptr, 0, 1);
        bench::result(("cpu_one_rect_xserver_" + n + "_ms_per_minute").c_str(),
                      bench::mean(s.peer.server), nullptr, 0, 1);
    }
}
} // namespace

int main() {
    bench::need_display();
    if (!bench::xserver())
        printf("big_screen: KW_XSERVER_PID is not set: the X server's CPU is not counted\n");

    Subject x1{{"1x", 0, 1, false}, {}, {}, {}, {}, {}};
    Subject x2{{"2x", 1, 2, false}, {}, {}, {}, {}, {}};
    Subject hd{{"1080", 1, 1, true}, {}, {}, {}, {}, {}};
    Subject uhd{{"4k", 2, 1, true}, {}, {}, {}, {}, {}};

    {
        bench::WindowManager wm(bench::screen_display(2));
        // The entry screen in full screen on 3840×2160, alone.
        start_game(uhd);
        bench::sleep_for(kSettle);
        bench::Use entry = bench::cpu_over_window(uhd.game.pid, kEntryWindow);
        if (probe(uhd) != bench::kEntryColour)
            bench::fail("the entry screen went away");
        bench::result("cpu_entry_4k_ms_per_minute", entry.self * 60e3, nullptr, 0, 1);
        bench::result("cpu_entry_4k_percent_of_core", entry.self * 100, "<=", 0.2, 3);
        if (bench::xserver())
            bench::result("cpu_entry_4k_xserver_ms_per_minute", entry.server * 60e3, nullptr, 0, 1);
        kill(uhd.game.pid, SIGSTOP);
        start_peer(uhd);
        start_game(x1);
        kill(x1.game.pid, SIGSTOP);
        start_peer(x1);
        start_battle(uhd);
        start_battle(x1);
        rounds({&x1, &uhd});
        end(x1);
        end(uhd);
    }
    start_game(x2);
    kill(x2.game.pid, SIGSTOP);
    start_peer(x2);
    start_battle(x2);
    rounds({&x2});
    end(x2);
    {
        bench::WindowManager wm(bench::screen_display(1));
        start_game(hd);
        kill(hd.game.pid, SIGSTOP);
        start_peer(hd);
        start_battle(hd);
        rounds({&hd});
        end(hd);
    }

    for (const Subject* s : {&x1, &x2, &hd, &uhd})
        report(*s);
    double m1 = bench::median(x1.marginal), m4 = bench::median(uhd.marginal);
    printf("big_screen: 4k marginal %.1f us over 1x marginal %.1f us, rounds taken together\n", m4,
           m1);
    bench::result("cpu_battle_marginal_4k_over_1x_ratio", m4 / m1, "<=", 4, 2);
    return 0;
}
