#include "platform/interface/View.h"
#include "platform/interface/TextCache.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/ViewImpl.h"

#include <QCoreApplication>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

QColor layer::qcolor(rgb_color c) { return QColor(c.red, c.green, c.blue, c.alpha); }

QPainter& ViewImpl::Stroker(const QColor& c, qreal width)
{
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

void ViewImpl::UpdateStroke(const QRectF& area, float width)
{
    int m = static_cast<int>(width) + 1;
    Update(area.toAlignedRect().adjusted(-m, -m, m, m));
}

namespace {
bool operator==(const PendingPaint& a, const PendingPaint& b)
{
    return a.kind == b.kind && a.color == b.color && a.rect == b.rect && a.line == b.line && a.width == b.width &&
           a.at == b.at && a.scale == b.scale && a.runs == b.runs;
}

// Drops the calls that an opaque fill paints over whole. Only whole pixels count: a pixel
// whose centre lies inside a rectangle is filled, and at another scale than 1 the logical
// edges fall between pixels.
void drop_covered(std::vector<PendingPaint>& calls, const PendingPaint& fill, const QImage& image)
{
    if (fill.kind != layer::DrawOp::Fill || fill.color.alpha() != 255 || image.devicePixelRatio() != 1.0)
        return;
    const QRectF& r = fill.rect;
    QRect covered(QPoint(static_cast<int>(std::ceil(r.left())), static_cast<int>(std::ceil(r.top()))),
                  QPoint(static_cast<int>(std::floor(r.right())) - 1, static_cast<int>(std::floor(r.bottom())) - 1));
    std::erase_if(calls, [&covered](const PendingPaint& p) {
        return p.reach.left() >= covered.left() && p.reach.right() <= covered.right() &&
               p.reach.top() >= covered.top() && p.reach.bottom() <= covered.bottom();
    });
}

// Beyond this many calls since its fill, the image's drawing is forgotten (and the next
// full redraw fills it whole), so that a view drawn into for long keeps a short list.
constexpr size_t kMaxPainted = 128;
}  // namespace

void ViewImpl::Queue(PendingPaint&& op)
{
    // An opaque fill replaces every pixel it covers, so what it covers whole can go unpainted.
    drop_covered(pending, op, image);
    if (!listed) {
        if (BWindow* w = widget ? widget->view->Window() : nullptr) {
            w->Impl()->drawnInto.push_back(widget->view);
            listed = true;
        }
    }
    pending.push_back(std::move(op));
}

namespace {
bool whole(qreal v) { return v == std::floor(v); }

// A frame at whole pixels with a pen of two pixels or more is four bands of whole pixels:
// filling them is much cheaper than stroking, with the same pixels. The stroker puts the
// outer edge floor((w-1)/2) pixels before the frame's first pixel and w/2 after its last,
// the inner edge w/2+1 inside the first and (w+1)/2 inside the last (checked against it
// for pens of 2 to 9 and frames of every size, place and clipping).
bool fill_frame(ViewImpl& vi, const PendingPaint& op)
{
    const QRectF& path = op.rect;  // through the middle of the frame's pixels
    qreal l = path.left() - 0.5, t = path.top() - 0.5, r = path.right() - 0.5, b = path.bottom() - 0.5;
    if (!whole(op.width) || op.width < 2 || op.width > 64 || !whole(l) || !whole(t) || !whole(r) || !whole(b) ||
        r <= l || b <= t || vi.image.devicePixelRatio() != 1.0)
        return false;
    int w = static_cast<int>(op.width);
    int L = static_cast<int>(l), T = static_cast<int>(t), R = static_cast<int>(r), B = static_cast<int>(b);
    QRect outer(QPoint(L - (w - 1) / 2, T - (w - 1) / 2), QPoint(R + w / 2, B + w / 2));
    QRect hole(QPoint(L + w / 2 + 1, T + w / 2 + 1), QPoint(R - (w + 1) / 2, B - (w + 1) / 2));
    QPainter& p = vi.Painter();
    if (hole.isEmpty()) {
        p.fillRect(outer, op.color);
        return true;
    }
    p.fillRect(QRect(outer.topLeft(), QPoint(outer.right(), hole.top() - 1)), op.color);
    p.fillRect(QRect(QPoint(outer.left(), hole.bottom() + 1), outer.bottomRight()), op.color);
    p.fillRect(QRect(QPoint(outer.left(), hole.top()), QPoint(hole.left() - 1, hole.bottom())), op.color);
    p.fillRect(QRect(QPoint(hole.right() + 1, hole.top()), QPoint(outer.right(), hole.bottom())), op.color);
    return true;
}

void paint(ViewImpl& vi, const PendingPaint& op)
{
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
}  // namespace

void ViewImpl::PaintPending()
{
    for (PendingPaint& op : pending) {
        paint(*this, op);
        if (paintedKnown) {
            drop_covered(painted, op, image);
            painted.push_back(std::move(op));
        }
    }
    pending.clear();
    if (painted.size() > kMaxPainted) {
        painted.clear();
        paintedKnown = false;
    }
}

bool ViewImpl::RepaintChanged(const QColor& viewColor)
{
    if (!paintedKnown || filled != viewColor || image.devicePixelRatio() != 1.0)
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
    std::vector<uint16_t> common((n + 1) * (m + 1), 0);  // common[i][j]: of was[i..], now[j..]
    auto at = [&](size_t i, size_t j) -> uint16_t& { return common[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            at(i, j) = was[head + i] == now[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<QRect> changed;
    for (size_t i = 0, j = 0; i < n || j < m;) {
        if (i < n && j < m && was[head + i] == now[head + j]) {
            ++i;
            ++j;
        } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
            changed.push_back(was[head + i++].reach & image.rect());
        } else {
            changed.push_back(now[head + j++].reach & image.rect());
        }
    }
    // Rectangles that meet become the one around both: repainting more than changed paints
    // the same pixels, and each rectangle is painted on its own.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < changed.size(); ++a)
            for (size_t b = a + 1; b < changed.size(); ++b)
                if (changed[a].intersects(changed[b])) {
                    changed[a] |= changed[b];
                    changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(b));
                    merged = true;
                    --b;
                }
    }
    std::erase_if(changed, [](const QRect& r) { return r.isEmpty(); });
    qint64 area = 0;
    for (const QRect& r : changed)
        area += qint64(r.width()) * r.height();
    if (area * 2 > qint64(image.width()) * image.height())
        return false;  // most of it: a whole fill is as cheap
    // With a rectangular clip every call paints each pixel as it does unclipped.
    QPainter& p = Painter();
    for (const QRect& r : changed) {
        p.setClipRect(r);
        p.fillRect(r, viewColor);
        for (const PendingPaint& op : now)
            if (op.reach.intersects(r))
                paint(*this, op);
    }
    p.setClipping(false);
    for (const QRect& r : changed)
        Update(r);
    painted.swap(pending);
    pending.clear();
    return true;
}

void layer::paint_pending(BWindow* window)
{
    std::vector<BView*>& views = window->Impl()->drawnInto;
    // Painting draws nothing new, so the list does not grow meanwhile.
    for (BView* v : views) {
        v->Impl()->listed = false;
        v->Impl()->PaintPending();
    }
    views.clear();
}

void ViewImpl::Record(const layer::DrawOp& op)
{
    if (!layer::overrides().drawLog)
        return;
    if (log.size() > 20000)
        log.erase(log.begin(), log.begin() + 10000);
    log.push_back(op);
}

CanvasWidget::CanvasWidget(BView* v) : view(v)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void CanvasWidget::paintEvent(QPaintEvent* e)
{
    if (view->Impl()->root)
        return;  // the window shows through
    QPainter p(this);
    // The image is opaque: copying it is the same as blending it, and cheaper.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QImage& img = view->Impl()->image;
    QRect r = e->rect();
    qreal dpr = img.devicePixelRatio();
    view->Impl()->PaintPending();
    p.drawImage(r, img, QRect(qRound(r.x() * dpr), qRound(r.y() * dpr), qRound(r.width() * dpr), qRound(r.height() * dpr)));
    if (layer::tracking_paints()) {
        view->Impl()->unpainted -= e->region();
        if (BWindow* w = view->Window(); w && !w->Impl()->paintCheckQueued) {
            // After the whole repaint pass, which ends with the flush to the screen.
            w->Impl()->paintCheckQueued = true;
            uint64 token = w->Token();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [token] {
                if (auto* win = dynamic_cast<BWindow*>(BHandler::FromToken(token))) {
                    win->Impl()->paintCheckQueued = false;
                    layer::check_painted(win);
                }
            }, Qt::QueuedConnection);
        }
    }
}

void ViewImpl::EnsureImage(const BView* v)
{
    if (root && !image.isNull())
        return;
    int w = static_cast<int>(v->Bounds().Width()) + 1;
    int h = static_cast<int>(v->Bounds().Height()) + 1;
    qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
    if (image.isNull() || image.width() != qRound(w * dpr) || image.height() != qRound(h * dpr)) {
        pending.clear();  // drawn into the image that goes
        painter.reset();
        image = layer::make_image(w, h, dpr);
        filled = layer::qcolor(v->ViewColor());
        image.fill(filled);
        painted.clear();
        paintedKnown = !root && !native;
    }
}

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags), fImpl(std::make_unique<ViewImpl>())
{
    fFont = *be_plain_font;
    fImpl->widget = new CanvasWidget(this);
    fImpl->widget->setGeometry(static_cast<int>(frame.left), static_cast<int>(frame.top),
                               static_cast<int>(frame.Width()) + 1, static_cast<int>(frame.Height()) + 1);
    fImpl->EnsureImage(this);
}

