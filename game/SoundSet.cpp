/*
 * Holds the sound settings, compares them with their defaults and passes them to the sound output.
 */
#include "game/SoundSet.h"

#include "platform/MediaKit.h"

TSoundSet gxSoundSet;

bool TSoundSet::IsDefault() const {
    TSoundSet d;
    return volume == d.volume && muted == d.muted && revealTick == d.revealTick;
}

void apply_sound_set() {
    set_sound_volume(gxSoundSet.volume);
    set_sound_muted(gxSoundSet.muted);
}
