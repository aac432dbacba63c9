// QR codes for the addresses a phone scans.
#pragma once
#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

namespace layer {
struct qr_code {
    int32 width = 0;        // modules per side; 0 when the text could not be encoded
    std::vector<bool> dark; // width x width, row by row
    bool Dark(int32 x, int32 y) const { return dark[static_cast<size_t>(y * width + x)]; }
};

// The text as bytes at error correction level M, the smallest version that holds it.
qr_code make_qr_code(const std::string& text);
} // namespace layer