BView::~BView()
{
    if (fParent)
        fParent->RemoveChild(this);
    std::vector<BView*> kids = fChildren;
    for (BView* c : kids)
        delete c;
    delete fImpl->widget;
    fImpl->widget = nullptr;
}

void BView::Draw(BRect) {}

void BView::KeyDown(const char*, int32) {}

void BView::MakeFocus(bool focus)
{
    if (!fWindow)
        return;
    if (focus)
        fWindow->SetFocus(this);
    else if (fWindow->CurrentFocus() == this)
        fWindow->SetFocus(nullptr);
}

BView* BView::Parent() const { return fParent && fParent->fImpl->root ? nullptr : fParent; }

bool BView::IsFocus() const { return fWindow && fWindow->CurrentFocus() == this; }

void BView::AddChild(BView* child)
{
    if (!child || child->fParent || child->fWindow)
        return;
    child->fParent = this;
    fChildren.push_back(child);
    // A window's view that follows its sides spans the window's width.
    if (fImpl->root && (child->ResizingMode() & B_FOLLOW_LEFT_RIGHT) && child->Frame().Width() < Bounds().Width())
        child->fFrame.right = child->fFrame.left + Bounds().Width();
    child->fImpl->widget->setParent(fImpl->widget);
    child->fImpl->widget->setGeometry(static_cast<int>(child->fFrame.left), static_cast<int>(child->fFrame.top),
                                      static_cast<int>(child->fFrame.Width()) + 1,
                                      static_cast<int>(child->fFrame.Height()) + 1);
    if (!child->fHidden)
        child->fImpl->widget->show();
    if (fWindow)
        child->AttachTo(fWindow);
}

