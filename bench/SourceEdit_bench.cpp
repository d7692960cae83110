// KemraEdit's script documents: opening a generated 50,000-line script (read,
// split into lines, coloured through the toolset's type model) and its view's
// first paint of an 800 x 600 window, against reading the file in one read
// and TextOutA of the lines the window shows; then a Page Down and its repaint, against
// TextOutA of the new page's lines. One run each. Goals: at most 2 for the
// opening and 1.5 for the Page Down.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "editor/ScriptLanguage.h"
#include "editor/SrceditDoc.h"
#include "editor/SrceditView.h"
#include "platform/LowThread.h"
#include "platform/win/Gdi.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "support/DibContext.h"

namespace {

constexpr int32_t kSourceLines = 50000;
constexpr int32_t kViewWidth = 800, kViewHeight = 600;
constexpr double kOpenGoal = 2.0, kPageGoal = 1.5;

// Ten lines of a script class, over and over, with the line's index in them.
std::string GeneratedScript() {
  std::string text;
  for (int32_t i = 0; i < kSourceLines; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 10) {
      case 0:
        text += "// Block " + n + ": moves the geometry along its track";
        break;
      case 1:
        text += "class Mover" + n + " extends Behavior";
        break;
      case 2:
        text += "{";
        break;
      case 3:
        text += "\tGeometry target;\t/* the moved object */";
        break;
      case 4:
        text += "\tint32 count = " + n + ";";
        break;
      case 5:
        text += "\tvoid OnUpdate(float t)";
        break;
      case 6:
        text += "\t{ if (count > 0x1F) target.Move(1.5e3 * t, \"step " + n + "\", 'c'); }";
        break;
      case 7:
        text += "\tstring name = \"mover\";";
        break;
      case 8:
        text += "#include \"common.ksc\"";
        break;
      default:
        text += "}";
        break;
    }
    if (i + 1 < kSourceLines) text += "\r\n";
  }
  return text;
}

struct SourceEditRun {
  double open = 0, openPlain = 0, page = 0, pagePlain = 0;
  const char* failed = nullptr;
};

// TextOutA of rows lines of text from the line starting at byte `at` (lines
// end at CR LF), as the view's font shows them; answers where the next line starts.
size_t PlainLines(HDC dc, const std::string& text, size_t at, int32_t rows, int32_t lineHeight) {
  RECT all{0, 0, kViewWidth, kViewHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int32_t row = 0; row < rows && at < text.size(); ++row) {
    const size_t end = std::min(text.find('\r', at), text.size());
    TextOutA(dc, 0, row * lineHeight, text.data() + at, static_cast<int32_t>(end - at));
    at = end + 2;
  }
  return at;
}

// The file read whole in one read.
std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

