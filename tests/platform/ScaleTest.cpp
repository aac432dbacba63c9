// A window drawn at a scale: the views keep their coordinates and their drawing log, every
// edge of a fill, frame or line lands on round(coordinate x scale), and text is drawn at its
// scaled size rather than stretched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <tuple>

#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"

using namespace testing_seams;

namespace {

const rgb_color kBack = make_color(0, 64, 0), kRed = make_color(255, 0, 0),
                kWhite = make_color(255, 255, 255), kYellow = make_color(255, 255, 0),
                kBlue = make_color(0, 0, 255), kCyan = make_color(0, 255, 255),
                kGreen = make_color(0, 128, 0);

// Fills, frames of one and two pixels and level and upright lines, overlapping; text only
// when asked (its pixels are not a picture of whole pixels).
struct Shapes : BView {
    Shapes(BRect r, bool withText)
        : BView(r, "shapes", B_FOLLOW_NONE, B_WILL_DRAW), text(withText) {}
    bool text;
    bool changed = false; // a second picture, for a redraw that repaints only what changed
    void AttachedToWindow() override {
        SetViewColor(kBack);
        SetLowColor(kBack);
        BFont font(*be_plain_font);
        font.SetSize(18);
        SetFont(&font);
    }
    void Draw(BRect) override {
        SetPenSize(1);
        SetHighColor(kRed);
        FillRect(changed ? BRect(6, 3, 20, 14) : BRect(4, 3, 20, 12));
        SetHighColor(kWhite);
        StrokeRect(BRect(2, 2, 40, 30));
        SetPenSize(2);
        SetHighColor(kYellow);
        StrokeRect(BRect(25, 5, 50, 25));
        SetPenSize(1);
        SetHighColor(kBlue);
        StrokeLine(BPoint(3, 34), BPoint(60, 34));
        SetPenSize(2);
        SetHighColor(kCyan);
        StrokeLine(BPoint(55, 2), BPoint(55, 30));
        SetPenSize(1);
        if (text) {
            SetHighColor(kWhite);
            DrawString(changed ? "第 2 問" : "第 1 問", BPoint(8, 27));
            DrawString("ＫＷＩＺ", BPoint(30, 37));
        }
    }
};

// One window at a scale with the view at a corner that is not at the window's origin, so
// that the view's own offset is scaled and rounded too.
struct Scene {
    BWindow* win;
    Shapes* view;
    static constexpr float kLeft = 5, kTop = 7;
    Scene(float scale, bool text) {
        win = new BWindow(BRect(0, 0, 99, 59), "scaled", B_TITLED_WINDOW, B_NOT_RESIZABLE);
        view = new Shapes(BRect(kLeft, kTop, kLeft + 79, kTop + 39), text);
        win->AddChild(view);
        win->SetScale(scale);
        DrainMessages(win);
    }
    ~Scene() { win->Quit(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

int round_px(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// The device pixels of the view's own coordinate x (or y) start at this one.
int device_edge(float scale, float origin, int v) {
    return round_px((origin + v) * scale) - round_px(origin * scale);
}

bool same_op(const DrawOp& a, const DrawOp& b) {
    return a.kind == b.kind && a.rect == b.rect && a.a == b.a && a.b == b.b && a.text == b.text &&
           a.color == b.color && a.penSize == b.penSize;
}

TEST(Scale, TheDrawingLogIsTheSameAtEveryScale) {
    Scene one(1, true);
    const std::vector<DrawOp> want = DrawLog(one.view);
    ASSERT_EQ(want.size(), 7u);
    for (float f : {1.5f, 2.0f, 3.0f, 2.5098f}) {
        SCOPED_TRACE("scale " + std::to_string(f));
        Scene at(f, true);
        EXPECT_FLOAT_EQ(at.win->Scale(), f);
        EXPECT_EQ(at.view->Bounds(), one.view->Bounds());
        EXPECT_EQ(at.win->Bounds(), one.win->Bounds());
        const std::vector<DrawOp>& got = DrawLog(at.view);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(same_op(got[i], want[i])) << "call " << i;
    }
}

// Each pixel (x, y) of the picture at 1 becomes the block of device pixels from
// device_edge(x) to device_edge(x + 1) - 1 (and the same down): at 2 exactly the pixels
// 2x..2x+1, 2y..2y+1; at a fraction blocks of floor(f) or ceil(f), never a blended edge.
// Calls made outside a redraw, and a redraw that repaints only what changed, land the same.
TEST(Scale, FillsFramesAndLinesLandOnTheScaledGrid) {
    Scene one(1, false);
    auto later = [](Shapes* v) {
        v->SetHighColor(kGreen);
        v->FillRect(BRect(30, 28, 45, 38));
        v->SetPenSize(2);
        v->SetHighColor(kWhite);
        v->StrokeRect(BRect(62, 3, 75, 36));
        v->SetPenSize(1);
        v->StrokeLine(BPoint(64, 20), BPoint(73, 20));
    };
    later(one.view);
    DrainMessages(one.win);
    const std::set<std::tuple<int, int, int>> palette = {
        {0, 64, 0},  {255, 0, 0},   {255, 255, 255}, {255, 255, 0},
        {0, 0, 255}, {0, 255, 255}, {0, 128, 0}};
    // The picture at 1 itself holds only those colours.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            rgb_color c = PixelAt(one.view, x, y);
            ASSERT_TRUE(palette.count({c.red, c.green, c.blue})) << x << "," << y;
        }
    for (float f : {2.0f, 1.5f, 2.5098f, 3.0f}) {
        SCOPED_TRACE("scale " + std::to_string(f));
        Scene at(f, false);
        later(at.view);
        DrainMessages(at.win);
        auto dx = [f](int x) { return device_edge(f, Scene::kLeft, x); };
        auto dy = [f](int y) { return device_edge(f, Scene::kTop, y); };
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x) {
                rgb_color want = PixelAt(one.view, x, y);
                for (int py = dy(y); py < dy(y + 1); ++py)
                    for (int px = dx(x); px < dx(x + 1); ++px)
                        ASSERT_EQ(PixelAt(at.view, px, py), want)
                            << "device " << px << "," << py << " of " << x << "," << y;
            }
        // The one-pixel frame's left side is floor(f) or ceil(f) device pixels wide.
        int row = dy(20), left = dx(2), width = 0;
        while (PixelAt(at.view, left + width, row) == kWhite)
            ++width;
        EXPECT_TRUE(width == std::floor(f) || width == std::ceil(f)) << width;

        // A redraw with a fill moved (and back) leaves what a whole one does.
        for (bool changed : {true, false}) {
            at.view->changed = changed;
            at.view->Invalidate();
            DrainMessages(at.win);
            Scene fresh(f, false);
            fresh.view->changed = changed;
            fresh.view->Invalidate();
            DrainMessages(fresh.win);
            for (int py = 0; py < dy(40); ++py)
                for (int px = 0; px < dx(80); ++px)
                    ASSERT_EQ(PixelAt(at.view, px, py), PixelAt(fresh.view, px, py))
                        << "redraw, changed " << changed << ", device " << px << "," << py;
        }
    }
}

// The box of the device pixels that differ from the background, within w x h.
BRect ink_box(BView* v, int w, int h) {
    BRect box(1e6, 1e6, -1, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (PixelAt(v, x, y) != kBack) {
                box.left = std::min(box.left, float(x));
                box.top = std::min(box.top, float(y));
                box.right = std::max(box.right, float(x));
                box.bottom = std::max(box.bottom, float(y));
            }
    return box;
}

// Text only, over the background.
struct Words : BView {
    explicit Words(BRect r) : BView(r, "words", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void AttachedToWindow() override {
        SetViewColor(kBack);
        BFont font(*be_plain_font);
        font.SetSize(18);
        SetFont(&font);
        SetHighColor(ink);
    }
    rgb_color ink = kWhite;
    void Draw(BRect) override {
        DrawString("第 1 問", BPoint(6, 22));
        DrawString("ＫＷＩＺ gjq", BPoint(4, 40));
    }
};

// Text at a scale is shaped and anti-aliased at the scaled size from its scaled place:
// its ink covers the scaled box of the ink at 1, and it is not the picture at 1 enlarged
// (which at 2 would be blocks of 2 x 2 equal pixels). At 4.3 its glyphs are larger than Qt
// keeps and come from images of their own.
TEST(Scale, TextIsDrawnAtTheScaledSizeNotStretched) {
    auto make = [](float f) {
        auto* win = new BWindow(BRect(0, 0, 99, 59), "text", B_TITLED_WINDOW, B_NOT_RESIZABLE);
        auto* v = new Words(BRect(Scene::kLeft, Scene::kTop, Scene::kLeft + 89, Scene::kTop + 47));
        v->ink = kYellow;
        win->AddChild(v);
        win->SetScale(f);
        DrainMessages(win);
        return std::pair{win, v};
    };
    auto [win1, v1] = make(1);
    const BRect box1 = ink_box(v1, 90, 48);
    ASSERT_LT(box1.left, box1.right);
    for (float f : {1.5f, 2.0f, 3.0f, 4.3f}) {
        SCOPED_TRACE("scale " + std::to_string(f));
        auto [win, v] = make(f);
        int w = device_edge(f, Scene::kLeft, 90), h = device_edge(f, Scene::kTop, 48);
        BRect box = ink_box(v, w, h);
        // Glyphs hinted at another size may move by a pixel or two.
        const float slack = std::ceil(f) + 1;
        EXPECT_NEAR(box.left, device_edge(f, Scene::kLeft, int(box1.left)), slack);
        EXPECT_NEAR(box.top, device_edge(f, Scene::kTop, int(box1.top)), slack);
        EXPECT_NEAR(box.right + 1, device_edge(f, Scene::kLeft, int(box1.right) + 1), slack);
        EXPECT_NEAR(box.bottom + 1, device_edge(f, Scene::kTop, int(box1.bottom) + 1), slack);
        // Inside the strokes the text's own colour, at their edges a blend of it and the
        // background, nothing else.
        int solid = 0, foreign = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const rgb_color c = PixelAt(v, x, y);
                if (c == kYellow)
                    ++solid;
                else if (c.blue > 1 || std::abs(c.green - (64 + c.red * 191 / 255)) > 2)
                    ++foreign; // yellow over (0, 64, 0): green follows red
            }
        EXPECT_GT(solid, 50);
        EXPECT_EQ(foreign, 0);
        if (f == 2.0f) {
            int unlike = 0, uneven = 0;
            for (int y = 0; y + 1 < h; y += 2)
                for (int x = 0; x + 1 < w; x += 2) {
                    rgb_color c = PixelAt(v, x, y);
                    if (c != PixelAt(v1, x / 2, y / 2))
                        ++unlike;
                    if (PixelAt(v, x + 1, y) != c || PixelAt(v, x, y + 1) != c ||
                        PixelAt(v, x + 1, y + 1) != c)
                        ++uneven;
                }
            EXPECT_GT(unlike, 20) << "the picture at 1, enlarged";
            EXPECT_GT(uneven, 50) << "blocks of 2 x 2 equal pixels: stretched";
        }
        win->Quit();
    }
    win1->Quit();
}

} // namespace

namespace {

// A bar drawn again a little shorter, as the time bar sinks: the background, then the bar.
struct Bar : BView {
    explicit Bar(BRect r) : BView(r, "bar", B_FOLLOW_NONE, B_WILL_DRAW) {}
    float top = 0;
    bool words = false; // a text under the bar's fills
    void AttachedToWindow() override {
        SetViewColor(kBack);
        SetLowColor(kBack);
        SetHighColor(kCyan);
    }
    void Draw(BRect) override {
        if (words) {
            DrawString("第 1 問", BPoint(2, 20));
            return;
        }
        DrawBar();
    }
    void DrawBar() {
        FillRect(Bounds(), B_SOLID_LOW);
        FillRect(BRect(0, top, Bounds().right, Bounds().bottom), B_SOLID_HIGH);
    }
};

struct BarScene {
    BWindow* win;
    Bar* bar;
    BarScene(float scale, float top, bool words = false) {
        win = new BWindow(BRect(0, 0, 99, 59), "bar", B_TITLED_WINDOW, B_NOT_RESIZABLE);
        bar = new Bar(BRect(Scene::kLeft, Scene::kTop, Scene::kLeft + 59, Scene::kTop + 49));
        bar->top = top;
        bar->words = words;
        win->AddChild(bar);
        win->SetScale(scale);
        DrainMessages(win);
    }
    ~BarScene() { win->Quit(); }
    BarScene(const BarScene&) = delete;
    BarScene& operator=(const BarScene&) = delete;
};

bool inside(const std::vector<BRect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(),
                       [&](const BRect& r) { return r.Contains(BPoint(x, y)); });
}

} // namespace

// Filled again, a view asks for the repaint of the pixels that change only: every pixel
// that changed lies in what it asked for, which is a band around the bar's old and new
// tops, and the pixels are those of the bar drawn afresh.
TEST(Scale, AFillRepaintsOnlyWhatItChanges) {
    for (float f : {1.0f, 2.5f, 3.0f}) {
        SCOPED_TRACE("scale " + std::to_string(f));
        const int w = device_edge(f, Scene::kLeft, 60), h = device_edge(f, Scene::kTop, 50);
        BarScene at(f, 10.3f);
        std::vector<rgb_color> before;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                before.push_back(PixelAt(at.bar, x, y));
        KeepRepaints(at.bar);
        at.bar->top = 13.6f;
        at.bar->DrawBar();
        const std::vector<BRect> asked = TakeRepaints(at.bar);
        ASSERT_FALSE(asked.empty());
        for (const BRect& r : asked) {
            EXPECT_GE(r.top, device_edge(f, Scene::kTop, 10) - 1);
            EXPECT_LE(r.bottom, device_edge(f, Scene::kTop, 15));
        }
        BarScene fresh(f, 13.6f);
        int changed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                rgb_color now = PixelAt(at.bar, x, y);
                ASSERT_EQ(now, PixelAt(fresh.bar, x, y)) << x << "," << y;
                if (now != before[static_cast<size_t>(y * w + x)]) {
                    ++changed;
                    ASSERT_TRUE(inside(asked, x, y)) << "changed, not repainted: " << x << "," << y;
                }
            }
        EXPECT_GT(changed, 0);
    }
}

// A bar that sinks by a fraction of a pixel for longer than the view keeps its calls, as the
// time bar does over a long answer: its fill from a fractional top ends exactly at the view's
// bottom edge (neither short of it nor a pixel past it), the fill of the whole view paints
// over the one before, and so every step repaints only the band where the bar's top moves.
TEST(Scale, ASinkingBarKeepsRepaintingItsBandOnly) {
    BarScene at(1, 0);
    PixelAt(at.bar, 0, 0); // shown once, as on screen
    KeepRepaints(at.bar);
    float top = 0;
    for (int step = 1; step <= 160; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const float before = top;
        top = static_cast<float>(step) * 0.33f; // as the time bar works out its top
        at.bar->top = top;
        at.bar->DrawBar();
        for (const BRect& r : TakeRepaints(at.bar)) {
            ASSERT_GE(r.top, std::floor(before) - 1);
            ASSERT_LE(r.bottom, std::ceil(top) + 1)
                << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        }
    }
}

// Pixels a text drew are not known exactly: a fill over them in the view's own colour
// repaints all of them.
TEST(Scale, AFillOverTextRepaintsTheText) {
    for (float f : {1.0f, 2.0f}) {
        SCOPED_TRACE("scale " + std::to_string(f));
        BarScene at(f, 0, true);
        const int w = device_edge(f, Scene::kLeft, 60), h = device_edge(f, Scene::kTop, 50);
        const BRect ink = ink_box(at.bar, w, h);
        ASSERT_LT(ink.left, ink.right);
        KeepRepaints(at.bar);
        at.bar->FillRect(at.bar->Bounds(), B_SOLID_LOW);
        const std::vector<BRect> asked = TakeRepaints(at.bar);
        for (int y = static_cast<int>(ink.top); y <= ink.bottom; ++y)
            for (int x = static_cast<int>(ink.left); x <= ink.right; ++x)
                ASSERT_TRUE(inside(asked, x, y)) << x << "," << y;
        EXPECT_EQ(ink_box(at.bar, w, h).right, -1) << "the text is filled over";
    }
}

// Preparing a text rasterises its glyphs and nothing else: no pixel, drawing call or
// repaint, at 1, at 2 and at 4.3 (glyphs larger than Qt keeps); the text drawn there later
// has the pixels of one drawn without being prepared.
TEST(Scale, PreparingTextDrawsNothing) {
    for (float f : {1.0f, 2.0f, 4.3f}) {
        SCOPED_TRACE("scale " + std::to_string(f));
        auto make = [f] {
            auto* win = new BWindow(BRect(0, 0, 99, 59), "prep", B_TITLED_WINDOW, B_NOT_RESIZABLE);
            auto* v =
                new Words(BRect(Scene::kLeft, Scene::kTop, Scene::kLeft + 89, Scene::kTop + 47));
            win->AddChild(v);
            win->SetScale(f);
            DrainMessages(win);
            return std::pair{win, v};
        };
        const int w = device_edge(f, Scene::kLeft, 90), h = device_edge(f, Scene::kTop, 48);
        auto pixels = [w, h](BView* v) {
            std::vector<rgb_color> out;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    out.push_back(PixelAt(v, x, y));
            return out;
        };
        auto differing = [](const std::vector<rgb_color>& a, const std::vector<rgb_color>& b) {
            size_t n = 0;
            for (size_t i = 0; i < a.size() && i < b.size(); ++i)
                n += a[i] != b[i];
            return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
        };
        // Characters drawn nowhere else in this program, at a fraction of a pixel.
        const std::string fresh = f == 1 ? "鶴亀" : f == 2 ? "梅桜" : "松竹";
        const BPoint at(10.37f, 33);
        auto [plainWin, plain] = make();
        plain->DrawString(fresh.c_str(), at);
        const std::vector<rgb_color> want = pixels(plain);

        auto [win, v] = make();
        KeepRepaints(v);
        const std::vector<rgb_color> before = pixels(v);
        const size_t calls = DrawLog(v).size();
        v->PrepareString(fresh.c_str(), static_cast<int32>(fresh.size()), at);
        v->PrepareString("第 1 問", 9, BPoint(6, 22));
        DrainMessages(win);
        EXPECT_EQ(differing(pixels(v), before), 0u);
        EXPECT_EQ(DrawLog(v).size(), calls);
        EXPECT_TRUE(TakeRepaints(v).empty());
        ASSERT_EQ(PreparedLog(v).size(), 2u);
        EXPECT_EQ(PreparedLog(v)[0].text, fresh);
        EXPECT_EQ(PreparedLog(v)[0].a, at);
        EXPECT_EQ(PreparedLog(v)[1].text, "第 1 問");

        v->DrawString(fresh.c_str(), at);
        EXPECT_EQ(differing(pixels(v), want), 0u);
        win->Quit();
        plainWin->Quit();
    }
}

// Text larger than the glyphs Qt keeps is drawn from an image once it is met again (a
// prompt that blinks): its pixels are those it had when drawn the first time.
TEST(Scale, LargeTextDrawnAgainLooksTheSame) {
    auto* win = new BWindow(BRect(0, 0, 99, 59), "large", B_TITLED_WINDOW, B_NOT_RESIZABLE);
    auto* v = new Words(BRect(Scene::kLeft, Scene::kTop, Scene::kLeft + 89, Scene::kTop + 47));
    win->AddChild(v);
    win->SetScale(4.3f); // 18 pixels at 4.3: past what Qt keeps
    DrainMessages(win);
    const int w = device_edge(4.3f, Scene::kLeft, 90), h = device_edge(4.3f, Scene::kTop, 48);
    std::vector<rgb_color> first;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            first.push_back(PixelAt(v, x, y));
    for (int round = 0; round < 3; ++round) {
        v->FillRect(v->Bounds(), B_SOLID_LOW);
        v->SetLowColor(kBack);
        v->FillRect(v->Bounds(), B_SOLID_LOW);
        ASSERT_EQ(ink_box(v, w, h).right, -1);
        v->Draw(v->Bounds());
        int off = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                rgb_color a = first[static_cast<size_t>(y * w + x)], b = PixelAt(v, x, y);
                if (std::abs(a.red - b.red) > 2 || std::abs(a.green - b.green) > 2 ||
                    std::abs(a.blue - b.blue) > 2)
                    ++off;
            }
        EXPECT_EQ(off, 0) << "round " << round;
    }
    win->Quit();
}

