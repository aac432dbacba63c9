// Qt-side state of views and windows. Included only by the layer's own sources.
#pragma once
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/interface/View.h"
#include "platform/interface/Window.h"
#include "platform/internal/Overrides.h"

namespace layer {
QColor qcolor(rgb_color c);
// True while a painted hook is set: only then is what the screen still owes tracked.
bool tracking_paints();
// Calls the painted hook if nothing drawn into the window waits to be painted.
void check_painted(BWindow* window);
// Paints what the window's views have drawn since (the end of each dispatch does this).
void paint_pending(BWindow* window);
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
};

struct ViewImpl {
    CanvasWidget* widget = nullptr;
    // Drawing calls are painted when the image is next looked at (a repaint, the end of
    // the window's dispatch, a test reading pixels), in order, so it always looks as if each
    // call had painted at once; the calls whose pixels a full redraw or an opaque fill
    // painted over by then are never painted. A scene change draws into panels that it then
    // redraws whole, and the message bar writes lines that a later line replaces.
    std::vector<PendingPaint> pending;
    bool listed = false; // in its window's drawnInto
    // What the image holds: the calls painted since it was last filled with `filled`, less
    // those an opaque fill painted over. A full redraw then repaints only where its calls
    // differ from these (a panel redrawn for a new message keeps its frame and seat numbers).
    std::vector<PendingPaint> painted;
    bool paintedKnown = false;
    QColor filled;
    void Queue(PendingPaint&& op);
    void PaintPending();
    // Paints a full redraw's pending calls, over the view colour, only where they differ
    // from what the image holds; false when that is not known (or the image is not at a
    // scale of 1) or is most of the view: then it is filled and painted whole.
    bool RepaintChanged(const QColor& viewColor);
    const QImage& Image() {
        PaintPending();
        return image;
    }
    QImage image; // read through Image() unless what is pending does not matter
    std::vector<layer::DrawOp> log;
    QWidget* native = nullptr; // a control's own widget, drawn in place of the image
    bool root = false;         // a window's root view: draws nothing, only holds the tree
    QRegion unpainted;         // drawn into the image, not yet painted on screen (when tracked)
    // Kept open on the image between drawing calls (beginning one costs more than most
    // calls); each call sets what it uses. Ended before the image is replaced or filled.
    std::unique_ptr<QPainter> painter;
    QPainter& Painter() {
        if (!painter)
            painter = std::make_unique<QPainter>(&image);
        return *painter;
    }
    void EnsureImage(const BView* v);
    // The painter set to stroke in the colour at the pen width.
    QPainter& Stroker(const QColor& c, qreal width);
    // Repaints a stroked area with room for the pen on every side.
    void UpdateStroke(const QRectF& area, float width);
    void Record(const layer::DrawOp& op);
    bool redrawing = false; // in a full redraw, which repaints the whole view when done
    // Asks Qt to repaint a rectangle of the widget (the whole of it without one).
    void Update(const QRect& r) {
        if (redrawing || root)
            return;
        if (layer::tracking_paints())
            unpainted += r;
        widget->update(r);
    }
    void Update() { Update(widget->rect()); }
};

// A window's top-level widget: it turns key presses and the close button into messages.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(BWindow* window);
    BWindow* window;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

struct WindowImpl {
    WindowWidget* widget = nullptr;
    QTimer* pulse = nullptr;
    bool updateScheduled = false;
    bool paintCheckQueued = false; // a painted-hook check follows the current repaint
    bool invalidated = false;      // a view may wait for its redraw
    // Views that may hold drawing calls not yet painted; a view leaves it when it leaves the
    // window, so every one is alive.
    std::vector<BView*> drawnInto;
};
