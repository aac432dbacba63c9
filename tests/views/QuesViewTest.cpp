// The question's reveal, one character per pulse, and redraws of what it showed.
#include "ViewFixture.h"

#include "views/QuesView.h"

using namespace testing_seams;
using vt::DrawOp;

namespace {

struct Shown {
    std::string text;
    BPoint at;
};

std::vector<Shown> shown(BView* v) {
    std::vector<Shown> out;
    for (const DrawOp& op : vt::texts(v))
        out.push_back({op.text, op.a});
    return out;
}

void expect_same(const std::vector<Shown>& got, const std::vector<Shown>& want, int k) {
    ASSERT_EQ(got.size(), want.size()) << "after " << k << " pulses";
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << k << ":" << i;
        EXPECT_EQ(got[i].at, want[i].at) << k << ":" << i << " " << got[i].text;
    }
}

TEST(QuesView, RevealsHeadingAndTextInTenPulsesThenAsksForChoice1) {
    vt::Screen s;
    auto* q = s.Add(new TQuesView(ques_frame()), true);
    q->SetQues(3, "ABC");
    EXPECT_STREQ(q->Text().String(), "第 3 問\n　ABC");
    EXPECT_EQ(q->Text().Length(), 16);

    s.Pulse(9);
    EXPECT_TRUE(s.ctl->scenes.empty());
    s.Pulse();
    EXPECT_EQ(s.ctl->scenes, std::vector<int32>{scChoice1});
    EXPECT_EQ(q->ShownBytes(), 16);

    float a = vt::ascent(q);
    auto t = shown(q);
    std::vector<std::string> chars;
    for (const Shown& c : t)
        chars.push_back(c.text);
    // The line feed takes its pulse and draws nothing.
    EXPECT_EQ(chars, (std::vector<std::string>{"第", " ", "3", " ", "問", "　", "A", "B", "C"}));
    EXPECT_EQ(t[0].at, BPoint(4, 4 + a));
    EXPECT_EQ(t[5].at, BPoint(4, 22 + a)) << "the question starts the second line";
    EXPECT_EQ(t[6].at, BPoint(4 + q->StringWidth("　"), 22 + a));
    for (const DrawOp& op : vt::texts(q))
        EXPECT_EQ(op.color, BattleViewFGCol);

    // Pulses before the controller switches the view off find nothing left.
    s.Pulse(2);
    EXPECT_EQ(s.ctl->scenes.size(), 1u);
    EXPECT_EQ(shown(q).size(), 9u);
}

TEST(QuesView, ARedrawAfterKPulsesShowsTheFirstKStepsWhereTheyWere) {
    vt::Screen s;
    auto* q = s.Add(new TQuesView(ques_frame()), true);
    // Long enough to wrap twice and reach the cut-off fifth line.
    BString text;
    for (int i = 0; i < 200; ++i)
        text << (i % 3 ? "あ" : "W");
    const int steps = 8 + 200;
    for (int k : {0, 1, 6, 7, 70, 130, steps}) {
        q->Clear();
        q->SetQues(12, text);
        DrainMessages(s.win);
        s.Pulse(k);
        std::vector<DrawOp> log(DrawLog(q).begin(), DrawLog(q).end());
        std::vector<Shown> revealed = shown(q);
        s.Redraw(q);
        // The redraw is the frame and then the revealed characters, nothing else.
        ASSERT_FALSE(DrawLog(q).empty());
        EXPECT_EQ(DrawLog(q)[0].kind, DrawOp::Stroke);
        EXPECT_EQ(DrawLog(q)[0].rect, q->Bounds());
        EXPECT_EQ(DrawLog(q)[0].penSize, 4);
        expect_same(shown(q), revealed, k);
        if (k == 0) {
            EXPECT_TRUE(revealed.empty());
        }
    }
    // The last reveal reached lines at y = 4, 22, 40, 58 and beyond.
    auto t = shown(q);
    float a = vt::ascent(q);
    EXPECT_EQ(t.front().at.y, 4 + a);
    EXPECT_GT(t.back().at.y, 58 + a);
    EXPECT_EQ(s.ctl->scenes, std::vector<int32>{scChoice1});
}

