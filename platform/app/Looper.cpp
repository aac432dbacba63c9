/*
 * Queues messages per looper and runs them from Qt's event loop. PostMessage stores a copy, and
 * Schedule books one later callback that drains the queue through DispatchOne and run_in_turn. The
 * depth counter ties these together: while it is above zero that looper's queue waits, and
 * run_in_turn schedules again once it is back at zero. A looper told to quit during a dispatch is
 * deleted at that same point.
 */
#include "platform/app/Looper.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
// A stack, innermost last: a handler that runs a nested event loop can have another looper
// dispatch on top of it.
std::vector<BLooper*> gCurrent;
} // namespace

std::vector<BLooper*>& layer::loopers() {
    static std::vector<BLooper*> list;
    return list;
}

status_t layer::post_to(BHandler* target, const BMessage& message) {
    if (!target)
        return B_BAD_VALUE;
    BLooper* looper = dynamic_cast<BLooper*>(target);
    if (!looper)
        looper = target->Looper();
    if (!looper)
        return B_BAD_VALUE;
    BMessage copy = message;
    return looper->PostMessage(&copy, target);
}

void LooperImpl::Schedule() {
    // One pending callback is enough, since it drains the whole queue. Without a Qt application
    // object nothing can be booked, so messages stay queued until a later Schedule, such as the
    // one in BApplication::Run.
    if (scheduled || queue.empty() || !QCoreApplication::instance())
        return;
    scheduled = true;
    layer::call_later<BLooper>(owner, [](BLooper* l) {
        // Cleared first, so that if the queue has to wait, a later Schedule can book a new
        // callback.
        l->fImpl->scheduled = false;
        if (l->fImpl->depth > 0)
            return; // rescheduled when the running handler returns
        l->DrainQueue();
    });
}

void layer::call_later_by_token(uint64 token, std::function<void(BHandler*)> fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [token, fn = std::move(fn)] {
            // The token is resolved when the call runs, so a handler deleted in the meantime is
            // skipped.
            if (BHandler* h = BHandler::FromToken(token))
                fn(h);
        },
        Qt::QueuedConnection);
}

BLooper::BLooper(const char* name) : BHandler(name), fImpl(std::make_unique<LooperImpl>()) {
    fImpl->owner = this;
    SetLooper(this);
    layer::loopers().push_back(this);
}

BLooper::~BLooper() {
    auto& all = layer::loopers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    SetLooper(nullptr);
}

status_t BLooper::PostMessage(uint32 what) {
    BMessage m(what);
    return PostMessage(&m, this);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler) {
    if (!message)
        return B_BAD_VALUE;
    // 0 stands for this looper. Other handlers are queued by token, so deleting one leaves no
    // dangling pointer behind.
    uint64 target = (handler && handler != this) ? handler->Token() : 0;
    fImpl->queue.push_back(Queued{*message, target});
    if (fImpl->depth == 0)
        fImpl->Schedule();
    return B_OK;
}

void BLooper::AddHandler(BHandler* handler) {
    if (handler)
        handler->SetLooper(this);
}

bool BLooper::RemoveHandler(BHandler* handler) {
    if (!handler || handler->Looper() != this)
        return false;
    handler->SetLooper(nullptr);
    return true;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target) {
    if (target == this && message->what == B_QUIT_REQUESTED) {
        if (QuitRequested())
            Quit();
        return;
    }
    target->MessageReceived(message);
}

bool BLooper::QuitRequested() {
    return true;
}

void BLooper::Quit() {
    fQuitting = true;
    // During a dispatch only the flag is set and run_in_turn deletes the looper afterwards.
    // Outside one the object is gone on return, so it must have been made with new.
    if (fImpl->depth == 0)
        delete this;
}

bool BLooper::IsDispatching() const {
    return fImpl->depth > 0;
}

int32 BLooper::CountQueuedMessages() const {
    return static_cast<int32>(fImpl->queue.size());
}

BLooper* BLooper::Current() {
    return gCurrent.empty() ? nullptr : gCurrent.back();
}

// Returns false when the looper no longer exists, whether fn deleted it or a pending quit did; the
// caller must not touch it then. A nested call leaves AfterDispatch, deletion and rescheduling to
// the outermost one, where depth falls from 1 to 0.
bool layer::run_in_turn(BLooper* looper, const std::function<void()>& fn) {
    LooperImpl* impl = looper->fImpl.get();
    BMessenger alive(looper);
    impl->depth++;
    gCurrent.push_back(looper);
    fn();
    gCurrent.pop_back();
    impl->depth--;
    if (!alive.IsValid())
        return false;
    if (impl->depth == 0) {
        looper->AfterDispatch();
        bool deleted = false;
        // BApplication::Run still writes to its object after the Qt loop ends, so the application
        // is not deleted here.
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
static bool other_window_busy(const BLooper* self) {
    for (BLooper* l : layer::loopers())
        if (l != self && l->IsDispatching() && dynamic_cast<BWindow*>(l))
            return true;
    return false;
}

bool BLooper::CanDispatchNow() const {
    // Every looper shares one thread, so a handler that waits (the application waiting for
    // its windows to quit) would sit on top of a window's open box, which could then never
    // return. The application's queue therefore waits until no window is inside a handler.
    return fImpl->depth == 0 && !(this == be_app && other_window_busy(this));
}

void BLooper::DispatchOne() {
    if (fImpl->queue.empty() || !CanDispatchNow())
        return;
    // Moved to a local, so the message outlives the looper if its handler deletes it.
    Queued q = std::move(fImpl->queue.front());
    fImpl->queue.pop_front();
    BHandler* target = q.target ? BHandler::FromToken(q.target) : this;
    if (!target) {
        // Nothing was dispatched, so run_in_turn will not reschedule the rest of the queue.
        fImpl->Schedule();
        return; // the handler was deleted: its messages are dropped
    }
    layer::run_in_turn(this, [&] { DispatchMessage(&q.message, target); });
}

void BLooper::DrainQueue() {
    BMessenger alive(this);
    // Validity is tested first because the last dispatch may have deleted this looper and fImpl
    // with it. CanDispatchNow must be tested here too: DispatchOne would return without removing
    // anything, and the loop would spin.
    while (alive.IsValid() && !fImpl->queue.empty() && CanDispatchNow())
        DispatchOne();
}
