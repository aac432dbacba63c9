#include "platform/app/Console.h"
#include "platform/app/Application.h"
#include "platform/internal/Overrides.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

void console_mode::Enter(std::function<int32(const alert_info&)> answer) {
    if (!answer)
        answer = [](const alert_info& box) {
            fprintf(stderr, "%s\n", box.text.c_str());
            return 0;
        };
    layer::overrides().answerBox = std::move(answer);
}

namespace {
QtMessageHandler gQtPrinter = nullptr;

// A tool's output is its own findings: Qt's notes about the session (no runtime folder, the
// offscreen platform's limits) are left out; its errors still show.
void quiet_qt(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && gQtPrinter)
        gQtPrinter(type, context, text);
}
} // namespace

BApplication* console_mode::StartOffscreen(const char* signature) {
    // The fonts are the desktop's, through fontconfig, as on a display.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    layer::overrides().isolated = true;
    // Before the application object: what Qt says while it is made passes through here too.
    gQtPrinter = qInstallMessageHandler(quiet_qt);
    return new BApplication(signature);
}
