// Scrolling a view: 1,000 wheel steps (one notch each, 10 pixels) through
// the window-system service's OnScroll in a 1024 x 768 document window whose
// view paints the strip each step uncovers, against a plain loop that moves
// the same rows of a pixel buffer with memmove and fills the same strip.
// Goal: at most 1.3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BenchRace.h"
#include "ToolBench.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/WindowAtoms.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/Atoms.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "revuriz/Startup.h"
#include "tests/revuriz/RecordingWindow.h"

namespace {

constexpr int kScrollSteps = 1000;
constexpr INT32 kScrollStep = 10;
constexpr INT32 kDocWidth = 1024;
constexpr INT32 kDocHeight = 768;

ctColor ScrollRowColor(INT32 row) {
  return ctColor{static_cast<UINT8>(row * 7), static_cast<UINT8>(row * 13), static_cast<UINT8>(row), 0};
}

// A view that paints the content rows it has not painted yet: after a
// scroll, the strip the scroll uncovered.
struct ScrollBenchView : RecordingWindow {
  ScrollBenchView(frLink* parent, const frRect& bounds) : RecordingWindow(parent, bounds, MakeTag("Sbnc")) {}
  void Draw() override {
    osPlatformWindow* r = platformWindow;
    if (!r) return;
    const frPoint o = GetOrigin();
    const INT32 to = o.y + GetLocalRect().bottom;
    const INT32 from = std::max(o.y, drawnTo);
    if (from >= to) return;
    osDevice* previous = nullptr;
    osDevice* port = r->vtbl->BeginDraw(r, &previous);
    for (INT32 row = from; row < to; ++row) {
      const INT32 line[4] = {0, row, GetLocalRect().right - 1, row};
      const ctColor c = ScrollRowColor(row);
      osDevice::PaintRect(port, line, &c);
    }
    r->vtbl->EndDraw(r, previous);
    drawnTo = to;
  }
  INT32 drawnTo = 0;
};

ScrollBenchView* g_scrollBenchView = nullptr;

void BM_ScrollWheelSteps(benchmark::State& state) {
  ToolBenchStart tool;
  osWinSvcFull* svc = tool.svc;

  const INT32 docRect[4] = {0, 0, kDocWidth, kDocHeight};
  auto* doc = new RecordingWindow(nullptr, frRect{0, 0, kDocWidth, kDocHeight}, MakeTag("Sdoc"));
  svc->Ops()->CreatePlatformWindow(svc, doc, nullptr, docRect, osKindDocument, 0, "Scroll");
  auto* view = new ScrollBenchView(doc, frRect{0, 0, kDocWidth, kDocHeight});
  svc->Ops()->CreatePlatformWindow(svc, view, doc->platformWindow, docRect, osKindAttached, osFlagVScroll,
                                   nullptr);
  g_scrollBenchView = view;
  const osWindowCalls saved = osWinSvcWindowCalls();
  osWindowCalls calls = saved;
  calls.activeWindow = [](frWindow*) -> frWindow* { return g_scrollBenchView; };
  osWinSvcSetWindowCalls(&calls);
  view->scrollStep = kScrollStep;
  osPlatformWindow* record = view->platformWindow;
  const INT32 content = kScrollStep * kScrollSteps * 64 + kDocHeight;
  record->vtbl->SetScrollRange(record, TRUE, content, kDocHeight, 0);
  const HWND window = doc->platformWindow->window;
  UpdateWindow(window);

  // The plain peer's pixels and the part that scrolls: the view less one
  // pixel around and the vertical bar.
  std::vector<UINT32> pixels(static_cast<size_t>(kDocWidth) * kDocHeight);
  const INT32 left = 1, top = 1, right = kDocWidth - 1 - (GetSystemMetrics(SM_CXVSCROLL) - 1),
              bottom = kDocHeight - 1;
  INT32 plainOrigin = 0;

  MSG wheel{};
  wheel.hwnd = window;
  wheel.message = WM_MOUSEWHEEL;
  wheel.wParam = static_cast<WPARAM>(static_cast<UINT32>(-WHEEL_DELTA) << 16);
  BenchRace(
      state,
      [&] {
        for (int i = 0; i < kScrollSteps; ++i) {
          osWinSvcOnScroll(svc, &wheel);
          UpdateWindow(window);
        }
      },
      [&] {
        for (int i = 0; i < kScrollSteps; ++i) {
          for (INT32 y = top; y < bottom - kScrollStep; ++y)
            std::memmove(&pixels[static_cast<size_t>(y) * kDocWidth + left],
                         &pixels[static_cast<size_t>(y + kScrollStep) * kDocWidth + left],
                         sizeof(UINT32) * static_cast<size_t>(right - left));
          plainOrigin += kScrollStep;
          for (INT32 y = bottom - kScrollStep; y < bottom; ++y) {
            const ctColor c = ScrollRowColor(plainOrigin + y);
            const UINT32 px = static_cast<UINT32>(c.red) << 16 | static_cast<UINT32>(c.green) << 8 | c.blue;
            std::fill_n(&pixels[static_cast<size_t>(y) * kDocWidth + left], right - left, px);
          }
        }
        benchmark::DoNotOptimize(pixels.data());
      },
      "scroll_ms", "plain_ms");

  osWinSvcSetWindowCalls(&saved);
  g_scrollBenchView = nullptr;
  doc->Destroy(1);
}
BENCHMARK(BM_ScrollWheelSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
