// libpulse is opened at run time, as SDL is, so that the start of the program does not pay for
// it. Every call into it is made holding the threaded main loop's lock; its callbacks run on
// that loop's thread with the lock held and wake the waiting thread.
#include "platform/media/SampleCache.h"

#include <pulse/pulseaudio.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// How long the connection and the uploads may take, and the removals at the end.
constexpr pa_usec_t kOpenWait = 3 * PA_USEC_PER_SEC;
// One deadline of 500,000 microseconds covers the whole batch of removals, not one name each.
constexpr pa_usec_t kCloseWait = PA_USEC_PER_SEC / 2;
// A sound started here is forgotten for Halt() after this (the longest lasts 4 s).
constexpr auto kRemembered = std::chrono::seconds(10);

// The one list from which Api both declares and loads its pointers. A libpulse function called
// through Api has to be named here, and one that the installed library lacks makes Load() fail as
// a whole.
#define KW_PULSE_FUNCTIONS(X)                                                                      \
    X(pa_threaded_mainloop_new)                                                                    \
    X(pa_threaded_mainloop_free)                                                                   \
    X(pa_threaded_mainloop_start)                                                                  \
    X(pa_threaded_mainloop_stop)                                                                   \
    X(pa_threaded_mainloop_lock)                                                                   \
    X(pa_threaded_mainloop_unlock)                                                                 \
    X(pa_threaded_mainloop_wait)                                                                   \
    X(pa_threaded_mainloop_signal)                                                                 \
    X(pa_threaded_mainloop_get_api)                                                                \
    X(pa_proplist_new)                                                                             \
    X(pa_proplist_sets)                                                                            \
    X(pa_proplist_free)                                                                            \
    X(pa_context_new_with_proplist)                                                                \
    X(pa_context_set_state_callback)                                                               \
    X(pa_context_connect)                                                                          \
    X(pa_context_get_state)                                                                        \
    X(pa_context_disconnect)                                                                       \
    X(pa_context_unref)                                                                            \
    X(pa_context_rttime_new)                                                                       \
    X(pa_context_play_sample_with_proplist)                                                        \
    X(pa_context_kill_sink_input)                                                                  \
    X(pa_context_remove_sample)                                                                    \
    X(pa_context_get_sample_info_list)                                                             \
    X(pa_stream_new)                                                                               \
    X(pa_stream_set_state_callback)                                                                \
    X(pa_stream_set_write_callback)                                                                \
    X(pa_stream_connect_upload)                                                                    \
    X(pa_stream_write)                                                                             \
    X(pa_stream_finish_upload)                                                                     \
    X(pa_stream_get_state)                                                                         \
    X(pa_stream_unref)                                                                             \
    X(pa_operation_unref)                                                                          \
    X(pa_operation_get_state)                                                                      \
    X(pa_operation_cancel)                                                                         \
    X(pa_sw_volume_from_linear)                                                                    \
    X(pa_rtclock_now)

struct Api {
// decltype only takes the type from libpulse's header and makes no reference for the linker to
// resolve. The leading :: is needed because the member has the same name as the function.
#define KW_PULSE_POINTER(f) decltype(&::f) f = nullptr;
    KW_PULSE_FUNCTIONS(KW_PULSE_POINTER)
#undef KW_PULSE_POINTER
    bool Load() {
        // Kept open for the process's life, as the other run-time libraries are.
        void* lib = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        bool all = true;
#define KW_PULSE_LOAD(f)                                                                           \
    f = reinterpret_cast<decltype(&::f)>(dlsym(lib, #f));                                          \
    all = all && f;
        KW_PULSE_FUNCTIONS(KW_PULSE_LOAD)
#undef KW_PULSE_LOAD
        return all;
    }
};

// How far one sound has been sent, in bytes. The data is borrowed and has to outlive the stream's
// callbacks.
struct Upload {
    const std::vector<uint8_t>* data;
    size_t sent = 0;
};
} // namespace

// The connection and what is known of it. The loop's thread writes late and playing from
// callbacks, so once that thread runs they are touched only with the lock held.
struct SampleCache::Impl {
    Api pa;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool late = false;                        // the current wait's deadline passed
    std::string prefix;                       // of this process's names on the server
    std::map<std::string, std::string> names; // ours to the server's
    // Server indexes of the sounds started here with the time each was reported, oldest first.
    std::deque<std::pair<uint32_t, Clock::time_point>> playing;

