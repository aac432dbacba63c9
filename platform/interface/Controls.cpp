#include "platform/interface/Controls.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/ViewImpl.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fLabel(label ? label : ""), fMessage(message) {
    SetViewColor(make_color(216, 216, 216));
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label) {
    fLabel = label ? label : "";
}

status_t BControl::SetTarget(const BHandler* handler) {
    fTarget = handler ? handler->Token() : 0;
    return B_OK;
}

status_t BControl::Invoke() {
    if (!fMessage)
        return B_BAD_VALUE;
    BHandler* target = fTarget ? BHandler::FromToken(fTarget) : static_cast<BHandler*>(Window());
    return layer::post_to(target, *fMessage);
}

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
    auto* b = new QPushButton(QString::fromUtf8(fLabel.c_str()));
    b->setAutoDefault(false);
    // Not navigable: it never takes the keys (a window that reads every key has such).
    if (!(flags & B_NAVIGABLE))
        b->setFocusPolicy(Qt::NoFocus);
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
    int d = Impl()->Scale() == 1 ? static_cast<int>(fDivider) : Impl()->X(fDivider);
    label->setGeometry(0, 0, d, h);
    edit->setGeometry(d, 0, w - d, h);
}

const char* BTextControl::Text() const {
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
    if (focus)
        NativeControl()->findChild<QLineEdit*>("edit")->setFocus();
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

void BBox::Draw(BRect) {}

void BControl::SetEnabled(bool enabled) {
    fEnabled = enabled;
    if (NativeControl())
        NativeControl()->setEnabled(enabled);
}

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
    auto* c = new QCheckBox(QString::fromUtf8(fLabel.c_str()));
    // Only a click invokes: SetValue from the program does not.
    QObject::connect(c, &QCheckBox::clicked, c, [this] { Invoke(); });
    SetNativeControl(c);
}

int32 BCheckBox::Value() const {
    return static_cast<QCheckBox*>(NativeControl())->isChecked() ? B_CONTROL_ON : B_CONTROL_OFF;
}

void BCheckBox::SetValue(int32 value) {
    static_cast<QCheckBox*>(NativeControl())->setChecked(value != B_CONTROL_OFF);
}

namespace {
// A check or radio mark of the style's size times the scale (none at scale 1: the style's).
void scale_mark(QWidget* w, const char* kind, qreal scale) {
    if (!w)
        return;
    if (scale == 1) {
        w->setStyleSheet(QString());
        return;
    }
    int side = qRound(w->style()->pixelMetric(QStyle::PM_IndicatorWidth) * scale);
    w->setStyleSheet(QString("%1::indicator { width: %2px; height: %2px; }").arg(kind).arg(side));
}
} // namespace

void BCheckBox::NativePlaced() {
    scale_mark(NativeControl(), "QCheckBox", Impl()->Scale());
}

void BRadioButton::NativePlaced() {
    scale_mark(NativeControl(), "QRadioButton", Impl()->Scale());
}

namespace {
// Qt makes radio buttons of one parent widget exclusive; each of ours has a widget of its
// own, so the parent view's buttons are kept exclusive here.
void others_off(BRadioButton* on) {
    BView* parent = on->Parent();
    if (!parent)
        return;
    for (int32 i = 0; i < parent->CountChildren(); ++i)
        if (auto* r = dynamic_cast<BRadioButton*>(parent->ChildAt(i)); r && r != on)
            r->SetValue(B_CONTROL_OFF);
}
} // namespace

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
    auto* r = new QRadioButton(QString::fromUtf8(fLabel.c_str()));
    r->setAutoExclusive(false);
    QObject::connect(r, &QRadioButton::clicked, r, [this, r] {
        r->setChecked(true); // a click on the one that is on leaves it on
        others_off(this);
        Invoke();
    });
    SetNativeControl(r);
}

int32 BRadioButton::Value() const {
    return static_cast<QRadioButton*>(NativeControl())->isChecked() ? B_CONTROL_ON : B_CONTROL_OFF;
}

void BRadioButton::SetValue(int32 value) {
    static_cast<QRadioButton*>(NativeControl())->setChecked(value != B_CONTROL_OFF);
    if (value != B_CONTROL_OFF)
        others_off(this);
}

namespace {
// Posts a copy of the message with the row's index to the control's target.
status_t post_row(BControl* control, const BMessage* message, int32 index, uint64 target) {
    if (!message)
        return B_BAD_VALUE;
    BMessage copy(*message);
    copy.AddInt32("index", index);
    BHandler* to = target ? BHandler::FromToken(target) : static_cast<BHandler*>(control->Window());
    return layer::post_to(to, copy);
}

QListWidget* list_of(QWidget* w) {
    return static_cast<QListWidget*>(w);
}
} // namespace

BListView::BListView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, "", nullptr, resizingMode, flags) {
    auto* l = new QListWidget();
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setTextElideMode(Qt::ElideMiddle);
    l->setUniformItemSizes(true);
    QObject::connect(l, &QListWidget::currentRowChanged, l,
                     [this](int row) { post_row(this, fMessage.get(), row, fTarget); });
    QObject::connect(l, &QListWidget::itemActivated, l, [this, l](QListWidgetItem* item) {
        post_row(this, fInvocation.get(), l->row(item), fTarget);
    });
    SetNativeControl(l);
}

void BListView::AddItem(const char* text) {
    auto* item = new QListWidgetItem(QString::fromUtf8(text ? text : ""));
    item->setToolTip(item->text());
    list_of(NativeControl())->addItem(item);
}

void BListView::RemoveItem(int32 index) {
    delete list_of(NativeControl())->takeItem(index);
}

void BListView::MakeEmpty() {
    list_of(NativeControl())->clear();
}

int32 BListView::CountItems() const {
    return list_of(NativeControl())->count();
}

const char* BListView::ItemAt(int32 index) const {
    QListWidgetItem* item = list_of(NativeControl())->item(index);
    fItemCache = item ? item->text().toStdString() : std::string();
    return item ? fItemCache.c_str() : nullptr;
}

int32 BListView::CurrentSelection() const {
    QListWidget* l = list_of(NativeControl());
    QListWidgetItem* item = l->currentItem();
    return item && item->isSelected() ? l->row(item) : -1;
}

void BListView::Select(int32 index) {
    QListWidget* l = list_of(NativeControl());
    if (index < 0 || index >= l->count()) {
        l->setCurrentRow(-1);
        l->clearSelection();
        return;
    }
    if (l->currentRow() == index)
        post_row(this, fMessage.get(), index, fTarget); // no change, still a choice
    l->setCurrentRow(index);
}

status_t BListView::InvokeSelected() {
    int32 row = CurrentSelection();
    if (row < 0)
        return B_BAD_INDEX;
    return post_row(this, fInvocation.get(), row, fTarget);
}
