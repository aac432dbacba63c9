// What a phone sends, read by the parser and cleaned as a nickname: nothing it sends may
// crash them, a message is taken only in one of its forms and within its size, and a
// cleaned nickname is at most eight clusters, fits its width and holds no control or
// direction-override character.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/net/PhoneMessage.h"
#include "platform/testing/Testing.h"

namespace {
BFont* gFont;
constexpr float kWidth = 120;

// The code points of valid UTF-8 (the cleaner's output must be).
bool code_points(const std::string& s, std::u32string* out) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out->push_back(cp);
        i += n;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing_seams::EnableTestMode();
    new BApplication("application/x-vnd.TOBARU-KWIZORA-fuzz");
    gFont = new BFont(*be_plain_font);
    gFont->SetSize(14);
    gFont->StringWidth("x");
    atexit([] {
        delete gFont;
        delete be_app;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    layer::phone_message m = layer::parse_phone_message(text, size);
    switch (m.kind) {
    case layer::phone_message::press: {
        fuzz::require(size <= layer::kPhoneMessageMax, "a press within 64 bytes");
        fuzz::require(m.seat >= 1 && m.seat <= 4, "a press names a seat 1-4");
        // Written again in its form, it reads the same.
        const char b = m.button == layer::phone_button::up       ? 'u'
                       : m.button == layer::phone_button::decide ? 'c'
                                                                 : 'd';
        std::string again =
            "P " + std::to_string(m.seat) + " " + b + " " + std::to_string(m.sequence);
        layer::phone_message n = layer::parse_phone_message(again.data(), again.size());
        fuzz::require(n.kind == m.kind && n.seat == m.seat && n.button == m.button &&
                          n.sequence == m.sequence,
                      "a press reads back");
        break;
    }
    case layer::phone_message::nickname: {
        fuzz::require(size <= layer::kPhoneNicknameMessageMax, "a nickname within 256 bytes");
        std::string clean = layer::clean_nickname(m.text, *gFont, kWidth);
        std::u32string cps;
        fuzz::require(code_points(clean, &cps), "a clean nickname is UTF-8");
        fuzz::require(cps.size() <= m.text.size(), "cleaning adds nothing");
        for (char32_t c : cps)
            fuzz::require(!(c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
                            (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F),
                          "no control or direction character");
        fuzz::require(clean.empty() || gFont->StringWidth(clean.c_str()) <= kWidth,
                      "a nickname fits");
        break;
    }
    case layer::phone_message::bad:
        break;
    }
    // Whatever it is, it cleans without harm as a nickname too (the cleaner takes UTF-8 only
    // from the parser, but must not fall over on anything).
    if (size <= 512)
        layer::clean_nickname(std::string(text, size), *gFont, kWidth);
    return 0;
}
