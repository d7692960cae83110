// The DirectDraw stand-in's frame path against OpenGL's, same run, frames
// alternating: a 640 x 480 frame cleared and presented into a window's
// pixels through "ddraw" (viewport Clear of target and z-buffer, then the
// back buffer blitted onto the primary surface) against glClear and
// SwapBuffers on a context of the platform's OpenGL layer drawing into a
// window of the same size; each also against memcpy of the frame's bytes.
// Reported: milliseconds per frame of each and the ratios; goal for the
// stand-in: at most 1.2 times OpenGL's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/win/Direct3D.h"
#include "platform/win/Gl.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"
#include "platform/win/Wgl.h"
#include "platform/win/WindowPlace.h"

namespace {

// Measures two ways of putting a cleared frame on screen, and a plain copy of as many bytes,
// inside one benchmark loop. Both windows and both drawing paths are set up before the loop, so
// none of that is timed. Setup for the first path is a chain of steps guarded by one flag, and the
// loop runs only if that chain and the second path's context both succeeded. Whatever was made is
// released at the end on success and failure alike.
constexpr int32_t kFrameWidth = 640, kFrameHeight = 480;

LRESULT FrameBenchWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

HWND FrameBenchWindow() {
  WNDCLASSA c{};
  c.lpfnWndProc = FrameBenchWindowProc;
  c.lpszClassName = "ddrawframebench";
  RegisterClassA(&c);
  return CreateWindowExA(0, "ddrawframebench", "", 0, 0, 0, kFrameWidth, kFrameHeight, 0, 0, 0, nullptr);
}

// Runs f once and returns the elapsed seconds from a steady clock, which changes to the system
// time cannot disturb.
template <class F>
double Seconds(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DirectDrawClearPresent(benchmark::State& state) {
  HWND ddWindow = FrameBenchWindow(), glWindow = FrameBenchWindow();
  // The stand-in's windowed screen.
  HMODULE module = LoadLibraryA("ddraw");
  auto create = reinterpret_cast<DirectDrawCreateProc>(GetProcAddress(module, "DirectDrawCreate"));
  // Every pointer starts null, so the release loop at the end can tell what was made wherever
  // setup stops.
  IDirectDraw* first = nullptr;
  IDirectDraw4* draw = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface4 *primary = nullptr, *back = nullptr, *zbuffer = nullptr;
  IDirectDrawClipper* clipper = nullptr;
  IDirect3DDevice3* device = nullptr;
  IDirect3DViewport3* viewport = nullptr;
  IDirect3DMaterial3* material = nullptr;
  // Each step is joined with &&, so the first failure skips the rest and no later step calls
  // through a pointer that was never filled.
  bool ok = create && create(nullptr, &first, nullptr) == 0 &&
            first->QueryInterface(&IID_IDirectDraw4, reinterpret_cast<void**>(&draw)) == 0;
  // QueryInterface gave draw a reference of its own, so first can go whether or not the query
  // succeeded.
  if (first) first->Release();
  ok = ok && draw->SetCooperativeLevel(ddWindow, DDSCL_NORMAL) == 0 &&
       draw->QueryInterface(&IID_IDirect3D3, reinterpret_cast<void**>(&d3d)) == 0;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  ok = ok && draw->CreateSurface(&desc, &primary, nullptr) == 0 &&
       draw->CreateClipper(0, &clipper, nullptr) == 0 && clipper->SetHWnd(0, ddWindow) == 0 &&
       primary->SetClipper(clipper) == 0;
  // The same descriptor serves all three surfaces; dwFlags names the fields that count, so it must
  // grow as fields are filled in.
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = kFrameWidth;
  desc.dwHeight = kFrameHeight;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  ok = ok && draw->CreateSurface(&desc, &back, nullptr) == 0;
  // Adding to the flags keeps the width and height, giving the z-buffer the back buffer's size. It
  // is attached before CreateDevice, so the device finds it on its render target.
  desc.dwFlags |= DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
  desc.ddpfPixelFormat = platform::DirectDrawZFormat(24, 0);
  ok = ok && draw->CreateSurface(&desc, &zbuffer, nullptr) == 0 && back->AddAttachedSurface(zbuffer) == 0 &&
       d3d->CreateDevice(&IID_IDirect3DHALDevice, back, &device, nullptr) == 0 &&
       d3d->CreateViewport(&viewport, nullptr) == 0 && device->AddViewport(viewport) == 0;
  // The clip volume starts at x = -1, y = 1 and is 2 wide and 2 high, so x and y both span -1 to
  // 1; z runs from 0 to 1.
  D3DVIEWPORT2 area{sizeof(D3DVIEWPORT2), 0, 0, kFrameWidth, kFrameHeight, -1, 1, 2, 2, 0, 1};
  ok = ok && viewport->SetViewport2(&area) == 0 && device->SetCurrentViewport(viewport) == 0 &&
       d3d->CreateMaterial(&material, nullptr) == 0;
  if (ok) {
    // A viewport clears its target to the diffuse colour of its background material, here the same
    // colour that glClearColor gets below.
    D3DMATERIAL m{};
    m.dwSize = sizeof m;
    m.diffuse = {0.2f, 0.4f, 0.6f, 1.0f};
    m.dwRampSize = 1;
    D3DMATERIALHANDLE h = 0;
    ok = material->SetMaterial(&m) == 0 && material->GetHandle(device, &h) == 0 &&
         viewport->SetBackground(h) == 0;
  }
  // OpenGL's: a context drawing into the second window.
  HDC dc = GetDC(glWindow);
  PIXELFORMATDESCRIPTOR request{};
  request.nSize = sizeof request;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.cColorBits = 32;
  request.cDepthBits = 24;
  const int32_t format = ChoosePixelFormat(dc, &request);
  // A format of 0 means none was found; && binds tighter than ?:, so the context is made only once
  // the format is set.
  HGLRC context = format && SetPixelFormat(dc, format, &request) ? wglCreateContext(dc) : 0;
  if (!ok || !context) {
    state.SkipWithError("no stand-in screen or OpenGL context");
  } else {
    std::vector<uint8_t> from(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4, 7), to(from.size());
    D3DRECT all{0, 0, kFrameWidth, kFrameHeight};
    POINT origin{0, 0};
    // The primary surface is addressed in screen coordinates: a client origin of (100, 50) gives
    // the rectangle (100, 50, 740, 530).
    ClientToScreen(ddWindow, &origin);
    RECT screen{origin.x, origin.y, origin.x + kFrameWidth, origin.y + kFrameHeight};
    double ddSeconds = 0, glSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
      ddSeconds += Seconds([&] {
        viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        primary->Blt(&screen, back, nullptr, DDBLT_WAIT, nullptr);
      });
      glSeconds += Seconds([&] {
        wglMakeCurrent(dc, context);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SwapBuffers(dc);
      });
      copySeconds += Seconds([&] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
      });
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["ddraw_ms"] = 1000.0 * ddSeconds / frames;
    state.counters["opengl_ms"] = 1000.0 * glSeconds / frames;
    state.counters["memcpy_ms"] = 1000.0 * copySeconds / frames;
    // The frame count cancels out, so the ratios use the summed times directly.
    state.counters["ddraw/opengl"] = ddSeconds / glSeconds;
    state.counters["ddraw/memcpy"] = ddSeconds / copySeconds;
    state.counters["opengl/memcpy"] = glSeconds / copySeconds;
  }
  if (context) {
    // The context is made non-current before it is deleted, and its window's DC is released after
    // that.
    wglMakeCurrent(0, 0);
    wglDeleteContext(context);
  }
  ReleaseDC(glWindow, dc);
  // Objects go before the interfaces that created them, draw last, and the library is unloaded
  // only when none of them remains.
  for (IDirectXUnknown* o : std::initializer_list<IDirectXUnknown*>{material, viewport, device, back, zbuffer,
                                                                    primary, clipper, d3d, draw})
    if (o) o->Release();
  if (module) FreeLibrary(module);
  DestroyWindow(ddWindow);
  DestroyWindow(glWindow);
}
// The library picks the iteration count to fill two seconds and may call the function several
// times, repeating setup and cleanup each time.
BENCHMARK(BM_DirectDrawClearPresent)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
