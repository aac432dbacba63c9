/*
 * Keeps a tree of views, each with its own Qt widget, and turns their drawing calls into recorded
 * and queued paint operations. AddChild links a view into the tree, AttachTo carries the window
 * down it, and Place works out each view's rectangle from its parent's, so a parent is placed
 * before its children. A drawing call works out the pixels it can touch, logs itself and hands a
 * PendingPaint to the ViewImpl. Invalidate marks a view and schedules its window's update, while
 * Redraw empties the log and the queue, runs Draw again and settles how much is repainted.
 */
#include "platform/interface/View.h"
#include "platform/interface/TextCache.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/ViewImpl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags),
      fImpl(std::make_unique<ViewImpl>()) {
    fFont = *be_plain_font;
    // Made before Place, which sets this widget's geometry.
    fImpl->widget = new CanvasWidget(this);
    Place();
}

BView::~BView() {
    // Leaves the parent first, while the widget still exists: RemoveChild hides it and unhooks it
    // from the parent's widget.
    if (fParent)
        fParent->RemoveChild(this);
    // A copy, because each child's destructor calls RemoveChild on this view and so erases from
    // fChildren during the loop. A view owns its children: those still attached die with it.
    std::vector<BView*> kids = fChildren;
    for (BView* c : kids)
        delete c;
    delete fImpl->widget;
    fImpl->widget = nullptr;
}

void BView::Draw(BRect) {}

void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}

void BView::MakeFocus(bool focus) {
    if (!fWindow)
        return;
    if (focus)
        fWindow->SetFocus(this);
    else if (fWindow->CurrentFocus() == this)
        fWindow->SetFocus(nullptr);
}

// The root view is kept from callers: a view directly below it reports no parent, though fParent
// is set.
BView* BView::Parent() const {
    return fParent && fParent->fImpl->root ? nullptr : fParent;
}

bool BView::IsFocus() const {
    return fWindow && fWindow->CurrentFocus() == this;
}

void BView::AddChild(BView* child) {
    // A child that already has a parent or a window is left where it is; it has to be removed
    // there first.
    if (!child || child->fParent || child->fWindow)
        return;
    child->fParent = this;
    fChildren.push_back(child);
    ++layer::view_tree_version();
    // A window's view that follows its sides spans the window's width.
    if (fImpl->root && (child->ResizingMode() & B_FOLLOW_LEFT_RIGHT) &&
        child->Frame().Width() < Bounds().Width())
        child->fFrame.right = child->fFrame.left + Bounds().Width();
    // Qt hides a widget when its parent changes, so it is shown again below unless the view was
    // hidden by Hide.
    child->fImpl->widget->setParent(fImpl->widget);
    if (!child->fHidden)
        child->fImpl->widget->show();
    if (fWindow)
        child->AttachTo(fWindow);
    else
        child->Place();
}

// Unlinks the child without deleting it, so the caller owns it afterwards. Returns false, changing
// nothing, if it is not a direct child.
bool BView::RemoveChild(BView* child) {
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (it == fChildren.end())
        return false;
    fChildren.erase(it);
    ++layer::view_tree_version();
    // Detached while fParent is still set, so the child's DetachedFromWindow can still reach its
    // parent.
    if (child->fWindow)
        child->DetachFromWindow();
    child->fParent = nullptr;
    if (child->fImpl->widget) {
        child->fImpl->widget->hide();
        child->fImpl->widget->setParent(nullptr);
    }
    return true;
}

BView* BView::ChildAt(int32 index) const {
    return index >= 0 && index < CountChildren() ? fChildren[static_cast<size_t>(index)] : nullptr;
}

// Searches depth first, each child before its own descendants, and returns the first match. The
// view itself is not compared, and a null name matches nothing.
BView* BView::FindView(const char* name) const {
    for (BView* c : fChildren) {
        if (name && strcmp(c->Name(), name) == 0)
            return c;
        if (BView* v = c->FindView(name))
            return v;
    }
    return nullptr;
}

void BView::AttachTo(BWindow* window) {
    fWindow = window;
    window->AddHandler(this);
    // Placed by the window's mapping (its children, attached next, place themselves).
    std::vector<BView*> kids;
    // Place goes on to every view in fChildren. With the list swapped out it places this view
    // alone, and the children are spared a second round when their own AttachTo places them.
    kids.swap(fChildren);
    Place();
    kids.swap(fChildren);
    fNeedsRedraw = true;
    AttachedToWindow();
    // Parents get AttachedToWindow before their children. The loop runs over a copy, since a
    // child's hook may change the list.
    for (BView* c : std::vector<BView*>(fChildren))
        c->AttachTo(window);
    Invalidate();
}

