// Whether a sound output can be there, from the environment and the file system alone: the
// game does not try SDL or the sound server where none can answer.
#include <gtest/gtest.h>

#include "platform/media/Outputs.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// An ALSA playback device of this machine's own makes every case true.
bool has_alsa_playback() {
    DIR* snd = opendir("/dev/snd");
    // A machine without this folder counts as having no device, so the test runs there.
    if (!snd)
        return false;
    bool found = false;
    while (dirent* d = readdir(snd)) {
        std::string n = d->d_name;
        // Playback nodes start with "pcmC" and end in 'p': "pcmC0D3p" counts, while the capture
        // node "pcmC0D0c" does not. A directory entry's name is never empty, so back() always has
        // a character to look at.
        found = found || (n.rfind("pcmC", 0) == 0 && n.back() == 'p');
    }
    closedir(snd);
    return found;
}

// The variables the answer reads, set for one case and put back after it.
class Environment {
public:
    // Saving comes before clearing, since a cleared variable could no longer be read. Only
    // variables that were set are saved, which lets the destructor leave the others unset.
    Environment() {
        for (const char* name : kNames)
            if (const char* v = getenv(name))
                fSaved.emplace_back(name, v);
        for (const char* name : kNames)
            unsetenv(name);
        // The process id keeps two test programs running at once out of each other's folder. What
        // an earlier process with the same id left there is removed before the case starts.
        fRoot = fs::temp_directory_path() / ("kw-outputs-" + std::to_string(getpid()));
        fs::remove_all(fRoot);
        fs::create_directories(fRoot / "run");
        fs::create_directories(fRoot / "home");
        // Both point at empty folders, so the sockets and client.conf of the user running the test
        // cannot answer for a case.
        setenv("XDG_RUNTIME_DIR", (fRoot / "run").c_str(), 1);
        setenv("HOME", (fRoot / "home").c_str(), 1);
    }
    ~Environment() {
        // Everything is cleared first because a case may have set a variable that was unset before
        // and so has no saved value to overwrite it.
        for (const char* name : kNames)
            unsetenv(name);
        for (const auto& [name, value] : fSaved)
            setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(fRoot);
    }
    // A file at the path under the case's own folder; its path.
    std::string Make(const std::string& relative, const std::string& text = "") {
        // The path must be relative: joining an absolute one would drop fRoot and write outside
        // the case's folder. The result is an ordinary file even where a socket is meant, so the
        // cases expecting yes need only something at that path.
        fs::path p = fRoot / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p.string();
    }
    std::string Path(const std::string& relative) const { return (fRoot / relative).string(); }

private:
    // A variable that a case sets must be listed here, or its value would last into the next case
    // and the tests after it.
    static constexpr const char* kNames[] = {"SDL_AUDIODRIVER", "PULSE_SERVER",
                                             "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR", "HOME"};
    std::vector<std::pair<std::string, std::string>> fSaved;
    fs::path fRoot;
};

} // namespace

TEST(SoundOutputs, SeenOnlyWhereOneCanBe) {
    if (has_alsa_playback())
        GTEST_SKIP() << "this machine has an ALSA playback device: every answer is yes";
    // This path is fixed and lies outside the case's folder, so Environment cannot hide it.
    if (fs::exists("/var/run/pulse/native"))
        GTEST_SKIP() << "a system-wide PulseAudio server runs here";
    // If the file is missing, the first getline fails and the loop body never runs.
    std::ifstream conf("/etc/pulse/client.conf");
    for (std::string line; std::getline(conf, line);)
        if (line.find_first_not_of(" \t") != std::string::npos &&
            line.compare(line.find_first_not_of(" \t"), 14, "default-server") == 0)
            GTEST_SKIP() << "this machine's client.conf names a server";
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing and reach the
        // case's folder through their argument.
        void (*setUp)(Environment&);
        bool expected;
    };
    const Case cases[] = {
        {"nothing at all", [](Environment&) {}, false},
        {"PulseAudio's socket in the runtime folder",
         [](Environment& e) { e.Make("run/pulse/native"); }, true},
        {"PipeWire's socket", [](Environment& e) { e.Make("run/pipewire-0"); }, true},
        {"PULSE_RUNTIME_PATH's socket",
         [](Environment& e) {
             e.Make("elsewhere/native");
             setenv("PULSE_RUNTIME_PATH", e.Path("elsewhere").c_str(), 1);
         },
         true},
        {"PULSE_RUNTIME_PATH without a socket",
         [](Environment& e) { setenv("PULSE_RUNTIME_PATH", e.Path("elsewhere").c_str(), 1); },
         false},
        {"PULSE_SERVER naming a socket that is there",
         [](Environment& e) {
             setenv("PULSE_SERVER", ("unix:" + e.Make("server/native")).c_str(), 1);
         },
         true},
        {"PULSE_SERVER naming a socket that is not",
         [](Environment& e) {
             // Path only builds the name and creates nothing, which is the one difference from the
             // case before.
             setenv("PULSE_SERVER", ("unix:" + e.Path("server/native")).c_str(), 1);
         },
         false},
        {"PULSE_SERVER over the network",
         [](Environment&) { setenv("PULSE_SERVER", "tcp:127.0.0.1:4713", 1); }, true},
        {"a default server in the user's client.conf",
         [](Environment& e) { e.Make("home/.config/pulse/client.conf", "  default-server = x\n"); },
         true},
        {"only a commented one there",
         [](Environment& e) { e.Make("home/.config/pulse/client.conf", "; default-server = x\n"); },
         false},
        {"SDL_AUDIODRIVER chosen", [](Environment&) { setenv("SDL_AUDIODRIVER", "dummy", 1); },
         true},
    };
    for (const Case& c : cases) {
        // Made anew on each pass and destroyed at its end, so no case sees another's files or
        // variables. It must exist before setUp runs, as its constructor clears the variables that
        // setUp sets.
        Environment env;
        c.setUp(env);
        EXPECT_EQ(layer::sound_output_may_exist(), c.expected) << c.what;
    }
}
