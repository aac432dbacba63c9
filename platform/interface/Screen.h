// The desktop's screens: the main one first, then the others. Frames are in screen
// coordinates (inclusive edges).
#pragma once
#include "platform/interface/GraphicsDefs.h"
#include "platform/support/SupportDefs.h"

struct screen_id {
    int32 id;
};
constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BWindow;

class BScreen {
public:
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
    // The screen that holds the window's centre (the main one when none does).
    explicit BScreen(const BWindow* window);
    // The main screen always exists; another only while it is attached.
    bool IsValid() const;
    BRect Frame() const;
    // Moves on to the next screen; B_ERROR (and not valid) after the last one.
    status_t SetToNext();

private:
    int32 fIndex;
};
