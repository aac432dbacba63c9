// Sound: (a) the time from the game's request for seat 1's Decide to its first sample at a
// null sink, after silence, p50 and p99, through the server's sample cache (the game's path
// where the server has one) and through SDL_mixer (its path elsewhere: the output closed, as
// it is between sounds), each with a bare program of the same library as the floor; (b) the
// battle's CPU with sound on over the same with sound muted, the two programs taking turns;
// (c) the entry screen's idle CPU with sound on, after a seat change has been heard. A PulseAudio
// server of the benchmark's own holds the null sink.
#include "bench/BenchUtil.h"
#include "platform/peers/SoundProbe.h"

#include <ctime>

namespace {
constexpr int kRounds = 40;
// Long enough for the game's output to close after the Decide (0.25 s after its end).
constexpr double kGap = 1.2;
constexpr double kWindow = 8;
constexpr int kBattleWindows = 5;
constexpr double kEntryWindow = 20;

struct Piped {
    pid_t pid;
    FILE* in;
};

// Starts a program whose standard input is a pipe of ours, with the extra environment. Both
// ends are closed on exec, so that the program sees the end of its input when ours closes.
Piped spawn_piped(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    static const bench::TempHome home("");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        bench::fail("pipe failed");
    pid_t pid = bench::spawn(argv, home, env, fds[0]);
    close(fds[0]);
    return {pid, fdopen(fds[1], "w")};
}

// One request after silence: its latency in ms, or a negative number when nothing came.
double one_request(SoundProbe& ear, const Piped& p) {
    ear.Arm();
    double asked = bench::now();
    fputs("play\n", p.in);
    fflush(p.in);
    double heard = ear.WaitHeard(2);
    // The probe dates a sample by its block's arrival, to within a block: a sound the server
    // plays at once can read a hair before the request.
    return heard < 0 ? -1 : std::max(0.0, (heard - asked) * 1e3);
}

void end_piped(Piped& p) {
    fclose(p.in);
    bench::wait_for(p.pid, bench::now(), 10);
}

// The process's CPU seconds per second over one window, threads that ended meanwhile
// included: with sound the mixer's thread ends each time the output closes, and a sum over
// the live threads would lose what it had used.
double cpu_seconds_of(pid_t pid) {
    clockid_t clock;
    if (clock_getcpuclockid(pid, &clock) != 0)
        bench::fail("no CPU clock for a child");
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The same, and the sound server's beside it (it mixes what the game's sample cache plays).
double process_cpu_over_window(pid_t pid, double seconds, pid_t server = 0,
                               double* serverPerSecond = nullptr) {
    double c0 = cpu_seconds_of(pid), s0 = server ? cpu_seconds_of(server) : 0, t0 = bench::now();
    bench::sleep_for(seconds);
    double c1 = cpu_seconds_of(pid), s1 = server ? cpu_seconds_of(server) : 0, t1 = bench::now();
    if (serverPerSecond)
        *serverPerSecond = (s1 - s0) / (t1 - t0);
    return (c1 - c0) / (t1 - t0);
}

void turn(pid_t stop, pid_t go) {
    kill(stop, SIGSTOP);
    kill(go, SIGCONT);
    if (!bench::wait_quiet(go, 0.02, 5))
        bench::fail("a program did not settle after its turn began");
}
} // namespace

