#include "platform/app/Application.h"
#include "platform/app/Signals.h"
#include "platform/app/SingleInstance.h"
#include "platform/app/Translations.h"
#include "platform/interface/TextCache.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/Overrides.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>
#include <vector>

BApplication* be_app = nullptr;

namespace {
constexpr uint32 kActivateRequest = '_ACT';
// When the windows get the program's icon, after the start (see the constructor).
constexpr int kIconAfterMs = 300;
QApplication* gOwnApp = nullptr;
std::string gDesktopFileName;
std::string gProgramName;
std::string gLanguage;
// Qt keeps argc and argv for the whole life of its application object.
int gArgc = 1;
std::string gArg0;
char* gArgv[] = {nullptr, nullptr};

// The real executable's path, from the kernel.
std::string executable_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string program_name() {
    if (!gProgramName.empty())
        return gProgramName;
    std::string path = executable_path();
    return path.empty() ? std::string("application") : path.substr(path.rfind('/') + 1);
}

// What Qt said while its application object was being made.
struct HeldMessage {
    QtMsgType type;
    std::string category, file, function;
    int line;
    QString text;
};
std::vector<HeldMessage> gHeld;
QtMessageHandler gPassOn = nullptr;

// Without a display Qt warns, then ends the process through qFatal: an abort, a core dump
// and advice to reinstall. One plain line says what is wrong instead.
[[noreturn]] void no_display() {
    std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
    std::string line = gArg0 + ": cannot open the display";
    if (!platform.empty() && platform.rfind("xcb", 0) != 0)
        line += " (Qt platform \"" + platform + "\")";
    else if (const char* display = getenv("DISPLAY"); display && *display)
        line += std::string(" \"") + display + "\"";
    else
        line += " (DISPLAY is not set)";
    line += "\n";
    (void)!write(2, line.data(), line.size());
    _exit(1);
}

void release_messages();

void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        if (text.contains("platform plugin"))
            no_display();
        release_messages();
        qt_message_output(type, context, text);
        return;
    }
    gHeld.push_back(HeldMessage{type, context.category ? context.category : "",
                                context.file ? context.file : "",
                                context.function ? context.function : "", context.line, text});
}

// Passes on what was held, as Qt would have printed it (Qt hands back its own printer when
// no handler was installed).
void release_messages() {
    qInstallMessageHandler(gPassOn);
    for (const HeldMessage& m : gHeld) {
        QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                   m.function.empty() ? nullptr : m.function.c_str(),
                                   m.category.c_str());
        gPassOn(m.type, context, m.text);
    }
    gHeld.clear();
}

void make_qt_application() {
    // The layer repaints a few small rectangles at a time. Through X shared memory each
    // repaint first waits for the server to let go of the last one, a round trip that
    // costs more than sending those few pixels. Set only while the connection is made,
    // so that programs started from here do not inherit it.
    bool plainTransfers = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (plainTransfers)
        qputenv("QT_XCB_NO_MITSHM", "1");
    gArg0 = program_name();
    gArgv[0] = gArg0.data();
    gPassOn = qInstallMessageHandler(hold_message);
    gOwnApp = new QApplication(gArgc, gArgv);
    release_messages();
    if (plainTransfers)
        qunsetenv("QT_XCB_NO_MITSHM");
    // The program ends through B_QUIT_REQUESTED only, never because a box closed.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QString::fromStdString(gArg0));
}
} // namespace

