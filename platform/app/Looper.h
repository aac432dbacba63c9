// A FIFO message queue dispatched on the GUI thread, one message at a time, each after
// the current handler has returned. A looper inside a modal box holds its queue.
#pragma once
#include "platform/app/Handler.h"
#include "platform/app/Message.h"
#include <functional>
#include <memory>

struct LooperImpl;
class BLooper;
namespace layer {
bool run_in_turn(BLooper* looper, const std::function<void()>& fn);
void post_key(BLooper* looper, BMessage& message, int64 batch);
} // namespace layer

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr);
    ~BLooper() override;

    // Queues a copy; the target is resolved when it is dispatched (a deleted handler gets nothing).
    status_t PostMessage(uint32 what);
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr);

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);

    virtual void DispatchMessage(BMessage* message, BHandler* target);
    // Asked on B_QUIT_REQUESTED; true lets the looper quit.
    virtual bool QuitRequested();
    // Ends the looper; a window or plain looper deletes itself after the current dispatch.
    virtual void Quit();

    bool Lock() { return true; }
    void Unlock() {}
    bool IsLocked() const { return true; }

    // True while one of its handlers runs (then its queue, keys and pulses wait).
    bool IsDispatching() const;
    // False while its queue has to wait: one of its handlers runs, or (for the application)
    // a window is inside one of its handlers.
    bool CanDispatchNow() const;
    int32 CountQueuedMessages() const;
    // Dispatches what is queued now and whatever that posts, until the queue is empty.
    void DrainQueue();
    // Called after every dispatch of this looper (windows redraw what was invalidated).
    virtual void AfterDispatch() {}

    // The looper whose handler is running now, or null.
    static BLooper* Current();

protected:
    friend struct LooperImpl;
    friend bool layer::run_in_turn(BLooper*, const std::function<void()>&);
    friend void layer::post_key(BLooper*, BMessage&, int64);
    void DispatchOne();
    bool fQuitting = false;
    std::unique_ptr<LooperImpl> fImpl;
};
