// The choices' reveal, the requests for the next scenes, redraws and the prize band.
#include "ViewFixture.h"

#include "views/OptionView.h"

using namespace testing_seams;
using vt::DrawOp;

namespace {

// Texts drawn in the choice band (between the lines at y = 24 and 112).
std::vector<DrawOp> choice_texts(BView* v) {
    // op.a.y is a baseline, the line's top plus the ascent, so the bounds drop the headings and
    // the prize text, which stands at 130 plus the ascent. Draw order is kept, and the tests below
    // index the result by it.
    std::vector<DrawOp> out;
    for (const DrawOp& op : vt::texts(v))
        if (op.a.y > 24 && op.a.y < 112)
            out.push_back(op);
    return out;
}

TEST(OptionView, FourOneCharacterChoicesPostFiveToEightOnePerPulse) {
    vt::Screen s;
    auto* o = s.Add(new TOptionView(option_frame()), true);
    BString choices[4] = {"A", "B", "C", "D"};
    o->SetOptions(choices);
    // Each choice is one character long, so every pulse both draws a character and ends a choice.
    // The scenes are compared as a growing list: after the third pulse (k = 2) it must be 5, 6, 7
    // and CurOption 3. A value of 4 means that no choice is left.
    for (int k = 0; k < 4; ++k) {
        s.Pulse();
        std::vector<int32> want;
        for (int i = 0; i <= k; ++i)
            want.push_back(scChoice2 + i);
        EXPECT_EQ(s.ctl->scenes, want) << k;
        EXPECT_EQ(o->CurOption(), k + 1);
    }
    float a = vt::ascent(o);
    auto t = choice_texts(o);
    ASSERT_EQ(t.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(t[k].text, choices[k].String());
        EXPECT_EQ(t[k].a, BPoint(4, 26 + 22 * k + a)) << k;
        EXPECT_EQ(t[k].color, BattleViewFGCol);
    }
    // Complete: further pulses draw and ask nothing.
    s.Pulse(2);
    EXPECT_EQ(s.ctl->scenes.size(), 4u);
    EXPECT_EQ(choice_texts(o).size(), 4u);
}

TEST(OptionView, AnEmptyChoiceTakesOnePulseAndDrawsNothing) {
    vt::Screen s;
    auto* o = s.Add(new TOptionView(option_frame()), true);
    BString choices[4] = {"", "B", "", ""};
    o->SetOptions(choices);
    // Four pulses finish all four choices because an empty one still costs a pulse and still posts
    // its scene. Only B leaves a text, on the row of index 1: 26 + 22 = 48.
    s.Pulse(4);
    EXPECT_EQ(s.ctl->scenes, (std::vector<int32>{5, 6, 7, 8}));
    auto t = choice_texts(o);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].a.y, 48 + vt::ascent(o)) << "B keeps its own row";
}

TEST(OptionView, ARedrawDuringChoice2StartsEachChoiceOnItsOwnRow) {
    vt::Screen s;
    auto* o = s.Add(new TOptionView(option_frame()), true);
    // Choice 0 wraps onto a second line; during the reveal it pushes the later choices down.
    BString choices[4] = {"あいうえおかきくけこさしすせそ", "イロ", "ＡＢＣＤ", "x"};
    o->SetOptions(choices);
    // 15 pulses finish choice 0, 2 finish choice 1 and the last 2 show half of choice 2. Two
    // choices have ended, hence scenes 5 and 6, and ShownBytes counts the current choice alone:
    // two full-width letters of 3 UTF-8 bytes each make 6.
    s.Pulse(15 + 2 + 2);
    EXPECT_EQ(s.ctl->scenes, (std::vector<int32>{5, 6}));
    EXPECT_EQ(o->CurOption(), 2);
    EXPECT_EQ(o->ShownBytes(), 6);

    float a = vt::ascent(o);
    // Texts 0 to 14 belong to choice 0, 15 and 16 to choice 1, 17 and 18 to choice 2; the same
    // indices serve after the redraw.
    auto during = choice_texts(o);
    ASSERT_EQ(during.size(), 19u);
    EXPECT_EQ(during[14].a.y, 48 + a) << "choice 0 wrapped";
    EXPECT_EQ(during[15].a, BPoint(4, 70 + a)) << "the pen ran on";

    s.Redraw(o);
    auto t = choice_texts(o);
    ASSERT_EQ(t.size(), 19u);
    EXPECT_EQ(t[0].a, BPoint(4, 26 + a));
    EXPECT_EQ(t[14].a.y, 48 + a);
    EXPECT_EQ(t[15].text, "イ");
    // In the redraw choice 1 goes back to 26 + 22 = 48, the row that choice 0's wrapped character
    // also uses, instead of the 70 it had during the reveal.
    EXPECT_EQ(t[15].a, BPoint(4, 48 + a));
    EXPECT_EQ(t[17].text, "Ａ");
    EXPECT_EQ(t[17].a, BPoint(4, 70 + a));
    EXPECT_EQ(t[18].text, "Ｂ");
    // The rest of the redraw: frame and headings, then the prize band.
    std::vector<std::string> all;
    for (const DrawOp& op : vt::texts(o))
        all.push_back(op.text);
    EXPECT_EQ(all.front(), "どれだ？");
    EXPECT_EQ(all[1], "賞品");
    EXPECT_EQ(all.back(), "（なし）");
}

