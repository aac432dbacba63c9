// What the keyboard is set to now.
#pragma once
#include "platform/support/SupportDefs.h"

// Num Lock: 1 on, 0 off, -1 where the desktop does not tell.
int32 num_lock_state();
// The same as a key event of the desktop tells it (its native modifier state), or the
// desktop's state now where the event does not.
int32 num_lock_state(uint32 nativeModifiers);
