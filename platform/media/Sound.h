// Short sound effects by name on the desktop's sound output: played by the sound server from
// its sample cache where it has one, else through an output opened only while something plays
// and closed again when all is quiet. Without a sound device every call here does nothing, at
// once.
#pragma once
#include "platform/support/SupportDefs.h"

class BWindow;

// Loads every "<name>.wav" of the folder and starts the sound system on a thread of its own
// once the window has shown its first frame, so neither the start nor a slow sound server
// holds up the window. Calls before then are dropped. Once per process; later calls do
// nothing.
void start_sound_effects(const char* folder, BWindow* firstShown);

// Plays the named effect over whatever plays now and returns at once. An unknown name, mute
// or volume 0 plays nothing.
void play_sound_effect(const char* name);
// The same at the given volume (0-100), mute or not: a sample of a volume being chosen.
void play_sound_sample(const char* name, int32 volume);

// The loudness of what is played from now on, 0-100 (70 unless set), and the mute.
void set_sound_volume(int32 volume);
int32 sound_volume();
void set_sound_muted(bool muted);
bool sound_muted();

// True once an output could be opened (for the record; nothing depends on it).
bool sound_output_seen();

// Stops what plays and ends the sound thread; waits for it at most a second, so a hung
// sound server cannot hold up the end of the program.
void stop_sound_effects();
