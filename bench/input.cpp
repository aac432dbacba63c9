// Key to pixel: from an XTest key press to the changed pixel in the X server's frame
// buffer, read 1x1 about every 0.1 ms. The real program (a) on the entry screen, where the
// first seat's key steps the seat from ＭＡＮ through ＣＯＭ１ … ＣＯＭ５ and back, and (b)
// in a battle, where that seat (a person; the others computers) moves its cursor a row down
// with its Down key. The floor is the peer repainting one seat block on every key press. The
// game and the peer take turns in blocks of a few presses, the other one stopped
// meanwhile; before each press the program has gone quiet, so no press waits for the one
// before it. Goal: each game p99 at most 0.5 ms over the peer's p99 of the same run.
// Then game controllers, in a benchmark build of the program with SDL's virtual pads
// (input_game.cpp): a pad's press, pumped through the seam, to the game's key handler,
// beside an XTest key's press to the same handler (the floor), and the entry screen's idle
// CPU with four pads attached beside none. `bench_input --pads` runs only this part.
#include "bench/BenchUtil.h"
#include "platform/peers/XProbe.h"

namespace {
constexpr int kEntryRounds = 200; // six presses a round: once round the seat's cycle
constexpr int kCycle = 6;         // ＭＡＮ, ＣＯＭ１ … ＣＯＭ５
constexpr int kBattleSamples = 1200;
constexpr int kBlock = 6;
// Longer than the wait between two questions, when the seats' keys do nothing.
constexpr double kTimeout = 3;
const char* const kKey = "z"; // the first seat's Down key (and one of its keys on the entry screen)
constexpr uint32_t kCursor = 0xffff80;                     // the cursor while choosing
constexpr uint32_t kPeerColours[2] = {0x008000, 0x800000}; // the peer's seat block

XProbe* gX;

// Released before the server's auto-repeat would start (660 ms): a repeat that a
// question's start lets through would pass for a late answer to the press.
constexpr double kHoldAtMost = 0.4;

// Seconds from the key press to (px, py) showing `colour`; negative if it did not within
// kTimeout. The key is released once the pixel changed, as a quick finger does.
double press_until(int px, int py, uint32_t colour) {
    double t0 = bench::now(), t = -1;
    if (!gX->Key(kKey, true))
        bench::fail("the keyboard has no key", kKey);
    bool held = true;
    for (;;) {
        if (gX->Pixel(px, py) == colour) {
            t = bench::now() - t0;
            break;
        }
        double since = bench::now() - t0;
        if (held && since > kHoldAtMost) {
            gX->Key(kKey, false);
            held = false;
        }
        if (since > kTimeout)
            break;
        usleep(100);
    }
    if (held)
        gX->Key(kKey, false);
    return t;
}

void settle(pid_t pid) {
    if (!bench::wait_quiet(pid, 0.01, 5))
        bench::fail("a program did not go quiet between presses");
}

struct Program {
    const char* name;
    pid_t pid;
    bench::Window window;
    // The top of the part below the menu bar, where the game's views and the peer's widget are.
    int Top() const { return window.y + window.height - 309; }
};

// Lets one program take its turn: stops the other, gives this one the keyboard.
void turn(const Program& stop, const Program& go) {
    for (const Program* p : {&stop, &go}) {
        std::string state = bench::child_state(p->pid);
        if (state != "still running")
            bench::fail((std::string(p->name) + " ended").c_str(), state);
    }
    kill(stop.pid, SIGSTOP);
    kill(go.pid, SIGCONT);
    gX->Focus(std::stoul(go.window.id));
    settle(go.pid);
}

void peer_block(const Program& peer, std::vector<double>& out) {
    int px = peer.window.x + 178 + 49, py = peer.Top() + 184 + 44;
    for (int i = 0; i < kBlock; ++i) {
        uint32_t now = gX->Pixel(px, py);
        if (now != kPeerColours[0] && now != kPeerColours[1])
            bench::fail("the peer's seat block is not where it should be");
        double t = press_until(px, py, kPeerColours[now == kPeerColours[0] ? 1 : 0]);
        if (t < 0)
            bench::fail("the peer did not repaint on a key");
        out.push_back(t);
        settle(peer.pid);
    }
}

// The first line of the first seat's block on the entry screen.
struct SeatLine {
    int x, y;
    static constexpr int kWidth = 99, kHeight = 24;
    std::vector<uint32_t> Read() const { return gX->Area(x, y, kWidth, kHeight); }
};

// Steps the seat once round its cycle and picks, for each step, the pixel that changes most
// and the colour it takes.
struct Step {
    int x, y;
    uint32_t colour;
};

std::vector<Step> learn_entry_steps(const Program& game, const SeatLine& line) {
    std::vector<std::vector<uint32_t>> states{line.Read()};
    for (int k = 0; k < kCycle; ++k) {
        gX->Key(kKey, true);
        gX->Key(kKey, false);
        if (!bench::until(
                5, [&] { return line.Read() != states.back(); }, 0.001))
            bench::fail("the seat did not change on its key");
        settle(game.pid);
        states.push_back(line.Read());
    }
    if (states.back() != states.front())
        bench::fail("the seat did not come back to ＭＡＮ after six presses");
    std::vector<Step> steps;
    for (int k = 0; k < kCycle; ++k) {
        const auto &a = states[k], &b = states[k + 1];
        size_t best = 0;
        int bestDiff = -1;
        for (size_t i = 0; i < a.size(); ++i) {
            int d = 0;
            for (int s = 0; s < 24; s += 8)
                d += std::abs(static_cast<int>((a[i] >> s) & 0xff) -
                              static_cast<int>((b[i] >> s) & 0xff));
            if (d > bestDiff) {
                bestDiff = d;
                best = i;
            }
        }
        steps.push_back({line.x + static_cast<int>(best) % SeatLine::kWidth,
                         line.y + static_cast<int>(best) / SeatLine::kWidth, b[best]});
    }
    return steps;
}

// The first seat's cursor: one pixel of its mark on row 0, and the same pixel on each row.
struct Cursor {
    int x, y;
    static constexpr int kRowPitch = 22;
    // The row showing the cursor while choosing, or -1 (between battles, resting).
    int Row() const {
        for (int r = 0; r < 4; ++r)
            if (gX->Pixel(x, y + kRowPitch * r) == kCursor)
                return r;
        return -1;
    }
};

Cursor find_cursor(const Program& game) {
    // Row 0 of the first panel (views/PlayerView.cpp): x 26..130, 26..44 below its top at 84.
    int x0 = game.window.x + 26, y0 = game.Top() + 84 + 26;
    constexpr int kW = 105, kH = 19;
    Cursor c{-1, -1};
    bench::until(10, [&] {
        std::vector<uint32_t> a = gX->Area(x0, y0, kW, kH);
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] == kCursor) {
                c = {x0 + static_cast<int>(i) % kW, y0 + static_cast<int>(i) / kW};
                return true;
            }
        return false;
    });
    if (c.x < 0)
        bench::fail("no cursor in the first seat's panel");
    return c;
}