TEST(QuesView, ACharacterEndingExactlyAtRightMinus4StaysOnItsLine) {
    vt::Screen s;
    BFont font;
    s.ctl->GetFont(&font);
    float w = font.StringWidth("W");
    // A line feed in the text puts the row of W at x = 4 on the third line.
    const int n = 10;
    float end = 4;
    for (int i = 0; i < n; ++i)
        end += w;
    ASSERT_EQ((end + 4.0f) - 4.0f, end);
    for (int extra : {0, 1}) {
        auto* q = s.Add(new TQuesView(BRect(0, 0, end + 4, 80)), true);
        BString text("\n");
        for (int i = 0; i < n + extra; ++i)
            text << "W";
        q->SetQues(1, text);
        s.Pulse(8 + n + extra);
        auto t = shown(q);
        float a = vt::ascent(q);
        ASSERT_EQ(t.size(), static_cast<size_t>(6 + n + extra));
        const Shown& last = t[6 + n - 1];
        EXPECT_EQ(last.at.y, 40 + a) << "the tenth W ends at right - 4";
        EXPECT_FLOAT_EQ(last.at.x + w, end);
        if (extra) {
            EXPECT_EQ(t.back().at, BPoint(4, 58 + a)) << "one more would end beyond it";
        }
        s.ctl->RemoveChild(q);
        delete q;
    }
}

TEST(QuesView, AStrayLeadByteAtTheEndIsOneStepAndReadsNoFurther) {
    vt::Screen s;
    auto* q = s.Add(new TQuesView(ques_frame()), true);
    struct Case {
        const char* text;
        int steps; // after the 7 of the heading
    };
    // Stray continuation bytes join the character before them, here the full-width space.
    for (Case c : {Case{"A\xE3", 2}, Case{"\xE3\x81", 1}, Case{"\x81\x81Z", 1}}) {
        q->Clear();
        q->SetQues(1, c.text);
        DrainMessages(s.win);
        s.ctl->scenes.clear();
        s.Pulse(7 + c.steps - 1);
        EXPECT_TRUE(s.ctl->scenes.empty()) << c.text;
        s.Pulse();
        EXPECT_EQ(s.ctl->scenes, std::vector<int32>{scChoice1}) << c.text;
        EXPECT_EQ(q->ShownBytes(), q->Text().Length()) << c.text;
        s.Redraw(q);
        EXPECT_EQ(shown(q).size(), static_cast<size_t>(6 + c.steps)) << c.text;
    }
}

// The reveal rasterises the characters ahead of it in one go (a new one every pulse costs
// more): each is prepared where it will be drawn, across wraps and line feeds.
TEST(QuesView, EachCharacterIsPreparedWhereItIsThenDrawn) {
    vt::Screen s;
    auto* q = s.Add(new TQuesView(ques_frame()), true);
    BString text;
    for (int i = 0; i < 120; ++i)
        text << (i == 40 ? "\n" : i % 3 ? "漢" : "W");
    for (int round = 0; round < 2; ++round) {
        q->Clear();
        q->SetQues(7 + round, text);
        DrainMessages(s.win);
        const size_t before = PreparedLog(q).size();
        auto t = vt::expect_drawn_where_prepared(s, q, 7 + 120, 1);
        EXPECT_EQ(t.size(), 6u + 119) << "the line feeds draw nothing";
        EXPECT_GE(t.back().a.y, t.front().a.y + 3 * 18) << "a line feed and wraps";
        EXPECT_EQ(PreparedLog(q).size() - before, t.size() - 1);
    }
}

TEST(QuesView, ClearEmptiesTheViewAndAPulseThenDoesNothing) {
    vt::Screen s;
    auto* q = s.Add(new TQuesView(ques_frame()), true);
    q->SetQues(2, "Q");
    s.Pulse(3);
    q->Clear();
    EXPECT_TRUE(q->NeedsRedraw());
    DrainMessages(s.win);
    EXPECT_TRUE(shown(q).empty());
    s.Pulse(3);
    EXPECT_TRUE(shown(q).empty());
    EXPECT_TRUE(s.ctl->scenes.empty());
}

} // namespace

