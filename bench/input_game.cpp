// A benchmark build of the program with SDL's virtual game pads, on the entry screen:
//   bench_input_game latency OUT: alternately a virtual pad's Decide (pressed and pumped
//     through the seam, as a device's readable file has it pumped) and an XTest key press of
//     the same seat's Decide, each timed to the moment the window hands it to the game's
//     KeyDown; the milliseconds go to OUT ("pad MS" and "key MS" lines) and the game quits.
//   bench_input_game idle N: N virtual pads attached, nothing else (the driver measures).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/KWIZORAApp.h"
#include "platform/InterfaceKit.h"
#include "platform/peers/XProbe.h"
#include "platform/testing/Testing.h"

using namespace testing_seams;

namespace {
constexpr int kSamples = 400;      // of each kind
constexpr int kTimeoutPulses = 20; // a key that has not arrived by then is sent again
std::string gOut;

double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes turns on every pulse of a window of its own: a press, then its release once it has
// arrived, pad and key by turns.
class Stepper : public BView {
public:
    Stepper(int pad, XProbe* x)
        : BView(BRect(0, 0, 9, 9), "Stepper", 0, B_PULSE_NEEDED), pad(pad), x(x) {
        SetKeyDownHook([this](const char*) { Arrived(); });
    }
    ~Stepper() override { SetKeyDownHook(nullptr); }

    void Pulse() override {
        if (pending) {
            if (++waited < kTimeoutPulses)
                return;
            // Lost (the window had no keyboard focus yet): released and sent again, untimed.
            Release();
            pending = false;
            return;
        }
        if (down) {
            Release();
            return;
        }
        if (padTimes.size() >= kSamples && keyTimes.size() >= kSamples) {
            Write();
            SetFlags(0);
            be_app->PostMessage(B_QUIT_REQUESTED);
            Window()->PostMessage(B_QUIT_REQUESTED);
            return;
        }
        // Keys first until one has arrived: the pads' samples wait for the focus too.
        usePad = !usePad && !keyTimes.empty();
        pending = down = true;
        waited = 0;
        t0 = now_ms();
        if (usePad) {
            SetPadButton(pad, kPadSouth, true);
            PumpControllers();
        } else if (!x->Key("a", true)) {
            fprintf(stderr, "bench_input_game: no key a\n");
            exit(1);
        }
    }

private:
    void Arrived() {
        if (!pending)
            return;
        double ms = now_ms() - t0;
        (usePad ? padTimes : keyTimes).push_back(ms);
        pending = false;
    }
    void Release() {
        if (usePad) {
            SetPadButton(pad, kPadSouth, false);
            PumpControllers();
        } else {
            x->Key("a", false);
        }
        down = false;
    }
    void Write() {
        FILE* f = fopen(gOut.c_str(), "w");
        if (!f)
            exit(1);
        for (double t : padTimes)
            fprintf(f, "pad %.4f\n", t);
        for (double t : keyTimes)
            fprintf(f, "key %.4f\n", t);
        fclose(f);
    }
    int pad;
    XProbe* x;
    bool usePad = false, pending = false, down = false;
    int waited = 0;
    double t0 = 0;
    std::vector<double> padTimes, keyTimes;
};
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "latency") != 0 && strcmp(argv[1], "idle") != 0)) {
        fprintf(stderr, "usage: bench_input_game latency OUT | idle N\n");
        return 2;
    }
    BApplication::SetDesktopFileName(gcDesktopId);
    BApplication::SetProgramName(gcProgramName);
    BApplication::SetLanguage("ja");
    bool latency = strcmp(argv[1], "latency") == 0;
    gOut = argv[2];
    XProbe x;
    if (latency && !x.Error().empty()) {
        fprintf(stderr, "bench_input_game: %s\n", x.Error().c_str());
        return 1;
    }
    {
        TKWIZORAApp app;
        int pads = latency ? 1 : atoi(argv[2]);
        int first = -1;
        for (int i = 0; i < pads; ++i) {
            std::string name = "Bench pad " + std::to_string(i + 1);
            int p = AttachVirtualPad(true, name.c_str());
            if (p < 0) {
                fprintf(stderr, "bench_input_game: no virtual pad\n");
                return 1;
            }
            first = first < 0 ? p : first;
        }
        PumpControllers();
        if (latency) {
            auto* driver = new BWindow(BRect(0, 0, 9, 9), "stepper", B_TITLED_WINDOW, 0);
            driver->AddChild(new Stepper(first, &x));
            driver->SetPulseRate(10000);
        }
        app.Run();
    }
    return 0;
}
