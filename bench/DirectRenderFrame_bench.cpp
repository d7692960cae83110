// The frame path of the hardware components: a 640 x 480 frame cleared and
// presented through `directrender` (the viewport's clear, then the blit of
// the back buffer into the window's pixels) against one cleared and shown
// through `openglrender` (glClear, then SwapBuffers), both loaded from the
// components folder of the build onto one host, frames alternating so both
// see the same machine; and each against a memcpy of the frame's bytes in
// the same run. Reported: microseconds a frame of each, the ratio direct /
// OpenGL (goal: at most 1.2) and each one's ratio to the memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/kernel/spInstance.h"
#include "core/net/IKemraComponent.h"
#include "core/render/rnRender.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"
#include "support/ReferenceScene.h"

namespace {

constexpr INT32 kFrameWidth = 640, kFrameHeight = 480;

LRESULT FrameBenchWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

HWND FrameBenchWindow() {
  WNDCLASSA c{};
  c.lpfnWndProc = FrameBenchWindowProc;
  c.lpszClassName = "framebenchwindow";
  RegisterClassA(&c);
  return CreateWindowExA(0, "framebenchwindow", "", 0, 0, 0, kFrameWidth, kFrameHeight, 0, 0, 0, nullptr);
}

// A device of the library in the components folder, set up on the window.
rnRender* LoadDevice(spInstance* host, const char* file, HWND window, HMODULE* module) {
  *module = LoadLibraryA(
      platform::EnginePath((std::filesystem::path(KEMRA_BENCH_COMPONENTS_FOLDER) / file).c_str()).c_str());
  if (!*module) return nullptr;
  auto create = reinterpret_cast<KemraCreateComponentFunc>(GetProcAddress(*module, "KemraCreateComponent"));
  void* slot = nullptr;
  if (!create || create(host, &slot) != 0 || !slot) return nullptr;
  auto* device = static_cast<rnRender*>(slot);
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = kFrameWidth;
  mode.size[1] = kFrameHeight;
  mode.win = window;
  mode.hardware = 1;
  const INT32 bounds[4] = {0, 0, kFrameWidth, kFrameHeight};
  if (device->Ops()->InitRender(device, bounds, &mode) != 0) {
    device->vtbl->Release(device);
    return nullptr;
  }
  const ctColor back{40, 80, 120, 0};
  device->Ops()->SetBackColor(device, &back);
  return device;
}

double FrameSeconds(rnRender* device) {
  const INT32 bounds[4] = {0, 0, kFrameWidth, kFrameHeight};
  const auto t0 = std::chrono::steady_clock::now();
  device->Ops()->ClearDisplay(device);
  device->Ops()->DisplayRender(device, nullptr, bounds, TRUE, FALSE);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double CopySeconds(std::vector<UINT8>& to, const std::vector<UINT8>& from) {
  const auto t0 = std::chrono::steady_clock::now();
  std::memcpy(to.data(), from.data(), to.size());
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ClearAndPresent640x480(benchmark::State& state) {
  double directSeconds = 0, openglSeconds = 0, copySeconds = 0;
  bool loaded = false;
  platform::RunOnLowStack([&] {
    static spInstance* host = ReferenceScene::NewHost();
    HWND directWindow = FrameBenchWindow(), openglWindow = FrameBenchWindow();
    HMODULE directModule = 0, openglModule = 0;
    rnRender* direct = LoadDevice(host, "directrender.dll", directWindow, &directModule);
    rnRender* opengl = LoadDevice(host, "openglrender.dll", openglWindow, &openglModule);
    std::vector<UINT8> from(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4, 0x5A), to(from.size());
    if (direct && opengl) {
      loaded = true;
      FrameSeconds(direct);
      FrameSeconds(opengl);
      for (auto _ : state) {
        directSeconds += FrameSeconds(direct);
        openglSeconds += FrameSeconds(opengl);
        copySeconds += CopySeconds(to, from);
      }
    }
    for (rnRender* d : {direct, opengl})
      if (d) d->vtbl->Release(d);
    for (HMODULE m : {directModule, openglModule})
      if (m) FreeLibrary(m);
    DestroyWindow(directWindow);
    DestroyWindow(openglWindow);
    return 0;
  });
  if (!loaded) {
    state.SkipWithError("a hardware component did not set up");
    return;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["directrender_us"] = directSeconds / frames * 1e6;
  state.counters["openglrender_us"] = openglSeconds / frames * 1e6;
  state.counters["memcpy_us"] = copySeconds / frames * 1e6;
  state.counters["direct_over_opengl"] = openglSeconds > 0 ? directSeconds / openglSeconds : 0;
  state.counters["direct_over_memcpy"] = copySeconds > 0 ? directSeconds / copySeconds : 0;
  state.counters["opengl_over_memcpy"] = copySeconds > 0 ? openglSeconds / copySeconds : 0;
}
BENCHMARK(BM_ClearAndPresent640x480)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
