// Drawing as the views rely on it: inclusive rectangles, per-view state, fonts in pixels,
// children above parents.
#include <gtest/gtest.h>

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
