/*
 * Builds a slider from three Qt widgets in one box: label, knob and number. Later calls find these
 * children by object name, so the names set in the constructor must match the lookups. The user's
 * moves reach Invoke() through Qt signals, while SetValue() blocks those signals and updates the
 * number itself.
 */
#include "platform/interface/Slider.h"
#include "platform/internal/ViewImpl.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {
    auto* box = new QWidget();
    auto* l = new QLabel(QString::fromUtf8(fLabel.c_str()), box);
    l->setObjectName("label");
    auto* s = new QSlider(Qt::Horizontal, box);
    s->setObjectName("slider");
    s->setRange(minValue, maxValue);
    auto* v = new QLabel(box);
    v->setObjectName("value");
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // setRange() ran before valueChanged was connected, so the first number has to be written by
    // hand.
    v->setText(QString::number(minValue));
    // The number follows the knob; the message goes once the knob is let go (or moved by a
    // key), not for every step of a drag.
    QObject::connect(s, &QSlider::valueChanged, v, [v](int value) { v->setNum(value); });
    QObject::connect(s, &QSlider::sliderReleased, s, [this] { Invoke(); });
    // Qt emits actionTriggered before the value changes, so the call is queued and Invoke() runs
    // with the new value in place. While the knob is held down nothing is sent here, as
    // sliderReleased will do it.
    QObject::connect(s, &QSlider::actionTriggered, s, [this, s](int) {
        if (!s->isSliderDown())
            QMetaObject::invokeMethod(
                s, [this] { Invoke(); }, Qt::QueuedConnection);
    });
    SetNativeControl(box);
    fDivider = frame.Width() / 2;
    Layout();
}

void BSlider::Layout() {
    QWidget* box = NativeControl();
    auto* label = box ? box->findChild<QLabel*>("label") : nullptr;
    auto* slider = box ? box->findChild<QSlider*>("slider") : nullptr;
    auto* value = box ? box->findChild<QLabel*>("value") : nullptr;
    if (!label || !slider || !value)
        return;
    int w = box->width(), h = box->height();
    int d = Impl()->Scale() == 1 ? static_cast<int>(fDivider) : Impl()->X(fDivider);
    // Room for "100" on the right.
    int number = value->fontMetrics().horizontalAdvance(QStringLiteral("1000"));
    label->setGeometry(0, 0, d, h);
    // In a narrow box the rest can be negative: width 100, divider 80 and number 30 leave -10,
    // which becomes 0.
    slider->setGeometry(d, 0, std::max(0, w - d - number), h);
    value->setGeometry(w - number, 0, number, h);
}

int32 BSlider::Value() const {
    return NativeControl()->findChild<QSlider*>("slider")->value();
}

void BSlider::SetValue(int32 value) {
    auto* s = NativeControl()->findChild<QSlider*>("slider");
    // Blocking also silences the link to the number label, hence the setNum() below. It reads the
    // value back because Qt clamps it: 150 on a 0 to 100 range shows 100.
    QSignalBlocker quiet(s);
    s->setValue(value);
    NativeControl()->findChild<QLabel*>("value")->setNum(s->value());
}

void BSlider::SetDivider(float x) {
    fDivider = x;
    Layout();
}