void BView::DetachFromWindow() {
    // What it drew belongs to the window it leaves.
    fImpl->PaintPending();
    // The window's list holds plain pointers, so the view is taken out before it leaves.
    if (fImpl->listed && fWindow)
        std::erase(fWindow->Impl()->drawnInto, this);
    fImpl->listed = false;
    for (BView* c : std::vector<BView*>(fChildren))
        c->DetachFromWindow();
    // Called after the children are detached but with fWindow still set, so the hook can use the
    // window.
    DetachedFromWindow();
    if (fWindow) {
        fWindow->ViewGone(this);
        fWindow->RemoveHandler(this);
    }
    fWindow = nullptr;
}

void BView::MoveTo(float x, float y) {
    fFrame.OffsetTo(x, y);
    Place();
}

void BView::ResizeTo(float width, float height) {
    // Width is the distance from left to right, not a count of pixels: a width of 99 makes a view
    // 100 units wide in Place.
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    Place();
    Invalidate();
}

void BView::Place() {
    ViewImpl* vi = fImpl.get();
    const WindowImpl* wi = fWindow ? fWindow->Impl() : nullptr;
    qreal scaleWas = vi->map.scale;
    vi->map = wi ? wi->map : layer::Mapping();
    const ViewImpl* up = fParent ? fParent->fImpl.get() : nullptr;
    // Frames include their last unit: left 0 and right 99 give a width of 100.
    int w = static_cast<int>(fFrame.Width()) + 1, h = static_cast<int>(fFrame.Height()) + 1;
    QRect device;
    // The root covers the window's whole widget whatever its own frame says; the frame counts only
    // without a window.
    if (vi->root) {
        vi->abs = QPointF(0, 0);
        device = QRect(0, 0, wi ? wi->widget->width() : w, wi ? wi->widget->height() : h);
    } else {
        // Positions add up from the root in unscaled units; the mapping is applied to the sum, so
        // rounding does not build up from level to level.
        vi->abs = (up ? up->abs : QPointF(0, 0)) + QPointF(fFrame.left, fFrame.top);
        // A view that keeps its size is not scaled and runs to the window's right edge. For others
        // both edges are mapped: of two neighbours 10 units wide, the first ends at X(10) - 1 and
        // the second starts at X(10), leaving no gap or overlap.
        if (vi->keepsSize && wi)
            device = QRect(static_cast<int>(vi->abs.x()), static_cast<int>(vi->abs.y()),
                           wi->widget->width() - static_cast<int>(vi->abs.x()), h);
        else
            device = QRect(QPoint(vi->map.X(vi->abs.x()), vi->map.Y(vi->abs.y())),
                           QPoint(vi->map.X(vi->abs.x() + w) - 1, vi->map.Y(vi->abs.y() + h) - 1));
    }
    vi->device = device;
    // Qt wants geometry relative to the parent widget, while device is relative to the window: a
    // child at 50 in a parent at 30 goes to 20.
    QPoint origin = up ? up->device.topLeft() : QPoint(0, 0);
    vi->widget->setGeometry(device.translated(-origin));
    if (vi->native) {
        vi->native->setGeometry(0, 0, device.width(), device.height());
        // A control's text grows with the window's scale; a menu bar keeps its own.
        qreal scale = vi->keepsSize ? 1 : vi->map.scale;
        if (scale != vi->nativeScale) {
            vi->nativeScale = scale;
            vi->native->setFont(layer::scaled_font(scale));
        }
        NativePlaced();
    }
    QSize had = vi->imageSize;
    vi->EnsureImage(this);
    // A new image size or scale makes the old drawing useless, so the view is drawn again. A mere
    // move keeps it.
    if ((vi->imageSize != had || vi->map.scale != scaleWas) && fWindow && !vi->root)
        Invalidate();
    // Last, because the children read this view's abs and device.
    for (BView* c : fChildren)
        c->Place();
}

void BView::Show() {
    fHidden = false;
    // Without a parent or window the widget would open as a window of its own. AddChild shows it
    // later, as fHidden is now false.
    if (fParent || fWindow)
        fImpl->widget->show();
}

void BView::Hide() {
    fHidden = true;
    fImpl->widget->hide();
}

void BView::SetFont(const BFont* font, uint32 mask) {
    if (!font)
        return;
    if (mask & B_FONT_FAMILY_AND_STYLE)
        fFont.SetFamily(font->Family());
    if (mask & B_FONT_SIZE)
        fFont.SetSize(font->Size());
}

