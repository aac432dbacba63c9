#include "app/KWIZORAApp.h"

int main() {
    BApplication::SetDesktopFileName(gcDesktopId);
    BApplication::SetProgramName(gcProgramName);
    BApplication::SetLanguage("ja");
    {
        TKWIZORAApp app;
        app.Run();
    }
    // 0 is success on this desktop; the settings were written as the application went.
    return 0;
}
