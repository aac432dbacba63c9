// The game font, the screen layout, the message bar and the time bar.
#include "ViewFixture.h"

#include "views/BottomMsgView.h"
#include "views/TimeBarView.h"

using namespace testing_seams;
using vt::DrawOp;

namespace {

// The line height of a font, ascent + descent, in pixels.
float line_of(const BFont& font) {
    font_height h;
    font.GetHeight(&h);
    return h.ascent + h.descent;
}

TEST(GameFont, PointSizeScalesTheLineToTheGivenPixels) {
    vt::Screen s;
    BFont font;
    s.ctl->GetFont(&font);
    float size18 = font.Size();
    // The size is the current size times pixels over the current line, from any start.
    BFont twelve(*be_plain_font);
    twelve.SetSize(12);
    s.ctl->SetFont(&twelve);
    for (float px : {14.4f, 18.0f, 40.0f, 80.0f})
        EXPECT_NEAR(point_size(s.ctl, px), 12 * px / line_of(twelve), 1e-3) << px;
    BFont after;
    s.ctl->GetFont(&after);
    EXPECT_EQ(after.Size(), 12) << "point_size changes nothing";

    // The game font's line is 18 pixels, as closely as the font engine's sizes allow.
    BFont game(*be_plain_font);
    game.SetSize(size18);
    float step = line_of(game) / size18; // line pixels per unit of size
    EXPECT_NEAR(line_of(game), 18, step) << be_plain_font->Family() << " at " << size18;
}

TEST(GameFont, PointSizeGivesAnEighteenPixelLine) {
    vt::Screen s;
    BFont font;
    s.ctl->GetFont(&font);
    BFont nudged(font);
    nudged.SetSize(font.Size() + 0.3f);
    if (line_of(nudged) == line_of(font))
        GTEST_SKIP() << "the platform layer rounds font sizes to whole pixels: size " << font.Size()
                     << " has a line of " << line_of(font) << " px, not 18";
    EXPECT_NEAR(line_of(font), 18, 0.01) << be_plain_font->Family() << " at " << font.Size();
}

TEST(ScreenLayout, PanelsChoicesAndBarShareTheirTopRow) {
    EXPECT_EQ(game_frame(), BRect(0, 0, 764, 308));
    EXPECT_EQ(entry_ppt_frame(), game_frame());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entry_player_frame(i), BRect(178 + 102 * i, 184, 276 + 102 * i, 272)) << i;
        EXPECT_EQ(player_frame(i), BRect(138 * i, 84, 138 * i + 134, 260)) << i;
    }
    EXPECT_EQ(ques_frame(), BRect(0, 0, 764, 80));
    EXPECT_EQ(option_frame(), BRect(552, 84, 740, 260));
    EXPECT_EQ(time_bar_frame(), BRect(744, 84, 764, 260));
    EXPECT_EQ(bottom_msg_frame(), BRect(0, 264, 764, 308));
}

TEST(BottomMsgView, ShowsTheLastTwoMessagesNewestBelow) {
    vt::Screen s;
    auto* bar = s.Add(new TBottomMsgView(bottom_msg_frame()));
    float a = vt::ascent(bar);
    EXPECT_NEAR(a, vt::ascent(s.ctl), 1e-4) << "the controller's font is copied";
    EXPECT_EQ(bar->LowColor(), BattleViewBGCol);
    EXPECT_EQ(bar->HighColor(), BattleViewFGCol);
    EXPECT_EQ(bar->PenSize(), 2);

    // A new bar: the frame at pen 4, the cleared inside, no text.
    const auto& log = DrawLog(bar);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].kind, DrawOp::Stroke);
    EXPECT_EQ(log[0].rect, bar->Bounds());
    EXPECT_EQ(log[0].penSize, 4);
    EXPECT_EQ(log[1].kind, DrawOp::Fill);
    EXPECT_EQ(log[1].rect, BRect(4, 4, 760, 40));
    EXPECT_EQ(log[1].color, BattleViewBGCol);
    EXPECT_TRUE(vt::texts(bar).empty());

    struct Step {
        const char* text;
        const char* upper;
        const char* lower;
    };
    for (Step st : {Step{"A", "", "A"}, Step{"B", "A", "B"}, Step{"C", "B", "C"}}) {
        ClearDrawLog(bar);
        bar->ExpMsg(st.text);
        EXPECT_FALSE(bar->NeedsRedraw()) << "drawn at once, not invalidated";
        EXPECT_STREQ(bar->Msg(0).String(), st.upper);
        EXPECT_STREQ(bar->Msg(1).String(), st.lower);
        auto t = vt::texts(bar);
        std::vector<DrawOp> expected;
        ASSERT_EQ(t.size(), *st.upper ? 2u : 1u) << st.text;
        EXPECT_EQ(t.back().text, st.lower);
        EXPECT_EQ(t.back().a, BPoint(4, a + 22));
        EXPECT_EQ(t.back().color, BattleViewFGCol);
        if (*st.upper) {
            EXPECT_EQ(t[0].text, st.upper);
            EXPECT_EQ(t[0].a, BPoint(4, a + 4));
        }
    }
    // A redraw shows the same two lines.
    s.Redraw(bar);
    auto t = vt::texts(bar);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "B");
    EXPECT_EQ(t[1].text, "C");
}

