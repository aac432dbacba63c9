// The game's fixed-size window: a menu bar and the game controller below it.
#pragma once
#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"

class TKWIZORAView;
class TKeySetWin;

// Menu commands handled by the application object.
constexpr uint32 kMsgMenuConv = 'conv';
constexpr uint32 kMsgMenuHelp = 'help';
constexpr uint32 kMsgMenuAuthorWeb = 'aweb';
// Opens the settings window (handled by the application object).
constexpr uint32 kMsgMenuSettings = 'sets';
// Phones as buzzers: accepting and the join window.
constexpr uint32 kMsgMenuPhones = 'phon';
// The window's own: its size ("scale" a float) and full screen.
constexpr uint32 kMsgMenuScale = 'scal';
constexpr uint32 kMsgMenuFullScreen = 'full';
// Opens the key and controller setup window.
constexpr uint32 kMsgMenuKeySet = 'kset';
// Sound on or off.
constexpr uint32 kMsgMenuMute = 'mute';

// The windowed sizes offered, as scales of the game area.
constexpr float kWindowScales[] = {1.0f, 1.5f, 2.0f, 3.0f};

class TKWIZORAWin : public BWindow {
public:
    explicit TKWIZORAWin(BRect frame);
    ~TKWIZORAWin() override;
    void MessageReceived(BMessage* message) override;
    // While the key setup window is open, Space and Enter bring it to the front instead of
    // starting a battle.
    void DispatchMessage(BMessage* message, BHandler* target) override;
    bool QuitRequested() override;
    // Sizes that do not fit the screen the window is on are disabled; the one in use is
    // marked. The settings open only on the entry screen.
    void MenusBeginning() override;
    // The window's size at a scale (the menu bar keeps its own height).
    BRect SizeAt(float scale) const;

    BMenuBar* MenuBar() const { return menuBar; }
    // The key setup window when it is open, or null.
    TKeySetWin* KeySetWin() const;
    TKWIZORAView* GameView() const { return gameView; }

private:
    BMenuBar* menuBar;
    TKWIZORAView* gameView;
    BMenuItem* scaleItems[4];
    BMenuItem* fullScreenItem;
    BMenuItem* keySetItem;
    TKeySetWin* keySetWin = nullptr;
    BMessenger keySetMsgr;
    BMenuItem* settingsItem;
    BMenuItem* muteItem;
};
