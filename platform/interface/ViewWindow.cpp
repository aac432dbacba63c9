/*
 * Puts views, windows and text on top of Qt: a BView paints into its own image, and its
 * CanvasWidget copies that image to the screen when Qt asks for a repaint. Invalidate only marks a
 * view; UpdateIfNeeded later walks the window's views by token, and Redraw refills the image and
 * calls Draw. Key presses and close requests reach the window's widget and go on as messages, and
 * DispatchMessage hands the keys to the focused view. Text is shaped at one reference size, kept
 * in a cache per font family, and scaled when measured or drawn. View trees attach parent first
 * and detach children first.
 */
#include "platform/internal/Internal.h"
#include "platform/interface/Controls.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

// ---------------------------------------------------------------- fonts

QImage layer::make_image(int w, int h, qreal dpr)
{
    // Sizes come in logical pixels and are stored in device pixels: 101 wide at a ratio of 1.5
    // gives 151.5, so 152. The lower bound of 1 keeps an empty size from giving a null image,
    // which could not be painted on.
    QImage img(std::max(1, qRound(w * dpr)), std::max(1, qRound(h * dpr)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // 72 dpi: a font's point size is its size in pixels.
    img.setDotsPerMeterX(2835);
    // 72 dots per inch over 0.0254 metres per inch is 2834.6, rounded to 2835.
    img.setDotsPerMeterY(2835);
    return img;
}

// A size of zero or less becomes 1, as QFont does not accept it; font_scale makes the same
// substitution, so the two agree. Hinting is off because it fits outlines to the pixel grid of one
// size, which would be wrong once the glyphs are scaled.
QFont layer::qfont(const BFont& font)
{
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

// The paint device that metrics and layouts are made for. Using the one 72 dpi image for both
// keeps their sizes in the same unit, whatever the screen's resolution.
QImage& reference_image()
{
    static QImage img = layer::make_image(1, 1, 1.0);
    return img;
}

// A text laid out once at the reference size: its advance and its glyph runs, positioned
// from the baseline. The game measures and draws the same texts over and over, and
// shaping one again costs far more than looking it up.
struct Shaped {
    qreal advance = 0;
    QList<QGlyphRun> runs;
};

// Per family: its metrics and the texts shaped so far.
struct FontEntry {
    // Owned by the cache and deleted in clear_font_cache, so copies of an entry must not delete
    // it.
    QFontMetricsF* metrics = nullptr;
    QFont font;  // at the reference size
    QRawFont raw;  // the family's own face at the reference size, for single characters
    QHash<QString, Shaped> texts;
};
// Bounded, so that memory stays level over a long run: when the table is full, one text
// (the first in the table's own order, which is as good as any) makes room for the next.
constexpr qsizetype kMaxTexts = 256;

// Keyed by family alone, since size is applied afterwards by scaling. The transparent comparison
// allows a lookup by string_view without building a string. Map nodes stay where they are, so a
// reference to one entry survives the adding of others.
std::map<std::string, FontEntry, std::less<>>& font_cache()
{
    static std::map<std::string, FontEntry, std::less<>> cache;
    return cache;
}

BFont reference_font(const BFont& font)
{
    BFont ref(font);
    ref.SetSize(static_cast<float>(kRefSize));
    return ref;
}
}  // namespace

namespace {
// Finds the family's entry, or builds it on first use. The reference stays good until
// clear_font_cache empties the map.
FontEntry& font_entry(const BFont& font)
{
    auto& cache = font_cache();
    auto it = cache.find(std::string_view(font.Family()));
    if (it == cache.end()) {
        it = cache.emplace(font.Family(), FontEntry()).first;
        it->second.font = layer::qfont(reference_font(font));
        it->second.metrics = new QFontMetricsF(it->second.font, &reference_image());
        // Made for the screen's resolution; the reference size is in pixels.
        it->second.raw = QRawFont::fromFont(it->second.font);
        // Without this the face would keep the pixel size of the screen's resolution, and single
        // characters would come out at another scale than laid-out text.
        it->second.raw.setPixelSize(kRefSize);
    }
    return it->second;
}
}  // namespace

// These are measurements at the reference size; multiply them by font_scale to get those of the
// font passed in.
const QFontMetricsF& layer::metrics(const BFont& font) { return *font_entry(font).metrics; }

namespace {
// The glyph of a text that is one plain character (a letter, digit, mark of punctuation,
// symbol or space, not a tab, control or combining character) in the face, if it has one.
std::optional<quint32> single_glyph(const QRawFont& raw, const QString& text)
{
    // A character outside the basic plane takes two UTF-16 units, so a text of two units may still
    // be one character; the surrogate check below tells such a pair from two separate letters.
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
    // Tabs, controls, combining marks and lone surrogates end here and are left to the full
    // layout.
    default:
        return std::nullopt;
    }
    QList<quint32> glyphs = raw.glyphIndexesForString(text);
    // Glyph 0 is the face's "missing character" glyph. Refusing it sends the text to QTextLayout,
    // which can take the character from another font.
    if (glyphs.size() != 1 || glyphs[0] == 0)
        return std::nullopt;
    return glyphs[0];
}

// Returns the cached shape, or makes one by the single-glyph shortcut or a full layout. The
// reference points into the family's hash table, so use it before the next call that may add or
// remove a text.
const Shaped& shaped(const BFont& font, const QString& text)
{
    FontEntry& e = font_entry(font);
    auto it = e.texts.constFind(text);
    if (it != e.texts.constEnd())
        return *it;
    // Room is made before the insertion, so the table goes from 256 to 255 and back to 256, and
    // never past the limit.
    if (e.texts.size() >= kMaxTexts)
        e.texts.erase(e.texts.begin());
    Shaped result;
    // The reveals draw one character at a time, mostly new ones. A plain character that
    // the family's own face has shapes to its one glyph: looking it up is far cheaper than
    // laying it out, with the same advance and the same pixels.
    if (std::optional<quint32> glyph = single_glyph(e.raw, text)) {
        result.advance = e.raw.advancesForGlyphIndexes(QList<quint32>{*glyph}, QRawFont::SeparateAdvances)
                             .value(0)
                             .x();
        QGlyphRun run;
        run.setRawFont(e.raw);
        run.setGlyphIndexes({*glyph});
        // The origin is already on the baseline, so this run needs no shift like the one made for
        // laid-out text below.
        run.setPositions({QPointF(0, 0)});
        result.runs = {run};
        return *e.texts.insert(text, std::move(result));
    }
    // One line as QPainter::drawText and QFontMetricsF lay it out: the same advance, the
    // same pixels.
    QTextLayout layout(text, e.font, &reference_image());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than a text can be, so that the line holds it whole.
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
    return *e.texts.insert(text, std::move(result));
}
}  // namespace

qreal layer::advance(const BFont& font, const QString& text) { return shaped(font, text).advance; }

// The factor from the reference size to the font's own: size 12 gives 12 / 128 = 0.09375, so an
// advance of 640 becomes 60 pixels.
qreal layer::font_scale(const BFont& font) { return (font.Size() > 0 ? font.Size() : 1.0) / kRefSize; }

// Draws the reference-size glyphs through a transform that scales them and puts the baseline's
// start at x, y. At size 12 and x = 10, a glyph 64 units along lands at 64 * 0.09375 + 10 = 16.
void layer::draw_text(QPainter& painter, const BFont& font, qreal x, qreal y, const QString& text)
{
    const Shaped& laid = shaped(font, text);
    const QTransform before = painter.worldTransform();
    qreal k = font_scale(font);
    // Combined with the transform already set, not put in its place, so a scale the painter has
    // for the screen still applies.
    painter.setWorldTransform(QTransform(k, 0, 0, k, x, y), true);
    for (const QGlyphRun& run : laid.runs)
        painter.drawGlyphRun(QPointF(0, 0), run);
    painter.setWorldTransform(before);
}

// Deletes the metrics by hand, as the entries hold plain pointers. References from metrics,
// font_entry or shaped must not be used afterwards; the next text drawn or measured fills the
// cache anew.
void layer::clear_font_cache()
{
    for (auto& e : font_cache())
        delete e.second.metrics;
    font_cache().clear();
}

void BFont::GetHeight(font_height* height) const
{
    const QFontMetricsF& fm = layer::metrics(*this);
    qreal k = layer::font_scale(*this);
    height->ascent = static_cast<float>(fm.ascent() * k);
    height->descent = static_cast<float>(fm.descent() * k);
    height->leading = static_cast<float>(fm.leading() * k);
}

float BFont::StringWidth(const char* text) const { return text ? StringWidth(text, static_cast<int32>(strlen(text))) : 0; }

// The length is in bytes of UTF-8, not in characters. The result keeps its fraction, so widths can
// be added up without rounding each one.
float BFont::StringWidth(const char* text, int32 length) const
{
    if (!text || length <= 0)
        return 0;
    return static_cast<float>(layer::advance(*this, QString::fromUtf8(text, length)) * layer::font_scale(*this));
}

QColor layer::qcolor(rgb_color c) { return QColor(c.red, c.green, c.blue, c.alpha); }

// Keeps a log of drawing calls in test mode only. Once it holds 20001 entries the oldest 10000 are
// dropped in one go, which avoids shifting the whole vector at each further call.
void layer::record(BView* view, const testing_seams::DrawOp& op)
{
    if (!layer::test_mode())
        return;
    auto& log = view->Impl()->log;
    if (log.size() > 20000)
        log.erase(log.begin(), log.begin() + 10000);
    log.push_back(op);
}

// ---------------------------------------------------------------- BView

CanvasWidget::CanvasWidget(BView* v) : view(v)
{
    // Tells Qt that paintEvent covers the whole area, so it does not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

// Copies only the exposed part of the image, and draws nothing new. While paints are tracked, it
// also takes the painted region off the unpainted one and queues a single check per window,
// however many of its views paint in the pass.
void CanvasWidget::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    // The image is opaque: copying it is the same as blending it, and cheaper.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QImage& img = view->Impl()->image;
    QRect r = e->rect();
    qreal dpr = img.devicePixelRatio();
    // The source rectangle is in the image's device pixels, the target in logical ones: at a ratio
    // of 2, an area at (10, 20) of 30 by 40 is read from (20, 40), 60 by 80.
    p.drawImage(r, img, QRect(qRound(r.x() * dpr), qRound(r.y() * dpr), qRound(r.width() * dpr), qRound(r.height() * dpr)));
    if (layer::gTrackPaints) {
        view->Impl()->unpainted -= e->region();
        if (BWindow* w = view->Window(); w && !w->Impl()->paintCheckQueued) {
            // After the whole repaint pass, which ends with the flush to the screen.
            w->Impl()->paintCheckQueued = true;
            // The token stands in for the pointer because the window may be gone when the queued
            // call runs; the lookup then finds nothing.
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

// Makes a new image only when the size or the screen's pixel ratio has changed, and fills it with
// the view colour; the old contents are lost, so callers follow up with a redraw.
void ViewImpl::EnsureImage(const BView* v)
{
    // BRect edges are inclusive: a view from 0 to 99 has a Width of 99 and covers 100 pixels.
    int w = static_cast<int>(v->Bounds().Width()) + 1;
    int h = static_cast<int>(v->Bounds().Height()) + 1;
    qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
    if (image.isNull() || image.width() != qRound(w * dpr) || image.height() != qRound(h * dpr)) {
        // A QPainter must end before the image it paints on is replaced.
        painter.reset();
        image = layer::make_image(w, h, dpr);
        image.fill(layer::qcolor(v->ViewColor()));
    }
}

// The widget and the image exist from the start, so a view can be drawn into before it has a
// window. be_plain_font must be set up by then.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags), fImpl(std::make_unique<ViewImpl>())
{
    fFont = *be_plain_font;
    fImpl->widget = new CanvasWidget(this);
    fImpl->widget->setGeometry(static_cast<int>(frame.left), static_cast<int>(frame.top),
                               static_cast<int>(frame.Width()) + 1, static_cast<int>(frame.Height()) + 1);
    fImpl->EnsureImage(this);
}

// Leaves the parent or window first, which detaches the whole subtree while its widgets still
// exist, then deletes the children, which the view owns.
BView::~BView()
{
    if (fParent)
        fParent->RemoveChild(this);
    else if (fWindow)
        fWindow->RemoveChild(this);
    // A copy, because each child's destructor calls RemoveChild on this view and so changes
    // fChildren.
    std::vector<BView*> kids = fChildren;
    for (BView* c : kids)
        delete c;
    // The children's widgets have been taken out of this one by now, so Qt does not delete them a
    // second time.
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

bool BView::IsFocus() const { return fWindow && fWindow->CurrentFocus() == this; }

// Takes ownership of the child. One that already has a parent or window is left where it is, so it
// must be removed there first.
void BView::AddChild(BView* child)
{
    if (!child || child->fParent || child->fWindow)
        return;
    child->fParent = this;
    fChildren.push_back(child);
    child->fImpl->widget->setParent(fImpl->widget);
    child->fImpl->widget->move(static_cast<int>(child->fFrame.left), static_cast<int>(child->fFrame.top));
    if (!child->fHidden)
        child->fImpl->widget->show();
    if (fWindow)
        child->AttachTo(fWindow);
}

// Hands ownership back to the caller: the child is detached and hidden but not deleted. Returns
// false if it is not a direct child.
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

// Searches depth first: a child and all below it come before the next sibling, and the first match
// wins.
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

// The window is set and the handler registered before the hook runs, so AttachedToWindow can
// already use both. Children follow, then a redraw is requested.
void BView::AttachTo(BWindow* window)
{
    fWindow = window;
    window->AddHandler(this);
    // The pixel ratio may differ now that the widget is inside a window.
    fImpl->EnsureImage(this);
    fNeedsRedraw = true;
    AttachedToWindow();
    for (BView* c : std::vector<BView*>(fChildren))
        c->AttachTo(window);
    Invalidate();
}

// Undoes AttachTo from the leaves up. The hook still sees Window(); only then does the window drop
// its focus and default button pointers to this view, and the view its window.
void BView::DetachFromWindow()
{
    for (BView* c : std::vector<BView*>(fChildren))
        c->DetachFromWindow();
    DetachedFromWindow();
    if (fWindow) {
        fWindow->ViewGone(this);
        fWindow->RemoveHandler(this);
    }
    fWindow = nullptr;
}

// The frame keeps its fraction while the widget goes to whole pixels. The image moves along
// unchanged, so no redraw is needed.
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
    // Without a parent, Qt would open the widget as a window of its own; AddChild shows it later.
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

void BView::SetNativeControl(void* qwidget)
{
    auto* w = static_cast<QWidget*>(qwidget);
    fImpl->native = w;
    w->setParent(fImpl->widget);
    w->setGeometry(0, 0, static_cast<int>(fFrame.Width()) + 1, static_cast<int>(fFrame.Height()) + 1);
    w->show();
}

namespace {
// Turns inclusive edges into a width and height: 0 to 9 becomes 10 pixels.
QRectF inclusive(BRect r) { return QRectF(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1); }
}  // namespace

void BView::FillRect(BRect rect, pattern p)
{
    rgb_color c = p == B_SOLID_LOW ? fLowColor : fHighColor;
    {
        fImpl->Painter().fillRect(inclusive(rect), layer::qcolor(c));
    }
    fImpl->Update(inclusive(rect).toAlignedRect());
    layer::record(this, {testing_seams::DrawOp::Fill, rect, {}, {}, {}, c, fPenSize});
}

void BView::StrokeRect(BRect rect, pattern p)
{
    rgb_color c = p == B_SOLID_LOW ? fLowColor : fHighColor;
    {
        QPainter& painter = fImpl->Painter();
        QPen pen(layer::qcolor(c));
        pen.setWidthF(fPenSize);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Half a pixel in puts the pen on pixel centres: for 0 to 9 the outline runs from 0.5 to
        // 9.5, and a pen of 1 covers exactly pixels 0 to 9.
        painter.drawRect(QRectF(rect.left + 0.5, rect.top + 0.5, rect.Width(), rect.Height()));
    }
    // Half the pen's width falls outside the rectangle, so the repainted area grows by the pen
    // size plus one, 2 pixels for a pen of 1.
    int m = static_cast<int>(fPenSize) + 1;
    fImpl->Update(inclusive(rect).toAlignedRect().adjusted(-m, -m, m, m));
    layer::record(this, {testing_seams::DrawOp::Stroke, rect, {}, {}, {}, c, fPenSize});
}

void BView::StrokeLine(BPoint a, BPoint b, pattern p)
{
    rgb_color c = p == B_SOLID_LOW ? fLowColor : fHighColor;
    {
        QPainter& painter = fImpl->Painter();
        QPen pen(layer::qcolor(c));
        pen.setWidthF(fPenSize);
        // Square caps reach half a pen beyond both ends, so the first and last pixels are covered
        // in full.
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(a.x + 0.5, a.y + 0.5), QPointF(b.x + 0.5, b.y + 0.5));
    }
    int m = static_cast<int>(fPenSize) + 1;
    // The ends may come in either order, so they are sorted to give a proper rectangle.
    fImpl->Update(QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)), QPointF(std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1))
                              .toAlignedRect()
                              .adjusted(-m, -m, m, m));
    layer::record(this, {testing_seams::DrawOp::Line, {}, a, b, {}, c, fPenSize});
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
    {
        QPainter& painter = fImpl->Painter();
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(layer::qcolor(fHighColor));
        layer::draw_text(painter, fFont, where.x, where.y, s);
    }
    // The box runs from the ascent above the baseline to the descent below, with 2 pixels to spare
    // on each side for glyphs that overhang their advance.
    QRectF area(where.x - 2, where.y - fm.ascent() * k - 2, layer::advance(fFont, s) * k + 4,
                (fm.ascent() + fm.descent()) * k + 4);
    fImpl->Update(area.toAlignedRect());
    layer::record(this, {testing_seams::DrawOp::Text, {}, where, {}, std::string(text, static_cast<size_t>(length)), fHighColor, fPenSize});
}

// One byte is decoded as UTF-8, so this is for ASCII characters.
void BView::DrawChar(char c, BPoint where) { DrawString(&c, 1, where); }

// Marks the view and, outside a dispatch, queues one update for the window. Further calls before
// it runs add only their marks; during a dispatch nothing is queued, as the window updates at its
// end.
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
    // Cleared before Draw, so that an Invalidate made while drawing is kept for the next pass.
    fNeedsRedraw = false;
    fImpl->EnsureImage(this);
    fImpl->log.clear();
    // Nothing may be painting on the image while it is filled, and Draw starts without leftover
    // painter settings.
    fImpl->painter.reset();
    fImpl->image.fill(layer::qcolor(fViewColor));
    fImpl->redrawing = true;  // one repaint of the whole view follows, not one per call
    Draw(Bounds());
    fImpl->redrawing = false;
    fImpl->Update();
}

