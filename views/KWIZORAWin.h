// The game's fixed-size window: a menu bar and the game controller below it.
#pragma once
#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"

class TKWIZORAView;

// Menu commands handled by the application object.
constexpr uint32 kMsgMenuConv = 'conv';
constexpr uint32 kMsgMenuHelp = 'help';
constexpr uint32 kMsgMenuAuthorWeb = 'aweb';
// Phones as buzzers: accepting and the join window.
constexpr uint32 kMsgMenuPhones = 'phon';
// The window's own: its size ("scale" a float) and full screen.
constexpr uint32 kMsgMenuScale = 'scal';
constexpr uint32 kMsgMenuFullScreen = 'full';

// The windowed sizes offered, as scales of the game area.
constexpr float kWindowScales[] = {1.0f, 1.5f, 2.0f, 3.0f};

class TKWIZORAWin : public BWindow {
public:
    explicit TKWIZORAWin(BRect frame);
    ~TKWIZORAWin() override;
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    // Sizes that do not fit the screen the window is on are disabled; the one in use is
    // marked.
    void MenusBeginning() override;
    // The window's size at a scale (the menu bar keeps its own height).
    BRect SizeAt(float scale) const;

    BMenuBar* MenuBar() const { return menuBar; }
    TKWIZORAView* GameView() const { return gameView; }

private:
    BMenuBar* menuBar;
    TKWIZORAView* gameView;
    BMenuItem* scaleItems[4];
    BMenuItem* fullScreenItem;
};
