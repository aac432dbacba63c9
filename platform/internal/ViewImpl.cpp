#include "platform/internal/ViewImpl.h"
#include "platform/interface/TextCache.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

QColor layer::qcolor(rgb_color c) {
    return QColor(c.red, c.green, c.blue, c.alpha);
}

QFont layer::scaled_font(qreal scale) {
    QFont font = QApplication::font();
    if (scale != 1 && font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * scale)));
    return font;
}

QPainter& ViewImpl::Stroker(const QColor& c, qreal width) {
    QPainter& p = Painter();
    QPen pen(c);
    pen.setWidthF(width);
    // Square ends for lines and mitred corners for frames, so thick ones cover their ends.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    return p;
}

void ViewImpl::UpdateStroke(const QRectF& area, float width) {
    int m = static_cast<int>(width) + 1;
    Ask(ToDevice(area.toAlignedRect().adjusted(-m, -m, m, m)));
}

namespace {
bool operator==(const PendingPaint& a, const PendingPaint& b) {
    return a.kind == b.kind && a.color == b.color && a.rect == b.rect && a.line == b.line &&
           a.width == b.width && a.at == b.at && a.scale == b.scale && a.runs == b.runs;
}

// Drops the calls that an opaque fill paints over whole. Only whole pixels count: a pixel
// whose centre lies inside a rectangle is filled, and at another device pixel ratio than 1
// the logical edges fall between pixels. At another scale a fill's pixels are its reach.
void drop_covered(std::vector<PendingPaint>& calls, const PendingPaint& fill, const ViewImpl& vi) {
    if (fill.kind != layer::DrawOp::Fill || fill.color.alpha() != 255 || vi.imageDpr != 1.0)
        return;
    const QRectF& r = fill.rect;
    QRect covered = vi.Scale() != 1 ? (r == QRectF(r.toRect()) ? fill.reach : QRect())
                                    : QRect(QPoint(static_cast<int>(std::ceil(r.left())),
                                                   static_cast<int>(std::ceil(r.top()))),
                                            QPoint(static_cast<int>(std::floor(r.right())) - 1,
                                                   static_cast<int>(std::floor(r.bottom())) - 1));
    if (covered.isEmpty())
        return;
    std::erase_if(calls, [&covered](const PendingPaint& p) {
        return p.reach.left() >= covered.left() && p.reach.right() <= covered.right() &&
               p.reach.top() >= covered.top() && p.reach.bottom() <= covered.bottom();
    });
}

// Beyond this many calls since its fill, the image's drawing is forgotten (and the next
// full redraw fills it whole), so that a view drawn into for long keeps a short list.
constexpr size_t kMaxPainted = 128;
} // namespace

void ViewImpl::Queue(PendingPaint&& op) {
    // An opaque fill replaces every pixel it covers, so what it covers whole can go unpainted.
    drop_covered(pending, op, *this);
    List();
    pending.push_back(std::move(op));
}

void ViewImpl::List() {
    if (!listed) {
        if (BWindow* w = widget ? widget->view->Window() : nullptr) {
            w->Impl()->drawnInto.push_back(widget->view);
            listed = true;
        }
    }
}