SourceEditRun Run() {
  SourceEditRun run;
  BenchBuilderHost tool("sourceedit");
  BuilderHost* host = tool.Open();
  if (host == nullptr) {
    run.failed = "the toolset does not open";
    return run;
  }
  ScriptLanguage().FillReservedWords();
  ScriptLanguage().SetToolset(host);
  host->Ops()->ReloadClasses(host);  // the type model, as the first colouring after start-up builds it
  const std::filesystem::path file = tool.folder / "Generated.ksc";
  std::ofstream(file, std::ios::binary) << GeneratedScript();
  CSourceViewMfc::Options() = 1 | 4 | 8 | 16 | 32 | 64;

  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "SourceEditBench";
  RegisterClassA(&c);
  const HWND parent = CreateWindowExA(0, "SourceEditBench", "", WS_POPUP | WS_VISIBLE, 0, 0, kViewWidth,
                                      kViewHeight, 0, 0, 0, nullptr);
  DibContext drawn(kViewWidth, kViewHeight), plain(kViewWidth, kViewHeight);

  // The fonts are made before either side runs, as the program makes its
  // screen fonts when its main frame is created.
  CSourceViewMfc::CreateScreenFonts(10, GetDeviceCaps(0, LOGPIXELSY));
  HFONT font = CreateFontA(-((10 * GetDeviceCaps(0, LOGPIXELSY) + 36) / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0,
                           0, 0, 0, 0, "Courier New");
  HGDIOBJ oldFont = SelectObject(plain.dc(), font);

  // Opening and the first paint.
  auto t0 = std::chrono::steady_clock::now();
  auto* doc = new CSrceditDoc;
  doc->m_bAutoDelete = FALSE;
  const bool opened = doc->OnOpenDocument(file.c_str());
  doc->SetPathName(file.c_str(), FALSE);
  auto* view = new CSrceditView;
  CCreateContext context;
  context.m_pCurrentDoc = doc;
  view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, kViewWidth, kViewHeight},
               CWnd::FromHandle(parent), 1, &context);
  CDC dc;
  dc.m_hDC = drawn.dc();
  view->OnDraw(&dc);
  auto t1 = std::chrono::steady_clock::now();
  const int32_t rows = kViewHeight / view->GetLineHeight() + 1;
  const std::string bytes = ReadWhole(file);
  const size_t nextPage = PlainLines(plain.dc(), bytes, 0, rows, view->GetLineHeight());
  auto t2 = std::chrono::steady_clock::now();
  run.open = benchgoal::Milliseconds(t1 - t0);
  run.openPlain = benchgoal::Milliseconds(t2 - t1);
  if (!opened || doc->GetLineCount() != kSourceLines) run.failed = "the script did not open whole";

  // Page Down and its repaint.
  const int32_t top = view->GetTopLine();
  t0 = std::chrono::steady_clock::now();
  view->OnKeyDown(VK_NEXT, 1, 0);
  view->OnDraw(&dc);
  t1 = std::chrono::steady_clock::now();
  PlainLines(plain.dc(), bytes, nextPage, rows, view->GetLineHeight());
  t2 = std::chrono::steady_clock::now();
  run.page = benchgoal::Milliseconds(t1 - t0);
  run.pagePlain = benchgoal::Milliseconds(t2 - t1);
  if (view->GetTopLine() != top + rows - 1) run.failed = "Page Down did not move the view by a page";

  SelectObject(plain.dc(), oldFont);
  DeleteObject(font);
  DestroyWindow(parent);
  UnregisterClassA("SourceEditBench", 0);
  delete doc;
  ScriptLanguage().SetToolset(nullptr);
  CSourceViewMfc::Options() = 0;
  return run;
}

void BM_SourceEditOpenAndPage(benchmark::State& state) {
  SourceEditRun result;
  for (auto _ : state) {
    platform::RunOnLowStack([&] {
      result = Run();
      return 0;
    });
    state.SetIterationTime((result.open + result.openPlain + result.page + result.pagePlain) / 1000.0);
  }
  if (result.failed) {
    state.SkipWithError(result.failed);
    return;
  }
  const double open =
      benchgoal::CountRatio(state, "open_ms", result.open, "open_plain_ms", result.openPlain, kOpenGoal);
  const double page = result.pagePlain > 0 ? result.page / result.pagePlain : 0;
  state.counters["page_ms"] = result.page;
  state.counters["page_plain_ms"] = result.pagePlain;
  state.counters["page_ratio"] = page;
  state.counters["page_goal"] = kPageGoal;
  state.counters["page_goal_met"] = page <= kPageGoal ? 1 : 0;
  std::printf(
      "open a 50,000-line script and paint it: %.2f ms, read and TextOutA %.2f ms, ratio %.3f, goal at most "
      "%.1f: %s\n",
      result.open, result.openPlain, open, kOpenGoal, benchgoal::Verdict(open, kOpenGoal));
  std::printf(
      "Page Down and repaint: %.3f ms, TextOutA of the page %.3f ms, ratio %.3f, goal at most %.1f: %s\n",
      result.page, result.pagePlain, page, kPageGoal, benchgoal::Verdict(page, kPageGoal));
}
BENCHMARK(BM_SourceEditOpenAndPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
