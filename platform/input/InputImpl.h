// The input layer's own internals: key messages posted with fair ties, and the points where
// tests step in. Included only by the layer's own sources.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/app/Message.h"

class BLooper;

namespace layer {

// Where key presses come from: presses of one source that share a batch were read
// together (one keyboard report, one controller poll).
enum key_source : int64_t { kKeyboardSource = 1, kControllerSource = 2 };
// A batch key from a source and its reading's timestamp; 0 (no batch) when the
// timestamp is unknown (0).
int64_t key_batch(key_source source, uint64_t timestamp);

// Queues a key message for the looper's window. A key-down of a batch takes a random place
// among the key-downs of the same batch at the end of the queue, so that no seat wins every
// tie of one report; nothing waits. Other messages are queued as usual.
void post_key(BLooper* looper, BMessage& message, int64 batch);

// The ties' generator: a value 0..n, drawn from the layer's own generator (seeded from the
// system) or the next scripted value (taken modulo n + 1).
uint32_t tie_draw(uint32_t n);
void script_ties(std::vector<uint32_t> values);

// Num Lock for tests: -1 the real state, 0 off, 1 on.
int& num_lock_override();

// Opens the controllers now if they wait for their window's first showing; true when open.
bool open_controllers_now();

// Benchmarks: called with the bytes right before a window calls its focus view's KeyDown.
std::function<void(const char*)>& key_down_hook();

} // namespace layer