namespace {
bool whole(qreal v) {
    return v == std::floor(v);
}

// A frame at whole pixels with a whole pen is four bands of whole pixels: filling them is
// much cheaper than stroking, with the same pixels, and at another scale they are what is
// scaled. The stroker puts the outer edge floor((w-1)/2) pixels before the frame's first
// pixel and w/2 after its last, the inner edge w/2+1 inside the first and (w+1)/2 inside
// the last (checked against it for pens of 1 to 9 and frames of every size, place and
// clipping). Returns how many bands (0: not such a frame).
int frame_bands(const PendingPaint& op, QRect bands[4]) {
    const QRectF& path = op.rect; // through the middle of the frame's pixels
    qreal l = path.left() - 0.5, t = path.top() - 0.5, r = path.right() - 0.5,
          b = path.bottom() - 0.5;
    if (!whole(op.width) || op.width < 1 || op.width > 64 || !whole(l) || !whole(t) || !whole(r) ||
        !whole(b) || r <= l || b <= t)
        return 0;
    int w = static_cast<int>(op.width);
    int L = static_cast<int>(l), T = static_cast<int>(t), R = static_cast<int>(r),
        B = static_cast<int>(b);
    QRect outer(QPoint(L - (w - 1) / 2, T - (w - 1) / 2), QPoint(R + w / 2, B + w / 2));
    QRect hole(QPoint(L + w / 2 + 1, T + w / 2 + 1), QPoint(R - (w + 1) / 2, B - (w + 1) / 2));
    if (hole.isEmpty()) {
        bands[0] = outer;
        return 1;
    }
    bands[0] = QRect(outer.topLeft(), QPoint(outer.right(), hole.top() - 1));
    bands[1] = QRect(QPoint(outer.left(), hole.bottom() + 1), outer.bottomRight());
    bands[2] = QRect(QPoint(outer.left(), hole.top()), QPoint(hole.left() - 1, hole.bottom()));
    bands[3] = QRect(QPoint(hole.right() + 1, hole.top()), QPoint(outer.right(), hole.bottom()));
    return 4;
}

// A level or upright line at whole pixels with a whole pen is one band, the stroker's
// pixels with its square ends (the same rule as a frame's outer edge).
bool line_band(const PendingPaint& op, QRect* band) {
    qreal x1 = op.line.x1() - 0.5, y1 = op.line.y1() - 0.5, x2 = op.line.x2() - 0.5,
          y2 = op.line.y2() - 0.5;
    if (!whole(op.width) || op.width < 1 || op.width > 64 || !whole(x1) || !whole(y1) ||
        !whole(x2) || !whole(y2) || (x1 != x2 && y1 != y2))
        return false;
    int w = static_cast<int>(op.width);
    int L = static_cast<int>(std::min(x1, x2)), R = static_cast<int>(std::max(x1, x2)),
        T = static_cast<int>(std::min(y1, y2)), B = static_cast<int>(std::max(y1, y2));
    *band = QRect(QPoint(L - (w - 1) / 2, T - (w - 1) / 2), QPoint(R + w / 2, B + w / 2));
    return true;
}

bool fill_frame(ViewImpl& vi, const PendingPaint& op) {
    // A pen of one pixel strokes as fast as it fills.
    QRect bands[4];
    int n = op.width < 2 || vi.imageDpr != 1.0 ? 0 : frame_bands(op, bands);
    QPainter& p = vi.Painter();
    for (int i = 0; i < n; ++i)
        p.fillRect(bands[i], op.color);
    return n > 0;
}

// At another scale than 1: every edge at its coordinate times the scale, rounded to a whole
// pixel, so nothing blurs; text drawn at its scaled size from its scaled place.
void paint_scaled(ViewImpl& vi, const PendingPaint& op) {
    QPainter& p = vi.Painter();
    QRect bands[4];
    int n = 0;
    switch (op.kind) {
    case layer::DrawOp::Fill:
        p.fillRect(vi.ToDevice(op.rect), op.color);
        return;
    case layer::DrawOp::Stroke:
        n = frame_bands(op, bands);
        break;
    case layer::DrawOp::Line:
        n = line_band(op, bands) ? 1 : 0;
        break;
    case layer::DrawOp::Text: {
        const qreal k = op.scale * vi.Scale(), x = vi.XF(op.at.x()), y = vi.YF(op.at.y());
        if (layer::draw_large_runs(p, k, x, y, op.runs, op.color, op.reach))
            return;
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setPen(op.color);
        layer::draw_runs(p, k, x, y, op.runs);
        return;
    }
    }
    if (n > 0) {
        for (int i = 0; i < n; ++i)
            p.fillRect(vi.ToDevice(bands[i]), op.color);
        return;
    }
    // Off the pixel grid: the same stroke, scaled.
    const QTransform before = p.worldTransform();
    p.setWorldTransform(QTransform(vi.Scale(), 0, 0, vi.Scale(), vi.XF(0), vi.YF(0)), true);
    if (op.kind == layer::DrawOp::Stroke)
        vi.Stroker(op.color, op.width).drawRect(op.rect);
    else
        vi.Stroker(op.color, op.width).drawLine(op.line);
    p.setWorldTransform(before);
}

void paint(ViewImpl& vi, const PendingPaint& op) {
    if (vi.Scale() != 1) {
        paint_scaled(vi, op);
        return;
    }
    switch (op.kind) {
    case layer::DrawOp::Fill:
        vi.Painter().fillRect(op.rect, op.color);
        break;
    case layer::DrawOp::Stroke:
        if (!fill_frame(vi, op))
            vi.Stroker(op.color, op.width).drawRect(op.rect);
        break;
    case layer::DrawOp::Line:
        vi.Stroker(op.color, op.width).drawLine(op.line);
        break;
    case layer::DrawOp::Text: {
        QPainter& p = vi.Painter();
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setPen(op.color);
        layer::draw_runs(p, op.scale, op.at.x(), op.at.y(), op.runs);
        break;
    }
    }
}
} // namespace

