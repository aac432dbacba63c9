// The application object: reads the settings before any window exists, answers the
// application's menu commands, quits in order and writes the settings back.
#pragma once
#include <memory>
#include <vector>

#include "platform/AppKit.h"
#include "platform/InputKit.h"

class BWindow;
class TCvtWin;
class TJoinWin;
class TPhoneSeats;
class TKWIZORAWin;
class TSettingsWin;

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
    // Opens the settings window, on the entry screen only.
    void MenuSettingsClicked();
    // Saves the settings now, as at quit, with the game's current state; a box says so when
    // it cannot.
    bool SaveNow();
    // The converter's "変換して使う": makes the file the question file as the settings
    // window does (into that window when it is open), and tells the player.
    void UseConvertedFile(const char* path, bool converted);

    // Starts accepting phones (when not yet) and opens the join window.
    void MenuPhonesClicked();

    TKWIZORAWin* MainWindow() const { return mainWin; }
    TCvtWin* ConverterWindow() const { return cvtWin; }
    TSettingsWin* SettingsWindow() const { return settingsWin; }
    TJoinWin* JoinWindow() const { return joinMsgr.IsValid() ? joinWin : nullptr; }
    TPhoneSeats* Phones() const { return phones.get(); }

private:
    TCvtWin* cvtWin;
    TKWIZORAWin* mainWin;
    // Tell whether the windows still exist; a window deletes itself when it quits.
    BMessenger cvtMsgr, mainMsgr, settingsMsgr;
    TSettingsWin* settingsWin = nullptr;
    // The controllers' seats as the settings file holds them, until the controllers start.
    std::vector<controller_binding> padBindings;
    // Why the last SaveRecInfo failed (B_OK when it did not).
    status_t saveStatus = B_OK;
    bool quitAsked = false;
    // The player closed the main window (its close box or "Q・終了"), rather than the desktop
    // asking (a logout, Ctrl-C): someone is there to read a box.
    bool quitByPlayer = false;

    // Says why the last save failed: always in the log, in a box when asked to.
    void TellSaveFailed(bool box) const;
    // Phones as buzzers: off until asked for (or kept on from the last run).
    std::unique_ptr<TPhoneSeats> phones;
    TJoinWin* joinWin = nullptr;
    BMessenger joinMsgr;
    status_t phoneStart = B_OK;

    // A window of the game's placed as the big screen wants it: at the game's scale,
    // centred over its window.
    void PlaceOverMain(BWindow* window) const;
};
