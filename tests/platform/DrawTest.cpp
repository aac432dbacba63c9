// Drawing as the views rely on it: inclusive rectangles, per-view state, fonts in pixels,
// children above parents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"

using namespace testing_seams;

namespace {

struct Canvas : BView {
    explicit Canvas(BRect r) : BView(r, "canvas", B_FOLLOW_NONE, B_WILL_DRAW) {}
};

int count_colour(BView* v, rgb_color c)
{
    int n = 0;
    BRect b = v->Bounds();
    for (int y = 0; y <= b.bottom; ++y)
        for (int x = 0; x <= b.right; ++x)
            if (PixelAt(v, x, y) == c)
                ++n;
    return n;
}

TEST(Draw, RectanglesHaveInclusiveEdges)
{
    auto* win = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
    auto* v = new Canvas(BRect(0, 0, 19, 19));
    win->AddChild(v);
    v->SetViewColor(make_color(0, 0, 0));
    v->Invalidate();
    DrainMessages(win);
    rgb_color red = make_color(255, 0, 0);
    v->SetHighColor(red);
    v->FillRect(BRect(2, 3, 5, 4));
    EXPECT_EQ(count_colour(v, red), 4 * 2);
    EXPECT_EQ(PixelAt(v, 2, 3), red);
    EXPECT_EQ(PixelAt(v, 5, 4), red);
    EXPECT_NE(PixelAt(v, 6, 4), red);
    v->SetLowColor(make_color(0, 0, 255));
    v->FillRect(BRect(0, 0, 0, 0), B_SOLID_LOW);
    EXPECT_EQ(PixelAt(v, 0, 0), make_color(0, 0, 255));
    EXPECT_EQ(v->Bounds(), BRect(0, 0, 19, 19));
    // The log holds what was drawn since the last full redraw, with colours.
    ASSERT_EQ(DrawLog(v).size(), 2u);
    EXPECT_EQ(DrawLog(v)[0].color, red);
    v->Invalidate();
    DrainMessages(win);
    EXPECT_TRUE(DrawLog(v).empty());
    EXPECT_EQ(count_colour(v, red), 0) << "a redraw fills with the view colour";
    win->Quit();
}

// The box of the pixels that differ from the colour.
BRect ink_box(BView* v, rgb_color background)
{
    BRect box(1e6, 1e6, -1, -1);
    BRect b = v->Bounds();
    for (int y = 0; y <= b.bottom; ++y)
        for (int x = 0; x <= b.right; ++x)
            if (PixelAt(v, x, y) != background) {
                box.left = std::min(box.left, float(x));
                box.top = std::min(box.top, float(y));
                box.right = std::max(box.right, float(x));
                box.bottom = std::max(box.bottom, float(y));
            }
    return box;
}

// Drawing calls may be painted later than they are made, and a call whose pixels a later
// opaque fill covers may never be painted: whenever pixels are read they are as if each
// call had painted at once. A fill that leaves one edge of a text's ink showing keeps that
// edge, whatever the text, size or fractional position.
TEST(Draw, AFillOverATextLeavesWhatItDoesNotCover)
{
    auto* win = new BWindow(BRect(0, 0, 199, 99), "w", B_TITLED_WINDOW, 0);
    auto* alone = new Canvas(BRect(0, 0, 119, 59));
    auto* covered = new Canvas(BRect(0, 60, 119, 119));
    win->AddChild(alone);
    win->AddChild(covered);
    rgb_color back = make_color(0, 128, 0), ink = make_color(255, 255, 255);
    for (BView* v : {alone, covered}) {
        v->SetViewColor(back);
        v->SetLowColor(back);
        v->SetHighColor(ink);
    }
    DrainMessages(win);
    struct Case {
        const char* text;
        float size, x, y;
    };
    const Case cases[] = {{"第 3 問", 18, 4, 20.3f},   {"gjpqy", 18, 10.6f, 30},     {"Ｗ", 40, 0.25f, 45},
                          {"ÅÉ,;", 12, 3.5f, 14.5f}, {"ー「」…", 18, 20.75f, 25}, {"f/j", 9, 1.1f, 9.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BFont font(*be_plain_font);
        font.SetSize(c.size);
        for (BView* v : {alone, covered}) {
            v->SetFont(&font);
            v->FillRect(v->Bounds(), B_SOLID_LOW);
            v->DrawString(c.text, BPoint(c.x, c.y));
        }
        BRect box = ink_box(alone, back);
        ASSERT_LT(box.left, box.right);
        // Everything but the ink's last column, then everything but its first, its top row,
        // its bottom row; what is left showing is the text's own.
        const BRect fills[] = {BRect(0, 0, box.right - 1, 59), BRect(box.left + 1, 0, 119, 59),
                               BRect(0, box.top + 1, 119, 59), BRect(0, 0, 119, box.bottom - 1)};
        for (const BRect& fill : fills) {
            covered->FillRect(covered->Bounds(), B_SOLID_LOW);
            covered->DrawString(c.text, BPoint(c.x, c.y));
            covered->FillRect(fill, B_SOLID_LOW);
            DrainMessages(win);
            for (int y = 0; y < 60; ++y) {
                for (int x = 0; x < 120; ++x) {
                    if (!fill.Contains(BPoint(x, y))) {
                        ASSERT_EQ(PixelAt(covered, x, y), PixelAt(alone, x, y)) << x << "," << y;
                    }
                }
            }
        }
    }
    // Read before the window's turn ends, and while a redraw waits: still each call at once.
    covered->Invalidate();
    covered->FillRect(BRect(0, 0, 9, 9));
    EXPECT_EQ(PixelAt(covered, 5, 5), ink);
    DrainMessages(win);
    EXPECT_EQ(PixelAt(covered, 5, 5), back);
    win->Quit();
}

TEST(Draw, FontsAreSizedInPixels)
{
    BFont f(*be_plain_font);
    font_height h12, h24;
    f.SetSize(12);
    f.GetHeight(&h12);
    f.SetSize(24);
    f.GetHeight(&h24);
    EXPECT_GT(h12.ascent, 5);
    EXPECT_NEAR((h24.ascent + h24.descent) / (h12.ascent + h12.descent), 2.0, 0.02);
    float w1 = f.StringWidth("ＫＷＩＺＯＲＡ");
    f.SetSize(12);
    EXPECT_NEAR(w1 / f.StringWidth("ＫＷＩＺＯＲＡ"), 2.0, 0.05);
    EXPECT_GT(f.StringWidth("あ"), 6) << "a family with Japanese glyphs: " << be_plain_font->Family();
    EXPECT_FLOAT_EQ(f.StringWidth("abc", 0), 0);
}

TEST(Draw, ChildrenShowAboveParentsInTheWindowImage)
{
    auto* win = new BWindow(BRect(0, 0, 39, 39), "w", B_TITLED_WINDOW, B_NOT_RESIZABLE);
    auto* parent = new Canvas(BRect(0, 0, 39, 39));
    parent->SetViewColor(make_color(0, 64, 0));
    win->AddChild(parent);
    auto* child = new Canvas(BRect(10, 10, 19, 19));
    child->SetViewColor(make_color(255, 255, 255));
    parent->AddChild(child);
    DrainMessages(win);
    EXPECT_EQ(PixelAt(child, 0, 0), make_color(255, 255, 255));
    EXPECT_EQ(PixelAt(parent, 10, 10), make_color(0, 64, 0));
    EXPECT_EQ(win->Bounds(), BRect(0, 0, 39, 39));
    win->ResizeTo(764, 330);
    EXPECT_EQ(win->Bounds(), BRect(0, 0, 764, 330));
    win->Quit();
}

}  // namespace

// Qt's own dialogs and menus speak the program's language whatever the desktop's (the
// test runs under LC_ALL=C.UTF-8).
TEST(QtTexts, AreInTheProgramsLanguage)
{
    for (auto [context, text] : {std::pair{"QFileDialog", "File &name:"}, {"QLineEdit", "&Undo"}}) {
        SCOPED_TRACE(text);
        std::string shown = QtText(context, text);
        EXPECT_NE(shown, text);
        EXPECT_TRUE(shown.find("\xe3") != std::string::npos) << shown;  // kana
    }
}
