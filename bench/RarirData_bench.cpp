// The data tree at a step inside one method: about 4,000 opened rows (the
// elements of an object's array) of which one value changed, refreshed in
// place, against a rebuild of the same tree (rebuild, then the same rows
// opened again). The refresh re-reads every row but re-sets one text.
// Goal: the refresh takes at most 0.1 of the rebuild.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "BenchGoal.h"
#include "platform/LowMemory.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/TreeView.h"
#include "platform/win/User.h"
#include "rarir/RarirData.h"
#include "tests/support/ProbeScript.h"

namespace {

constexpr const char* kWideSource = R"(class Wide : Object {
  int32 counter;
  int32 cells[4000];

  int32 Run(int32 arg) {
    int32 local;
    local = arg;
    return local;
  }
}
)";

LRESULT PlainProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

HTREEITEM ChildOf(HWND tree, HTREEITEM row) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(row)));
}
HTREEITEM NextOf(HWND tree, HTREEITEM row) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(row)));
}
// The row under `parent` whose text starts with the prefix.
HTREEITEM Find(HWND tree, HTREEITEM parent, const char* prefix) {
  for (HTREEITEM r = ChildOf(tree, parent); r; r = NextOf(tree, r)) {
    char text[256] = "";
    TVITEMA item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = r;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (std::strncmp(text, prefix, std::strlen(prefix)) == 0) return r;
  }
  return nullptr;
}
// The tree as a step leaves it: "this" and its array opened.
void Open(CRarirData* view) {
  const HWND tree = view->Tree();
  HTREEITEM self = Find(tree, nullptr, "this");
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(self));
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(Find(tree, self, "cells")));
}

void BM_RarirDataRefreshAgainstRebuild(benchmark::State& state) {
  ProbeScript script(kWideSource);
  if (!script.ok()) {
    state.SkipWithError(("the script did not compile: " + script.Messages()).c_str());
    return;
  }
  spHandle* object = script.NewObject("Wide");
  const SymTok cls = script.Class("Wide");
  const SymTok run = script.Method(cls, "Run");
  const auto* method = static_cast<SymMethod*>(script.Record(run));
  auto* frame = static_cast<UINT32*>(platform::LowAlloc(64));
  if (!object || !frame || !method) {
    state.SkipWithError("no object or frame");
    return;
  }
  std::memset(frame, 0, 64);
  frame[0] = static_cast<UINT32>(reinterpret_cast<uintptr_t>(object));
  const FrameRarir stop(script.System(), nullptr, script.Local(), method->locals, frame);
  const UINT32 cellsAt = script.Field(cls, "cells")->offset;

  WNDCLASSA c{};
  c.lpfnWndProc = PlainProc;
  c.lpszClassName = "RarirDataBenchParent";
  RegisterClassA(&c);
  const HWND parentWindow =
      CreateWindowExA(0, "RarirDataBenchParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 600, 0, 0, 0, nullptr);
  CWnd parent;
  parent.Attach(parentWindow);
  auto* view = new CRarirData;
  view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 600), &parent, 1, nullptr);
  view->Rebuild(stop);
  Open(view);
  const INT32 rows = view->ItemCount();

  double refreshMs = 0, rebuildMs = 0;
  INT32 step = 0;
  for (auto _ : state) {
    // One value changes, as a step over one statement changes one.
    ++step;
    std::memcpy(reinterpret_cast<UINT8*>(object) + cellsAt + 4 * 1234, &step, 4);
    auto t0 = std::chrono::steady_clock::now();
    view->Refresh();
    auto t1 = std::chrono::steady_clock::now();
    view->Rebuild(stop);
    Open(view);
    auto t2 = std::chrono::steady_clock::now();
    refreshMs += benchgoal::Milliseconds(t1 - t0);
    rebuildMs += benchgoal::Milliseconds(t2 - t1);
  }
  const double n = static_cast<double>(state.iterations());
  const double ratio =
      benchgoal::CountRatio(state, "refresh_ms", refreshMs / n, "rebuild_ms", rebuildMs / n, 0.1);
  state.counters["rows"] = rows;
  std::printf(
      "data tree, %d rows, one changed: refresh %.3f ms, rebuild %.3f ms, ratio %.3f (goal 0.1: %s)\n", rows,
      refreshMs / n, rebuildMs / n, ratio, benchgoal::Verdict(ratio, 0.1));

  view->DestroyWindow();
  parent.Detach();
  DestroyWindow(parentWindow);
  object->vtbl->Release(object);
  platform::LowFree(frame);
}
BENCHMARK(BM_RarirDataRefreshAgainstRebuild)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
