// CPU time of real play: the real program (a) on the entry screen, per minute, (b) during a
// battle of four computers, per pulse, against the peer repainting one small rectangle per
// 150 ms tick (the least a Qt program pays for a tick that shows something). The battle's
// figure is the game's CPU per pulse minus that peer's, round by round; the peer redrawing
// its whole window is shown beside it, for orientation only (its own figure moves a lot).
// Both peers connect without X shared memory, as the game does. The X server's own CPU is
// counted over the same windows (its pid in KW_XSERVER_PID, which scripts/bench sets).
// The programs take turns, the others stopped meanwhile: two programs drawing on one X
// server at once slow each other unevenly, and turns cancel the drift of a busy machine.
#include "bench/BenchUtil.h"

namespace {
constexpr double kEntryWindow = 20;
constexpr double kWindow = 8;
constexpr int kBattleWindows = 10;
constexpr double kSettle = 3;
constexpr double kPulse = 0.15;

// Lets one program run on its own: stops the other, resumes it, and waits until it has
// caught up with what piled up while it was stopped.
void turn(pid_t stop, pid_t go) {
    kill(stop, SIGSTOP);
    kill(go, SIGCONT);
    if (!bench::wait_quiet(go, 0.02, 5))
        bench::fail("a program did not settle after its turn began");
}

// Asks the program to quit and reaps it, allowing it 20 s.
void terminate_and_reap(pid_t pid, double started) {
    kill(pid, SIGTERM);
    bench::wait_for(pid, started, bench::now() - started + 20);
}

pid_t start_peer(const char* mode, const bench::TempHome& home, const bench::Window& game,
                 const char* what) {
    pid_t pid = bench::spawn({KW_PEER, mode}, home, {"QT_XCB_NO_MITSHM=1"});
    bench::Window w = bench::wait_for_window("peer", pid, what);
    if (w.width != game.width || w.height != game.height)
        printf("cpu: the windows differ: game %dx%d, %s %dx%d\n", game.width, game.height, what,
               w.width, w.height);
    kill(pid, SIGSTOP);
    return pid;
}
} // namespace

int main() {
    bench::need_display();
    if (!bench::xserver())
        printf("cpu: KW_XSERVER_PID is not set: the X server's CPU is not counted\n");

    // Thirty questions of four level-5 computers outlast the battle windows.
    bench::TempHome home(bench::computer_settings(30, 5));
    double started = bench::now();
    auto [game, w] = bench::start_game(KW_PROGRAM, home);
    bench::sleep_for(kSettle);
    double entry = bench::cpu_over_window(game, kEntryWindow).self * 60;
    if (bench::game_probe(w) != bench::kEntryColour)
        bench::fail("the entry screen went away");

    bench::TempHome peerHome(""), floorHome("");
    double peerStarted = bench::now();
    pid_t peer = start_peer("--redraw", peerHome, w, "the peer");
    double floorStarted = bench::now();
    pid_t floor = start_peer("--one-rect", floorHome, w, "the one-rectangle peer");

    bench::start_battle(w);
    if (!bench::wait_quiet(game, 0.02, 5))
        bench::fail("the game did not settle in the battle");
    // Per pulse, in microseconds: each program ticks every 150 ms.
    auto per_pulse = [](double perSecond) { return perSecond * kPulse * 1e6; };
    std::vector<double> gameUs, floorUs, peerUs, marginal, gameServer, floorServer;
    for (int i = 0; i < kBattleWindows; ++i) {
        bench::Use g = bench::cpu_over_window(game, kWindow);
        turn(game, floor);
        bench::Use f = bench::cpu_over_window(floor, kWindow);
        turn(floor, peer);
        bench::Use p = bench::cpu_over_window(peer, kWindow);
        turn(peer, game);
        printf("cpu: battle window %2d: game %.1f, one-rectangle peer %.1f, peer %.1f us per pulse;"
               " X server %.1f / %.1f / %.1f ms per minute\n",
               i + 1, per_pulse(g.self), per_pulse(f.self), per_pulse(p.self), g.server * 60e3,
               f.server * 60e3, p.server * 60e3);
        fflush(stdout);
        gameUs.push_back(per_pulse(g.self));
        floorUs.push_back(per_pulse(f.self));
        peerUs.push_back(per_pulse(p.self));
        marginal.push_back(per_pulse(g.self) - per_pulse(f.self));
        gameServer.push_back(g.server * 60e3);
        floorServer.push_back(f.server * 60e3);
    }
    if (bench::game_probe(w) != bench::kBattleColour)
        bench::fail("the battle ended within the windows");
    kill(peer, SIGCONT);
    kill(floor, SIGCONT);
    terminate_and_reap(floor, floorStarted);
    terminate_and_reap(peer, peerStarted);
    terminate_and_reap(game, started);

    auto [lo, hi] = std::minmax_element(marginal.begin(), marginal.end());
    printf("cpu: per pulse: game %.1f us, one-rectangle peer %.1f us, peer redrawing %.1f us; game "
           "minus"
           " one-rectangle peer: median %.1f us over %d windows, from %.1f to %.1f\n",
           bench::mean(gameUs), bench::mean(floorUs), bench::mean(peerUs), bench::median(marginal),
           kBattleWindows, *lo, *hi);
    bench::result("cpu_entry_ms_per_minute", entry * 1e3, nullptr, 0, 1);
    bench::result("cpu_entry_percent_of_core", entry / 60 * 100, "<=", 0.2, 3);
    bench::result("cpu_battle_us_per_pulse", bench::mean(gameUs), nullptr, 0, 1);
    bench::result("cpu_one_rect_us_per_pulse", bench::mean(floorUs), nullptr, 0, 1);
    bench::result("cpu_battle_marginal_us_per_pulse", bench::median(marginal), "<=", 40, 1);
    bench::result("cpu_battle_marginal_spread_us_per_pulse", *hi - *lo, nullptr, 0, 1);
    bench::result("cpu_battle_ms_per_minute", bench::mean(gameUs) / kPulse * 60e-3, nullptr, 0, 1);
    bench::result("cpu_peer_redraw_ms_per_minute", bench::mean(peerUs) / kPulse * 60e-3, nullptr, 0,
                  1);
    bench::result("cpu_battle_ratio", bench::mean(gameUs) / bench::mean(peerUs), nullptr, 0, 3);
    if (bench::xserver()) {
        bench::result("cpu_battle_xserver_ms_per_minute", bench::mean(gameServer), nullptr, 0, 1);
        bench::result("cpu_one_rect_xserver_ms_per_minute", bench::mean(floorServer), nullptr, 0,
                      1);
    }
    return 0;
}
