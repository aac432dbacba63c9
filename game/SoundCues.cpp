/*
 * Turns a moment of the game into an effect name and plays it, dropping the reveal tick when the
 * settings have it off.
 */
#include "game/SoundCues.h"

#include "game/SoundSet.h"
#include "platform/MediaKit.h"

const char* cue_name(TSoundCue cue, int seat) {
    switch (cue) {
    case sndOpening:
        return "opening";
    case sndDecide: {
        static const char* const kSeats[] = {"decide1", "decide2", "decide3", "decide4"};
        // The seat matters to this cue alone; a seat outside 0 to 3 gives null.
        return seat >= 0 && seat < 4 ? kSeats[seat] : nullptr;
    }
    case sndCorrect:
        return "correct";
    case sndWrong:
        return "wrong";
    case sndRefused:
        return "refused";
    case sndTick:
        return "tick";
    case sndTimeUp:
        return "timeup";
    case sndPrize:
        return "prize";
    case sndChain:
        return "chain";
    case sndStraw:
        return "straw";
    case sndPlane:
        return "plane";
    case sndGuardman:
        return "guardman";
    case sndWinner:
        return "winner";
    case sndSeat:
        return "seat";
    case sndReveal:
        return "reveal";
    }
    return nullptr;
}

void play_cue(TSoundCue cue, int seat) {
    if (cue == sndReveal && !gxSoundSet.revealTick)
        return;
    // A null name means there is nothing to play, so a bad seat stays silent.
    if (const char* name = cue_name(cue, seat))
        play_sound_effect(name);
}
