// The scene machine: the road of one question, the end of a battle, interruptions, the
// information box, stale requests.
#include "tests/game/GameFixture.h"

#include "app/Identity.h"

namespace {

// Follows one question through every pause to the next one, checking the last pulse before a
// change as well as the pulse that makes it, so a wait that is one pulse too long or too short
// fails.
TEST_F(GameTest, TheRoadOfOneQuestion) {
    Start(40);
    EXPECT_EQ(game->Scene(), scEntry);
    EXPECT_EQ(win->PulseRate(), 500000);
    EXPECT_NE(game->EntryPptView(), nullptr);
    EXPECT_EQ(win->CurrentFocus(), game);

    // The scripted draw of 5 picks question index 5, whose text is therefore Q5.
    game_random::script_random({5});
    game_random::script_rand({3}); // no prize
    Key(' ');
    EXPECT_EQ(game->Scene(), scBattleStart);
    // The battle ticks faster than the entry screen. The pulse counts below rest on this 150,000.
    EXPECT_EQ(win->PulseRate(), 150000);
    EXPECT_EQ(Bottom(1), "早押しクイズ大会のはじまりはじまり！");
    EXPECT_EQ(win->FindView("EntryPptView"), nullptr);
    Pulses(13);
    EXPECT_EQ(game->Scene(), scBattleStart);
    Pulses(1);
    EXPECT_EQ(game->Scene(), scQuestion);
    EXPECT_EQ(game->CurQues(), 5);
    EXPECT_EQ(game->QuesCount(), 1);
    EXPECT_EQ(std::string(game->QuesView()->Text().String()), "第 1 問\n　Q5");
    EXPECT_EQ(game->OptionView()->Prize(), przNone);
    EXPECT_EQ(PanelMsg(0, 1), "いくぞ！");

    // The question view was switched on before the walk reached it: the same tick wrote 第.
    EXPECT_EQ(game->QuesView()->ShownBytes(), 3);
    Pulses(7); // blank, 1, blank, 問, line feed, full-width space, Q
    EXPECT_EQ(game->Scene(), scQuestion);
    Pulses(1); // 5: the text is complete
    EXPECT_EQ(game->Scene(), scChoice1);
    // Each choice is a single letter, so one pulse completes it and leads to the next scene.
    for (TScene s : {scChoice2, scChoice3, scChoice4, scAnswerTime}) {
        Pulses(1);
        EXPECT_EQ(game->Scene(), s);
    }
    EXPECT_EQ(Bottom(1), "誰が正解するのか？");
    EXPECT_EQ(game->TimeBarView()->RestTime(), 8000000);
    // 53 * 150,000 = 7,950,000 leaves 50,000 of the 8,000,000, and the next pulse uses that up.
    Pulses(53);
    EXPECT_EQ(game->Scene(), scAnswerTime);
    Pulses(1);
    EXPECT_EQ(game->Scene(), scInterval) << "time up, then the interval at once";
    EXPECT_EQ(Bottom(1), "時間切れ！");
    game_random::script_rand({3});
    Pulses(13);
    EXPECT_EQ(game->Scene(), scInterval);
    Pulses(1);
    EXPECT_EQ(game->Scene(), scQuestion);
    EXPECT_EQ(game->QuesCount(), 2);
    // The second pick is not scripted: 5 has been used and must not come up whatever is drawn.
    EXPECT_NE(game->CurQues(), 5) << "questions never repeat within a battle";
}

// With a single question the interval leads to the end display instead of another question.
TEST_F(GameTest, OneQuestionBattleEndsWithTheWinnerAndReturnsToEntry) {
    Start(10, 1, {1});
    StartBattle();
    RevealTo(scChoice1);
    Key('a'); // player 1, cursor on choice 1: right
    EXPECT_EQ(game->Scene(), scInterval);
    Pulses(13);
    EXPECT_EQ(game->Scene(), scInterval) << "the last interval still lasts 14 pulses";
    Pulses(1);
    EXPECT_EQ(game->Scene(), scBattleEnd);
    EXPECT_EQ(Bottom(1), "終～了～！　1Ｐの勝ち！");
    // The question area shows the ranking, the winner first; the others tie at 200.
    const std::vector<TRankRow>& ranking = game->QuesView()->Ranking();
    // Tied players share a rank and stand in seat order, so the three at 200 points all have rank
    // 2.
    ASSERT_EQ(ranking.size(), 4u);
    EXPECT_EQ(ranking[0].player, 0);
    EXPECT_EQ(ranking[0].rank, 1);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(ranking[static_cast<size_t>(k)].player, k);
        EXPECT_EQ(ranking[static_cast<size_t>(k)].rank, 2);
        EXPECT_EQ(ranking[static_cast<size_t>(k)].score, 200);
    }
    // The end display lasts 47 pulses; one less leaves it standing.
    Pulses(46);
    EXPECT_EQ(game->Scene(), scBattleEnd);
    Pulses(1);
    EXPECT_EQ(game->Scene(), scEntry);
    EXPECT_EQ(win->PulseRate(), 500000);
    for (const char* name :
         {"QuesView", "OptionView", "TimeBarView", "BottomMsgView", "PlayerView"})
        EXPECT_EQ(win->FindView(name), nullptr) << name;
    EXPECT_NE(win->FindView("EntryPptView"), nullptr);
    // Counts the entry screen's own children; a battle view left behind would raise the number.
    EXPECT_EQ(game->CountChildren(), 5);
}

