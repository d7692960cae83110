// The grid control and the selection list view in a 400 x 600 view:
// - the grid's repaint scrolled to the end, 10,000 cells of 20 x 20 against
//   the same view of a 100-cell grid (goal at most 1.2: the cost goes with
//   the visible cells); the ratio per cell drawn is shown beside it;
// - a Down key on the last row of the 10,000-cell grid against the 100-cell
//   one (goal at most 1.5);
// - a Shift-click selecting all 10,000 cells and a plain click leaving one,
//   each with its repaint, against one full repaint (goal at most 3);
// - the list view's repaint at the end, 10,000 rows against 100 (goal at
//   most 1.2).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchRace.h"
#include "ToolBench.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "framework/frListView.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "support/ColourGrid.h"
#include "support/NamedFrameObject.h"

namespace {

// A top-level panel: local bounds from (0, 0), its floating platform
// window at the rectangle in the frame's client coordinates.
class GridBenchPanel : public frWindow {
 public:
  GridBenchPanel(frLink* parent, osWinSvcFull* svc, const INT32* rect) : frWindow(parent) {
    bounds_ = frRect{0, 0, rect[2] - rect[0], rect[3] - rect[1]};
    svc->Ops()->CreatePlatformWindow(svc, this, svc->frameRecord, rect, 3, 0, "Grids");
  }
};

// The application with a floating 400 x 600 panel that holds the views.
struct GridBenchWorld {
  GridBenchWorld() {
    const INT32 rect[4] = {40, 40, 440, 640};
    panel = new GridBenchPanel(tool.app->GetFrameWindow(), tool.svc, rect);
    platform::InputReset();
  }
  ~GridBenchWorld() { panel->Destroy(1); }
  ToolBenchStart tool{true};
  frWindow* panel = nullptr;
};

void DrainGridMessages() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A grid of `count` cells filling the panel, scrolled to its end.
struct BenchGrid {
  BenchGrid(frWindow* panel, INT32 count) {
    grid = new ColourGrid(panel, frRect{0, 0, 400, 600});
    grid->repaintCounter = 0;
    for (INT32 i = 0; i < count; ++i)
      grid->AppendEntry(
          new frGridEntry(ColourGrid::ObjectOf(0x102030u * static_cast<uint32_t>(i % 7 + 1)), 0));
    grid->repaintCounter = 1;
    grid->ScrollToEntry(grid->EntryAt(count - 1));
    Repaint();
  }
  ~BenchGrid() { grid->Destroy(1); }
  void Repaint() {
    grid->Refresh();
    grid->UpdateNow();
    DrainGridMessages();
  }
  void Key(UINT32 key) {
    frEvent e{};
    e.type = frKEY;
    e.value = key;
    grid->HandleEvent(&e);
    grid->UpdateNow();
  }
  // A click on entry i (its cell on the screen), with Shift held or not.
  void Click(frWindow* panel, INT32 i, bool shift) {
    const frRect r = grid->GetCellRect(i);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2 - grid->GetOrigin().y};
    ClientToScreen(panel->platformWindow->window, &p);
    if (shift) platform::InputSetKey(VK_SHIFT, true);
    platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON | (shift ? MK_SHIFT : 0));
    DrainGridMessages();
    platform::InjectMouse(WM_LBUTTONUP, p.x, p.y, shift ? MK_SHIFT : 0);
    DrainGridMessages();
    if (shift) platform::InputSetKey(VK_SHIFT, false);
    platform::AdvanceFakeClock(2000);
  }
  ColourGrid* grid = nullptr;
};

