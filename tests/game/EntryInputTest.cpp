// The entry screen's keys and the two start checks.
#include "tests/game/GameFixture.h"

#include "app/Identity.h"

namespace {

// A seat steps from person through levels 1 to 5 and back to person, where the level stands at 6;
// the next press begins again at 1. The decide, up and down keys, in either case, all step it the
// same way.
TEST_F(GameTest, EachSeatsKeysStepThroughPersonAndLevels) {
    Start(40);
    const char presses[] = {'a', 'A', 'q', 'z', 'Z', 'Q', 'a'};
    struct State {
        bool manual;
        int32 level;
    } expect[] = {{false, 1}, {false, 2}, {false, 3}, {false, 4},
                  {false, 5}, {true, 6},  {false, 1}};
    for (size_t i = 0; i < sizeof presses; ++i) {
        Key(presses[i]);
        EXPECT_EQ(game->Player(0).manualPlayer, expect[i].manual) << i;
        EXPECT_EQ(game->Player(0).comLevel, expect[i].level) << i;
    }
    for (int p = 1; p < 4; ++p)
        EXPECT_TRUE(game->Player(p).manualPlayer);
    Key('5');
    EXPECT_FALSE(game->Player(3).manualPlayer) << "5 is player 4's";
    EXPECT_TRUE(game->Player(1).manualPlayer);
    EXPECT_TRUE(game->Player(2).manualPlayer);
    // This character is in none of the key strings and is not a start key.
    Key('x');
    EXPECT_EQ(game->Scene(), scEntry);
}

TEST_F(GameTest, AKeyInSeveralStringsChangesOnlyAnOwner) {
    strcpy(gxCustomSet.upKey, "QqYy`@88");
    Start(40);
    // Two neighbouring characters belong to one player, so index 4 here is player 3's, while index
    // 0 of upKey is player 1's. One press must step a single seat, not both.
    strcpy(gxCustomSet.decideKey, "AaHhQ:55"); // Q is player 1's Up and player 3's Decide
    Key('Q');
    EXPECT_FALSE(game->Player(0).manualPlayer);
    for (int p = 1; p < 4; ++p)
        EXPECT_TRUE(game->Player(p).manualPlayer) << p;
}

// A battle may use nine tenths of the questions, rounded down: 33 * 9 / 10 = 29 refuses 30, and 34
// * 9 / 10 = 30 accepts it. With 0 or 1 questions the limit is 0, and the file is reported as too
// small before the chosen count is judged.
TEST_F(GameTest, SpaceAndEnterStartAfterTheChecks) {
    struct Row {
        int questions;
        int32 battleQueses;
        const char* box; // null: the battle starts
    } rows[] = {
        {0, 30, "問題ファイルの問題数が少すぎます。"},
        {1, 1, "問題ファイルの問題数が少すぎます。"},
        {2, 1, nullptr},
        {2, 2, "出題数は1から1の間にして下さい。"},
        {33, 30, "出題数は1から29の間にして下さい。"},
        {34, 30, nullptr},
        {34, 0, "出題数は1から30の間にして下さい。"},
        {34, -4, "出題数は1から30の間にして下さい。"},
    };
    for (char startKey : {' ', '\n'}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(r.questions) + "/" + std::to_string(r.battleQueses));
            if (win)
                win->Quit();
            // SetUp clears the list once per test, so boxes from the previous row would still be
            // counted here.
            testing_seams::RecordedAlerts().clear();
            Start(r.questions, r.battleQueses);
            testing_seams::RecordedAlerts()
                .clear(); // an empty file gives no box; a missing one would
            Key(startKey);
            if (r.box) {
                EXPECT_EQ(game->Scene(), scEntry);
                // Exactly one box also shows that a failed first check is not followed by the
                // second. ASSERT stops the test before an empty list is indexed.
                ASSERT_EQ(testing_seams::RecordedAlerts().size(), 1u);
                EXPECT_EQ(testing_seams::RecordedAlerts()[0].text,
                          std::string(alert_caption()) + "\n\n" + r.box);
                EXPECT_EQ(testing_seams::RecordedAlerts()[0].type, B_WARNING_ALERT);
            } else {
                EXPECT_EQ(game->Scene(), scBattleStart);
                EXPECT_TRUE(testing_seams::RecordedAlerts().empty());
            }
        }
    }
}

TEST_F(GameTest, KeysAreIgnoredOutsideTheEntryScreenAndTheQuestion) {
    Start(10, kMost, std::vector<int>(10, 1));
    StartBattle();
    // scBattleStart is past; try the opening pause of a fresh battle too.
    for (char c : {'a', 'z', ' ', '5'})
        Key(c);
    // Both 'a' and '5' are decide keys, but no choice has appeared yet, so neither can close the
    // question.
    EXPECT_EQ(game->Scene(), scQuestion);
    EXPECT_EQ(game->PlayerView(0)->SelOption(), 1) << "cursors move from the question on";
    RevealTo(scChoice1);
    Key('q'); // back to choice 1
    Key('a');
    ASSERT_EQ(game->Scene(), scInterval);
    // Taken after the right answer, so that another gain would show. Likewise 'z' would move the
    // cursor to index 1 if it were heard in the interval.
    int32 score = game->Player(0).score;
    Key('a');
    Key('z');
    EXPECT_EQ(game->Player(0).score, score);
    EXPECT_EQ(game->PlayerView(0)->SelOption(), 0);
    EXPECT_TRUE(game->Player(0).manualPlayer) << "entry keys are not heard in a battle";
}

} // namespace

namespace {

// A window that holds the start keeps the battle from starting while it exists and holds;
// one that let go, or is gone, holds nothing.
TEST_F(GameTest, AHoldingWindowKeepsTheBattleFromStarting) {
    // 5 lies within the limit of 9 for 10 questions, so nothing but the hold can stop the start.
    Start(10, 5);
    auto* other = new BWindow(BRect(0, 0, 99, 99), "settings", B_TITLED_WINDOW, 0);
    game->HoldStart(other, true);
    Key(' ');
    EXPECT_EQ(game->Scene(), scEntry);
    EXPECT_TRUE(testing_seams::RecordedAlerts().empty()) << "no box: the window comes up";
    game->HoldStart(other, false);
    EXPECT_FALSE(game->StartHeld());
    game->HoldStart(other, true);
    // The window goes while still holding, without a HoldStart(other, false), so the hold has to
    // lapse by itself.
    other->Quit();
    testing_seams::DrainAll();
    EXPECT_FALSE(game->StartHeld()) << "a window that is gone holds nothing";
    Key('\n');
    EXPECT_EQ(game->Scene(), scBattleStart);
}

// The battle's panels show their seats and who plays them.
TEST_F(GameTest, BattlePanelsShowTheirSeats) {
    // The controller takes its seats from gxExitState, so this must be set before Start builds it.
    gxExitState.manualPlayer[2] = false;
    gxExitState.comLevel[2] = 4;
    Start(10, 5);
    StartBattle();
    for (int i = 0; i < 4; ++i) {
        std::string want = std::to_string(i + 1) + "Ｐ " + (i == 2 ? "ＣＯＭ4" : "ＭＡＮ");
        bool found = false;
        // Whole strings are compared, so the seat number and the player kind must be drawn as one
        // text.
        for (const std::string& t : testing_seams::DrawnTexts(game->PlayerView(i)))
            found = found || t == want;
        EXPECT_TRUE(found) << want;
    }
}

} // namespace
