// Small pieces the OpenGL device's sources share: making the device's
// context current and the power-of-two sizes of textures.
#pragma once

#include "components/openglrender/OpenGLRenderDevice.h"

// The device's context made current on this thread when another one is;
// FALSE without a context or when it cannot be made current.
inline BOOL GlMakeCurrent(OpenGLRenderDevice* self) {
  if (!self->context) return FALSE;
  if (wglGetCurrentContext() == self->context && wglGetCurrentDC() == self->dc) return TRUE;
  return wglMakeCurrent(self->dc, self->context) ? TRUE : FALSE;
}

// The next power of two not below n (n itself when it is one), at most 2^30.
inline INT32 GlNextPowerOfTwo(INT32 n) {
  INT32 p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}
