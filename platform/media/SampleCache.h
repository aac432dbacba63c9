// The sound server's sample cache (PulseAudio, or PipeWire's PulseAudio service): every effect
// is uploaded once, and a play is one short message after which the server mixes the sound
// itself. Nothing of ours streams while a sound plays, so a battle's sounds cost the game
// almost nothing. Used by the sound thread only (Sound.cpp); not thread-safe.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SampleCache {
public:
    SampleCache();
    ~SampleCache(); // Close()

    // Reads one sound: 16-bit stereo PCM at the rate given to Open, empty when it cannot be read.
    using Reader = std::function<std::vector<uint8_t>(const std::string& name)>;
    // Opens libpulse (at run time, as SDL is), connects to the server without starting one,
    // and uploads each sound, read one at a time so that only one is in memory, under a
    // name of this process's own. False, with nothing kept, when there is no server or it
    // does not answer within a couple of seconds.
    bool Open(const std::string& appName, const std::vector<std::string>& sounds,
              const Reader& read, int rate);
    // After a failed Open: the server was there but refused an upload (one without a cache of
    // its own, or one that is full), so trying again would only send the sounds again.
    bool Refused() const { return fRefused; }
    // Plays one sound at a volume of 0-100 over whatever plays. False once the server has gone
    // away (then nothing more plays here); an unknown name is true and plays nothing.
    bool Play(const std::string& name, int volume);
    // Stops every sound started here that still plays.
    void Halt();
    // Removes the uploaded sounds from the server and disconnects.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
    bool fRefused = false;
};