// ---------------------------------------------------------------- BWindow

namespace {
std::string key_bytes(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return "\n";
    case Qt::Key_Space: return " ";
    case Qt::Key_Tab: return "\t";
    case Qt::Key_Backspace: return "\x08";
    case Qt::Key_Escape: return "\x1b";
    case Qt::Key_Left: return "\x1c";
    case Qt::Key_Right: return "\x1d";
    case Qt::Key_Up: return "\x1e";
    case Qt::Key_Down: return "\x1f";
    default: break;
    }
    // Empty for keys without text, such as Shift alone, which keyPressEvent then leaves to Qt.
    return e->text().toStdString();
}
}  // namespace

WindowWidget::WindowWidget(BWindow* w) : window(w)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void WindowWidget::keyPressEvent(QKeyEvent* e)
{
    std::string bytes = key_bytes(e);
    if (bytes.empty() || !window->CurrentFocus()) {
        QWidget::keyPressEvent(e);
        return;
    }
    BMessage m(B_KEY_DOWN);
    m.AddString("bytes", bytes.c_str());
    // Posted rather than handed over directly: the key goes to the view that has the focus when
    // the message is dispatched, in turn with the window's other messages.
    window->PostMessage(&m, window);
}

void WindowWidget::closeEvent(QCloseEvent* e)
{
    // Qt must not close the widget by itself; whether the window goes is settled by the message.
    e->ignore();
    if (!(window->Flags() & B_NOT_CLOSABLE))
        window->PostMessage(B_QUIT_REQUESTED);
}

