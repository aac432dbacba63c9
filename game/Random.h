// Every random draw of the game goes through here: rand() for all draws but the question,
// random() for the question. Tests script the values that come next.
#pragma once
#include <cstddef>
#include <vector>

namespace game_random {

// Seeds both generators with the same value.
void seed(unsigned value);
// The next value of rand() (or of the script).
long next_rand();
// The next value of random() (or of the script).
long next_random();
// a mod m as a value in 0..m-1; 0 when m is not positive.
long mod(long a, long m);

// Tests: the next values the two draws return, in order; an empty list goes back to the
// generators.
void script_rand(std::vector<long> values);
void script_random(std::vector<long> values);
// How many scripted values are still waiting.
size_t scripted_left();

} // namespace game_random
