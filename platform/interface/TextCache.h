// Measuring and drawing text at exact fractional sizes. Included only by the layer.
#pragma once
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QString>

#include "platform/interface/Font.h"

namespace layer {
// The image every font is measured against: 72 dpi, so a point is a pixel.
QImage make_image(int w, int h, qreal dpr);
QFont qfont(const BFont& font);
// Metrics at the reference size; multiply by font_scale for the font's own size.
const QFontMetricsF& metrics(const BFont& font);
// Their ascent and descent, kept: every text drawn asks for them.
struct LineMetrics {
    qreal ascent = 0;
    qreal descent = 0;
};
const LineMetrics& line_metrics(const BFont& font);
// A text laid out at the reference size: its advance, its glyph runs from the baseline's
// left end, and a rectangle around every pixel its glyphs can touch.
struct ShapedText {
    qreal advance = 0;
    QList<QGlyphRun> runs;
    QRectF ink;
    quint64 used = 0; // when it was last looked up
};
// Shaped once per family and text, then kept (the reference stays valid until the next call).
const ShapedText& shaped(const BFont& font, const QString& text);
// The text's advance at the reference size.
qreal advance(const BFont& font, const QString& text);
qreal font_scale(const BFont& font);
// Draws shaped glyph runs at scale k with their baseline's left end at (x, y).
void draw_runs(QPainter& painter, qreal k, qreal x, qreal y, const QList<QGlyphRun>& runs);
// Draws runs whose glyphs are larger than Qt caches: from kept images of their glyphs, each
// at its place rounded to a pixel, and from an image of the whole text once the same runs
// are drawn alike again (scale, colour, fraction of a pixel of place). False, drawing
// nothing, for smaller glyphs. `reach` holds every pixel the text can touch.
bool draw_large_runs(QPainter& painter, qreal k, qreal x, qreal y, const QList<QGlyphRun>& runs,
                     const QColor& color, const QRect& reach);
// Rasterises what drawing the runs at scale k from (x, y) would, into the glyph caches,
// with `painter` open on a scratch image of the drawing's pixel ratio (what it draws there
// does not matter). `kept`: the drawing side draws glyphs larger than Qt caches from kept
// images (draw_large_runs), which are made; otherwise Qt fills those anew each time.
void prepare_runs(QPainter& painter, qreal k, qreal x, qreal y, const QList<QGlyphRun>& runs,
                  const QColor& color, bool kept);
// Draws the text with its baseline's left end at (x, y).
void draw_text(QPainter& painter, const BFont& font, qreal x, qreal y, const QString& text);
void clear_font_cache();
} // namespace layer

namespace layer {
// Sets be_plain_font from the installed families (once Qt's application exists).
void choose_plain_font();
} // namespace layer
