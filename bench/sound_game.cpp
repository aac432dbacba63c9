// A benchmark build of the game's sound path: the sound system started as the game starts
// it, and each line on standard input is seat 1's Decide asked of the game's cues, as a press
// does; EOF ends it.
#include <cstdio>

#include "game/SoundCues.h"
#include "game/SoundSet.h"
#include "platform/MediaKit.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s SOUNDS-FOLDER\n", argv[0]);
        return 2;
    }
    apply_sound_set();
    start_sound_effects(argv[1], nullptr);
    char line[64];
    while (fgets(line, sizeof line, stdin))
        play_cue(sndDecide, 0);
    stop_sound_effects();
    return 0;
}
