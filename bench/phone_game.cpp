// A benchmark build of the program for the phone figures: the real game, accepting phones as
// its settings say, that writes to the file named by KW_PHONE_LOG each seat's address on
// 127.0.0.1 ("U seat address"), the wall clock (CLOCK_REALTIME, milliseconds) at which the
// game window hands each key to the game's key handler ("K ms key"), and the monotonic time
// of each pulse ("P us"). bench/phone_input.py drives it.
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "app/KWIZORAApp.h"
#include "app/PhoneSeats.h"
#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"
#include "views/KWIZORAWin.h"

namespace {
FILE* gLog;

class TPulseLog : public BView {
public:
    TPulseLog() : BView(BRect(0, 0, 0, 0), "PulseLog", B_FOLLOW_NONE, B_PULSE_NEEDED) {}
    void Pulse() override {
        fprintf(gLog, "P %lld\n", static_cast<long long>(system_time()));
        fflush(gLog);
    }
};
} // namespace

int main() {
    const char* path = getenv("KW_PHONE_LOG");
    if (!path || !(gLog = fopen(path, "w"))) {
        fprintf(stderr, "bench_phone_game: KW_PHONE_LOG names no file it can write\n");
        return 2;
    }
    testing_seams::SetKeyHandledHook([](BWindow*, const char* bytes) {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        fprintf(gLog, "K %.3f %s\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6, bytes);
        fflush(gLog);
    });
    TKWIZORAApp app;
    auto* pulses = new TPulseLog;
    app.MainWindow()->AddChild(pulses);
    pulses->Hide();
    if (!app.Phones()->IsRunning()) {
        fprintf(stderr, "bench_phone_game: not accepting phones (the settings say Accept = 1?)\n");
        return 2;
    }
    for (int seat = 0; seat < 4; ++seat)
        fprintf(gLog, "U %d %s\n", seat + 1,
                app.Phones()->Server().Address("127.0.0.1", seat).c_str());
    fflush(gLog);
    app.Run();
    return 0;
}