BWindow::BWindow(BRect frame, const char* title, window_type, uint32 flags, uint32)
    : BLooper(title), fTitle(title), fFlags(flags), fWinImpl(std::make_unique<WindowImpl>())
{
    auto* w = new WindowWidget(this);
    fWinImpl->widget = w;
    // The customize hint turns off Qt's default set of title bar buttons, so only those named here
    // appear.
    Qt::WindowFlags wf = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint;
    if (!(flags & B_NOT_CLOSABLE))
        wf |= Qt::WindowCloseButtonHint;
    if (!(flags & B_NOT_ZOOMABLE) && !(flags & B_NOT_RESIZABLE))
        wf |= Qt::WindowMaximizeButtonHint;
    w->setWindowFlags(wf);
    w->setWindowTitle(QString::fromUtf8(title ? title : ""));
    w->setGeometry(static_cast<int>(frame.left), static_cast<int>(frame.top), static_cast<int>(frame.Width()) + 1,
                   static_cast<int>(frame.Height()) + 1);
    if (flags & B_NOT_RESIZABLE)
        w->setFixedSize(static_cast<int>(frame.Width()) + 1, static_cast<int>(frame.Height()) + 1);
    fWinImpl->pulse = new QTimer(w);
    fWinImpl->pulse->setTimerType(Qt::PreciseTimer);
    // The widget is the connection's context and the timer's parent, so both end with it.
    QObject::connect(fWinImpl->pulse, &QTimer::timeout, w, [this] { DeliverPulse(); });
}

