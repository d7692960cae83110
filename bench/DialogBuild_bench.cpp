// The dialog-template parser: building a 40-item dialog (edits, push
// buttons, check boxes, radio buttons, static texts) from its template into
// a dialog window and destroying its controls, against a plain loop that
// creates and destroys the same native windows with CreateWindowExA and
// WM_SETFONT from a precomputed table (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchRace.h"
#include "ToolBench.h"
#include "framework/DialogTemplate.h"
#include "framework/WindowAtoms.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/win/Atoms.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"
#include "revuriz/AuthApp.h"
#include "revuriz/Startup.h"

namespace {

constexpr UINT32 kBenchDialogId = 9040;

// One item of the benchmark's template.
struct BenchItem {
  UINT16 atom;  // 0x80 button, 0x81 edit, 0x82 static
  UINT32 style;
  const char* className;
  const char* title;
};
// clang-format off
const BenchItem kBenchKinds[] = {
    // atom  style (beside WS_CHILD | WS_VISIBLE)  class      title
    {0x81,   0x00810080,                          "EDIT",    "text"},     // bordered, auto-scrolling
    {0x80,   0x00010000,                          "BUTTON",  "Push"},     // push button
    {0x80,   0x00010003,                          "BUTTON",  "Check"},    // automatic check box
    {0x80,   0x00010009,                          "BUTTON",  "Radio"},    // automatic radio button
    {0x82,   0x00000000,                          "STATIC",  "Label:"},   // left-aligned text
};
// clang-format on

struct BenchTemplate {
  std::vector<UINT8> b;
  void U16(UINT32 v) {
    b.push_back(static_cast<UINT8>(v));
    b.push_back(static_cast<UINT8>(v >> 8));
  }
  void U32(UINT32 v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Wide(const char* t) {
    for (; *t; ++t) U16(static_cast<UINT8>(*t));
    U16(0);
  }
};

// The item kinds in template order: 10 edits, 10 push buttons, 8 check
// boxes, 6 radio buttons, 6 static texts.
std::vector<const BenchItem*> BenchItems() {
  std::vector<const BenchItem*> items;
  const int counts[] = {10, 10, 8, 6, 6};
  for (int k = 0; k < 5; ++k)
    for (int i = 0; i < counts[k]; ++i) items.push_back(&kBenchKinds[k]);
  return items;
}

std::vector<UINT8> g_benchTemplate;

const UINT8* FindBenchResource(UINT32 type, UINT32 id, UINT32* size) {
  if (type != kDialogResourceType || id != kBenchDialogId) return nullptr;
  *size = static_cast<UINT32>(g_benchTemplate.size());
  return g_benchTemplate.data();
}

void BM_DialogBuild(benchmark::State& state) {
  ToolBenchStart tool(true);
  osWinSvcFull* svc = tool.svc;

  // The template: items in a grid of 4 columns, 10 rows, 60 x 12 units each.
  const std::vector<const BenchItem*> items = BenchItems();
  BenchTemplate t;
  t.U32(0x80C800C0u);  // popup, caption, system menu, DS_SETFONT, modal frame
  t.U32(0);
  t.U16(static_cast<UINT32>(items.size()));
  for (UINT32 v : {0u, 0u, 260u, 170u}) t.U16(v);
  t.U16(0);
  t.U16(0);
  t.Wide("Forty");
  t.U16(8);
  t.Wide("MS Sans Serif");
  for (size_t i = 0; i < items.size(); ++i) {
    while (t.b.size() % 4) t.b.push_back(0);
    t.U32(0x50000000u | items[i]->style);
    t.U32(0);
    t.U16(static_cast<UINT32>(4 + 64 * (i % 4)));
    t.U16(static_cast<UINT32>(4 + 16 * (i / 4)));
    t.U16(60);
    t.U16(12);
    t.U16(static_cast<UINT32>(100 + i));
    t.U16(0xFFFF);
    t.U16(items[i]->atom);
    t.Wide(items[i]->title);
    t.U16(0);
  }
  g_benchTemplate = t.b;
  const DialogResourceFinder saved = SetDialogResourceFinder(FindBenchResource);

  const INT32 rect[4] = {40, 40, 600, 400};
  frWindow* dialog = new frWindow(nullptr);
  svc->Ops()->CreatePlatformWindow(svc, dialog, nullptr, rect, osKindModelessDialog, 0, "Forty");
  const HWND native = dialog->platformWindow->window;

  // The plain loop's table: each control's class, style, pixel rectangle and
  // title, and the font, as the parser computes them.
  BuildDialogControls(dialog, kBenchDialogId, FALSE, FALSE);
  const HFONT font = svc->Ops()->GetWindowFont(svc, native);
  struct PlainRow {
    const char* className;
    UINT32 style;
    frRect r;
    const char* title;
  };
  std::vector<PlainRow> table;
  for (size_t i = 0; i < items.size(); ++i) {
    const frRect r = DialogUnitsToPixels(static_cast<INT32>(4 + 64 * (i % 4)),
                                         static_cast<INT32>(4 + 16 * (i / 4)), 60, 12);
    table.push_back({items[i]->className, 0x50000000u | items[i]->style, r, items[i]->title});
  }
  std::vector<HWND> made(table.size());

  INT32 controls = 0;
  BenchRace(
      state,
      [&] {
        BuildDialogControls(dialog, kBenchDialogId, TRUE, TRUE);
        controls = 0;
        for (frLink* c = dialog->FirstChild(); c; c = c->Next()) ++controls;
        frLink::DeleteChain(dialog->FirstChild());
      },
      [&] {
        for (size_t i = 0; i < table.size(); ++i) {
          const PlainRow& row = table[i];
          made[i] = CreateWindowExA(0, row.className, row.title, row.style, row.r.left, row.r.top,
                                    row.r.right - row.r.left, row.r.bottom - row.r.top, native,
                                    static_cast<UINT32>(i + 1), 0, nullptr);
          SendMessageA(made[i], WM_SETFONT, static_cast<WPARAM>(font), 0);
        }
        for (HWND w : made) DestroyWindow(w);
      },
      "build_ms", "plain_ms");
  state.counters["controls"] = controls;

  dialog->Destroy(1);
  SetDialogResourceFinder(saved);
}
BENCHMARK(BM_DialogBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