QWidget* BView::NativeControl() const {
    return fImpl->native;
}

void BView::SetNativeControl(QWidget* w) {
    fImpl->native = w;
    // The view's widget becomes the control's Qt parent and deletes it with itself. Changing
    // parents hides the control, hence the show after it is placed.
    w->setParent(fImpl->widget);
    Place();
    w->show();
}

namespace {
// A text's entry in the drawing log (and in the log of prepared texts).
layer::DrawOp text_op(const char* text, int32 length, BPoint where, rgb_color c, float pen) {
    // Copies exactly length bytes, so the text needs no terminating zero; DrawChar passes the
    // address of a single char.
    return {
        layer::DrawOp::Text, {}, where, {}, std::string(text, static_cast<size_t>(length)), c, pen};
}

// Its edges worked out in double, so that an edge at a fraction stays where it was given:
// in float a bar from 9.9 to 176 would end a little past 177, and reach a pixel more.
QRectF inclusive(BRect r) {
    return QRectF(QPointF(r.left, r.top), QPointF(qreal(r.right) + 1, qreal(r.bottom) + 1));
}
} // namespace

void BView::FillRect(BRect rect, pattern p) {
    // B_SOLID_LOW takes the low colour; any other pattern paints solid in the high colour.
    rgb_color c = p == B_SOLID_LOW ? fLowColor : fHighColor;
    QRectF area = inclusive(rect);
    QRect pixels = fImpl->ToDevice(area);
    PendingPaint op{layer::DrawOp::Fill, layer::qcolor(c)};
    op.deferred = fImpl->CanDeferFill();
    if (!op.deferred)
        fImpl->Ask(pixels);
    fImpl->Record({layer::DrawOp::Fill, rect, {}, {}, {}, c, fPenSize});
    op.rect = area;
    op.reach = pixels;
    fImpl->Queue(std::move(op));
}

namespace {
// A stroke's pixels keep within its pen's width (mitred corners and square ends included)
// of its path, plus one for the pixels its edges cut.
QRect stroke_reach(const QRectF& path, qreal width) {
    // A pen of width 1 gives a margin of 2, one of 2.5 gives 4.
    int m = static_cast<int>(std::ceil(width)) + 1;
    return path.normalized().toAlignedRect().adjusted(-m, -m, m, m);
}
} // namespace

void BView::StrokeRect(BRect rect, pattern p) {
    rgb_color c = p == B_SOLID_LOW ? fLowColor : fHighColor;
    fImpl->UpdateStroke(inclusive(rect), fPenSize);
    fImpl->Record({layer::DrawOp::Stroke, rect, {}, {}, {}, c, fPenSize});
    PendingPaint op{layer::DrawOp::Stroke, layer::qcolor(c)};
    // The path runs through pixel centres: a rect from 0 to 9 is stroked from 0.5 to 9.5, so a pen
    // of width 1 covers pixels 0 to 9 exactly.
    op.rect = QRectF(rect.left + 0.5, rect.top + 0.5, rect.Width(), rect.Height());
    op.width = fPenSize;
    op.reach = fImpl->ToDevice(stroke_reach(op.rect, fPenSize));
    fImpl->Queue(std::move(op));
}

void BView::StrokeLine(BPoint a, BPoint b, pattern p) {
    rgb_color c = p == B_SOLID_LOW ? fLowColor : fHighColor;
    // The ends may come in either order, so they are sorted: a line from (8, 2) to (3, 2) covers 3
    // to 9 across and 2 to 3 down, the last pixel included.
    fImpl->UpdateStroke(QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)),
                               QPointF(std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1)),
                        fPenSize);
    fImpl->Record({layer::DrawOp::Line, {}, a, b, {}, c, fPenSize});
    PendingPaint op{layer::DrawOp::Line, layer::qcolor(c)};
    op.line = QLineF(QPointF(a.x + 0.5, a.y + 0.5), QPointF(b.x + 0.5, b.y + 0.5));
    op.width = fPenSize;
    op.reach = fImpl->ToDevice(stroke_reach(QRectF(op.line.p1(), op.line.p2()), fPenSize));
    fImpl->Queue(std::move(op));
}

void BView::DrawString(const char* text, BPoint where) {
    if (text)
        DrawString(text, static_cast<int32>(strlen(text)), where);
}

