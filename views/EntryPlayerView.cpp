/*
 * Draws one seat's panel as centred lines: who plays the seat, then its keys. Draw reads the
 * player record and gxCustomSet afresh each time, so a change shows once the view is invalidated.
 */
#include "views/EntryPlayerView.h"

#include <cstring>

#include "views/Layout.h"

const char ChargeStr[2][32] = {"ＣＯＭ", "ＭＡＮ"};

TEntryPlayerView::TEntryPlayerView(BRect frame, int32 index, TPlayerInfo* info)
    : TBaseView(frame, "EntryPlayerView"), index(index), playerInfo(info) {}

TEntryPlayerView::~TEntryPlayerView() = default;

void TEntryPlayerView::AttachedToWindow() {
    TBaseView::AttachedToWindow();
    // These replace the battle colours the base call has just set, so they have to follow it.
    SetViewColor(EntryViewBGCol);
    SetLowColor(EntryViewBGCol);
    SetHighColor(EntryViewFGCol);
}

void TEntryPlayerView::Draw(BRect) {
    BRect b = Bounds();
    auto centred = [&](const BString& line, float top) {
        DrawString(line.String(),
                   BPoint((b.right - StringWidth(line.String())) * 0.5f, fontHeight.ascent + top));
    };
    // A key string too short to reach this seat's pair gives the seat no key of that kind.
    auto with_key = [&](const char* label, const char* keys) {
        BString line(label);
        // Each seat has two places in a key string and the first is shown: index 2 gives offset 4.
        size_t at = static_cast<size_t>(index) * 2;
        if (index >= 0 && at < strlen(keys))
            line << keys[at];
        return line;
    };

    BString kind(ChargeStr[playerInfo->manualPlayer ? 1 : 0]);
    if (!playerInfo->manualPlayer)
        kind << playerInfo->comLevel;
    centred(kind, 4);
    centred(with_key(" 上 ： ", gxCustomSet.upKey), 26);
    centred(with_key("決定： ", gxCustomSet.decideKey), 48);
    centred(with_key(" 下 ： ", gxCustomSet.downKey), 70);
}
