// The player panel: its layout, the ring cursor and its forms, messages, score and prize.
#include "ViewFixture.h"

#include "views/PlayerView.h"

using namespace testing_seams;
using vt::DrawOp;

namespace {

// The mark's colours by form: yellow while choosing, cyan for a correct answer, red for a wrong
// one and for a rest.
const rgb_color kPaleYellow{255, 255, 128, 255};
const rgb_color kPaleCyan{128, 255, 255, 255};
const rgb_color kPaleRed{255, 128, 128, 255};

// A panel on a screen of its own, built without a seat number, so no seat label appears among its
// texts. The members are initialised in the order of their declaration: view needs s and info, and
// a needs view, so they must not be reordered.
struct Panel {
    vt::Screen s;
    TPlayerInfo info;
    TPlayerView* view;
    float a;
    Panel() : view(s.Add(new TPlayerView(player_frame(1), &info))), a(vt::ascent(view)) {}

    // The texts drawn in cursor row k, right of the digit column.
    std::vector<DrawOp> marks(int k) {
        // The digits stand at x = 4 and fail the first condition. The baseline must match exactly,
        // which keeps out the score, the messages and the prize.
        std::vector<DrawOp> out;
        for (const DrawOp& op : vt::texts(view))
            if (op.a.x > 17 && op.a.y == a + 26 + 22 * k)
                out.push_back(op);
        return out;
    }
    // The mark must be drawn twice, one pixel apart, centred right of x = 17.
    void expect_mark(int k, const char* mark, rgb_color colour) {
        auto m = marks(k);
        // This stops only the helper when the count is wrong, before m[1] could be read out of
        // range; the calling test goes on.
        ASSERT_EQ(m.size(), 2u) << "row " << k;
        // The mark is centred between x = 17 and the panel's right edge at 134: one 41 wide starts
        // at (151 - 41) / 2 = 55 and is repeated at 56.
        float x = (134 + 17 - view->StringWidth(mark)) * 0.5f;
        EXPECT_EQ(m[0].text, mark);
        EXPECT_FLOAT_EQ(m[0].a.x, x);
        EXPECT_FLOAT_EQ(m[1].a.x, x + 1);
        EXPECT_EQ(m[1].text, mark);
        EXPECT_EQ(m[0].color, colour);
    }
    // The last fill, which erases the old cursor cell.
    BRect last_fill() {
        // A later fill replaces an earlier one, so callers clear the log before the step they
        // examine. With no fill at all the result is a default BRect, which is invalid and equals
        // none of the expected cells.
        BRect r;
        for (const DrawOp& op : DrawLog(view))
            if (op.kind == DrawOp::Fill)
                r = op.rect;
        return r;
    }
};

TEST(PlayerView, ANewPanelShowsScoreDigitsCursorAndNoPrize) {
    Panel p;
    auto t = vt::texts(p.view);
    std::vector<std::string> all;
    for (const DrawOp& op : t)
        all.push_back(op.text);
    // This is also the drawing order: the row digits, the cursor's mark twice, the score and the
    // prize. The indices below rely on it.
    EXPECT_EQ(all, (std::vector<std::string>{"1", "2", "3", "4", "？", "？", "200", "（なし）"}));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(t[k].a, BPoint(4, p.a + 26 + 22 * k));
    p.expect_mark(0, "？", kPaleYellow);
    // The score is aligned by its right edge, 4 short of the panel's 134, so its left edge depends
    // on its width.
    EXPECT_FLOAT_EQ(t[6].a.x, 130 - p.view->StringWidth("200"));
    EXPECT_EQ(t[6].a.y, p.a + 4);
    EXPECT_EQ(t[6].color, BattleViewFGCol) << "the score is white again after the cursor";
    EXPECT_EQ(t[7].a, BPoint(4, 154 + p.a));

    // The grid: outline at pen 4, then the lines at pen 2.
    std::vector<std::pair<BPoint, BPoint>> lines;
    for (const DrawOp& op : DrawLog(p.view))
        if (op.kind == DrawOp::Line) {
            lines.push_back({op.a, op.b});
            EXPECT_EQ(op.penSize, 2);
            EXPECT_EQ(op.color, BattleViewFGCol);
        }
    std::vector<std::pair<BPoint, BPoint>> want = {
        {BPoint(0, 24), BPoint(134, 24)},   {BPoint(0, 46), BPoint(134, 46)},
        {BPoint(0, 68), BPoint(134, 68)},   {BPoint(0, 90), BPoint(134, 90)},
        {BPoint(0, 112), BPoint(134, 112)}, {BPoint(15, 24), BPoint(15, 112)},
        {BPoint(0, 152), BPoint(134, 152)},
    };
    EXPECT_EQ(lines, want);
    EXPECT_EQ(DrawLog(p.view)[0].kind, DrawOp::Stroke);
    EXPECT_EQ(DrawLog(p.view)[0].penSize, 4);
}

TEST(PlayerView, TheCursorMovesRoundARingOfFourRows) {
    Panel p;
    struct Move {
        bool up;
        int32 from, to;
    };
    // The moves form one chain on the same panel: each starts where the one before it ended, so
    // they cannot be reordered. The first and the fourth cross the ends of the ring, 0 to 3 and 3
    // to 0.
    for (Move m : {Move{true, 0, 3}, Move{true, 3, 2}, Move{false, 2, 3}, Move{false, 3, 0},
                   Move{false, 0, 1}}) {
        // Without this the count of two texts below would include the first drawing and the
        // earlier moves.
        ClearDrawLog(p.view);
        m.up ? p.view->UpSel() : p.view->DownSel();
        EXPECT_EQ(p.view->SelOption(), m.to);
        // Only the old cell is cleared, inside its row's lines and right of x = 26.
        EXPECT_EQ(p.last_fill(), BRect(26, 26 + 22 * m.from, 130, 44 + 22 * m.from));
        p.expect_mark(m.to, "？", kPaleYellow);
        EXPECT_EQ(vt::texts(p.view).size(), 2u) << "digits and lines are untouched";
    }
}

TEST(PlayerView, ResetSelShowsRestOrChooseInRow0) {
    Panel p;
    p.view->DownSel();
    p.view->DownSel();
    // The order matters for the erased cell. The first pass starts from row 2, whose cell runs
    // from 26 + 44 = 70 to 88; the second starts from row 0, where the first one left the cursor,
    // so 26 to 44 is erased. Remaining rest turns also decide the form: 2 gives cfRest and 0 gives
    // cfChoose.
    for (int32 rest : {2, 0}) {
        p.info.restTurns = rest;
        ClearDrawLog(p.view);
        p.view->ResetSel();
        EXPECT_EQ(p.view->SelOption(), 0);
        EXPECT_EQ(p.last_fill(), BRect(26, rest ? 70 : 26, 130, rest ? 88 : 44));
        if (rest)
            p.expect_mark(0, "休み", kPaleRed);
        else
            p.expect_mark(0, "？", kPaleYellow);
        EXPECT_EQ(p.view->CurForm(), rest ? cfRest : cfChoose);
    }
}

TEST(PlayerView, SetCurFormMarksTheRowInTheFormsColour) {
    Panel p;
    p.view->DownSel();
    p.view->DownSel();
    ClearDrawLog(p.view);
    p.view->SetCurForm(cfCorrect);
    EXPECT_EQ(p.view->SelOption(), 2);
    // The cursor stays in row 2, so the cell erased is the one that then takes the new mark;
    // otherwise two marks would overlap.
    EXPECT_EQ(p.last_fill(), BRect(26, 70, 130, 88));
    p.expect_mark(2, "○　正解", kPaleCyan);
    ClearDrawLog(p.view);
    p.view->SetCurForm(cfWrong);
    p.expect_mark(2, "×　はずれ", kPaleRed);
    // The form stays through a full redraw.
    p.s.Redraw(p.view);
    p.expect_mark(2, "×　はずれ", kPaleRed);
    EXPECT_TRUE(p.marks(0).empty());
}

TEST(PlayerView, MessagesScoreAndPrizeDrawAtOnceAndAskForARedraw) {
    Panel p;
    // The panel has two message lines, so the third message pushes out "one" and moves "two" to
    // the upper line.
    for (const char* m : {"one", "two", "three"})
        p.view->ExpMsg(m);
    EXPECT_TRUE(p.view->NeedsRedraw());
    // Each ExpMsg draws at once, so the log may hold older lines as well; only the last two show
    // what is on screen. The same check runs before and after the pending redraw, which must
    // repeat the same picture.
    auto check_msgs = [&] {
        std::vector<DrawOp> lines;
        for (const DrawOp& op : vt::texts(p.view))
            if (op.a.y == p.a + 114 || op.a.y == p.a + 132)
                lines.push_back(op);
        ASSERT_GE(lines.size(), 2u);
        const DrawOp& upper = lines[lines.size() - 2];
        const DrawOp& lower = lines.back();
        EXPECT_EQ(upper.text, "two");
        EXPECT_EQ(upper.a, BPoint(4, p.a + 114));
        EXPECT_EQ(lower.text, "three");
        EXPECT_EQ(lower.a, BPoint(4, p.a + 132));
        EXPECT_EQ(lower.color, BattleViewFGCol);
    };
    check_msgs();
    DrainMessages(p.s.win);
    EXPECT_FALSE(p.view->NeedsRedraw());
    check_msgs();
    EXPECT_STREQ(p.view->Msg(0).String(), "two");

    // After a cursor colour the score and prize are written in white again.
    p.view->SetCurForm(cfWrong);
    p.info.score = 1234;
    // With the log emptied, the single text expected below shows that ExpInfo rewrites the score
    // alone.
    ClearDrawLog(p.view);
    p.view->ExpInfo();
    EXPECT_TRUE(p.view->NeedsRedraw());
    auto t = vt::texts(p.view);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "1234");
    EXPECT_EQ(t[0].color, BattleViewFGCol);
    EXPECT_EQ(p.last_fill(), BRect(4, 4, 130, 22));