namespace {

// Equal scores share a rank; the order among them is the seats', so the first row is the
// winner the end line names.
TEST(Ranking, EqualScoresShareARankInSeatOrder) {
    struct Row {
        int32 scores[4];
        int32 players[4], ranks[4];
    } rows[] = {
        {{100, 300, 200, 50}, {1, 2, 0, 3}, {1, 2, 3, 4}},
        {{640, 1210, 1210, 95}, {1, 2, 0, 3}, {1, 1, 3, 4}},
        {{200, 200, 200, 200}, {0, 1, 2, 3}, {1, 1, 1, 1}},
        {{0, 10, 0, 10}, {1, 3, 0, 2}, {1, 1, 3, 3}},
    };
    for (const Row& r : rows) {
        TPlayerInfo info[4];
        for (int i = 0; i < 4; ++i)
            info[i].score = r.scores[i];
        TRankRow out[4];
        rank_players(info, out);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i].player, r.players[i]) << i;
            EXPECT_EQ(out[i].rank, r.ranks[i]) << i;
            EXPECT_EQ(out[i].score, r.scores[r.players[i]]) << i;
        }
    }
}

// The ranking in the question area: a heading and four rows of rank, seat and score, the
// winner's row marked (with the tie-break when the top is shared); every text fits the
// view in the game font, and the question's reveal is gone.
TEST(QuesView, ShowsTheFinalRankingInItsPlace) {
    vt::Screen s;
    auto* v = s.Add(new TQuesView(ques_frame()));
    v->SetQues(30, "最後の問題");
    struct Case {
        int32 scores[4];
        std::vector<std::string> texts; // after the heading
    } cases[] = {
        {{640, 1210, 900, 99999},
         {"1位", "4Ｐ", "99999点", "勝ち！", "2位", "2Ｐ", "1210点", "3位", "3Ｐ", "900点", "4位",
          "1Ｐ", "640点"}},
        {{640, 1210, 1210, 95},
         {"1位", "2Ｐ", "1210点", "勝ち！（同点は番号の小さい席）", "1位", "3Ｐ", "1210点", "3位",
          "1Ｐ", "640点", "4位", "4Ｐ", "95点"}},
    };
    for (const Case& c : cases) {
        TPlayerInfo info[4];
        for (int i = 0; i < 4; ++i)
            info[i].score = c.scores[i];
        TRankRow rows[4];
        rank_players(info, rows);
        v->ShowRanking(rows);
        DrainMessages(s.win);
        auto t = vt::texts(v);
        float a = vt::ascent(v);
        ASSERT_EQ(t.size(), 1u + 4 * 3 + 1);
        EXPECT_EQ(t[0].text, "最終順位");
        EXPECT_EQ(t[0].a, BPoint(4, 4 + a));
        std::vector<std::string> got;
        for (size_t i = 1; i < t.size(); ++i)
            got.push_back(t[i].text);
        EXPECT_EQ(got, c.texts);
        for (size_t i = 1; i < t.size(); ++i) {
            float w = v->StringWidth(t[i].text.c_str());
            EXPECT_GE(t[i].a.x, 4);
            EXPECT_LE(t[i].a.x + w, 760) << t[i].text;
            EXPECT_LE(t[i].a.y - a + 18, 77) << "inside the frame: " << t[i].text;
            const rgb_color winner = {255, 255, 128, 255};
            EXPECT_EQ(t[i].color, i <= 4 ? winner : BattleViewFGCol) << t[i].text;
        }
        // Scores end at one right edge, clear of the seat column.
        for (int k = 0; k < 4; ++k) {
            const DrawOp& score = t[k == 0 ? 3 : 3 * k + 4];
            float w = v->StringWidth(score.text.c_str());
            EXPECT_FLOAT_EQ(score.a.x + w, TQuesView::kRankScoreRight) << score.text;
            EXPECT_GT(score.a.x, TQuesView::kRankSeatX + v->StringWidth("4Ｐ") + 4);
        }
    }
    v->Clear();
    DrainMessages(s.win);
    EXPECT_TRUE(v->Ranking().empty());
}

} // namespace
