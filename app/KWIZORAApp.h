// The application object: reads the settings before any window exists, answers the
// application's menu commands, quits in order and writes the settings back.
#pragma once
#include <memory>

#include "platform/AppKit.h"

class BWindow;
class TCvtWin;
class TJoinWin;
class TPhoneSeats;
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
    // Starts accepting phones (when not yet) and opens the join window.
    void MenuPhonesClicked();

    TKWIZORAWin* MainWindow() const { return mainWin; }
    TCvtWin* ConverterWindow() const { return cvtWin; }
    TJoinWin* JoinWindow() const { return joinMsgr.IsValid() ? joinWin : nullptr; }
    TPhoneSeats* Phones() const { return phones.get(); }

private:
    TCvtWin* cvtWin;
    TKWIZORAWin* mainWin;
    // Tell whether the windows still exist; a window deletes itself when it quits.
    BMessenger cvtMsgr, mainMsgr;
    // Why the last SaveRecInfo failed (B_OK when it did not).
    status_t saveStatus = B_OK;
    bool quitAsked = false;
    // The player closed the main window (its close box or "Q・終了"), rather than the desktop
    // asking (a logout, Ctrl-C): someone is there to read a box.
    bool quitByPlayer = false;

    // Phones as buzzers: off until asked for (or kept on from the last run).
    std::unique_ptr<TPhoneSeats> phones;
    TJoinWin* joinWin = nullptr;
    BMessenger joinMsgr;
    status_t phoneStart = B_OK;

    void TellSaveFailed() const;
    // A window of the game's placed as the big screen wants it: at the game's scale,
    // centred over its window.
    void PlaceOverMain(BWindow* window) const;
};
