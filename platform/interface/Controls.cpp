#include "platform/interface/Alert.h"
#include "platform/interface/Controls.h"
#include "platform/interface/Screen.h"
#include "platform/internal/Internal.h"
#include "platform/storage/FilePanel.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace layer {
testing_seams::AlertResponder& alert_responder();
BRect& screen_override();
}  // namespace layer

// ---------------------------------------------------------------- BControl

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                   uint32 flags)
    : BView(frame, name, resizingMode, flags), fLabel(label ? label : ""), fMessage(message)
{
    SetViewColor(make_color(216, 216, 216));
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label) { fLabel = label ? label : ""; }

status_t BControl::SetTarget(const BHandler* handler)
{
    fTarget = handler ? handler->Token() : 0;
    return B_OK;
}

status_t BControl::Invoke()
{
    if (!fMessage)
        return B_BAD_VALUE;
    BHandler* target = fTarget ? BHandler::FromToken(fTarget) : static_cast<BHandler*>(Window());
    return layer::post_to(target, *fMessage);
}

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                 uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
    auto* b = new QPushButton(QString::fromUtf8(fLabel.c_str()));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [this] { Invoke(); });
    SetNativeControl(b);
}

void BButton::SetLabel(const char* label)
{
    BControl::SetLabel(label);
    static_cast<QPushButton*>(Impl()->native)->setText(QString::fromUtf8(fLabel.c_str()));
}

void BButton::MakeDefault(bool flag)
{
    fDefault = flag;
    static_cast<QPushButton*>(Impl()->native)->setDefault(flag);
    if (flag && Window() && Window()->DefaultButton() != this)
        Window()->SetDefaultButton(this);
}

void BButton::MakeFocus(bool focus)
{
    BView::MakeFocus(focus);
    if (focus)
        Impl()->native->setFocus();
}

// A line edit that presses the window's default button on Return, as the desktop does.
class TextEdit : public QLineEdit {
public:
    explicit TextEdit(BTextControl* owner) : fOwner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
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

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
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

void BTextControl::Layout()
{
    QWidget* box = Impl()->native;
    int w = static_cast<int>(Frame().Width()) + 1, h = static_cast<int>(Frame().Height()) + 1;
    int d = static_cast<int>(fDivider);
    box->findChild<QLabel*>("label")->setGeometry(0, 0, d, h);
    box->findChild<QLineEdit*>("edit")->setGeometry(d, 0, w - d, h);
}

const char* BTextControl::Text() const
{
    fTextCache = Impl()->native->findChild<QLineEdit*>("edit")->text().toStdString();
    return fTextCache.c_str();
}

void BTextControl::SetText(const char* text)
{
    Impl()->native->findChild<QLineEdit*>("edit")->setText(QString::fromUtf8(text ? text : ""));
}

void BTextControl::SetDivider(float x)
{
    fDivider = x;
    Layout();
}

void BTextControl::MakeFocus(bool focus)
{
    BView::MakeFocus(focus);
    if (focus)
        Impl()->native->findChild<QLineEdit*>("edit")->setFocus();
}

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text ? text : "")
{
    SetViewColor(make_color(216, 216, 216));
    auto* l = new QLabel(QString::fromUtf8(fText.c_str()));
    l->setAutoFillBackground(false);
    fLabel = l;
    SetNativeControl(l);
}

void BStringView::SetText(const char* text)
{
    fText = text ? text : "";
    static_cast<QLabel*>(fLabel)->setText(QString::fromUtf8(fText.c_str()));
}

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags), fBorder(border)
{
    SetViewColor(make_color(216, 216, 216));
    auto* g = new QGroupBox();
    g->setFlat(border != B_FANCY_BORDER);
    SetNativeControl(g);
}

void BBox::SetLabel(const char* label)
{
    fLabel = label ? label : "";
    static_cast<QGroupBox*>(Impl()->native)->setTitle(QString::fromUtf8(fLabel.c_str()));
}

void BBox::Draw(BRect) {}

// ---------------------------------------------------------------- BAlert

BAlert::BAlert(const char* title, const char* text, const char* b0, const char* b1, const char* b2, button_width,
               alert_type type)
    : BAlert(title, text, b0, b1, b2, B_WIDTH_AS_USUAL, B_EVEN_SPACING, type)
{
}

BAlert::BAlert(const char* title, const char* text, const char* b0, const char* b1, const char* b2, button_width,
               button_spacing, alert_type type)
    : fTitle(title ? title : ""), fText(text ? text : ""), fType(type)
{
    for (const char* b : {b0, b1, b2})
        if (b)
            fButtons.emplace_back(b);
    if (fButtons.empty())
        fButtons.emplace_back("OK");
}

BAlert::~BAlert() = default;

