// Scores, rests, the order of choices and the winner.
#include "tests/game/GameFixture.h"

namespace {

// A row lets player 2 answer wrong and then player 1 answer right on the same question, which
// checks loss, gain and picked-up points together. The rows fit a gain of 30 plus 70 times the
// share of time left and a loss of 10 plus 20 times it, cut to whole points. After 26 pulses of
// 150,000, 4,100,000 of 8,000,000 is left, giving 65.875 and 20.25, so 65 and 20.
TEST_F(GameTest, GainAndLossFollowTheTimeLeft) {
    struct Row {
        int pulses; // of answer time run
        int32 gain, loss;
    } rows[] = {{0, 100, 30}, {26, 65, 20}, {27, 64, 19}, {53, 30, 10}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pulses);
        // Start overwrites win without closing the old window, so the previous row's window has to
        // go first.
        if (win)
            win->Quit();
        Start(10, kMost, std::vector<int>(10, 2));
        StartBattle();
        RevealTo(scAnswerTime);
        // 53 is the largest count that fits: 50,000 is then left, and pulse 54 would end the
        // question.
        Pulses(r.pulses);
        Key('h'); // player 2 on choice 1: wrong
        EXPECT_EQ(game->Player(1).score, 200 - r.loss);
        EXPECT_EQ(PanelMsg(1, 1), "-" + std::to_string(r.loss) + "点");
        EXPECT_EQ(Bottom(1), "2Ｐが間違えた！");
        EXPECT_EQ(game->PlayerView(1)->CurForm(), cfWrong);
        Key('z'); // player 1 down to choice 2 and decides: right
        Key('a');
        int32 expectGain = r.gain;
        // The picked-up part shrinks with the time since the wrong answer. No pulse runs between
        // the two answers here, so the whole loss is added, 100 + 30 in the first row. The check
        // also keeps a zero restTime out of the division.
        if (game->WrongInfo().restTime > 0)
            expectGain += static_cast<int32>(static_cast<int64>(game->TimeBarView()->RestTime()) *
                                             r.loss / game->WrongInfo().restTime);
        EXPECT_EQ(game->Player(0).score, 200 + expectGain);
        EXPECT_EQ(game->PlayerView(0)->CurForm(), cfCorrect);
        EXPECT_EQ(PanelMsg(0, 1), "+" + std::to_string(expectGain) + "点");
    }
}

TEST_F(GameTest, LossIsCutToTheScore) {
    Start(10, kMost, std::vector<int>(10, 2));
    StartBattle();
    // Less than the full loss of 30, so the panel has to show the points really taken.
    game->Player(2).score = 12;
    RevealTo(scChoice1);
    Key('*'); // player 3: wrong with the bar full
    EXPECT_EQ(game->Player(2).score, 0);
    EXPECT_EQ(PanelMsg(2, 1), "-12点");
}

// The bar does not run while the choices appear, so the gain is the full 100 and the part picked
// up is 30 of 30.
TEST_F(GameTest, PickUpOfLostPoints) {
    Start(10, kMost, std::vector<int>(10, 2));
    StartBattle();
    RevealTo(scChoice3);
    Key('h'); // player 2, choice 1: wrong, loses 30 with the bar full
    Key('z'); // player 1 to choice 2
    Key('a'); // right at once
    EXPECT_EQ(Bottom(0), "1Ｐ正解！");
    EXPECT_EQ(Bottom(1), "2Ｐが失った30点のうちの30点を、1Ｐが拾った！");
    EXPECT_EQ(game->Player(0).score, 200 + 100 + 30);
    EXPECT_EQ(game->Player(1).score, 170) << "the loser loses nothing more";
}

// A choice index can be committed once it is at most the scene number minus 4. scChoice2 is 5, so
// index 2 is refused until the next pulse brings scene 6.
TEST_F(GameTest, OnlyChoicesThatHaveBegunToAppearCanBeCommitted) {
    Start(10, kMost, std::vector<int>(10, 3));
    StartBattle();
    RevealTo(scChoice2);
    Key('z');
    Key('z'); // player 1 on choice 3
    Key('a');
    EXPECT_EQ(game->Scene(), scChoice2) << "choice 3 has not begun to appear";
    EXPECT_EQ(game->Player(0).score, 200);
    Pulses(1);
    ASSERT_EQ(game->Scene(), scChoice3);
    Key('a');
    EXPECT_EQ(game->Scene(), scInterval);
    EXPECT_EQ(game->Player(0).score, 300);
}