BApplication::BApplication(const char* signature, uint32 launchFlags) : BLooper("application") {
    fPrevious = be_app;
    be_app = this;
    // Caught before any window or box exists, and before Qt is set up, which takes a while:
    // a logout at any moment of the start ends the program in order.
    bool catchSignals = !layer::overrides().isolated;
    if (catchSignals)
        layer::catch_quit_signals();
    if (!QCoreApplication::instance()) {
        make_qt_application();
        fOwnsQt = true;
    }
    if (catchSignals)
        layer::on_quit_signals([this] {
            // Before Run() the program is still being built (a signal is seen then only inside
            // the loop of a start-up box): the request waits for the loop. Such a box holds the
            // quit until the player answers it, as every later box does.
            if (fRunning)
                PostMessage(B_QUIT_REQUESTED);
            else
                fQuitPending = true;
        });
    layer::use_qt_language(gLanguage);
    if (!gDesktopFileName.empty()) {
        QString id = QString::fromStdString(gDesktopFileName);
        QGuiApplication::setDesktopFileName(id);
        // Every window carries the program's icon: the installed theme's, else the PNG
        // beside the executable. Looking it up in the icon themes costs a few milliseconds
        // that the first frame need not wait for: the window manager shows it a moment later
        // (the timer runs in the loop of a start-up box as well).
        std::string path = executable_path();
        QString fallback =
            QString::fromStdString(path.substr(0, path.rfind('/') + 1)) + id + ".png";
        QTimer::singleShot(kIconAfterMs, qApp, [id, fallback] {
            QApplication::setWindowIcon(QIcon::fromTheme(id, QIcon(fallback)));
        });
    }
    layer::choose_plain_font();
    // Widgets turn point sizes into pixels by the screen's DPI; the library's sizes are pixels.
    QFont widgetFont = layer::qfont(*be_plain_font);
    widgetFont.setPixelSize(static_cast<int>(be_plain_font->Size() + 0.5f));
    QApplication::setFont(widgetFont);
    fSignature = signature ? signature : "";
    fFlags = launchFlags;
    if ((launchFlags & B_EXCLUSIVE_LAUNCH) && !layer::overrides().isolated &&
        !layer::claim_signature(fSignature, program_name(), [] {
            if (be_app)
                be_app->PostMessage(kActivateRequest);
        }))
        std::exit(0);
}

BApplication::~BApplication() {
    // Windows that are still open go with the application.
    std::vector<BLooper*> rest = layer::loopers();
    if (fOwnsQt) {
        for (BLooper* l : rest)
            if (l != this && dynamic_cast<BWindow*>(l))
                delete l;
    }
    layer::release_signature();
    layer::release_quit_signals();
    if (be_app == this)
        be_app = fPrevious;
    if (fOwnsQt) {
        layer::clear_font_cache();
        delete gOwnApp;
        gOwnApp = nullptr;
    }
}

void BApplication::SetDesktopFileName(const char* id) {
    gDesktopFileName = id ? id : "";
}

void BApplication::SetProgramName(const char* name) {
    gProgramName = name ? name : "";
}

void BApplication::SetLanguage(const char* language) {
    gLanguage = language ? language : "";
}

const char* BApplication::Signature() const {
    return fSignature.c_str();
}

void BApplication::Run() {
    if (fQuitting)
        return;
    if (fQuitPending) {
        fQuitPending = false;
        PostMessage(B_QUIT_REQUESTED);
    }
    fImpl->Schedule();
    fRunning = true;
    QApplication::exec();
    fRunning = false;
}

void BApplication::Quit() {
    fQuitting = true;
    // Only a running loop is ended: exit() outside it would end every later nested loop.
    if (fRunning)
        QCoreApplication::exit(0);
}

bool BApplication::QuitRequested() {
    return true;
}

void BApplication::AboutRequested() {}

void BApplication::ActivateRequested() {
    for (BLooper* l : layer::loopers())
        if (auto* w = dynamic_cast<BWindow*>(l); w && !w->IsHidden())
            w->Activate();
}

void BApplication::DispatchMessage(BMessage* message, BHandler* target) {
    if (target == this) {
        switch (message->what) {
        case B_ABOUT_REQUESTED:
            AboutRequested();
            return;
        case kActivateRequest:
            ActivateRequested();
            return;
        default:
            break;
        }
    }
    BLooper::DispatchMessage(message, target);
}

status_t BApplication::GetAppInfo(app_info* info) const {
    if (!info)
        return B_BAD_VALUE;
    info->signature = fSignature;
    info->flags = fFlags;
    const std::string& dir = layer::overrides().appDirectory;
    if (!dir.empty()) {
        info->ref = entry_ref(dir.c_str(), program_name().c_str());
        return B_OK;
    }
    std::string path = executable_path();
    if (path.empty())
        return B_ERROR;
    size_t slash = path.rfind('/');
    info->ref =
        entry_ref(slash == 0 ? "/" : path.substr(0, slash).c_str(), path.substr(slash + 1).c_str());
    return B_OK;
}
