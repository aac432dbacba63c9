// Looks only at names in the file system and the environment: nothing here opens a device or
// connects to a server.
#include "platform/media/Outputs.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool layer::sound_output_may_exist() {
    auto exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
    if (const char* driver = getenv("SDL_AUDIODRIVER"); driver && *driver)
        return true; // the user's own choice
    if (const char* server = getenv("PULSE_SERVER"); server && *server) {
        std::string s = server;
        // One address, the usual case; a list or a network address is left to libpulse.
        if (s.rfind("unix:", 0) != 0 || s.find_first_of(" ,") != std::string::npos)
            return true;
        if (exists(s.substr(5)))
            return true;
    }
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string dir = runtime && *runtime ? runtime : "/run/user/" + std::to_string(getuid());
    const char* pulseDir = getenv("PULSE_RUNTIME_PATH");
    if (exists((pulseDir && *pulseDir ? std::string(pulseDir) : dir + "/pulse") + "/native") ||
        exists(dir + "/pipewire-0") || exists("/var/run/pulse/native"))
        return true;
    // A server named in libpulse's configuration, elsewhere or over the network.
    const char* home = getenv("HOME");
    for (const std::string& conf :
         {std::string("/etc/pulse/client.conf"),
          home && *home ? std::string(home) + "/.config/pulse/client.conf" : std::string()}) {
        if (conf.empty())
            continue;
        if (FILE* f = fopen(conf.c_str(), "r")) {
            char line[512];
            bool named = false;
            while (!named && fgets(line, sizeof line, f)) {
                const char* c = line + strspn(line, " \t");
                named = strncmp(c, "default-server", 14) == 0;
            }
            fclose(f);
            if (named)
                return true;
        }
    }
    bool playback = false;
    if (DIR* snd = opendir("/dev/snd")) {
        while (dirent* d = readdir(snd)) {
            std::string n = d->d_name;
            if (n.rfind("pcmC", 0) == 0 && n.back() == 'p')
                playback = true;
        }
        closedir(snd);
    }
    return playback;
}
