/*
 * Runs the application, its loopers and their handlers on Qt's event loop. A posted message is
 * copied into its looper's queue, a queued Qt call drains that queue, and each message is
 * dispatched through layer::run_in_turn, which tracks nesting and carries out a deletion that Quit
 * had to put off. Handlers are looked up by token in one shared table, so queued messages and
 * messengers can tell when a target has gone. BApplication also sets up Qt, can limit a signature
 * to one instance and turns signals into quit requests.
 */
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"
#include "platform/internal/Internal.h"
#include "platform/interface/Window.h"
#include "platform/support/String.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

BApplication* be_app = nullptr;

namespace {
std::unordered_map<uint64, BHandler*>& handlers()
{
    // A function-local static exists from its first use, so handlers built during static
    // initialisation can register whatever the order of the source files.
    static std::unordered_map<uint64, BHandler*> map;
    return map;
}
// Starts at 1 because token 0 means "no handler" in messengers and "the looper itself" in queued
// messages.
uint64 gNextToken = 1;
// A stack, since a handler that waits can let another looper dispatch on top of it.
std::vector<BLooper*> gCurrent;
constexpr uint32 kActivateRequest = '_ACT';
}  // namespace

std::vector<BLooper*>& layer::loopers()
{
    static std::vector<BLooper*> list;
    return list;
}

// ---------------------------------------------------------------- BMessage

status_t BMessage::Add(const char* name, type_code type, Value v)
{
    if (!name)
        return B_BAD_VALUE;
    // A name holds one type: adding to an existing name appends a value, and adding another type
    // fails and leaves the field as it was.
    for (auto& f : fFields) {
        if (f.name == name) {
            if (f.type != type)
                return B_BAD_TYPE;
            f.values.push_back(std::move(v));
            return B_OK;
        }
    }
    fFields.push_back(Field{name, type, {std::move(v)}});
    return B_OK;
}

// The type is checked before the index, so a wrong type reports B_BAD_TYPE even when the index is
// also out of range. The returned pointer refers into the message's own storage.
const BMessage::Value* BMessage::Find(const char* name, type_code type, int32 index, status_t* err) const
{
    for (const auto& f : fFields) {
        if (name && f.name == name) {
            if (f.type != type) {
                *err = B_BAD_TYPE;
                return nullptr;
            }
            if (index < 0 || index >= static_cast<int32>(f.values.size())) {
                *err = B_BAD_INDEX;
                return nullptr;
            }
            *err = B_OK;
            return &f.values[static_cast<size_t>(index)];
        }
    }
    *err = B_NAME_NOT_FOUND;
    return nullptr;
}

status_t BMessage::AddInt32(const char* n, int32 v) { return Add(n, B_INT32_TYPE, v); }
status_t BMessage::AddInt64(const char* n, int64 v) { return Add(n, B_INT64_TYPE, v); }
status_t BMessage::AddBool(const char* n, bool v) { return Add(n, B_BOOL_TYPE, v); }
status_t BMessage::AddFloat(const char* n, float v) { return Add(n, B_FLOAT_TYPE, v); }
// A null string is stored as an empty one, whereas AddRef refuses null.
status_t BMessage::AddString(const char* n, const char* v) { return Add(n, B_STRING_TYPE, std::string(v ? v : "")); }
status_t BMessage::AddRef(const char* n, const entry_ref* r)
{
    return r ? Add(n, B_REF_TYPE, *r) : B_BAD_VALUE;
}
status_t BMessage::AddPointer(const char* n, const void* p) { return Add(n, B_POINTER_TYPE, p); }

// std::get throws on the wrong alternative. Find has already matched the type code, and the Add
// methods pair each code with its own C++ type. On failure *out is left untouched.
template <typename T>
static status_t find_as(const BMessage::Value* v, status_t err, T* out)
{
    if (!v)
        return err;
    if (out)
        *out = std::get<T>(*v);
    return B_OK;
}

