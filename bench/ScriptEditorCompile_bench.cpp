// KemraEdit's Compile (F7) on a generated 2,000-line script: the view's
// command, which saves nothing here (the document is unchanged), stamps the
// saved line numbers and compiles the file through a fresh untitled project
// of the toolset, against compiling the same file in process with
// CompileScriptSource into a fresh pool, as kscc does. One run each. Goal:
// at most 1.3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "editor/Compile.h"
#include "editor/ErrorBar.h"
#include "editor/SrceditApp.h"
#include "editor/SrceditDoc.h"
#include "editor/SrceditView.h"
#include "platform/LowThread.h"
#include "platform/win/WindowTree.h"
#include "script/LoadTypeSymbols.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/scSymbol.h"

// The benchmark runs no editor application: the error bar's double click,
// which asks for it, finds none.
CSrceditApp* TheSrceditApp() { return nullptr; }

namespace editor_compile_bench {

constexpr int32_t kScriptLines = 2000;
constexpr int32_t kClassLines = 20;
constexpr double kCompileGoal = 1.3;

// Classes of twenty lines each, which compile without a message.
std::string GeneratedScript() {
  std::string text;
  for (int32_t n = 0; n < kScriptLines / kClassLines; ++n) {
    const std::string c = "EditorBench" + std::to_string(n);
    text += "class " + c +
            " : Object {\n"
            "  int32 count;\n"
            "  int32 total;\n"
            "\n"
            "  int32 Add(int32 x) {\n"
            "    total = total + x;\n"
            "    count = count + 1;\n"
            "    return total;\n"
            "  }\n"
            "\n"
            "  int32 Sum(int32 n) {\n"
            "    int32 i, s;\n"
            "    s = 0;\n"
            "    for (i = 0; i < n; i = i + 1) {\n"
            "      if (i % 3 == 0) s = s + i; else s = s - " +
            std::to_string(n % 7 + 1) +
            ";\n"
            "    }\n"
            "    return s;\n"
            "  }\n"
            "}\n"
            "\n";
  }
  return text;
}

struct CompileRun {
  double f7 = 0, plain = 0;
  const char* failed = nullptr;
};

CompileRun Run() {
  CompileRun run;
  BenchBuilderHost tool("editorcompile");
  BuilderHost* host = tool.Open();
  if (host == nullptr) {
    run.failed = "the toolset does not open";
    return run;
  }
  const std::string script = GeneratedScript();
  std::ofstream(tool.folder / "Generated.ksc", std::ios::binary) << script;
  const std::string path = "N:\\Generated.ksc";

  // kscc's compile: the System table loaded first, then the source into a
  // fresh pool with its Script object.
  if (!LoadTypeSymbols(host->pool)) {
    run.failed = "the System table does not load";
    return run;
  }
  auto t0 = std::chrono::steady_clock::now();
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  StrTableOfPool(pool);
  spClass* scriptClass = ScriptClass();
  auto* compiled = static_cast<Script*>(scriptClass->vtbl->New(scriptClass, pool));
  const BOOL plainOk =
      CompileScriptSource({pool, "script", compiled, nullptr}, path.c_str(), scLocLocal, nullptr);
  compiled->vtbl->Release(compiled);
  pool->vtbl->Release(pool);
  auto t1 = std::chrono::steady_clock::now();
  run.plain = benchgoal::Milliseconds(t1 - t0);
  if (!plainOk) run.failed = "the script does not compile in process";

  // F7 on the script's view, its messages counted through the callback.
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "EditorCompileBench";
  RegisterClassA(&c);
  const HWND parent =
      CreateWindowExA(0, "EditorCompileBench", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0, nullptr);
  auto* doc = new CSrceditDoc;
  doc->m_bAutoDelete = FALSE;
  const bool opened = doc->OnOpenDocument(path.c_str());
  doc->SetPathName(path.c_str(), FALSE);
  auto* view = new CSrceditView;
  CCreateContext context;
  context.m_pCurrentDoc = doc;
  view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 640, 480}, CWnd::FromHandle(parent), 1,
               &context);
  CErrorBar bar;
  t0 = std::chrono::steady_clock::now();
  CompileScriptView(host, view, bar);
  t1 = std::chrono::steady_clock::now();
  run.f7 = benchgoal::Milliseconds(t1 - t0);
  if (!opened || doc->GetLineCount() < kScriptLines) run.failed = "the script did not open whole";

  host->Ops()->SetMessageCallback(host, nullptr, nullptr);
  DestroyWindow(parent);
  UnregisterClassA("EditorCompileBench", 0);
  delete doc;
  return run;
}

void BM_ScriptEditorCompile(benchmark::State& state) {
  CompileRun result;
  for (auto _ : state) {
    platform::RunOnLowStack([&] {
      result = Run();
      return 0;
    });
    state.SetIterationTime((result.f7 + result.plain) / 1000.0);
  }
  if (result.failed) {
    state.SkipWithError(result.failed);
    return;
  }
  const double ratio =
      benchgoal::CountRatio(state, "f7_ms", result.f7, "compile_ms", result.plain, kCompileGoal);
  std::printf(
      "F7 on a 2,000-line script through the project: %.2f ms, CompileScriptSource as kscc %.2f ms, ratio "
      "%.3f, goal at most %.1f: %s\n",
      result.f7, result.plain, ratio, kCompileGoal, benchgoal::Verdict(ratio, kCompileGoal));
}
BENCHMARK(BM_ScriptEditorCompile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace editor_compile_bench
