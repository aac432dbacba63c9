// SDL 2, opened when the controllers start rather than linked: Debian's libSDL2 brings some
// thirty libraries of its own (sound, Wayland, codecs), whose loading would add milliseconds
// to every start, controllers or not. Included only by the layer's own sources.
#pragma once
#include <SDL2/SDL.h>

#define KW_SDL_FUNCTIONS(X)                                                                        \
    X(SDL_Init)                                                                                    \
    X(SDL_Quit)                                                                                    \
    X(SDL_SetHint)                                                                                 \
    X(SDL_PumpEvents)                                                                              \
    X(SDL_PeepEvents)                                                                              \
    X(SDL_NumJoysticks)                                                                            \
    X(SDL_IsGameController)                                                                        \
    X(SDL_GameControllerOpen)                                                                      \
    X(SDL_GameControllerGetJoystick)                                                               \
    X(SDL_GameControllerClose)                                                                     \
    X(SDL_JoystickOpen)                                                                            \
    X(SDL_JoystickClose)                                                                           \
    X(SDL_JoystickInstanceID)                                                                      \
    X(SDL_JoystickGetDeviceInstanceID)                                                             \
    X(SDL_JoystickName)                                                                            \
    X(SDL_JoystickGetGUID)                                                                         \
    X(SDL_JoystickGetGUIDString)                                                                   \
    X(SDL_JoystickGetSerial)                                                                       \
    X(SDL_JoystickPath)                                                                            \
    X(SDL_JoystickIsVirtual)                                                                       \
    X(SDL_JoystickAttachVirtualEx)                                                                 \
    X(SDL_JoystickDetachVirtual)                                                                   \
    X(SDL_JoystickSetVirtualAxis)                                                                  \
    X(SDL_JoystickSetVirtualButton)                                                                \
    X(SDL_JoystickSetVirtualHat)

namespace layer {
struct SdlApi {
#define KW_SDL_POINTER(f) decltype(&::f) f = nullptr;
    KW_SDL_FUNCTIONS(KW_SDL_POINTER)
#undef KW_SDL_POINTER
};
// SDL's functions, loaded on the first call; null where the library (2.24 or later, for
// SDL_JoystickPath) is not there.
const SdlApi* sdl();
} // namespace layer
