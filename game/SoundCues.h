// The moments of the game that are heard, each a named effect of the sound output.
#pragma once

enum TSoundCue {
    sndOpening,  // the battle begins
    sndDecide,   // a seat's Decide, a pitch of its own per seat
    sndCorrect,  // a right answer
    sndWrong,    // a wrong answer
    sndRefused,  // a person's Decide that cannot count
    sndTick,     // each of the time bar's last three seconds
    sndTimeUp,   // nobody answered in time
    sndPrize,    // a prize won
    sndChain,    // a chain binds a seat
    sndStraw,    // a straw takes points
    sndPlane,    // a plane cuts everyone's points
    sndGuardman, // a guardman stops a prize or a pick-up
    sndWinner,   // the battle's end and its winner
    sndSeat,     // a seat changed on the entry screen
    sndReveal,   // a character of the reveal (only when the settings turn it on)
};

// Plays the cue's effect; seat (0-3) picks the Decide's pitch.
void play_cue(TSoundCue cue, int seat = 0);
// The effect's name (its file without ".wav"), or null for a seat out of range.
const char* cue_name(TSoundCue cue, int seat = 0);
