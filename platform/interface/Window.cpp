#include "platform/interface/Window.h"
#include "platform/input/InputImpl.h"
#include "platform/input/Keyboard.h"
#include "platform/interface/Controls.h"
#include "platform/interface/Menu.h"
#include "platform/interface/TextCache.h"
#include "platform/interface/View.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/ViewImpl.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {
std::string key_bytes(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return "\n";
    case Qt::Key_Space:
        return " ";
    case Qt::Key_Tab:
        return "\t";
    case Qt::Key_Backspace:
        return "\x08";
    case Qt::Key_Escape:
        return "\x1b";
    case Qt::Key_Left:
        return "\x1c";
    case Qt::Key_Right:
        return "\x1d";
    case Qt::Key_Up:
        return "\x1e";
    case Qt::Key_Down:
        return "\x1f";
    default:
        break;
    }
    return e->text().toStdString();
}

// A key held with others: no key of its own.
bool is_modifier_key(int key) {
    switch (key) {
    case 0:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// The fields every key message carries besides its bytes: when it was read (system_time),
// the modifiers held (Num Lock where the desktop tells it), the physical key's code (0 where
// the desktop gives none), and whether it is a repeat.
void add_key_fields(BMessage& m, QKeyEvent* e) {
    Qt::KeyboardModifiers q = e->modifiers();
    int32 mods = 0;
    if (q & Qt::ShiftModifier)
        mods |= B_SHIFT_KEY;
    if (q & Qt::ControlModifier)
        mods |= B_CONTROL_KEY;
    if (q & Qt::AltModifier)
        mods |= B_OPTION_KEY;
    if (q & Qt::KeypadModifier)
        mods |= B_KEYPAD_KEY;
    if (num_lock_state(e->nativeModifiers()) == 1)
        mods |= B_NUM_LOCK;
    m.AddInt64("when", system_time());
    m.AddInt32("modifiers", mods);
    // The physical key, the same for its press and release whatever they read.
    m.AddInt32("code", static_cast<int32>(e->nativeScanCode()));
    if (e->isAutoRepeat())
        m.AddBool("repeat", true);
}
} // namespace

WindowWidget::WindowWidget(BWindow* w) : window(w) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void WindowWidget::keyPressEvent(QKeyEvent* e) {
    if (window->Impl()->fullScreenKeys && !(e->modifiers() & ~Qt::KeypadModifier)) {
        if (e->key() == Qt::Key_F11) {
            window->SetFullScreen(!window->IsFullScreen());
            return;
        }
        if (e->key() == Qt::Key_Escape && window->IsFullScreen()) {
            window->SetFullScreen(false);
            return;
        }
    }
    std::string bytes = key_bytes(e);
    if (bytes.empty() || !window->CurrentFocus()) {
        if (bytes.empty() && window->CurrentFocus() && !is_modifier_key(e->key()) &&
            !e->isAutoRepeat()) {
            // For a window that wants to tell such a key (a key setup); others drop it.
            BMessage m(B_UNMAPPED_KEY_DOWN);
            m.AddInt32("key", e->key());
            add_key_fields(m, e);
            window->PostMessage(&m, window);
        }
        QWidget::keyPressEvent(e);
        return;
    }
    BMessage m(B_KEY_DOWN);
    m.AddString("bytes", bytes.c_str());
    add_key_fields(m, e);
    // Keys of one keyboard report share the desktop's timestamp: they go in a random order.
    layer::post_key(window, m,
                    e->isAutoRepeat() ? 0
                                      : layer::key_batch(layer::kKeyboardSource, e->timestamp()));
}

void WindowWidget::keyReleaseEvent(QKeyEvent* e) {
    std::string bytes = key_bytes(e);
    if (bytes.empty() || e->isAutoRepeat() || !window->CurrentFocus()) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    BMessage m(B_KEY_UP);
    m.AddString("bytes", bytes.c_str());
    add_key_fields(m, e);
    window->PostMessage(&m, window);
}

void WindowWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The window manager made it full screen (or gave it back): the views follow.
    if (window->Impl()->fullScreen)
        window->Relayout();
}