TEST_F(GameTest, NewInterruptsABattleButNotTheEntryScreen) {
    Start(10);
    // PostMessage copies the message, so the same object can be posted again during the battle.
    BMessage newMsg(kMsgMenuNew);
    win->PostMessage(&newMsg, game);
    testing_seams::DrainMessages(win);
    EXPECT_EQ(game->Scene(), scEntry);

    StartBattle();
    RevealTo(scChoice2);
    win->PostMessage(&newMsg, game);
    testing_seams::DrainMessages(win);
    EXPECT_EQ(game->Scene(), scAbort);
    EXPECT_EQ(Bottom(1), "中断！");
    // The abort notice stays for 20 pulses before the entry screen returns.
    Pulses(19);
    EXPECT_EQ(game->Scene(), scAbort);
    Pulses(1);
    EXPECT_EQ(game->Scene(), scEntry);
}

// Nobody answered, so all four tie at 200 and player 1, the lowest index, is named the winner. The
// interruption moves that line up to make room for its own notice below.
TEST_F(GameTest, NewDuringTheEndDisplay) {
    Start(10, 1);
    StartBattle();
    RevealTo(scAnswerTime);
    Pulses(54 + 14);
    ASSERT_EQ(game->Scene(), scBattleEnd);
    BMessage newMsg(kMsgMenuNew);
    win->PostMessage(&newMsg, game);
    testing_seams::DrainMessages(win);
    EXPECT_EQ(game->Scene(), scAbort);
    EXPECT_EQ(Bottom(0), "終～了～！　1Ｐの勝ち！");
    EXPECT_EQ(Bottom(1), "中断！");
    Pulses(20);
    EXPECT_EQ(game->Scene(), scEntry);
}

TEST_F(GameTest, InformationBoxInAnyScene) {
    Start(3);
    BMessage info(kMsgMenuQuesInfo);
    win->PostMessage(&info, game);
    testing_seams::DrainMessages(win);
    // Exactly one box also shows that loading the file raised none.
    ASSERT_EQ(testing_seams::RecordedAlerts().size(), 1u);
    const auto& box = testing_seams::RecordedAlerts()[0];
    EXPECT_EQ(box.text, std::string(alert_caption()) +
                            "\n\n問題ファイルの情報 ===============\nファイル名：\n　" +
                            gxCustomSet.qAndAFile +
                            "\nタイトル：テスト\n作者名：TOBARU\n問題数：3");
    EXPECT_EQ(box.type, B_INFO_ALERT);
    EXPECT_EQ(game->Scene(), scEntry);
}

