/*
 * Sends key events to an X server and reads its screen back as 0xRRGGBB values over a single
 * connection. The constructor opens the display, checks for XTest and works out from the default
 * visual how to unpack a pixel; Area then fetches an image and converts it through those masks.
 * The other methods use the display unchecked, so Error() must be empty before they are called.
 */
#include "platform/peers/XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {
// Where a colour channel's mask starts, so that any true-colour layout reads as 0xRRGGBB.
int shift_of(unsigned long mask) {
    // 0xff0000 takes 16 steps; a mask of 0 gives 0 instead of looping for ever.
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
} // namespace

struct XProbe::Impl {
    Display* display = nullptr;
    Window root = 0;
    unsigned long masks[3] = {};
    int shifts[3] = {};

    // Takes red, green and blue in turn, each pushing the earlier ones up a byte. With red in the
    // lowest byte and blue in the third, 0x332211 becomes 0x112233.
    uint32_t rgb(unsigned long p) const {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out = (out << 8) | static_cast<uint32_t>(((p & masks[c]) >> shifts[c]) & 0xff);
        return out;
    }
};

XProbe::XProbe() : impl(std::make_unique<Impl>()) {
    impl->display = XOpenDisplay(nullptr);
    if (!impl->display) {
        error = "cannot open the X display";
        return;
    }
    int event, errorBase, major, minor;
    if (!XTestQueryExtension(impl->display, &event, &errorBase, &major, &minor)) {
        error = "the X server has no XTest";
        // The display stays open here; the destructor closes it.
        return;
    }
    impl->root = DefaultRootWindow(impl->display);
    Visual* v = DefaultVisual(impl->display, DefaultScreen(impl->display));
    impl->masks[0] = v->red_mask;
    impl->masks[1] = v->green_mask;
    impl->masks[2] = v->blue_mask;
    for (int c = 0; c < 3; ++c)
        impl->shifts[c] = shift_of(impl->masks[c]);
}

XProbe::~XProbe() {
    if (impl->display)
        XCloseDisplay(impl->display);
}

std::vector<uint32_t> XProbe::Area(int x, int y, int width, int height) {
    std::vector<uint32_t> out;
    // The rectangle must lie within the root window, as the server answers any other with a
    // BadMatch error.
    XImage* image = XGetImage(impl->display, impl->root, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            out.push_back(impl->rgb(XGetPixel(image, i, j)));
    XDestroyImage(image);
    return out;
}

uint32_t XProbe::Pixel(int x, int y) {
    std::vector<uint32_t> one = Area(x, y, 1, 1);
    // No real pixel can equal this value, since rgb() fills only the low 24 bits.
    return one.empty() ? 0xffffffffu : one[0];
}

void XProbe::Focus(unsigned long window) {
    XSetInputFocus(impl->display, static_cast<Window>(window), RevertToPointerRoot, CurrentTime);
    // Waits for the server to work through the request, so keys sent afterwards go to the new
    // window.
    XSync(impl->display, False);
}

bool XProbe::Key(const char* name, bool down) {
    KeySym sym = XStringToKeysym(name);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(impl->display, sym);
    if (code == 0)
        return false;
    // Only the key itself is sent, without modifiers: "A" presses the same key as "a", and Shift
    // has to be sent on its own.
    XTestFakeKeyEvent(impl->display, code, down ? True : False, CurrentTime);
    XFlush(impl->display);
    return true;
}
