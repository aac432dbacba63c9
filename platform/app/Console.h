// The console mode of a command-line program: it needs no display, and no box is ever
// shown. Call before any box can come up.
#pragma once
#include <functional>

#include "platform/interface/Alert.h"

namespace console_mode {
// Each box is passed to answer, which returns the chosen button's index. Without one, the
// box's text goes to standard error and its first button is chosen.
void Enter(std::function<int32(const alert_info&)> answer = nullptr);
} // namespace console_mode