    // Copes with an Open() that gave up halfway: without a loop no libpulse pointer is called, and
    // they may be null then. Stopping joins the loop's thread, so it must be done without the
    // lock, and no callback runs afterwards. The context goes before the loop whose API it uses.
    ~Impl() {
        if (loop) {
            pa.pa_threaded_mainloop_stop(loop);
            if (context)
                pa.pa_context_unref(context);
            pa.pa_threaded_mainloop_free(loop);
        }
    }

    void Lock() { pa.pa_threaded_mainloop_lock(loop); }
    void Unlock() { pa.pa_threaded_mainloop_unlock(loop); }
    bool Ready() { return pa.pa_context_get_state(context) == PA_CONTEXT_READY; }

    // The 0 means that the loop's thread does not wait for the woken thread to accept. A wake says
    // only that something changed, so each waiter checks its own condition again.
    static void Wake(void* me) {
        auto* self = static_cast<Impl*>(me);
        self->pa.pa_threaded_mainloop_signal(self->loop, 0);
    }
    static void OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* me) {
        static_cast<Impl*>(me)->late = true;
        Wake(me);
    }
    // A deadline for the waits that follow; freed with EndDeadline. Locked.
    pa_time_event* StartDeadline(pa_usec_t wait) {
        // Cleared here, as a deadline that passed in an earlier wait would end the new one at
        // once.
        late = false;
        return pa.pa_context_rttime_new(context, pa.pa_rtclock_now() + wait, OnDeadline, this);
    }
    void EndDeadline(pa_time_event* event) {
        if (event)
            pa.pa_threaded_mainloop_get_api(loop)->time_free(event);
    }