struct Summary {
    double p50, p99;
};

Summary summarise(const char* what, const std::vector<double>& seconds) {
    std::vector<double> ms;
    for (double s : seconds)
        ms.push_back(s * 1e3);
    Summary s{bench::median(ms), bench::percentile(ms, 99)};
    printf("input: %s: %zu presses, min %.3f p50 %.3f p90 %.3f p99 %.3f max %.3f ms\n", what,
           ms.size(), *std::min_element(ms.begin(), ms.end()), s.p50, bench::percentile(ms, 90),
           s.p99, *std::max_element(ms.begin(), ms.end()));
    return s;
}

constexpr double kPadSettle = 3, kPadIdleWindow = 20;

// The entry screen's CPU share of one core with n virtual pads attached.
double idle_with_pads(int n, const bench::TempHome& home) {
    pid_t pid = bench::spawn({KW_INPUT_GAME, "idle", std::to_string(n)}, home);
    bench::wait_for_window("ＫＷＩＺＯＲＡ", pid, "the pads' game");
    bench::sleep_for(kPadSettle);
    double use = bench::cpu_over_window(pid, kPadIdleWindow).self * 100;
    kill(pid, SIGTERM);
    bench::wait_for(pid, bench::now(), 20);
    printf("input: entry screen with %d virtual pads: %.4f %% of a core\n", n, use);
    return use;
}

void pads() {
    bench::TempHome home(std::string("[Preferences]\nQAndAFile=") + KW_DEFAULT_SET + "\n");
    std::string out = home.root + "/pad_times";
    double started = bench::now();
    pid_t pid = bench::spawn({KW_INPUT_GAME, "latency", out}, home);
    bench::Window w = bench::wait_for_window("ＫＷＩＺＯＲＡ", pid, "the pads' game");
    gX->Focus(std::stoul(w.id));
    bench::Ended end = bench::wait_for(pid, started, 120);
    if (end.timedOut || !WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0)
        bench::fail("the pads' game did not finish");
    std::vector<double> pad, key;
    std::istringstream lines(bench::read_text(out.c_str()));
    std::string kind;
    for (double ms; lines >> kind >> ms;)
        (kind == "pad" ? pad : key).push_back(ms / 1e3);
    if (pad.empty() || key.empty())
        bench::fail("the pads' game measured nothing");
    Summary p = summarise("virtual pad to the key handler", pad);
    Summary k = summarise("XTest key to the key handler", key);
    double none = idle_with_pads(0, home), four = idle_with_pads(4, home);
    bench::result("input_pad_to_handler_p50_ms", p.p50, nullptr, 0, 3);
    bench::result("input_pad_to_handler_p99_ms", p.p99, "<=", 2, 3);
    bench::result("input_key_to_handler_p50_ms", k.p50, nullptr, 0, 3);
    bench::result("input_key_to_handler_p99_ms", k.p99, nullptr, 0, 3);
    bench::result("cpu_entry_no_pads_percent_of_core", none, nullptr, 0, 4);
    bench::result("cpu_entry_pads_percent_of_core", four, "<=", 0.2, 4);
}
} // namespace

