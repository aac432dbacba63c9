#include "platform/input/Keyboard.h"
#include "platform/input/InputImpl.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace {
bool on_x11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
} // namespace

int32 num_lock_state() {
    if (layer::num_lock_override() >= 0)
        return layer::num_lock_override();
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 && on_x11() ? x11->display() : nullptr;
    if (!display)
        return -1;
    // The indicator, not a modifier bit: which modifier Num Lock sets depends on the keymap.
    static Atom name = XInternAtom(display, "Num Lock", False);
    Bool on = False;
    if (!XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr))
        return -1;
    return on ? 1 : 0;
}

int32 num_lock_state(uint32 nativeModifiers) {
    if (layer::num_lock_override() >= 0)
        return layer::num_lock_override();
    // X's state of a key event: Num Lock is Mod2 on every usual keymap.
    if (on_x11())
        return (nativeModifiers & Mod2Mask) ? 1 : 0;
    return -1;
}