// The filled part of the bar: the rectangle of the last high-colour fill.
BRect bar_fill(BView* bar) {
    BRect r;
    for (const DrawOp& op : DrawLog(bar))
        if (op.kind == DrawOp::Fill && op.color == TimeBarViewFGCol)
            r = op.rect;
    return r;
}

TEST(TimeBarView, RunsOutOnThe54thPulseAndKeepsAskingWhileEmpty) {
    vt::Screen s;
    auto* bar = s.Add(new TTimeBarView(time_bar_frame()), true);
    bar->FullUpTime();
    EXPECT_EQ(bar->RestTime(), 8000000);
    EXPECT_EQ(bar_fill(bar), BRect(0, 0, 20, 176)) << "full height when full";

    s.Pulse(53);
    EXPECT_EQ(bar->RestTime(), 50000);
    EXPECT_TRUE(s.ctl->scenes.empty());

    s.Pulse();
    EXPECT_EQ(bar->RestTime(), 0);
    EXPECT_EQ(s.ctl->scenes, std::vector<int32>{scTimeUp});
    // Empty: only the bottom row is left.
    EXPECT_EQ(bar_fill(bar), BRect(0, 176, 20, 176));
    EXPECT_EQ(PixelAt(bar, 10, 176), TimeBarViewFGCol);
    EXPECT_EQ(PixelAt(bar, 10, 175), TimeBarViewBGCol);

    s.Pulse();
    EXPECT_EQ(bar->RestTime(), 0);
    EXPECT_EQ(s.ctl->scenes, (std::vector<int32>{scTimeUp, scTimeUp}));

    bar->FullUpTime();
    EXPECT_EQ(bar->RestTime(), 8000000);
    EXPECT_EQ(PixelAt(bar, 10, 0), TimeBarViewFGCol);
}

TEST(TimeBarView, After27PulsesTheFillStartsAt89_1) {
    vt::Screen s;
    auto* bar = s.Add(new TTimeBarView(time_bar_frame()), true);
    // Before its first fill-up the bar shows a full time rather than an undefined one.
    EXPECT_EQ(bar->RestTime(), 8000000);
    EXPECT_EQ(PixelAt(bar, 10, 0), TimeBarViewFGCol);

    bar->FullUpTime();
    s.Pulse(27);
    EXPECT_EQ(bar->RestTime(), 3950000);
    BRect fill = bar_fill(bar);
    EXPECT_NEAR(fill.top, 89.1, 1e-4);
    EXPECT_EQ(fill.bottom, 176);
    EXPECT_EQ(fill.left, 0);
    EXPECT_EQ(fill.right, 20);
    EXPECT_EQ(PixelAt(bar, 10, 88), TimeBarViewBGCol);
    EXPECT_EQ(PixelAt(bar, 0, 90), TimeBarViewFGCol);
    EXPECT_EQ(PixelAt(bar, 20, 176), TimeBarViewFGCol);

    // A redraw shows the same bar.
    s.Redraw(bar);
    EXPECT_NEAR(bar_fill(bar).top, 89.1, 1e-4);
    EXPECT_TRUE(s.ctl->scenes.empty());
}

} // namespace
