#include "platform/interface/Alert.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/Overrides.h"
#include "platform/internal/ViewImpl.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {
// Qt places a dialog's frame above the middle of its window by the window's title bar, but
// a window that is not mapped yet has no frame: the box's content lands there, a title bar
// too high. Placed again just before it is mapped, at its final size, its middle is its
// window's middle.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e);
        QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        if (!over || !over->isVisible())
            return;
        QPoint middle = over->geometry().center();
        move(middle.x() - width() / 2, middle.y() - height() / 2);
    }
};
} // namespace

BAlert::BAlert(const char* title, const char* text, const char* b0, const char* b1, const char* b2,
               button_width, alert_type type)
    : BAlert(title, text, b0, b1, b2, B_WIDTH_AS_USUAL, B_EVEN_SPACING, type) {}

BAlert::BAlert(const char* title, const char* text, const char* b0, const char* b1, const char* b2,
               button_width, button_spacing, alert_type type)
    : fTitle(title ? title : ""), fText(text ? text : ""), fType(type) {
    for (const char* b : {b0, b1, b2})
        if (b)
            fButtons.emplace_back(b);
    if (fButtons.empty())
        fButtons.emplace_back("OK");
}

BAlert::~BAlert() = default;

int32 BAlert::Go() {
    int32 result = 0;
    if (const auto& answer = layer::overrides().answerBox) {
        result = answer(alert_info{fTitle, fText, fButtons, fType});
        if (result < 0 || result >= static_cast<int32>(fButtons.size()))
            result = static_cast<int32>(fButtons.size()) - 1;
    } else {
        BLooper* caller = BLooper::Current();
        auto* win = dynamic_cast<BWindow*>(caller);
        // Over the window it belongs to: the caller's, else the program's front window (a
        // box of the application object), so that it shows above a full-screen one.
        BWindow* owner = win;
        if (!owner)
            for (BLooper* l : layer::loopers()) {
                auto* w = dynamic_cast<BWindow*>(l);
                if (!w || w->IsHidden())
                    continue;
                if (!owner || w->IsActive())
                    owner = w;
            }
        CentredBox box(owner ? owner->Impl()->widget : QApplication::activeWindow());
        // Its text as large as the window's.
        if (owner && owner->Scale() != 1)
            box.setFont(layer::scaled_font(owner->Scale()));
        box.setWindowTitle(QString::fromUtf8(fTitle.c_str()));
        box.setText(QString::fromUtf8(fText.c_str()));
        box.setTextFormat(Qt::PlainText);
        switch (fType) {
        case B_INFO_ALERT:
        case B_IDEA_ALERT:
            box.setIcon(QMessageBox::Information);
            break;
        case B_WARNING_ALERT:
            box.setIcon(QMessageBox::Warning);
            break;
        case B_STOP_ALERT:
            box.setIcon(QMessageBox::Critical);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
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
