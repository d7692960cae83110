// The output view in a 600 x 400 view. Printing: 10,000 prints of
// 80-character lines, each painted at once (the pixels move up a row and
// the new line is drawn), against a peer doing per line what the paint
// must: moving the pixels up one row with memmove, clearing the strip and
// one TextOutA of the line in Courier 9 through the GDI stand-in. Goal: at
// most 1.5. Repainting: a full repaint of a ring holding about 5,000 short
// lines against one holding only the visible lines. Goal: at most 1.2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchRace.h"
#include "ToolBench.h"
#include "framework/WindowAtoms.h"
#include "framework/frOutputView.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/Atoms.h"
#include "platform/win/Gdi.h"
#include "platform/win/WindowMessages.h"
#include "revuriz/Startup.h"
#include "tests/revuriz/RecordingWindow.h"

namespace {

constexpr INT32 kOutvBenchWidth = 600;
constexpr INT32 kOutvBenchHeight = 400;
constexpr int kOutvBenchPrints = 10000;
constexpr int kOutvBenchRepaints = 200;

// The tool's host and a document window holding the views under test, as
// many side by side as asked.
struct OutvBenchWorld {
  explicit OutvBenchWorld(INT32 views) {
    osWinSvcFull* svc = tool.svc;
    const INT32 rect[4] = {0, 0, views * kOutvBenchWidth, kOutvBenchHeight};
    doc = new RecordingWindow(nullptr, frRect{0, 0, views * kOutvBenchWidth, kOutvBenchHeight},
                              MakeTag("Odoc"));
    svc->Ops()->CreatePlatformWindow(svc, doc, nullptr, rect, osKindDocument, 0, "Output");
  }
  ~OutvBenchWorld() { doc->Destroy(1); }
  frOutputView* NewView(INT32 left = 0) {
    return new frOutputView(doc, frRect{left, 0, left + kOutvBenchWidth, kOutvBenchHeight}, 0);
  }

  ToolBenchStart tool;
  RecordingWindow* doc = nullptr;
};

// Line i: 80 characters that change from line to line.
std::string OutvBenchLine(int i) {
  std::string line(80, ' ');
  for (size_t k = 0; k < line.size(); ++k)
    line[k] = static_cast<char>('!' + (i + static_cast<int>(k) * 7) % 90);
  return line;
}

void BM_OutputViewPrints(benchmark::State& state) {
  OutvBenchWorld world(1);
  std::vector<std::string> lines;
  for (int i = 0; i < 64; ++i) lines.push_back(OutvBenchLine(i) + "\n");

  // The peer: a 600 x 400 top-down DIB in a memory context, Courier 9.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kOutvBenchWidth;
  info.bmiHeader.biHeight = -kOutvBenchHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(0);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT font = CreateFontA(-(9 * 96) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Courier");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextAlign(dc, TA_BASELINE);
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const INT32 row = metrics.tmAscent + metrics.tmDescent;
  auto* pixels = static_cast<UINT32*>(bits);
  const size_t rowBytes = sizeof(UINT32) * kOutvBenchWidth;

  BenchRace(
      state,
      [&] {
        frOutputView* view = world.NewView();
        for (int i = 0; i < kOutvBenchPrints; ++i)
          view->Print(lines[static_cast<size_t>(i) % lines.size()].c_str());
        view->Destroy(1);
      },
      [&] {
        for (int i = 0; i < kOutvBenchPrints; ++i) {
          std::memmove(pixels, pixels + static_cast<size_t>(row) * kOutvBenchWidth,
                       rowBytes * static_cast<size_t>(kOutvBenchHeight - row));
          std::memset(pixels + static_cast<size_t>(kOutvBenchHeight - row) * kOutvBenchWidth, 0xFF,
                      rowBytes * static_cast<size_t>(row));
          const std::string& line = lines[static_cast<size_t>(i) % lines.size()];
          TextOutA(dc, 2, kOutvBenchHeight - 2 - metrics.tmDescent, line.c_str(),
                   static_cast<int32_t>(line.size()) - 1);
        }
        benchmark::DoNotOptimize(pixels);
      },
      "view_ms", "peer_ms");

  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(BM_OutputViewPrints)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OutputViewRepaint(benchmark::State& state) {
  OutvBenchWorld world(2);
  // About 5,000 lines of one character fill the ring.
  frOutputView* full = world.NewView();
  for (int i = 0; i < 6000; ++i) full->Print(i % 2 ? "x\n" : "y\n");
  // The same visible lines in a new view: above them only its empty start
  // lines, which lie above the visible area and are never walked.
  frOutputView* visible = world.NewView(kOutvBenchWidth);
  const int shown = kOutvBenchHeight / visible->RowHeight() + 1;
  for (int i = 6000 - shown; i < 6000; ++i) visible->Print(i % 2 ? "x\n" : "y\n");
  state.counters["lines_full"] = full->LineCount();
  state.counters["lines_visible"] = visible->LineCount();
  const HWND window = world.doc->platformWindow->window;
  BenchRace(
      state,
      [&] {
        for (int i = 0; i < kOutvBenchRepaints; ++i) {
          full->Refresh();
          UpdateWindow(window);
        }
      },
      [&] {
        for (int i = 0; i < kOutvBenchRepaints; ++i) {
          visible->Refresh();
          UpdateWindow(window);
        }
      },
      "full_ring_ms", "visible_only_ms");
  full->Destroy(1);
  visible->Destroy(1);
}
BENCHMARK(BM_OutputViewRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
