#include "views/Layout.h"

float point_size(BView* view, float pixels) {
    BFont font;
    view->GetFont(&font);
    font_height h;
    font.GetHeight(&h);
    float line = h.ascent + h.descent;
    // A font without metrics cannot be scaled; keep its size rather than divide by zero.
    if (line <= 0)
        return font.Size();
    return font.Size() * pixels / line;
}

namespace {
BRect at(BRect r, float x, float y) {
    return r.OffsetTo(x, y);
}
} // namespace

BRect game_frame() {
    return BRect(0, 0, 764, 308);
}

BRect entry_ppt_frame() {
    return game_frame();
}

BRect entry_player_frame(int32 index) {
    return at(BRect(0, 0, 98, 88), 178 + 102 * index, 184);
}

BRect ques_frame() {
    return BRect(0, 0, 764, 80);
}

// The panels, the choices and the time bar share one top edge, so that a cursor row
// stands level with its choice.
BRect player_frame(int32 index) {
    return at(BRect(0, 0, 134, 176), 138 * index, ques_frame().bottom + 4);
}

BRect option_frame() {
    return at(BRect(0, 0, 188, 176), 552, player_frame(0).top);
}

BRect time_bar_frame() {
    return at(BRect(0, 0, 20, 176), option_frame().right + 4, player_frame(0).top);
}

BRect bottom_msg_frame() {
    return at(BRect(0, 0, 764, 44), 0, player_frame(0).bottom + 4);
}