    // Uploads one sound; false when the server refused it or did not finish in time. Locked.
    bool UploadOne(const std::string& serverName, const std::vector<uint8_t>& data, int rate) {
        // Two channels of 16-bit samples make 4 bytes a frame: at a rate of 48000, one second is
        // 192,000 bytes.
        pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate), 2};
        pa_stream* stream = pa.pa_stream_new(context, serverName.c_str(), &spec, nullptr);
        if (!stream)
            return false;
        // This and the writer below live on the stack while the loop's thread uses them through
        // the callbacks, which is why the callbacks are taken off before the return.
        Upload up{&data};
        struct Writer {
            Impl* self;
            Upload* up;
        } writer{this, &up};
        pa.pa_stream_set_state_callback(
            stream, [](pa_stream*, void* me) { Wake(static_cast<Writer*>(me)->self); }, &writer);
        // Called whenever the server has room. With 100,000 bytes to send and 65,536 wanted, the
        // first call sends 65,536 and the next the remaining 34,464; then sent equals the size and
        // the upload is finished.
        pa.pa_stream_set_write_callback(
            stream,
            [](pa_stream* s, size_t wanted, void* me) {
                auto* w = static_cast<Writer*>(me);
                const std::vector<uint8_t>& d = *w->up->data;
                size_t n = std::min(wanted, d.size() - w->up->sent);
                // With no free function given, libpulse copies the bytes, so the vector need not
                // outlast the call for their sake. A failed write leaves sent as it was.
                if (n > 0 && w->self->pa.pa_stream_write(s, d.data() + w->up->sent, n, nullptr, 0,
                                                         PA_SEEK_RELATIVE) == 0)
                    w->up->sent += n;
                if (w->up->sent == d.size())
                    w->self->pa.pa_stream_finish_upload(s);
            },
            &writer);
        bool ok = pa.pa_stream_connect_upload(stream, data.size()) == 0;
        pa_stream_state_t state = PA_STREAM_UNCONNECTED;
        // Waiting releases the lock, which lets the callbacks run. The state is read again after
        // each wake, since the deadline and the connection's own changes wake this thread too.
        while (ok && !late) {
            state = pa.pa_stream_get_state(stream);
            if (state == PA_STREAM_TERMINATED || state == PA_STREAM_FAILED)
                break;
            pa.pa_threaded_mainloop_wait(loop);
        }
        // A finished upload ends as TERMINATED, not READY. The byte count rules out a stream that
        // ended before everything was sent.
        ok = ok && state == PA_STREAM_TERMINATED && up.sent == data.size();
        pa.pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa.pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa.pa_stream_unref(stream);
        return ok;
    }

    // Removes what earlier processes of this program left in the server's cache: a process
    // that was killed or crashed never removed its names. A name's process id tells whether
    // its owner is gone (another user's process counts as alive). Locked.
    void RemoveLeftOvers(const std::string& appName) {
        // Filled by the callback on the loop's thread. Names are only gathered there and removed
        // once the listing has ended.
        struct Listing {
            Impl* self;
            std::string prefix;
            std::vector<std::string> gone;
        } listing{this, appName + "-", {}};
        pa_operation* op = pa.pa_context_get_sample_info_list(
            context,
            [](pa_context*, const pa_sample_info* info, int eol, void* me) {
                auto* l = static_cast<Listing*>(me);
                // The callback comes once per sample and a last time with eol set, positive at the
                // end of the list and negative on an error. Either way the wait in Finish() is
                // woken.
                if (eol || !info || !info->name) {
                    Wake(l->self);
                    return;
                }
                std::string name = info->name;
                if (name.rfind(l->prefix, 0) != 0)
                    return;
                // Takes only names of the form prefix, digits, dash. For "app-1234-hit" with the
                // prefix "app-", digits is 4 and end is 8, which gives 1234. At most 9 digits are
                // accepted, so the number fits a pid_t and stol cannot throw.
                size_t digits = l->prefix.size(), end = name.find('-', digits);
                if (end == std::string::npos || end == digits || end - digits > 9 ||
                    name.find_first_not_of("0123456789", digits) != end)
                    return;
                pid_t pid = static_cast<pid_t>(std::stol(name.substr(digits, end - digits)));
                // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means
                // it does not; EPERM means it does but belongs to someone else, so its sounds
                // stay.
                if (pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
                    l->gone.push_back(name);
            },
            &listing);
        // Should the deadline pass first, the listing is cancelled and only the names gathered so
        // far are removed.
        Finish(op);
        // Nobody waits for these removals: dropping the reference does not cancel the request.
        for (const std::string& name : listing.gone)
            if (pa_operation* removal =
                    pa.pa_context_remove_sample(context, name.c_str(), nullptr, nullptr))
                pa.pa_operation_unref(removal);
    }

    // Waits for an operation to end, up to the deadline; then lets it go. One still running
    // is cancelled, so that its callback never sees what the caller has let go. Locked.
    void Finish(pa_operation* op) {
        // Ready() is part of the condition because an operation gets no answer once the connection
        // is lost.
        while (op && !late && pa.pa_operation_get_state(op) == PA_OPERATION_RUNNING && Ready())
            pa.pa_threaded_mainloop_wait(loop);
        if (!op)
            return;
        if (pa.pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa.pa_operation_cancel(op);
        pa.pa_operation_unref(op);
    }
};

SampleCache::SampleCache() = default;

SampleCache::~SampleCache() {
    Close();
}

// Connects, clears old names, then uploads the sounds in turn. Until the end everything belongs to
// the local impl, so an early return lets its destructor undo whatever had been set up.
bool SampleCache::Open(const std::string& appName, const std::vector<std::string>& sounds,
                       const Reader& read, int rate) {
    Close();
    auto impl = std::make_unique<Impl>();
    Api& pa = impl->pa;
    if (sounds.empty() || !pa.Load())
        return false;
    impl->loop = pa.pa_threaded_mainloop_new();
    if (!impl->loop)
        return false;
    pa_proplist* props = pa.pa_proplist_new();
    pa.pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, appName.c_str());
    pa.pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
    impl->context = pa.pa_context_new_with_proplist(pa.pa_threaded_mainloop_get_api(impl->loop),
                                                    appName.c_str(), props);
    // The context has made its own copy of the properties.
    pa.pa_proplist_free(props);
    if (!impl->context)
        return false;
    // Set before connecting, so that no change of state is missed. The loop's thread does not run
    // yet, so neither this nor the connect needs the lock.
    pa.pa_context_set_state_callback(
        impl->context, [](pa_context*, void* me) { Impl::Wake(me); }, impl.get());
    // Never starts a server of its own: no server, no sound.
    if (pa.pa_context_connect(impl->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa.pa_threaded_mainloop_start(impl->loop) < 0)
        return false;

    impl->Lock();
    // A single deadline of 3 seconds for connecting, listing and all uploads together; the time
    // spent reading the sounds counts too.
    pa_time_event* deadline = impl->StartDeadline(kOpenWait);
    // Ends when the context is ready, has failed or terminated, or the time is up.
    for (;;) {
        pa_context_state_t state = pa.pa_context_get_state(impl->context);
        if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state) || impl->late)
            break;
        pa.pa_threaded_mainloop_wait(impl->loop);
    }
    bool ok = impl->Ready();
    fRefused = false;
    if (ok)
        impl->RemoveLeftOvers(appName);
    // Process 1234 of "app" stores "hit" as "app-1234-hit". RemoveLeftOvers() takes names apart by
    // this form, so the two must change together.
    impl->prefix = appName + "-" + std::to_string(getpid()) + "-";
    bool any = false;
    // The first upload that fails ends the loop; an unreadable sound is only skipped, and Play()
    // then treats its name as unknown.
    for (auto it = sounds.begin(); ok && it != sounds.end(); ++it) {
        // Read outside the lock: the server's thread goes on meanwhile.
        impl->Unlock();
        std::vector<uint8_t> data = read(*it);
        impl->Lock();
        if (data.empty())
            continue;
        std::string serverName = impl->prefix + *it;
        ok = impl->UploadOne(serverName, data, rate);
        if (ok) {
            // Noted only after a complete upload, since Close() removes just the names in this
            // map.
            impl->names[*it] = serverName;
            any = true;
        } else {
            fRefused = impl->Ready() && !impl->late; // it answered, and said no
        }
    }
    // If not one sound could be read, the cache would be of no use and Open() fails.
    ok = ok && any;
    impl->EndDeadline(deadline);
    impl->Unlock();
    // Moved before the check because Close() works on fImpl. The Impl keeps its address, so the
    // pointers held by callbacks stay valid.
    fImpl = std::move(impl);
    if (!ok)
        Close(); // what was uploaded goes again
    return ok;
}

