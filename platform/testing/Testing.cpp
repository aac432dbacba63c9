#include "platform/testing/Testing.h"
#include "platform/app/Messenger.h"
#include "platform/input/Controllers.h"
#include "platform/input/InputImpl.h"
#include "platform/interface/Menu.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/Overrides.h"
#include "platform/internal/ViewImpl.h"

#include "platform/input/SdlApi.h"
#include <map>

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>
#include <deque>

namespace {
// Filled by the wrapper that SetAlertResponder installs. Changing the responder does not empty it,
// so a test that counts boxes from zero has to clear it through RecordedAlerts().
std::vector<testing_seams::AlertRecord> gAlerts;
} // namespace

namespace testing_seams {

void EnableTestMode() {
    layer::Overrides& o = layer::overrides();
    o.manualPulses = true;
    o.isolated = true;
    o.hiddenPanels = true;
    o.drawLog = true;
    o.soundPlayed = [](const char* name) {
        // A long soak of battles must not grow the record without end: the oldest go.
        std::vector<std::string>& sounds = RecordedSounds();
        // At 256 names the oldest 128 go before the new one is added, which leaves 129. Dropping
        // half at once keeps the shifting rare, but an index into the record does not stay with
        // the same sound.
        if (sounds.size() >= 256)
            sounds.erase(sounds.begin(), sounds.begin() + 128);
        sounds.emplace_back(name);
    };
}

std::vector<std::string>& RecordedSounds() {
    static std::vector<std::string> sounds;
    return sounds;
}

void UseRealSound() {
    layer::overrides().soundPlayed = nullptr;
}

bool TestModeActive() {
    // One of the switches set by EnableTestMode stands for the whole mode.
    return layer::overrides().manualPulses;
}

void DeliverPulse(BWindow* window) {
    // The pulse may end with the window deleted. The messenger can tell, while the bare pointer
    // cannot be tested.
    BMessenger alive(window);
    window->DeliverPulse();
    if (alive.IsValid())
        DrainMessages(window);
}

void DrainMessages(BLooper* looper) {
    BMessenger alive(looper);
    // The bound stops a looper that posts to itself with every message from hanging the test. When
    // it is reached, messages are left in the queue and no redraw is done.
    for (int guard = 0; guard < 100000 && alive.IsValid(); ++guard) {
        if (looper->CountQueuedMessages() == 0) {
            // A window is redrawn only once its queue is empty, and not from inside its own
            // dispatch.
            if (auto* w = dynamic_cast<BWindow*>(looper); w && !w->IsDispatching())
                w->UpdateIfNeeded();
            return;
        }
        if (!looper->CanDispatchNow())
            return; // busy, or held back until a window's box closes
        looper->DrainQueue();
        if (!alive.IsValid())
            return;
    }
}

void DrainAll() {
    // Each round lists the loopers afresh, since draining one may make, delete or fill others. It
    // ends after a round that found nothing to drain, or after 1000 rounds.
    for (int round = 0; round < 1000; ++round) {
        bool any = false;
        // Loopers may go while others are drained: hold them by messenger, not pointer.
        std::vector<BMessenger> all;
        for (BLooper* l : layer::loopers())
            all.emplace_back(l);
        for (const BMessenger& m : all) {
            BLooper* l = nullptr;
            m.Target(&l);
            if (!l)
                continue;
            // A looper in the midst of a dispatch is passed over without setting `any`. Otherwise
            // a call from inside a handler would see that looper's waiting messages in every round
            // and go on to the limit.
            if (l->CountQueuedMessages() > 0 && !l->IsDispatching()) {
                any = true;
                DrainMessages(l);
            } else if (auto* w = dynamic_cast<BWindow*>(l); w && !w->IsDispatching()) {
                w->UpdateIfNeeded();
            }
        }
        if (!any)
            return;
    }
}

void SetAlertResponder(AlertResponder responder) {
    if (!responder) {
        layer::overrides().answerBox = nullptr;
        return;
    }
    // The box is recorded before the responder runs, so a responder already finds it as the last
    // entry of RecordedAlerts().
    layer::overrides().answerBox = [responder = std::move(responder)](const AlertRecord& box) {
        gAlerts.push_back(box);
        return responder(box);
    };
}

void UseStderrResponder() {
    SetAlertResponder([](const AlertRecord& r) {
        fprintf(stderr, "%s\n", r.text.c_str());
        return 0;
    });
}

std::vector<AlertRecord>& RecordedAlerts() {
    return gAlerts;
}

void AnswerAlerts(std::vector<int32> answers) {
    // std::function copies its callable, so the queue is shared: an answer used through one copy
    // is gone for all of them. Answers {2, 1} give 2, then 1, then 0 for each further box.
    auto queue = std::make_shared<std::deque<int32>>(answers.begin(), answers.end());
    SetAlertResponder([queue](const AlertRecord&) {
        if (queue->empty())
            return 0;
        int32 a = queue->front();
        queue->pop_front();
        return a;
    });
}

const std::vector<DrawOp>& DrawLog(BView* view) {
    return view->Impl()->log;
}

const std::vector<DrawOp>& PreparedLog(BView* view) {
    return view->Impl()->prepared;
}

void ClearDrawLog(BView* view) {
    view->Impl()->log.clear();
}

std::vector<std::string> DrawnTexts(BView* view) {
    std::vector<std::string> out;
    for (const auto& op : view->Impl()->log)
        if (op.kind == DrawOp::Text)
            out.push_back(op.text);
    return out;
}

void KeepRepaints(BView* view) {
    view->Impl()->keepUpdates = true;
    // Rectangles from an earlier recording are dropped, so the first TakeRepaints tells only of
    // what came after this call.
    view->Impl()->updates.clear();
}

std::vector<BRect> TakeRepaints(BView* view) {
    ViewImpl* vi = view->Impl();
    vi->PaintPending(); // a fill asks for its repaint as it is painted
    std::vector<BRect> out;
    // QRect's right() and bottom() name the last pixel inside, as the BRect edges here do: 10 by 5
    // pixels at the origin become (0, 0, 9, 4).
    for (const QRect& r : vi->updates)
        out.emplace_back(r.left(), r.top(), r.right(), r.bottom());
    vi->updates.clear();
    return out;
}

rgb_color PixelAt(BView* view, int x, int y) {
    const QImage& img = view->Impl()->Image();
    // The point is given in the view's units and the image may be denser. At a ratio of 2, the
    // point (3, 4) reads image pixel (6, 8).
    qreal dpr = img.devicePixelRatio();
    QColor c = img.pixelColor(qRound(x * dpr), qRound(y * dpr));
    return rgb_color{static_cast<uint8>(c.red()), static_cast<uint8>(c.green()),
                     static_cast<uint8>(c.blue()), static_cast<uint8>(c.alpha())};
}

bool SaveViewImage(BView* view, const char* path) {
    return view->Impl()->Image().save(QString::fromUtf8(path), "PNG");
}

// The window as composed on screen, over black; or only a region of it repainted, over
// another colour.
static QImage window_picture(BWindow* window, const QRegion& only = QRegion(),
                             QColor under = Qt::black) {
    // Drawing still pending is brought in first, or the picture would show the window before its
    // latest change.
    window->UpdateIfNeeded();
    QWidget* w = window->Impl()->widget;
    QImage img(w->size(), QImage::Format_RGB32);
    img.fill(under);
    // render() puts the region's top left corner at the given offset, so passing that same corner
    // keeps each pixel in its own place. An empty region means the whole widget. For a partial
    // repaint the window background is left out, so that `under` stays visible wherever no view
    // paints.
    w->render(&img, only.boundingRect().topLeft(), only,
              only.isEmpty() ? QWidget::DrawWindowBackground | QWidget::DrawChildren
                             : QWidget::RenderFlags(QWidget::DrawChildren));
    return img;
}

// Alpha is fixed at 255 because the window pictures have no alpha channel.
static rgb_color opaque_rgb(const QColor& c) {
    return rgb_color{static_cast<uint8>(c.red()), static_cast<uint8>(c.green()),
                     static_cast<uint8>(c.blue()), 255};
}

bool SaveWindowImage(BWindow* window, const char* path) {
    return window_picture(window).save(QString::fromUtf8(path), "PNG");
}

rgb_color WindowPixelAt(BWindow* window, int x, int y) {
    return opaque_rgb(window_picture(window).pixelColor(x, y));
}

std::vector<rgb_color> RepaintedWindowPixels(BWindow* window, const std::vector<BRect>& rects) {
    QRegion region;
    // The QRect made of two points includes both corners, like the BRect: left 2 and right 4 cover
    // three columns. Fractions are cut off.
    for (const BRect& r : rects)
        region += QRect(QPoint(static_cast<int>(r.left), static_cast<int>(r.top)),
                        QPoint(static_cast<int>(r.right), static_cast<int>(r.bottom)));
    const QImage img = window_picture(window, region, Qt::magenta);
    std::vector<rgb_color> pixels;
    pixels.reserve(static_cast<size_t>(img.width()) * static_cast<size_t>(img.height()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            pixels.push_back(opaque_rgb(img.pixelColor(x, y)));
    return pixels;
}

bool HoldsImage(BView* view) {
    return !view->Impl()->image.isNull();
}

// sendEvent runs the handlers before it returns, so the press has been dealt with by the time the
// release is made.
static void send(BWindow* window, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(window->Impl()->widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(window->Impl()->widget, &release);
}

void SendKey(BWindow* window, Key key) {
    switch (key) {
    case Key::Return:
        send(window, Qt::Key_Return, "\r");
        break;
    case Key::Enter:
        send(window, Qt::Key_Enter, "\r");
        break;
    case Key::Space:
        send(window, Qt::Key_Space, " ");
        break;
    case Key::Tab:
        send(window, Qt::Key_Tab, "\t");
        break;
    case Key::Backspace:
        send(window, Qt::Key_Backspace, "\x08");
        break;
    case Key::Escape:
        send(window, Qt::Key_Escape, "\x1b");
        break;
    case Key::Left:
        send(window, Qt::Key_Left, "");
        break;
    case Key::Right:
        send(window, Qt::Key_Right, "");
        break;
    case Key::Up:
        send(window, Qt::Key_Up, "");
        break;
    case Key::Down:
        send(window, Qt::Key_Down, "");
        break;
    case Key::F1:
        send(window, Qt::Key_F1, "");
        break;
    }
}

void SendText(BWindow* window, const char* text) {
    QString s = QString::fromUtf8(text ? text : "");
    for (QChar c : s) {
        // Qt's key codes for Latin letters are those of the capitals, so "a" goes out with the
        // code of "A" and the text "a", and no Shift is reported for either case. The loop goes by
        // UTF-16 units, so a character outside the basic plane becomes two keys.
        int key = c.toUpper().unicode();
        send(window, key, QString(c));
    }
}

std::string QtText(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

void RequestClose(BWindow* window) {
    window->Impl()->widget->close();
}

void SetInputFolder(const char* path) {
    layer::overrides().inputFolder = path ? path : "";
}

bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout) {
    bigtime_t end = system_time() + timeout;
    // The condition is tested before the deadline, so it is tested at least once even with a
    // timeout of 0, and one that has just come true counts although the time is up.
    while (!condition()) {
        if (system_time() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void RunEventsFor(bigtime_t time) {
    bigtime_t end = system_time() + time;
    while (system_time() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void SetAppDirectory(const char* path) {
    layer::overrides().appDirectory = path ? path : "";
}
void SetScreenFrame(BRect frame) {
    // Emptied in either case: an invalid frame leaves the list empty, and a valid one replaces all
    // the frames set before.
    layer::overrides().screenFrames.clear();
    if (frame.IsValid())
        layer::overrides().screenFrames.push_back(frame);
}

void SetScreenFrames(const std::vector<BRect>& frames) {
    layer::overrides().screenFrames = frames;
}
void SetBeforeReplaceHook(std::function<void()> hook) {
    layer::overrides().beforeReplace = std::move(hook);
}
void SetAfterMappingHook(std::function<void()> hook) {
    layer::overrides().afterMapping = std::move(hook);
}
void AllowFileMapping(bool allow) {
    layer::overrides().noMapping = !allow;
}

namespace {
// The instance number stays with a joystick while it is attached, whereas its device index shifts
// as others come and go. That is why the instance is what is kept.
struct VirtualPad {
    SDL_JoystickID instance;
    SDL_Joystick* joystick;
};
std::map<int, VirtualPad>& virtual_pads() {
    static std::map<int, VirtualPad> pads;
    return pads;
}
} // namespace

int AttachVirtualPad(bool gameController, const char* name) {
    if (!layer::open_controllers_now())
        return -1;
    SDL_VirtualJoystickDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.name = name;
    if (gameController) {
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        // Indexes 0 to 14, which takes in every PadButton value; the highest is kPadDown, 12.
        desc.nbuttons = 15;
    } else {
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 2;
        desc.nbuttons = 5;
        desc.nhats = 1;
    }
    // This is a device index, good only until the set of joysticks changes, so the joystick is
    // opened with it at once.
    int index = layer::sdl()->SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        return -1;
    SDL_Joystick* j = layer::sdl()->SDL_JoystickOpen(index);
    if (!j)
        return -1;
    // Handles start at 1 and are not used again, so the handle of a detached pad finds nothing in
    // the map and the setters below ignore it.
    static int next = 0;
    int handle = ++next;
    virtual_pads()[handle] = {layer::sdl()->SDL_JoystickInstanceID(j), j};
    return handle;
}

void DetachVirtualPad(int pad) {
    auto it = virtual_pads().find(pad);
    if (it == virtual_pads().end())
        return;
    // The device index is looked up again by instance number, since the one from attaching may
    // have shifted.
    for (int i = 0; i < layer::sdl()->SDL_NumJoysticks(); ++i)
        if (layer::sdl()->SDL_JoystickGetDeviceInstanceID(i) == it->second.instance)
            layer::sdl()->SDL_JoystickDetachVirtual(i);
    layer::sdl()->SDL_JoystickClose(it->second.joystick);
    virtual_pads().erase(it);
}

void SetPadButton(int pad, int button, bool down) {
    auto it = virtual_pads().find(pad);
    if (it != virtual_pads().end())
        layer::sdl()->SDL_JoystickSetVirtualButton(it->second.joystick, button, down ? 1 : 0);
}

// The value has to fit a signed 16-bit number, -32768 to 32767; the cast does not clamp it.
void SetPadAxis(int pad, int axis, int value) {
    auto it = virtual_pads().find(pad);
    if (it != virtual_pads().end())
        layer::sdl()->SDL_JoystickSetVirtualAxis(it->second.joystick, axis,
                                                 static_cast<Sint16>(value));
}

void SetPadHat(int pad, int value) {
    auto it = virtual_pads().find(pad);
    if (it != virtual_pads().end())
        layer::sdl()->SDL_JoystickSetVirtualHat(it->second.joystick, 0, static_cast<Uint8>(value));
}

void PumpControllers() {
    BControllers::Default().Pump();
}

void ScriptTies(std::vector<uint32> values) {
    layer::script_ties(std::vector<uint32_t>(values.begin(), values.end()));
}

void SendKeyAt(BWindow* window, char c, uint64 timestamp, uint32 modifiers, bool release) {
    Qt::KeyboardModifiers mods;
    if (modifiers & B_SHIFT_KEY)
        mods |= Qt::ShiftModifier;
    if (modifiers & B_KEYPAD_KEY)
        mods |= Qt::KeypadModifier;
    // The text is `c` as given, whatever the modifiers: 'a' with B_SHIFT_KEY goes out as "a" with
    // Shift reported. To get a capital, pass 'A'.
    QString text(QChar::fromLatin1(c));
    int key = QChar::fromLatin1(c).toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    // An event built by hand carries the timestamp 0 unless one is set.
    press.setTimestamp(timestamp);
    QApplication::sendEvent(window->Impl()->widget, &press);
    // Leaving out the release lets a test hold a key down while it sends others.
    if (!release)
        return;
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    up.setTimestamp(timestamp);
    QApplication::sendEvent(window->Impl()->widget, &up);
}

void SendUnmappedKey(BWindow* window, int qtKey) {
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, QString());
    QApplication::sendEvent(window->Impl()->widget, &press);
    QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier, QString());
    QApplication::sendEvent(window->Impl()->widget, &up);
}

void SetNumLock(int state) {
    layer::num_lock_override() = state;
}

void SetKeyDownHook(std::function<void(const char*)> hook) {
    layer::key_down_hook() = std::move(hook);
}

void SetPaintedHook(std::function<void(BWindow*)> hook) {
    layer::overrides().painted = std::move(hook);
}

void SetKeyHandledHook(std::function<void(BWindow*, const char*)> hook) {
    layer::overrides().keyHandled = std::move(hook);
}

} // namespace testing_seams
