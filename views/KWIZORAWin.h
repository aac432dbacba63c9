// The game's fixed-size window: a menu bar and the game controller below it.
#pragma once
#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"

class TKWIZORAView;

// Menu commands handled by the application object.
constexpr uint32 kMsgMenuConv = 'conv';
constexpr uint32 kMsgMenuHelp = 'help';
constexpr uint32 kMsgMenuAuthorWeb = 'aweb';

class TKWIZORAWin : public BWindow {
public:
    explicit TKWIZORAWin(BRect frame);
    ~TKWIZORAWin() override;
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    BMenuBar* MenuBar() const { return menuBar; }
    TKWIZORAView* GameView() const { return gameView; }

private:
    BMenuBar* menuBar;
    TKWIZORAView* gameView;
};
