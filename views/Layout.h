// The game's colours, font sizing and the place of every view on the entry and battle
// screens, kept in one place so that the controller and the views agree.
#pragma once
#include "platform/InterfaceKit.h"

inline constexpr rgb_color EntryViewBGCol{0, 0, 128, 255};
inline constexpr rgb_color EntryViewFGCol{255, 255, 255, 255};
inline constexpr rgb_color EntryPptViewSdCol{112, 144, 192, 255};
inline constexpr rgb_color BattleViewBGCol{0, 128, 0, 255};
inline constexpr rgb_color BattleViewFGCol{255, 255, 255, 255};
inline constexpr rgb_color TimeBarViewBGCol{255, 255, 255, 255};
inline constexpr rgb_color TimeBarViewFGCol{0, 255, 255, 255};

// The size at which the view's current font has a line (ascent + descent, no leading) of
// the given height in pixels. Changes nothing.
float point_size(BView* view, float pixels);

// Frames in the controller's coordinates. The controller covers game_frame().
BRect game_frame();
BRect entry_ppt_frame();
BRect entry_player_frame(int32 index); // index 0-3
BRect ques_frame();
BRect player_frame(int32 index); // index 0-3
BRect option_frame();
BRect time_bar_frame();
BRect bottom_msg_frame();
