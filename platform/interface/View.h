// A rectangle of a window that draws itself. Drawing calls paint at once into the view's
// own backing image (from any hook), clipped to the view; the screen shows it on the next
// repaint, children above parents in the order added.
#pragma once
#include "platform/app/Handler.h"
#include "platform/interface/Font.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/support/String.h"
#include <memory>
#include <vector>

class BWindow;
class QWidget;
struct ViewImpl;

enum : uint32 {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = 0x1,
    B_FOLLOW_RIGHT = 0x2,
    B_FOLLOW_LEFT_RIGHT = 0x4,
    B_FOLLOW_TOP = 0x10,
    B_FOLLOW_BOTTOM = 0x20,
    B_FOLLOW_TOP_BOTTOM = 0x40,
    B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
};

enum : uint32 {
    B_WILL_DRAW = 0x20000000,
    B_PULSE_NEEDED = 0x10000000,
    B_NAVIGABLE_JUMP = 0x08000000,
    B_FRAME_EVENTS = 0x04000000,
    B_NAVIGABLE = 0x02000000,
};

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;

    virtual void AttachedToWindow() {}
    virtual void DetachedFromWindow() {}
    // Called after the area was filled with the view colour.
    virtual void Draw(BRect updateRect);
    virtual void Pulse() {}
    // The key's UTF-8 text; Return/Enter give "\n".
    virtual void KeyDown(const char* bytes, int32 numBytes);
    // The key let go, with the bytes its KeyDown had (no repeats).
    virtual void KeyUp(const char* bytes, int32 numBytes);
    virtual void MakeFocus(bool focus = true);
    bool IsFocus() const;

    void AddChild(BView* child);
    bool RemoveChild(BView* child);
    // The view it was added to; null for a view added to the window itself.
    BView* Parent() const;
    BWindow* Window() const { return fWindow; }
    int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;

    BRect Frame() const { return fFrame; }
    BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
    void MoveTo(float x, float y);
    void ResizeTo(float width, float height);
    void Show();
    void Hide();
    bool IsHidden() const { return fHidden; }

    uint32 Flags() const { return fFlags; }
    void SetFlags(uint32 flags) { fFlags = flags; }
    uint32 ResizingMode() const { return fResizingMode; }

    void SetViewColor(rgb_color c) { fViewColor = c; }
    rgb_color ViewColor() const { return fViewColor; }
    void SetHighColor(rgb_color c) { fHighColor = c; }
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        fHighColor = rgb_color{r, g, b, a};
    }
    rgb_color HighColor() const { return fHighColor; }
    void SetLowColor(rgb_color c) { fLowColor = c; }
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        fLowColor = rgb_color{r, g, b, a};
    }
    rgb_color LowColor() const { return fLowColor; }
    void SetPenSize(float size) { fPenSize = size; }
    float PenSize() const { return fPenSize; }

    void GetFont(BFont* font) const { *font = fFont; }
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void SetFontSize(float size) { fFont.SetSize(size); }
    void GetFontHeight(font_height* height) const { fFont.GetHeight(height); }
    float StringWidth(const char* text) const { return fFont.StringWidth(text); }
    float StringWidth(const char* text, int32 length) const {
        return fFont.StringWidth(text, length);
    }

    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
    void DrawString(const char* text, BPoint where);
    void DrawString(const char* text, int32 length, BPoint where);
    void DrawChar(char c, BPoint where);
    // Makes the glyphs of a text ready to be drawn at `where`, drawing nothing: a reveal
    // prepares the characters it draws next in one go, while the rasteriser is warm, rather
    // than rasterising a new one in each pulse.
    void PrepareString(const char* text, int32 length, BPoint where);

    // Schedules: fill with the view colour, then Draw(Bounds()).
    void Invalidate();
    void Invalidate(BRect) { Invalidate(); }
    bool NeedsRedraw() const { return fNeedsRedraw; }
    // Runs a pending redraw now (the window does this after each dispatch).
    void RedrawIfNeeded();

    ViewImpl* Impl() const { return fImpl.get(); }

protected:
    // Controls put their own widget in place of the drawing surface (only the layer's
    // controls call these; they are the one way a control holds its widget).
    void SetNativeControl(QWidget* widget);
    QWidget* NativeControl() const;
    // Called when the control's widget has been placed (moved, resized or scaled).
    virtual void NativePlaced() {}

private:
    friend class BWindow;
    void AttachTo(BWindow* window);
    void DetachFromWindow();
    void Redraw();
    // Its widget's geometry and image from its frame and the window's scale; its children's
    // too.
    void Place();

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    BView* fParent = nullptr;
    BWindow* fWindow = nullptr;
    std::vector<BView*> fChildren;
    rgb_color fViewColor{255, 255, 255, 255};
    rgb_color fHighColor{0, 0, 0, 255};
    rgb_color fLowColor{255, 255, 255, 255};
    float fPenSize = 1.0f;
    BFont fFont;
    bool fHidden = false;
    bool fNeedsRedraw = true;
    std::unique_ptr<ViewImpl> fImpl;
};