namespace {
// The pixels an opaque fill surely sets, none for any other call. At a scale of 1 a pixel
// is filled when its centre lies inside, so only those wholly inside count; at another
// scale a fill is painted as its reach.
QRect exact_pixels(const PendingPaint& op, const ViewImpl& vi) {
    if (op.kind != layer::DrawOp::Fill || op.color.alpha() != 255)
        return {};
    if (vi.Scale() != 1)
        return op.reach;
    if (vi.imageDpr != 1.0)
        return {};
    const QRectF& r = op.rect;
    return QRect(
        QPoint(static_cast<int>(std::ceil(r.left())), static_cast<int>(std::ceil(r.top()))),
        QPoint(static_cast<int>(std::floor(r.right())) - 1,
               static_cast<int>(std::floor(r.bottom())) - 1));
}

// What shows in part of a picture: a colour, or pixels not exactly known.
struct Shown {
    QRegion region;
    QRgb color;
    bool known;
};

// The pixels of `area` in the picture that `below` then `above` paint over an image filled
// with `base`, each by the call on top of it.
std::vector<Shown> shown(const std::vector<PendingPaint>& below,
                         const std::vector<PendingPaint>* above, const QColor& base, QRegion area,
                         const ViewImpl& vi) {
    std::vector<Shown> parts;
    auto add = [&parts](const QRegion& r, QRgb c, bool known) {
        for (Shown& s : parts)
            if (s.known == known && (!known || s.color == c)) {
                s.region += r;
                return;
            }
        parts.push_back({r, c, known});
    };
    auto walk = [&](const std::vector<PendingPaint>& calls) {
        for (auto it = calls.rbegin(); it != calls.rend() && !area.isEmpty(); ++it) {
            QRegion reached = area & it->reach;
            if (reached.isEmpty())
                continue;
            QRegion sure = reached & exact_pixels(*it, vi);
            if (!sure.isEmpty())
                add(sure, it->color.rgba(), true);
            if (QRegion unsure = reached - sure; !unsure.isEmpty())
                add(unsure, 0, false);
            area -= reached;
        }
    };
    if (above)
        walk(*above);
    walk(below);
    if (!area.isEmpty())
        add(area, base.rgba(), true);
    return parts;
}
} // namespace

namespace {
// Where two pictures differ that are the same calls but one, each beginning with an opaque
// fill of every pixel, the one a fill of the same colour in both (a bar drawn a little
// shorter): only where the two fills touch pixels that not both surely set. False where the
// pictures are not such.
bool one_fill_changed(const std::vector<PendingPaint>& was, const std::vector<PendingPaint>& now,
                      const ViewImpl& vi, QRegion* changed) {
    if (was.empty() || was.size() != now.size())
        return false;
    const QRect all = vi.ImageRect();
    if (!exact_pixels(was[0], vi).contains(all) || !exact_pixels(now[0], vi).contains(all))
        return false;
    size_t differ = was.size();
    for (size_t i = 0; i < was.size(); ++i)
        if (!(was[i] == now[i])) {
            if (differ != was.size())
                return false;
            differ = i;
        }
    if (differ == was.size()) {
        *changed = QRegion();
        return true;
    }
    const PendingPaint &a = was[differ], &b = now[differ];
    if (a.kind != layer::DrawOp::Fill || b.kind != layer::DrawOp::Fill || a.color != b.color ||
        a.color.alpha() != 255)
        return false;
    *changed = (QRegion(a.reach) + b.reach) - (QRegion(exact_pixels(a, vi)) & exact_pixels(b, vi));
    return true;
}
} // namespace

