// The sound settings that persist between runs: on at volume 70, the reveal's tick off.
#pragma once
#include "platform/SupportKit.h"

class TSoundSet {
public:
    int32 volume = 70; // 0-100
    bool muted = false;
    bool revealTick = false; // a very quiet tick for each character of the reveal
    bool IsDefault() const;
};

extern TSoundSet gxSoundSet;

// Hands the volume and mute of gxSoundSet to the sound output.
void apply_sound_set();
