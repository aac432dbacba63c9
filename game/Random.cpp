#include "game/Random.h"

#include <cstdlib>
#include <deque>

namespace game_random {
namespace {
std::deque<long> gRand, gRandom;
}

void seed(unsigned value)
{
    srand(value);
    srandom(value);
}

long next_rand()
{
    if (!gRand.empty()) {
        long v = gRand.front();
        gRand.pop_front();
        return v;
    }
    return rand();
}

long next_random()
{
    if (!gRandom.empty()) {
        long v = gRandom.front();
        gRandom.pop_front();
        return v;
    }
    return random();
}

long mod(long a, long m)
{
    if (m <= 0)
        return 0;
    long r = a % m;
    return r < 0 ? r + m : r;
}

void script_rand(std::vector<long> values) { gRand.assign(values.begin(), values.end()); }
void script_random(std::vector<long> values) { gRandom.assign(values.begin(), values.end()); }
size_t scripted_left() { return gRand.size() + gRandom.size(); }

}  // namespace game_random
