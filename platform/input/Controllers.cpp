// Game controllers through SDL 2, woken by the event loop. SDL's own event wait sleeps in a
// 1 ms loop while a joystick is open, so it is never used: each controller's device file
// and the input device folder are watched, and SDL is pumped only when one of them is
// readable. Nothing runs while nothing happens.
#include "platform/input/Controllers.h"
#include "platform/app/Looper.h"
#include "platform/input/InputImpl.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/Overrides.h"
#include "platform/internal/ViewImpl.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include "platform/input/SdlApi.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
constexpr size_t kMaxControllers = 4;
// For a device without a file to watch: how often SDL is asked, while one is attached.
constexpr int kPumpMs = 4;
constexpr int kAfterShowingMs = 200;
// A stick counts as pushed beyond half way and as back inside a quarter.
constexpr int kAxisOn = 16384, kAxisOff = 8192;
const char* const kInputFolder = "/dev/input";

std::string input_folder() {
    const std::string& folder = layer::overrides().inputFolder;
    return folder.empty() ? kInputFolder : folder;
}

struct Pad {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr; // null: a plain joystick
    SDL_JoystickID instance = -1;
    BString id, name;
    int fd = -1; // our own open of its device file: its events wake us
    QSocketNotifier* watch = nullptr;
    bool needsTimer = false; // a real device with no file to watch
    // Up and Down as each part holds them: the d-pad, the stick, the hat, a chosen button.
    bool dpad[2] = {}, stick[2] = {}, hat[2] = {}, button[2] = {};
    bool held[4] = {}; // Up, Decide, Down, Start as last sent
};

struct State {
    bool running = false;
    uint64 target = 0;
    uint64 listener = 0;
    char keys[kControllerSeats][3] = {};
    std::vector<controller_binding> bindings;
    std::vector<std::unique_ptr<Pad>> pads;
    int folderFd = -1;
    QSocketNotifier* folderWatch = nullptr;
    QTimer* pumpTimer = nullptr;
    uint64 poll = 0; // counts the pumps: the presses of one are one batch
    // Waiting for the window's first showing before SDL is opened.
    QObject* waitingFor = nullptr;
};

State& state() {
    static State s;
    return s;
}

controller_binding* binding_of(const BString& id) {
    for (controller_binding& b : state().bindings)
        if (b.id == id)
            return &b;
    return nullptr;
}

int32 seat_of(const Pad& pad) {
    controller_binding* b = binding_of(pad.id);
    return b ? b->seat : -1;
}

// The GUID and serial, or the GUID and the first plug order no attached twin holds.
BString identity(SDL_Joystick* joystick) {
    char guid[64];
    layer::sdl()->SDL_JoystickGetGUIDString(layer::sdl()->SDL_JoystickGetGUID(joystick), guid,
                                            sizeof guid);
    const char* serial = layer::sdl()->SDL_JoystickGetSerial(joystick);
    BString id(guid);
    if (serial && *serial)
        return id << "/" << serial;
    for (int32 n = 1;; ++n) {
        BString candidate(guid);
        candidate << "#" << n;
        bool taken = std::any_of(state().pads.begin(), state().pads.end(),
                                 [&](const auto& p) { return p->id == candidate; });
        if (!taken)
            return candidate;
    }
}

// A new controller without a seat takes the lowest seat nobody is assigned to.
void give_seat(const BString& id) {
    if (binding_of(id))
        return;
    for (int32 seat = 0; seat < kControllerSeats; ++seat) {
        bool used = std::any_of(state().bindings.begin(), state().bindings.end(),
                                [&](const controller_binding& b) { return b.seat == seat; });
        if (!used) {
            controller_binding b;
            b.id = id;
            b.seat = seat;
            state().bindings.push_back(b);
            return;
        }
    }
}

void tell_listener(const BMessage& message) {
    if (BHandler* h = BHandler::FromToken(state().listener))
        layer::post_to(h, message);
}

void changed() {
    if (state().listener)
        tell_listener(BMessage(B_CONTROLLERS_CHANGED));
}

