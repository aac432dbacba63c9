#include "platform/app/Looper.h"
#include "platform/input/InputImpl.h"
#include "platform/internal/LooperImpl.h"

#include <deque>
#include <random>

namespace {
std::deque<uint32_t>& scripted() {
    static std::deque<uint32_t> values;
    return values;
}
} // namespace

int64_t layer::key_batch(key_source source, uint64_t timestamp) {
    if (timestamp == 0)
        return 0;
    return (static_cast<int64_t>(source) << 56) |
           static_cast<int64_t>(timestamp & 0xffffffffffffffULL);
}

uint32_t layer::tie_draw(uint32_t n) {
    if (!scripted().empty()) {
        uint32_t v = scripted().front();
        scripted().pop_front();
        return v % (n + 1);
    }
    // Never the game's generator: its draws must stay as a battle's script has them.
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<uint32_t>(0, n)(generator);
}

void layer::script_ties(std::vector<uint32_t> values) {
    scripted().assign(values.begin(), values.end());
}

void layer::post_key(BLooper* looper, BMessage& message, int64 batch) {
    if (batch == 0 || message.what != B_KEY_DOWN) {
        looper->PostMessage(&message, looper);
        return;
    }
    message.AddInt64("batch", batch);
    std::deque<Queued>& queue = looper->fImpl->queue;
    // The key-downs of the same batch at the end of the queue, not dispatched yet.
    uint32_t run = 0;
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
        int64 b = 0;
        if (it->target != 0 || it->message.what != B_KEY_DOWN ||
            it->message.FindInt64("batch", &b) != B_OK || b != batch)
            break;
        ++run;
    }
    // Inserting each at a uniform place among the run shuffles the batch uniformly.
    uint32_t back = run ? tie_draw(run) : 0;
    queue.insert(queue.end() - back, Queued{message, 0});
    if (looper->fImpl->depth == 0)
        looper->fImpl->Schedule();
}

int& layer::num_lock_override() {
    static int value = -1;
    return value;
}

std::function<void(const char*)>& layer::key_down_hook() {
    static std::function<void(const char*)> hook;
    return hook;
}