bool BView::RemoveChild(BView* child)
{
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (it == fChildren.end())
        return false;
    fChildren.erase(it);
    if (child->fWindow)
        child->DetachFromWindow();
    child->fParent = nullptr;
    if (child->fImpl->widget) {
        child->fImpl->widget->hide();
        child->fImpl->widget->setParent(nullptr);
    }
    return true;
}

BView* BView::ChildAt(int32 index) const
{
    return index >= 0 && index < CountChildren() ? fChildren[static_cast<size_t>(index)] : nullptr;
}

BView* BView::FindView(const char* name) const
{
    for (BView* c : fChildren) {
        if (name && strcmp(c->Name(), name) == 0)
            return c;
        if (BView* v = c->FindView(name))
            return v;
    }
    return nullptr;
}

void BView::AttachTo(BWindow* window)
{
    fWindow = window;
    window->AddHandler(this);
    fImpl->EnsureImage(this);
    fNeedsRedraw = true;
    AttachedToWindow();
    for (BView* c : std::vector<BView*>(fChildren))
        c->AttachTo(window);
    Invalidate();
}

void BView::DetachFromWindow()
{
    // What it drew belongs to the window it leaves.
    fImpl->PaintPending();
    if (fImpl->listed && fWindow)
        std::erase(fWindow->Impl()->drawnInto, this);
    fImpl->listed = false;
    for (BView* c : std::vector<BView*>(fChildren))
        c->DetachFromWindow();
    DetachedFromWindow();
    if (fWindow) {
        fWindow->ViewGone(this);
        fWindow->RemoveHandler(this);
    }
    fWindow = nullptr;
}