int main(int argc, char** argv) {
    bench::need_display();
    XProbe x;
    if (!x.Error().empty())
        bench::fail(x.Error().c_str());
    gX = &x;
    if (argc > 1 && std::string(argv[1]) == "--pads") {
        pads();
        return 0;
    }

    // The first seat a person (ＭＡＮ), the others level-3 computers; enough questions that
    // the battle outlasts the presses.
    std::string settings = bench::computer_settings(100, 3, KW_DEFAULT_SET);
    size_t seat = settings.find("ManualPlayer0=0");
    if (seat == std::string::npos)
        bench::fail("the computers' settings have no first seat");
    settings.replace(seat, 15, "ManualPlayer0=1");
    bench::TempHome home(settings), peerHome("");
    auto [gamePid, gameWindow] = bench::start_game(KW_PROGRAM, home);
    Program game{"the game", gamePid, gameWindow};
    pid_t peerPid = bench::spawn({KW_PEER, "--key"}, peerHome, {"QT_XCB_NO_MITSHM=1"});
    Program peer{"the peer", peerPid, bench::wait_for_window("peer", peerPid, "the peer")};
    turn(peer, game);

    SeatLine line{game.window.x + 178, game.Top() + 184};
    std::vector<Step> steps = learn_entry_steps(game, line);
    printf("input: entry screen: the seat's steps are watched at");
    for (const Step& s : steps)
        printf(" (%d, %d)", s.x - game.window.x, s.y - game.window.y);
    printf(" of the window\n");
    fflush(stdout);
    std::vector<double> entry, battle, peerEntry, peerBattle;
    for (int round = 0; round < kEntryRounds; ++round) {
        turn(peer, game);
        for (const Step& s : steps) {
            double t = press_until(s.x, s.y, s.colour);
            if (t < 0)
                bench::fail("the seat did not change on its key");
            entry.push_back(t);
            settle(game.pid);
        }
        turn(game, peer);
        peer_block(peer, peerEntry);
    }

    turn(peer, game);
    bench::start_battle(game.window);
    Cursor cursor = find_cursor(game);
    printf("input: battle: the cursor is watched at (%d, %d + 22 x row) of the window\n",
           cursor.x - game.window.x, cursor.y - game.window.y);
    fflush(stdout);
    int ignored = 0;
    while (static_cast<int>(battle.size()) < kBattleSamples) {
        turn(peer, game);
        for (int measured = 0; measured < kBlock;) {
            int row = -1;
            if (!bench::until(
                    60, [&] { return (row = cursor.Row()) >= 0; }, 0.01))
                bench::fail("the first seat's cursor went away (the battle ended?)");
            // ResetSel puts the cursor back on row 0 at each question: a move to row 0 could
            // be that, so only moves down from it are timed.
            int to = (row + 1) % 4;
            double t = press_until(cursor.x, cursor.y + Cursor::kRowPitch * to, kCursor);
            if (to != 0) {
                if (t < 0)
                    ++ignored;
                else {
                    battle.push_back(t);
                    ++measured;
                }
            }
            settle(game.pid);
        }
        turn(game, peer);
        peer_block(peer, peerBattle);
    }
    kill(peer.pid, SIGCONT);
    kill(game.pid, SIGCONT);
    kill(peer.pid, SIGTERM);
    kill(game.pid, SIGTERM);
    bench::wait_for(peer.pid, bench::now(), 20);
    bench::wait_for(game.pid, bench::now(), 20);

    if (ignored)
        printf(
            "input: %d presses in the battle changed nothing within %.0f s (between questions)\n",
            ignored, kTimeout);
    std::vector<double> peerAll = peerEntry;
    peerAll.insert(peerAll.end(), peerBattle.begin(), peerBattle.end());
    Summary e = summarise("entry screen", entry), b = summarise("battle", battle);
    summarise("peer, in the entry screen's turns", peerEntry);
    summarise("peer, in the battle's turns", peerBattle);
    Summary p = summarise("peer, all", peerAll);
    bench::result("input_key_to_pixel_entry_p50_ms", e.p50, nullptr, 0, 3);
    bench::result("input_key_to_pixel_entry_p99_ms", e.p99, nullptr, 0, 3);
    bench::result("input_key_to_pixel_battle_p50_ms", b.p50, nullptr, 0, 3);
    bench::result("input_key_to_pixel_battle_p99_ms", b.p99, nullptr, 0, 3);
    bench::result("input_peer_key_to_pixel_p50_ms", p.p50, nullptr, 0, 3);
    bench::result("input_peer_key_to_pixel_p99_ms", p.p99, nullptr, 0, 3);
    bench::result("input_key_to_pixel_entry_p99_over_peer_ms", e.p99 - p.p99, "<=", 0.5, 3);
    bench::result("input_key_to_pixel_battle_p99_over_peer_ms", b.p99 - p.p99, "<=", 0.5, 3);
    pads();
    return 0;
}