std::optional<QRegion> ViewImpl::UpdateDeferred() {
    bool anyDeferred = false, allDeferred = true;
    for (const PendingPaint& op : pending) {
        anyDeferred = anyDeferred || op.deferred;
        allDeferred = allDeferred && op.deferred;
    }
    if (!anyDeferred || !widget) {
        for (PendingPaint& op : pending)
            op.deferred = false;
        return std::nullopt;
    }
    QRegion changed;
    if (!paintedKnown || !one_fill_changed(painted, pending, *this, &changed)) {
        QRegion asked;
        for (const PendingPaint& op : pending)
            if (op.deferred)
                asked += op.reach;
        if (!paintedKnown) {
            changed = asked;
        } else {
            // Where the picture before and the picture after show other colours, or pixels
            // not exactly known.
            const std::vector<Shown> before = shown(painted, nullptr, filled, asked, *this);
            const std::vector<Shown> after = shown(painted, &pending, filled, asked, *this);
            for (const Shown& a : after)
                for (const Shown& b : before)
                    if (!a.known || !b.known || a.color != b.color)
                        changed += a.region & b.region;
        }
    }
    for (PendingPaint& op : pending)
        op.deferred = false;
    changed &= ImageRect();
    // Where pixels not exactly known may change (a text filled over), only those that do
    // are then repainted.
    if (!redrawing && !root)
        asking += changed; // listed: its fills are pending
    if (!allDeferred)
        return std::nullopt;
    return changed;
}

namespace {
// A fill's pixels within a rectangle of pixels: the pixels it paints there, as clipping to
// the rectangle would leave them, without the painter's clip (which costs more to set than
// a small fill).
void paint_fill_within(ViewImpl& vi, const PendingPaint& op, const QRect& within) {
    if (vi.Scale() != 1) {
        if (const QRect r = vi.ToDevice(op.rect) & within; !r.isEmpty())
            vi.Painter().fillRect(r, op.color);
        return;
    }
    if (const QRectF r = op.rect & QRectF(within); !r.isEmpty())
        vi.Painter().fillRect(r, op.color);
}
} // namespace

namespace {
constexpr size_t kMaxKeptPixels = size_t(1) << 21;
constexpr int kMaxBoxes = 32;
// Below this many pixels (a character at 1) sending them costs less than checking them.
constexpr qint64 kMinCheckedPixels = 1024;

// The smallest rectangle around the pixels of `r` that differ from `before` (its rows one
// after another) or, without it, from `colour`; empty when none do.
QRect changed_within(const QImage& image, const QRect& r, const QRgb* before, QRgb colour = 0) {
    const int w = r.width();
    int left = r.right() + 1, right = r.left() - 1, top = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* now = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + r.left();
        const QRgb* was = before;
        if (before)
            before += w;
        if (was && std::memcmp(now, was, size_t(w) * sizeof(QRgb)) == 0)
            continue;
        auto same = [now, was, colour](int x) { return now[x] == (was ? was[x] : colour); };
        int a = 0, b = w - 1;
        while (a <= b && same(a))
            ++a;
        if (a > b)
            continue;
        while (same(b))
            --b;
        left = std::min(left, r.left() + a);
        right = std::max(right, r.left() + b);
        if (top < 0)
            top = y;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Rectangles that meet become the one around both: repainting more than changed paints
// the same pixels, and each rectangle is painted on its own. So do rectangles close enough
// that the one around both is little larger than the two, as a line of text redrawn glyph by
// glyph: every rectangle costs a clip here and a share of the widget's waiting region in Qt,
// which grows with the square of their number.
void merge_close(std::vector<QRect>& rects) {
    std::erase_if(rects, [](const QRect& r) { return r.isEmpty(); });
    auto area_of = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    auto close = [&area_of](const QRect& a, const QRect& b) {
        return a.intersects(b) || 2 * area_of(a | b) <= 3 * (area_of(a) + area_of(b));
    };
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < rects.size(); ++a)
            for (size_t b = a + 1; b < rects.size(); ++b)
                if (close(rects[a], rects[b])) {
                    rects[a] |= rects[b];
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(b));
                    merged = true;
                    --b;
                }
    }
}

