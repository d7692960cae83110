// EGL, loaded when the first rendering context asks for its display: libEGL
// and the dispatch library it brings cost every program that never draws
// with OpenGL a part of its start-up, so nothing links to it and the few
// functions the context layer calls are looked up once into EglCalls (the
// OpenGL functions themselves come through eglGetProcAddress). Inside the
// platform library only: Gl.cpp, Wgl.cpp and EglLoader.cpp include this
// header (it brings EGL's headers along).
#pragma once

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace platform {

// Every EGL function the platform calls: its name is also the name of its
// entry in EglCalls.
// clang-format off
#define KEMRA_EGL_CALLS(CALL)  \
  CALL(eglBindAPI)             \
  CALL(eglCreateContext)       \
  CALL(eglDestroyContext)      \
  CALL(eglGetCurrentContext)   \
  CALL(eglGetProcAddress)      \
  CALL(eglInitialize)          \
  CALL(eglMakeCurrent)
// clang-format on

struct EglCalls {
#define KEMRA_EGL_ENTRY(name) decltype(&::name) name = nullptr;
  KEMRA_EGL_CALLS(KEMRA_EGL_ENTRY)
#undef KEMRA_EGL_ENTRY
};

// Opens the library and looks its functions up, once per process (it is
// never closed); null when it cannot be loaded or lacks a function, the
// reason then in EglLoadFailure.
const EglCalls* LoadEgl();
const char* EglLoadFailure();
// The loaded calls; only where LoadEgl has succeeded (a display exists).
inline const EglCalls& EglLib() { return *LoadEgl(); }
// eglGetProcAddress(name) when the library loads, else null.
inline void* EglProcAddress(const char* name) {
  const EglCalls* egl = LoadEgl();
  return egl ? reinterpret_cast<void*>(egl->eglGetProcAddress(name)) : nullptr;
}

}  // namespace platform
