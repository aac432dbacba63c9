// The benchmarks' ear: records a PulseAudio source (a null sink's monitor) on a thread of its
// own and tells when the first sound after a moment arrived. Kept in platform/ with the other
// code that sees a system audio header.
#pragma once
#include <memory>
#include <string>

class SoundProbe {
public:
    // Records the source at 48 kHz mono in 2 ms blocks; Ok() tells whether it could.
    explicit SoundProbe(const char* source);
    ~SoundProbe();
    bool Ok() const;
    std::string Error() const;
    // From now on, waits for a sample louder than the level (of 32767).
    void Arm(int level = 300);
    // The steady clock's time (seconds) of that sample, or a negative number when none came
    // within the timeout.
    double WaitHeard(double timeoutSeconds);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};