void update_timer() {
    State& s = state();
    bool need =
        std::any_of(s.pads.begin(), s.pads.end(), [](const auto& p) { return p->needsTimer; });
    if (!s.pumpTimer)
        return;
    if (need && !s.pumpTimer->isActive())
        s.pumpTimer->start(kPumpMs);
    else if (!need)
        s.pumpTimer->stop();
}

// One press or release of a seat's action: to the listener, or to the window as the seat's
// key (Start as Space). The presses read in one poll are one batch, whatever controller
// they come from: the window gets them in a random order.
void act(Pad& pad, int32 action, int32 button, bool pressed) {
    if (action != B_CONTROLLER_OTHER) {
        if (pad.held[action] == pressed)
            return; // one press is one step; a direction held does not repeat
        pad.held[action] = pressed;
    }
    State& s = state();
    int32 seat = seat_of(pad);
    if (BHandler::FromToken(s.listener)) {
        BMessage m(B_CONTROLLER_EVENT);
        m.AddString("id", pad.id.String());
        m.AddString("name", pad.name.String());
        m.AddInt32("seat", seat);
        m.AddInt32("action", action);
        m.AddInt32("button", button);
        m.AddBool("pressed", pressed);
        m.AddInt64("when", system_time());
        tell_listener(m);
        return;
    }
    if (seat < 0 || action == B_CONTROLLER_OTHER)
        return;
    char c = action == B_CONTROLLER_START ? ' ' : s.keys[seat][action];
    auto* window = dynamic_cast<BWindow*>(BHandler::FromToken(s.target));
    // A box of the window has the keys while it is open, so it has the controllers' too.
    if (!c || !window || window->IsDispatching())
        return;
    BMessage m(pressed ? B_KEY_DOWN : B_KEY_UP);
    char bytes[2] = {c, 0};
    m.AddString("bytes", bytes);
    m.AddInt64("when", system_time());
    m.AddInt32("modifiers", 0);
    m.AddString("controller", pad.id.String());
    layer::post_key(window, m, pressed ? layer::key_batch(layer::kControllerSource, s.poll) : 0);
}

void direction(Pad& pad, int k, int32 button) {
    bool held = pad.dpad[k] || pad.stick[k] || pad.hat[k] || pad.button[k];
    act(pad, k == 0 ? B_CONTROLLER_UP : B_CONTROLLER_DOWN, button, held);
}

void press(Pad& pad, int32 button, bool pressed) {
    const controller_binding* b = binding_of(pad.id);
    int32 up = b ? b->buttons[0] : -1, down = b ? b->buttons[2] : -1;
    int32 decide =
        b && b->buttons[1] >= 0 ? b->buttons[1] : (pad.controller ? SDL_CONTROLLER_BUTTON_A : 0);
    for (int k = 0; k < 2; ++k) {
        if (button == (k == 0 ? up : down)) {
            pad.button[k] = pressed;
            direction(pad, k, button);
            return;
        }
    }
    if (button == decide) {
        act(pad, B_CONTROLLER_DECIDE, button, pressed);
        return;
    }
    if (pad.controller) {
        if (button == SDL_CONTROLLER_BUTTON_DPAD_UP || button == SDL_CONTROLLER_BUTTON_DPAD_DOWN) {
            int k = button == SDL_CONTROLLER_BUTTON_DPAD_UP ? 0 : 1;
            pad.dpad[k] = pressed;
            direction(pad, k, -1);
            return;
        }
        if (button == SDL_CONTROLLER_BUTTON_START) {
            act(pad, B_CONTROLLER_START, button, pressed);
            return;
        }
    }
    act(pad, B_CONTROLLER_OTHER, button, pressed);
}

void stick(Pad& pad, int value) {
    bool was[2] = {pad.stick[0], pad.stick[1]};
    pad.stick[0] = was[0] ? value < -kAxisOff : value < -kAxisOn;
    pad.stick[1] = was[1] ? value > kAxisOff : value > kAxisOn;
    direction(pad, 0, -1);
    direction(pad, 1, -1);
}

