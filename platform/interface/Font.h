// Fonts sized in pixels per em (fractional, independent of the screen's DPI).
#pragma once
#include "platform/support/SupportDefs.h"
#include <string>

struct font_height {
    float ascent = 0, descent = 0, leading = 0;
};

enum : uint32 { B_FONT_FAMILY_AND_STYLE = 0x1, B_FONT_SIZE = 0x2, B_FONT_ALL = 0xff };

class BFont {
public:
    BFont() = default;
    const char* Family() const { return fFamily.c_str(); }
    void SetFamily(const char* family) { fFamily = family ? family : ""; }
    float Size() const { return fSize; }
    void SetSize(float size) { fSize = size; }
    // Ascent, descent and leading in pixels.
    void GetHeight(font_height* height) const;
    // Advance width in pixels of the first length bytes of a UTF-8 text.
    float StringWidth(const char* text) const;
    float StringWidth(const char* text, int32 length) const;
    bool operator==(const BFont& o) const { return fFamily == o.fFamily && fSize == o.fSize; }

private:
    std::string fFamily;
    float fSize = 12.0f;
};

// The desktop's general font at 12 pixels, a family with Japanese glyphs when one is
// installed. Valid once the application object exists.
extern const BFont* be_plain_font;