status_t BMessage::FindInt32(const char* n, int32 i, int32* v) const
{
    status_t e = B_ERROR;
    return find_as(Find(n, B_INT32_TYPE, i, &e), e, v);
}
status_t BMessage::FindInt64(const char* n, int64* v) const
{
    status_t e = B_ERROR;
    return find_as(Find(n, B_INT64_TYPE, 0, &e), e, v);
}
status_t BMessage::FindBool(const char* n, bool* v) const
{
    status_t e = B_ERROR;
    return find_as(Find(n, B_BOOL_TYPE, 0, &e), e, v);
}
status_t BMessage::FindFloat(const char* n, float* v) const
{
    status_t e = B_ERROR;
    return find_as(Find(n, B_FLOAT_TYPE, 0, &e), e, v);
}
status_t BMessage::FindString(const char* n, int32 i, const char** v) const
{
    status_t e = B_ERROR;
    const Value* val = Find(n, B_STRING_TYPE, i, &e);
    if (!val)
        return e;
    // The caller gets a pointer into the message, not a copy, so it must not outlive the message
    // or a change to that field.
    if (v)
        *v = std::get<std::string>(*val).c_str();
    return B_OK;
}
status_t BMessage::FindString(const char* n, BString* v) const
{
    const char* s;
    status_t e = FindString(n, 0, &s);
    // s is set only on success, so it may be read only after this check.
    if (e == B_OK && v)
        v->SetTo(s);
    return e;
}
status_t BMessage::FindRef(const char* n, int32 i, entry_ref* r) const
{
    status_t e = B_ERROR;
    return find_as(Find(n, B_REF_TYPE, i, &e), e, r);
}
status_t BMessage::FindPointer(const char* n, void** p) const
{
    status_t e = B_ERROR;
    const Value* val = Find(n, B_POINTER_TYPE, 0, &e);
    if (!val)
        return e;
    // Pointers are stored as const void*, and the const is taken off again here.
    if (p)
        *p = const_cast<void*>(std::get<const void*>(*val));
    return B_OK;
}

