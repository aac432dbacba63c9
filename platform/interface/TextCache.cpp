#include "platform/interface/TextCache.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>

#include <map>
#include <optional>
#include <string_view>

QImage layer::make_image(int w, int h, qreal dpr) {
    QImage img(std::max(1, qRound(w * dpr)), std::max(1, qRound(h * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // 72 dpi: a font's point size is its size in pixels.
    img.setDotsPerMeterX(2835);
    img.setDotsPerMeterY(2835);
    return img;
}

QFont layer::qfont(const BFont& font) {
    QFont f(QString::fromUtf8(font.Family()));
    f.setPointSizeF(font.Size() > 0 ? font.Size() : 1.0);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {
// Qt rounds fractional font sizes to whole pixels, so every family is measured and drawn at
// one large size and scaled: a size is then exactly pixels per em, fraction included.
constexpr qreal kRefSize = 128.0;

QImage& reference_image() {
    static QImage img = layer::make_image(1, 1, 1.0);
    return img;
}

// The game measures and draws the same texts over and over, and shaping one again costs
// far more than looking it up.
using Shaped = layer::ShapedText;

// Per family: its metrics and the texts shaped so far, in two tables. The reveals draw one
// new character per pulse; in one table with the panels' texts they pushed those out, and
// every scene change shaped them again. A character costs little to remake and a text
// laid out much, so characters have a table of their own and laid-out texts give way to
// the least recently used.
struct FontEntry {
    QFontMetricsF* metrics = nullptr;
    layer::LineMetrics line;
    QFont font;   // at the reference size
    QRawFont raw; // the family's own face at the reference size, for single characters
    QHash<QString, Shaped> chars;
    QHash<QString, Shaped> texts;
    quint64 lookups = 0;
};
// Bounded, so that memory stays level over a long run.
constexpr qsizetype kMaxChars = 2048;
constexpr qsizetype kMaxTexts = 256;

std::map<std::string, FontEntry, std::less<>>& font_cache() {
    static std::map<std::string, FontEntry, std::less<>> cache;
    return cache;
}

BFont reference_font(const BFont& font) {
    BFont ref(font);
    ref.SetSize(static_cast<float>(kRefSize));
    return ref;
}
} // namespace

namespace {
FontEntry& font_entry(const BFont& font) {
    auto& cache = font_cache();
    auto it = cache.find(std::string_view(font.Family()));
    if (it == cache.end()) {
        it = cache.emplace(font.Family(), FontEntry()).first;
        it->second.font = layer::qfont(reference_font(font));
        it->second.metrics = new QFontMetricsF(it->second.font, &reference_image());
        it->second.line = {it->second.metrics->ascent(), it->second.metrics->descent()};
        // Made for the screen's resolution; the reference size is in pixels.
        it->second.raw = QRawFont::fromFont(it->second.font);
        it->second.raw.setPixelSize(kRefSize);
    }
    return it->second;
}
} // namespace

const QFontMetricsF& layer::metrics(const BFont& font) {
    return *font_entry(font).metrics;
}

const layer::LineMetrics& layer::line_metrics(const BFont& font) {
    return font_entry(font).line;
}

namespace {
// The glyph of a text that is one plain character (a letter, digit, mark of punctuation,
// symbol or space, not a tab, control or combining character) in the face, if it has one.
std::optional<quint32> single_glyph(const QRawFont& raw, const QString& text) {
    if (text.isEmpty() || text.size() > 2 || !raw.isValid())
        return std::nullopt;
    char32_t c = text.at(0).unicode();
    if (text.size() == 2) {
        if (!text.at(0).isHighSurrogate() || !text.at(1).isLowSurrogate())
            return std::nullopt;
        c = QChar::surrogateToUcs4(text.at(0), text.at(1));
    }
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
    case QChar::Separator_Space:
        break;
    default:
        return std::nullopt;
    }
    QList<quint32> glyphs = raw.glyphIndexesForString(text);
    if (glyphs.size() != 1 || glyphs[0] == 0)
        return std::nullopt;
    return glyphs[0];
}

// The box of the glyphs' outlines: anti-aliasing and placement can take ink a little past
// it, which the drawing side adds at the size drawn.
QRectF ink_of(const QList<QGlyphRun>& runs) {
    QRectF box;
    for (const QGlyphRun& run : runs) {
        const QRawFont face = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            box |= face.boundingRect(glyphs[i]).translated(positions[i]);
    }
    return box;
}
} // namespace

const layer::ShapedText& layer::shaped(const BFont& font, const QString& text) {
    FontEntry& e = font_entry(font);
    ++e.lookups;
    if (auto it = e.texts.find(text); it != e.texts.end()) {
        it->used = e.lookups;
        return *it;
    }
    if (auto it = e.chars.constFind(text); it != e.chars.constEnd())
        return *it;
    Shaped result;
    // A plain character that the family's own face has shapes to its one glyph: looking it
    // up is far cheaper than laying it out, with the same advance and the same pixels.
    if (std::optional<quint32> glyph = single_glyph(e.raw, text)) {
        result.advance =
            e.raw.advancesForGlyphIndexes(QList<quint32>{*glyph}, QRawFont::SeparateAdvances)
                .value(0)
                .x();
        QGlyphRun run;
        run.setRawFont(e.raw);
        run.setGlyphIndexes({*glyph});
        run.setPositions({QPointF(0, 0)});
        result.runs = {run};
        result.ink = ink_of(result.runs);
        if (e.chars.size() >= kMaxChars)
            e.chars.erase(e.chars.begin()); // any one: each is as cheap to make again
        return *e.chars.insert(text, std::move(result));
    }
    if (e.texts.size() >= kMaxTexts) {
        auto oldest = e.texts.begin();
        for (auto it = e.texts.begin(); it != e.texts.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        e.texts.erase(oldest);
    }
    // One line as QPainter::drawText and QFontMetricsF lay it out: the same advance, the
    // same pixels.
    QTextLayout layout(text, e.font, &reference_image());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    result.advance = line.horizontalAdvance();
    result.runs = layout.glyphRuns();
    for (QGlyphRun& run : result.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p.ry() -= line.ascent();
        run.setPositions(positions);
    }
    result.ink = ink_of(result.runs);
    result.used = e.lookups;
    return *e.texts.insert(text, std::move(result));
}

qreal layer::advance(const BFont& font, const QString& text) {
    return shaped(font, text).advance;
}

qreal layer::font_scale(const BFont& font) {
    return (font.Size() > 0 ? font.Size() : 1.0) / kRefSize;
}

void layer::draw_runs(QPainter& painter, qreal k, qreal x, qreal y, const QList<QGlyphRun>& runs) {
    const QTransform before = painter.worldTransform();
    painter.setWorldTransform(QTransform(k, 0, 0, k, x, y), true);
    for (const QGlyphRun& run : runs)
        painter.drawGlyphRun(QPointF(0, 0), run);
    painter.setWorldTransform(before);
}

void layer::draw_text(QPainter& painter, const BFont& font, qreal x, qreal y, const QString& text) {
    draw_runs(painter, font_scale(font), x, y, shaped(font, text).runs);
}

namespace {
// Qt keeps glyphs up to this many pixels in its cache and fills larger ones as outlines,
// every time they are drawn.
constexpr qreal kQtCachedGlyphPixels = 64;
// A large text drawn at the same size and colour from the same fraction of a pixel across
// and down has the same pixels each time.
struct LargeTextKey {
    QList<QGlyphRun> runs;
    qreal k;
    QRgb color;
    qreal phaseX, phaseY;
    bool operator==(const LargeTextKey& o) const {
        return k == o.k && color == o.color && phaseX == o.phaseX && phaseY == o.phaseY &&
               runs == o.runs;
    }
};
size_t qHash(const LargeTextKey& key, size_t seed = 0) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.k);
    seed = combine(seed, key.color);
    seed = combine(seed, key.phaseX);
    seed = combine(seed, key.phaseY);
    for (const QGlyphRun& run : key.runs) {
        for (quint32 g : run.glyphIndexes())
            seed = combine(seed, g);
        for (const QPointF& at : run.positions())
            seed = combine(seed, qRound(at.x() * 64) ^ (qRound(at.y() * 64) << 16));
    }
    return seed;
}
struct LargeText {
    QImage image;  // the text over transparency
    QPoint offset; // of the image from the whole-pixel part of the baseline's left end
};
// Made the second time a text is met: most large texts are drawn once (a question's
// characters as they appear) or again and again (a blinking prompt, a panel's name).
struct LargeTexts {
    QHash<LargeTextKey, int> seen;
    QHash<LargeTextKey, LargeText> made;
    qsizetype bytes = 0;
};
// Bounded, so that memory stays level over a long run; when full, all are let go.
constexpr qsizetype kMaxSeen = 4096;
constexpr qsizetype kMaxLargeTextBytes = 24 << 20;

LargeTexts& large_texts() {
    static LargeTexts cache;
    return cache;
}
} // namespace

namespace {
// Qt fills a glyph larger than it keeps as an outline each time it is drawn. FreeType, behind
// QRawFont's alpha maps, rasterises one in about half the time, and then it is kept: each
// pulse of a reveal draws a new character, and the next question brings most of them back.
struct GlyphKey {
    QRawFont face; // at the size drawn
    quint32 glyph;
    QRgb color;
    bool operator==(const GlyphKey& o) const {
        return glyph == o.glyph && color == o.color && face == o.face;
    }
};
size_t qHash(const GlyphKey& key, size_t seed = 0) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.face);
    seed = combine(seed, key.glyph);
    return combine(seed, key.color);
}
struct GlyphImage {
    QImage image;  // the glyph in its colour over transparency; null for a blank
    QPoint offset; // of the image from the glyph's origin
    bool exact;    // false: the alpha map did not come with its box, draw the outline
};
struct SizedKey {
    QRawFont face;
    qreal pixels;
    bool operator==(const SizedKey& o) const { return pixels == o.pixels && face == o.face; }
};
size_t qHash(const SizedKey& key, size_t seed = 0) {
    QtPrivate::QHashCombine combine;
    return combine(combine(seed, key.face), key.pixels);
}
struct LargeGlyphs {
    QHash<SizedKey, QRawFont> faces;
    QHash<GlyphKey, GlyphImage> made;
    qsizetype bytes = 0;
};
// Bounded, so that memory stays level over a long run; when full, all are let go.
constexpr qsizetype kMaxGlyphBytes = 24 << 20;
constexpr qsizetype kMaxSizedFaces = 64;

LargeGlyphs& large_glyphs() {
    static LargeGlyphs cache;
    return cache;
}

const QRawFont& sized_face(const QRawFont& face, qreal pixels) {
    LargeGlyphs& cache = large_glyphs();
    SizedKey key{face, pixels};
    auto it = cache.faces.constFind(key);
    if (it == cache.faces.constEnd()) {
        if (cache.faces.size() >= kMaxSizedFaces)
            cache.faces.clear();
        QRawFont sized = face;
        sized.setPixelSize(pixels);
        it = cache.faces.insert(key, sized);
    }
    return *it;
}

// The colour at each pixel's coverage, premultiplied (QImage::setAlphaChannel does the same
// through a painter, whose start costs more than the loop).
QImage tinted(const QImage& coverage, const QColor& color) {
    const QImage a = coverage.format() == QImage::Format_Alpha8
                         ? coverage
                         : coverage.convertToFormat(QImage::Format_Alpha8);
    QImage out(a.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb c = qPremultiply(color.rgba());
    const uint ca = qAlpha(c), cr = qRed(c), cg = qGreen(c), cb = qBlue(c);
    auto part = [](uint v, uint k) { return (v * k + 127) / 255; };
    // A glyph at 4K has thousands of pixels and only 256 coverages.
    QRgb at[256];
    at[0] = 0;
    for (uint k = 1; k < 256; ++k)
        at[k] = qRgba(part(cr, k), part(cg, k), part(cb, k), part(ca, k));
    for (int y = 0; y < a.height(); ++y) {
        const uchar* in = a.constScanLine(y);
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < a.width(); ++x)
            px[x] = at[in[x]];
    }
    return out;
}

const GlyphImage& glyph_image(const QRawFont& face, quint32 glyph, const QColor& color) {
    LargeGlyphs& cache = large_glyphs();
    GlyphKey key{face, glyph, color.rgba()};
    auto it = cache.made.constFind(key);
    if (it != cache.made.constEnd())
        return *it;
    GlyphImage made{{}, {}, true};
    const QImage coverage = face.alphaMapForGlyph(glyph, QRawFont::PixelAntialiasing);
    const QRect box = face.boundingRect(glyph).toAlignedRect();
    if (coverage.isNull() || coverage.size().isEmpty()) {
        made.exact = box.isEmpty(); // a blank has no pixels either way
    } else if (coverage.size() != box.size()) {
        made.exact = false;
    } else {
        made.image = tinted(coverage, color);
        made.offset = box.topLeft();
    }
    const qsizetype size = made.image.sizeInBytes();
    if (cache.bytes + size > kMaxGlyphBytes) {
        cache.made.clear();
        cache.bytes = 0;
    }
    cache.bytes += size;
    return *cache.made.insert(key, std::move(made));
}

// Draws the runs glyph by glyph from kept images, each at its origin rounded to a pixel.
void draw_large_glyphs(QPainter& painter, qreal k, qreal x, qreal y, const QList<QGlyphRun>& runs,
                       const QColor& color) {
    for (const QGlyphRun& run : runs) {
        const QRawFont ref = run.rawFont();
        const QRawFont& face = sized_face(ref, ref.pixelSize() * k);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPointF origin(x + positions[i].x() * k, y + positions[i].y() * k);
            const GlyphImage& g = glyph_image(face, glyphs[i], color);
            if (!g.exact) {
                QGlyphRun one(run);
                one.setGlyphIndexes({glyphs[i]});
                one.setPositions({QPointF(0, 0)});
                painter.setRenderHint(QPainter::TextAntialiasing, true);
                painter.setPen(color);
                layer::draw_runs(painter, k, origin.x(), origin.y(), {one});
            } else if (!g.image.isNull()) {
                painter.drawImage(QPoint(qRound(origin.x()), qRound(origin.y())) + g.offset,
                                  g.image);
            }
        }
    }
}
} // namespace

