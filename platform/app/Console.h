// The console mode of a command-line program: it needs no display, and no box is ever
// shown. Call before any box can come up.
#pragma once
#include <functional>

#include "platform/interface/Alert.h"

class BApplication;

namespace console_mode {
// Each box is passed to answer, which returns the chosen button's index. Without one, the
// box's text goes to standard error and its first button is chosen.
void Enter(std::function<int32(const alert_info&)> answer = nullptr);
// The application object of a program that lays out text in windows it never shows: on
// Qt's offscreen platform whatever the display, claiming no signature and leaving the quit
// signals to the program. The caller deletes it.
BApplication* StartOffscreen(const char* signature);
} // namespace console_mode
