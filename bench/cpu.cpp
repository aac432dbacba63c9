// CPU time per minute of real play: the real program (a) on the entry screen, (b) during a
// battle of four computers, against the peer redrawing its whole window on every 150 ms
// tick, which runs beside the game over the same windows of time. Each window lasts
// kWindow seconds after the program has settled; the scheduler's per-thread counts are
// scaled to a minute.
#include "bench/BenchUtil.h"

namespace {
constexpr double kWindow = 20;
constexpr int kBattleWindows = 3;
constexpr double kSettle = 3;

struct Usage {
    double game = 0, peer = 0;  // CPU seconds per minute
};

Usage cpu_over_window(pid_t game, pid_t peer)
{
    double g0 = bench::cpu_seconds(game), p0 = peer > 0 ? bench::cpu_seconds(peer) : 0, t0 = bench::now();
    bench::sleep_for(kWindow);
    double g1 = bench::cpu_seconds(game), p1 = peer > 0 ? bench::cpu_seconds(peer) : 0, t1 = bench::now();
    return Usage{(g1 - g0) / (t1 - t0) * 60, (p1 - p0) / (t1 - t0) * 60};
}

void end(pid_t pid, double started)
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
    pid_t game = bench::spawn({KW_PROGRAM}, home);
    bench::Window w;
    if (!bench::until(20, [&] { return !(w = bench::find_window("ＫＷＩＺＯＲＡ", game)).id.empty(); }))
        bench::fail("the game showed no window");
    if (!bench::until(10, [&] { return bench::game_probe(w) == bench::kEntryColour; }))
        bench::fail("no entry screen", bench::game_probe(w));
    bench::sleep_for(kSettle);
    double entry = cpu_over_window(game, 0).game;
    if (bench::game_probe(w) != bench::kEntryColour)
        bench::fail("the entry screen went away");

    bench::TempHome peerHome("");
    double peerStarted = bench::now();
    pid_t peer = bench::spawn({KW_PEER, "--redraw"}, peerHome);
    bench::Window pw;
    if (!bench::until(20, [&] { return !(pw = bench::find_window("peer", peer)).id.empty(); }))
        bench::fail("the peer showed no window");
    if (pw.width != w.width || pw.height != w.height)
        printf("cpu: the windows differ: game %dx%d, peer %dx%d\n", w.width, w.height, pw.width, pw.height);

    bench::key(w, "space");
    if (!bench::until(20, [&] { return bench::game_probe(w) == bench::kBattleColour; }))
        bench::fail("the battle did not start", bench::game_probe(w));
    bench::sleep_for(1);
    Usage battle;
    for (int i = 0; i < kBattleWindows; ++i) {
        Usage u = cpu_over_window(game, peer);
        printf("cpu: battle window %d: game %.1f ms, peer %.1f ms per minute\n", i + 1, u.game * 1e3, u.peer * 1e3);
        battle.game += u.game / kBattleWindows;
        battle.peer += u.peer / kBattleWindows;
    }
    if (bench::game_probe(w) != bench::kBattleColour)
        bench::fail("the battle ended within the windows");
    end(peer, peerStarted);
    end(game, started);

    printf("cpu: per minute: entry screen %.1f ms, battle %.1f ms, peer redrawing %.1f ms\n", entry * 1e3,
           battle.game * 1e3, battle.peer * 1e3);
    bench::result("cpu_entry_ms_per_minute", entry * 1e3, nullptr, 0, 1);
    bench::result("cpu_entry_percent_of_core", entry / 60 * 100, "<=", 0.2, 3);
    bench::result("cpu_battle_ms_per_minute", battle.game * 1e3, nullptr, 0, 1);
    bench::result("cpu_peer_redraw_ms_per_minute", battle.peer * 1e3, nullptr, 0, 1);
    bench::result("cpu_battle_ratio", battle.game / battle.peer, "<=", 0.5, 3);
    return 0;
}
