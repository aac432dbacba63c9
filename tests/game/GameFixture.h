// A controller in a window of its own, under manual pulses, with a generated question set.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/KWIZORAView.h"
#include "game/Random.h"
#include "game/SoundSet.h"
#include "platform/testing/Testing.h"
#include "tests/support/TestUtil.h"
#include "views/BottomMsgView.h"
#include "views/Layout.h"
#include "views/OptionView.h"
#include "views/PlayerView.h"
#include "views/QuesView.h"
#include "views/TimeBarView.h"

// Tests drive the controller by hand: Start builds it on a generated file, Key and Pulses feed it
// input and time, and the reveal helpers walk a question to a wanted scene. No real clock is
// involved, so pulse counts are exact.
class GameTest : public ::testing::Test {
protected:
    tu::TempDir dir;
    BWindow* win = nullptr;
    TKWIZORAView* game = nullptr;

    // The settings, recorders and draw scripts are global and outlive a test, so they all go back
    // to a known state here.
    void SetUp() override {
        gxCustomSet = TCustomSet();
        gxExitState = TExitState();
        gxSoundSet = TSoundSet();
        apply_sound_set();
        testing_seams::RecordedSounds().clear();
        testing_seams::RecordedAlerts().clear();
        // Answers alerts with button 0, so that a box does not wait for a user.
        testing_seams::SetAlertResponder([](const testing_seams::AlertRecord&) { return 0; });
        game_random::script_rand({});
        game_random::script_random({});
    }
    void TearDown() override {
        // A test may fail or end before it opens a window. Quitting the window also destroys the
        // game view, its child.
        if (win)
            win->Quit();
        game_random::script_rand({});
        game_random::script_random({});
    }

    // n questions "Q<k>" with one-character choices A-D; answers[k] (1-4), default 1.
    std::string QuestionFile(int n, std::vector<int> answers = {}) {
        // Three header lines (signature, title, author), then six lines per question: text, four
        // choices and the answer number. Answers are written unchecked, so a test can pass one
        // outside 1 to 4.
        std::string text = "KWQA$T1\nテスト\nTOBARU\n";
        for (int k = 0; k < n; ++k) {
            int a = k < static_cast<int>(answers.size()) ? answers[static_cast<size_t>(k)] : 1;
            text += "Q" + std::to_string(k) + "\nA\nB\nC\nD\n" + std::to_string(a) + "\n";
        }
        std::string path = dir / ("set" + std::to_string(n) + ".kqt");
        tu::write_file(path, text);
        return path;
    }

    // kMost: as many questions as the set allows.
    static constexpr int kMost = -1000;
    // kMost lies far below the small invalid counts that tests pass on purpose, such as 0 and -4.
    // For 10 questions it gives 10 * 9 / 10 = 9. The settings are filled in before the controller
    // is built, which reads them.
    void Start(int questions, int battleQueses = kMost, std::vector<int> answers = {}) {
        std::string path = QuestionFile(questions, answers);
        strcpy(gxCustomSet.qAndAFile, path.c_str());
        gxCustomSet.battleQueses = battleQueses == kMost ? questions * 9 / 10 : battleQueses;
        win = new BWindow(BRect(0, 0, 764, 308), "game", B_TITLED_WINDOW, 0);
        game = new TKWIZORAView(game_frame());
        win->AddChild(game);
        testing_seams::DrainMessages(win);
    }

    void Pulses(int n) {
        for (int i = 0; i < n; ++i)
            testing_seams::DeliverPulse(win);
    }
    // Calls KeyDown directly instead of queueing the key, then drains the window so that scene
    // requests it posted have taken effect on return.
    void Key(char c) {
        char s[2] = {c, 0};
        game->KeyDown(s, 1);
        testing_seams::DrainMessages(win);
    }
    void Post(int32 scene) {
        post_scene_request(game, scene);
        testing_seams::DrainMessages(win);
    }
    // From the entry screen to the start of question 1 (no prize: scripted).
    void StartBattle() {
        game_random::script_rand({3});
        Key(' ');
        // A failed ASSERT leaves this helper but not the calling test.
        ASSERT_EQ(game->Scene(), scBattleStart);
        Pulses(14);
        ASSERT_EQ(game->Scene(), scQuestion);
    }
    // Reveals the heading and question "Qk" (k one digit): 7 heading steps + 2.
    void RevealQuestion() {
        while (game->Scene() == scQuestion)
            Pulses(1);
    }
    // Reveals choices until the scene reaches s.
    void RevealTo(TScene s) {
        RevealQuestion();
        // Relies on the scene numbers rising in the order of the reveal. The guard ends the loop
        // if the scene stops advancing.
        for (int guard = 0; guard < 10 && game->Scene() < s; ++guard)
            Pulses(1);
        ASSERT_EQ(game->Scene(), s);
    }
    // Lines and players count from 0: PanelMsg(1, 1) is the second line of player 2's panel.
    std::string Bottom(int line) { return game->BottomMsgView()->Msg(line).String(); }
    std::string PanelMsg(int p, int line) { return game->PlayerView(p)->Msg(line).String(); }
};