void BView::DrawString(const char* text, int32 length, BPoint where) {
    if (!text || length <= 0)
        return;
    // The length counts bytes of UTF-8, not characters.
    QString s = QString::fromUtf8(text, length);
    const layer::LineMetrics& lm = layer::line_metrics(fFont);
    // Shaping is done at size 128 and scaled down: at size 16, k is 0.125 and an advance of 400
    // becomes 50.
    qreal k = layer::font_scale(fFont);
    PendingPaint op{layer::DrawOp::Text, layer::qcolor(fHighColor)};
    const layer::ShapedText& shaped = layer::shaped(fFont, s);
    op.at = QPointF(where.x, where.y);
    op.scale = k;
    // Copied into the operation, since the shaped reference holds only until the next call to
    // layer::shaped.
    op.runs = shaped.runs;
    // Glyphs are placed at a quarter of a pixel across and a whole pixel down, then
    // anti-aliased over every pixel their outline touches.
    QRectF ink(op.at + shaped.ink.topLeft() * k, shaped.ink.size() * k);
    op.reach = ink.adjusted(-0.5, -0.75, 0.5, 0.75).toAlignedRect();
    if (fImpl->Scale() != 1)
        op.reach = fImpl->ToDevice(op.reach).adjusted(-1, -1, 1, 1);
    // The repaint asked for spans the full line height and advance with 2 units to spare on each
    // side, while reach follows the ink of these glyphs.
    QRectF area(where.x - 2, where.y - lm.ascent * k - 2, shaped.advance * k + 4,
                (lm.ascent + lm.descent) * k + 4);
    fImpl->Ask(fImpl->ToDevice(area.toAlignedRect()));
    fImpl->Record(text_op(text, length, where, fHighColor, fPenSize));
    fImpl->Queue(std::move(op));
}

void BView::PrepareString(const char* text, int32 length, BPoint where) {
    if (!text || length <= 0)
        return;
    // Shapes and scales as DrawString does, but queues nothing and asks for no repaint. The entry
    // goes to the prepared log, not the drawing log.
    const layer::ShapedText& shaped = layer::shaped(fFont, QString::fromUtf8(text, length));
    fImpl->Prepare(QPointF(where.x, where.y), layer::font_scale(fFont), shaped.runs,
                   layer::qcolor(fHighColor));
    ViewImpl::Record(text_op(text, length, where, fHighColor, fPenSize), fImpl->prepared);
}

void BView::DrawChar(char c, BPoint where) {
    DrawString(&c, 1, where);
}

void BView::Invalidate() {
    fNeedsRedraw = true;
    if (fWindow) {
        WindowImpl* wi = fWindow->Impl();
        wi->invalidated = true;
        // One update is scheduled per window however many views are invalidated. During a dispatch
        // only the marks are set.
        if (!wi->updateScheduled && !fWindow->IsDispatching() && QCoreApplication::instance()) {
            wi->updateScheduled = true;
            layer::call_later<BWindow>(fWindow, [](BWindow* w) {
                // Cleared before the update runs, so an Invalidate made afterwards can schedule
                // another.
                w->Impl()->updateScheduled = false;
                if (!w->IsDispatching())
                    layer::run_in_turn(w, [w] { w->UpdateIfNeeded(); });
            });
        }
    }
}

void BView::RedrawIfNeeded() {
    if (fNeedsRedraw)
        Redraw();
}

void BView::Redraw() {
    // Cleared before Draw, so that an Invalidate from within Draw still counts.
    fNeedsRedraw = false;
    fImpl->EnsureImage(this);
    fImpl->log.clear();
    fImpl->pending.clear(); // the redraw paints over all of it, and asks for its own repaint
    fImpl->asking = QRegion();
    fImpl->redrawing = true; // the redraw's calls ask for no repaint of their own
    Draw(Bounds());
    fImpl->redrawing = false;
    QColor colour = layer::qcolor(fViewColor);
    // A fill still to come leaves the image's pixels unlike what it is said to hold.
    if (!fImpl->refill && fImpl->RepaintChanged(colour))
        return;
    fImpl->filled = colour;
    fImpl->painted.clear();
    // Root views and those with a native control are filled at once below, so their painted calls
    // are not kept for comparison.
    fImpl->paintedKnown = !fImpl->root && !fImpl->native;
    if (fImpl->root || fImpl->native) {
        fImpl->painter.reset();
        if (!fImpl->image.isNull())
            fImpl->image.fill(colour);
        fImpl->Update();
        return;
    }
    // Filled whole when its calls are painted (when the image is next looked at), and only
    // the pixels that then changed are repainted: a scene redrawn whole keeps most of them.
    fImpl->refill = true;
    // Comes after redrawing is switched off, as asks made during a redraw are not meant to count.
    fImpl->Ask(fImpl->widget->rect());
}
