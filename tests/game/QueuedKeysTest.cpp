// Keys wait in the window's queue like every message, and a pulse may come before they are
// handled: a question decided by a queued key stays decided.
#include "GameFixture.h"

namespace {

void queue_key(BWindow* win, char c) {
    char bytes[2] = {c, 0};
    BMessage m(B_KEY_DOWN);
    m.AddString("bytes", bytes);
    win->PostMessage(&m, win);
}

TEST_F(GameTest, RequestOfALaterTickDoesNotReopenADecidedQuestion) {
    Start(10, kMost, std::vector<int>(10, 1));
    StartBattle();
    RevealTo(scChoice4);
    // Players 1 and 2 both decide on choice 1 (right) just as choice 4 appears: player 1's
    // key, the tick that shows choice 4 (and asks for the answer time), player 2's key.
    queue_key(win, 'a');
    win->DeliverPulse();
    queue_key(win, 'H');
    game_random::script_rand({3});
    testing_seams::DrainMessages(win);
    EXPECT_EQ(game->Scene(), scInterval);
    EXPECT_EQ(game->Player(0).score, 300) << "player 1 won the question";
    EXPECT_EQ(game->Player(1).score, 200) << "player 2 came too late";
    EXPECT_EQ(Bottom(1), "1Ｐ正解！") << "the answer time was not opened again";
    Pulses(14);
    EXPECT_EQ(game->Scene(), scQuestion);
    EXPECT_EQ(game->QuesCount(), 2);
}

} // namespace
