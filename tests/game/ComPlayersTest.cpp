// Computer players: plans by level, acting on the pulse, the cursor ring.
#include "tests/game/GameFixture.h"

using game_random::script_rand;

namespace {

class ComTest : public GameTest {
protected:
    // Seats: levels (0: a person). Draws for the prize and the plans come first.
    void Begin(std::vector<int32> levels, std::vector<long> draws,
               std::vector<int> answers = std::vector<int>(10, 1)) {
        for (int i = 0; i < 4; ++i) {
            gxExitState.manualPlayer[i] = levels[static_cast<size_t>(i)] == 0;
            gxExitState.comLevel[i] = levels[static_cast<size_t>(i)];
        }
        Start(10, kMost, answers);
        script_rand(draws);
        Key(' ');
        Pulses(14);
        ASSERT_EQ(game->Scene(), scQuestion);
    }
};

TEST_F(ComTest, LevelFiveCommitsOnTheFirstOddDrawOnceItsWaitHasRun) {
    // No prize; plan: up, wait 900,000, aim right.
    Begin({5, 0, 0, 0}, {3, 0, 900000, 0});
    EXPECT_TRUE(game->ComAction(0).moveUp);
    EXPECT_EQ(game->ComAction(0).waitTime, 900000);
    EXPECT_EQ(game->ComAction(0).target, 0);
    RevealTo(scAnswerTime);
    Pulses(6); // 900,000 run only after these
    EXPECT_EQ(game->Scene(), scAnswerTime);
    script_rand({2, 3}); // even: waits; odd: acts
    Pulses(1);
    EXPECT_EQ(game->Scene(), scAnswerTime);
    Pulses(1);
    EXPECT_EQ(game->Scene(), scInterval);
    EXPECT_EQ(game->Player(0).score, 200 + 90);
}

TEST_F(ComTest, TheCursorRingDecidesHowManyStepsItTakes) {
    for (bool up : {true, false}) {
        if (win)
            win->Quit();
        // Aim at choice 4 (a random target of 3): rand 99 is not below 95, then 3.
        Begin({5, 0, 0, 0}, {3, up ? 0 : 1, 1, 99, 3},
              std::vector<int>(10, 4)); // waits 1 us: acts from answer time on
        RevealTo(scAnswerTime);
        int steps = 0;
        for (int i = 0; i < 6 && game->Scene() == scAnswerTime; ++i) {
            script_rand({1});
            int before = game->PlayerView(0)->SelOption();
            Pulses(1);
            if (game->Scene() == scAnswerTime && game->PlayerView(0)->SelOption() != before)
                ++steps;
        }
        EXPECT_EQ(steps, up ? 1 : 3);
        EXPECT_EQ(game->Scene(), scInterval);
    }
}

TEST_F(ComTest, TheLowerIndexActsFirstAndACommitEndsThePass) {
    // Both at level 4, waiting 1 us so that they start in the answer time; seat 1 aims at
    // choice 2 (wrong), seat 2 at choice 1 (right).
    Begin({4, 4, 0, 0}, {3, 0, 1, 99, 1, 0, 1, 0}, std::vector<int>(10, 1));
    RevealTo(scAnswerTime);
    ASSERT_EQ(game->ComAction(0).target, 1);
    ASSERT_EQ(game->ComAction(1).target, 0);
    Pulses(1);           // nothing has run yet
    script_rand({1, 1}); // seat 1 steps, seat 2 commits choice 1
    Pulses(1);
    EXPECT_EQ(game->Scene(), scInterval);
    EXPECT_EQ(game->Player(1).score, 298) << "one step of answer time has run";

    if (win)
        win->Quit();
    Begin({4, 4, 0, 0}, {3, 1, 1, 99, 1, 1, 1, 99, 1}, std::vector<int>(10, 4));
    RevealTo(scAnswerTime); // both move down and aim at choice 2, which is wrong
    Pulses(1);
    script_rand({1, 1});
    Pulses(1); // both step onto choice 2
    script_rand({1});
    Pulses(1); // seat 1 commits: wrong; seat 2 waits for the next pulse
    EXPECT_EQ(game->Player(0).score, 171) << "two steps of answer time have run";
    EXPECT_EQ(game->Player(1).score, 200);
    EXPECT_EQ(game->PlayerView(1)->SelOption(), 1);
}

TEST_F(ComTest, ARestingComputerNeverMoves) {
    Start(10, kMost, std::vector<int>(10, 3));
    game->Player(0).manualPlayer = false;
    game->Player(0).comLevel = 5;
    script_rand({3});
    Key(' ');
    game->Player(0).restTurns = 3; // bound for this question and the next
    script_rand({3, 0, 0, 0});
    Pulses(14);
    RevealTo(scAnswerTime);
    for (int i = 0; i < 30; ++i) {
        script_rand({1});
        Pulses(1);
    }
    EXPECT_EQ(game->PlayerView(0)->SelOption(), 0);
    EXPECT_EQ(game->Player(0).score, 200);
}

TEST_F(ComTest, AnAnswerOutsideOneToFourIsNeverReached) {
    Begin({5, 0, 0, 0}, {3, 0, 0, 0}, std::vector<int>(10, 7));
    EXPECT_EQ(game->ComAction(0).target, 6);
    RevealTo(scAnswerTime);
    int moves = 0;
    for (int i = 0; i < 20; ++i) {
        int before = game->PlayerView(0)->SelOption();
        script_rand({1});
        Pulses(1);
        moves += game->PlayerView(0)->SelOption() != before;
    }
    EXPECT_EQ(moves, 20);
    EXPECT_EQ(game->Player(0).score, 200);
}

TEST_F(ComTest, LevelsOutsideOneToFiveArePlayedAsTheNearest) {
    Begin({9, -2, 0, 0}, {3});
    for (int i = 0; i < 200; ++i) {
        game->DecideComAction();
        EXPECT_LT(game->ComAction(0).waitTime, 2000000);
        EXPECT_GE(game->ComAction(0).waitTime, 0);
        EXPECT_LT(game->ComAction(1).waitTime, 10000000);
    }
}

TEST_F(ComTest, TheShareOfRightTargetsFollowsTheLevel) {
    const double expect[] = {0.5125, 0.625, 0.7375, 0.85, 0.9625};
    const int n = 20000;
    for (int first : {1, 5}) {
        if (win)
            win->Quit();
        std::vector<int32> levels =
            first == 1 ? std::vector<int32>{1, 2, 3, 4} : std::vector<int32>{5, 5, 5, 5};
        Begin(levels, {3});
        const int32 right = 0; // every answer is choice 1
        int hits[4] = {0, 0, 0, 0};
        for (int k = 0; k < n; ++k) {
            game->DecideComAction();
            for (int j = 0; j < 4; ++j)
                hits[j] += game->ComAction(j).target == right;
        }
        for (int j = 0; j < 4; ++j) {
            double share = static_cast<double>(hits[j]) / n;
            // 0.02 is more than five standard deviations at this many plans.
            EXPECT_NEAR(share, expect[levels[static_cast<size_t>(j)] - 1], 0.02)
                << "level " << levels[static_cast<size_t>(j)];
        }
    }
}

} // namespace
