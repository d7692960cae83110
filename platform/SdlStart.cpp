// SDL start-up shared by the presenter and the audio sink: one count per
// part under one lock, the hints set before the first start.
#include "platform/SdlStart.h"

#include <mutex>

#include "platform/SdlLoader.h"

namespace platform {
namespace {

struct SdlState {
  std::mutex lock;
  int32_t uses[2] = {0, 0};  // by part
  std::string error;
};

SdlState& Sdl() {
  static SdlState state;
  return state;
}

Uint32 SubsystemOf(SdlPart part) { return part == SdlPart::kVideo ? SDL_INIT_VIDEO : SDL_INIT_AUDIO; }

}  // namespace

bool SdlStart(SdlPart part) {
  SdlState& s = Sdl();
  std::lock_guard<std::mutex> g(s.lock);
  int32_t& uses = s.uses[static_cast<int>(part)];
  if (uses > 0) {
    ++uses;
    return true;
  }
  // The library itself is loaded at the first start.
  if (!LoadSdl()) {
    s.error = SdlLoadFailure();
    return false;
  }
  // An interrupt or termination signal becomes SDL's quit event only where
  // someone reads the events: with the presenter, which closes its windows
  // on it, so a program ended from its terminal ends through its own path.
  // The sound sink alone leaves the program's signal handling as it is
  // (SDL installs its handlers when its events start, with the first part).
  SdlLib().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, part == SdlPart::kVideo ? "0" : "1");
  // Window surfaces are plain X framebuffers, never an OpenGL texture: the
  // engine's own OpenGL contexts (EGL) are made current on the same thread,
  // and a thread with an EGL context current cannot make a GLX one current.
  SdlLib().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Closing the last window is a close, not a quit as well; a click on a
  // window that is not in front reaches it, as on the engine's original
  // desktop.
  SdlLib().SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SdlLib().SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SdlLib().SDL_InitSubSystem(SubsystemOf(part)) != 0) {
    s.error = SdlLib().SDL_GetError();
    if (s.uses[0] == 0 && s.uses[1] == 0) SdlLib().SDL_Quit();
    return false;
  }
  uses = 1;
  return true;
}

void SdlStop(SdlPart part) {
  SdlState& s = Sdl();
  std::lock_guard<std::mutex> g(s.lock);
  int32_t& uses = s.uses[static_cast<int>(part)];
  if (uses == 0 || --uses > 0) return;
  SdlLib().SDL_QuitSubSystem(SubsystemOf(part));
  if (s.uses[0] == 0 && s.uses[1] == 0) SdlLib().SDL_Quit();
}

std::string SdlStartError() {
  SdlState& s = Sdl();
  std::lock_guard<std::mutex> g(s.lock);
  return s.error;
}

}  // namespace platform
