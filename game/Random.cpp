/*
 * Supplies the game's random numbers from two separate streams, each of which uses up its scripted
 * queue before it turns to the C library generator. A scripted value is returned as it stands, so
 * callers bring it into range with mod.
 */
#include "game/Random.h"

#include <cstdlib>
#include <deque>
#include <optional>

namespace game_random {
namespace {
std::deque<long> gRand, gRandom;

// Takes the next scripted value, if any; the generator is only drawn from when none is.
std::optional<long> take_scripted(std::deque<long>& script) {
    if (script.empty())
        return std::nullopt;
    long v = script.front();
    script.pop_front();
    return v;
}
} // namespace

void seed(unsigned value) {
    srand(value);
    srandom(value);
}

long next_rand() {
    if (std::optional<long> v = take_scripted(gRand))
        return *v;
    return rand();
}

long next_random() {
    if (std::optional<long> v = take_scripted(gRandom))
        return *v;
    return random();
}

long mod(long a, long m) {
    if (m <= 0)
        return 0;
    // The remainder takes the sign of a, so -1 % 5 is -1 and becomes 4.
    long r = a % m;
    return r < 0 ? r + m : r;
}

void script_rand(std::vector<long> values) {
    gRand.assign(values.begin(), values.end());
}
void script_random(std::vector<long> values) {
    gRandom.assign(values.begin(), values.end());
}
size_t scripted_left() {
    return gRand.size() + gRandom.size();
}

} // namespace game_random