BWindow::~BWindow()
{
    std::vector<BView*> kids = fChildren;
    // Views go before the window's widget; otherwise Qt would delete their widgets along with it
    // and the views would delete them again. The copy is needed because each view removes itself
    // from fChildren.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        delete *it;
    delete fWinImpl->widget;
    fWinImpl->widget = nullptr;
}

void BWindow::Show()
{
    fWinImpl->widget->show();
    fWinImpl->widget->raise();
    fWinImpl->widget->activateWindow();
    fWinImpl->widget->setFocus();
}

void BWindow::Hide() { fWinImpl->widget->hide(); }

bool BWindow::IsHidden() const { return !fWinImpl->widget->isVisible(); }

void BWindow::Activate(bool active)
{
    if (!active)
        return;
    fWinImpl->widget->raise();
    fWinImpl->widget->activateWindow();
}

bool BWindow::IsActive() const { return fWinImpl->widget->isActiveWindow(); }

void BWindow::Quit()
{
    fWinImpl->pulse->stop();
    fWinImpl->widget->hide();
    BLooper::Quit();
}

void BWindow::AddChild(BView* child)
{
    if (!child || child->fParent || child->fWindow)
        return;
    fChildren.push_back(child);
    child->fImpl->widget->setParent(fWinImpl->widget);
    if ((child->ResizingMode() & B_FOLLOW_LEFT_RIGHT) && child->Frame().Width() < Bounds().Width())
        child->fFrame.right = child->fFrame.left + Bounds().Width();
    // Sets the size as well as the position, since the width may just have changed; AttachTo then
    // fits the image to it.
    child->fImpl->widget->setGeometry(static_cast<int>(child->fFrame.left), static_cast<int>(child->fFrame.top),
                                      static_cast<int>(child->fFrame.Width()) + 1, static_cast<int>(child->fFrame.Height()) + 1);
    if (!child->fHidden)
        child->fImpl->widget->show();
    child->AttachTo(this);
}

