// CPU time per minute of real play: the real program (a) on the entry screen, (b) during a
// battle of four computers, against the peer redrawing its whole window on every 150 ms
// tick. Each window lasts kWindow seconds after the program has settled; the scheduler's
// per-thread counts are scaled to a minute. The game's and the peer's windows take turns,
// the other one stopped meanwhile: two programs drawing on one X server at once slow each
// other unevenly, and turns cancel the drift of a busy machine. A third program takes its
// turns too, for orientation: the peer repainting only one small rectangle per tick, the
// least a Qt program pays for a tick that shows something.
#include "bench/BenchUtil.h"

namespace {
constexpr double kWindow = 20;
constexpr int kBattleWindows = 4;
constexpr double kSettle = 3;

// CPU seconds per minute of the process over one window.
double cpu_over_window(pid_t pid)
{
    double c0 = bench::cpu_seconds(pid), t0 = bench::now();
    bench::sleep_for(kWindow);
    double c1 = bench::cpu_seconds(pid), t1 = bench::now();
    return (c1 - c0) / (t1 - t0) * 60;
}

// Lets one program run on its own: stops the other, resumes it, and lets it settle.
void turn(pid_t stop, pid_t go)
{
    kill(stop, SIGSTOP);
    kill(go, SIGCONT);
    bench::sleep_for(1);
}

// Asks the program to quit and reaps it, allowing it 20 s.
void terminate_and_reap(pid_t pid, double started)
{
    kill(pid, SIGTERM);
    bench::wait_for(pid, started, bench::now() - started + 20);
}
}  // namespace

int main()
{
    bench::need_display();

    // Ten questions of four level-5 computers outlast the battle windows.
    bench::TempHome home(bench::computer_settings(10, 5));
    double started = bench::now();
    auto [game, w] = bench::start_game(KW_PROGRAM, home);
    bench::sleep_for(kSettle);
    double entry = cpu_over_window(game);
    if (bench::game_probe(w) != bench::kEntryColour)
        bench::fail("the entry screen went away");

    bench::TempHome peerHome("");
    double peerStarted = bench::now();
    pid_t peer = bench::spawn({KW_PEER, "--redraw"}, peerHome);
    bench::Window pw = bench::wait_for_window("peer", peer, "the peer");
    if (pw.width != w.width || pw.height != w.height)
        printf("cpu: the windows differ: game %dx%d, peer %dx%d\n", w.width, w.height, pw.width, pw.height);
    kill(peer, SIGSTOP);

    bench::TempHome floorHome("");
    double floorStarted = bench::now();
    pid_t floor = bench::spawn({KW_PEER, "--one-rect"}, floorHome);
    bench::wait_for_window("peer", floor, "the one-rectangle peer");
    kill(floor, SIGSTOP);

    bench::start_battle(w);
    bench::sleep_for(1);
    double battleGame = 0, battlePeer = 0, oneRect = 0;
    for (int i = 0; i < kBattleWindows; ++i) {
        double g = cpu_over_window(game);
        turn(game, peer);
        double p = cpu_over_window(peer);
        turn(peer, floor);
        double f = cpu_over_window(floor);
        turn(floor, game);
        printf("cpu: battle window %d: game %.1f ms, peer %.1f ms, one-rectangle peer %.1f ms per minute\n",
               i + 1, g * 1e3, p * 1e3, f * 1e3);
        battleGame += g / kBattleWindows;
        battlePeer += p / kBattleWindows;
        oneRect += f / kBattleWindows;
    }
    if (bench::game_probe(w) != bench::kBattleColour)
        bench::fail("the battle ended within the windows");
    kill(peer, SIGCONT);
    kill(floor, SIGCONT);
    terminate_and_reap(floor, floorStarted);
    terminate_and_reap(peer, peerStarted);
    terminate_and_reap(game, started);

    printf("cpu: per minute: entry screen %.1f ms, battle %.1f ms, peer redrawing %.1f ms\n", entry * 1e3,
           battleGame * 1e3, battlePeer * 1e3);
    bench::result("cpu_entry_ms_per_minute", entry * 1e3, nullptr, 0, 1);
    bench::result("cpu_entry_percent_of_core", entry / 60 * 100, "<=", 0.2, 3);
    bench::result("cpu_battle_ms_per_minute", battleGame * 1e3, nullptr, 0, 1);
    bench::result("cpu_peer_redraw_ms_per_minute", battlePeer * 1e3, nullptr, 0, 1);
    bench::result("cpu_battle_ratio", battleGame / battlePeer, "<=", 0.5, 3);
    bench::result("cpu_one_rect_ms_per_minute", oneRect * 1e3, nullptr, 0, 1);
    bench::result("cpu_battle_over_one_rect", battleGame / oneRect, nullptr, 0, 3);
    return 0;
}