// Sends the request and returns without waiting for the answer, so true means that the connection
// was up, not that the sound was heard.
bool SampleCache::Play(const std::string& name, int volume) {
    if (!fImpl)
        return false;
    Impl& m = *fImpl;
    m.Lock();
    bool ready = m.Ready();
    auto it = m.names.find(name);
    if (ready && it != m.names.end()) {
        // Volume 70 becomes the linear factor 0.7, which libpulse turns into its own scale; values
        // outside 0-100 are clamped first.
        pa_volume_t v = m.pa.pa_sw_volume_from_linear(std::clamp(volume, 0, 100) / 100.0);
        // The null after the name leaves the choice of sink to the server. The callback may run
        // after Play() has returned, so it is given the Impl, which outlives the loop's thread.
        pa_operation* op = m.pa.pa_context_play_sample_with_proplist(
            m.context, it->second.c_str(), nullptr, v, nullptr,
            [](pa_context*, uint32_t index, void* me) {
                auto* self = static_cast<Impl*>(me);
                if (index == PA_INVALID_INDEX)
                    return;
                Clock::time_point now = Clock::now();
                // Times only grow towards the back, so it is enough to look at the front. At
                // second 12, an entry from second 1 is dropped and one from second 5 stays.
                while (!self->playing.empty() && now - self->playing.front().second > kRemembered)
                    self->playing.pop_front();
                self->playing.emplace_back(index, now);
            },
            &m);
        // Gives up only our reference; the request goes on and its callback still comes.
        if (op)
            m.pa.pa_operation_unref(op);
    }
    m.Unlock();
    return ready;
}

// Asks the server to end each remembered sound, without waiting. An index whose sound has already
// ended just gets an error that nobody reads.
void SampleCache::Halt() {
    if (!fImpl)
        return;
    Impl& m = *fImpl;
    m.Lock();
    if (m.Ready()) {
        for (const auto& p : m.playing)
            if (pa_operation* op =
                    m.pa.pa_context_kill_sink_input(m.context, p.first, nullptr, nullptr))
                m.pa.pa_operation_unref(op);
    }
    // Cleared even when the connection is lost, as the indexes mean nothing to another server.
    m.playing.clear();
    m.Unlock();
}

// May be called repeatedly: with nothing open it returns at once. Open() relies on this, both to
// start afresh and to undo a failed start.
void SampleCache::Close() {
    if (!fImpl)
        return;
    Impl& m = *fImpl;
    if (m.context) {
        m.Lock();
        if (m.Ready() && !m.names.empty()) {
            // The server keeps uploaded sounds after their client has gone.
            pa_time_event* deadline = m.StartDeadline(kCloseWait);
            pa_operation* last = nullptr;
            for (const auto& [ours, server] : m.names) {
                // Only the newest operation is kept for the wait. Earlier ones carry on without
                // our reference, and their wakes merely make Finish() look again.
                if (last)
                    m.pa.pa_operation_unref(last);
                last = m.pa.pa_context_remove_sample(
                    m.context, server.c_str(), [](pa_context*, int, void* me) { Impl::Wake(me); },
                    &m);
            }
            // The server answers in order: the last removal done, all are.
            m.Finish(last);
            m.EndDeadline(deadline);
        }
        // Done under the lock because the loop's thread still runs and may be in a callback.
        m.pa.pa_context_disconnect(m.context);
        m.Unlock();
    }
    // Only after Unlock(): the destructor stops the loop, which would wait forever for a thread
    // that needs the lock.
    fImpl.reset();
}
