// The sound benchmark's floor for the sample cache: the least a program does to play one
// effect from the sound server's cache. The WAV given (16-bit PCM) is uploaded once; each
// line on standard input plays it; EOF removes it and ends.
#include <pulse/pulseaudio.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
// Made in main and used by the callbacks, which run on the loop's own thread. Once that thread is
// started, main holds the loop's lock around its calls on the context and the stream.
pa_threaded_mainloop* gLoop;
std::vector<char> gPcm;
// Bytes of gPcm already handed to the server. The write callback alone advances it, so each call
// goes on where the last one stopped.
size_t gSent = 0;

// Ends main's pa_threaded_mainloop_wait. The 0 means the loop's thread does not wait for main to
// acknowledge the signal.
void wake(void*) {
    pa_threaded_mainloop_signal(gLoop, 0);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s WAV\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> wav((std::istreambuf_iterator<char>(in)), {});
    // The canonical 44-byte header, as the game's build writes it.
    if (wav.size() < 44 || memcmp(wav.data() + 36, "data", 4) != 0) {
        fprintf(stderr, "sound cache peer: %s is not a plain WAV\n", argv[1]);
        return 1;
    }
    uint16_t channels;
    uint32_t rate;
    memcpy(&channels, wav.data() + 22, 2);
    memcpy(&rate, wav.data() + 24, 4);
    gPcm.assign(wav.begin() + 44, wav.end());

    gLoop = pa_threaded_mainloop_new();
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(gLoop), "sound-cache-peer");
    pa_context_set_state_callback(
        context, [](pa_context*, void* u) { wake(u); }, nullptr);
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    // Locked before the thread starts, so no state change can slip in between a check of the state
    // and the wait that follows it.
    pa_threaded_mainloop_lock(gLoop);
    pa_threaded_mainloop_start(gLoop);
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            fprintf(stderr, "sound cache peer: no sound server\n");
            return 1;
        }
        // The wait gives up the lock while it sleeps and holds it again on return. A signal may
        // announce only a step on the way, such as authorizing, so the state is read afresh each
        // time round.
        pa_threaded_mainloop_wait(gLoop);
    }
    // The process id keeps two peers running at once from replacing each other's sample.
    std::string name = "sound-cache-peer-" + std::to_string(getpid());
    pa_sample_spec spec{PA_SAMPLE_S16LE, rate, static_cast<uint8_t>(channels)};
    pa_stream* upload = pa_stream_new(context, name.c_str(), &spec, nullptr);
    pa_stream_set_state_callback(
        upload, [](pa_stream*, void* u) { wake(u); }, nullptr);
    pa_stream_set_write_callback(
        upload,
        [](pa_stream* s, size_t wanted, void*) {
            // The server asks in portions. With 100,000 bytes of samples and 65,536 wanted, the
            // first call sends 65,536, the next the remaining 34,464 and then finishes the upload.
            size_t n = std::min(wanted, gPcm.size() - gSent);
            pa_stream_write(s, gPcm.data() + gSent, n, nullptr, 0, PA_SEEK_RELATIVE);
            gSent += n;
            if (gSent == gPcm.size())
                pa_stream_finish_upload(s);
        },
        nullptr);
    pa_stream_connect_upload(upload, gPcm.size());
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(upload);
        // For an upload stream, termination is the good end: it follows pa_stream_finish_upload.
        if (state == PA_STREAM_TERMINATED)
            break;
        if (state == PA_STREAM_FAILED) {
            fprintf(stderr, "sound cache peer: the upload failed\n");
            return 1;
        }
        pa_threaded_mainloop_wait(gLoop);
    }
    pa_stream_unref(upload);
    pa_threaded_mainloop_unlock(gLoop);

    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        pa_threaded_mainloop_lock(gLoop);
        // Nobody waits for the reply, so the operation is let go at once; that does not cancel the
        // playing.
        if (pa_operation* op = pa_context_play_sample(context, name.c_str(), nullptr,
                                                      PA_VOLUME_NORM, nullptr, nullptr))
            pa_operation_unref(op);
        pa_threaded_mainloop_unlock(gLoop);
    }
    pa_threaded_mainloop_lock(gLoop);
    pa_operation* op = pa_context_remove_sample(
        context, name.c_str(), [](pa_context*, int, void* u) { wake(u); }, nullptr);
    // The sample is kept by the server, not by this connection, so its removal has to be answered
    // before the disconnect below.
    while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(gLoop);
    if (op)
        pa_operation_unref(op);
    pa_context_disconnect(context);
    pa_threaded_mainloop_unlock(gLoop);
    // Called without the lock: it joins the loop's thread, which needs the lock to finish.
    pa_threaded_mainloop_stop(gLoop);
    pa_context_unref(context);
    pa_threaded_mainloop_free(gLoop);
    return 0;
}
