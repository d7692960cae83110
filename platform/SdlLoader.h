// SDL2, loaded when the presenter or the real-time sound sink first starts
// it: the library and what it brings along (the X and Wayland clients, the
// sound servers' clients and their codecs, some forty libraries) cost a
// program that shows no window and plays no sound a good part of its
// start-up, so nothing links to it and every function the platform calls is
// looked up once into SdlCalls. Inside the platform library only; the
// presenter, the sound sink and SdlStart.cpp include this header (it
// brings SDL's headers along).
#pragma once

#include <SDL.h>

namespace platform {

// Every function the platform calls: its name is also the name of its
// entry in SdlCalls.
// clang-format off
#define KEMRA_SDL_CALLS(CALL)          \
  CALL(SDL_CloseAudioDevice)           \
  CALL(SDL_ConvertPixels)              \
  CALL(SDL_CreateWindow)               \
  CALL(SDL_Delay)                      \
  CALL(SDL_DestroyWindow)              \
  CALL(SDL_free)                       \
  CALL(SDL_GetClipboardText)           \
  CALL(SDL_GetCurrentVideoDriver)      \
  CALL(SDL_GetError)                   \
  CALL(SDL_getenv)                     \
  CALL(SDL_GetGlobalMouseState)        \
  CALL(SDL_GetModState)                \
  CALL(SDL_GetWindowID)                \
  CALL(SDL_GetWindowPosition)          \
  CALL(SDL_GetWindowSurface)           \
  CALL(SDL_GetWindowTitle)             \
  CALL(SDL_HasEvents)                  \
  CALL(SDL_InitSubSystem)              \
  CALL(SDL_LockSurface)                \
  CALL(SDL_OpenAudioDevice)            \
  CALL(SDL_PauseAudioDevice)           \
  CALL(SDL_PollEvent)                  \
  CALL(SDL_PumpEvents)                 \
  CALL(SDL_Quit)                       \
  CALL(SDL_QuitSubSystem)              \
  CALL(SDL_SetClipboardText)           \
  CALL(SDL_SetHint)                    \
  CALL(SDL_SetWindowInputFocus)        \
  CALL(SDL_SetWindowPosition)          \
  CALL(SDL_SetWindowSize)              \
  CALL(SDL_SetWindowTitle)             \
  CALL(SDL_UnlockSurface)              \
  CALL(SDL_UpdateWindowSurfaceRects)
// clang-format on

// The entry points, typed as SDL's headers declare them (decltype names the
// function without referring to its symbol, so nothing links to it).
struct SdlCalls {
#define KEMRA_SDL_ENTRY(name) decltype(&::name) name = nullptr;
  KEMRA_SDL_CALLS(KEMRA_SDL_ENTRY)
#undef KEMRA_SDL_ENTRY
};

// Opens the library and looks its functions up, once per process (it is
// never closed); null when it cannot be loaded or lacks a function, the
// reason then in SdlLoadFailure. SdlStart loads it before it starts a part,
// so code that runs only on a started part uses SdlLib() alone.
const SdlCalls* LoadSdl();
const char* SdlLoadFailure();
// The loaded calls; only where SdlStart has succeeded.
inline const SdlCalls& SdlLib() { return *LoadSdl(); }

}  // namespace platform