void hat(Pad& pad, Uint8 value) {
    pad.hat[0] = value & SDL_HAT_UP;
    pad.hat[1] = value & SDL_HAT_DOWN;
    direction(pad, 0, -1);
    direction(pad, 1, -1);
}

// Reads and drops what our own open of the file got: each open has its own queue, which
// would keep the descriptor readable for ever.
void drain(Pad& pad) {
    char buf[1024];
    for (;;) {
        ssize_t n = read(pad.fd, buf, sizeof buf);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // Gone (unplugged): SDL hears it from the folder; this file says nothing more.
        pad.watch->setEnabled(false);
        return;
    }
}

void open_pad(int index) {
    State& s = state();
    SDL_JoystickID instance = layer::sdl()->SDL_JoystickGetDeviceInstanceID(index);
    if (s.pads.size() >= kMaxControllers ||
        std::any_of(s.pads.begin(), s.pads.end(),
                    [&](const auto& p) { return p->instance == instance; }))
        return;
    auto pad = std::make_unique<Pad>();
    if (layer::sdl()->SDL_IsGameController(index)) {
        pad->controller = layer::sdl()->SDL_GameControllerOpen(index);
        pad->joystick = pad->controller
                            ? layer::sdl()->SDL_GameControllerGetJoystick(pad->controller)
                            : nullptr;
    }
    if (!pad->joystick)
        pad->joystick = layer::sdl()->SDL_JoystickOpen(index);
    if (!pad->joystick)
        return;
    pad->instance = layer::sdl()->SDL_JoystickInstanceID(pad->joystick);
    const char* name = layer::sdl()->SDL_JoystickName(pad->joystick);
    pad->name = name ? name : "";
    pad->id = identity(pad->joystick);
    // A virtual joystick has no file and needs no timer: its presses are pumped by whoever
    // makes them.
    const char* path = layer::sdl()->SDL_JoystickPath(pad->joystick);
    if (!layer::sdl()->SDL_JoystickIsVirtual(index)) {
        if (path && *path)
            pad->fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (pad->fd >= 0) {
            pad->watch = new QSocketNotifier(pad->fd, QSocketNotifier::Read);
            Pad* p = pad.get();
            QObject::connect(pad->watch, &QSocketNotifier::activated, [p] {
                drain(*p);
                BControllers::Default().Pump();
            });
        } else {
            pad->needsTimer = true;
        }
    }
    give_seat(pad->id);
    s.pads.push_back(std::move(pad));
    update_timer();
    changed();
}

void close_pad(std::vector<std::unique_ptr<Pad>>::iterator it, bool tell) {
    Pad& pad = **it;
    if (tell)
        for (int32 a = B_CONTROLLER_UP; a <= B_CONTROLLER_START; ++a)
            if (pad.held[a])
                act(pad, a, -1, false); // the seat's keys are not left held
    if (pad.controller)
        layer::sdl()->SDL_GameControllerClose(pad.controller);
    else
        layer::sdl()->SDL_JoystickClose(pad.joystick);
    if (pad.watch) {
        pad.watch->setEnabled(false);
        pad.watch->deleteLater(); // it may be the one whose signal runs now
    }
    if (pad.fd >= 0)
        close(pad.fd);
    state().pads.erase(it);
    update_timer();
    if (tell)
        changed();
}

Pad* find_pad(SDL_JoystickID instance) {
    for (auto& p : state().pads)
        if (p->instance == instance)
            return p.get();
    return nullptr;
}

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_JOYDEVICEADDED:
        open_pad(e.jdevice.which);
        return;
    case SDL_JOYDEVICEREMOVED: {
        auto& pads = state().pads;
        auto it = std::find_if(pads.begin(), pads.end(),
                               [&](const auto& p) { return p->instance == e.jdevice.which; });
        if (it != pads.end())
            close_pad(it, true);
        return;
    }
    default:
        break;
    }
    // A game controller speaks through its controller events, a plain joystick through its
    // joystick events (SDL sends both for a controller).
    if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
        if (Pad* p = find_pad(e.cbutton.which); p && p->controller)
            press(*p, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
    } else if (e.type == SDL_CONTROLLERAXISMOTION) {
        if (Pad* p = find_pad(e.caxis.which);
            p && p->controller && e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            stick(*p, e.caxis.value);
    } else if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP) {
        if (Pad* p = find_pad(e.jbutton.which); p && !p->controller)
            press(*p, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN);
    } else if (e.type == SDL_JOYAXISMOTION) {
        if (Pad* p = find_pad(e.jaxis.which); p && !p->controller && e.jaxis.axis == 1)
            stick(*p, e.jaxis.value);
    } else if (e.type == SDL_JOYHATMOTION) {
        if (Pad* p = find_pad(e.jhat.which); p && !p->controller && e.jhat.hat == 0)
            hat(*p, e.jhat.value);
    }
}
} // namespace