// An opaque fill of pixels, as a call.
PendingPaint fill_call(const QRect& pixels, const QColor& color) {
    PendingPaint fill(layer::DrawOp::Fill, color);
    fill.rect = QRectF(pixels);
    fill.reach = pixels;
    return fill;
}

// What painting calls in order leaves in `area`: where a pixel surely ends in one colour
// (the last opaque fill over it, when no other call reaches it), and the rest (`inked`).
struct Outcome {
    QRegion inked;
    std::vector<std::pair<QRegion, QRgb>> known;
};

Outcome outcome_of(const QRegion& area, const std::vector<const PendingPaint*>& calls,
                   const ViewImpl& vi) {
    Outcome out;
    if (calls.empty()) {
        out.inked = area; // calls not told: any pixel may change
        return out;
    }
    for (const PendingPaint* op : calls)
        if (QRegion reach = area & op->reach; !reach.isEmpty())
            out.inked += reach - exact_pixels(*op, vi);
    QRegion left = area - out.inked;
    for (auto it = calls.rbegin(); it != calls.rend() && !left.isEmpty(); ++it)
        if (QRegion part = left & exact_pixels(**it, vi); !part.isEmpty()) {
            out.known.emplace_back(part, qPremultiply((*it)->color.rgba()));
            left -= part;
        }
    return out; // what is left no call reaches
}
} // namespace

void ViewImpl::PaintAndUpdateChanged(const QRegion& area,
                                     const std::vector<const PendingPaint*>& calls,
                                     const std::function<void()>& paint) {
    // One buffer for every view, kept between calls: a large screen's repaints would
    // otherwise map fresh pages each time.
    static std::vector<QRgb> kept;
    static bool inUse = false;
    Allocate();
    if (inUse || imageDpr != 1.0 || image.format() != QImage::Format_ARGB32_Premultiplied) {
        paint();
        Update(area);
        return;
    }
    // Pixels that only opaque fills reach are checked against their colour before painting;
    // only the others are kept, to be compared after it.
    const Outcome will = outcome_of(area & ImageRect(), calls, *this);
    // One box a colour: what a fill leaves around the texts is many small rectangles.
    std::vector<QRect> changed;
    for (const auto& [region, colour] : will.known) {
        QRect box;
        for (const QRect& r : region)
            box |= changed_within(image, r, nullptr, colour);
        changed.push_back(box);
    }
    inUse = true;
    kept.clear();
    for (const QRect& r : will.inked)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + r.left();
            kept.insert(kept.end(), row, row + r.width());
        }
    paint();
    const QRgb* before = kept.data();
    for (const QRect& r : will.inked) {
        QRect box = changed_within(image, r, before);
        before += qsizetype(r.width()) * r.height();
        if (will.inked.rectCount() > kMaxBoxes && !changed.empty())
            changed.back() |= box; // merging many costs more than repainting a little more
        else
            changed.push_back(box);
    }
    inUse = false;
    if (kept.capacity() > kMaxKeptPixels)
        std::vector<QRgb>().swap(kept); // a view as large as a 4K screen: not kept
    merge_close(changed);
    if (!changed.empty()) {
        QRegion asked;
        for (const QRect& r : changed)
            asked += r;
        Update(asked);
    } else if (layer::tracking_paints() && widget) {
        // Nothing to paint on screen: whoever waits for the screen to show it all hears so
        // as after a repaint.
        if (BWindow* w = widget->view->Window())
            layer::queue_painted_check(w);
    }
}

