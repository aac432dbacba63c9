// SIGTERM, SIGINT and SIGHUP turned into a call on the Qt event loop, so that a logout or
// Ctrl-C ends the program in order. Included only by the layer.
#pragma once
#include <functional>

namespace layer {
// From now on the three signals are noted instead of ending the process. Needs no Qt, so it
// can come before the Qt application object is made: a signal meanwhile is kept.
void catch_quit_signals();
// Once the Qt application object exists: each signal noted, also one noted before, calls
// onSignal from the event loop (a box's loop too), never from inside the signal handler.
void on_quit_signals(std::function<void()> onSignal);
void release_quit_signals();
} // namespace layer
