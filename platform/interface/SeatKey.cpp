/*
 * Wraps one character in a B_KEY_DOWN message and posts it to the window, doing nothing for a null
 * window.
 */
#include "platform/interface/SeatKey.h"

#include "platform/app/Message.h"
#include "platform/interface/Window.h"

void layer::deliver_seat_key(BWindow* window, char key) {
    if (!window || key == '\0')
        return;
    // The same message WindowWidget::keyPressEvent posts.
    const char bytes[2] = {key, '\0'};
    BMessage m(B_KEY_DOWN);
    m.AddString("bytes", bytes);
    window->PostMessage(&m, window);
}