bool layer::draw_large_runs(QPainter& painter, qreal k, qreal x, qreal y,
                            const QList<QGlyphRun>& runs, const QColor& color, const QRect& reach) {
    if (kRefSize * k <= kQtCachedGlyphPixels || reach.isEmpty() || runs.isEmpty())
        return false;
    const qreal wholeX = std::floor(x), wholeY = std::floor(y);
    LargeTextKey key{runs, k, color.rgba(), x - wholeX, y - wholeY};
    LargeTexts& cache = large_texts();
    auto made = cache.made.constFind(key);
    if (made == cache.made.constEnd()) {
        if (cache.seen.size() >= kMaxSeen)
            cache.seen.clear();
        if (++cache.seen[key] < 2) {
            draw_large_glyphs(painter, k, x, y, runs, color);
            return true;
        }
        cache.seen.remove(key);
        // The text at the fraction of a pixel of its key, in an image one pixel larger than
        // all that it can reach on every side.
        const QRect area = reach.adjusted(-1, -1, 1, 1);
        LargeText text;
        text.offset = area.topLeft() - QPoint(static_cast<int>(wholeX), static_cast<int>(wholeY));
        text.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        text.image.fill(Qt::transparent);
        {
            QPainter p(&text.image);
            draw_large_glyphs(p, k, key.phaseX - text.offset.x(), key.phaseY - text.offset.y(),
                              runs, color);
        }
        const qsizetype size = text.image.sizeInBytes();
        if (cache.bytes + size > kMaxLargeTextBytes) {
            cache.made.clear();
            cache.bytes = 0;
        }
        cache.bytes += size;
        made = cache.made.insert(key, std::move(text));
    }
    painter.drawImage(QPoint(static_cast<int>(wholeX), static_cast<int>(wholeY)) + made->offset,
                      made->image);
    return true;
}

void layer::prepare_runs(QPainter& painter, qreal k, qreal x, qreal y, const QList<QGlyphRun>& runs,
                         const QColor& color, bool kept) {
    if (kRefSize * k > kQtCachedGlyphPixels) {
        if (!kept)
            return;
        for (const QGlyphRun& run : runs) {
            const QRawFont ref = run.rawFont();
            const QRawFont& face = sized_face(ref, ref.pixelSize() * k);
            for (quint32 glyph : run.glyphIndexes())
                glyph_image(face, glyph, color);
        }
        return;
    }
    // Qt fills its glyph cache before it clips: drawn off the one pixel, nothing is blended.
    painter.setPen(color);
    draw_runs(painter, k, x, y, runs);
}

void layer::clear_font_cache() {
    for (auto& e : font_cache())
        delete e.second.metrics;
    font_cache().clear();
    large_texts() = LargeTexts();
    large_glyphs() = LargeGlyphs();
}
