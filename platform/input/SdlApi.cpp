/*
 * Resolves SDL's functions by name at run time and keeps the outcome, a failure included, for
 * every later call.
 */
#include "platform/input/SdlApi.h"

#include <dlfcn.h>

const layer::SdlApi* layer::sdl() {
    static const SdlApi* api = []() -> const SdlApi* {
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return nullptr;
        static SdlApi loaded;
// One missing symbol fails the whole table, so a non-null result has every pointer set.
#define KW_SDL_LOAD(f)                                                                             \
    loaded.f = reinterpret_cast<decltype(&::f)>(dlsym(lib, #f));                                   \
    if (!loaded.f)                                                                                 \
        return nullptr;
        KW_SDL_FUNCTIONS(KW_SDL_LOAD)
#undef KW_SDL_LOAD
        return &loaded;
    }();
    return api;
}
