// Qt-side state of views and windows. Included only by the layer's own sources.
#pragma once
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/interface/View.h"
#include "platform/interface/Window.h"
#include "platform/internal/Overrides.h"

namespace layer {
QColor qcolor(rgb_color c);
// The application's font for controls and boxes of a window at a scale.
QFont scaled_font(qreal scale);
// How a window's coordinates map to its widget's pixels: x goes to
// to.x + round((x - from.x) * scale), and so does y; a menu bar at the top keeps its size.
struct Mapping {
    qreal scale = 1;
    QPointF from{0, 0};
    QPoint to{0, 0};
    int X(qreal x) const { return to.x() + qRound((x - from.x()) * scale); }
    int Y(qreal y) const { return to.y() + qRound((y - from.y()) * scale); }
    qreal XF(qreal x) const { return to.x() + (x - from.x()) * scale; }
    qreal YF(qreal y) const { return to.y() + (y - from.y()) * scale; }
};

// True while a painted hook is set: only then is what the screen still owes tracked.
bool tracking_paints();
// Calls the painted hook if nothing drawn into the window waits to be painted.
void check_painted(BWindow* window);
// Calls check_painted once the current repaint pass is over.
void queue_painted_check(BWindow* window);
// Paints what the window's views have drawn since (the end of each dispatch does this).
void paint_pending(BWindow* window);
// Counts every change to any view's children, so that a window's walk of its tree is kept
// until its tree may have changed.
inline uint64& view_tree_version() {
    static uint64 version = 1;
    return version;
}
} // namespace layer