// Each choice's characters are prepared where they will be drawn, the next choice's first
// ones as the one before it ends (past an empty one).
TEST(OptionView, EachCharacterIsPreparedWhereItIsThenDrawn) {
    vt::Screen s;
    auto* o = s.Add(new TOptionView(option_frame()), true);
    BString choices[4] = {"あいうえおかきくけこさしすせそたちつてと", "", "ＡＢＣＤEfgh", "x"};
    o->SetOptions(choices);
    // The headings and the prize text are already in the log, so their number is taken before the
    // first pulse and subtracted at the end. Of the 30 pulses the empty choice's draws nothing,
    // which leaves 29 characters.
    const size_t headings = vt::texts(o).size();
    auto t = vt::expect_drawn_where_prepared(s, o, 20 + 1 + 8 + 1, 1);
    EXPECT_EQ(o->CurOption(), 4);
    EXPECT_EQ(t.size() - headings, 20u + 8 + 1);
}

TEST(OptionView, TheWrapFallsExactlyAtRightMinus4) {
    vt::Screen s;
    BFont font;
    s.ctl->GetFont(&font);
    float w = font.StringWidth("W");
    const int n = 6;
    // The widths are added one by one, since n * w could round differently in float and the test
    // is about exact equality at the edge.
    float end = 4;
    for (int i = 0; i < n; ++i)
        end += w;
    // The view's right edge will be end + 4, so right - 4 has to give back end without a rounding
    // error; otherwise the boundary case would not be tested.
    ASSERT_EQ((end + 4.0f) - 4.0f, end);
    auto* o = s.Add(new TOptionView(BRect(0, 0, end + 4, 176)), true);
    BString row, over;
    for (int i = 0; i < n; ++i)
        row << "W";
    over = row;
    over << "W";
    BString choices[4] = {row, over, "x", "y"};
    o->SetOptions(choices);
    // Six pulses finish the first choice and seven the second, which gives 13 texts. Index 5 is
    // the sixth W of the first row, 11 the sixth of the second, and 12 the seventh, which has to
    // wrap.
    s.Pulse(n + n + 1);
    float a = vt::ascent(o);
    auto t = choice_texts(o);
    ASSERT_EQ(t.size(), static_cast<size_t>(2 * n + 1));
    EXPECT_EQ(t[n - 1].a.y, 26 + a) << "ends exactly at right - 4: same line";
    EXPECT_FLOAT_EQ(t[n - 1].a.x + w, end);
    EXPECT_EQ(t[2 * n - 1].a.y, 48 + a);
    EXPECT_EQ(t[2 * n].a, BPoint(4, 70 + a)) << "would end beyond it: next line";
}

TEST(OptionView, PrizeBandShowsTheNameAndClearResetsItToNone) {
    vt::Screen s;
    auto* o = s.Add(new TOptionView(option_frame()), true);
    float a = vt::ascent(o);
    o->SetPrize(przMegaphone);
    auto t = vt::texts(o);
    EXPECT_EQ(t.back().text, "メガホン");
    EXPECT_EQ(t.back().a, BPoint(4, 130 + a));
    // SetPrize erases the band and then writes the name, so the fill is the last entry but one.
    const DrawOp& fill = DrawLog(o)[DrawLog(o).size() - 2];
    EXPECT_EQ(fill.kind, DrawOp::Fill);
    EXPECT_EQ(fill.rect, BRect(4, 130, 184, 172));
    EXPECT_EQ(fill.color, BattleViewBGCol);

    o->SetPrize(przNone);
    EXPECT_EQ(vt::texts(o).back().text, "（なし）");

    o->SetPrize(przGoldChain);
    o->Clear();
    // The stored prize is 0 as soon as Clear returns, while the drawn band is checked after the
    // window's messages have run.
    EXPECT_EQ(o->Prize(), 0);
    DrainMessages(s.win);
    EXPECT_EQ(vt::texts(o).back().text, "（なし）");
    EXPECT_TRUE(choice_texts(o).empty());

    // The frame: outline at pen 4, band lines at pen 2.
    const auto& log = DrawLog(o);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].kind, DrawOp::Stroke);
    EXPECT_EQ(log[0].penSize, 4);
    EXPECT_EQ(log[1].a, BPoint(0, 24));
    EXPECT_EQ(log[1].b, BPoint(188, 24));
    EXPECT_EQ(log[1].penSize, 2);
    EXPECT_EQ(log[2].a, BPoint(0, 112));
    EXPECT_EQ(log[2].b, BPoint(188, 112));
}

} // namespace
