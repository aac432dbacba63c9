// Renders the game's sound effects from oscillators, envelopes and noise into WAV files
// (48 kHz, 16-bit, mono): kw-sound-synth FOLDER. Run by the build; nothing it makes is kept
// in the source tree.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {
constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

using Wave = std::vector<double>;

enum Shape { Sine, Triangle, Square, Saw };

double osc(Shape shape, double phase) {
    double p = phase - std::floor(phase);
    switch (shape) {
    case Sine:
        return std::sin(2 * kPi * p);
    case Triangle:
        return 4 * std::fabs(p - 0.5) - 1;
    case Square: // softened: its third and fifth partials only
        return (std::sin(2 * kPi * p) + std::sin(6 * kPi * p) / 3 + std::sin(10 * kPi * p) / 5) *
               0.8;
    case Saw: // band-limited to eight partials, so high notes do not alias
    {
        double s = 0;
        for (int k = 1; k <= 8; ++k)
            s += std::sin(2 * kPi * k * p) / k;
        return s * 0.55;
    }
    }
    return 0;
}

// Attack, then an exponential decay with the given time constant, ended by a short release
// so that no effect stops with a click.
double envelope(double t, double length, double attack, double decay) {
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    double d = decay > 0 ? std::exp(-std::max(0.0, t - attack) / decay) : 1.0;
    double release = 0.01;
    double r = t > length - release ? std::max(0.0, (length - t) / release) : 1.0;
    return a * d * r;
}

struct Note {
    double start, length;
    double freq, freqEnd; // a glide from freq to freqEnd (equal: none)
    Shape shape;
    double gain, attack, decay;
    double vibrato = 0; // depth in semitones, at 6 Hz
};

void add(Wave& w, const Note& n) {
    size_t from = static_cast<size_t>(n.start * kRate);
    size_t count = static_cast<size_t>(n.length * kRate);
    if (w.size() < from + count)
        w.resize(from + count, 0.0);
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / kRate;
        double f = n.freq * std::pow(n.freqEnd / n.freq, t / n.length);
        if (n.vibrato > 0)
            f *= std::pow(2.0, n.vibrato / 12 * std::sin(2 * kPi * 6 * t) * std::min(1.0, t / 0.2));
        phase += f / kRate;
        w[from + i] += n.gain * envelope(t, n.length, n.attack, n.decay) * osc(n.shape, phase);
    }
}

// A bell: a few inharmonic partials, each decaying on its own.
void bell(Wave& w, double start, double freq, double gain, double length) {
    static const double kPartials[][3] = {{1.0, 1.0, 0.5}, {2.76, 0.5, 0.25}, {5.4, 0.25, 0.12}};
    for (const auto& p : kPartials)
        add(w, {start, length, freq * p[0], freq * p[0], Sine, gain * p[1], 0.003, length * p[2]});
}

// Noise through a one-pole band (a low-pass minus a lower low-pass), with an envelope.
void noise(Wave& w, double start, double length, double low, double high, double gain,
           double attack, double decay, unsigned seed) {
    size_t from = static_cast<size_t>(start * kRate);
    size_t count = static_cast<size_t>(length * kRate);
    if (w.size() < from + count)
        w.resize(from + count, 0.0);
    double aHigh = 1 - std::exp(-2 * kPi * high / kRate);
    double aLow = 1 - std::exp(-2 * kPi * low / kRate);
    double y1 = 0, y2 = 0;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        double x = static_cast<double>((seed >> 8) & 0xffff) / 32768.0 - 1;
        y1 += aHigh * (x - y1);
        y2 += aLow * (x - y2);
        double t = static_cast<double>(i) / kRate;
        w[from + i] += gain * envelope(t, length, attack, decay) * (y1 - y2) * 3;
    }
}

double note(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Scales the effect so that its loudest sample is at level (of full scale).
void normalise(Wave& w, double level) {
    double peak = 0;
    for (double v : w)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0)
        for (double& v : w)
            v *= level / peak;
}

