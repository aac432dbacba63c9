// Colours, points and rectangles with inclusive edges: BRect(l, t, r, b) covers
// (r - l + 1) x (b - t + 1) pixels.
#pragma once
#include "platform/support/SupportDefs.h"

// The members have no default values, so a plain local rgb_color starts out undefined. The member
// order matters, as make_color() fills them by position.
struct rgb_color {
    uint8 red, green, blue, alpha;
    bool operator==(const rgb_color& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

inline rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
    return rgb_color{r, g, b, a};
}

class BPoint {
public:
    float x = 0, y = 0;
    BPoint() = default;
    BPoint(float x, float y) : x(x), y(y) {}
    // Exact float comparison: points that differ by a rounding error are not equal.
    bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
};

class BRect {
public:
    // The defaults make an empty rectangle: right -1 is less than left 0, so IsValid() is false
    // until edges are set.
    float left = 0, top = 0, right = -1, bottom = -1;
    BRect() = default;
    BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    // The distance between the edges, one less than the pixels covered: BRect(0, 0, 1023, 767) has
    // Width() 1023 but is 1024 pixels wide.
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    BPoint LeftTop() const { return BPoint(left, top); }
    BPoint RightBottom() const { return BPoint(right, bottom); }
    // Equal edges are valid, being one pixel wide or high.
    bool IsValid() const { return left <= right && top <= bottom; }
    BRect& OffsetTo(float x, float y) {
        // The far edges move first, while left and top still hold the old position. BRect(10, 10,
        // 19, 19) moved to (0, 0) gets right = 19 + 0 - 10 = 9, so the size is kept.
        right += x - left;
        bottom += y - top;
        left = x;
        top = y;
        return *this;
    }
    BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
    BRect& OffsetBy(float dx, float dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    BRect& InsetBy(float dx, float dy) {
        // Each side moves, so the width shrinks by twice dx: (0, 0, 9, 9) inset by 2 gives (2, 2,
        // 7, 7). Too large an inset crosses the edges and leaves the rectangle invalid; a negative
        // one grows it.
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    bool Contains(BPoint p) const {
        // All four edges count as inside. Between neighbours ending at 9 and starting at 10, a
        // point at 9.5 is in neither.
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    // The part both cover; not valid when they do not meet.
    BRect operator&(const BRect& o) const {
        // The larger left and top with the smaller right and bottom: (0, 0, 9, 9) and (5, 5, 14,
        // 14) give (5, 5, 9, 9).
        return BRect(left > o.left ? left : o.left, top > o.top ? top : o.top,
                     right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
    }
    bool operator==(const BRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// What a fill or stroke uses: the high or the low colour.
enum pattern { B_SOLID_HIGH, B_SOLID_LOW };

enum alert_type { B_EMPTY_ALERT = 0, B_INFO_ALERT, B_IDEA_ALERT, B_WARNING_ALERT, B_STOP_ALERT };
enum button_width { B_WIDTH_AS_USUAL, B_WIDTH_FROM_WIDEST, B_WIDTH_FROM_LABEL };
enum button_spacing { B_EVEN_SPACING, B_OFFSET_SPACING };
