// Whole screens composed as the controller builds them, saved as PNGs under the build
// tree's screens/ folder for a person to look at.
#include "ViewFixture.h"

#include <filesystem>

#include "views/BottomMsgView.h"
#include "views/EntryPlayerView.h"
#include "views/EntryPptView.h"
#include "views/OptionView.h"
#include "views/PlayerView.h"
#include "views/QuesView.h"
#include "views/TimeBarView.h"

using namespace testing_seams;
using vt::DrawOp;

namespace {

// Creates the folder on each call, which does nothing when it exists, so any of the tests can run
// first or alone.
std::string screen_path(const char* leaf) {
    std::filesystem::create_directories(KW_BINARY_DIR "/screens");
    return std::string(KW_BINARY_DIR "/screens/") + leaf;
}

// The baseline y, in the controller's coordinates, of the first text drawn in a view at y.
float window_y(BView* v, float y) {
    // A view's frame is in its parent's coordinates. The sum fits the controller only because
    // Screen::Add makes each view its direct child.
    return v->Frame().top + y;
}

// The views are added without pulses, and the flag is then switched on for one view at a time, so
// that a pulse moves only the stage the test is at.
TEST(Screens, BattleMidQuestion) {
    vt::Screen s;
    TPlayerInfo info[4];
    info[0].score = 230;
    info[1].score = 180;
    info[1].restTurns = 1;
    info[2].score = 1045;
    info[2].prize = przMegaphone;
    info[3].score = 0;
    info[3].manualPlayer = false;
    info[3].comLevel = 4;

    auto* ques = s.Add(new TQuesView(ques_frame()));
    TPlayerView* panel[4];
    for (int i = 0; i < 4; ++i)
        panel[i] = s.Add(new TPlayerView(player_frame(i), &info[i], i));
    auto* options = s.Add(new TOptionView(option_frame()));
    auto* bar = s.Add(new TTimeBarView(time_bar_frame()));
    auto* msgs = s.Add(new TBottomMsgView(bottom_msg_frame()));

    ques->SetQues(12, "日本で一番高い山は富士山ですが、では二番目に高い山はどこでしょう？"
                      "次の四つの中から選んでください。ヒント：南アルプスにあります。");
    BString choices[4] = {"北岳", "奥穂高岳", "間ノ岳", "槍ヶ岳"};
    options->SetOptions(choices);
    options->SetPrize(przStraw);
    // Panel 1 is the one given restTurns = 1 above, so its message is the one about sitting out a
    // turn.
    for (int i = 0; i < 4; ++i) {
        panel[i]->ExpMsg(i == 1 ? "1回休み" : "いくぞ！");
        panel[i]->ResetSel();
    }
    panel[0]->ExpMsg("はずれ！");
    panel[2]->ExpMsg("+85点");
    bar->FullUpTime();
    msgs->ExpMsg("早押しクイズ大会のはじまりはじまり！");
    msgs->ExpMsg("誰が正解するのか？");

    // The whole question, the four choices, then some answer time.
    ques->SetFlags(ques->Flags() | B_PULSE_NEEDED);
    while (s.ctl->scenes.empty())
        s.Pulse();
    // Without its flag the question view gets no more pulses, and the requests that follow can
    // come only from the choices.
    ques->SetFlags(ques->Flags() & ~B_PULSE_NEEDED);
    options->SetFlags(options->Flags() | B_PULSE_NEEDED);
    while (options->CurOption() < 4)
        s.Pulse();
    options->SetFlags(options->Flags() & ~B_PULSE_NEEDED);
    // One request came from the question view and one for each of the four choices, in rising
    // order.
    EXPECT_EQ(s.ctl->scenes, (std::vector<int32>{4, 5, 6, 7, 8}));
    bar->SetFlags(bar->Flags() | B_PULSE_NEEDED);
    // Only the time bar still has its pulse flag here, so these 20 pulses run down the answer time
    // and nothing else.
    s.Pulse(20);
    panel[0]->SetCurForm(cfWrong);
    panel[2]->DownSel();
    panel[2]->DownSel();
    panel[3]->UpSel();
    // The selection changes have to be drawn before the draw log is read and the picture saved.
    DrainMessages(s.win);

    // Each cursor row stands level with its choice on screen.
    float a = vt::ascent(options);
    for (int k = 0; k < 4; ++k) {
        auto t = vt::texts(options);
        // Stays 0 when the choice was not drawn, which the comparison after the loop then reports.
        float choiceY = 0;
        // A choice is found by its first character, 3 bytes in UTF-8, such as 北 for k = 0. The
        // four choices begin with different characters, so one is not taken for another.
        for (const DrawOp& op : t)
            if (op.text == std::string(choices[k].String(), 3))
                choiceY = window_y(options, op.a.y);
        // The rows are 22 apart: in the view's own coordinates the baselines are at 26, 48, 70 and
        // 92 plus the font's ascent.
        EXPECT_EQ(choiceY, window_y(options, 26 + 22 * k + a));
        for (const DrawOp& op : vt::texts(panel[2])) {
            // The cursor rows are labelled 1 to 4, so k = 0 looks for a text that is just "1".
            // Longer texts holding that digit do not match.
            if (op.text == std::string(1, static_cast<char>('1' + k))) {
                EXPECT_EQ(window_y(panel[2], op.a.y), choiceY) << k;
            }
        }
    }
    EXPECT_TRUE(SaveWindowImage(s.win, screen_path("battle.png").c_str()));
}

// Seats 1 and 3 are computer players of levels 3 and 5; seats 0 and 2 keep the defaults, so both
// kinds of panel are in one picture.
TEST(Screens, Entry) {
    vt::Screen s;
    TPlayerInfo info[4];
    info[1].manualPlayer = false;
    info[1].comLevel = 3;
    info[3].manualPlayer = false;
    info[3].comLevel = 5;
    s.Add(new TEntryPptView(entry_ppt_frame()));
    for (int i = 0; i < 4; ++i)
        s.Add(new TEntryPlayerView(entry_player_frame(i), i, &info[i]));
    EXPECT_TRUE(SaveWindowImage(s.win, screen_path("entry.png").c_str()));
}

// The end display: the ranking in the question area, two seats tied at the top.
TEST(Screens, EndWithATie) {
    vt::Screen s;
    TPlayerInfo info[4];
    // Seats 1 and 2 tie at 1210, above seat 0 with 640 and seat 3 with 95; seat 2, one of the
    // tied, is a computer player.
    int32 scores[4] = {640, 1210, 1210, 95};
    for (int i = 0; i < 4; ++i)
        info[i].score = scores[i];
    info[0].manualPlayer = false;
    info[0].comLevel = 5;
    info[2].manualPlayer = false;
    info[2].comLevel = 2;
    auto* ques = s.Add(new TQuesView(ques_frame()));
    for (int i = 0; i < 4; ++i)
        s.Add(new TPlayerView(player_frame(i), &info[i], i))->ResetSel();
    auto* options = s.Add(new TOptionView(option_frame()));
    s.Add(new TTimeBarView(time_bar_frame()));
    auto* msgs = s.Add(new TBottomMsgView(bottom_msg_frame()));
    BString choices[4] = {"北岳", "奥穂高岳", "間ノ岳", "槍ヶ岳"};
    options->SetOptions(choices);
    TRankRow rows[4];
    // The rows are worked out from the scores, so this has to follow the loop that sets them.
    rank_players(info, rows);
    ques->ShowRanking(rows);
    msgs->ExpMsg("2Ｐ正解！");
    msgs->ExpMsg("終～了～！　2Ｐの勝ち！");
    DrainMessages(s.win);
    EXPECT_TRUE(SaveWindowImage(s.win, screen_path("end_tie.png").c_str()));
}

// Saves single views instead of the whole window, so each picture holds just the one bar.
TEST(Screens, MessageBarAndTimeBar) {
    vt::Screen s;
    auto* msgs = s.Add(new TBottomMsgView(bottom_msg_frame()));
    msgs->ExpMsg("2Ｐ正解！　+72点");
    msgs->ExpMsg("2Ｐがストローで4Ｐから35点吸い取った！");
    EXPECT_TRUE(SaveViewImage(msgs, screen_path("bottom_msg.png").c_str()));

    auto* bar = s.Add(new TTimeBarView(time_bar_frame()), true);
    bar->FullUpTime();
    // The bar is the only view with pulses; the count of 27 is also in the picture's name, so
    // change both together.
    s.Pulse(27);
    EXPECT_TRUE(SaveViewImage(bar, screen_path("time_bar_27.png").c_str()));
}

} // namespace
