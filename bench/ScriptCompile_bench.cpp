// The whole script compile against Lua 5.4's compiler: a generated source of
// 20,000 lines (classes over Object with fields and methods of assignments,
// loops, conditions, a switch and calls) compiled by CompileScriptSource
// against the engine's declarations (the program's "SYM2" resource), and the
// same program written in Lua compiled by `luac5.4` (bench/setup-lua
// installs lua5.4, which ships it).
// luac runs as a child process; its time is the child's wall time less that
// of compiling an empty file (the process's start). The counters give lines
// per second for both and ours over luac's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchHost.h"
#include "ThreadClock.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/objects/StrTable.h"
#include "core/text/Scanner.h"
#include "platform/LowMemory.h"
#include "platform/LowThread.h"
#include "script/LoadTypeSymbols.h"
#include "script/ScriptCompile.h"
#include "script/scSymbol.h"
#include "support/TestHost.h"

namespace sccompile_bench {

constexpr int kCompileBenchLines = 20000;

// One class of the script, and the same class in Lua; each starts at a line
// of its own and ends with a newline.
std::string ScriptClassText(int n) {
  const std::string c = "Gen" + std::to_string(n);
  return "class " + c +
         " : Object {\n"
         "  int32 count;\n"
         "  int32 total;\n"
         "  int32 items[16];\n"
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
         "      if (i % 3 == 0) {\n"
         "        s = s + items[i % 16];\n"
         "      } else {\n"
         "        s = s - i * " +
         std::to_string(n % 7 + 2) +
         ";\n"
         "      }\n"
         "    }\n"
         "    return s;\n"
         "  }\n"
         "\n"
         "  int32 Steps(int32 n) {\n"
         "    int32 k;\n"
         "    k = n;\n"
         "    while (k > 1) {\n"
         "      if (k % 2 == 0)\n"
         "        k = k / 2;\n"
         "      else\n"
         "        k = 3 * k + 1;\n"
         "      count = count + 1;\n"
         "    }\n"
         "    return Add(count);\n"
         "  }\n"
         "\n"
         "  int32 Pick(int32 v) {\n"
         "    switch (v) {\n"
         "      case 0: return total;\n"
         "      case 1: return count;\n"
         "      default: return v * 2 + Sum(v);\n"
         "    }\n"
         "  }\n"
         "}\n"
         "\n";
}

std::string LuaClassText(int n) {
  const std::string c = "Gen" + std::to_string(n);
  return "do\n"
         "  local C = {}\n"
         "  C.__index = C\n"
         "  function C.new() return setmetatable({count = 0, total = 0, items = {}}, C) end\n"
         "\n"
         "  function C:Add(x)\n"
         "    self.total = self.total + x\n"
         "    self.count = self.count + 1\n"
         "    return self.total\n"
         "  end\n"
         "\n"
         "  function C:Sum(n)\n"
         "    local s = 0\n"
         "    for i = 0, n - 1 do\n"
         "      if i % 3 == 0 then\n"
         "        s = s + (self.items[i % 16 + 1] or 0)\n"
         "      else\n"
         "        s = s - i * " +
         std::to_string(n % 7 + 2) +
         "\n"
         "      end\n"
         "    end\n"
         "    return s\n"
         "  end\n"
         "\n"
         "  function C:Steps(n)\n"
         "    local k = n\n"
         "    while k > 1 do\n"
         "      if k % 2 == 0 then\n"
         "        k = k // 2\n"
         "      else\n"
         "        k = 3 * k + 1\n"
         "      end\n"
         "      self.count = self.count + 1\n"
         "    end\n"
         "    return self:Add(self.count)\n"
         "  end\n"
         "\n"
         "  function C:Pick(v)\n"
         "    if v == 0 then return self.total\n"
         "    elseif v == 1 then return self.count\n"
         "    else return v * 2 + self:Sum(v) end\n"
         "  end\n"
         "  " +
         c +
         " = C\n"
         "end\n"
         "\n";
}

int CountLines(const std::string& text) {
  int lines = 0;
  for (char ch : text) lines += ch == '\n';
  return lines;
}

// Classes until the text has kCompileBenchLines lines.
std::string Generate(std::string (*classText)(int)) {
  std::string text;
  for (int n = 0; CountLines(text) < kCompileBenchLines; ++n) text += classText(n);
  return text;
}

// The compile's messages, kept for a failure's report.
void KeepCompileMessage(spInstance*, const CHAR* text, void* user) {
  *static_cast<std::string*>(user) += text;
}

// The bench's host with the engine's declarations loaded into its System
// table (the program's "SYM2" resource), and the generated source as a
// scanner text.
struct CompileBench {
  spInstance* host = nullptr;
  CHAR* source = nullptr;
  std::string name;  // "#id"
  int lines = 0;
  std::string lua;  // the Lua program, written to luaFile while the benchmark runs
  std::string luaFile, emptyFile;
  int luaLines = 0;
  std::string messages;
  bool ready = false;
};

CompileBench& Bench() {
  static CompileBench* b = [] {
    auto* made = new CompileBench;
    made->host = TheBenchHost().host;
    SetHostOutputHook(&KeepCompileMessage, &made->messages, nullptr, nullptr);
    platform::RunOnLowStack([&] {
      RaisedCode([&] { made->ready = LoadTypeSymbols(made->host->pool) != FALSE; });
      return 0;
    });
    const std::string text = Generate(&ScriptClassText);
    made->lines = CountLines(text);
    made->source = static_cast<CHAR*>(platform::LowAlloc(text.size() + 1));
    std::memcpy(made->source, text.c_str(), text.size() + 1);
    made->name = std::to_string(Scanner::RegisterText(made->source));
    made->name.insert(made->name.begin(), '#');

    const std::string lua = Generate(&LuaClassText);
    made->luaLines = CountLines(lua);
    // Names of their own per run, so that parallel runs differ.
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(std::random_device{}());
    made->luaFile = (folder / ("kemra_compile_bench" + tag + ".lua")).string();
    made->emptyFile = (folder / ("kemra_compile_bench_empty" + tag + ".lua")).string();
    made->lua = lua;
    return made;
  }();
  return *b;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Compiles the registered text `name` ("#id") into a fresh pool: the
// seconds it took, negative when it failed (-seconds - 1, so that a refused
// source still tells its time).
double CompileText(CompileBench& b, const std::string& name) {
  double seconds = -1;
  platform::RunOnLowStack([&] {
    mmSys* mm = b.host->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    b.messages.clear();
    RaisedCode([&] {
      StrTableOfPool(pool);
      // Processor time: the machine may be shared.
      const double start = BenchThreadSeconds();
      // No Script object: the classes are generated, then released.
      const BOOL ok =
          CompileScriptSource({pool, "bench", nullptr, nullptr}, name.c_str(), scLocLocal, nullptr);
      const double took = BenchThreadSeconds() - start;
      seconds = ok ? took : -took - 1;
    });
    pool->vtbl->Release(pool);
    return 0;
  });
  return seconds;
}

// Compiles the generated source: the seconds it took, or a negative number
// when it failed.
double CompileOurs(CompileBench& b) {
  const double seconds = CompileText(b, b.name);
  return seconds < 0 ? -1 : seconds;
}

// Wall seconds of `luac5.4 -o /dev/null file`, or a negative number when it failed.
double RunLuac(const std::string& file) {
  const std::string command = "luac5.4 -o /dev/null " + file;
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double took = Seconds(std::chrono::steady_clock::now() - start);
  return status == 0 ? took : -1;
}

void BM_CompileVsLuac(benchmark::State& state) {
  CompileBench& b = Bench();
  if (!b.ready) {
    state.SkipWithError("no System table from the SYM2 resource");
    return;
  }
  std::ofstream(b.luaFile, std::ios::binary) << b.lua;
  std::ofstream(b.emptyFile, std::ios::binary) << "";
  double ours = 0, luac = 0;
  for (auto _ : state) {
    const double mine = CompileOurs(b);
    if (mine < 0) {
      state.SkipWithError(("the generated source did not compile: " + b.messages).c_str());
      break;
    }
    const double full = RunLuac(b.luaFile);
    const double empty = RunLuac(b.emptyFile);
    if (full < 0 || empty < 0) {
      state.SkipWithError("luac5.4 did not run (bench/setup-lua installs lua5.4)");
      break;
    }
    state.SetIterationTime(mine);
    ours += mine;
    luac += full > empty ? full - empty : 0;
  }
  std::error_code ignored;
  std::filesystem::remove(b.luaFile, ignored);
  std::filesystem::remove(b.emptyFile, ignored);
  const double n = static_cast<double>(state.iterations());
  state.counters["lines"] = b.lines;
  state.counters["ours_lines/s"] = ours > 0 ? b.lines * n / ours : 0;
  state.counters["luac_lines/s"] = luac > 0 ? b.luaLines * n / luac : 0;
  state.counters["ours/luac"] = ours > 0 && luac > 0 ? (b.lines * n / ours) / (b.luaLines * n / luac) : 0;
}
BENCHMARK(BM_CompileVsLuac)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Many declarations of one kind: N classes, N fields of one class, N locals
// of one method. The time per declaration at 100,000 is set against that at
// 1,000 ("per_decl_ratio"), each the fastest of a few compiles; a compile
// that keeps its time per declaration is linear. A source refused by a limit is timed all the same
// ("compiled" tells which).
enum DeclKind { kDeclClasses, kDeclFields, kDeclLocals };

std::string ManyDeclarations(DeclKind kind, int n) {
  std::string text;
  if (kind == kDeclClasses) {
    for (int i = 0; i < n; ++i) text += "class C" + std::to_string(i) + " : Object { int32 x; }\n";
  } else if (kind == kDeclFields) {
    text = "class A : Object {\n";
    for (int i = 0; i < n; ++i) text += "  int32 f" + std::to_string(i) + ";\n";
    text += "}\n";
  } else {
    text = "class S : Object {\n  boolean OnUpdate() { ";
    for (int i = 0; i < n; ++i) text += "int32 v" + std::to_string(i) + "; ";
    text += "return true; }\n}\n";
  }
  return text;
}

// Registers a text with the scanner: its "#id" name.
std::string RegisterSource(const std::string& text) {
  auto* copy = static_cast<CHAR*>(platform::LowAlloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return "#" + std::to_string(Scanner::RegisterText(copy));
}

void BM_ManyDeclarations(benchmark::State& state) {
  CompileBench& b = Bench();
  if (!b.ready) {
    state.SkipWithError("no System table from the SYM2 resource");
    return;
  }
  const auto kind = static_cast<DeclKind>(state.range(0));
  constexpr int kSmall = 1000, kLarge = 100000;
  static std::string names[3][2];
  if (names[kind][0].empty()) {
    names[kind][0] = RegisterSource(ManyDeclarations(kind, kSmall));
    names[kind][1] = RegisterSource(ManyDeclarations(kind, kLarge));
  }
  double small = 0, large = 0;
  bool compiled = true;
  // Each size's fastest of a few compiles: the first compile of a size
  // meets memory that no compile touched before, whose pages fault in one
  // by one (on a virtual machine a fault may cost more than the work done
  // on its page), and one compile of 1,000 declarations lasts milliseconds.
  constexpr int kSmallRuns = 5, kLargeRuns = 2;
  auto fastest = [&](const std::string& name, int runs) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
      const double t = CompileText(b, name);
      compiled = compiled && t >= 0;
      best = std::min(best, t < 0 ? -t - 1 : t);
    }
    return best;
  };
  for (auto _ : state) {
    const double s = fastest(names[kind][0], kSmallRuns);
    const double l = fastest(names[kind][1], kLargeRuns);
    state.SetIterationTime(l);
    small += s;
    large += l;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["compiled"] = compiled ? 1 : 0;
  state.counters["1k_us/decl"] = small * 1e6 / (n * kSmall);
  state.counters["100k_us/decl"] = large * 1e6 / (n * kLarge);
  state.counters["per_decl_ratio"] = small > 0 ? (large / kLarge) / (small / kSmall) : 0;
}
BENCHMARK(BM_ManyDeclarations)
    ->ArgName("classes_fields_locals")
    ->Arg(kDeclClasses)
    ->Arg(kDeclFields)
    ->Arg(kDeclLocals)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace sccompile_bench
