// A top-level window and its looper. Frame() is the content area in screen coordinates (at
// the window's scale); Bounds() is the content in the views' coordinates.
#pragma once
#include "platform/app/Looper.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/support/String.h"
#include <memory>
#include <vector>

class BButton;
class BView;
struct WindowImpl;

enum window_type { B_TITLED_WINDOW = 1, B_DOCUMENT_WINDOW = 11, B_MODAL_WINDOW = 3 };

enum : uint32 {
    B_NOT_MOVABLE = 0x1,
    B_NOT_CLOSABLE = 0x20,
    B_NOT_ZOOMABLE = 0x40,
    B_NOT_MINIMIZABLE = 0x4000,
    B_NOT_RESIZABLE = 0x2,
};

enum : uint32 { B_CURRENT_WORKSPACE = 0, B_ALL_WORKSPACES = 0xffffffff };

class BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    void Show();
    void Hide();
    bool IsHidden() const;
    void Activate(bool active = true);
    bool IsActive() const;
    void Quit() override;

    void AddChild(BView* child);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* CurrentFocus() const { return fFocus; }

    BRect Frame() const;
    BRect Bounds() const;
    void MoveTo(float x, float y);
    void MoveTo(BPoint p) { MoveTo(p.x, p.y); }
    // Content becomes (0, 0, width, height), that is width + 1 by height + 1 pixels.
    void ResizeTo(float width, float height);
    // The scale its views are drawn at, for a big screen: they keep their coordinates, and
    // the layer draws every edge at its coordinate times the scale, rounded to a whole pixel,
    // and text at its scaled size. A menu bar at the top keeps its own size; the window
    // becomes the bar and round(scale x the rest) pixels. The scale of the windowed state.
    void SetScale(float scale);
    // The scale its views are drawn at now (in full screen, the one that fills the screen).
    float Scale() const;
    // Full screen on the screen the window is on, through the window manager: the views take
    // the largest scale that fits, centred on black, and a menu bar shows only while one of
    // its menus is open (F10, Alt and a menu's letter). Frame() keeps the windowed position.
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen() const;
    // F11 toggles full screen and Escape leaves it (off by default).
    void SetFullScreenKeys(bool on);
    // Called right before one of the window's menus shows, to set its items.
    virtual void MenusBeginning() {}
    void SetTitle(const char* title);
    const char* Title() const { return fTitle.String(); }
    uint32 Flags() const { return fFlags; }

    // Every period, Pulse() of each view whose flags hold B_PULSE_NEEDED, in tree order.
    void SetPulseRate(bigtime_t rate);
    bigtime_t PulseRate() const { return fPulseRate; }
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const { return fDefaultButton; }
    // Redraws every invalidated view now.
    void UpdateIfNeeded();

    void DispatchMessage(BMessage* message, BHandler* target) override;
    void AfterDispatch() override { UpdateIfNeeded(); }

    // One pulse tick now (the timer and the test seam both call this).
    void DeliverPulse();
    WindowImpl* Impl() const { return fWinImpl.get(); }
    // The views' tokens, parent before children, in the order they were added: a snapshot,
    // which a change to the tree meanwhile leaves as it was.
    std::shared_ptr<const std::vector<uint64>> TreeOrder() const;

private:
    friend class BView;
    void SetFocus(BView* view) { fFocus = view; }
    void ViewGone(BView* view);
    // Sets the mapping for the windowed or full-screen state, sizes the widget and places
    // every view.
    void Relayout();
    friend class WindowWidget;

    BString fTitle;
    uint32 fFlags;
    bigtime_t fPulseRate = 500000;
    BView* fFocus = nullptr;
    BButton* fDefaultButton = nullptr;
    BView* fRoot; // holds the views added to the window
    std::unique_ptr<WindowImpl> fWinImpl;
};
