// Whether a sound output can be there at all: a sound server's socket (PulseAudio's, PipeWire's,
// or one named by PULSE_SERVER or in libpulse's client.conf), a playback device of ALSA's, or
// SDL_AUDIODRIVER set by the user. Trying an output that is not there costs milliseconds (SDL
// and libpulse read their configuration, ALSA prints its complaints), at every retry of a long
// evening without sound.
#pragma once

namespace layer {
bool sound_output_may_exist();
} // namespace layer
