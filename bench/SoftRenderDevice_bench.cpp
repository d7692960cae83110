// The software device's frame copies against plain memory: DisplayRender of
// a whole 640 x 480 frame into a window against memcpy of the same bytes
// (goal at most 1.05); a dirty frame of two 64 x 64 rectangles (ClearDisplay
// and DisplayRender) against filling and copying those rows (goal at most
// 1.5); and ClearDisplay with a tiled 256 x 256 back image against memcpy of
// the frame (goal at most 1.2). Counters: ms per call of both and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BenchHost.h"
#include "BenchRace.h"
#include "core/kernel/exSys.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPortSvc.h"
#include "platform/LowMemory.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"

namespace {

// Times one shared software device three ways, each benchmark handing BenchRace two lambdas: the
// device's calls, and a plain-memory version of the same work. The device, its window and the
// window's GDI device are built on first use and kept for the whole run, so state set by one
// benchmark would carry into the next. Each benchmark therefore sets the update mode it needs, and
// those that mark rectangles or set a back image undo that at the end.
constexpr INT32 kFrameWidth = 640;
constexpr INT32 kFrameHeight = 480;

LRESULT SoftBenchWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// One device and one window for the whole run.
struct SoftBench {
  rnRender* device = nullptr;
  HWND window = 0;
  // Stays null when InitRender fails, although device is already set by then; the benchmarks test
  // this field before using anything else.
  osDevice* windowDevice = nullptr;
  UINT8* windowBits = nullptr;
  INT32 windowRowBytes = 0;
};

// The static's initialiser runs once, on the first call, and the object is never deleted.
SoftBench& TheSoftBench() {
  static SoftBench* made = [] {
    auto* b = new SoftBench;
    BenchHost& h = TheBenchHost();
    CreateSoftwareRenderer(h.host, &b->device);
    // Left, top, right, bottom, as in the other rectangles here.
    const INT32 bounds[4] = {0, 0, kFrameWidth, kFrameHeight};
    rnScreenMode mode{};
    mode.structSize = sizeof mode;
    mode.size[0] = kFrameWidth;
    mode.size[1] = kFrameHeight;
    if (b->device->Ops()->InitRender(b->device, bounds, &mode) != 0) return b;
    WNDCLASSA c{};
    c.lpfnWndProc = SoftBenchWindowProc;
    c.lpszClassName = "SoftRenderBench";
    RegisterClassA(&c);
    b->window =
        CreateWindowExA(0, "SoftRenderBench", "", 0, 0, 0, kFrameWidth, kFrameHeight, 0, 0, 0, nullptr);
    b->windowDevice = CreateGdiDrawDevice(h.pool, GetDC(b->window));
    // The view gives the window's own pixel memory, so the plain copies write to the window that
    // DisplayRender targets.
    platform::WindowPixelsView v{};
    platform::WindowPixels(b->window, &v);
    b->windowBits = v.bits;
    b->windowRowBytes = v.rowBytes;
    const ctColor grey{90, 90, 90, 255};
    b->device->Ops()->SetBackColor(b->device, &grey);
    return b;
  }();
  return *made;
}

rnPort* SoftBenchPort(SoftBench& b) { return SoftRenderDevice::Of(b.device)->framePort; }

void BM_DisplayRenderVsMemcpy(benchmark::State& state) {
  SoftBench& b = TheSoftBench();
  if (!b.windowDevice) {
    state.SkipWithError("no device or window");
    return;
  }
  rnRender* d = b.device;
  d->Ops()->SetUpdateMode(d, 0);
  rnPort* port = SoftBenchPort(b);
  port->vtbl->LockPixels(port);
  const UINT8* frame = port->pixels;
  // Whole rows including any padding: at 2560 bytes a row this is 1,228,800 bytes. Copying them as
  // one block relies on the window's rows having the same pitch.
  const size_t bytes = static_cast<size_t>(port->rowBytes) * kFrameHeight;
  const INT32 shown[4] = {0, 0, kFrameWidth, kFrameHeight};
  BenchRace(
      state, [&] { d->Ops()->DisplayRender(d, b.windowDevice, shown, FALSE, FALSE); },
      [&] { std::memcpy(b.windowBits, frame, bytes); }, "DisplayRender_ms", "memcpy_ms");
}
BENCHMARK(BM_DisplayRenderVsMemcpy)->UseManualTime();

void BM_DirtyFrameVsFillAndCopy(benchmark::State& state) {
  SoftBench& b = TheSoftBench();
  if (!b.windowDevice) {
    state.SkipWithError("no device or window");
    return;
  }
  rnRender* d = b.device;
  d->Ops()->SetUpdateMode(d, 1);
  const INT32 rects[2][4] = {{64, 64, 128, 128}, {320, 200, 384, 264}};
  // Marked once, before the race, so the cost of InvalRect stays out of the timing and every pass
  // works on the same two rectangles.
  for (const auto& r : rects) d->Ops()->InvalRect(d, r);
  rnPort* port = SoftBenchPort(b);
  port->vtbl->LockPixels(port);
  UINT8* frame = port->pixels;
  const INT32 rowBytes = port->rowBytes;
  const UINT32 background = static_cast<UINT32>(port->reserved1);
  const INT32 shown[4] = {0, 0, kFrameWidth, kFrameHeight};
  BenchRace(
      state,
      [&] {
        d->Ops()->ClearDisplay(d);
        d->Ops()->DisplayRender(d, b.windowDevice, shown, FALSE, FALSE);
      },
      [&] {
        for (const auto& r : rects) {
          for (INT32 y = r[1]; y < r[3]; ++y) {
            // The row offset is in bytes and is added before the cast; r[0] is in pixels and is
            // added after it. At 2560 bytes a row, y = 200 and r[0] = 320 give 512,000 + 1,280
            // bytes.
            UINT32* row = reinterpret_cast<UINT32*>(frame + y * rowBytes) + r[0];
            std::fill(row, row + (r[2] - r[0]), background);
            // The window has its own pitch, and here the column is scaled to bytes by hand: 64
            // pixels copy 256 bytes.
            std::memcpy(b.windowBits + y * b.windowRowBytes + 4 * r[0], row,
                        4 * static_cast<size_t>(r[2] - r[0]));
          }
        }
      },
      "DirtyFrame_ms", "fillCopy_ms");
  // Closes the update begun by the InvalRect calls before mode 0 is put back for the next user of
  // the device.
  d->Ops()->EndUpdate(d);
  d->Ops()->SetUpdateMode(d, 0);
}
BENCHMARK(BM_DirtyFrameVsFillAndCopy)->UseManualTime();

void BM_TiledClearVsMemcpy(benchmark::State& state) {
  SoftBench& b = TheSoftBench();
  if (!b.windowDevice) {
    state.SkipWithError("no device or window");
    return;
  }
  rnRender* d = b.device;
  d->Ops()->SetUpdateMode(d, 0);
  BenchHost& h = TheBenchHost();
  rnPortSvc* ports = h.host->GetRnPort();
  const INT32 size[4] = {0, 0, 256, 256};
  rnPort* image = ports->Ops()->CreatePort(ports, h.pool, size, 4, 0, nullptr);
  d->Ops()->SetBackImage(d, image);
  // Neither offset is a multiple of 256, so tile edges miss the frame's edges and rows need
  // partial tiles: shifted right by 37, a row splits into 37 + 256 + 256 + 91 = 640 pixels.
  const INT32 offset[2] = {37, 11};
  d->Ops()->SetBackImageOffset(d, offset);
  rnPort* port = SoftBenchPort(b);
  port->vtbl->LockPixels(port);
  const size_t bytes = static_cast<size_t>(port->rowBytes) * kFrameHeight;
  std::vector<UINT8> source(bytes, 7);
  BenchRace(
      state, [&] { d->Ops()->ClearDisplay(d); },
      [&] { std::memcpy(port->pixels.get(), source.data(), bytes); }, "TiledClear_ms", "memcpy_ms");
  // The device lets go of the image before the reference from CreatePort is released, so it is not
  // left pointing at a released port.
  d->Ops()->SetBackImage(d, nullptr);
  image->vtbl->Release(image);
}
BENCHMARK(BM_TiledClearVsMemcpy)->UseManualTime();

}  // namespace