void BM_GridRepaintAtEnd(benchmark::State& state) {
  GridBenchWorld world;
  BenchGrid big(world.panel, 10000), small(world.panel, 100);
  big.grid->cellsDrawn = small.grid->cellsDrawn = 0;
  BenchRace(
      state, [&] { big.Repaint(); }, [&] { small.Repaint(); }, "big_ms", "small_ms");
  // Per cell drawn: the big grid fills the view, the small one a fifth.
  const double bigCells = static_cast<double>(big.grid->cellsDrawn);
  const double smallCells = static_cast<double>(small.grid->cellsDrawn);
  const double ratio = state.counters["ratio"];
  state.counters["per_cell_ratio"] = bigCells > 0 ? ratio * smallCells / bigCells : 0;
  state.counters["big_cells"] = bigCells / static_cast<double>(state.iterations());
  state.counters["small_cells"] = smallCells / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GridRepaintAtEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_GridDownAtLastRow(benchmark::State& state) {
  GridBenchWorld world;
  BenchGrid big(world.panel, 10000), small(world.panel, 100);
  big.grid->SetSelected(big.grid->EntryAt(9999), FALSE, FALSE);
  small.grid->SetSelected(small.grid->EntryAt(99), FALSE, FALSE);
  big.Repaint();
  small.Repaint();
  BenchRace(
      state, [&] { big.Key(K_DOWN); }, [&] { small.Key(K_DOWN); }, "big_ms", "small_ms");
  state.counters["stayed"] = big.grid->GetSingleSelection() == big.grid->EntryAt(9999) ? 1 : 0;
}
BENCHMARK(BM_GridDownAtLastRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

void BM_GridShiftSelectAll(benchmark::State& state) {
  GridBenchWorld world;
  BenchGrid big(world.panel, 10000);
  double engine = 0, plain = 0, shift = 0;
  INT32 all = 0, single = 0;
  int64_t draws = 0;
  for (auto _ : state) {
    // The first entry is the anchor and alone selected; the view shows the end.
    big.grid->SetSelected(big.grid->EntryAt(0), FALSE, FALSE);
    big.grid->anchor = big.grid->EntryAt(0);
    big.Repaint();
    const int64_t before = big.grid->draws;
    auto t0 = std::chrono::steady_clock::now();
    big.Click(world.panel, 9999, true);
    auto tm = std::chrono::steady_clock::now();
    all = big.grid->CountSelected();
    big.Click(world.panel, 9998, false);
    auto t1 = std::chrono::steady_clock::now();
    draws += big.grid->draws - before;
    single = big.grid->CountSelected();
    big.Repaint();
    auto t2 = std::chrono::steady_clock::now();
    engine += BenchSeconds(t1 - t0);
    shift += BenchSeconds(tm - t0);
    plain += BenchSeconds(t2 - t1);
    state.SetIterationTime(BenchSeconds(t2 - t0));
  }
  const double runs = static_cast<double>(state.iterations());
  BenchReport(state, engine, plain, "clicks_ms", "repaint_ms");
  state.counters["shift_click_ms"] = shift * 1e3 / runs;
  state.counters["draws_per_run"] = static_cast<double>(draws) / runs;
  // The same repaint with every visible cell selected (the test grid frames
  // each one): what the Shift-click's own repaint costs.
  big.grid->SelectRange(big.grid->EntryAt(0), big.grid->EntryAt(9999));
  auto a = std::chrono::steady_clock::now();
  for (INT32 i = 0; i < 20; ++i) big.Repaint();
  auto b = std::chrono::steady_clock::now();
  const double selectedRepaint = BenchSeconds(b - a) / 20;
  state.counters["selected_repaint_ms"] = selectedRepaint * 1e3;
  state.counters["ratio_to_selected_repaint"] = selectedRepaint > 0 ? engine / runs / selectedRepaint : 0;
  state.counters["all"] = all;
  state.counters["single"] = single;
}
BENCHMARK(BM_GridShiftSelectAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A list view of `count` rows filling the panel, scrolled to its end.
struct BenchList {
  BenchList(frWindow* panel, INT32 count) {
    object = NamedFrameObject::Make("Mesh");
    view = new frListView(panel, frRect{0, 0, 400, 600}, 0);
    view->SetFont(nullptr, 1, 0, 9);
    frSelect* last = view->Rows();
    for (INT32 i = 0; i < count; ++i) {
      last = new frSelect(last);
      last->SetEntry(SelectKey{object, kPartVertex, i, i % 5 == 0 ? kRowSelected : 0, 0});
    }
    view->ScrollToRow(last);
    Repaint();
  }
  ~BenchList() {
    view->Destroy(1);
    NamedFrameObject::Free(object);
  }
  void Repaint() {
    view->Refresh();
    view->UpdateNow();
    DrainGridMessages();
  }
  NamedFrameObject* object = nullptr;
  frListView* view = nullptr;
};

void BM_ListViewRepaintAtEnd(benchmark::State& state) {
  GridBenchWorld world;
  BenchList big(world.panel, 10000), small(world.panel, 100);
  BenchRace(
      state, [&] { big.Repaint(); }, [&] { small.Repaint(); }, "big_ms", "small_ms");
  state.counters["big_top"] = big.view->GetOrigin().y;
}
BENCHMARK(BM_ListViewRepaintAtEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
