// SIGTERM, SIGINT and SIGHUP turned into a call on the Qt event loop, so that a logout or
// Ctrl-C ends the program in order. Included only by the layer.
#pragma once
#include <functional>

namespace layer {
// From now on each of the three signals calls onSignal from the event loop (once a loop
// runs), never from inside the signal handler.
void catch_quit_signals(std::function<void()> onSignal);
void release_quit_signals();
}  // namespace layer
