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

int count_colour(BView* v, rgb_color c) {
    int n = 0;
    BRect b = v->Bounds();
    for (int y = 0; y <= b.bottom; ++y)
        for (int x = 0; x <= b.right; ++x)
            if (PixelAt(v, x, y) == c)
                ++n;
    return n;
}

TEST(Draw, RectanglesHaveInclusiveEdges) {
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
BRect ink_box(BView* v, rgb_color background) {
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
TEST(Draw, AFillOverATextLeavesWhatItDoesNotCover) {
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
        float size;
    };
    const Case cases[] = {{"第 3 問", 18}, {"gjpqy", 18},     {"Ｗ", 40},
                          {"ÅÉ,;", 12},    {"ー「」…１", 18}, {"f/j", 9}};
    for (const Case& c : cases) {
        BFont font(*be_plain_font);
        font.SetSize(c.size);
        alone->SetFont(&font);
        covered->SetFont(&font);
        // At every quarter and fifth of a pixel, across and down.
        for (int step = 0; step < 20; ++step) {
            BPoint at(8 + step * 0.25f, 50 - (step % 5) * 0.2f);
            SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(at.x) + "," +
                         std::to_string(at.y));
            alone->FillRect(alone->Bounds(), B_SOLID_LOW);
            alone->DrawString(c.text, at);
            BRect box = ink_box(alone, back);
            ASSERT_LT(box.left, box.right);
            // Everything but the ink's last column, then everything but its first, its top
            // row, its bottom row: what is left showing is the text's own.
            const BRect fills[] = {BRect(0, 0, box.right - 1, 59), BRect(box.left + 1, 0, 119, 59),
                                   BRect(0, box.top + 1, 119, 59),
                                   BRect(0, 0, 119, box.bottom - 1)};
            for (const BRect& fill : fills) {
                covered->FillRect(covered->Bounds(), B_SOLID_LOW);
                covered->DrawString(c.text, at);
                covered->FillRect(fill, B_SOLID_LOW);
                DrainMessages(win);
                for (int y = int(box.top) - 1; y <= box.bottom + 1; ++y) {
                    for (int x = int(box.left) - 1; x <= box.right + 1; ++x) {
                        if (!fill.Contains(BPoint(x, y))) {
                            ASSERT_EQ(PixelAt(covered, x, y), PixelAt(alone, x, y))
                                << x << "," << y;
                        }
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

// A frame's pixels for each pen: the ring between its outer edge and its hole, as Qt's
// stroker paints it (square ends, mitred corners), clipped to the view.
TEST(Draw, FramesCoverTheirPensWidthAroundTheRectangle) {
    auto* win = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
    auto* v = new Canvas(BRect(0, 0, 59, 59));
    win->AddChild(v);
    rgb_color back = make_color(0, 0, 0), ink = make_color(255, 255, 255);
    v->SetViewColor(back);
    v->SetLowColor(back);
    v->SetHighColor(ink);
    DrainMessages(win);
    struct Case {
        BRect frame;
        float pen;
        BRect outer, hole; // an invalid hole: none
    };
    const BRect none(0, 0, -1, -1);
    const Case cases[] = {
        {BRect(10, 10, 30, 25), 1, BRect(10, 10, 30, 25), BRect(11, 11, 29, 24)},
        {BRect(10, 10, 30, 25), 2, BRect(10, 10, 31, 26), BRect(12, 12, 29, 24)},
        {BRect(10, 10, 30, 25), 3, BRect(9, 9, 31, 26), BRect(12, 12, 28, 23)},
        {BRect(10, 10, 30, 25), 4, BRect(9, 9, 32, 27), BRect(13, 13, 28, 23)},
        {BRect(10, 10, 30, 25), 5, BRect(8, 8, 32, 27), BRect(13, 13, 27, 22)},
        {BRect(10, 10, 30, 25), 1.5f, BRect(10, 10, 30, 25), BRect(11, 11, 29, 24)},
        {BRect(10, 10, 13, 12), 2, BRect(10, 10, 14, 13), none},
        {BRect(10, 10, 13, 12), 4, BRect(9, 9, 15, 14), none},
        {BRect(0, 0, 59, 59), 4, BRect(0, 0, 59, 59), BRect(3, 3, 57, 57)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pen " + std::to_string(c.pen) + " frame at " + std::to_string(c.frame.left));
        v->FillRect(v->Bounds(), B_SOLID_LOW);
        v->SetPenSize(c.pen);
        v->StrokeRect(c.frame);
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                BPoint p(x, y);
                bool inRing = c.outer.Contains(p) && !(c.hole.IsValid() && c.hole.Contains(p));
                ASSERT_EQ(PixelAt(v, x, y) == ink, inRing) << x << "," << y;
            }
        }
    }
    win->Quit();
}

// A view that draws a list of calls the test gives it.
struct Script : BView {
    struct Call {
        char kind; // 'f' fill, 'r' frame, 'l' line, 't' text
        BRect r;
        rgb_color c;
        const char* text = "";
        float pen = 1;
    };
    explicit Script(BRect r) : BView(r, "script", B_FOLLOW_NONE, B_WILL_DRAW) {}
    std::vector<Call> calls;
    void Draw(BRect) override {
        for (const Call& c : calls) {
            SetHighColor(c.c);
            SetPenSize(c.pen);
            if (c.kind == 'f')
                FillRect(c.r);
            else if (c.kind == 'r')
                StrokeRect(c.r);
            else if (c.kind == 'l')
                StrokeLine(BPoint(c.r.left, c.r.top), BPoint(c.r.right, c.r.bottom));
            else
                DrawString(c.text, BPoint(c.r.left, c.r.top));
        }
    }
};

// A full redraw may repaint only where its calls differ from what the image holds; each
// redraw of one view must leave the pixels a fresh view drawing the same calls has, and a
// redraw that changes nothing leaves them alone.
TEST(Draw, ARedrawLeavesThePixelsOfAWholeOne) {
    auto* win = new BWindow(BRect(0, 0, 199, 199), "w", B_TITLED_WINDOW, 0);
    auto* kept = new Script(BRect(0, 0, 79, 59));
    win->AddChild(kept);
    rgb_color white = make_color(255, 255, 255), red = make_color(255, 0, 0),
              blue = make_color(0, 0, 255);
    using C = Script::Call;
    const C frame{'r', BRect(0, 0, 79, 59), white, "", 4}, bar{'f', BRect(10, 10, 40, 30), red};
    const C hello{'t', BRect(12, 25, 0, 0), white, "第 1 問"},
        other{'t', BRect(12, 25, 0, 0), white, "第 2 問"};
    const C line{'l', BRect(0, 40, 79, 40), blue, "", 2}, over{'f', BRect(5, 5, 70, 50), blue};
    const std::vector<std::vector<C>> steps = {
        {frame, bar, hello, line},
        {frame, bar, hello, line},  // the same again
        {frame, bar, other, line},  // one text changed
        {frame, hello, bar, line},  // two calls that overlap, the other way round
        {frame, hello, line},       // one call less
        {frame, over, hello, line}, // a fill over most of it
        {frame, bar, hello, line, {'t', BRect(3, 12, 0, 0), red, "ＷＷＷＷＷＷ"}},
        {},
        {line, frame},
    };
    int n = 0;
    for (const std::vector<C>& calls : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        kept->calls = calls;
        kept->Invalidate();
        DrainMessages(win);
        auto* fresh = new Script(BRect(100, 100, 179, 159));
        fresh->calls = calls;
        win->AddChild(fresh);
        DrainMessages(win);
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 80; ++x) {
                ASSERT_EQ(PixelAt(kept, x, y), PixelAt(fresh, x, y)) << x << "," << y;
            }
        }
        win->RemoveChild(fresh);
        delete fresh;
    }
    win->Quit();
}

TEST(Draw, FontsAreSizedInPixels) {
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
    EXPECT_GT(f.StringWidth("あ"), 6)
        << "a family with Japanese glyphs: " << be_plain_font->Family();
    EXPECT_FLOAT_EQ(f.StringWidth("abc", 0), 0);
}

TEST(Draw, ChildrenShowAboveParentsInTheWindowImage) {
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

// A view that only shows its colour keeps no pixels of its own and still shows it; the
// first drawing gives it its pixels, over its colour.
TEST(Draw, AViewOfItsColourAloneKeepsNoImage) {
    auto* win = new BWindow(BRect(0, 0, 39, 39), "w", B_TITLED_WINDOW, B_NOT_RESIZABLE);
    auto* parent = new Canvas(BRect(0, 0, 39, 39));
    const rgb_color green = make_color(0, 64, 0), white = make_color(255, 255, 255),
                    red = make_color(255, 0, 0);
    parent->SetViewColor(green);
    win->AddChild(parent);
    auto* child = new Canvas(BRect(10, 10, 19, 19));
    child->SetViewColor(white);
    parent->AddChild(child);
    DrainMessages(win);
    parent->Invalidate(); // a redraw that draws nothing allocates nothing either
    DrainMessages(win);
    EXPECT_FALSE(HoldsImage(parent));
    EXPECT_FALSE(HoldsImage(child));
    EXPECT_EQ(WindowPixelAt(win, 2, 2), green);
    EXPECT_EQ(WindowPixelAt(win, 15, 15), white);

    parent->SetHighColor(red);
    parent->FillRect(BRect(30, 30, 31, 31));
    EXPECT_EQ(WindowPixelAt(win, 30, 30), red);
    EXPECT_EQ(WindowPixelAt(win, 29, 29), green);
    EXPECT_EQ(WindowPixelAt(win, 15, 15), white);
    EXPECT_TRUE(HoldsImage(parent));
    // A new colour with nothing drawn shows at once.
    child->SetViewColor(red);
    child->Invalidate();
    DrainMessages(win);
    EXPECT_EQ(WindowPixelAt(win, 15, 15), red);
    EXPECT_FALSE(HoldsImage(child));
    win->Quit();
}

} // namespace

// Qt's own dialogs and menus speak the program's language whatever the desktop's (the
// test runs under LC_ALL=C.UTF-8).
TEST(QtTexts, AreInTheProgramsLanguage) {
    for (auto [context, text] : {std::pair{"QFileDialog", "File &name:"}, {"QLineEdit", "&Undo"}}) {
        SCOPED_TRACE(text);
        std::string shown = QtText(context, text);
        EXPECT_NE(shown, text);
        EXPECT_TRUE(shown.find("\xe3") != std::string::npos) << shown; // kana
    }
}

// A repaint of several rectangles at once copies each of them, and only them, from the
// view's pixels, also at a scale, whether they are a few or many.
TEST(Draw, ARepaintOfSeveralRectanglesCopiesEachOfThem) {
    for (float scale : {1.0f, 2.5f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        auto* win = new BWindow(BRect(0, 0, 79, 49), "w", B_TITLED_WINDOW, B_NOT_RESIZABLE);
        auto* v = new Canvas(BRect(0, 0, 79, 49));
        win->AddChild(v);
        win->SetScale(scale);
        DrainMessages(win);
        // Bands of colour across and down, so that a pixel copied from elsewhere shows.
        for (int i = 0; i < 8; ++i) {
            v->SetHighColor(
                make_color(static_cast<uint8>(30 * i), 0, static_cast<uint8>(200 - 20 * i)));
            v->FillRect(
                BRect(10.0f * static_cast<float>(i), 0, 10.0f * static_cast<float>(i) + 9, 49));
            v->SetHighColor(make_color(0, static_cast<uint8>(25 * i + 20), 0));
            v->FillRect(
                BRect(0, 6.0f * static_cast<float>(i), 3, 6.0f * static_cast<float>(i) + 2));
        }
        DrainMessages(win);
        const int w = static_cast<int>(std::lround(80 * scale));
        const int h = static_cast<int>(std::lround(50 * scale));
        const std::vector<rgb_color> whole = RepaintedWindowPixels(
            win, {BRect(0, 0, static_cast<float>(w - 1), static_cast<float>(h - 1))});
        // A few rectangles, and many small ones (a text redrawn glyph by glyph).
        std::vector<BRect> many;
        for (int i = 0; i < 40; ++i)
            many.push_back(BRect(static_cast<float>(3 * i), static_cast<float>(i % 7),
                                 static_cast<float>(3 * i + 1), static_cast<float>(i % 7 + 4)));
        for (const std::vector<BRect>& rects :
             {std::vector<BRect>{BRect(1, 2, 12, 9), BRect(30, 20, 55, 44), BRect(60, 3, 61, 40)},
              many}) {
            SCOPED_TRACE(std::to_string(rects.size()) + " rectangles");
            const std::vector<rgb_color> got = RepaintedWindowPixels(win, rects);
            ASSERT_EQ(got.size(), whole.size());
            const rgb_color magenta = make_color(255, 0, 255);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool in = std::any_of(rects.begin(), rects.end(), [&](const BRect& r) {
                        return r.Contains(BPoint(static_cast<float>(x), static_cast<float>(y)));
                    });
                    const size_t i = static_cast<size_t>(y * w + x);
                    ASSERT_EQ(got[i], in ? whole[i] : magenta) << x << "," << y;
                }
        }
        win->Quit();
    }
}
