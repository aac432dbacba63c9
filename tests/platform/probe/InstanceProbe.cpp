// A program that claims a signature like the game does; the single-instance test runs it.
#include <cstdio>

#include "platform/AppKit.h"

class ProbeApp : public BApplication {
public:
    ProbeApp() : BApplication("application/x-vnd.TOBARU-KWIZORA-probe", B_EXCLUSIVE_LAUNCH) {
        printf("running\n");
        fflush(stdout);
    }
    void ActivateRequested() override {
        printf("activated\n");
        fflush(stdout);
    }
};

int main() {
    ProbeApp app;
    app.Run();
    printf("quit\n");
    fflush(stdout);
    return 0;
}