    // This leaves red as the last colour used, so the prize comes out white only if ExpPrize sets
    // the colour itself.
    p.view->SetCurForm(cfRest);
    p.info.prize = przPowerBoots;
    ClearDrawLog(p.view);
    p.view->ExpPrize();
    t = vt::texts(p.view);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "パワーブーツ");
    EXPECT_EQ(t[0].a, BPoint(4, 154 + p.a));
    EXPECT_EQ(t[0].color, BattleViewFGCol);
    EXPECT_EQ(p.last_fill(), BRect(4, 154, 130, 172));
    EXPECT_TRUE(p.view->NeedsRedraw());
}

} // namespace

namespace {

// The seat label stands at the left of the top row on the score's baseline, smaller than
// the game font, and gives way (to the seat alone, then to nothing) before it would come
// nearer than kLabelGap to the score; the score keeps its place.
TEST(PlayerView, SeatLabelBesideTheScore) {
    // 9999 still leaves room for the full label, while 123456 cuts it down to the seat. A person's
    // label ignores the level, as the row with level 6 shows, and seat -1 has no label.
    struct Row {
        int32 seat;
        bool person;
        int32 level, score;
        const char* label; // "" when none is drawn
    } rows[] = {
        {0, true, 1, 200, "1Ｐ ＭＡＮ"},    {1, false, 3, 1045, "2Ｐ ＣＯＭ3"},
        {2, false, 5, 9999, "3Ｐ ＣＯＭ5"}, {3, false, 5, 123456, "4Ｐ"},
        {3, true, 6, 200, "4Ｐ ＭＡＮ"},    {-1, true, 1, 200, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        vt::Screen s;
        TPlayerInfo info;
        info.manualPlayer = r.person;
        info.comLevel = r.level;
        info.score = r.score;
        // Seat -1 has no frame of its own, so it borrows that of seat 0, but the view still
        // receives -1.
        auto* v = s.Add(new TPlayerView(player_frame(r.seat < 0 ? 0 : r.seat), &info, r.seat));
        float a = vt::ascent(v);
        const DrawOp* score = nullptr;
        const DrawOp* label = nullptr;
        // The list is kept in a named variable because score and label point into it after the
        // loop.
        const std::vector<DrawOp> drawn = vt::texts(v);
        for (const DrawOp& op : drawn) {
            if (op.a.y != a + 4)
                continue;
            // Two texts can share the top baseline; the one that equals the score's digits is the
            // score, and the other must be the label.
            if (op.text == std::to_string(r.score))
                score = &op;
            else
                label = &op;
        }
        ASSERT_NE(score, nullptr);
        float sw = v->StringWidth(score->text.c_str());
        EXPECT_FLOAT_EQ(score->a.x, 134 - 4 - sw) << "the score keeps its place";
        EXPECT_EQ(score->color, BattleViewFGCol);
        if (!*r.label) {
            EXPECT_EQ(label, nullptr);
            continue;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, r.label);
        EXPECT_EQ(label->a.x, 4);
        EXPECT_EQ(label->color, SeatLabelCol);
        BFont small;
        v->GetFont(&small);
        // The label's font is the view's own, scaled by kLabelLine / 18, where 18 is the line
        // height of the game font. Measuring with the unscaled font would make the label too wide.
        small.SetSize(small.Size() * TPlayerView::kLabelLine / 18);
        EXPECT_LE(4 + small.StringWidth(r.label) + TPlayerView::kLabelGap, score->a.x)
            << "keeps its gap to the score";
        font_height h;
        small.GetHeight(&h);
        // The smaller font sits on the score's baseline, a + 4, so its top and bottom are worked
        // out from its own ascent and descent. The lower limit of 23 keeps it off the grid line at
        // y = 24.
        EXPECT_GE(a + 4 - h.ascent, 4) << "inside the top row";
        EXPECT_LE(a + 4 + h.descent, 23);
    }
}

} // namespace
