/*
 * Holds the plain font and measures text in pixels. choose_plain_font() fills the one static
 * object that be_plain_font points to, so code holding that pointer sees the chosen family without
 * fetching it again. Heights and widths are both multiplied by the same font_scale() factor, which
 * keeps them in one unit.
 */
#include "platform/interface/Font.h"
#include "platform/interface/TextCache.h"

#include <QFontDatabase>
#include <QStringList>

#include <cstring>

namespace {
BFont gPlainFont;
} // namespace

const BFont* be_plain_font = &gPlainFont;

namespace layer {
// The desktop's general font, or the first installed family with Japanese glyphs.
void choose_plain_font() {
    // Qt's font database needs the application object, so this cannot run during static
    // initialisation.
    const QStringList families = QFontDatabase::families();
    std::string family =
        QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
    // Families whose full-width letters are full width come first.
    for (const char* f :
         {"Noto Sans CJK JP", "IPAexGothic", "IPAPGothic", "IPAGothic", "VL PGothic"})
        if (families.contains(QString::fromUtf8(f))) {
            // The first match in list order wins: with IPAGothic and VL PGothic both installed,
            // IPAGothic is taken. With none of them, the desktop's family stays.
            family = f;
            break;
        }
    gPlainFont.SetFamily(family.c_str());
    gPlainFont.SetSize(12.0f);
}
} // namespace layer

void BFont::GetHeight(font_height* height) const {
    const QFontMetricsF& fm = layer::metrics(*this);
    qreal k = layer::font_scale(*this);
    height->ascent = static_cast<float>(fm.ascent() * k);
    height->descent = static_cast<float>(fm.descent() * k);
    height->leading = static_cast<float>(fm.leading() * k);
}

float BFont::StringWidth(const char* text) const {
    return text ? StringWidth(text, static_cast<int32>(strlen(text))) : 0;
}

float BFont::StringWidth(const char* text, int32 length) const {
    // A negative length has to stop here, because QString::fromUtf8 would read it as "up to the
    // terminator".
    if (!text || length <= 0)
        return 0;
    return static_cast<float>(layer::advance(*this, QString::fromUtf8(text, length)) *
                              layer::font_scale(*this));
}
