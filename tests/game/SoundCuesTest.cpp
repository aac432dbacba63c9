// What is heard, and when: the effects the game asks for, in order, as the layer's record
// of them shows (after mute and volume).
#include "game/SoundCues.h"
#include "platform/MediaKit.h"
#include "tests/game/GameFixture.h"

using game_random::script_rand;
using Sounds = std::vector<std::string>;

namespace {

class SoundTest : public GameTest {
protected:
    Sounds Heard() {
        Sounds s = testing_seams::RecordedSounds();
        testing_seams::RecordedSounds().clear();
        return s;
    }
    void TearDown() override {
        set_sound_volume(70);
        set_sound_muted(false);
        GameTest::TearDown();
    }
};

// The opening, a press on a choice still hidden, then a right answer.
TEST_F(SoundTest, OpeningRefusedPressAndRightAnswer) {
    Start(10, kMost, std::vector<int>(10, 1));
    StartBattle();
    Key('h'); // seat 2, while the question is still being written
    RevealTo(scChoice1);
    Key('a'); // seat 1 on choice 1, the answer
    EXPECT_EQ(Heard(), (Sounds{"opening", "refused", "decide1", "correct"}));
    EXPECT_EQ(game->Scene(), scInterval);
}

// A wrong answer sends the seat to rest: its next press, and another seat's press on the
// choice already shown wrong, are refused; a computer's keys make no sound.
TEST_F(SoundTest, WrongAnswerRestAndRefusals) {
    gxExitState.manualPlayer[3] = false;
    Start(10, kMost, std::vector<int>(10, 2));
    StartBattle();
    Heard();
    RevealTo(scAnswerTime);
    Key('a'); // seat 1 on choice 1: wrong
    EXPECT_EQ(Heard(), (Sounds{"decide1", "wrong"}));
    ASSERT_GT(game->Player(0).restTurns, 0);
    Key('a'); // resting
    Key('h'); // seat 2 on choice 1, shown wrong already
    EXPECT_EQ(Heard(), (Sounds{"refused", "refused"}));
    Key('5'); // the computer's Decide key
    Key('8');
    EXPECT_TRUE(Heard().empty());
    Key('n'); // seat 2 down to choice 2
    ASSERT_EQ(game->PlayerView(1)->SelOption(), 1);
    Key('h');
    EXPECT_EQ(Heard(), (Sounds{"decide2", "correct"})) << "each seat its own pitch";
}

// The time bar ticks as each of its last three seconds begins, then time is up.
TEST_F(SoundTest, LastThreeSecondsThenTimeUp) {
    Start(10);
    StartBattle();
    RevealTo(scAnswerTime);
    Heard();
    std::vector<int32> tickedAt;
    while (game->Scene() == scAnswerTime) {
        int32 before = game->TimeBarView()->RestTime();
        Pulses(1);
        for (const std::string& s : Heard()) {
            if (s == "tick")
                tickedAt.push_back(before);
            else
                EXPECT_EQ(s, "timeup");
        }
    }
    EXPECT_EQ(game->Scene(), scInterval);
    // The first pulse at or below 3, 2 and 1 seconds (the bar steps by 0.15 s).
    EXPECT_EQ(tickedAt, (std::vector<int32>{3050000, 2150000, 1100000}));
}

// A chain won: the prize and the chain binding someone; the battle's end and the winner.
TEST_F(SoundTest, PrizeAndTheWinner) {
    Start(10, 1, std::vector<int>(10, 1));
    script_rand({0, 5, 2}); // a silver chain on offer; it binds seat 3
    Key(' ');
    Pulses(14);
    ASSERT_EQ(game->OfferedPrize(), przSilverChain);
    RevealTo(scChoice1);
    Key('a');
    EXPECT_EQ(Heard(), (Sounds{"opening", "decide1", "correct", "prize", "chain"}));
    EXPECT_GT(game->Player(2).restTurns, 0);
    for (int guard = 0; guard < 40 && game->Scene() != scBattleEnd; ++guard)
        Pulses(1);
    ASSERT_EQ(game->Scene(), scBattleEnd);
    EXPECT_EQ(Heard(), Sounds{"winner"});
}

// The held prizes that act on a right answer, and the guardman who stops them.
TEST_F(SoundTest, PrizesTakingEffect) {
    struct Row {
        int32 held;         // seat 1's prize
        int32 leadersPrize; // seat 2, the leader
        std::vector<long> draws;
        Sounds heard;
    } rows[] = {
        {przStraw, przNone, {5}, {"decide1", "correct", "straw"}},
        {przStraw, przGuardman, {}, {"decide1", "correct", "guardman"}},
        {przPlane, przNone, {0, 0, 0}, {"decide1", "correct", "plane"}},
        {przMegaphone, przNone, {0}, {"decide1", "correct"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.held);
        if (win)
            win->Quit();
        Start(10, kMost, std::vector<int>(10, 1));
        StartBattle();
        game->Player(0).prize = r.held;
        game->Player(1).prize = r.leadersPrize;
        game->Player(1).score = 400;
        RevealTo(scChoice1);
        Heard();
        script_rand(r.draws);
        Key('a');
        EXPECT_EQ(Heard(), r.heard);
    }
}

// A guardman keeps the pick-up of what a wrong answerer lost.
TEST_F(SoundTest, GuardmanStopsThePickUp) {
    Start(10, kMost, std::vector<int>(10, 2));
    StartBattle();
    RevealTo(scAnswerTime);
    game->Player(0).prize = przGuardman;
    Key('a'); // wrong
    Key('n');
    Heard();
    Key('h'); // right
    EXPECT_EQ(Heard(), (Sounds{"decide2", "correct", "guardman"}));
}

// The entry screen: a seat changed by any of its keys; a key of no seat is silent.
TEST_F(SoundTest, SeatChangedOnTheEntryScreen) {
    Start(10);
    Key('q');
    Key('n');
    Key('x');
    EXPECT_EQ(Heard(), (Sounds{"seat", "seat"}));
}

// Mute and volume 0 play nothing; the reveal's tick only when the settings turn it on.
TEST_F(SoundTest, MuteVolumeZeroAndTheRevealTick) {
    Start(10);
    for (bool muted : {true, false}) {
        gxSoundSet = TSoundSet();
        gxSoundSet.muted = muted;
        gxSoundSet.volume = muted ? 70 : 0;
        apply_sound_set();
        Key('q');
        play_cue(sndWinner);
        EXPECT_TRUE(Heard().empty()) << (muted ? "muted" : "volume 0");
    }
    gxSoundSet = TSoundSet();
    apply_sound_set();
    StartBattle();
    Heard();
    RevealQuestion();
    EXPECT_TRUE(Heard().empty()) << "the reveal is silent by default";
    if (win)
        win->Quit();
    gxSoundSet.revealTick = true;
    Start(10);
    StartBattle();
    Heard();
    Pulses(3);
    EXPECT_EQ(Heard(), (Sounds{"reveal", "reveal", "reveal"}));
}

// Every cue has a name, each seat's Decide its own; a seat out of range has none.
TEST(SoundCues, NamesAreDistinct) {
    std::vector<std::string> names;
    for (int c = sndOpening; c <= sndReveal; ++c)
        if (c != sndDecide)
            names.push_back(cue_name(static_cast<TSoundCue>(c)));
    for (int seat = 0; seat < 4; ++seat)
        names.push_back(cue_name(sndDecide, seat));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(names.size(), 18u);
    EXPECT_EQ(cue_name(sndDecide, 4), nullptr);
    EXPECT_EQ(cue_name(sndDecide, -1), nullptr);
}

} // namespace
