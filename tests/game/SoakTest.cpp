// Long play: whole battles of four computer players of random levels, with whatever prizes
// they win, under manual pulses. The battles must all finish, and the memory in use at the
// entry screen must be the same after the last battle as after the tenth.
#include "GameFixture.h"

#include <malloc.h>

#include <random>

#if defined(__SANITIZE_ADDRESS__)
#define KW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_ASAN 1
#endif
#endif
#ifdef KW_ASAN
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC's runtime has the function but does not install the header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

namespace {

size_t memory_in_use() {
#ifdef KW_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // glibc counts the blocks waiting in its per-thread cache of freed blocks as in use, and
    // that cache fills over a long run. Taking them out first (by allocating every cached
    // size, and not counting those) leaves what the program really holds.
    constexpr int kSizes = 64, kEach = 16;
    static void* held[kSizes * kEach];
    size_t heldBytes = 0;
    for (int k = 0; k < kSizes; ++k)
        for (int i = 0; i < kEach; ++i) {
            void* p = malloc(24 + 16 * static_cast<size_t>(k)); // blocks of 32 to 1040 bytes
            held[k * kEach + i] = p;
            heldBytes += malloc_usable_size(p) + sizeof(size_t);
        }
    size_t inUse = mallinfo2().uordblks - heldBytes;
    for (void* p : held)
        free(p);
    return inUse;
#endif
}

constexpr int kBattles = 300;
constexpr int kQuestions = 12;
constexpr int kPerBattle = 5;
// The longest battle: a start, every question revealed and timed out, the intervals, the end.
constexpr int kMostPulses = 14 + kPerBattle * (20 + 54 + 14) + 47 + 10;

} // namespace

TEST_F(GameTest, ThreeHundredBattlesOfComputersKeepMemoryLevel) {
    for (int i = 0; i < kPlayers; ++i)
        gxExitState.manualPlayer[i] = false;
    Start(kQuestions, kPerBattle);
    game_random::seed(20240601);
    std::mt19937 levels(7);

    size_t afterTenth = 0;
    int correct = 0, prizesWon = 0;
    for (int battle = 1; battle <= kBattles; ++battle) {
        for (int i = 0; i < kPlayers; ++i)
            game->Player(i).comLevel = static_cast<int32>(levels() % 5) + 1;
        Key(' ');
        ASSERT_EQ(game->Scene(), scBattleStart) << "battle " << battle;
        bool ended = false;
        int pulses = 0;
        while (game->Scene() != scEntry && pulses < kMostPulses) {
            // One tick, and what it asked for: a correct answer is seen before its interval.
            win->DeliverPulse();
            if (game->Scene() == scCorrect) {
                ++correct;
                prizesWon += game->OfferedPrize() != przNone;
            }
            testing_seams::DrainMessages(win);
            ++pulses;
            ended = ended || game->Scene() == scBattleEnd;
        }
        ASSERT_TRUE(ended && game->Scene() == scEntry)
            << "battle " << battle << " did not finish in " << kMostPulses << " pulses";
        for (int i = 0; i < kPlayers; ++i)
            ASSERT_GE(game->Player(i).score, 0);
        if (battle == 10)
            afterTenth = memory_in_use();
    }
    size_t afterLast = memory_in_use();
    EXPECT_TRUE(testing_seams::RecordedAlerts().empty());
    EXPECT_GT(correct, kBattles) << "the computers answered";
    EXPECT_GT(prizesWon, 0) << "the battles handed out prizes";
    RecordProperty("MemoryAfterTenth", std::to_string(afterTenth));
    RecordProperty("MemoryAfterLast", std::to_string(afterLast));
    printf("memory in use after battle 10: %zu bytes, after battle %d: %zu bytes; %d correct "
           "answers, %d prizes won\n",
           afterTenth, kBattles, afterLast, correct, prizesWon);
    double change = (static_cast<double>(afterLast) - static_cast<double>(afterTenth)) /
                    static_cast<double>(afterTenth);
    EXPECT_LE(std::abs(change), 0.05) << "memory changed by " << change * 100 << " %";
}
