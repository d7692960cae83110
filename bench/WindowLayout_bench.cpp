// Resizing a document window: 1,000 Move steps of a document window that
// holds 200 anchored panes on three levels (attached windows, every fourth
// with both scroll bars), against a plain loop that computes the same
// rectangles on plain structures by the same anchor rule and places the
// same native windows (the document and the panes' scroll-bar controls)
// with SetWindowPos. Goal: at most 1.3.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "BenchRace.h"
#include "ToolBench.h"
#include "framework/WindowAtoms.h"
#include "framework/frFrameWindow.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/Atoms.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "revuriz/AuthApp.h"
#include "revuriz/Startup.h"

namespace {

constexpr int kLayoutSteps = 1000;
constexpr INT32 kLayoutDocWidth = 800;
constexpr INT32 kLayoutDocHeight = 600;

// The anchor sets the panes take in turn: stretching both ways, fixed at
// the top left, following the right edge, following the bottom edge,
// stretching across only.
constexpr INT32 kLayoutAnchors[] = {
    kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom,
    kAnchorLeft | kAnchorTop,
    kAnchorTop | kAnchorRight,
    kAnchorLeft | kAnchorBottom,
    kAnchorLeft | kAnchorTop | kAnchorRight,
};

// One pane as the plain loop keeps it.
struct LayoutPlainPane {
  INT32 parent;  // index of the parent pane, -1 for the document
  INT32 anchors;
  frRect r;                // in the parent's coordinates
  frRect d;                // this step's change of left, top, right, bottom
  INT32 nativeX, nativeY;  // the top-left corner in the document's client area
  HWND hScroll, vScroll;
};

// The panes in creation order (parents first): 8 in the document (4 x 2),
// 4 in each of those (2 x 2), 5 in each of those (a row): 200 in all.
std::vector<LayoutPlainPane> LayoutPanes() {
  std::vector<LayoutPlainPane> panes;
  INT32 n = 0;
  auto add = [&](INT32 parent, const frRect& r) {
    LayoutPlainPane p{};
    p.parent = parent;
    p.anchors = kLayoutAnchors[n % 5];
    p.r = r;
    panes.push_back(p);
    ++n;
    return static_cast<INT32>(panes.size()) - 1;
  };
  for (INT32 i = 0; i < 8; ++i) {
    const INT32 x = (i % 4) * 200, y = (i / 4) * 300;
    const INT32 a = add(-1, frRect{x + 2, y + 2, x + 198, y + 298});
    for (INT32 j = 0; j < 4; ++j) {
      const INT32 bx = (j % 2) * 96 + 2, by = (j / 2) * 146 + 2;
      const INT32 b = add(a, frRect{bx, by, bx + 92, by + 142});
      for (INT32 k = 0; k < 5; ++k) add(b, frRect{2 + k * 18, 4 + k * 20, 18 + k * 18, 40 + k * 20});
    }
  }
  return panes;
}

// The view's anchor rule on plain rectangles.
frRect LayoutFollow(const frRect& r, INT32 anchors, const frRect& d) {
  if (!(anchors & kAnchorBits)) return r;
  const INT32 dx = d.right - d.left, dy = d.bottom - d.top;
  frRect b = r;
  if (!(anchors & kAnchorLeft)) b.left += dx;
  if (anchors & kAnchorRight) b.right += dx;
  if (!(anchors & kAnchorTop)) b.top += dy;
  if (anchors & kAnchorBottom) b.bottom += dy;
  return b;
}

// The size of step i: the document grows and shrinks by up to 60 pixels.
frRect LayoutStepRect(int i) {
  const INT32 d = (i % 120) < 60 ? (i % 60) : 60 - (i % 60);
  return frRect{0, 0, kLayoutDocWidth + d, kLayoutDocHeight + d / 2};
}

void BM_WindowLayoutMoveSteps(benchmark::State& state) {
  ToolBenchStart tool;
  AuthApp* app = tool.app;
  osWinSvcFull* svc = tool.svc;

  // The engine's document and panes.
  auto* doc = new frWindow(app->GetFrameWindow());
  doc->SetBounds(frRect{0, 0, kLayoutDocWidth, kLayoutDocHeight});
  const INT32 docRect[4] = {0, 0, kLayoutDocWidth, kLayoutDocHeight};
  svc->Ops()->CreatePlatformWindow(svc, doc, svc->frameRecord, docRect, osKindDocument, osFlagResizable,
                                   "Layout");
  std::vector<LayoutPlainPane> plain = LayoutPanes();
  std::vector<frWindow*> panes;
  for (size_t i = 0; i < plain.size(); ++i) {
    LayoutPlainPane& p = plain[i];
    frWindow* parent = p.parent < 0 ? doc : panes[static_cast<size_t>(p.parent)];
    const INT32 flags = i % 4 == 3 ? kWinVScroll | kWinHScroll : 0;
    auto* w = new frWindow(parent, p.r, flags);
    w->SetFlags(kViewEnabled | p.anchors);
    if (flags) w->SetContentSize(1000, 1000);
    panes.push_back(w);
  }

  // The plain side places the panes' own scroll-bar controls, and a twin
  // of the document's native window (the document's own would tell the
  // service, which moves the engine's panes).
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "KemraBenchLayout";
  RegisterClassA(&wc);
  const HWND mdiClient = GetParent(doc->platformWindow->window);
  const HWND plainDoc = CreateWindowExA(0, "KemraBenchLayout", "Plain", WS_CHILD | WS_VISIBLE, 0, 0,
                                        kLayoutDocWidth, kLayoutDocHeight, mdiClient, 0, 0, nullptr);
  for (size_t i = 0; i < plain.size(); ++i) {
    plain[i].hScroll = panes[i]->platformWindow->hScroll;
    plain[i].vScroll = panes[i]->platformWindow->vScroll;
  }
  const INT32 barW = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
  frRect plainDocRect{0, 0, kLayoutDocWidth, kLayoutDocHeight};

  int engineStep = 0, plainStep = 0;
  BenchRace(
      state,
      [&] {
        for (int i = 0; i < kLayoutSteps; ++i) doc->Move(LayoutStepRect(engineStep++));
      },
      [&] {
        for (int i = 0; i < kLayoutSteps; ++i) {
          const frRect next = LayoutStepRect(plainStep++);
          const frRect docDelta{next.left - plainDocRect.left, next.top - plainDocRect.top,
                                next.right - plainDocRect.right, next.bottom - plainDocRect.bottom};
          plainDocRect = next;
          SetWindowPos(plainDoc, 0, next.left, next.top, next.right - next.left, next.bottom - next.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
          for (LayoutPlainPane& p : plain) {
            const frRect& d = p.parent < 0 ? docDelta : plain[static_cast<size_t>(p.parent)].d;
            const frRect moved = LayoutFollow(p.r, p.anchors, d);
            p.d = frRect{moved.left - p.r.left, moved.top - p.r.top, moved.right - p.r.right,
                         moved.bottom - p.r.bottom};
            p.r = moved;
            const INT32 px = p.parent < 0 ? 0 : plain[static_cast<size_t>(p.parent)].nativeX;
            const INT32 py = p.parent < 0 ? 0 : plain[static_cast<size_t>(p.parent)].nativeY;
            p.nativeX = px + moved.left;
            p.nativeY = py + moved.top;
            if (!p.hScroll) continue;
            const INT32 l = p.nativeX, t = p.nativeY;
            const INT32 r = l + moved.right - moved.left, b = t + moved.bottom - moved.top;
            SetWindowPos(p.hScroll, 0, l, b - barH, r - barW - l, barH, SWP_NOZORDER | SWP_NOACTIVATE);
            SetWindowPos(p.vScroll, 0, r - barW, t, barW, b - barH - t, SWP_NOZORDER | SWP_NOACTIVATE);
          }
        }
      },
      "move_ms", "plain_ms");

  // Both sides computed the same rectangles.
  INT32 differing = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    const frRect a = panes[i]->GetBounds(), b = plain[i].r;
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom) ++differing;
  }
  if (differing) state.SkipWithError("the document's panes and the plain rectangles differ");

  DestroyWindow(plainDoc);
  UnregisterClassA("KemraBenchLayout", 0);
  doc->Destroy(1);
}
BENCHMARK(BM_WindowLayoutMoveSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