bool write_wav(const std::string& path, const Wave& w) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto u32 = [f](uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [f](uint32_t v) {
        unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    uint32_t bytes = static_cast<uint32_t>(w.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (double v : w) {
        long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767);
        u16(static_cast<uint32_t>(static_cast<int16_t>(s)) & 0xffff);
    }
    return std::fclose(f) == 0;
}

// The verdicts start a moment after the press, so the seat's Decide is heard first.
constexpr double kAfterDecide = 0.12;

struct Effect {
    const char* name;
    double level; // loudest sample, of full scale
    std::function<void(Wave&)> make;
};

const std::vector<Effect>& effects() {
    static const std::vector<Effect> list = {
        {"opening", 0.6,
         [](Wave& w) {
             int steps[] = {3, 7, 10, 15}; // C5 E5 G5 C6
             for (int i = 0; i < 4; ++i)
                 add(w, {i * 0.11, i == 3 ? 0.6 : 0.14, note(steps[i]), note(steps[i]), Square, 0.5,
                         0.005, i == 3 ? 0.25 : 0.08});
             add(w, {0.33, 0.6, note(22), note(22), Triangle, 0.25, 0.01, 0.25});
         }},
        // Each seat's press: a short bright tone, a fifth and more apart, so seats are told
        // apart by ear.
        {"decide1", 0.6,
         [](Wave& w) {
             bell(w, 0.0, note(3), 0.6, 0.25);
             add(w, {0, 0.12, note(3), note(3), Square, 0.4, 0.002, 0.05});
         }},
        {"decide2", 0.6,
         [](Wave& w) {
             bell(w, 0.0, note(7), 0.6, 0.25);
             add(w, {0, 0.12, note(7), note(7), Square, 0.4, 0.002, 0.05});
         }},
        {"decide3", 0.6,
         [](Wave& w) {
             bell(w, 0.0, note(10), 0.6, 0.25);
             add(w, {0, 0.12, note(10), note(10), Square, 0.4, 0.002, 0.05});
         }},
        {"decide4", 0.6,
         [](Wave& w) {
             bell(w, 0.0, note(14), 0.6, 0.25);
             add(w, {0, 0.12, note(14), note(14), Square, 0.4, 0.002, 0.05});
         }},
        {"correct", 0.65,
         [](Wave& w) {
             bell(w, kAfterDecide, note(19), 0.7, 0.5);        // E6
             bell(w, kAfterDecide + 0.14, note(15), 0.8, 0.7); // C6
         }},
        {"wrong", 0.6,
         [](Wave& w) {
             add(w, {kAfterDecide, 0.45, 150, 140, Saw, 0.5, 0.01, 0.4});
             add(w, {kAfterDecide, 0.45, 151.5, 141, Saw, 0.5, 0.01, 0.4});
         }},
        // Soft and short: heard, never tiring.
        {"refused", 0.25,
         [](Wave& w) {
             add(w, {0, 0.09, 330, 300, Sine, 1, 0.008, 0.04});
         }},
        {"tick", 0.45,
         [](Wave& w) {
             add(w, {0, 0.06, 1250, 1200, Sine, 1, 0.001, 0.015});
             noise(w, 0, 0.02, 1500, 5000, 0.3, 0.0005, 0.004, 7);
         }},
        {"timeup", 0.55,
         [](Wave& w) {
             add(w, {0, 0.25, note(11), note(11), Triangle, 0.6, 0.005, 0.2});
             add(w, {0.22, 0.45, note(4), note(4), Triangle, 0.6, 0.005, 0.3});
         }},
        {"prize", 0.5,
         [](Wave& w) {
             for (int i = 0; i < 5; ++i)
                 bell(w, 0.2 + i * 0.06, note(22 + i * 3), 0.5, 0.35);
         }},
        {"chain", 0.55,
         [](Wave& w) {
             for (int i = 0; i < 3; ++i) {
                 noise(w, 0.25 + i * 0.09, 0.12, 2000, 7000, 0.6, 0.001, 0.03, 11u + i);
                 add(w, {0.25 + i * 0.09, 0.2, 2300.0 + 170 * i, 2300.0 + 170 * i, Sine, 0.3, 0.001,
                         0.05});
             }
         }},
        {"straw", 0.5,
         [](Wave& w) {
             add(w, {0.25, 0.45, 250, 900, Triangle, 0.6, 0.03, 0});
             noise(w, 0.25, 0.45, 400, 1500, 0.2, 0.05, 0, 5);
         }},
        {"plane", 0.5,
         [](Wave& w) {
             noise(w, 0.25, 0.8, 300, 2500, 0.8, 0.3, 0.25, 3);
             add(w, {0.25, 0.8, 900, 300, Sine, 0.3, 0.3, 0.3});
         }},
        {"guardman", 0.5,
         [](Wave& w) {
             Note n{0.25, 0.18, 2100, 2100, Sine, 0.8, 0.01, 0};
             n.vibrato = 0.6;
             add(w, n);
             n.start = 0.46;
             n.length = 0.3;
             add(w, n);
         }},
        {"winner", 0.6,
         [](Wave& w) {
             // G4 C5 E5 G5, E5 G5, then C6 held.
             const int melody[] = {-2, 3, 7, 10, 7, 10, 15};
             const double at[] = {0, 0.15, 0.3, 0.45, 0.7, 0.85, 1.0};
             for (int i = 0; i < 7; ++i) {
                 double len = i == 6 ? 1.8 : 0.16;
                 Note n{at[i],  len,  note(melody[i]), note(melody[i]),
                        Square, 0.45, 0.008,           i == 6 ? 0.9 : 0.1};
                 if (i == 6)
                     n.vibrato = 0.15;
                 add(w, n);
                 add(w, {at[i], len, note(melody[i] - 12), note(melody[i] - 12), Triangle, 0.25,
                         0.008, i == 6 ? 0.9 : 0.1});
             }
             bell(w, 1.0, note(27), 0.2, 1.2);
         }},
        {"seat", 0.35,
         [](Wave& w) {
             add(w, {0, 0.07, 660, 700, Triangle, 1, 0.004, 0.03});
         }},
        // The reveal's tick: barely there.
        {"reveal", 0.06,
         [](Wave& w) {
             add(w, {0, 0.018, 2000, 2000, Sine, 1, 0.001, 0.004});
         }},
    };
    return list;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const Effect& e : effects()) {
        Wave w;
        e.make(w);
        normalise(w, e.level);
        std::string path = std::string(argv[1]) + "/" + e.name + ".wav";
        if (!write_wav(path, w)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