TEST_F(GameTest, AChoiceShownWrongCannotBeCommittedAgain) {
    Start(10, kMost, std::vector<int>(10, 4));
    StartBattle();
    RevealTo(scAnswerTime);
    // With the boots, having been wrong does not bar player 2, so the later refusal comes from the
    // choice itself.
    game->Player(1).prize = przPowerBoots; // may answer again
    Key('n');                              // player 2 to choice 2
    Key('h');                              // wrong
    ASSERT_EQ(game->WrongInfo().choice, 1);
    Key('z'); // player 1 to choice 2
    Key('a');
    Key('h'); // player 2 again on choice 2
    EXPECT_EQ(game->Scene(), scAnswerTime) << "nobody may commit the choice shown wrong";
    EXPECT_EQ(game->Player(0).score, 200);
    EXPECT_EQ(game->Player(1).score, 170);
}

TEST_F(GameTest, TwoWrongAnswersEndTheQuestionAndBothRest) {
    Start(10, kMost, std::vector<int>(10, 4));
    StartBattle();
    RevealTo(scAnswerTime);
    Key('a'); // player 1, choice 1: wrong
    Key('n'); // player 2 to choice 2
    Key('h'); // wrong: the question ends
    EXPECT_EQ(game->Scene(), scInterval);
    // One more than the rest still to come: the count drops to 1 as the next question starts, and
    // the panel shows that 1.
    EXPECT_EQ(game->Player(0).restTurns, 2);
    EXPECT_EQ(game->Player(1).restTurns, 2);
    // A draw of 3 means no prize on offer; the 14 pulses then outlast the interval.
    game_random::script_rand({3});
    Pulses(14);
    ASSERT_EQ(game->Scene(), scQuestion);
    EXPECT_EQ(PanelMsg(0, 1), "1回休み");
    EXPECT_EQ(PanelMsg(1, 1), "1回休み");
    EXPECT_EQ(PanelMsg(2, 1), "いくぞ！");
    EXPECT_EQ(game->PlayerView(0)->CurForm(), cfRest);
    // A resting player's keys do nothing.
    RevealTo(scAnswerTime);
    Key('z');
    Key('a');
    EXPECT_EQ(game->PlayerView(0)->SelOption(), 0);
    // 200 less the 30 lost on the first question; the ignored keys cost nothing more.
    EXPECT_EQ(game->Player(0).score, 170);
}

// A later player needs strictly more points to take the lead: in the last row index 3 only equals
// index 2, so 2 stays on top.
TEST_F(GameTest, TopPlayerTakesTheLowestIndexOnATie) {
    Start(10);
    struct Row {
        int32 s[4];
        int top;
    } rows[] = {
        {{250, 250, 120, 300}, 3}, {{250, 250, 120, 100}, 0}, {{0, 0, 0, 0}, 0}, {{1, 2, 3, 3}, 2}};
    for (const Row& r : rows) {
        for (int i = 0; i < 4; ++i)
            game->Player(i).score = r.s[i];
        EXPECT_EQ(game->TopPlayer(), r.top);
    }
}

TEST_F(GameTest, QuestionsAreNumberedThroughTheBattle) {
    Start(10, 5);
    StartBattle();
    for (int k = 1; k <= 5; ++k) {
        ASSERT_EQ(game->Scene(), scQuestion);
        // The heading is 10 bytes long in UTF-8: 3 for each of the two kanji, two spaces, one
        // digit and the line feed. More than one digit would need a longer cut.
        EXPECT_EQ(std::string(game->QuesView()->Text().String()).substr(0, 10),
                  "第 " + std::to_string(k) + " 問\n");
        RevealTo(scAnswerTime);
        game_random::script_rand({3});
        // 54 pulses run out the answer time with nobody answering, and 14 more run out the
        // interval.
        Pulses(54 + 14);
    }
    EXPECT_EQ(game->Scene(), scBattleEnd);
}

TEST_F(GameTest, BattleStartResetsScoresRestsAndPrizes) {
    Start(10, 1);
    // Leftovers as from an earlier battle. The start has to clear these three, while the seat
    // settings below must survive it.
    game->Player(0).score = 5;
    game->Player(0).restTurns = 3;
    game->Player(0).prize = przStraw;
    game->Player(1).manualPlayer = false;
    game->Player(1).comLevel = 4;
    StartBattle();
    EXPECT_EQ(game->Player(0).score, 200);
    EXPECT_EQ(game->Player(0).restTurns, 0);
    EXPECT_EQ(game->Player(0).prize, przNone);
    EXPECT_FALSE(game->Player(1).manualPlayer) << "seats carry over";
    EXPECT_EQ(game->Player(1).comLevel, 4);
}

} // namespace