void ViewImpl::PaintPending() {
    // Fills alone change the image only where the picture changes: elsewhere it already
    // holds what they paint. A bar that shrinks a little paints the strip it leaves, not
    // itself again, which on a large screen is most of its cost.
    const std::optional<QRegion> only = UpdateDeferred();
    QRegion asked;
    asked.swap(asking);
    auto paintAll = [this, &only] {
        if (refill && !image.isNull()) {
            painter.reset();
            image.fill(filled);
        }
        refill = false;
        for (PendingPaint& op : pending) {
            if (!only || op.kind != layer::DrawOp::Fill) {
                paint(*this, op);
            } else {
                for (const QRect& r : *only)
                    paint_fill_within(*this, op, r);
            }
            if (paintedKnown) {
                drop_covered(painted, op, *this);
                painted.push_back(std::move(op));
            }
        }
    };
    const QRect box = asked.boundingRect();
    if (asked.isEmpty() || image.isNull() || (pending.empty() && !refill) ||
        qint64(box.width()) * box.height() < kMinCheckedPixels) {
        // Nothing asked for or drawn, the image only shows `filled` so far, or too little
        // to be worth the check.
        paintAll();
        if (asked.rectCount() == 1)
            Update(box);
        else
            Update(asked);
    } else {
        // Fills painted only where the picture changes leave pixels not all known: then
        // the calls are not told, and all that was asked for is checked.
        std::vector<const PendingPaint*> calls;
        const PendingPaint fill = fill_call(ImageRect(), filled); // a refill, painted first
        if (!only) {
            if (refill)
                calls.push_back(&fill);
            QRegion reached;
            for (const PendingPaint& op : pending) {
                calls.push_back(&op);
                reached += op.reach;
            }
            // Only what the calls reach can change (a text asks for its line, inks less).
            if (!refill)
                asked &= reached;
        }
        PaintAndUpdateChanged(asked, calls, paintAll);
    }
    pending.clear();
    if (painted.size() > kMaxPainted) {
        painted.clear();
        paintedKnown = false;
    }
}