namespace {
// A line of text drawn a character at a time, as a question is shown; a second picture
// changes three characters of every four, as the next question does where it differs.
struct Line : BView {
    explicit Line(BRect r) : BView(r, "line", B_FOLLOW_NONE, B_WILL_DRAW) {}
    bool changed = false;
    void AttachedToWindow() override {
        SetViewColor(kBack);
        SetLowColor(kBack);
        SetHighColor(kWhite);
    }
    void Draw(BRect) override {
        const char* first[] = {"日", "本", "一", "高", "い", "山", "は", "ど", "こ", "で"};
        const char* second[] = {"東", "京", "大", "阪", "名", "古", "屋", "札", "幌", "市"};
        for (int i = 0; i < 30; ++i)
            DrawString(changed && i % 4 != 0 ? second[i % 10] : first[i % 10],
                       BPoint(4.0f + 13.0f * static_cast<float>(i), 20));
    }
};
} // namespace

// A redraw that changes characters here and there along a line asks for the line's repaint
// in a few rectangles, not one a character, and its pixels are those of a fresh drawing.
TEST(Scale, ALineRedrawnHereAndThereIsRepaintedInFewRectangles) {
    auto make = [](bool changed) {
        auto* win = new BWindow(BRect(0, 0, 419, 99), "line", B_TITLED_WINDOW, B_NOT_RESIZABLE);
        auto* v = new Line(BRect(0, 0, 419, 99));
        v->changed = changed;
        win->AddChild(v);
        DrainMessages(win);
        return std::pair{win, v};
    };
    auto [win, v] = make(false);
    PixelAt(v, 0, 0); // shown once, as on screen
    KeepRepaints(v);
    v->changed = true;
    v->Invalidate();
    DrainMessages(win);
    const std::vector<BRect> asked = TakeRepaints(v);
    ASSERT_FALSE(asked.empty());
    EXPECT_LE(asked.size(), 3u);
    for (const BRect& r : asked)
        EXPECT_LE(r.Height(), 30) << "the line only";
    auto [fresh, w] = make(true);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 420; ++x)
            ASSERT_EQ(PixelAt(v, x, y), PixelAt(w, x, y)) << x << "," << y;
    win->Quit();
    fresh->Quit();
}

