// What the OpenGL calls (Gl.cpp) and the contexts (Wgl.cpp) share inside the
// platform library.
#pragma once

#include <vector>

#include "platform/win/Wgl.h"

namespace platform {

// An entry point of the current OpenGL library (through EGL), or of GLU.
void* GlEntry(const char* name);
void* GluEntry(const char* name);
// Records a call made through an entry point wglGetProcAddress handed out.
void GlRecordNamed(const char* name, const std::vector<double>& args);
// The extension string less the hidden names; the text lives until the
// next call on the same thread.
const char* WglFilterExtensions(const char* extensions);
// Whether `context` is current on this thread on `dc`, and EGL's current
// context is still its own (code outside the platform's contexts may have
// made another current since).
bool WglStillCurrent(HGLRC context, HDC dc);

}  // namespace platform
