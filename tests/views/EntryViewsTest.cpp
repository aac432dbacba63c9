// The entry screen: the seat panels and the title with its blinking prompt.
#include "ViewFixture.h"

#include <cstring>

#include "app/Identity.h"
#include "views/EntryPlayerView.h"
#include "views/EntryPptView.h"

using namespace testing_seams;
using vt::DrawOp;

namespace {

// Restores the key settings a test changes.
struct KeysGuard {
    TCustomSet saved = gxCustomSet;
    ~KeysGuard() { gxCustomSet = saved; }
};

TEST(EntryPlayerView, FourCentredLinesForThePlayerAndTheSeatsKeys) {
    KeysGuard keys;
    vt::Screen s;
    TPlayerInfo person, computer;
    computer.manualPlayer = false;
    computer.comLevel = 5;
    struct Case {
        int32 seat;
        TPlayerInfo* info;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{0, &person, {"ＭＡＮ", " 上 ： Q", "決定： A", " 下 ： Z"}},
                          Case{2, &computer, {"ＣＯＭ5", " 上 ： `", "決定： *", " 下 ： _"}}}) {
        auto* v = s.Add(new TEntryPlayerView(entry_player_frame(c.seat), c.seat, c.info));
        EXPECT_EQ(v->ViewColor(), EntryViewBGCol);
        EXPECT_EQ(v->LowColor(), EntryViewBGCol);
        float a = vt::ascent(v);
        auto t = vt::texts(v);
        ASSERT_EQ(t.size(), 4u) << c.seat;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t[i].text, c.lines[i]) << c.seat;
            EXPECT_FLOAT_EQ(t[i].a.x, (98 - v->StringWidth(c.lines[i].c_str())) * 0.5f)
                << c.lines[i];
            EXPECT_EQ(t[i].a.y, a + 4 + 22 * i);
            EXPECT_EQ(t[i].color, EntryViewFGCol);
        }
        // No frame: only text is drawn.
        EXPECT_EQ(DrawLog(v).size(), 4u);
    }

    // A key string that does not reach a seat's pair gives it no key of that kind, even
    // where old bytes still stand behind the string's end.
    strcpy(gxCustomSet.upKey, "Qq");
    auto* v = s.Add(new TEntryPlayerView(entry_player_frame(2), 2, &person));
    EXPECT_EQ(vt::texts(v)[1].text, " 上 ： ");
    EXPECT_EQ(vt::texts(v)[2].text, "決定： *");
}

TEST(EntryPptView, ThePromptBlinksOnItsOwnPulse) {
    vt::Screen s;
    auto* v = s.Add(new TEntryPptView(entry_ppt_frame()));
    EXPECT_TRUE(v->Flags() & B_PULSE_NEEDED) << "it asks for its own pulse";
    EXPECT_EQ(v->ViewColor(), EntryViewBGCol);
    BRect prompt = v->PromptRect();
    font_height h;
    v->GetFontHeight(&h);
    EXPECT_NEAR(prompt.top, 80 + point_size(s.ctl, 80), 1e-3) << "below the title's size";
    EXPECT_NEAR(prompt.left + prompt.right, 764, 1e-3) << "centred";
    const char* text = "参加者を決めて下さい...スペースキーで決定！";

    auto t = vt::texts(v);
    ASSERT_EQ(t.size(), 3u + 5u) << "the title twice and the prompt; then the seats and the hint";
    EXPECT_EQ(t[2].text, text);
    EXPECT_EQ(t[2].a, BPoint(prompt.left, prompt.top + h.ascent));
    EXPECT_TRUE(v->PromptVisible());

    ClearDrawLog(v);
    s.Pulse();
    EXPECT_FALSE(v->PromptVisible());
    ASSERT_EQ(DrawLog(v).size(), 1u);
    EXPECT_EQ(DrawLog(v)[0].kind, DrawOp::Fill);
    EXPECT_EQ(DrawLog(v)[0].rect, prompt);
    EXPECT_EQ(DrawLog(v)[0].color, EntryViewBGCol);
    // Nothing of the prompt is left on screen, not even its anti-aliased edges.
    int stray = 0;
    for (int y = static_cast<int>(prompt.top) - 2; y <= static_cast<int>(prompt.bottom) + 2; ++y)
        for (int x = static_cast<int>(prompt.left) - 2; x <= static_cast<int>(prompt.right) + 2;
             ++x)
            stray += PixelAt(v, x, y) != EntryViewBGCol;
    EXPECT_EQ(stray, 0);

    ClearDrawLog(v);
    s.Pulse();
    EXPECT_TRUE(v->PromptVisible());
    t = vt::texts(v);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, text);
    EXPECT_EQ(t[0].a, BPoint(prompt.left, prompt.top + h.ascent));
    EXPECT_EQ(t[0].color, EntryViewFGCol);

    // Every blink erases exactly where the prompt stands.
    for (int i = 0; i < 5; ++i) {
        ClearDrawLog(v);
        s.Pulse();
        ASSERT_EQ(DrawLog(v).size(), 1u);
        if (DrawLog(v)[0].kind == DrawOp::Fill)
            EXPECT_EQ(DrawLog(v)[0].rect, prompt) << i;
        else
            EXPECT_EQ(DrawLog(v)[0].a, BPoint(prompt.left, prompt.top + h.ascent)) << i;
    }
}

