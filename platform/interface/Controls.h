// Buttons, text controls, check boxes, radio buttons, string views, lists and boxes: Qt
// widgets at the frames given.
#pragma once
#include "platform/app/Message.h"
#include "platform/interface/View.h"
#include <memory>

class BControl : public BView {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;
    const char* Label() const { return fLabel.c_str(); }
    virtual void SetLabel(const char* label);
    BMessage* Message() const { return fMessage.get(); }
    status_t SetTarget(const BHandler* handler);
    // Posts a copy of the message to the target (the window when none is set).
    status_t Invoke();
    // A disabled control is shown grey and takes no clicks or keys.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

protected:
    std::string fLabel;
    std::unique_ptr<BMessage> fMessage;
    uint64 fTarget = 0;
    bool fEnabled = true;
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
    void NativePlaced() override { Layout(); }

private:
    void Layout();
    float fDivider = 0;
    mutable std::string fTextCache;
};

// On or off (B_CONTROL_ON / B_CONTROL_OFF); a click flips it and invokes the message.
enum : int32 { B_CONTROL_OFF = 0, B_CONTROL_ON = 1 };

class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    int32 Value() const;
    // Changes the mark without invoking the message.
    void SetValue(int32 value);

protected:
    // The mark grows with the window's scale, as the text does.
    void NativePlaced() override;
};

// One of the radio buttons of the same parent view is on: a click puts it on, the others
// off, and invokes its message.
class BRadioButton : public BControl {
public:
    BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    int32 Value() const;
    // On puts the parent's other radio buttons off; nothing is invoked.
    void SetValue(int32 value);

protected:
    void NativePlaced() override;
};

// Rows of text, one of them selected (or none). Selecting a row invokes the selection
// message, a double click or Return on a row the invocation message, each with "index".
class BListView : public BControl {
public:
    BListView(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
    void AddItem(const char* text);
    void RemoveItem(int32 index);
    void MakeEmpty();
    int32 CountItems() const;
    const char* ItemAt(int32 index) const;
    // -1 when no row is selected.
    int32 CurrentSelection() const;
    // Selects the row (-1: none) and invokes the selection message as a click does.
    void Select(int32 index);
    void SetSelectionMessage(BMessage* message) { fMessage.reset(message); }
    void SetInvocationMessage(BMessage* message) { fInvocation.reset(message); }
    // Posts the invocation message for the selected row, as a double click does.
    status_t InvokeSelected();

private:
    std::unique_ptr<BMessage> fInvocation;
    mutable std::string fItemCache;
};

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
    border_style fBorder;
};