void WindowWidget::paintEvent(QPaintEvent* e) {
    // In full screen the bars beside the game are black (painted here: a black palette
    // would pass on to the menu bar and its menus).
    if (window->Impl()->fullScreen)
        QPainter(this).fillRect(e->rect(), Qt::black);
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    e->ignore();
    window->PostMessage(window->Flags() & B_NOT_CLOSABLE ? B_CLOSE_ATTEMPTED : B_QUIT_REQUESTED);
}

namespace {
// A window coordinate as Qt takes it: X keeps them in 16 bits, so nothing beyond is on any
// screen, and a window must fit inside with its size. A value that is not a number goes to 0.
int coord(float v) {
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -30000.0f, 30000.0f));
}

// A size in pixels from an inclusive extent; a reversed frame has the smallest size.
int extent(float v) {
    return std::max(coord(v), 0) + 1;
}
} // namespace

BWindow::BWindow(BRect frame, const char* title, window_type, uint32 flags, uint32)
    : BLooper(title), fTitle(title), fFlags(flags), fWinImpl(std::make_unique<WindowImpl>()) {
    auto* w = new WindowWidget(this);
    fWinImpl->widget = w;
    Qt::WindowFlags wf = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (!(flags & B_NOT_MINIMIZABLE))
        wf |= Qt::WindowMinimizeButtonHint;
    if (!(flags & B_NOT_CLOSABLE))
        wf |= Qt::WindowCloseButtonHint;
    if (!(flags & B_NOT_ZOOMABLE) && !(flags & B_NOT_RESIZABLE))
        wf |= Qt::WindowMaximizeButtonHint;
    w->setWindowFlags(wf);
    w->setWindowTitle(QString::fromUtf8(title ? title : ""));
    w->setGeometry(coord(frame.left), coord(frame.top), extent(frame.Width()),
                   extent(frame.Height()));
    if (flags & B_NOT_RESIZABLE)
        w->setFixedSize(extent(frame.Width()), extent(frame.Height()));
    fWinImpl->logical = QSize(extent(frame.Width()), extent(frame.Height()));
    // The root view holds the window's views; it draws nothing, the window shows through.
    fRoot = new BView(Bounds(), "root", B_FOLLOW_ALL_SIDES, 0);
    fRoot->fImpl->root = true;
    fRoot->fImpl->widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    fRoot->fImpl->widget->setParent(w);
    fRoot->fImpl->widget->show();
    fRoot->fWindow = this;
    fRoot->fNeedsRedraw = false;
    fRoot->Place();
    fWinImpl->pulse = new QTimer(w);
    fWinImpl->pulse->setTimerType(Qt::PreciseTimer);
    QObject::connect(fWinImpl->pulse, &QTimer::timeout, w, [this] { DeliverPulse(); });
}

BWindow::~BWindow() {
    std::vector<BView*> kids = fRoot->fChildren;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        delete *it;
    delete fRoot;
    delete fWinImpl->widget;
    fWinImpl->widget = nullptr;
}

void BWindow::Show() {
    fWinImpl->widget->show();
    fWinImpl->widget->raise();
    fWinImpl->widget->activateWindow();
    fWinImpl->widget->setFocus();
}

void BWindow::Hide() {
    fWinImpl->widget->hide();
}

bool BWindow::IsHidden() const {
    return !fWinImpl->widget->isVisible();
}

void BWindow::Activate(bool active) {
    if (!active)
        return;
    QWidget* w = fWinImpl->widget;
    // A minimised window comes back first: raising an icon shows nothing.
    if (w->isMinimized())
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    w->activateWindow();
}

bool BWindow::IsActive() const {
    return fWinImpl->widget->isActiveWindow();
}

void BWindow::Quit() {
    fWinImpl->pulse->stop();
    fWinImpl->widget->hide();
    BLooper::Quit();
}

void BWindow::AddChild(BView* child) {
    fRoot->AddChild(child);
}

bool BWindow::RemoveChild(BView* child) {
    return fRoot->RemoveChild(child);
}

