// Peak memory: the real program through a whole 30-question battle of four level-5
// computers (started with Space, watched until the entry screen is back, ended with
// SIGTERM), against the peer's peak from start to its first frame. Peaks are the kernel's
// ru_maxrss of each reaped child. The game's runs take minutes each, so they play at once,
// one above the other on the screen; a peak is the process's own, whatever else runs.
#include <memory>

#include "bench/BenchUtil.h"

namespace {
constexpr int kPeerRuns = 5;
constexpr int kGameRuns = 3;
constexpr int kQuestions = 30;

double peer_peak_mib() {
    bench::TempHome home("");
    double start = bench::now();
    pid_t pid = bench::spawn({KW_PEER}, home);
    bench::Ended e = bench::wait_for(pid, start, 30);
    if (e.timedOut || !WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0)
        bench::fail("the peer did not end by itself");
    return e.maxRssKiB / 1024.0;
}

std::vector<double> game_peaks_mib() {
    std::vector<std::unique_ptr<bench::TempHome>> homes;
    std::vector<bench::Game> games;
    double start = bench::now();
    for (int i = 0; i < kGameRuns; ++i) {
        // Windows of about 330 pixels, one under the other on the 1024-pixel screen.
        homes.push_back(std::make_unique<bench::TempHome>(
            bench::computer_settings(kQuestions, 5, KW_DEFAULT_SET, 10 + 340 * i)));
        games.push_back(bench::start_game(KW_PROGRAM, *homes.back()));
    }
    for (const bench::Game& g : games)
        bench::start_battle(g.window);
    std::vector<double> peaks(games.size(), 0);
    // Each game is ended as soon as its entry screen is back.
    for (size_t left = games.size(); left > 0;) {
        if (bench::now() - start > 15 * 60)
            bench::fail("a battle did not end within 15 minutes");
        for (size_t i = 0; i < games.size(); ++i) {
            if (peaks[i] > 0 || bench::game_probe(games[i].window) != bench::kEntryColour)
                continue;
            double battle = bench::now() - start;
            kill(games[i].pid, SIGTERM);
            bench::Ended e = bench::wait_for(games[i].pid, start, battle + 20);
            if (e.timedOut || !WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0)
                bench::fail("the game did not end in order on SIGTERM");
            peaks[i] = e.maxRssKiB / 1024.0;
            printf("memory: game run %zu of %.0f s, peak %.1f MiB\n", i + 1, battle, peaks[i]);
            --left;
        }
        bench::sleep_for(0.5);
    }
    return peaks;
}
} // namespace

int main() {
    bench::need_display();
    std::vector<double> peer, game;
    for (int i = 0; i < kPeerRuns; ++i)
        peer.push_back(peer_peak_mib());
    game = game_peaks_mib();
    double g = bench::median(game), p = bench::median(peer);
    printf("memory: %d-question battles: game peak median %.1f MiB (largest %.1f), peer peak "
           "median %.1f MiB\n",
           kQuestions, g, *std::max_element(game.begin(), game.end()), p);
    bench::result("memory_battle_game_peak_mib", g, nullptr, 0, 1);
    bench::result("memory_peer_peak_mib", p, nullptr, 0, 1);
    bench::result("memory_battle_ratio", g / p, "<=", 1.25);
    return 0;
}
