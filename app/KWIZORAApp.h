// The application object: reads the settings before any window exists, answers the
// application's menu commands, quits in order and writes the settings back.
#pragma once
#include <vector>

#include "platform/AppKit.h"
#include "platform/InputKit.h"

class TCvtWin;
class TKWIZORAWin;

// The desktop's id for the program (reverse-DNS), used for its icon and .desktop file.
extern const char* const gcDesktopId;
// The executable's name, which Qt and the desktop are told.
extern const char* const gcProgramName;

class TKWIZORAApp : public BApplication {
public:
    TKWIZORAApp();
    ~TKWIZORAApp() override;
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void AboutRequested() override;

    bool LoadRecInfo();
    // False when the file could not be written whole; the old one is then left as it was.
    bool SaveRecInfo();
    void MenuHelpClicked();
    void MenuConvClicked();
    void MenuAuthorWebClicked();

    TKWIZORAWin* MainWindow() const { return mainWin; }
    TCvtWin* ConverterWindow() const { return cvtWin; }

private:
    TCvtWin* cvtWin;
    TKWIZORAWin* mainWin;
    // Tell whether the windows still exist; a window deletes itself when it quits.
    BMessenger cvtMsgr, mainMsgr;
    // The controllers' seats as the settings file holds them, until the controllers start.
    std::vector<controller_binding> padBindings;
    // Why the last SaveRecInfo failed (B_OK when it did not).
    status_t saveStatus = B_OK;
    bool quitAsked = false;
    // The player closed the main window (its close box or "Q・終了"), rather than the desktop
    // asking (a logout, Ctrl-C): someone is there to read a box.
    bool quitByPlayer = false;

    void TellSaveFailed() const;
};
