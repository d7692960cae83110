// The sample's debug copy (build/samples/debug, built by `kcontent --debug`
// from the sample's own sources) beside the normal sample: loaded through
// the player's package loader, the normal world carries neither symbol
// table nor debugging records, while the debug copy carries the package's
// symbol table with a record of every script class and each class's
// Debugcode, whose line and context tables lead from the lines a debugger
// stops on in Clicker.OnUpdate back to that method. kemra-play plays the
// debug copy as it plays the sample: the same events, the same frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../package/KepTestKit.h"
#include "PlayRun.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/objects/ModelArray.h"
#include "platform/Paths.h"
#include "script/Script.h"
#include "script/scSymbol.h"
#include "support/SampleWorld.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayRun;

fs::path DsNormalFolder() { return fs::path(SampleWorldFile()).parent_path(); }
fs::path DsDebugFolder() { return DsNormalFolder() / "debug"; }

// A source file of the sample (samples/sample).
fs::path DsSampleSource(const char* name) {
  return fs::path(__FILE__).parent_path() / "../../samples/sample" / name;
}

// The compiled classes of a loaded package: its Script object's chain.
std::vector<Bytecode*> DsScriptClasses(Pool* pool) {
  std::vector<Bytecode*> classes;
  ModelArray* models = pool->root2;
  spHandle* found = models ? models->Ops()->FindObject(models, ScriptClass(), "Scripts") : nullptr;
  if (!found) return classes;
  for (Bytecode* code = static_cast<Script*>(found)->hFirst; code; code = code->nextCode)
    classes.push_back(code);
  return classes;
}

// The 1-based number of the first line of `lines` at or after `from` that
// holds `text`; 0 when none.
INT32 DsLineOf(const std::vector<std::string>& lines, const std::string& text, INT32 from = 1) {
  for (INT32 i = from; i <= static_cast<INT32>(lines.size()); ++i)
    if (lines[i - 1].find(text) != std::string::npos) return i;
  return 0;
}

std::string DsSymbolName(scSymbol* table, const SymRecord* record) {
  CHAR name[64] = {};
  table->Ops()->GetName(table, record->name, name, sizeof name);
  return name;
}

TEST(DebugSample, TheNormalSampleKeepsNoDebuggingRecords) {
  SampleWorld sample(SampleWorldFile(), 320, 240);
  ASSERT_TRUE(sample.loaded()) << sample.error();
  EXPECT_EQ(sample.pool()->root3.get(), nullptr) << "no symbol table";
  const std::vector<Bytecode*> classes = DsScriptClasses(sample.pool());
  ASSERT_FALSE(classes.empty());
  for (Bytecode* code : classes) EXPECT_EQ(code->debugObj.get(), nullptr) << code->ClassName();
}

TEST(DebugSample, TheDebugCopyKeepsTheSymbolTableAndEveryClassRecords) {
  SampleWorld sample((DsDebugFolder() / "world.kwc").string(), 320, 240);
  ASSERT_TRUE(sample.loaded()) << sample.error();
  scSymbol* table = sample.pool()->root3;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetType(), static_cast<UINT32>(scLocLocal));
  const std::vector<Bytecode*> classes = DsScriptClasses(sample.pool());
  ASSERT_FALSE(classes.empty());
  for (Bytecode* code : classes) {
    SCOPED_TRACE(code->ClassName());
    const SymTok token = table->Ops()->FindToken(table, code->ClassName(), scTagClass);
    EXPECT_NE(table->Ops()->GetSymbolPtr(table, token), nullptr) << "the class's symbol record";
    Debugcode* debug = code->debugObj;
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->byteCode.get(), code);
  }

  // The sample's class, from the lines a debugger stops on back to its
  // method: `now = Now();` and `if (stopped) { return true; }` of OnUpdate.
  Bytecode* clicker = nullptr;
  for (Bytecode* code : classes)
    if (std::string(code->ClassName()) == "Clicker") clicker = code;
  ASSERT_NE(clicker, nullptr);
  Debugcode* debug = clicker->debugObj;
  CHAR file[256] = {};
  debug->vtbl->GetFilename(debug, file, sizeof file);
  std::string source;
  ASSERT_TRUE(platform::HostPath(file, &source)) << file;
  EXPECT_EQ(fs::path(source).filename(), "Clicker.ksc");
  std::vector<std::string> lines;
  std::ifstream in(source);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const INT32 onUpdate = DsLineOf(lines, "boolean OnUpdate()");
  ASSERT_GT(onUpdate, 0);
  for (const char* text : {"now = Now();", "if (stopped) { return true; }"}) {
    SCOPED_TRACE(text);
    const INT32 line = DsLineOf(lines, text, onUpdate);
    ASSERT_GT(line, 0);
    const UINT32 offset = debug->vtbl->FindOffset(debug, static_cast<UINT32>(line));
    ASSERT_NE(offset, 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<INT32>(debug->vtbl->FindLinenum(debug, offset)), line);
    // The context is the method or one of its blocks: up to the method.
    SymTok context = debug->vtbl->FindContext(debug, offset);
    const SymRecord* record = static_cast<const SymRecord*>(table->Ops()->GetSymbolPtr(table, context));
    for (int depth = 0; record && record->tag != scTagMethod && depth < 16; ++depth)
      record = static_cast<const SymRecord*>(table->Ops()->GetSymbolPtr(table, record->parent));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(DsSymbolName(table, record), "OnUpdate");
    const auto* owner = static_cast<const SymRecord*>(table->Ops()->GetSymbolPtr(table, record->parent));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->tag, static_cast<UINT32>(scTagClass));
    EXPECT_EQ(DsSymbolName(table, owner), "Clicker");
  }
}