bool BWindow::RemoveChild(BView* child)
{
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (it == fChildren.end())
        return false;
    fChildren.erase(it);
    child->DetachFromWindow();
    if (child->fImpl->widget) {
        child->fImpl->widget->hide();
        child->fImpl->widget->setParent(nullptr);
    }
    return true;
}

int32 BWindow::CountChildren() const { return static_cast<int32>(fChildren.size()); }

BView* BWindow::ChildAt(int32 index) const
{
    return index >= 0 && index < CountChildren() ? fChildren[static_cast<size_t>(index)] : nullptr;
}

BView* BWindow::FindView(const char* name) const
{
    for (BView* c : fChildren) {
        if (name && strcmp(c->Name(), name) == 0)
            return c;
        if (BView* v = c->FindView(name))
            return v;
    }
    return nullptr;
}

// Called while a view detaches, so that neither pointer outlives the view.
void BWindow::ViewGone(BView* view)
{
    if (fFocus == view)
        fFocus = nullptr;
    if (static_cast<BView*>(fDefaultButton) == view)
        fDefaultButton = nullptr;
}

BRect BWindow::Frame() const
{
    QRect g = fWinImpl->widget->geometry();
    return BRect(g.x(), g.y(), g.x() + g.width() - 1, g.y() + g.height() - 1);
}