BControllers& BControllers::Default() {
    static BControllers set;
    return set;
}

namespace {
bool open_sdl();

// Whether the input folder holds a device this user may read. SDL is set up to find
// controllers only through those (without udev and HIDAPI, below), so until one is there
// SDL is not loaded at all, nor the sound, display and codec libraries it links (about
// 3 MiB of a battle's memory). A controller plugged in later shows in the folder, and
// becomes readable to the desktop's user a moment after.
bool readable_device() {
    const std::string folder = input_folder();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* d = found ? nullptr : readdir(dir))
        if (strncmp(d->d_name, "event", 5) == 0 || strncmp(d->d_name, "js", 2) == 0)
            found = access((folder + "/" + d->d_name).c_str(), R_OK) == 0;
    closedir(dir);
    return found;
}

// Watches the input folder: a change is a device coming or going, which SDL is asked about,
// or, before SDL is open, a device that may now be read. No folder: no device will come.
void watch_folder() {
    State& s = state();
    if (s.folderFd >= 0)
        return;
    s.folderFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s.folderFd >= 0 &&
        inotify_add_watch(s.folderFd, input_folder().c_str(),
                          IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
        close(s.folderFd);
        s.folderFd = -1;
    }
    if (s.folderFd >= 0) {
        s.folderWatch = new QSocketNotifier(s.folderFd, QSocketNotifier::Read);
        QObject::connect(s.folderWatch, &QSocketNotifier::activated, [] {
            char buf[4096];
            while (read(state().folderFd, buf, sizeof buf) > 0) {
            }
            if (state().running)
                BControllers::Default().Pump();
            else if (readable_device())
                open_sdl();
        });
    }
}

// Opens SDL where a controller can be found (false where SDL is missing), or watches for one.
bool open_when_needed() {
    if (state().running)
        return true;
    watch_folder(); // first: a device that comes while we look is then not missed
    return !readable_device() || open_sdl();
}

bool open_sdl() {
    State& s = state();
    // Plug detection from the same folder events the layer wakes on: udev's notice would
    // come later, when nothing wakes the loop. HID devices go through the kernel's event
    // devices (hidraw reports stream even when nothing changes). The program's quit
    // signals stay its own.
    if (!layer::sdl())
        return false; // no SDL 2.24 or later: no controllers
    setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    layer::sdl()->SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    layer::sdl()->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    layer::sdl()->SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (layer::sdl()->SDL_Init(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    s.running = true;
    watch_folder();
    s.pumpTimer = new QTimer();
    s.pumpTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(s.pumpTimer, &QTimer::timeout, [] { BControllers::Default().Pump(); });
    BControllers::Default().Pump(); // the controllers plugged in already
    return true;
}

// Opens SDL a moment after the window is first on screen (or after a second, if it never
// shows): SDL's start (its D-Bus connection, the device scan) costs milliseconds that the
// first frame need not wait for, and the first frame is painted in several turns of the
// event loop after the window shows.
class FirstShowing : public QObject {
public:
    explicit FirstShowing(QWindow* window) {
        if (window)
            window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { Open(); });
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(o)->isExposed())
            QTimer::singleShot(kAfterShowingMs, this, [this] { Open(); });
        return false;
    }

private:
    void Open() {
        State& s = state();
        if (s.waitingFor == this) {
            s.waitingFor = nullptr;
            deleteLater();
        }
        open_when_needed();
    }
};
} // namespace

