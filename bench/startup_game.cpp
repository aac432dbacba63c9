// A benchmark-only build of the program: the real application object, which quits in the
// ordinary way right after the first complete frame of the entry screen.
#include "app/KWIZORAApp.h"
#include "platform/testing/Testing.h"

int main() {
    BApplication::SetDesktopFileName(gcDesktopId);
    BApplication::SetProgramName(gcProgramName);
    BApplication::SetLanguage("ja");
    bool quitting = false;
    testing_seams::SetPaintedHook([&quitting](BWindow*) {
        if (!quitting && be_app) {
            quitting = true;
            be_app->PostMessage(B_QUIT_REQUESTED);
        }
    });
    {
        TKWIZORAApp app;
        app.Run();
    }
    return 0;
}
