// The sound effects as the build renders them beside the executable: one for every cue,
// each heard (not silent), never clipped, and short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/SoundCues.h"
#include "tests/support/TestUtil.h"

namespace {

struct Pcm {
    int rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;
    double Seconds() const {
        return rate && channels ? static_cast<double>(samples.size()) / rate / channels : 0;
    }
};

uint32_t le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

// A RIFF WAVE file of 16-bit PCM, its chunks walked in order.
bool read_wav(const std::string& path, Pcm& pcm) {
    std::string s = tu::read_file(path);
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0)
        return false;
    for (size_t at = 12; at + 8 <= s.size();) {
        std::string id = s.substr(at, 4);
        size_t len = le(s, at + 4, 4);
        if (at + 8 + len > s.size())
            return false;
        if (id == "fmt " && len >= 16) {
            if (le(s, at + 8, 2) != 1)
                return false; // not PCM
            pcm.channels = static_cast<int>(le(s, at + 10, 2));
            pcm.rate = static_cast<int>(le(s, at + 12, 4));
            pcm.bits = static_cast<int>(le(s, at + 22, 2));
        } else if (id == "data") {
            for (size_t i = 0; i + 1 < len; i += 2)
                pcm.samples.push_back(static_cast<int16_t>(le(s, at + 8 + i, 2)));
        }
        at += 8 + len + (len & 1);
    }
    return pcm.bits == 16 && pcm.rate > 0 && !pcm.samples.empty();
}

std::string sound_path(const char* name) {
    return std::string(KW_BINARY_DIR) + "/app/sounds/" + name + ".wav";
}

std::vector<std::string> all_effects() {
    std::vector<std::string> names;
    for (int c = sndOpening; c <= sndReveal; ++c) {
        if (c == sndDecide) {
            for (int seat = 0; seat < 4; ++seat)
                names.push_back(cue_name(sndDecide, seat));
        } else {
            names.push_back(cue_name(static_cast<TSoundCue>(c)));
        }
    }
    return names;
}

TEST(SoundFiles, EveryEffectIsThereHeardUnclippedAndShort) {
    for (const std::string& name : all_effects()) {
        SCOPED_TRACE(name);
        Pcm pcm;
        ASSERT_TRUE(read_wav(sound_path(name.c_str()), pcm)) << "a 16-bit PCM WAV file";
        int peak = 0;
        double energy = 0;
        for (int16_t v : pcm.samples) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
            energy += static_cast<double>(v) * v;
        }
        double rms = std::sqrt(energy / static_cast<double>(pcm.samples.size()));
        // The reveal's tick is meant to be barely there; everything else clearly heard.
        int quietest = name == "reveal" ? 600 : 5000;
        EXPECT_GE(peak, quietest) << "not silent";
        EXPECT_GT(rms, quietest / 40.0) << "more than a click";
        EXPECT_LE(peak, 31000) << "headroom: no sample at full scale";
        EXPECT_LE(pcm.Seconds(), name == "winner" ? 4.0 : 1.5);
        EXPECT_GT(pcm.Seconds(), 0.01);
        // Ends in silence, so no effect stops with a click.
        EXPECT_LE(std::abs(static_cast<int>(pcm.samples.back())), 64);
    }
}

// Each seat's Decide has a pitch of its own, rising from seat 1 to seat 4.
TEST(SoundFiles, SeatsDecideAtRisingPitches) {
    double previous = 0;
    for (int seat = 0; seat < 4; ++seat) {
        SCOPED_TRACE(seat + 1);
        Pcm pcm;
        ASSERT_TRUE(read_wav(sound_path(cue_name(sndDecide, seat)), pcm));
        // Upward zero crossings over the first 50 ms: the fundamental dominates there.
        size_t n = std::min(pcm.samples.size(), static_cast<size_t>(pcm.rate / 20));
        int crossings = 0;
        for (size_t i = 1; i < n; ++i)
            crossings += pcm.samples[i - 1] < 0 && pcm.samples[i] >= 0;
        double hz = crossings * 20.0;
        EXPECT_GT(hz, previous * 1.1) << "at least a tone apart from the seat before";
        previous = hz;
    }
}

} // namespace