BRect BWindow::Bounds() const
{
    QRect g = fWinImpl->widget->geometry();
    return BRect(0, 0, g.width() - 1, g.height() - 1);
}

void BWindow::MoveTo(float x, float y)
{
    QRect g = fWinImpl->widget->geometry();
    fWinImpl->widget->setGeometry(static_cast<int>(x), static_cast<int>(y), g.width(), g.height());
}

void BWindow::ResizeTo(float width, float height)
{
    int w = static_cast<int>(width) + 1, h = static_cast<int>(height) + 1;
    // A fixed size is both minimum and maximum, so a plain resize would have no effect.
    if (fFlags & B_NOT_RESIZABLE)
        fWinImpl->widget->setFixedSize(w, h);
    else
        fWinImpl->widget->resize(w, h);
    for (BView* c : fChildren)
        if (c->ResizingMode() & B_FOLLOW_LEFT_RIGHT)
            c->ResizeTo(width - c->Frame().left, c->Frame().Height());
}

void BWindow::SetTitle(const char* title)
{
    fTitle = title;
    fWinImpl->widget->setWindowTitle(QString::fromUtf8(title ? title : ""));
}

// The rate is in microseconds, the timer in milliseconds: 50000 gives 50, and 500 is raised from 0
// to 1. In test mode the rate is only stored.
void BWindow::SetPulseRate(bigtime_t rate)
{
    fPulseRate = rate;
    if (layer::test_mode())
        return;
    if (rate <= 0) {
        fWinImpl->pulse->stop();
        return;
    }
    int ms = static_cast<int>(std::max<bigtime_t>(1, rate / 1000));
    // Setting the same rate again leaves the timer running, so repeated calls do not put off the
    // next pulse.
    if (!fWinImpl->pulse->isActive() || fWinImpl->pulse->interval() != ms)
        fWinImpl->pulse->start(ms);
}