TEST(EntryPptView, ARedrawWhileHiddenDrawsTheTitleOnly) {
    vt::Screen s;
    auto* v = s.Add(new TEntryPptView(entry_ppt_frame()));
    s.Pulse();
    ASSERT_FALSE(v->PromptVisible());
    s.Redraw(v);
    auto t = vt::texts(v);
    ASSERT_EQ(t.size(), 2u + 5u) << "the title twice, then the seats and the hint";
    EXPECT_EQ(t[0].text, gcAppName);
    EXPECT_EQ(t[0].color, EntryPptViewSdCol);
    EXPECT_EQ(t[0].a.y, 100);
    EXPECT_EQ(t[1].text, gcAppName);
    EXPECT_EQ(t[1].color, EntryViewFGCol);
    EXPECT_EQ(t[1].a, BPoint(t[0].a.x - 3, 97));
    EXPECT_GT(t[0].a.x, 0);

    // The prompt's rectangle is left empty: every pixel in the navy.
    BRect r = v->PromptRect();
    for (int y = static_cast<int>(r.top); y <= static_cast<int>(r.bottom); y += 2)
        for (int x = static_cast<int>(r.left); x <= static_cast<int>(r.right); x += 3)
            ASSERT_EQ(PixelAt(v, x, y), EntryViewBGCol) << x << "," << y;
}

} // namespace

namespace {

// The seat numbers stand over their panels' columns between the title and the prompt, and
// the hint below the panels; each fits its place in the game font and touches nothing the
// rules draw.
TEST(EntryPptView, SeatNumbersAndTheHintFitBesideWhatTheRulesDraw) {
    vt::Screen s;
    auto* v = s.Add(new TEntryPptView(entry_ppt_frame()));
    auto t = vt::texts(v);
    ASSERT_EQ(t.size(), 8u);
    font_height h;
    v->GetFontHeight(&h);
    EXPECT_NEAR(h.ascent + h.descent, 18, 1e-3) << "the game font";
    BRect prompt = v->PromptRect();
    for (int i = 0; i < 4; ++i) {
        const DrawOp& seat = t[3 + i];
        EXPECT_EQ(seat.text, std::to_string(i + 1) + "Ｐ");
        EXPECT_EQ(seat.color, EntrySeatCol);
        BRect panel = entry_player_frame(i);
        float w = v->StringWidth(seat.text.c_str());
        EXPECT_FLOAT_EQ(seat.a.x + w / 2, (panel.left + panel.right) / 2) << "centred over " << i;
        float top = seat.a.y - h.ascent, bottom = seat.a.y + h.descent;
        EXPECT_GE(top, 100 + 3) << "below the title's baseline";
        EXPECT_LE(bottom, prompt.top) << "above the prompt, which blinks";
    }
    const DrawOp& hint = t[7];
    EXPECT_EQ(hint.text, TEntryPptView::kHint);
    EXPECT_EQ(hint.color, EntryHintCol);
    float w = v->StringWidth(hint.text.c_str());
    EXPECT_GE(hint.a.x, 4);
    EXPECT_LE(hint.a.x + w, 760) << "fits the screen's width";
    EXPECT_GE(hint.a.y - h.ascent, entry_player_frame(0).bottom + 1) << "below the panels";
    EXPECT_LE(hint.a.y + h.descent, 308);
}

} // namespace