void BView::MoveTo(float x, float y)
{
    fFrame.OffsetTo(x, y);
    fImpl->widget->move(static_cast<int>(x), static_cast<int>(y));
}

void BView::ResizeTo(float width, float height)
{
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    fImpl->widget->resize(static_cast<int>(width) + 1, static_cast<int>(height) + 1);
    if (fImpl->native)
        fImpl->native->resize(static_cast<int>(width) + 1, static_cast<int>(height) + 1);
    fImpl->EnsureImage(this);
    Invalidate();
}

void BView::Show()
{
    fHidden = false;
    if (fParent || fWindow)
        fImpl->widget->show();
}

void BView::Hide()
{
    fHidden = true;
    fImpl->widget->hide();
}

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (!font)
        return;
    if (mask & B_FONT_FAMILY_AND_STYLE)
        fFont.SetFamily(font->Family());
    if (mask & B_FONT_SIZE)
        fFont.SetSize(font->Size());
}

QWidget* BView::NativeControl() const { return fImpl->native; }

void BView::SetNativeControl(QWidget* w)
{
    fImpl->native = w;
    w->setParent(fImpl->widget);
    w->setGeometry(0, 0, static_cast<int>(fFrame.Width()) + 1, static_cast<int>(fFrame.Height()) + 1);
    w->show();
}

namespace {
QRectF inclusive(BRect r) { return QRectF(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1); }
}  // namespace

void BView::FillRect(BRect rect, pattern p)
{
    rgb_color c = p == B_SOLID_LOW ? fLowColor : fHighColor;
    QRectF area = inclusive(rect);
    fImpl->Update(area.toAlignedRect());
    fImpl->Record({layer::DrawOp::Fill, rect, {}, {}, {}, c, fPenSize});
    PendingPaint op{layer::DrawOp::Fill, layer::qcolor(c)};
    op.rect = area;
    op.reach = area.toAlignedRect();
    fImpl->Queue(std::move(op));
}

namespace {
// A stroke's pixels keep within its pen's width (mitred corners and square ends included)
// of its path, plus one for the pixels its edges cut.
QRect stroke_reach(const QRectF& path, qreal width)
{
    int m = static_cast<int>(std::ceil(width)) + 1;
    return path.normalized().toAlignedRect().adjusted(-m, -m, m, m);
}
}  // namespace

void BView::StrokeRect(BRect rect, pattern p)
{
    rgb_color c = p == B_SOLID_LOW ? fLowColor : fHighColor;
    fImpl->UpdateStroke(inclusive(rect), fPenSize);
    fImpl->Record({layer::DrawOp::Stroke, rect, {}, {}, {}, c, fPenSize});
    PendingPaint op{layer::DrawOp::Stroke, layer::qcolor(c)};
    op.rect = QRectF(rect.left + 0.5, rect.top + 0.5, rect.Width(), rect.Height());
    op.width = fPenSize;
    op.reach = stroke_reach(op.rect, fPenSize);
    fImpl->Queue(std::move(op));
}