namespace {
// A panel of rows as a player's panel is drawn between redraws: a row is cleared and
// written again, and a mark moves from row to row.
struct Rows : BView {
    explicit Rows(BRect r) : BView(r, "rows", B_FOLLOW_NONE, B_WILL_DRAW) {}
    std::string text[4] = {"120", "45", "7", "3"};
    int mark = 0;
    void AttachedToWindow() override {
        SetViewColor(kBack);
        SetLowColor(kBack);
        SetHighColor(kWhite);
        BFont font(*be_plain_font);
        font.SetSize(24); // rows larger than a repaint worth checking, at 1 too
        SetFont(&font);
    }
    void Draw(BRect) override {
        FillRect(Bounds(), B_SOLID_LOW);
        for (int row = 0; row < 4; ++row)
            DrawRow(row);
    }
    void DrawRow(int row) {
        const float top = 2 + 32.0f * static_cast<float>(row);
        FillRect(BRect(2, top, Bounds().right - 2, top + 30), B_SOLID_LOW);
        if (row == mark)
            DrawString("▶", BPoint(4, top + 25));
        DrawString(text[row].c_str(), BPoint(34, top + 25));
    }
    void Write(int row, const char* t) {
        text[row] = t;
        DrawRow(row);
    }
    void MoveMark(int row) {
        const int was = mark;
        mark = row;
        DrawRow(was);
        DrawRow(row);
    }
};
} // namespace