// The widget that shows a view's backing image.
class CanvasWidget : public QWidget {
public:
    explicit CanvasWidget(BView* view);
    BView* view;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A drawing call waiting to be painted into the view's image.
struct PendingPaint {
    PendingPaint(layer::DrawOp::Kind k, const QColor& c) : kind(k), color(c) {}
    layer::DrawOp::Kind kind;
    QColor color;
    QRectF rect;           // Fill: the area; Stroke: the outline's path
    QLineF line;           // Line
    qreal width = 0;       // Stroke, Line: the pen
    QPointF at;            // Text: the baseline's left end
    qreal scale = 1;       // Text: from the reference size
    QList<QGlyphRun> runs; // Text
    QRect reach;           // every pixel it can change
    bool deferred = false; // a fill whose repaint is asked for when it is painted
};

struct ViewImpl {
    CanvasWidget* widget = nullptr;
    // Where the view lies: its top-left in window coordinates, its pixels in the window's
    // widget, and the window's mapping (scale 1 outside a window). Inside a view at scale
    // 1 its own coordinates are its pixels.
    QPointF abs{0, 0};
    QRect device;
    layer::Mapping map;
    bool keepsSize = false; // a menu bar: drawn by Qt at its own size, over the window's width
    qreal nativeScale = 1;  // the scale a control's font was last set for
    qreal Scale() const { return map.scale; }
    int X(qreal x) const { return map.X(abs.x() + x) - device.left(); }
    int Y(qreal y) const { return map.Y(abs.y() + y) - device.top(); }
    qreal XF(qreal x) const { return map.XF(abs.x() + x) - device.left(); }
    qreal YF(qreal y) const { return map.YF(abs.y() + y) - device.top(); }
    // The pixels of a rectangle of the view's coordinates (edges at whole coordinates
    // land on whole pixels); the rectangle itself at scale 1.
    QRect ToDevice(const QRect& r) const {
        if (map.scale == 1)
            return r;
        return QRect(QPoint(X(r.left()), Y(r.top())),
                     QPoint(X(r.right() + 1) - 1, Y(r.bottom() + 1) - 1));
    }
    QRect ToDevice(const QRectF& r) const {
        if (map.scale == 1)
            return r.toAlignedRect();
        return QRect(QPoint(X(r.left()), Y(r.top())), QPoint(X(r.right()) - 1, Y(r.bottom()) - 1));
    }
    // Drawing calls are painted when the image is next looked at (a repaint, the end of
    // the window's dispatch, a test reading pixels), in order, so it always looks as if each
    // call had painted at once; the calls whose pixels a full redraw or an opaque fill
    // painted over by then are never painted. A scene change draws into panels that it then
    // redraws whole, and the message bar writes lines that a later line replaces.
    std::vector<PendingPaint> pending;
    bool listed = false; // in its window's drawnInto
    void List();         // puts it there, so that the end of the dispatch paints it
    // What the image holds: the calls painted since it was last filled with `filled`, less
    // those an opaque fill painted over. A full redraw then repaints only where its calls
    // differ from these (a panel redrawn for a new message keeps its frame and seat numbers).
    std::vector<PendingPaint> painted;
    bool paintedKnown = false;
    QColor filled;
    void Queue(PendingPaint&& op);
    // A fill asks for its repaint when it is painted, and then only where the picture
    // changes, where what the image holds is known and short to go through: a bar redrawn
    // a little shorter, or a panel filled again in its own colour, repaints what changed.
    bool CanDeferFill() const {
        return paintedKnown && !redrawing && !root && painted.size() + pending.size() < 16;
    }
    void PaintPending();
    // Paints a full redraw's pending calls, over the view colour, only where they differ
    // from what the image holds; false when that is not known (or the image is not at a
    // scale of 1) or is most of the view: then it is filled and painted whole.
    bool RepaintChanged(const QColor& viewColor);
    const QImage& Image() {
        PaintPending();
        Allocate();
        return image;
    }
    // The image's pixels are allocated the first time something is drawn into it: until
    // then (`image` null) the view shows `filled` all over. A view that only ever shows its
    // colour, as a panel's background or a window's frame, keeps no image at all.
    QImage image;    // read through Image() unless what is pending does not matter
    QSize imageSize; // in pixels, also while not allocated (invalid until first placed)
    QSize imageLogical;
    qreal imageDpr = 1;
    QRect ImageRect() const { return QRect(QPoint(0, 0), imageSize); }
    void Allocate();
    std::vector<layer::DrawOp> log;
    QWidget* native = nullptr; // a control's own widget, drawn in place of the image
    bool root = false;         // a window's root view: draws nothing, only holds the tree
    QRegion unpainted;         // drawn into the image, not yet painted on screen (when tracked)
    // Kept open on the image between drawing calls (beginning one costs more than most
    // calls); each call sets what it uses. Ended before the image is replaced or filled.
    std::unique_ptr<QPainter> painter;
    QImage scratch; // one pixel, at the image's pixel ratio, for Prepare
    std::unique_ptr<QPainter> preparer;
    QPainter& Painter() {
        if (!painter) {
            Allocate();
            painter = std::make_unique<QPainter>(&image);
        }
        return *painter;
    }
    void EnsureImage(const BView* v);
    // The painter set to stroke in the colour at the pen width.
    QPainter& Stroker(const QColor& c, qreal width);
    // Repaints a stroked area with room for the pen on every side.
    void UpdateStroke(const QRectF& area, float width);
    // Keeps a call in `into` (the drawing log unless told), while the draw log is kept.
    void Record(const layer::DrawOp& op) { Record(op, log); }
    static void Record(const layer::DrawOp& op, std::vector<layer::DrawOp>& into);
    // Rasterises a text's glyphs as painting it at `at` would, into a scratch image kept
    // beside the view's: the paint then finds them in the glyph caches.
    void Prepare(const QPointF& at, qreal scale, const QList<QGlyphRun>& runs, const QColor& color);
    std::vector<layer::DrawOp> prepared; // the texts prepared (Record), while the draw log is kept
    bool redrawing = false; // in a full redraw, which repaints the whole view when done
    // Asks Qt to repaint a rectangle of the widget (the whole of it without one).
    void Update(const QRect& r) {
        if (redrawing || root)
            return;
        if (layer::tracking_paints())
            unpainted += r;
        if (keepUpdates)
            updates.push_back(r);
        widget->update(r);
    }
    void Update() { Update(widget->rect()); }
    // Asks for the repaint of what a drawing call may change, once the call is painted, and
    // then only of the pixels that changed: a row cleared and written again differs from
    // what the screen shows in a mark or a figure, and on a large screen sending the rest
    // again is most of a pulse's cost.
    void Ask(const QRect& r) {
        if (redrawing || root || r.isEmpty())
            return;
        asking += r;
        List();
    }
    QRegion asking;      // asked for by calls not yet painted
    bool refill = false; // a full redraw's fill with `filled`, painted before its calls
    // Runs `paint`, which paints `calls` into the image within `area`, then asks for the
    // repaint of the pixels it changed there.
    void PaintAndUpdateChanged(const QRegion& area, const std::vector<const PendingPaint*>& calls,
                               const std::function<void()>& paint);
    // Asks for a repaint of many rectangles at once: one request of Qt costs about as much
    // as one of a single rectangle, and each adds to the widget's waiting region.
    void Update(const QRegion& region) {
        if (redrawing || root || region.isEmpty())
            return;
        if (layer::tracking_paints())
            unpainted += region;
        if (keepUpdates)
            updates.insert(updates.end(), region.begin(), region.end());
        widget->update(region);
    }
    // The repaints asked for, in the image's pixels, while a test keeps them.
    std::vector<QRect> updates;
    bool keepUpdates = false;

private:
    // Asks for the repaint of what the deferred fills change; where that is, when every
    // pending call is such a fill.
    std::optional<QRegion> UpdateDeferred();
};

// A window's top-level widget: it turns key presses and the close button into messages.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(BWindow* window);
    BWindow* window;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

struct WindowImpl {
    WindowWidget* widget = nullptr;
    layer::Mapping map;
    QSize logical;           // the content's size in the window's coordinates
    qreal windowedScale = 1; // the scale asked for, used when not in full screen
    bool fullScreen = false;
    bool fullScreenKeys = false;
    QRect windowed;           // the widget's geometry before full screen
    BView* menuBar = nullptr; // a menu bar at the window's top, kept at its own size
    QTimer* pulse = nullptr;
    bool updateScheduled = false;
    bool paintCheckQueued = false; // a painted-hook check follows the current repaint
    bool invalidated = false;      // a view may wait for its redraw
    // Views that may hold drawing calls not yet painted; a view leaves it when it leaves the
    // window, so every one is alive.
    std::vector<BView*> drawnInto;
    // The tree's order as last walked, and the view tree's version then.
    std::shared_ptr<const std::vector<uint64>> treeOrder;
    uint64 treeOrderVersion = 0;
};