int32 BWindow::CountChildren() const {
    return fRoot->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const {
    return fRoot->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const {
    return fRoot->FindView(name);
}

void BWindow::ViewGone(BView* view) {
    if (fWinImpl->menuBar == view)
        fWinImpl->menuBar = nullptr;
    if (fFocus == view)
        fFocus = nullptr;
    if (static_cast<BView*>(fDefaultButton) == view)
        fDefaultButton = nullptr;
}

BRect BWindow::Frame() const {
    // On the screen, at its scale; in full screen, where the window goes back to.
    QRect g = fWinImpl->fullScreen ? fWinImpl->windowed : fWinImpl->widget->geometry();
    return BRect(g.x(), g.y(), g.x() + g.width() - 1, g.y() + g.height() - 1);
}

BRect BWindow::Bounds() const {
    QSize size = fWinImpl->logical;
    return BRect(0, 0, size.width() - 1, size.height() - 1);
}

void BWindow::MoveTo(float x, float y) {
    if (fWinImpl->fullScreen) {
        fWinImpl->windowed.moveTo(coord(x), coord(y));
        return;
    }
    QRect g = fWinImpl->widget->geometry();
    fWinImpl->widget->setGeometry(coord(x), coord(y), g.width(), g.height());
}

void BWindow::ResizeTo(float width, float height) {
    fWinImpl->logical = QSize(static_cast<int>(width) + 1, static_cast<int>(height) + 1);
    fRoot->fFrame = Bounds();
    for (BView* c : fRoot->fChildren)
        if (c->ResizingMode() & B_FOLLOW_LEFT_RIGHT)
            c->ResizeTo(width - c->Frame().left, c->Frame().Height());
    Relayout();
}

void BWindow::Relayout() {
    WindowImpl* wi = fWinImpl.get();
    QWidget* w = wi->widget;
    BView* bar = wi->menuBar;
    int barBottom = bar ? static_cast<int>(bar->Frame().bottom) + 1 : 0;
    layer::Mapping map;
    map.from = QPointF(0, barBottom);
    if (wi->fullScreen) {
        // What the window manager gave, or the screen it is to fill.
        QSize screen = w->size();
        if (!w->isFullScreen() && w->screen())
            screen = w->screen()->geometry().size();
        qreal areaHeight = std::max(1, wi->logical.height() - barBottom);
        map.scale =
            std::min(screen.width() / qreal(wi->logical.width()), screen.height() / areaHeight);
        int gw = qRound(wi->logical.width() * map.scale), gh = qRound(areaHeight * map.scale);
        map.to = QPoint((screen.width() - gw) / 2, (screen.height() - gh) / 2);
    } else {
        map.scale = wi->windowedScale;
        map.to = QPoint(0, barBottom);
        QSize size(map.X(wi->logical.width()), map.Y(wi->logical.height()));
        if (fFlags & B_NOT_RESIZABLE)
            w->setFixedSize(size);
        else
            w->resize(size);
    }
    wi->map = map;
    if (bar)
        bar->Impl()->widget->setVisible(!wi->fullScreen && !bar->IsHidden());
    fRoot->Place();
}

void BWindow::SetScale(float scale) {
    if (!(scale >= 0.25f && scale <= 8.0f))
        return;
    fWinImpl->windowedScale = scale;
    if (!fWinImpl->fullScreen)
        Relayout();
}

float BWindow::Scale() const {
    return static_cast<float>(fWinImpl->map.scale);
}

void BWindow::SetFullScreen(bool fullScreen) {
    WindowImpl* wi = fWinImpl.get();
    if (wi->fullScreen == fullScreen)
        return;
    QWidget* w = wi->widget;
    if (fullScreen) {
        wi->windowed = w->geometry();
        wi->fullScreen = true;
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        Relayout();
        w->showFullScreen();
    } else {
        wi->fullScreen = false;
        w->showNormal();
        Relayout();
        w->setGeometry(QRect(wi->windowed.topLeft(), w->size()));
    }
}

bool BWindow::IsFullScreen() const {
    return fWinImpl->fullScreen;
}

void BWindow::SetFullScreenKeys(bool on) {
    fWinImpl->fullScreenKeys = on;
}

void BWindow::SetTitle(const char* title) {
    fTitle = title;
    fWinImpl->widget->setWindowTitle(QString::fromUtf8(title ? title : ""));
}

void BWindow::SetPulseRate(bigtime_t rate) {
    fPulseRate = rate;
    if (layer::overrides().manualPulses)
        return;
    if (rate <= 0) {
        fWinImpl->pulse->stop();
        return;
    }
    int ms = static_cast<int>(std::max<bigtime_t>(1, rate / 1000));
    if (!fWinImpl->pulse->isActive() || fWinImpl->pulse->interval() != ms)
        fWinImpl->pulse->start(ms);
}

void BWindow::SetDefaultButton(BButton* button) {
    if (fDefaultButton == button)
        return;
    if (fDefaultButton)
        fDefaultButton->MakeDefault(false);
    fDefaultButton = button;
    if (button && !button->IsDefault())
        button->MakeDefault(true);
}

std::shared_ptr<const std::vector<uint64>> BWindow::TreeOrder() const {
    // Walked at every pulse and dispatch, and changed only when views come or go.
    WindowImpl* wi = fWinImpl.get();
    if (wi->treeOrder && wi->treeOrderVersion == layer::view_tree_version())
        return wi->treeOrder;
    // Tokens, not pointers: a view that a hook deletes is then simply not found.
    auto order = std::make_shared<std::vector<uint64>>();
    order->reserve(32);
    auto walk = [&order](auto& self, const std::vector<BView*>& views) -> void {
        for (const BView* v : views) {
            order->push_back(v->Token());
            self(self, v->fChildren);
        }
    };
    walk(walk, fRoot->fChildren);
    wi->treeOrder = order;
    wi->treeOrderVersion = layer::view_tree_version();
    return order;
}

void BWindow::UpdateIfNeeded() {
    // Runs after every dispatch; most of them invalidated nothing.
    for (int pass = 0; pass < 3 && fWinImpl->invalidated; ++pass) {
        fWinImpl->invalidated = false;
        const auto order = TreeOrder(); // held: a hook may change the tree
        for (uint64 t : *order) {
            // Tokens are never reused: what a view's token finds is that view.
            auto* v = static_cast<BView*>(BHandler::FromToken(t));
            if (v && v->Window() == this && v->NeedsRedraw())
                v->Redraw();
        }
    }
    layer::paint_pending(this);
}

void BWindow::DeliverPulse() {
    if (IsDispatching())
        return; // held while a box of this window is open
    layer::run_in_turn(this, [this] {
        const auto order = TreeOrder(); // held: a hook may change the tree
        for (uint64 t : *order) {
            auto* v = static_cast<BView*>(BHandler::FromToken(t));
            if (v && v->Window() == this && (v->Flags() & B_PULSE_NEEDED))
                v->Pulse();
        }
    });
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target) {
    if ((message->what == B_KEY_DOWN || message->what == B_KEY_UP) && target == this) {
        const char* bytes = nullptr;
        if (fFocus && message->FindString("bytes", &bytes) == B_OK && bytes && *bytes) {
            if (message->what == B_KEY_DOWN) {
                if (layer::key_down_hook())
                    layer::key_down_hook()(bytes);
                if (layer::overrides().keyHandled)
                    layer::overrides().keyHandled(this, bytes);
                fFocus->KeyDown(bytes, static_cast<int32>(strlen(bytes)));
            } else {
                fFocus->KeyUp(bytes, static_cast<int32>(strlen(bytes)));
            }
        }
        return;
    }
    if (message->what == B_UNMAPPED_KEY_DOWN && target == this)
        return; // a window that tells such keys handles them before
    BLooper::DispatchMessage(message, target);
}

bool layer::tracking_paints() {
    return static_cast<bool>(overrides().painted);
}

void layer::check_painted(BWindow* window) {
    WindowImpl* wi = window->Impl();
    QWindow* handle = wi->widget->windowHandle();
    if (!overrides().painted || !handle || !handle->isExposed() || wi->updateScheduled ||
        window->IsDispatching() || window->CountQueuedMessages() > 0)
        return;
    const auto order = window->TreeOrder(); // held: a hook may change the tree
    for (uint64 t : *order) {
        auto* v = static_cast<BView*>(BHandler::FromToken(t));
        if (!v)
            continue;
        ViewImpl* vi = v->Impl();
        if (v->NeedsRedraw() || !vi->asking.isEmpty())
            return;
        // A native control paints itself; a covered part of a view is never painted.
        if (!vi->native && vi->widget->isVisible() &&
            !vi->unpainted.intersected(vi->widget->visibleRegion()).isEmpty())
            return;
    }
    auto hook = overrides().painted; // the hook may replace itself
    hook(window);
}