// A drawing call asks for the repaint of the pixels it changed, not of all it could reach:
// a row written again as it was asks for nothing, a changed figure for little more than the
// figure. Every pixel that changed is repainted, whether the calls are made one by one or by
// a redraw, at 1 and at scales where a glyph is larger than Qt keeps.
TEST(Scale, DrawingAsksForTheRepaintOfTheChangedPixelsOnly) {
    struct Step {
        const char* what;
        std::function<void(Rows*)> act;
        bool changes;
    };
    const std::vector<Step> steps = {
        {"a row written again as it was", [](Rows* v) { v->Write(0, "120"); }, false},
        {"a figure changed", [](Rows* v) { v->Write(0, "130"); }, true},
        {"the mark moved down", [](Rows* v) { v->MoveMark(2); }, true},
        {"the panel redrawn with one row changed",
         [](Rows* v) {
             v->text[3] = "9";
             v->Invalidate();
         },
         true},
        {"the panel redrawn as it was", [](Rows* v) { v->Invalidate(); }, false},
        // A redraw in another view colour fills the view whole first.
        {"the view colour changed where nothing shows it",
         [](Rows* v) {
             v->SetViewColor(kBlue);
             v->Invalidate();
         },
         false},
        {"the view colour changed back and a row changed",
         [](Rows* v) {
             v->SetViewColor(kBack);
             v->text[1] = "46";
             v->Invalidate();
         },
         true},
    };
    for (float f : {1.0f, 2.0f, 4.3f}) {
        auto* win = new BWindow(BRect(0, 0, 139, 149), "rows", B_TITLED_WINDOW, B_NOT_RESIZABLE);
        auto* v = new Rows(BRect(Scene::kLeft, Scene::kTop, Scene::kLeft + 119, Scene::kTop + 131));
        win->AddChild(v);
        win->SetScale(f);
        DrainMessages(win);
        const int w = device_edge(f, Scene::kLeft, 120), h = device_edge(f, Scene::kTop, 132);
        const int rowArea = (device_edge(f, Scene::kLeft, 118) - device_edge(f, Scene::kLeft, 2)) *
                            (device_edge(f, Scene::kTop, 33) - device_edge(f, Scene::kTop, 2));
        auto pixels = [&] {
            std::vector<rgb_color> out;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    out.push_back(PixelAt(v, x, y));
            return out;
        };
        KeepRepaints(v);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + " at " + std::to_string(f));
            const std::vector<rgb_color> before = pixels();
            step.act(v);
            DrainMessages(win);
            const std::vector<BRect> asked = TakeRepaints(v);
            const std::vector<rgb_color> after = pixels();
            int changed = 0;
            int left = w, top = h, right = -1, bottom = -1; // around the changed pixels
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (after[size_t(y * w + x)] != before[size_t(y * w + x)]) {
                        ++changed;
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                        ASSERT_TRUE(inside(asked, x, y))
                            << "changed, not repainted: " << x << "," << y;
                    }
            EXPECT_EQ(changed > 0, step.changes);
            double area = 0;
            for (const BRect& r : asked)
                area += (r.Width() + 1) * (r.Height() + 1);
            if (!step.changes) {
                EXPECT_TRUE(asked.empty());
            } else {
                EXPECT_LE(area, double(right - left + 1) * (bottom - top + 1));
                if (std::string(step.what) == "a figure changed") {
                    EXPECT_LT(area, rowArea / 4.0) << "the row repainted whole";
                }
            }
        }
        win->Quit();
    }
}