int32 BAlert::Go()
{
    int32 result = 0;
    auto& responder = layer::alert_responder();
    if (responder) {
        testing_seams::AlertRecord rec{fTitle, fText, fButtons, fType};
        testing_seams::RecordedAlerts().push_back(rec);
        result = responder(rec);
        if (result < 0 || result >= static_cast<int32>(fButtons.size()))
            result = static_cast<int32>(fButtons.size()) - 1;
    } else {
        BLooper* caller = BLooper::Current();
        auto* win = dynamic_cast<BWindow*>(caller);
        QMessageBox box(win ? win->Impl()->widget : nullptr);
        box.setWindowTitle(QString::fromUtf8(fTitle.c_str()));
        box.setText(QString::fromUtf8(fText.c_str()));
        box.setTextFormat(Qt::PlainText);
        switch (fType) {
        case B_INFO_ALERT:
        case B_IDEA_ALERT: box.setIcon(QMessageBox::Information); break;
        case B_WARNING_ALERT: box.setIcon(QMessageBox::Warning); break;
        case B_STOP_ALERT: box.setIcon(QMessageBox::Critical); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        // Only the caller's window waits for the answer; the others go on.
        box.setWindowModality(win ? Qt::WindowModal : Qt::NonModal);
        std::vector<QPushButton*> buttons;
        for (const auto& b : fButtons)
            buttons.push_back(box.addButton(QString::fromUtf8(b.c_str()), QMessageBox::AcceptRole));
        box.setDefaultButton(buttons.back());
        box.setEscapeButton(buttons.size() == 1 ? buttons.front() : nullptr);
        box.exec();
        result = static_cast<int32>(buttons.size()) - 1;
        for (size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i])
                result = static_cast<int32>(i);
    }
    delete this;
    return result;
}

// ---------------------------------------------------------------- BScreen

BScreen::BScreen(screen_id) {}

BRect BScreen::Frame() const
{
    BRect o = layer::screen_override();
    if (o.IsValid())
        return o;
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return BRect(0, 0, 1023, 767);
    QRect g = s->geometry();
    return BRect(g.x(), g.y(), g.x() + g.width() - 1, g.y() + g.height() - 1);
}

// ---------------------------------------------------------------- BFilePanel

struct FilePanelImpl {
    QFileDialog* dialog = nullptr;
};

BFilePanel::BFilePanel(file_panel_mode, BMessenger* target, const entry_ref* directory, uint32, bool multiple,
                       BMessage* message, BRefFilter*, bool, bool hideWhenDone)
    : fMessage(message), fMultiple(multiple), fHideWhenDone(hideWhenDone), fImpl(std::make_unique<FilePanelImpl>())
{
    if (target)
        fTarget = *target;
    if (directory)
        fDirectory = directory->Path();
}

BFilePanel::~BFilePanel() { delete fImpl->dialog; }

void BFilePanel::EnsureDialog()
{
    if (fImpl->dialog)
        return;
    auto* d = new QFileDialog();
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setFileMode(fMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setModal(false);
    QObject::connect(d, &QFileDialog::filesSelected, d, [this](const QStringList& files) {
        std::vector<std::string> paths;
        for (const QString& f : files)
            paths.push_back(f.toStdString());
        Choose(paths);
    });
    fImpl->dialog = d;
}

void BFilePanel::Show()
{
    EnsureDialog();
    QFileDialog* d = fImpl->dialog;
    d->setWindowTitle(QString::fromUtf8(fTitle.c_str()));
    if (!fDirectory.empty())
        d->setDirectory(QString::fromStdString(fDirectory));
    if (!fDefaultLabel.empty())
        d->setLabelText(QFileDialog::Accept, QString::fromUtf8(fDefaultLabel.c_str()));
    if (!fCancelLabel.empty())
        d->setLabelText(QFileDialog::Reject, QString::fromUtf8(fCancelLabel.c_str()));
    if (!layer::test_mode()) {
        d->show();
        d->raise();
        d->activateWindow();
    }
    fShowing = true;
}

void BFilePanel::Hide()
{
    if (fImpl->dialog)
        fImpl->dialog->hide();
    fShowing = false;
}

bool BFilePanel::IsShowing() const { return fShowing; }

void BFilePanel::SetPanelDirectory(const entry_ref* ref)
{
    if (ref)
        SetPanelDirectory(ref->Path().c_str());
}

void BFilePanel::SetPanelDirectory(const char* path)
{
    fDirectory = path ? path : "";
    if (fImpl->dialog)
        fImpl->dialog->setDirectory(QString::fromStdString(fDirectory));
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label)
{
    (button == B_DEFAULT_BUTTON ? fDefaultLabel : fCancelLabel) = label ? label : "";
}

std::string BFilePanel::ButtonLabel(file_panel_button button) const
{
    return button == B_DEFAULT_BUTTON ? fDefaultLabel : fCancelLabel;
}

void BFilePanel::SetTitle(const char* title) { fTitle = title ? title : ""; }

void BFilePanel::Choose(const std::vector<std::string>& paths)
{
    BMessage msg = fMessage ? *fMessage : BMessage(B_REFS_RECEIVED);
    for (const auto& p : paths) {
        size_t slash = p.rfind('/');
        if (slash == std::string::npos)
            continue;
        entry_ref ref(slash == 0 ? "/" : p.substr(0, slash).c_str(), p.substr(slash + 1).c_str());
        msg.AddRef("refs", &ref);
    }
    fTarget.SendMessage(&msg);
    if (fHideWhenDone)
        Hide();
}
