// The list box: 10,000 random names added to a sorted list against
// std::sort of them (goal: at most 3, no quadratic insertion); a repaint
// of a 10,000-entry list after End against a 20-entry list showing as
// many rows (goal: at most 1.2); FindItemText of a missing name against a
// strcmp loop over the names (goal: at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchRace.h"
#include "ToolBench.h"
#include "framework/WindowAtoms.h"
#include "framework/frListBox.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/win/Atoms.h"
#include "platform/win/ListBox.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "revuriz/AuthApp.h"
#include "revuriz/Startup.h"

namespace {

constexpr INT32 kListBenchNames = 10000;

// Names of 5 to 12 letters, the first one capital.
std::vector<std::string> ListBenchNames(INT32 count) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<INT32> length(5, 12), letter(0, 25);
  std::vector<std::string> names;
  for (INT32 i = 0; i < count; ++i) {
    std::string n(static_cast<size_t>(length(random)), 'a');
    for (char& c : n) c = static_cast<char>('a' + letter(random));
    n[0] = static_cast<char>(n[0] - 32);
    names.push_back(n);
  }
  return names;
}

// The application and a dialog window to hold the lists, for one benchmark.
struct ListBenchWindow {
  ToolBenchStart tool{true};
  frWindow* dialog = nullptr;

  ListBenchWindow() {
    osWinSvcFull* svc = tool.svc;
    const INT32 rect[4] = {40, 40, 600, 700};
    dialog = new frWindow(nullptr);
    svc->Ops()->CreatePlatformWindow(svc, dialog, nullptr, rect, osKindModelessDialog, 0, "Lists");
  }
  ~ListBenchWindow() { dialog->Destroy(1); }
};

HWND ListBenchNative(frWindow* w) { return w->platformWindow ? w->platformWindow->window : 0; }

void BM_ListSortedFill(benchmark::State& state) {
  ListBenchWindow bench;
  auto* list = new frListBox(bench.dialog, frRect{0, 0, 200, 300}, TRUE);
  const std::vector<std::string> names = ListBenchNames(kListBenchNames);
  std::vector<std::string> sorted;
  BenchRace(
      state,
      [&] {
        list->Reset();
        for (INT32 i = 0; i < kListBenchNames; ++i)
          list->AddString(names[static_cast<size_t>(i)].c_str(), static_cast<UINT32>(i));
      },
      [&] {
        sorted = names;
        std::sort(sorted.begin(), sorted.end());
      },
      "fill_ms", "sort_ms");
  state.counters["entries"] = list->GetCount();
}
BENCHMARK(BM_ListSortedFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ListRepaintAfterEnd(benchmark::State& state) {
  ListBenchWindow bench;
  // Both lists show 20 rows (within their border and sunken edge).
  auto* probe = new frListBox(bench.dialog, frRect{0, 0, 10, 10}, FALSE);
  const auto row = static_cast<INT32>(SendMessageA(ListBenchNative(probe), LB_GETITEMHEIGHT, 0, 0));
  auto* big = new frListBox(bench.dialog, frRect{0, 0, 200, 20 * row + 6}, TRUE);
  auto* small = new frListBox(bench.dialog, frRect{210, 0, 410, 20 * row + 6}, TRUE);
  const std::vector<std::string> names = ListBenchNames(kListBenchNames);
  for (INT32 i = 0; i < kListBenchNames; ++i) big->AddString(names[static_cast<size_t>(i)].c_str(), 0);
  for (INT32 i = 0; i < 20; ++i) small->AddString(names[static_cast<size_t>(i)].c_str(), 0);
  const HWND bigWindow = ListBenchNative(big), smallWindow = ListBenchNative(small);
  // End: the last entry selected and scrolled into view.
  SendMessageA(bigWindow, LB_SETCURSEL, kListBenchNames - 1, 0);
  SendMessageA(smallWindow, LB_SETCURSEL, 19, 0);
  BenchRace(
      state,
      [&] {
        InvalidateRect(bigWindow, nullptr, 1);
        UpdateWindow(bigWindow);
      },
      [&] {
        InvalidateRect(smallWindow, nullptr, 1);
        UpdateWindow(smallWindow);
      },
      "big_ms", "small_ms");
  state.counters["top"] = static_cast<double>(SendMessageA(bigWindow, LB_GETTOPINDEX, 0, 0));
}
BENCHMARK(BM_ListRepaintAfterEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ListFindMissing(benchmark::State& state) {
  ListBenchWindow bench;
  auto* list = new frListBox(bench.dialog, frRect{0, 0, 200, 300}, TRUE);
  const std::vector<std::string> names = ListBenchNames(kListBenchNames);
  for (INT32 i = 0; i < kListBenchNames; ++i) list->AddString(names[static_cast<size_t>(i)].c_str(), 0);
  const char* missing = "Nosuchname";
  INT32 found = 0, plainFound = 0;
  BenchRace(
      state, [&] { found = list->FindItemText(missing); },
      [&] {
        plainFound = -1;
        for (size_t i = 0; i < names.size(); ++i)
          if (std::strcmp(names[i].c_str(), missing) == 0) {
            plainFound = static_cast<INT32>(i);
            break;
          }
        benchmark::DoNotOptimize(plainFound);
      },
      "find_ms", "strcmp_ms");
  state.counters["found"] = found;
}
BENCHMARK(BM_ListFindMissing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
