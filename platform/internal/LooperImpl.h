// Qt-side state of a looper. Included only by the layer's own sources.
#pragma once
#include <deque>
#include <vector>

#include "platform/app/Looper.h"

struct Queued {
    BMessage message;
    uint64 target; // 0: the looper itself
};

struct LooperImpl {
    BLooper* owner = nullptr;
    std::deque<Queued> queue;
    int depth = 0; // > 0 while a handler runs
    bool scheduled = false;
    // Asks the Qt event loop to dispatch what is queued (once, however often asked).
    void Schedule();
};

namespace layer {
// Every looper alive, in the order they were made.
std::vector<BLooper*>& loopers();
// Posts a copy of the message to the handler through its looper (the looper itself for one).
status_t post_to(BHandler* target, const BMessage& message);
} // namespace layer
