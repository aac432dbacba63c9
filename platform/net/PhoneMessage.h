// What a phone's page sends, read without trusting a byte of it.
#pragma once
#include <cstddef>
#include <string>

#include "platform/support/SupportDefs.h"

class BFont;

namespace layer {

enum class phone_button { up, decide, down };

// "P <seat 1-4> <u|c|d> <sequence>": a press of Up, Decide or Down; at most 64 bytes.
// "N <text>": the player's nickname, valid UTF-8; at most 256 bytes.
struct phone_message {
    enum Kind { bad, press, nickname } kind = bad;
    int32 seat = 0; // 1-4
    phone_button button = phone_button::up;
    uint32 sequence = 0; // echoed in the acknowledgement
    std::string text;    // the nickname as sent
};

constexpr size_t kPhoneMessageMax = 64;
constexpr size_t kPhoneNicknameMessageMax = 256;
constexpr int32 kPhoneNicknameClusters = 8;

// Anything but exactly one of the forms above is bad.
phone_message parse_phone_message(const char* data, size_t size);

// A nickname as shown: control, format and direction-override characters removed, white
// space folded, at most 8 characters as a reader counts them (grapheme clusters), and cut
// further, a whole cluster at a time, until it fits maxWidth in the font.
std::string clean_nickname(const std::string& raw, const BFont& font, float maxWidth);

} // namespace layer
