// Prizes with scripted draws: their effects, protections, the chains and the countdown.
#include "tests/game/GameFixture.h"

using game_random::script_rand;

namespace {

// With choice 1 right in all questions, a cursor that has not moved is already on the answer, so
// one decide key wins. Tests give a player a prize by setting the field directly.
class PrizeTest : public GameTest {
protected:
    // A battle whose first question (answer 1) offers the prize given by the draws.
    void Begin(std::vector<long> selectDraws, int32 battleQueses = kMost) {
        Start(10, battleQueses, std::vector<int>(10, 1));
        script_rand(selectDraws);
        Key(' ');
        Pulses(14);
        ASSERT_EQ(game->Scene(), scQuestion);
    }
};

// The first draw counts modulo 5, where 3 and 4 mean no prize. Otherwise the second, modulo 7,
// picks the prize in order from the guardman: 11 leaves 1, so there is a prize, and 8 leaves 1,
// the straw.
TEST_F(PrizeTest, PrizeOnOfferIsDrawnTwoInFiveNone) {
    struct Row {
        std::vector<long> draws;
        int32 prize;
    } rows[] = {{{3}, przNone},
                {{4}, przNone},
                {{0, 0}, przGuardman},
                {{2, 6}, przGoldChain},
                {{11, 8}, przStraw}};
    for (const Row& r : rows) {
        if (win)
            win->Quit();
        Begin(r.draws);
        EXPECT_EQ(game->OfferedPrize(), r.prize);
        EXPECT_EQ(game->OptionView()->Prize(), r.prize);
    }
}

TEST_F(PrizeTest, PlaneCutsEveryoneElseButNeverBelowZero) {
    Begin({3});
    game->Player(0).prize = przPlane;
    game->Player(1).score = 15;
    RevealTo(scChoice1);
    // A cut is 10 plus the draw, made in seat order with the holder passed over. Player 2 should
    // lose 29 but has 15, so 15 is what goes.
    script_rand({19, 0, 5}); // 29, 10, 15 points
    Key('a');
    EXPECT_EQ(game->Player(1).score, 0);
    EXPECT_EQ(PanelMsg(1, 1), "-15点") << "the cut actually made";
    EXPECT_EQ(game->Player(2).score, 190);
    EXPECT_EQ(game->Player(3).score, 185);
    EXPECT_EQ(game->Player(0).score, 300) << "the holder's gain is unchanged";
    EXPECT_EQ(Bottom(0), "1Ｐ正解！");
    EXPECT_EQ(Bottom(1), "1Ｐのかんながみんなの得点を減らした！");
}

TEST_F(PrizeTest, StrawTakesFromTheLeaderAtMostWhatItHas) {
    Begin({3});
    game->Player(0).prize = przStraw;
    int32 scores[] = {5, 12, 3, 0};
    for (int i = 0; i < 4; ++i)
        game->Player(i).score = scores[i];
    RevealTo(scChoice1);
    // The straw wants 20 plus the draw but gets the 12 that player 2 has. The leader is the one
    // before this question's gain: with the 100 points added, player 1 would lead.
    script_rand({29}); // 49 points wanted
    Key('a');
    EXPECT_EQ(game->Player(1).score, 0);
    EXPECT_EQ(game->Player(0).score, 5 + 100 + 12);
    EXPECT_EQ(Bottom(1), "1Ｐのストローが2Ｐから12点奪った！");
}

// Holder and victim are the same player, so the 20 points leave and return: 300 + 100 = 400.
TEST_F(PrizeTest, StrawHeldByTheLeaderMovesNothing) {
    Begin({3});
    game->Player(0).prize = przStraw;
    game->Player(0).score = 300;
    RevealTo(scChoice1);
    script_rand({0}); // 20 points
    Key('a');
    EXPECT_EQ(game->Player(0).score, 400);
    EXPECT_EQ(Bottom(1), "1Ｐのストローが1Ｐから20点奪った！") << "naming the holder twice";
}

TEST_F(PrizeTest, GuardmanStopsTheStrawAndThePickUp) {
    Begin({3});
    game->Player(0).prize = przStraw;
    game->Player(1).prize = przGuardman;
    // High enough to keep player 2 in the lead after losing 30, so the straw aims at the player
    // who wears the guardman. Both messages then fill the two bottom lines and the score moves by
    // the plain 100.
    game->Player(1).score = 400;
    RevealTo(scChoice2);
    Key('n'); // player 2 to choice 2: wrong
    Key('h');
    Key('a');
    EXPECT_EQ(game->Player(1).score, 370);
    EXPECT_EQ(game->Player(0).score, 300);
    EXPECT_EQ(Bottom(0), "1Ｐのストローが2Ｐから得点を奪おうとしたが、ガードマンに邪魔された！");
    EXPECT_EQ(Bottom(1), "2Ｐが失った得点の一部を、1Ｐが奪おうとしたが、ガードマンに邪魔された！");
}

TEST_F(PrizeTest, MegaphoneMultipliesOnlyTheBaseGain) {
    Begin({3});
    game->Player(0).prize = przMegaphone;
    RevealTo(scAnswerTime);
    // 26 * 150,000 = 3,900,000 has run by now.
    Pulses(26);       // 4,100,000 left: a gain of 65
    script_rand({4}); // 1.7 times
    Key('a');
    EXPECT_EQ(game->Player(0).score, 200 + 110) << "110.5 truncated";
    EXPECT_EQ(Bottom(1), "メガホンが得点を増やした！");
}

TEST_F(PrizeTest, ChainsBindAnotherPlayerUnlessItWearsPowerBoots) {
    Begin({2, 6}); // gold chain on offer
    game->Player(2).prize = przPowerBoots;
    RevealTo(scChoice1);
    // A draw of 0 names the holder and is thrown away; 2 names player 3, whose boots break the
    // chain.
    script_rand({0, 2}); // the holder itself is drawn first and drawn again
    Key('a');
    EXPECT_EQ(Bottom(1), "1Ｐの金の鎖が3Ｐを縛ろうとしたが、パワーブーツに振り切られた！");
    EXPECT_EQ(game->Player(2).restTurns, 0);
    EXPECT_EQ(game->Player(0).restTurns, 0);
    EXPECT_EQ(game->Player(0).prize, przNone) << "chains are never held";
    EXPECT_EQ(PanelMsg(0, 1), "+金の鎖");

    game->PerformRightAwayPrize(0, przSilverChain); // draws below: player 2
    // Index 1 is not the holder, so the first draw stands and player 2 is bound.
    script_rand({1});
    game->PerformRightAwayPrize(0, przSilverChain);
    EXPECT_EQ(Bottom(1), "1Ｐの銀の鎖が2Ｐを縛って1回休みにした！");
}

// The turns are 4 plus a draw. With 4, the count falls by one as each new question is shown, from
// 3 at question 2 to 0 at question 5, where the prize goes. A battle of 6 keeps question 5 from
// being the last.
TEST_F(PrizeTest, ANewPrizeReplacesTheOldAndCountsDownFromFourToSeven) {
    Begin({0, 2}, 6); // megaphone on offer
    game->Player(0).prize = przStraw;
    game->Player(0).prizeTurns = 5;
    RevealTo(scChoice1);
    // Order matters: the old straw still works for this answer and draws first, before the new
    // prize replaces it.
    script_rand({0, 0}); // the straw's draw, then turns 0 + 4
    Key('a');
    EXPECT_EQ(game->Player(0).prize, przMegaphone);
    EXPECT_EQ(game->Player(0).prizeTurns, 4);
    EXPECT_EQ(PanelMsg(0, 1), "+メガホン");
    for (int q = 2; q <= 5; ++q) {
        script_rand({3});
        Pulses(14);
        ASSERT_EQ(game->Scene(), scQuestion) << q;
        if (q < 5)
            EXPECT_EQ(game->Player(0).prize, przMegaphone) << "still held at question " << q;
        else
            EXPECT_EQ(game->Player(0).prize, przNone)
                << "gone when the fourth after the win is shown";
        // The question runs out unanswered, so that no new win disturbs the countdown.
        RevealTo(scAnswerTime);
        Pulses(54);
    }
}

} // namespace
