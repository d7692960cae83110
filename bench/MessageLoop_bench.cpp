// The authoring tool's message loop and its start. Keys: 10^5 WM_KEYDOWN /
// WM_KEYUP pairs posted to the frame and drained by RunMessageLoop (its
// accelerator translation, TranslateMessage and the frame procedure's key
// events) against a plain loop that takes the same messages and calls the
// frame procedure with them (goal: at most 2). Start: start-up to the first
// idle and shutdown (StartApplication with an Exit at its first idle)
// against the host's own create, init (its services and authoring classes,
// as CreateHost initialises it) and release (goal: at most 1.25).
#include <benchmark/benchmark.h>

#include "BenchRace.h"
#include "ToolBench.h"
#include "framework/WindowAtoms.h"
#include "framework/osWinSvc.h"
#include "platform/win/Atoms.h"
#include "platform/win/WindowMessages.h"
#include "revuriz/Startup.h"

namespace {

constexpr int kKeyPairs = 100000;

void PostKeys(HWND frame) {
  for (int i = 0; i < kKeyPairs; ++i) {
    PostMessageA(frame, WM_KEYDOWN, 'Q', 0);
    PostMessageA(frame, WM_KEYUP, 'Q', 0);
  }
}

void BM_MessageLoopKeys(benchmark::State& state) {
  ToolBenchStart tool;
  AuthApp* app = tool.app;
  osWinSvcFull* svc = tool.svc;
  const HWND frame = svc->frameWindow;
  BenchRace(
      state,
      [&] {
        PostKeys(frame);
        svc->Ops()->RunMessageLoop(svc, FALSE);
        app->events.clear();
      },
      [&] {
        PostKeys(frame);
        MSG m;
        while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) FrameWndProc(m.hwnd, m.message, m.wParam, m.lParam);
        app->events.clear();
      },
      "loop_ms", "plain_ms");
}
BENCHMARK(BM_MessageLoopKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToFirstIdle(benchmark::State& state) {
  Seams().onApplication = [](AuthApp* app) { app->onIdle = [](frApp* a) { a->running = FALSE; }; };
  BenchRace(
      state,
      [] {
        StartApplication();
        DropToolBenchAtoms();
      },
      [] {
        BuilderHost* host = BuilderHost::Construct();
        host->vtbl->AddRef(host);
        InitAuthoringHost(host);
        host->vtbl->Release(host);
      },
      "start_ms", "host_ms");
  Seams() = RevurizSeams{};
}
BENCHMARK(BM_StartToFirstIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
