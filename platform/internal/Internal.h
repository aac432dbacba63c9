// Qt-side state of the layer's objects. Included only by the layer's own sources.
#pragma once
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "platform/app/Looper.h"
#include "platform/interface/Font.h"
#include "platform/interface/View.h"
#include "platform/interface/Window.h"
#include "platform/testing/Testing.h"

class QMenu;
class QAction;
class QMenuBar;
class QFontMetricsF;
class QFont;
class QString;

struct Queued {
    BMessage message;
    uint64 target;  // 0: the looper itself
};

struct LooperImpl {
    BLooper* owner = nullptr;
    std::deque<Queued> queue;
    int depth = 0;          // > 0 while a handler runs
    bool scheduled = false;
    QObject context;        // cancels pending pumps when the looper goes
    void Schedule();
};

namespace layer {
bool test_mode();
std::string testing_app_dir();
std::vector<BLooper*>& loopers();
// Runs fn as one turn of the looper: the queue waits meanwhile, redraws follow, a looper
// that quit is deleted. Returns false when the looper is gone afterwards.
QFont qfont(const BFont& font);
// Metrics at the reference size; multiply by font_scale for the font's own size.
const QFontMetricsF& metrics(const BFont& font);
// The text's advance at the reference size (shaped once per family and text, then kept).
qreal advance(const BFont& font, const QString& text);
qreal font_scale(const BFont& font);
void draw_text(QPainter& painter, const BFont& font, qreal x, qreal y, const QString& text);
void clear_font_cache();
QColor qcolor(rgb_color c);
// The image every font is measured against: 72 dpi, so a point is a pixel.
QImage make_image(int w, int h, qreal dpr);
void record(BView* view, const testing_seams::DrawOp& op);
// Posts a copy of the message to the handler through its looper (the looper itself for one).
status_t post_to(BHandler* target, const BMessage& message);
// True while a painted hook is set (testing_seams::SetPaintedHook): only then is what the
// screen still owes tracked.
extern bool gTrackPaints;
// Calls the painted hook if nothing drawn into the window waits to be painted.
void check_painted(BWindow* window);
}  // namespace layer

class CanvasWidget : public QWidget {
public:
    explicit CanvasWidget(BView* view);
    BView* view;
protected:
    void paintEvent(QPaintEvent*) override;
};

struct ViewImpl {
    CanvasWidget* widget = nullptr;
    QImage image;
    std::vector<testing_seams::DrawOp> log;
    QWidget* native = nullptr;
    QRegion unpainted;  // drawn into the image, not yet painted on screen (when tracked)
    // Kept open on the image between drawing calls (beginning one costs more than most
    // calls); each call sets what it uses. Ended before the image is replaced or filled.
    std::unique_ptr<QPainter> painter;
    QPainter& Painter()
    {
        if (!painter)
            painter = std::make_unique<QPainter>(&image);
        return *painter;
    }
    void EnsureImage(const BView* v);
    bool redrawing = false;  // in a full redraw, which repaints the whole view when done
    // Asks Qt to repaint a rectangle of the widget (the whole of it without one).
    void Update(const QRect& r)
    {
        if (redrawing)
            return;
        if (layer::gTrackPaints)
            unpainted += r;
        widget->update(r);
    }
    void Update() { Update(widget->rect()); }
};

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
    QObject context;
    bool paintCheckQueued = false;  // a painted-hook check follows the current repaint
    bool invalidated = false;       // a view may wait for its redraw
};

struct MenuImpl {
    QMenu* menu = nullptr;
};

struct MenuItemImpl {
    QPointer<QAction> action;
};

struct ControlImpl {
    QWidget* widget = nullptr;
};