void BWindow::SetDefaultButton(BButton* button)
{
    if (fDefaultButton == button)
        return;
    if (fDefaultButton)
        fDefaultButton->MakeDefault(false);
    // Stored before MakeDefault, so a call back into this method with the same button returns at
    // the first check.
    fDefaultButton = button;
    if (button && !button->IsDefault())
        button->MakeDefault(true);
}

std::vector<uint64> BWindow::TreeOrder() const
{
    // Tokens, not pointers: a view that a hook deletes is then simply not found.
    std::vector<uint64> order;
    order.reserve(32);
    // A lambda cannot name itself, so it is passed in as its own argument. Parents come before
    // their children.
    auto walk = [&order](auto& self, const std::vector<BView*>& views) -> void {
        for (const BView* v : views) {
            order.push_back(v->Token());
            self(self, v->fChildren);
        }
    };
    walk(walk, fChildren);
    return order;
}

// Drawing may invalidate further views, which the next pass picks up. Three passes at most keep a
// view that invalidates itself in Draw from looping forever; what is left waits for the next call.
void BWindow::UpdateIfNeeded()
{
    // Runs after every dispatch; most of them invalidated nothing.
    for (int pass = 0; pass < 3 && fWinImpl->invalidated; ++pass) {
        fWinImpl->invalidated = false;
        for (uint64 t : TreeOrder()) {
            // Tokens are never reused: what a view's token finds is that view.
            auto* v = static_cast<BView*>(BHandler::FromToken(t));
            if (v && v->Window() == this && v->NeedsRedraw())
                v->Redraw();
        }
    }
}

void BWindow::DeliverPulse()
{
    if (IsDispatching())
        return;  // held while a box of this window is open
    layer::run_in_turn(this, [this] {
        for (uint64 t : TreeOrder()) {
            auto* v = static_cast<BView*>(BHandler::FromToken(t));
            // Checked just before each call, because an earlier view's Pulse may have moved this
            // one to another window or changed its flags.
            if (v && v->Window() == this && (v->Flags() & B_PULSE_NEEDED))
                v->Pulse();
        }
    });
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target)
{
    if (message->what == B_KEY_DOWN && target == this) {
        const char* bytes = nullptr;
        if (fFocus && message->FindString("bytes", &bytes) == B_OK && bytes && *bytes)
            fFocus->KeyDown(bytes, static_cast<int32>(strlen(bytes)));
        // Key messages to the window end here even when no view has the focus.
        return;
    }
    BLooper::DispatchMessage(message, target);
}
