// The one door through which a press from another source than the keyboard (a phone)
// enters a window: as that seat's key character, exactly as the keyboard's press would.
#pragma once

class BWindow;

namespace layer {
// Posts B_KEY_DOWN with the character to the window, as its key path does for a key
// press; its focus view gets it in turn. A NUL character is not delivered.
void deliver_seat_key(BWindow* window, char key);
} // namespace layer