void BView::StrokeLine(BPoint a, BPoint b, pattern p)
{
    rgb_color c = p == B_SOLID_LOW ? fLowColor : fHighColor;
    fImpl->UpdateStroke(QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)),
                               QPointF(std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1)),
                        fPenSize);
    fImpl->Record({layer::DrawOp::Line, {}, a, b, {}, c, fPenSize});
    PendingPaint op{layer::DrawOp::Line, layer::qcolor(c)};
    op.line = QLineF(QPointF(a.x + 0.5, a.y + 0.5), QPointF(b.x + 0.5, b.y + 0.5));
    op.width = fPenSize;
    op.reach = stroke_reach(QRectF(op.line.p1(), op.line.p2()), fPenSize);
    fImpl->Queue(std::move(op));
}

void BView::DrawString(const char* text, BPoint where)
{
    if (text)
        DrawString(text, static_cast<int32>(strlen(text)), where);
}

void BView::DrawString(const char* text, int32 length, BPoint where)
{
    if (!text || length <= 0)
        return;
    QString s = QString::fromUtf8(text, length);
    const QFontMetricsF& fm = layer::metrics(fFont);
    qreal k = layer::font_scale(fFont);
    PendingPaint op{layer::DrawOp::Text, layer::qcolor(fHighColor)};
    const layer::ShapedText& shaped = layer::shaped(fFont, s);
    op.at = QPointF(where.x, where.y);
    op.scale = k;
    op.runs = shaped.runs;
    // Glyphs are placed at a quarter of a pixel across and a whole pixel down, then
    // anti-aliased over every pixel their outline touches.
    QRectF ink(op.at + shaped.ink.topLeft() * k, shaped.ink.size() * k);
    op.reach = ink.adjusted(-0.5, -0.75, 0.5, 0.75).toAlignedRect();
    QRectF area(where.x - 2, where.y - fm.ascent() * k - 2, shaped.advance * k + 4, (fm.ascent() + fm.descent()) * k + 4);
    fImpl->Update(area.toAlignedRect());
    fImpl->Record({layer::DrawOp::Text, {}, where, {}, std::string(text, static_cast<size_t>(length)), fHighColor, fPenSize});
    fImpl->Queue(std::move(op));
}

void BView::DrawChar(char c, BPoint where) { DrawString(&c, 1, where); }

void BView::Invalidate()
{
    fNeedsRedraw = true;
    if (fWindow) {
        WindowImpl* wi = fWindow->Impl();
        wi->invalidated = true;
        if (!wi->updateScheduled && !fWindow->IsDispatching() && QCoreApplication::instance()) {
            wi->updateScheduled = true;
            uint64 token = fWindow->Token();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [token] {
                auto* w = dynamic_cast<BWindow*>(BHandler::FromToken(token));
                if (!w)
                    return;
                w->Impl()->updateScheduled = false;
                if (!w->IsDispatching())
                    layer::run_in_turn(w, [w] { w->UpdateIfNeeded(); });
            }, Qt::QueuedConnection);
        }
    }
}

void BView::RedrawIfNeeded()
{
    if (fNeedsRedraw)
        Redraw();
}

void BView::Redraw()
{
    fNeedsRedraw = false;
    fImpl->EnsureImage(this);
    fImpl->log.clear();
    fImpl->pending.clear();  // the redraw paints over all of it
    fImpl->redrawing = true;  // the redraw's calls ask for no repaint of their own
    Draw(Bounds());
    fImpl->redrawing = false;
    QColor colour = layer::qcolor(fViewColor);
    if (fImpl->RepaintChanged(colour))
        return;
    // Filled whole; its calls are painted when the image is next looked at.
    fImpl->painter.reset();
    fImpl->image.fill(colour);
    fImpl->filled = colour;
    fImpl->painted.clear();
    fImpl->paintedKnown = !fImpl->root && !fImpl->native;
    fImpl->Update();
}
