// The sound benchmark's floor: the least a program using SDL_mixer does for one effect after
// silence. Each line on standard input opens the device, plays the WAV given as the argument
// and closes the device once it has ended, as the game's sound thread does; EOF ends it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s WAV\n", argv[0]);
        return 2;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        Mix_OpenAudioDevice(48000, AUDIO_S16SYS, 2, 512, nullptr, 0) != 0) {
        fprintf(stderr, "sound peer: %s\n", SDL_GetError());
        return 1;
    }
    Mix_Chunk* chunk = Mix_LoadWAV(argv[1]);
    Mix_CloseAudio();
    if (!chunk) {
        fprintf(stderr, "sound peer: %s\n", Mix_GetError());
        return 1;
    }
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        if (Mix_OpenAudioDevice(48000, AUDIO_S16SYS, 2, 512, nullptr, 0) != 0)
            return 1;
        Mix_PlayChannel(-1, chunk, 0);
        while (Mix_Playing(-1) > 0)
            SDL_Delay(5);
        Mix_CloseAudio();
    }
    Mix_FreeChunk(chunk);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
}
