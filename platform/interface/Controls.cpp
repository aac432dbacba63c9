/*
 * Puts Qt widgets inside views: a constructor builds the widget and hands it to SetNativeControl,
 * and later methods reach it through NativeControl(), cast to the type that constructor made. Qt
 * holds the live state, such as the check mark and the edited text. A click on a button or check
 * box runs Invoke, which posts the control's message to its target; Return in a text field runs
 * the Invoke of the window's default button instead.
 */
#include "platform/interface/Controls.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/ViewImpl.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fLabel(label ? label : ""), fMessage(message) {
    SetViewColor(make_color(216, 216, 216));
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label) {
    fLabel = label ? label : "";
}

// The target is kept as a token, not a pointer, and looked up anew at each Invoke. Null gives 0,
// which stands for the window the control is in at that time.
status_t BControl::SetTarget(const BHandler* handler) {
    fTarget = handler ? handler->Token() : 0;
    return B_OK;
}

status_t BControl::Invoke() {
    if (!fMessage)
        return B_BAD_VALUE;
    // The token alone decides here: a target that is set but no longer found is not replaced by
    // the window.
    BHandler* target = fTarget ? BHandler::FromToken(fTarget) : static_cast<BHandler*>(Window());
    return layer::post_to(target, *fMessage);
}

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
    auto* b = new QPushButton(QString::fromUtf8(fLabel.c_str()));
    // Default status comes through MakeDefault; an auto-default button in a Qt dialog would take
    // it on gaining focus.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [this] { Invoke(); });
    SetNativeControl(b);
}

void BButton::SetLabel(const char* label) {
    BControl::SetLabel(label);
    static_cast<QPushButton*>(NativeControl())->setText(QString::fromUtf8(fLabel.c_str()));
}

void BButton::MakeDefault(bool flag) {
    fDefault = flag;
    static_cast<QPushButton*>(NativeControl())->setDefault(flag);
    // Tells the window only when it names another button or none, so a call for the present
    // default stops here.
    if (flag && Window() && Window()->DefaultButton() != this)
        Window()->SetDefaultButton(this);
}

void BButton::MakeFocus(bool focus) {
    BView::MakeFocus(focus);
    if (focus)
        NativeControl()->setFocus();
}

// A line edit that presses the window's default button on Return, as the desktop does.
class TextEdit : public QLineEdit {
public:
    explicit TextEdit(BTextControl* owner) : fOwner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && fOwner->Window() &&
            fOwner->Window()->DefaultButton()) {
            // Posts the button's message without a click on its widget. The return then keeps the
            // key from QLineEdit, whose returnPressed signal is not emitted.
            fOwner->Window()->DefaultButton()->Invoke();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    BTextControl* fOwner;
};

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
    auto* box = new QWidget();
    auto* l = new QLabel(QString::fromUtf8(fLabel.c_str()), box);
    l->setObjectName("label");
    auto* e = new TextEdit(this);
    e->setParent(box);
    e->setObjectName("edit");
    e->setText(QString::fromUtf8(text ? text : ""));
    // Must come before Layout, which finds the label and the edit through NativeControl() and by
    // their object names.
    SetNativeControl(box);
    fDivider = frame.Width() / 2;
    Layout();
}

void BTextControl::Layout() {
    QWidget* box = NativeControl();
    auto* label = box ? box->findChild<QLabel*>("label") : nullptr;
    auto* edit = box ? box->findChild<QLineEdit*>("edit") : nullptr;
    if (!label || !edit)
        return;
    int w = box->width(), h = box->height();
    // The divider is in view units, the box in pixels. At scale 1, a divider of 80 in a box 200
    // wide gives the label 80 and the edit the other 120.
    int d = Impl()->Scale() == 1 ? static_cast<int>(fDivider) : Impl()->X(fDivider);
    label->setGeometry(0, 0, d, h);
    edit->setGeometry(d, 0, w - d, h);
}

const char* BTextControl::Text() const {
    // The returned pointer holds only until the next Text() call, which refills the cache.
    fTextCache = NativeControl()->findChild<QLineEdit*>("edit")->text().toStdString();
    return fTextCache.c_str();
}

void BTextControl::SetText(const char* text) {
    NativeControl()->findChild<QLineEdit*>("edit")->setText(QString::fromUtf8(text ? text : ""));
}

void BTextControl::SetDivider(float x) {
    fDivider = x;
    Layout();
}

void BTextControl::MakeFocus(bool focus) {
    BView::MakeFocus(focus);
    // The box is only a container, so typing needs Qt's focus on the edit inside it.
    if (focus)
        NativeControl()->findChild<QLineEdit*>("edit")->setFocus();
}

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
    auto* c = new QCheckBox(QString::fromUtf8(fLabel.c_str()));
    // Qt emits clicked for the user's clicks but not for setChecked, so SetValue posts no message.
    QObject::connect(c, &QCheckBox::clicked, c, [this] { Invoke(); });
    SetNativeControl(c);
}

int32 BCheckBox::Value() const {
    return static_cast<QCheckBox*>(NativeControl())->isChecked() ? B_CONTROL_ON : B_CONTROL_OFF;
}

void BCheckBox::SetValue(int32 value) {
    static_cast<QCheckBox*>(NativeControl())->setChecked(value != B_CONTROL_OFF);
}

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text ? text : "") {
    SetViewColor(make_color(216, 216, 216));
    auto* l = new QLabel(QString::fromUtf8(fText.c_str()));
    l->setAutoFillBackground(false);
    SetNativeControl(l);
}

void BStringView::SetText(const char* text) {
    fText = text ? text : "";
    static_cast<QLabel*>(NativeControl())->setText(QString::fromUtf8(fText.c_str()));
}

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags), fBorder(border) {
    SetViewColor(make_color(216, 216, 216));
    auto* g = new QGroupBox();
    g->setFlat(border != B_FANCY_BORDER);
    SetNativeControl(g);
}

void BBox::SetLabel(const char* label) {
    fLabel = label ? label : "";
    static_cast<QGroupBox*>(NativeControl())->setTitle(QString::fromUtf8(fLabel.c_str()));
}

// Empty because the group box paints its own frame and title.
void BBox::Draw(BRect) {}
