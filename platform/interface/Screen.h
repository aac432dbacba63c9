// The main screen's frame in screen coordinates (inclusive edges).
#pragma once
#include "platform/interface/GraphicsDefs.h"

struct screen_id { int32 id; };
constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen {
public:
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
    bool IsValid() const { return true; }
    BRect Frame() const;
};
