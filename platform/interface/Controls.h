// Buttons, text controls, check boxes, string views and boxes: Qt widgets at the frames given.
#pragma once
#include "platform/app/Message.h"
#include "platform/interface/View.h"
#include <memory>

// Holds what the controls below share: a label, a message and a target. The message is owned here,
// so the pointer Message() returns dies with the control and must not be deleted by the caller.
class BControl : public BView {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;
    // Points into fLabel, so the pointer is good only until the label changes or the control goes.
    const char* Label() const { return fLabel.c_str(); }
    virtual void SetLabel(const char* label);
    BMessage* Message() const { return fMessage.get(); }
    status_t SetTarget(const BHandler* handler);
    // Posts a copy of the message to the target (the window when none is set).
    status_t Invoke();

protected:
    std::string fLabel;
    std::unique_ptr<BMessage> fMessage;
    // A number instead of a pointer, so nothing here keeps the handler alive; 0 stands for no
    // target set.
    uint64 fTarget = 0;
};

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    void SetLabel(const char* label) override;
    void MakeDefault(bool flag);
    bool IsDefault() const { return fDefault; }
    void MakeFocus(bool focus = true) override;

private:
    bool fDefault = false;
};

class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    const char* Text() const;
    void SetText(const char* text);
    void SetDivider(float x);
    float Divider() const { return fDivider; }
    void MakeFocus(bool focus = true) override;

protected:
    // Placing the native widget runs Layout() again, since the split between label and field
    // depends on the size it was given.
    void NativePlaced() override { Layout(); }

private:
    void Layout();
    float fDivider = 0;
    // Mutable so that the const Text() can store the string its returned pointer refers to. Copy
    // the text instead of keeping that pointer across calls.
    mutable std::string fTextCache;
};

// On or off (B_CONTROL_ON / B_CONTROL_OFF); a click flips it and invokes the message.
enum : int32 { B_CONTROL_OFF = 0, B_CONTROL_ON = 1 };

class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    // The class has no member for the mark, so there is no second copy to keep in step with the
    // widget.
    int32 Value() const;
    // Changes the mark without invoking the message.
    void SetValue(int32 value);
};

// Derives from BView and not BControl, so it has no message or target to invoke.
class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }

private:
    std::string fText;
};

enum border_style { B_PLAIN_BORDER, B_FANCY_BORDER, B_NO_BORDER };

// Also a plain BView without a message. Unlike the controls above, it overrides Draw().
class BBox : public BView {
public:
    BBox(BRect frame, const char* name = nullptr,
         uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
         uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
         border_style border = B_FANCY_BORDER);
    void SetLabel(const char* label);
    const char* Label() const { return fLabel.c_str(); }
    void Draw(BRect updateRect) override;

private:
    std::string fLabel;
    // No setter is declared for the border, so the constructor's choice is the one that counts.
    border_style fBorder;
};