bool ViewImpl::RepaintChanged(const QColor& viewColor) {
    if (!paintedKnown || filled != viewColor || imageDpr != 1.0)
        return false;
    // Where the image's calls and the redraw's differ: the calls outside their common
    // subsequence. Elsewhere every pixel meets the same calls in the same order, and so
    // already holds what the redraw would paint.
    const std::vector<PendingPaint>& was = painted;
    const std::vector<PendingPaint>& now = pending;
    size_t head = 0;
    while (head < was.size() && head < now.size() && was[head] == now[head])
        ++head;
    size_t tail = 0;
    while (tail < was.size() - head && tail < now.size() - head &&
           was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    size_t n = was.size() - head - tail, m = now.size() - head - tail;
    if (n * m > 4096)
        return false;
    std::vector<uint16_t> common((n + 1) * (m + 1), 0); // common[i][j]: of was[i..], now[j..]
    auto at = [&](size_t i, size_t j) -> uint16_t& { return common[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            at(i, j) = was[head + i] == now[head + j] ? at(i + 1, j + 1) + 1
                                                      : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<QRect> changed;
    for (size_t i = 0, j = 0; i < n || j < m;) {
        if (i < n && j < m && was[head + i] == now[head + j]) {
            ++i;
            ++j;
        } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
            changed.push_back(was[head + i++].reach & ImageRect());
        } else {
            changed.push_back(now[head + j++].reach & ImageRect());
        }
    }
    merge_close(changed);
    auto area_of = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    qint64 area = 0;
    for (const QRect& r : changed)
        area += area_of(r);
    if (area * 2 > qint64(imageSize.width()) * imageSize.height())
        return false; // most of it: a whole fill is as cheap
    if (changed.empty()) {
        painted.swap(pending); // the same calls: nothing to paint, no image to allocate
        pending.clear();
        return true;
    }
    // With a rectangular clip every call paints each pixel as it does unclipped.
    QRegion asked;
    for (const QRect& r : changed)
        asked += r;
    // As painted: each rectangle filled with the view colour, then the calls it meets.
    std::vector<PendingPaint> fills;
    for (const QRect& r : changed)
        fills.push_back(fill_call(r, viewColor));
    std::vector<const PendingPaint*> calls;
    for (const PendingPaint& f : fills)
        calls.push_back(&f);
    for (const PendingPaint& op : now)
        calls.push_back(&op);
    PaintAndUpdateChanged(asked, calls, [this, &changed, &now, &viewColor] {
        QPainter& p = Painter();
        for (const QRect& r : changed) {
            p.setClipRect(r);
            p.fillRect(r, viewColor);
            for (const PendingPaint& op : now)
                if (op.reach.intersects(r))
                    paint(*this, op);
        }
        p.setClipping(false);
    });
    painted.swap(pending);
    pending.clear();
    return true;
}

void layer::paint_pending(BWindow* window) {
    std::vector<BView*>& views = window->Impl()->drawnInto;
    // Painting draws nothing new, so the list does not grow meanwhile.
    for (BView* v : views) {
        v->Impl()->listed = false;
        v->Impl()->PaintPending();
    }
    views.clear();
}

void ViewImpl::Prepare(const QPointF& at, qreal scale, const QList<QGlyphRun>& runs,
                       const QColor& color) {
    if (!preparer || scratch.devicePixelRatio() != imageDpr) {
        preparer.reset();
        scratch = layer::make_image(1, 1, imageDpr);
        preparer = std::make_unique<QPainter>(&scratch);
        preparer->setRenderHint(QPainter::TextAntialiasing, true);
    }
    // The same scale and place as paint() gives the text, so the same glyphs at the same
    // fractions of a pixel.
    if (Scale() != 1)
        layer::prepare_runs(*preparer, scale * Scale(), XF(at.x()), YF(at.y()), runs, color, true);
    else
        layer::prepare_runs(*preparer, scale, at.x(), at.y(), runs, color, false);
}

void ViewImpl::Record(const layer::DrawOp& op, std::vector<layer::DrawOp>& into) {
    if (!layer::overrides().drawLog)
        return;
    if (into.size() > 20000)
        into.erase(into.begin(), into.begin() + 10000);
    into.push_back(op);
}

namespace {
constexpr int kMaxClipRects = 16;
} // namespace

CanvasWidget::CanvasWidget(BView* v) : view(v) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void CanvasWidget::paintEvent(QPaintEvent* e) {
    if (view->Impl()->root)
        return; // the window shows through
    QPainter p(this);
    // The image is opaque: copying it is the same as blending it, and cheaper.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    ViewImpl* vi = view->Impl();
    vi->PaintPending();
    auto copy = [&p, vi](const QRect& r) {
        if (vi->image.isNull()) {
            p.fillRect(r, vi->filled);
            return;
        }
        const qreal dpr = vi->imageDpr;
        p.drawImage(r, vi->image,
                    QRect(qRound(r.x() * dpr), qRound(r.y() * dpr), qRound(r.width() * dpr),
                          qRound(r.height() * dpr)));
    };
    // Under a clip of several rectangles Qt copies span by span, and a large copy is shared
    // out to its thread pool: several times the CPU of copying each rectangle alone. Each
    // rectangle's clip is cut from the whole region, though, so a region of many (a text
    // redrawn glyph by glyph, never large) is copied as one.
    const QRegion& region = e->region();
    if (region.rectCount() <= 1 || region.rectCount() > kMaxClipRects) {
        copy(e->rect());
    } else {
        for (const QRect& r : region) {
            p.setClipRect(r);
            copy(r);
        }
    }
    if (layer::tracking_paints()) {
        view->Impl()->unpainted -= e->region();
        if (BWindow* w = view->Window())
            layer::queue_painted_check(w);
    }
}

void layer::queue_painted_check(BWindow* w) {
    if (w->Impl()->paintCheckQueued)
        return;
    // After the whole repaint pass, which ends with the flush to the screen.
    w->Impl()->paintCheckQueued = true;
    layer::call_later<BWindow>(w, [](BWindow* win) {
        win->Impl()->paintCheckQueued = false;
        layer::check_painted(win);
    });
}

void ViewImpl::EnsureImage(const BView* v) {
    int w = device.isValid() ? device.width() : static_cast<int>(v->Bounds().Width()) + 1;
    int h = device.isValid() ? device.height() : static_cast<int>(v->Bounds().Height()) + 1;
    qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
    const QSize size(std::max(1, qRound(w * dpr)), std::max(1, qRound(h * dpr)));
    if (!imageSize.isValid() || imageSize != size || imageDpr != dpr) {
        pending.clear(); // drawn into the image that goes
        painter.reset();
        image = QImage();
        imageLogical = QSize(w, h);
        imageSize = size;
        imageDpr = dpr;
        filled = layer::qcolor(v->ViewColor());
        painted.clear();
        paintedKnown = !root && !native;
        refill = false;
        asking = QRegion(); // the widget is repainted whole at its new size
    }
}

void ViewImpl::Allocate() {
    if (!image.isNull() || !imageSize.isValid())
        return;
    image = layer::make_image(imageLogical.width(), imageLogical.height(), imageDpr);
    image.fill(filled);
}