// Builds the window by hand, because Start would write the question file that has to be absent
// here.
TEST_F(GameTest, MissingQuestionFileStillShowsTheEntryScreen) {
    strcpy(gxCustomSet.qAndAFile, (dir / "none.kqb").c_str());
    win = new BWindow(BRect(0, 0, 764, 308), "game", B_TITLED_WINDOW, 0);
    game = new TKWIZORAView(game_frame());
    win->AddChild(game);
    testing_seams::DrainMessages(win);
    EXPECT_EQ(game->Scene(), scEntry);
    ASSERT_EQ(testing_seams::RecordedAlerts().size(), 1u);
    EXPECT_NE(testing_seams::RecordedAlerts()[0].text.find("問題ファイルを開けません：\n"),
              std::string::npos);
    BMessage info(kMsgMenuQuesInfo);
    win->PostMessage(&info, game);
    testing_seams::DrainMessages(win);
    // The box about the missing file was recorded first, so the information box is the last one.
    EXPECT_NE(testing_seams::RecordedAlerts().back().text.find("問題数：0"), std::string::npos);
}

// A time-up request can still be queued when the right answer is handled. In the interval it is
// not dropped: it shows its message and sets the wait back to the full 2,000,000, although five
// pulses, 750,000, had already run.
TEST_F(GameTest, LateTimeUpAfterACorrectAnswerRestartsTheInterval) {
    Start(10, kMost, {1});
    StartBattle();
    RevealTo(scChoice1);
    game_random::script_rand({3});
    Key('a');
    ASSERT_EQ(game->Scene(), scInterval);
    Pulses(5);
    Post(scTimeUp); // the request the bar posted before the answer was handled
    EXPECT_EQ(Bottom(1), "時間切れ！");
    EXPECT_EQ(game->Scene(), scInterval);
    EXPECT_EQ(game->Wait(), 2000000) << "the interval starts again";
}

TEST_F(GameTest, StaleRequestsAfterTheBattleAreIgnored) {
    Start(10, 1);
    // On the entry screen there are no battle views to draw into.
    for (int32 s : {int32(scTimeUp), int32(scAnswerTime), int32(scInterval), int32(scBattleEnd),
                    int32(scCorrect), 99, -1})
        Post(s);
    // The loop above included numbers that are no scene, 99 and -1; they must be ignored like the
    // late ones.
    EXPECT_EQ(game->Scene(), scEntry);
    StartBattle();
    RevealTo(scChoice2);
    BMessage newMsg(kMsgMenuNew);
    win->PostMessage(&newMsg, game);
    // Both messages are queued before the drain, so the time-up is handled when the scene is
    // already scAbort.
    post_scene_request(game, scTimeUp); // queued behind the interruption
    testing_seams::DrainMessages(win);
    EXPECT_EQ(game->Scene(), scAbort) << "an interrupted battle stays interrupted";
    Pulses(20);
    EXPECT_EQ(game->Scene(), scEntry);
}

TEST_F(GameTest, KeyInTheSameTickAsARequest) {
    Start(10, kMost, std::vector<int>(10, 2));
    StartBattle();
    RevealQuestion();
    // The choice view's request for choice 2 and a key both wait in the queue.
    game->OptionView()->Pulse(); // posts 5 while choice 1 is complete
    char z = 'a';
    // Called directly because Key would drain the queue afterwards. The key is judged at once,
    // with the bar full: choice 1 is wrong and costs 30. The waiting request then still moves the
    // scene on, as one wrong answer does not end the question.
    game->KeyDown(&z, 1); // player 1 on choice 1 while still in scChoice1: wrong
    testing_seams::DrainMessages(win);
    EXPECT_EQ(game->Scene(), scChoice2);
    EXPECT_EQ(game->Player(0).score, 170);
    EXPECT_EQ(game->WrongInfo().player, 0);
}

} // namespace