int main() {
    bench::need_display();
    // The server: a null sink in a runtime folder of our own, found through PULSE_SERVER.
    bench::TempHome server("");
    std::string socket = server.runtime + "/pulse-native";
    std::string pulseServer = "PULSE_SERVER=unix:" + socket;
    pid_t pulse =
        bench::spawn({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                      "--use-pid-file=no", "--load=module-null-sink sink_name=kwnull rate=48000",
                      "--load=module-native-protocol-unix socket=" + socket},
                     server);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    std::unique_ptr<SoundProbe> ear;
    bench::until(20, [&] {
        ear = std::make_unique<SoundProbe>("kwnull.monitor");
        return ear->Ok();
    });
    if (!ear || !ear->Ok())
        bench::fail("no PulseAudio server with a null sink could be started:", ear->Error());

    // (a) Latency, the game's path and the floor's taking turns: first the sample cache (what
    // the game uses where a server has one), then SDL_mixer (where none has).
    std::string sounds = std::string(KW_SOUNDS);
    struct Path {
        const char* name;
        std::vector<std::string> gameEnv;
        const char* peer;
        int rounds;
        std::vector<double> gameMs, floorMs;
    };
    Path paths[] = {
        {"the sample cache", {pulseServer}, KW_SOUND_CACHE_PEER, kRounds, {}, {}},
        {"SDL_mixer", {pulseServer, "KW_SOUND_OUTPUT=sdl"}, KW_SOUND_PEER, kRounds / 2, {}, {}}};
    auto range = [](const std::vector<double>& v) {
        char text[96];
        snprintf(text, sizeof text, "%.1f / %.1f / %.1f", *std::min_element(v.begin(), v.end()),
                 bench::median(v), *std::max_element(v.begin(), v.end()));
        return std::string(text);
    };
    for (Path& path : paths) {
        Piped game = spawn_piped({KW_SOUND_GAME, sounds}, path.gameEnv);
        Piped floor = spawn_piped({path.peer, sounds + "/decide1.wav"}, {pulseServer});
        // The game's sound thread starts on its own: ask until it answers.
        if (!bench::until(
                10, [&] { return one_request(*ear, game) >= 0; }, 0.5))
            bench::fail("the game's sound path played nothing:", path.name);
        if (!bench::until(
                10, [&] { return one_request(*ear, floor) >= 0; }, 0.5))
            bench::fail("the bare program played nothing:", path.name);
        for (int i = 0; i < path.rounds; ++i) {
            bench::sleep_for(kGap);
            path.gameMs.push_back(one_request(*ear, game));
            bench::sleep_for(kGap);
            path.floorMs.push_back(one_request(*ear, floor));
            if (path.gameMs.back() < 0 || path.floorMs.back() < 0)
                bench::fail("a request was not heard within 2 s:", path.name);
        }
        end_piped(game);
        end_piped(floor);
        printf("sound: %s after silence, game %s ms, bare program %s ms (min / p50 / max of %d)\n",
               path.name, range(path.gameMs).c_str(), range(path.floorMs).c_str(), path.rounds);
        fflush(stdout);
    }
    const std::vector<double>& gameMs = paths[0].gameMs;
    const std::vector<double>& floorMs = paths[0].floorMs;

    // (b) A battle of four computers with sound on, the same muted, taking turns.
    // One above the other, so each one's screen can be seen.
    bench::TempHome onHome(bench::computer_settings(30, 5, "", 60)),
        offHome(bench::computer_settings(30, 5, "", 460) + "[Sound]\nMuted=1\n");
    double onStarted = bench::now();
    pid_t on = bench::spawn({KW_PROGRAM}, onHome, {pulseServer});
    bench::Window onWin = bench::wait_for_window("ＫＷＩＺＯＲＡ", on, "the game with sound");
    bench::wait_for_screen(onWin, bench::kEntryColour, 10, "no entry screen");
    // (c) first: the entry screen with sound on, idle after one seat change was heard.
    bench::sleep_for(3);
    bool seatHeard = false;
    int tries = 0;
    for (; tries < 3 && !seatHeard; ++tries) {
        ear->Arm();
        bench::key(onWin, "q");
        seatHeard = ear->WaitHeard(3) >= 0;
    }
    if (seatHeard)
        printf("sound: the entry screen's seat change was heard\n");
    // Back to the computer it was (the settings' level 5): a seat's round is six steps.
    for (int i = tries; i % 6 != 0; ++i)
        bench::key(onWin, "q");
    bench::sleep_for(3); // the output closes meanwhile
    double entry = process_cpu_over_window(on, kEntryWindow);
    // The recorder's 2 ms blocks keep the server busy: gone, the server's CPU beside the
    // battle's is what the sounds cost it.
    ear.reset();

    pid_t off = bench::spawn({KW_PROGRAM}, offHome, {pulseServer});
    bench::Window offWin = bench::wait_for_window("ＫＷＩＺＯＲＡ", off, "the muted game");
    bench::wait_for_screen(offWin, bench::kEntryColour, 10, "no entry screen");
    bench::start_battle(onWin);
    kill(on, SIGSTOP);
    bench::start_battle(offWin);
    turn(off, on);
    // One turn each first, not counted: both settle into their battles.
    process_cpu_over_window(on, kWindow);
    turn(on, off);
    process_cpu_over_window(off, kWindow);
    turn(off, on);
    std::vector<double> onCpu, offCpu, onServer, offServer;
    double serverRate = 0;
    for (int i = 0; i < kBattleWindows; ++i) {
        onCpu.push_back(process_cpu_over_window(on, kWindow, pulse, &serverRate));
        onServer.push_back(serverRate);
        turn(on, off);
        offCpu.push_back(process_cpu_over_window(off, kWindow, pulse, &serverRate));
        offServer.push_back(serverRate);
        turn(off, on);
        printf("sound: battle window %d: sound on %.2f, muted %.2f ms of CPU per second (the "
               "sound server beside them %.2f, %.2f)\n",
               i + 1, onCpu.back() * 1e3, offCpu.back() * 1e3, onServer.back() * 1e3,
               offServer.back() * 1e3);
        fflush(stdout);
    }
    if (bench::game_probe(onWin) != bench::kBattleColour)
        bench::fail("the battle with sound ended within the windows");
    kill(off, SIGCONT);
    for (pid_t p : {on, off}) {
        kill(p, SIGTERM);
        bench::wait_for(p, onStarted, bench::now() - onStarted + 20);
    }
    kill(pulse, SIGTERM);
    bench::wait_for(pulse, bench::now(), 10);
    if (!seatHeard)
        printf("sound: the entry screen's seat change was not heard (three tries)\n");

    bench::result("sound_latency_p50_ms", bench::median(gameMs), nullptr, 0, 1);
    bench::result("sound_latency_p99_ms", bench::percentile(gameMs, 99), "<=", 50, 1);
    bench::result("sound_floor_latency_p50_ms", bench::median(floorMs), nullptr, 0, 1);
    bench::result("sound_floor_latency_p99_ms", bench::percentile(floorMs, 99), nullptr, 0, 1);
    bench::result("sound_sdl_latency_p50_ms", bench::median(paths[1].gameMs), nullptr, 0, 1);
    bench::result("sound_sdl_latency_p99_ms", bench::percentile(paths[1].gameMs, 99), "<=", 50, 1);
    bench::result("sound_sdl_floor_latency_p99_ms", bench::percentile(paths[1].floorMs, 99),
                  nullptr, 0, 1);
    bench::result("cpu_battle_sound_over_silent_ratio", bench::mean(onCpu) / bench::mean(offCpu),
                  "<=", 1.2, 3);
    bench::result("cpu_entry_sound_percent_of_core", entry * 100, "<", 0.2, 3);
    bench::result("cpu_battle_sound_server_ms_per_second", bench::mean(onServer) * 1e3, nullptr, 0,
                  2);
    bench::result("cpu_battle_muted_server_ms_per_second", bench::mean(offServer) * 1e3, nullptr, 0,
                  2);
    return 0;
}
