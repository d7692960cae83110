// The tree control at 100,000 entries against the same at 1,000 (or a
// plain walk), LabelTree rows in a 400 x 600 tree:
// - scrolling: End, Home and ten Page Downs, each repainted, per repaint at
//   100,000 entries over 1,000 (goal at most 1.2), the entries as one entry
//   over parents of 100 (all expanded) and as a flat list;
// - expanding: an Alt-click on the top entry's box (everything opens) with
//   its repaint, against a plain pre-order walk of the entries plus one
//   repaint (goal at most 2);
// - finding: FindByData of the last entry against that walk (goal at most
//   1.2);
// - EnsureVisible of an entry inside collapsed parents, with its repaint,
//   and a Down key onto the last row with its repaint, each at 100,000 over
//   1,000 (goal at most 1.5).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchRace.h"
#include "ToolBench.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "framework/WindowAtoms.h"
#include "framework/frTree.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/win/Atoms.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "revuriz/AuthApp.h"
#include "revuriz/Startup.h"
#include "support/LabelTree.h"

namespace {

// A top-level panel: local bounds from (0, 0), its floating platform
// window at the rectangle in the frame's client coordinates.
class TreeBenchPanel : public frWindow {
 public:
  TreeBenchPanel(frLink* parent, osWinSvcFull* svc, const INT32* rect) : frWindow(parent) {
    bounds_ = frRect{0, 0, rect[2] - rect[0], rect[3] - rect[1]};
    svc->Ops()->CreatePlatformWindow(svc, this, svc->frameRecord, rect, 3, 0, "Trees");
  }
};

// The application with a floating panel that holds the trees.
struct TreeBenchWorld {
  TreeBenchWorld() {
    const INT32 rect[4] = {40, 40, 440, 640};
    panel = new TreeBenchPanel(tool.app->GetFrameWindow(), svc, rect);
    platform::InputReset();
  }
  ~TreeBenchWorld() { panel->Destroy(1); }
  ToolBenchStart tool{true};
  osWinSvcFull* svc = tool.svc;
  frWindow* panel = nullptr;
};

void DrainTreeMessages() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A LabelTree that counts its paints, so that a run shows it drew.
class CountingTree : public LabelTree {
 public:
  using LabelTree::LabelTree;
  void Draw() override {
    ++paints;
    LabelTree::Draw();
  }
  INT32 paints = 0;
};

// A tree of `total` entries: one top entry over parents of 100 (flat: all
// at the top level), data 1, 2, ... in pre-order.
struct BenchTree {
  BenchTree(frWindow* panel, INT32 total, bool flat) {
    tree = new CountingTree(panel, frRect{0, 0, 400, 600}, kWinVScroll);
    tree->treeFlags |= kTreeBoxes | kTreeLines;
    tree->updateCounter = 0;
    intptr_t data = 1;
    auto add = [&](frTreeEntry* parent, const std::string& label) {
      LabelEntry* e = tree->Add(parent, label, reinterpret_cast<void*>(data++));
      entries.push_back(e);
      return e;
    };
    if (flat) {
      for (INT32 i = 0; i < total; ++i) add(nullptr, "Entry " + std::to_string(i));
    } else {
      top = add(nullptr, "Top");
      for (INT32 p = 0; p < (total - 1) / 100; ++p) {
        LabelEntry* parent = add(top, "Parent " + std::to_string(p));
        parents.push_back(parent);
        for (INT32 c = 0; c < 100; ++c) add(parent, "Entry " + std::to_string(c));
      }
    }
    tree->updateCounter = 1;
    tree->Draw();
  }
  ~BenchTree() { tree->Destroy(1); }
  void ExpandAll() {
    if (top) tree->SetFlags(top, kEntryExpanded);
    tree->Refresh();
    tree->UpdateNow();
  }
  void Key(UINT32 key) {
    frEvent e{};
    e.type = frKEY;
    e.value = key;
    tree->HandleEvent(&e);
  }
  void Repaint() {
    tree->Refresh();
    tree->UpdateNow();
  }
  // End, Home and ten Page Downs: twelve repaints.
  void Scroll() {
    Key(K_END);
    Key(K_HOME);
    for (INT32 i = 0; i < 10; ++i) Key(K_NEXT);
  }
  CountingTree* tree = nullptr;
  LabelEntry* top = nullptr;
  std::vector<LabelEntry*> parents;
  std::vector<LabelEntry*> entries;
};

// The big tree's operation against the small one's, each round after an
// untimed reset of both.
template <class Reset, class BigOp, class SmallOp>
void RaceAfterReset(benchmark::State& state, Reset&& reset, BigOp&& bigOp, SmallOp&& smallOp) {
  double engine = 0, plain = 0;
  for (auto _ : state) {
    reset();
    auto t0 = std::chrono::steady_clock::now();
    bigOp();
    auto t1 = std::chrono::steady_clock::now();
    smallOp();
    auto t2 = std::chrono::steady_clock::now();
    engine += BenchSeconds(t1 - t0);
    plain += BenchSeconds(t2 - t1);
    state.SetIterationTime(BenchSeconds(t2 - t0));
  }
  BenchReport(state, engine, plain, "big_ms", "small_ms");
}

void ScrollRace(benchmark::State& state, bool flat) {
  TreeBenchWorld world;
  BenchTree big(world.panel, 100001, flat), small(world.panel, 1001, flat);
  big.ExpandAll();
  small.ExpandAll();
  BenchRace(
      state, [&] { big.Scroll(); }, [&] { small.Scroll(); }, "big_ms", "small_ms");
  state.counters["big_height"] = big.tree->GetContentHeight();
  state.counters["paints"] = static_cast<double>(big.tree->paints);
}

void BM_TreeScroll(benchmark::State& state) { ScrollRace(state, false); }
BENCHMARK(BM_TreeScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_TreeScrollFlat(benchmark::State& state) { ScrollRace(state, true); }
BENCHMARK(BM_TreeScrollFlat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The plain peer: every entry visited in pre-order along the links.
INT32 PlainWalk(frTreeEntry* root, void* wanted) {
  INT32 seen = 0;
  frLink* e = root;
  while (e) {
    ++seen;
    if (static_cast<frTreeEntry*>(e)->data == wanted && wanted) return seen;
    if (e->FirstChild()) {
      e = e->FirstChild();
      continue;
    }
    while (e && !e->Next() && e != root) e = e->Parent();
    if (!e || e == root) break;
    e = e->Next();
  }
  return seen;
}

void BM_TreeAltExpand(benchmark::State& state) {
  TreeBenchWorld world;
  BenchTree big(world.panel, 100001, false);
  // The top entry's box, on the screen.
  frRect r{};
  big.tree->GetEntryRect(big.top, &r);
  POINT p{6 + 4, r.top + 7};
  ClientToScreen(world.panel->platformWindow->window, &p);
  INT32 seen = 0;
  double engine = 0, plain = 0;
  double freshEngine = 0, freshPlain = 0;
  bool opened = false;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    platform::InputSetKey(VK_MENU, true);
    platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    DrainTreeMessages();
    platform::InjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
    DrainTreeMessages();
    platform::InputSetKey(VK_MENU, false);
    big.tree->UpdateNow();
    auto t1 = std::chrono::steady_clock::now();
    opened = big.parents.back()->IsExpanded() && big.top->IsExpanded();
    seen = PlainWalk(big.tree->root, nullptr);
    big.Repaint();
    auto t2 = std::chrono::steady_clock::now();
    engine += BenchSeconds(t1 - t0);
    plain += BenchSeconds(t2 - t1);
    // The first round opens parents never shown; later rounds find their
    // children's heights kept from the round before.
    if (freshEngine == 0) {
      freshEngine = BenchSeconds(t1 - t0);
      freshPlain = BenchSeconds(t2 - t1);
    }
    state.SetIterationTime(BenchSeconds(t2 - t0));
    // Closed again for the next round, and past the double-click time.
    big.tree->ToggleExpand(big.top);
    platform::AdvanceFakeClock(2000);
  }
  BenchReport(state, engine, plain, "expand_ms", "walk_ms");
  state.counters["entries"] = seen;
  state.counters["opened"] = opened ? 1 : 0;
  state.counters["fresh_ratio"] = freshPlain > 0 ? freshEngine / freshPlain : 0;
}
BENCHMARK(BM_TreeAltExpand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TreeFindByData(benchmark::State& state) {
  TreeBenchWorld world;
  BenchTree big(world.panel, 100001, false);
  void* last = big.entries.back()->data;
  frTreeEntry* found = nullptr;
  INT32 seen = 0;
  BenchRace(
      state, [&] { found = big.tree->FindByData(last); }, [&] { seen = PlainWalk(big.tree->root, last); },
      "find_ms", "walk_ms");
  state.counters["found"] = found == big.entries.back() ? 1 : 0;
  state.counters["walked"] = seen;
}
BENCHMARK(BM_TreeFindByData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// An entry in the middle parent, with that parent and the top collapsed.
void BM_TreeEnsureVisible(benchmark::State& state) {
  TreeBenchWorld world;
  BenchTree big(world.panel, 100001, false), small(world.panel, 1001, false);
  auto reset = [](BenchTree& t) {
    LabelEntry* parent = t.parents[t.parents.size() / 2];
    t.top->flags |= kEntryExpanded;
    parent->flags &= ~kEntryExpanded;
    t.top->flags &= ~kEntryExpanded;
    t.tree->RedrawFrom(t.top);
    t.tree->RedrawFrom(parent);
    t.tree->ScrollTo(0);
    t.Repaint();
    return parent->FirstChildEntry()->NextEntry();
  };
  frTreeEntry* b = nullptr;
  frTreeEntry* s = nullptr;
  RaceAfterReset(
      state,
      [&] {
        b = reset(big);
        s = reset(small);
      },
      [&] {
        big.tree->EnsureVisible(b);
        big.tree->UpdateNow();
      },
      [&] {
        small.tree->EnsureVisible(s);
        small.tree->UpdateNow();
      });
}
BENCHMARK(BM_TreeEnsureVisible)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Down from the row before the last onto the last one, with its repaint.
void DownRace(benchmark::State& state, bool flat) {
  TreeBenchWorld world;
  BenchTree big(world.panel, 100001, flat), small(world.panel, 1001, flat);
  big.ExpandAll();
  small.ExpandAll();
  auto reset = [](BenchTree& t) {
    frTreeEntry* before = t.entries[t.entries.size() - 2];
    t.tree->SetSelected(before, FALSE, FALSE);
    t.tree->EnsureVisible(before);
    t.Repaint();
  };
  RaceAfterReset(
      state,
      [&] {
        reset(big);
        reset(small);
      },
      [&] {
        big.Key(K_DOWN);
        big.tree->UpdateNow();
      },
      [&] {
        small.Key(K_DOWN);
        small.tree->UpdateNow();
      });
  state.counters["on_last"] = big.tree->GetFirstSelected() == big.entries.back() ? 1 : 0;
}

void BM_TreeDownAtEnd(benchmark::State& state) { DownRace(state, false); }
BENCHMARK(BM_TreeDownAtEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_TreeDownAtEndFlat(benchmark::State& state) { DownRace(state, true); }
BENCHMARK(BM_TreeDownAtEndFlat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
