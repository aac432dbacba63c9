/*
 * Listens to a PulseAudio source on a reader thread and dates the first sample above a threshold
 * on the steady clock. Arm sets the threshold and raises a flag, the reader stores the time and
 * lowers the flag, and WaitHeard polls the flag until then or until the timeout. The two threads
 * share only the atomics in Impl. Ok() has to be true for a wait to succeed, since no reader runs
 * without a stream.
 */
#include "platform/peers/SoundProbe.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
constexpr int kRate = 48000;
constexpr int kBlock = 96; // 2 ms

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

struct SoundProbe::Impl {
    pa_simple* stream = nullptr;
    std::string error;
    std::atomic<bool> armed{false}, stop{false};
    std::atomic<int> level{300};
    std::atomic<double> heard{-1};
    std::thread reader;
};

SoundProbe::SoundProbe(const char* source) : fImpl(new Impl) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    // Small fragments, so a block arrives soon after it was played.
    pa_buffer_attr attr{static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                        static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), kBlock * 2};
    int err = 0;
    fImpl->stream = pa_simple_new(nullptr, "kwizora-bench", PA_STREAM_RECORD, source, "probe",
                                  &spec, nullptr, &attr, &err);
    if (!fImpl->stream) {
        fImpl->error = pa_strerror(err);
        return;
    }
    Impl* impl = fImpl.get();
    fImpl->reader = std::thread([impl] {
        short block[kBlock];
        int e = 0;
        while (!impl->stop) {
            // After a failed read the thread ends, and later waits simply run into their timeout.
            if (pa_simple_read(impl->stream, block, sizeof block, &e) < 0)
                break;
            double arrived = seconds_now();
            // Blocks are read and thrown away even when nobody listens, so that old sound does not
            // pile up ahead of the next Arm.
            if (!impl->armed)
                continue;
            // A hit at i = 48 has 48 samples from itself to the block's end, so it is dated 48 /
            // 48000 s = 1 ms before the arrival.
            for (int i = 0; i < kBlock; ++i) {
                if (std::abs(block[i]) > impl->level) {
                    // The sample's own time: the block's arrival less what followed it.
                    impl->heard = arrived - static_cast<double>(kBlock - i) / kRate;
                    // Lowered after the time is stored: WaitHeard takes a lowered flag to mean
                    // that the result is there.
                    impl->armed = false;
                    break;
                }
            }
        }
    });
}

SoundProbe::~SoundProbe() {
    if (!fImpl->stream)
        return;
    // Seen once the current read returns. The join has to come before the stream is freed, as the
    // reader still uses it.
    fImpl->stop = true;
    if (fImpl->reader.joinable())
        fImpl->reader.join();
    pa_simple_free(fImpl->stream);
}

bool SoundProbe::Ok() const {
    return fImpl->stream != nullptr;
}

std::string SoundProbe::Error() const {
    return fImpl->error;
}

void SoundProbe::Arm(int level) {
    fImpl->heard = -1;
    fImpl->level = level;
    // Raised last, so the reader never judges a block with the old level or has its result wiped
    // by the reset.
    fImpl->armed = true;
}

double SoundProbe::WaitHeard(double timeoutSeconds) {
    double until = seconds_now() + timeoutSeconds;
    while (fImpl->armed && seconds_now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    fImpl->armed = false;
    return fImpl->heard;
}
