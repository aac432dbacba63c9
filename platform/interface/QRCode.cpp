/*
 * Encodes text with libqrencode and copies the modules into a qr_code that needs no freeing by the
 * caller.
 */
#include "platform/interface/QRCode.h"

#include <qrencode.h>

layer::qr_code layer::make_qr_code(const std::string& text) {
    qr_code out;
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (!code)
        return out;
    out.width = code->width;
    out.dark.resize(static_cast<size_t>(code->width) * code->width);
    // The lowest bit of each byte says dark or light; the other bits are dropped.
    for (size_t i = 0; i < out.dark.size(); ++i)
        out.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return out;
}