bool BMessage::HasName(const char* name) const
{
    for (const auto& f : fFields)
        if (name && f.name == name)
            return true;
    return false;
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const
{
    for (const auto& f : fFields) {
        if (name && f.name == name) {
            if (type)
                *type = f.type;
            if (count)
                *count = static_cast<int32>(f.values.size());
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

// ---------------------------------------------------------------- BHandler

BHandler::BHandler(const char* name) : fName(name ? name : ""), fToken(gNextToken++)
{
    handlers()[fToken] = this;
}

BHandler::~BHandler()
{
    handlers().erase(fToken);
    // A looper is its own fLooper, and its destructor clears that first, so this detaches ordinary
    // handlers only.
    if (fLooper && fLooper != this)
        fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage*) {}

BHandler* BHandler::FromToken(uint64 token)
{
    // An unknown or deleted token gives null, which is how callers learn that a handler has gone.
    auto it = handlers().find(token);
    return it == handlers().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- BLooper

void LooperImpl::Schedule()
{
    // At most one drain call is pending for a looper. Without a Qt application there is nothing to
    // run it, so the messages wait for a later Schedule.
    if (scheduled || queue.empty() || !QCoreApplication::instance())
        return;
    scheduled = true;
    // By token: a looper that goes meanwhile is simply not found.
    uint64 token = owner->Token();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [token] {
            auto* l = dynamic_cast<BLooper*>(BHandler::FromToken(token));
            if (!l)
                return;
            // Cleared before the depth check; otherwise the Schedule made when the running handler
            // returns would do nothing.
            l->fImpl->scheduled = false;
            if (l->fImpl->depth > 0)
                return;  // rescheduled when the running handler returns
            l->DrainQueue();
        },
        Qt::QueuedConnection);
}

BLooper::BLooper(const char* name) : BHandler(name), fImpl(std::make_unique<LooperImpl>())
{
    fImpl->owner = this;
    // A looper is also a handler attached to itself, so Looper() works on it and messages can be
    // addressed to it.
    SetLooper(this);
    layer::loopers().push_back(this);
}

BLooper::~BLooper()
{
    auto& all = layer::loopers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Keeps the base destructor from calling RemoveHandler on a looper that is already half
    // destroyed.
    SetLooper(nullptr);
}

status_t BLooper::PostMessage(uint32 what)
{
    BMessage m(what);
    return PostMessage(&m, this);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler)
{
    if (!message)
        return B_BAD_VALUE;
    // The target is kept as a token, not a pointer, so it may be deleted while the message waits.
    // 0 stands for this looper.
    uint64 target = (handler && handler != this) ? handler->Token() : 0;
    fImpl->queue.push_back(Queued{*message, target});
    // While a handler runs no drain is scheduled; run_in_turn does it when the outermost handler
    // returns.
    if (fImpl->depth == 0)
        fImpl->Schedule();
    return B_OK;
}

void BLooper::AddHandler(BHandler* handler)
{
    if (handler)
        handler->SetLooper(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (!handler || handler->Looper() != this)
        return false;
    handler->SetLooper(nullptr);
    return true;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target)
{
    // A quit request sent to the looper itself is handled here and does not reach MessageReceived.
    // One addressed to another handler is delivered like any other message.
    if (target == this && message->what == B_QUIT_REQUESTED) {
        if (QuitRequested())
            Quit();
        return;
    }
    target->MessageReceived(message);
}

bool BLooper::QuitRequested() { return true; }

void BLooper::Quit()
{
    fQuitting = true;
    // Inside a handler the object is still in use, so only the flag is set and run_in_turn deletes
    // the looper later. Otherwise the looper is gone when this returns.
    if (fImpl->depth == 0)
        delete this;
}

bool BLooper::IsDispatching() const { return fImpl->depth > 0; }

int32 BLooper::CountQueuedMessages() const { return static_cast<int32>(fImpl->queue.size()); }

// The innermost looper now dispatching, or null when none is.
BLooper* BLooper::Current() { return gCurrent.empty() ? nullptr : gCurrent.back(); }

// Calls fn as one turn of the looper, with depth and gCurrent set for its duration. Returns false
// if the looper no longer exists afterwards, in which case the caller must not touch it.
bool layer::run_in_turn(BLooper* looper, const std::function<void()>& fn)
{
    LooperImpl* impl = looper->fImpl.get();
    BMessenger alive(looper);
    impl->depth++;
    gCurrent.push_back(looper);
    fn();
    gCurrent.pop_back();
    impl->depth--;
    if (!alive.IsValid())
        return false;
    // Only the outermost turn does the closing work. A nested turn returns with an outer handler
    // of the same looper still on the stack.
    if (impl->depth == 0) {
        looper->AfterDispatch();
        bool deleted = false;
        // The application is left out because its Quit ends the event loop instead of deleting the
        // object.
        if (looper->fQuitting && dynamic_cast<BApplication*>(looper) == nullptr) {
            delete looper;
            deleted = true;
        } else {
            impl->Schedule();
        }
        // What the application held back while this looper was busy may go now.
        if (be_app && static_cast<BLooper*>(be_app) != looper)
            be_app->fImpl->Schedule();
        return !deleted;
    }
    return true;
}

// True while a window other than this looper is inside one of its handlers (a box).
static bool other_window_busy(const BLooper* self)
{
    for (BLooper* l : layer::loopers())
        if (l != self && l->IsDispatching() && dynamic_cast<BWindow*>(l))
            return true;
    return false;
}

bool BLooper::CanDispatchNow() const
{
    // Every looper shares one thread, so a handler that waits (the application waiting for
    // its windows to quit) would sit on top of a window's open box, which could then never
    // return. The application's queue therefore waits until no window is inside a handler.
    return fImpl->depth == 0 && !(this == be_app && other_window_busy(this));
}

void BLooper::DispatchOne()
{
    if (fImpl->queue.empty() || !CanDispatchNow())
        return;
    // The message leaves the queue before it is dispatched, so a nested drain or a deleted looper
    // cannot meet it again.
    Queued q = std::move(fImpl->queue.front());
    fImpl->queue.pop_front();
    // Looked up only now, because the handler may have been deleted since the message was posted.
    BHandler* target = q.target ? BHandler::FromToken(q.target) : this;
    if (!target) {
        fImpl->Schedule();
        return;  // the handler was deleted: its messages are dropped
    }
    layer::run_in_turn(this, [&] { DispatchMessage(&q.message, target); });
}

void BLooper::DrainQueue()
{
    BMessenger alive(this);
    // The validity test must come first: a dispatched message may delete this looper, and then
    // fImpl must not be read.
    while (alive.IsValid() && !fImpl->queue.empty() && CanDispatchNow())
        DispatchOne();
}

// ---------------------------------------------------------------- BMessenger

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper)
{
    if (handler) {
        fHandler = handler->Token();
        // The looper is the one given, else the handler's own, else the handler itself if it is a
        // looper. With none of these the token stays 0 and the messenger is invalid.
        const BLooper* l = looper ? looper : handler->Looper();
        if (!l)
            l = dynamic_cast<const BLooper*>(handler);
        fLooper = l ? l->Token() : 0;
    } else if (looper) {
        fLooper = looper->Token();
    }
}

bool BMessenger::IsValid() const
{
    // Both the looper and the handler, if one was named, must still exist. A messenger made for a
    // looper alone has handler token 0.
    if (fLooper == 0 || !BHandler::FromToken(fLooper))
        return false;
    return fHandler == 0 || BHandler::FromToken(fHandler) != nullptr;
}

BHandler* BMessenger::Target(BLooper** looper) const
{
    if (!IsValid())
        return nullptr;
    // *looper is written only when the messenger is valid, so a caller should not read it after a
    // null result without checking.
    if (looper)
        *looper = dynamic_cast<BLooper*>(BHandler::FromToken(fLooper));
    return fHandler ? BHandler::FromToken(fHandler) : nullptr;
}

status_t BMessenger::SendMessage(uint32 what) const
{
    BMessage m(what);
    return SendMessage(&m);
}

status_t BMessenger::SendMessage(BMessage* message) const
{
    if (!IsValid())
        return B_BAD_VALUE;
    auto* l = dynamic_cast<BLooper*>(BHandler::FromToken(fLooper));
    if (!l)
        return B_BAD_VALUE;
    // Queues the message and returns without waiting for it to be handled. With no handler named,
    // it goes to the looper itself.
    return l->PostMessage(message, fHandler ? BHandler::FromToken(fHandler) : l);
}

// ---------------------------------------------------------------- time

void snooze(bigtime_t us)
{
    if (us <= 0)
        return;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // Other loopers keep running meanwhile. Processing by hand, not with a nested
        // QEventLoop, which returns at once once the application was told to exit.
        bigtime_t end = system_time() + us;
        for (bigtime_t now = system_time(); now < end; now = system_time()) {
            // The time limit is in whole milliseconds, at least 1: with 2500 microseconds left it
            // is 2, with 400 it is 1.
            QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(std::max<bigtime_t>(1, (end - now) / 1000)));
            QCoreApplication::sendPostedEvents();
            // Sleeps at most 1 ms between rounds, so the wait does not spin and new events are
            // still picked up soon.
            if (system_time() < end)
                usleep(static_cast<useconds_t>(std::min<bigtime_t>(1000, std::max<bigtime_t>(0, end - system_time()))));
        }
        return;
    }
    // Reached off the application's thread or before Qt exists, where there are no events to
    // process.
    usleep(static_cast<useconds_t>(us));
}

// ---------------------------------------------------------------- BApplication

namespace {
// QApplication keeps references to argc and argv, so they must outlive it and cannot be locals.
int gArgc = 1;
char gArg0[] = "kwizora";
char* gArgv[] = {gArg0, nullptr};
QApplication* gOwnApp = nullptr;
int gSignalPipe[2] = {-1, -1};
QSocketNotifier* gSignalNotifier = nullptr;
QLockFile* gLock = nullptr;
QLocalServer* gServer = nullptr;
std::string gDesktopFileName;

// A signal handler may call very little; write() is allowed. The byte wakes the notifier set up in
// Run, which does the real work in the event loop.
void on_signal(int)
{
    char c = 1;
    if (gSignalPipe[1] >= 0)
        (void)!write(gSignalPipe[1], &c, 1);
}

QString runtime_dir()
{
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    // The variable is used only if it is an absolute path to an existing directory owned by this
    // user.
    if (xdg && xdg[0] == '/' && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
        return QString::fromLocal8Bit(xdg);
    // A private folder of our own under the temporary folder.
    QString dir = QDir::tempPath() + QString("/kwizora-%1").arg(getuid());
    QByteArray d = dir.toLocal8Bit();
    mkdir(d.constData(), 0700);
    // The result of mkdir is ignored because the folder may already exist, so the checks are made
    // here. lstat does not follow a symbolic link, so a link in its place is rejected and an empty
    // path is returned.
    if (lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return QString();
    chmod(d.constData(), 0700);
    return dir;
}

std::string plain_family()
{
    const QStringList families = QFontDatabase::families();
    // The first installed name wins, so the order of the list is the order of preference. The
    // system's general font is the fallback.
    for (const char* f : {"Noto Sans CJK JP", "IPAPGothic", "IPAGothic", "VL PGothic"})
        if (families.contains(QString::fromUtf8(f)))
            return f;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
}

BFont gPlainFont;
}  // namespace

const BFont* be_plain_font = &gPlainFont;

BApplication::BApplication(const char* signature, uint32 launchFlags) : BLooper("application")
{
    // Remembered so that the destructor can put the earlier application back.
    fPrevious = be_app;
    be_app = this;
    // If a QApplication already exists it is used as it is. fOwnsQt then stays unset, and the
    // destructor leaves Qt and the open windows alone.
    if (!QCoreApplication::instance()) {
        // The layer repaints a few small rectangles at a time. Through X shared memory each
        // repaint first waits for the server to let go of the last one, a round trip that
        // costs more than sending those few pixels. Set only while the connection is made,
        // so that programs started from here do not inherit it.
        bool plainTransfers = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
        if (plainTransfers)
            qputenv("QT_XCB_NO_MITSHM", "1");
        gOwnApp = new QApplication(gArgc, gArgv);
        if (plainTransfers)
            qunsetenv("QT_XCB_NO_MITSHM");
        // The program ends through B_QUIT_REQUESTED only, never because a box closed.
        QApplication::setQuitOnLastWindowClosed(false);
        fOwnsQt = true;
        QCoreApplication::setApplicationName("kwizora");
    }
    if (!gDesktopFileName.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(gDesktopFileName));
    gPlainFont.SetFamily(plain_family().c_str());
    gPlainFont.SetSize(12.0f);
    // Widgets turn point sizes into pixels by the screen's DPI; the library's sizes are pixels.
    QFont widgetFont = layer::qfont(gPlainFont);
    widgetFont.setPixelSize(static_cast<int>(gPlainFont.Size() + 0.5f));
    QApplication::setFont(widgetFont);
    fSignature = signature ? signature : "";
    fFlags = launchFlags;
    // When another instance holds the signature, the process ends here with status 0 after asking
    // that instance to come forward. Test mode skips the claim.
    if ((launchFlags & B_EXCLUSIVE_LAUNCH) && !layer::test_mode() && !ClaimSignature())
        std::exit(0);
}

BApplication::~BApplication()
{
    // Windows that are still open go with the application.
    std::vector<BLooper*> rest = layer::loopers();
    if (fOwnsQt) {
        for (BLooper* l : rest)
            if (l != this && dynamic_cast<BWindow*>(l))
                delete l;
    }
    // The server goes before the lock is released, so the socket is closed by the time another
    // instance can claim the signature.
    delete gServer;
    gServer = nullptr;
    if (gLock) {
        gLock->unlock();
        delete gLock;
        gLock = nullptr;
    }
    delete gSignalNotifier;
    gSignalNotifier = nullptr;
    if (be_app == this)
        be_app = fPrevious;
    if (fOwnsQt) {
        // The font cache is cleared while the QApplication still exists.
        layer::clear_font_cache();
        delete gOwnApp;
        gOwnApp = nullptr;
    }
}

void BApplication::SetDesktopFileName(const char* id) { gDesktopFileName = id ? id : ""; }

const char* BApplication::Signature() const { return fSignature.c_str(); }

bool BApplication::ClaimSignature()
{
    QString dir = runtime_dir();
    if (dir.isEmpty())
        return true;  // nowhere to claim: run unguarded rather than not at all
    // A signature may contain a slash, which would split the file name: "a/b" becomes "a_b".
    QString base = QString::fromStdString(fSignature).replace('/', '_');
    QString lockPath = dir + "/" + base + ".lock";
    QString sockPath = dir + "/" + base + ".sock";
    gLock = new QLockFile(lockPath);
    // Zero turns off the age test, which by default treats a lock older than 30 seconds as stale,
    // so a long session keeps its claim.
    gLock->setStaleLockTime(0);
    if (gLock->tryLock(0)) {
        // We are the first: a socket left by a killed instance is ours to replace.
        QLocalServer::removeServer(sockPath);
        gServer = new QLocalServer();
        gServer->setSocketOptions(QLocalServer::UserAccessOption);
        // If listening fails the claim still stands, since the lock decides it. Later instances
        // then have no one to tell.
        if (gServer->listen(sockPath)) {
            QObject::connect(gServer, &QLocalServer::newConnection, [] {
                while (QLocalSocket* s = gServer->nextPendingConnection()) {
                    QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                        // Posted as a message, so the windows are activated in an ordinary turn of
                        // the application's looper and not inside the socket callback.
                        if (s->readAll().startsWith("activate") && be_app)
                            be_app->PostMessage(kActivateRequest);
                        s->disconnectFromServer();
                    });
                    QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                }
            });
        }
        return true;
    }
    delete gLock;
    gLock = nullptr;
    // Another instance runs: ask it to come to the front.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QLocalSocket sock;
        sock.connectToServer(sockPath);
        // The other instance may hold the lock without listening yet, so there are up to 20 tries
        // with 0.1 second between them. The result is false even if none gets through.
        if (sock.waitForConnected(200)) {
            sock.write("activate\n");
            sock.waitForBytesWritten(500);
            sock.disconnectFromServer();
            break;
        }
        usleep(100000);
    }
    return false;
}

void BApplication::Run()
{
    if (!layer::test_mode() && gSignalPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) == 0) {
        gSignalNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(gSignalNotifier, &QSocketNotifier::activated, [] {
            char buf[16];
            (void)!read(gSignalPipe[0], buf, sizeof buf);
            // The signal becomes an ordinary quit request, so QuitRequested still has its say.
            if (be_app)
                be_app->PostMessage(B_QUIT_REQUESTED);
        });
        struct sigaction sa{};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        // System calls interrupted by one of these signals are restarted where possible instead of
        // failing with EINTR.
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr);
    }
    // A Quit that came before Run has no loop to end, so the loop is not started at all.
    if (fQuitting)
        return;
    // Picks up messages that were posted before the loop started.
    fImpl->Schedule();
    fRunning = true;
    QApplication::exec();
    fRunning = false;
}