// kcontent keeps the debugging records exactly when --debug asks for them,
// whatever the debugWeb preference of the user's Builder.prf says: a
// build's output never depends on who runs it.
TEST(DebugSample, KcontentKeepsDebuggingRecordsOnlyWithItsSwitch) {
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path root = fs::temp_directory_path() / ("kcontent-debug-" + std::to_string(tick));
  const fs::path kcontent = fs::path(KEMRA_PLAY_PROGRAM).parent_path() / "kcontent";
  struct Row {
    const char* prefs;  // the debugWeb statement of Builder.prf
    bool debugSwitch;
  };
  const Row rows[] = {{"debugWeb TRUE;", false}, {"debugWeb FALSE;", true}, {"debugWeb TRUE;", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.prefs) + (row.debugSwitch ? " --debug" : ""));
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root / "config" / "kemra");
    fs::create_directories(root / "tmp");
    std::ofstream(root / "config" / "kemra" / "Builder.prf")
        << "File BuilderPrefs\n{\n\tfileVersion 3;\n\tversion { 5, 0} ;\n\tauthor "
           "\"Anonymous\";\n\tcopyright \"Kemra\";\n};\n"
        << "document \"\";\n"
        << row.prefs << "\n";
    std::vector<std::string> args;
    if (row.debugSwitch) args.push_back("--debug");
    args.push_back(DsSampleSource("world.kct").string());
    args.push_back((root / "world.kwc").string());
    const PlayRun run = playtest::RunProgram(kcontent.string(), args,
                                             {{"TMPDIR", (root / "tmp").string()},
                                              {"XDG_CONFIG_HOME", (root / "config").string()},
                                              {"XDG_DATA_HOME", (root / "data").string()},
                                              {"XDG_CACHE_HOME", (root / "cache").string()}},
                                             {}, root / "run");
    ASSERT_EQ(run.status, 0) << run.err;
    SampleWorld built((root / "world.kwc").string(), 320, 240);
    ASSERT_TRUE(built.loaded()) << built.error();
    EXPECT_EQ(built.pool()->root3.get() != nullptr, row.debugSwitch);
    for (Bytecode* code : DsScriptClasses(built.pool()))
      EXPECT_EQ(code->debugObj.get() != nullptr, row.debugSwitch) << code->ClassName();
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// kemra-play plays the debug copy as the sample: "Load Main", the click's
// "Clicked", exit 0, and frame for frame the same pictures.
TEST(DebugSample, TheDebugCopyPlaysAsTheSample) {
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path root = fs::temp_directory_path() / ("debug-sample-" + std::to_string(tick));
  for (const char* d : {"tmp", "data", "runtime"}) fs::create_directories(root / d);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  constexpr int kFrames = 12;
  const auto play = [&](const fs::path& folder, const char* out) {
    return playtest::RunProgram(KEMRA_PLAY_PROGRAM,
                                {(folder / "sample.kwc").string(), "--frames", std::to_string(kFrames),
                                 "--out", (root / out).string(), "--click", "6:160,120"},
                                {{"TMPDIR", (root / "tmp").string()},
                                 {"XDG_DATA_HOME", (root / "data").string()},
                                 {"XDG_RUNTIME_DIR", (root / "runtime").string()}},
                                {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"}, root / (std::string(out) + "-run"));
  };
  const PlayRun debug = play(DsDebugFolder(), "debug");
  EXPECT_EQ(debug.status, 0) << debug.err;
  EXPECT_EQ(debug.out, "Load Main\nClicked\n");
  const PlayRun normal = play(DsNormalFolder(), "normal");
  EXPECT_EQ(normal.status, 0) << normal.err;
  for (int frame = 1; frame <= kFrames; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", frame);
    const std::vector<UINT8> shown = pkgtest::ReadBytes(root / "debug" / name);
    EXPECT_FALSE(shown.empty()) << name;
    EXPECT_EQ(shown, pkgtest::ReadBytes(root / "normal" / name)) << name;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
