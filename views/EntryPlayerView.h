// A seat's panel on the entry screen: person or computer (with its level) and the keys.
#pragma once
#include "game/Records.h"
#include "views/BaseView.h"

// Indexed by the record's manualPlayer.
extern const char ChargeStr[2][32];

class TEntryPlayerView : public TBaseView {
public:
    TEntryPlayerView(BRect frame, int32 index, TPlayerInfo* info);
    ~TEntryPlayerView() override;

    // The base's set-up, then the entry colours.
    void AttachedToWindow() override;
    // Four centred lines read from the record and the key settings; no frame.
    void Draw(BRect updateRect) override;

private:
    int32 index;
    TPlayerInfo* playerInfo;
};
