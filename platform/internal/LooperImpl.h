// Qt-side state of a looper. Included only by the layer's own sources.
#pragma once
#include <deque>
#include <functional>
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
// Calls fn with the handler of that token on Qt's event loop after the current event, if it
// still exists then.
void call_later_by_token(uint64 token, std::function<void(BHandler*)> fn);
// Calls fn with the looper on Qt's event loop after the current event, if the looper still
// exists then (held by token, so one that went meanwhile is simply not found).
template <typename L> void call_later(const L* looper, void (*fn)(L*)) {
    call_later_by_token(looper->Token(), [fn](BHandler* h) {
        if (auto* l = dynamic_cast<L*>(h))
            fn(l);
    });
}
} // namespace layer
