// A window of its own and an OpenGL device set up on it, as the OpenGL
// device's tests use them.
#pragma once

#include <cstring>

#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/kernel/Pool.h"
#include "platform/win/User.h"

namespace gltest {

inline LRESULT EmptyWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// A window of width x height whose procedure does nothing; 0 when none.
inline HWND NewWindow(INT32 width, INT32 height) {
  WNDCLASSA c{};
  c.lpfnWndProc = EmptyWindowProc;
  c.lpszClassName = "gltestwindow";
  RegisterClassA(&c);  // once per process; later calls fail harmlessly
  return CreateWindowExA(0, "gltestwindow", "", 0, 0, 0, width, height, 0, 0, 0, nullptr);
}

// A device block from `pool` with the device's table, InitRender answered
// into `result` for a view of the window's width x height.
inline OpenGLRenderDevice* NewDevice(Pool* pool, HWND window, INT32 width, INT32 height, UINT32* result) {
  auto* d = static_cast<OpenGLRenderDevice*>(pool->vtbl->Alloc(pool, sizeof(OpenGLRenderDevice), 0));
  std::memset(static_cast<void*>(d), 0, sizeof(OpenGLRenderDevice));
  d->vtbl = OpenGLRenderMethods();
  d->refCount = 1;
  const INT32 bounds[4] = {0, 0, width, height};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = width;
  mode.size[1] = height;
  mode.win = window;
  *result = d->Ops()->InitRender(d, bounds, &mode);
  return d;
}

}  // namespace gltest