void BApplication::Quit()
{
    // Unlike BLooper::Quit this does not delete the object; it sets the flag that Run checks and
    // ends a running loop.
    fQuitting = true;
    // Only a running loop is ended: exit() outside it would end every later nested loop.
    if (fRunning)
        QCoreApplication::exit(0);
}

bool BApplication::QuitRequested() { return true; }

void BApplication::AboutRequested() {}

void BApplication::ActivateRequested()
{
    for (BLooper* l : layer::loopers())
        if (auto* w = dynamic_cast<BWindow*>(l); w && !w->IsHidden())
            w->Activate();
}

void BApplication::DispatchMessage(BMessage* message, BHandler* target)
{
    // These two codes are special only when sent to the application itself. Everything else, the
    // quit request included, takes the base class's path.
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

status_t BApplication::GetAppInfo(app_info* info) const
{
    if (!info)
        return B_BAD_VALUE;
    info->signature = fSignature;
    info->flags = fFlags;
    std::string dir = layer::testing_app_dir();
    if (!dir.empty()) {
        info->ref = entry_ref(dir.c_str(), "kwizora");
        return B_OK;
    }
    char buf[4096];
    // readlink does not add a terminating zero, so one byte of the buffer is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return B_ERROR;
    buf[n] = 0;
    std::string path(buf);
    size_t slash = path.rfind('/');
    // Splits at the last slash: "/usr/bin/kwizora" gives "/usr/bin" and "kwizora". A program in
    // the root folder needs "/" spelled out, as the part before the slash is empty.
    info->ref = entry_ref(slash == 0 ? "/" : path.substr(0, slash).c_str(), path.substr(slash + 1).c_str());
    return B_OK;
}

// ---------------------------------------------------------------- BRoster

static const BRoster gRoster;
const BRoster* be_roster = &gRoster;

static status_t launch_detached(const QStringList& args)
{
    // B_OK means that xdg-open was started, not that it managed to open anything.
    return QProcess::startDetached("xdg-open", args) ? B_OK : B_LAUNCH_FAILED;
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage*, team_id*) const
{
    if (!ref || ref->name.empty())
        return B_BAD_VALUE;
    std::string path = ref->Path();
    struct stat st;
    // Checked here because a missing file would otherwise go unnoticed: xdg-open runs detached and
    // its result is not seen.
    if (stat(path.c_str(), &st) != 0)
        return B_ENTRY_NOT_FOUND;
    return launch_detached({QString::fromStdString(path)});
}

status_t BRoster::Launch(const char* mimeType, int argc, const char* const* args, team_id*) const
{
    // The type must be given but does not affect the choice of program; the arguments go to
    // xdg-open.
    if (!mimeType)
        return B_BAD_VALUE;
    QStringList list;
    // Null arguments are skipped, and if nothing remains the call fails without starting a
    // program.
    for (int i = 0; i < argc; ++i)
        if (args && args[i])
            list << QString::fromUtf8(args[i]);
    if (list.isEmpty())
        return B_BAD_VALUE;
    return launch_detached(list);
}