bool layer::open_controllers_now() {
    State& s = state();
    if (s.waitingFor) {
        s.waitingFor->deleteLater(); // it may be the one calling
        s.waitingFor = nullptr;
    }
    return s.running || open_sdl();
}

bool BControllers::Start(BWindow* keyTarget) {
    State& s = state();
    s.target = keyTarget ? keyTarget->Token() : 0;
    if (s.running || s.waitingFor)
        return true;
    QWindow* shown = keyTarget ? keyTarget->Impl()->widget->windowHandle() : nullptr;
    if (layer::overrides().manualPulses || !shown || shown->isExposed())
        return open_when_needed();
    s.waitingFor = new FirstShowing(shown);
    return true;
}

void BControllers::Stop() {
    State& s = state();
    delete s.waitingFor;
    s.waitingFor = nullptr;
    delete s.folderWatch;
    s.folderWatch = nullptr;
    if (s.folderFd >= 0)
        close(s.folderFd);
    s.folderFd = -1;
    if (!s.running)
        return;
    while (!s.pads.empty())
        close_pad(s.pads.begin(), false);
    delete s.pumpTimer;
    s.pumpTimer = nullptr;
    layer::sdl()->SDL_Quit();
    s.running = false;
    s.target = 0;
    s.listener = 0;
}

bool BControllers::IsRunning() const {
    return state().running;
}

void BControllers::SetSeatKeys(int32 seat, char up, char decide, char down) {
    if (seat < 0 || seat >= kControllerSeats)
        return;
    char* k = state().keys[seat];
    k[0] = up;
    k[1] = decide;
    k[2] = down;
}

void BControllers::SetListener(BHandler* listener) {
    state().listener = listener ? listener->Token() : 0;
}

std::vector<controller_binding> BControllers::Bindings() const {
    return state().bindings;
}

void BControllers::SetBindings(const std::vector<controller_binding>& bindings) {
    // One controller a seat, one seat a controller.
    State& s = state();
    s.bindings.clear();
    for (const controller_binding& b : bindings) {
        if (b.seat < 0 || b.seat >= kControllerSeats || b.id.Length() == 0)
            continue;
        Assign(b.id.String(), b.seat);
        std::copy(std::begin(b.buttons), std::end(b.buttons), binding_of(b.id)->buttons);
    }
    for (auto& p : s.pads)
        give_seat(p->id);
    changed();
}

void BControllers::Assign(const char* id, int32 seat) {
    if (!id || !*id || seat < 0 || seat >= kControllerSeats)
        return;
    State& s = state();
    BString key(id);
    s.bindings.erase(
        std::remove_if(s.bindings.begin(), s.bindings.end(),
                       [&](const controller_binding& b) { return b.seat == seat && b.id != key; }),
        s.bindings.end());
    if (controller_binding* b = binding_of(key)) {
        b->seat = seat;
    } else {
        controller_binding n;
        n.id = key;
        n.seat = seat;
        s.bindings.push_back(n);
    }
    changed();
}

void BControllers::SetButton(const char* id, int32 action, int32 button) {
    controller_binding* b = binding_of(BString(id));
    if (!b || action < B_CONTROLLER_UP || action > B_CONTROLLER_DOWN)
        return;
    // A button does one thing.
    for (int32& other : b->buttons)
        if (other == button)
            other = -1;
    b->buttons[action] = button;
}

std::vector<controller_info> BControllers::Attached() const {
    std::vector<controller_info> out;
    for (const auto& p : state().pads) {
        controller_info i;
        i.id = p->id;
        i.name = p->name;
        i.seat = seat_of(*p);
        out.push_back(i);
    }
    return out;
}

void BControllers::Pump() {
    if (!state().running)
        return;
    ++state().poll;
    layer::sdl()->SDL_PumpEvents();
    SDL_Event events[32];
    int n;
    while ((n = layer::sdl()->SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT,
                                             SDL_LASTEVENT)) > 0)
        for (int i = 0; i < n; ++i)
            handle(events[i]);
}
