// Start-up: from process start to the entry screen fully drawn and back (the process has
// ended), the benchmark build of the program against the peer that quits after its first
// frame; both under the same X server, runs interleaved, medians compared.
#include "bench/BenchUtil.h"

namespace {
constexpr int kRuns = 15;
constexpr double kTimeout = 30;

double run_once(const std::string& program, const std::string& settings) {
    bench::TempHome home(settings);
    double start = bench::now();
    pid_t pid = bench::spawn({program}, home);
    bench::Ended e = bench::wait_for(pid, start, kTimeout);
    if (e.timedOut)
        bench::fail("no first frame in time", program);
    if (!WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0)
        bench::fail("did not exit 0", program);
    return e.seconds;
}
} // namespace

int main() {
    bench::need_display();
    std::string settings = bench::computer_settings(30, 3, KW_DEFAULT_SET);
    // One of each first: the page cache and the font cache are then warm for both.
    run_once(KW_GAME, settings);
    run_once(KW_PEER, "");
    std::vector<double> game, peer;
    for (int i = 0; i < kRuns; ++i) {
        game.push_back(run_once(KW_GAME, settings));
        peer.push_back(run_once(KW_PEER, ""));
    }
    double g = bench::median(game), p = bench::median(peer);
    printf(
        "startup: %d runs each; game median %.1f ms (min %.1f), peer median %.1f ms (min %.1f)\n",
        kRuns, g * 1e3, *std::min_element(game.begin(), game.end()) * 1e3, p * 1e3,
        *std::min_element(peer.begin(), peer.end()) * 1e3);
    bench::result("startup_game_ms", g * 1e3, nullptr, 0, 1);
    bench::result("startup_peer_ms", p * 1e3, nullptr, 0, 1);
    bench::result("startup_ratio", g / p, "<=", 1.25);
    return 0;
}
