// Peak memory: the real program through a whole one-question battle of four level-5
// computers (started with Space, watched until the entry screen is back, ended with
// SIGTERM), against the peer's peak from start to its first frame. Peaks are the
// kernel's ru_maxrss of each reaped child.
#include "bench/BenchUtil.h"

namespace {
constexpr int kPeerRuns = 5;
constexpr int kGameRuns = 3;

double peer_peak_mib()
{
    bench::TempHome home("");
    double start = bench::now();
    pid_t pid = bench::spawn({KW_PEER}, home);
    bench::Ended e = bench::wait_for(pid, start, 30);
    if (e.timedOut || !WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0)
        bench::fail("the peer did not end by itself");
    return e.maxRssKiB / 1024.0;
}

double game_peak_mib()
{
    bench::TempHome home(bench::computer_settings(1, 5));
    double start = bench::now();
    auto [pid, w] = bench::start_game(KW_PROGRAM, home);
    bench::start_battle(w);
    bench::wait_for_screen(w, bench::kEntryColour, 90, "the entry screen did not come back", 0.25);
    double battle = bench::now() - start;
    kill(pid, SIGTERM);
    bench::Ended e = bench::wait_for(pid, start, battle + 20);
    if (e.timedOut || !WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0)
        bench::fail("the game did not end in order on SIGTERM");
    printf("memory: game run of %.1f s, peak %.1f MiB\n", battle, e.maxRssKiB / 1024.0);
    return e.maxRssKiB / 1024.0;
}
}  // namespace

int main()
{
    bench::need_display();
    std::vector<double> peer, game;
    for (int i = 0; i < kPeerRuns; ++i)
        peer.push_back(peer_peak_mib());
    for (int i = 0; i < kGameRuns; ++i)
        game.push_back(game_peak_mib());
    double g = bench::median(game), p = bench::median(peer);
    printf("memory: game peak median %.1f MiB (largest %.1f), peer peak median %.1f MiB\n", g,
           *std::max_element(game.begin(), game.end()), p);
    bench::result("memory_game_peak_mib", g, nullptr, 0, 1);
    bench::result("memory_peer_peak_mib", p, nullptr, 0, 1);
    bench::result("memory_ratio", g / p, "<=", 1.25);
    return 0;
}
