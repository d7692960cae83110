// The authoring tool's event road: 10^5 mouse moves with the button held,
// injected by the driver over a view that handles frDRAG by updating its
// state and invalidating 16 x 16 pixels, through the whole road (driver
// input, message, loop, the service's mouse translation and delivery),
// against a plain loop calling that view's HandleEvent with the same
// prebuilt events (goal: at most 2).
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchRace.h"
#include "ToolBench.h"
#include "framework/WindowAtoms.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/win/Atoms.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "revuriz/Startup.h"
#include "tests/revuriz/RecordingWindow.h"

namespace {

constexpr int kMoves = 100000;
constexpr int kMovesPerPump = 1000;

// The view being dragged over: it follows the mouse and repaints a 16 x 16
// square under it.
struct DragView : RecordingWindow {
  DragView(frLink* parent, const frRect& bounds) : RecordingWindow(parent, bounds, MakeTag("drag")) {}
  INT32 HandleEvent(frEvent* e) override {
    if (e->type != frDRAG) return frWindow::HandleEvent(e);
    ++drags;
    x = e->mouseX;
    y = e->mouseY;
    const RECT r{x - 8, y - 8, x + 8, y + 8};
    if (osPlatformWindow* record = platformWindow) InvalidateRect(record->window, &r, TRUE);
    return 1;
  }
  INT32 drags = 0;
  INT32 x = 0, y = 0;
};

void BM_EventRoadDrag(benchmark::State& state) {
  ToolBenchStart tool(true);
  AuthApp* app = tool.app;
  osWinSvcFull* svc = tool.svc;
  static frWindow* active = nullptr;
  const osWindowCalls saved = osWinSvcWindowCalls();
  static const osWindowCalls calls{.activeWindow = [](frWindow*) { return active; },
                                   .focusWindow = nullptr,
                                   .setFocusWindow = nullptr,
                                   .dragEnded = nullptr,
                                   .notifyOwner = nullptr,
                                   .pin = nullptr,
                                   .isPinned = nullptr};
  osWinSvcSetWindowCalls(&calls);

  auto* doc = new RecordingWindow(app->frameWindow, frRect{0, 0, 400, 300}, MakeTag("bdoc"));
  const INT32 docRect[4] = {10, 10, 410, 310};
  osPlatformWindow* docRecord =
      svc->Ops()->CreatePlatformWindow(svc, doc, svc->frameRecord, docRect, osKindDocument, 0, "Drag");
  auto* view = new DragView(doc, frRect{0, 0, 400, 300});
  svc->Ops()->CreatePlatformWindow(svc, view, docRecord, docRect, osKindAttached, 0, nullptr);
  const HWND window = docRecord->window;
  active = view;

  // The press that starts the drag.
  POINT origin{50, 50};
  ClientToScreen(window, &origin);
  platform::InjectMouse(WM_LBUTTONDOWN, origin.x, origin.y, MK_LBUTTON);
  svc->Ops()->RunMessageLoop(svc, FALSE);

  // The plain loop's events: what the road builds for the same moves.
  std::vector<frEvent> events(kMoves);
  for (int i = 0; i < kMoves; ++i) {
    frEvent& e = events[i];
    e = frEvent{};
    e.type = frDRAG;
    e.mouseX = static_cast<INT16>(50 + i % 200);
    e.mouseY = static_cast<INT16>(50 + i % 150);
    e.osEvent[0] = window;
    e.osEvent[1] = WM_MOUSEMOVE;
    e.osEvent[2] = MK_LBUTTON;
    e.osEvent[3] = static_cast<UINT32>(MAKELPARAM(e.mouseX, e.mouseY));
  }
  int delivered = 0;
  BenchRace(
      state,
      [&] {
        view->drags = 0;
        for (int i = 0; i < kMoves; i += kMovesPerPump) {
          for (int j = i; j < i + kMovesPerPump; ++j)
            platform::InjectMouse(WM_MOUSEMOVE, origin.x + j % 200, origin.y + j % 150, MK_LBUTTON);
          svc->Ops()->RunMessageLoop(svc, FALSE);
          app->events.clear();  // the stand-in application's delivery log
        }
        delivered = view->drags;
      },
      [&] {
        for (int i = 0; i < kMoves; i += kMovesPerPump) {
          for (int j = i; j < i + kMovesPerPump; ++j) view->HandleEvent(&events[j]);
          ValidateRect(window, nullptr);
        }
      },
      "road_ms", "plain_ms");
  state.counters["delivered"] = delivered;

  platform::InjectMouse(WM_LBUTTONUP, origin.x, origin.y, 0);
  svc->Ops()->RunMessageLoop(svc, FALSE);
  doc->Destroy(1);
  osWinSvcSetWindowCalls(&saved);
  platform::InputReset();
}
BENCHMARK(BM_EventRoadDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
