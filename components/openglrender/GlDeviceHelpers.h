// Small pieces the OpenGL device's sources share: making the device's
// context current and the power-of-two sizes of textures.
#pragma once

#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"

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

// The host the device was set up for, else the host of its pool.
inline spInstance* GlHostOf(OpenGLRenderDevice* self) {
  if (self->host) return self->host;
  return HostOfPool(PoolOf(self));
}

// The host's due timers (frames and every poly list let them run).
inline void GlRunTimers(OpenGLRenderDevice* self) {
  spInstance* host = GlHostOf(self);
  if (taskSvc* tasks = host ? host->GetTask() : nullptr) tasks->Ops()->RunTimers(tasks);
}

// The 2-D projection the overlays and the device's screen-space vertices
// are drawn with: x from 0 at the left, y from 0 at the bottom, in pixels,
// the depth 0..1 of a vertex in front of 1.
inline void GlSetOverlayProjection(OpenGLRenderDevice* self) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, self->width, 0.0, self->height, 1.0, -1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, self->width, self->height);
  glDepthRange(0.0, 1.0);
}
