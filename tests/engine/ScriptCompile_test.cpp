// The compile of script sources on an authoring host: a script compiled end
// to end into its unit's Script object and run; the compile's failures and
// messages (sources and includes that cannot be opened, errors in includes,
// failed parses, engine errors after generation); the System files and the
// type reference pages under the scriptMap preference; compiled classes
// registered once and released with their Script, and a source of many
// classes leaving no block of the heap behind.
#include "script/ScriptCompile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/StrTable.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/auScript.h"
#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "script/Script.h"
#include "script/TypeModel.h"
#include "support/EngineProbes.h"
#include "support/FileTestHost.h"
#include "support/RefPagesData.h"
#include "support/SpinnerScript.h"
#include "support/TestHost.h"
#include "support/TestScriptModule.h"

namespace {

// The test declarations with the constants the scripts return.
const std::string kCompileSystemText = std::string(kTestSystemDeclarations) + "const int32 true = 1;\n";

// One text of the host's message output and whether it was to be quiet.
struct CompileMessage {
  std::string text;
  bool quiet;
};

// The pool's Alloc raises 1 for every file stream while set: the type
// reference pages, the one step of a script compile that opens streams.
BOOL g_compileFailStreams = FALSE;
void* CompileFailingStreamAlloc(Pool* self, UINT32 size, UINT32 tag) {
  if (g_compileFailStreams && tag == kFileStreamTag) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  return Pool::Alloc(self, size, tag);
}

// An authoring host whose program and current folder are K:\ (a temporary
// folder), with the System table compiled from the test declarations, the
// test system module, and a pool holding a script unit and its Script.
class ScriptCompileTest : public testing::Test {
 protected:
  ScriptCompileTest() {
    dir_ = NewTempFolder("scompile-");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\prog.exe");
    host_ = OpenBuilderHost(0);
    SetHostOutputHook(&Record, this, nullptr, nullptr);
    if (!host_) return;
    files_ = host_->GetFiSys();
    files_->Ops()->GetCurrentFolder(files_, savedFolder_);
    files_->Ops()->SetCurrentFolder(files_, "K:\\");
    Pool* hostPool = host_->pool;
    systemOk_ = CompileScriptSource({hostPool, "system", nullptr, nullptr},
                                    Put("system.sym", kCompileSystemText).c_str(), scLocSystem, hostPool);
    module_ = TestScriptModule::Install(host_);
    NewUnit();
    messages_.clear();
  }
  ~ScriptCompileTest() override {
    if (host_) {
      ReleaseUnit();
      files_->Ops()->SetCurrentFolder(files_, savedFolder_);
      CloseBuilderHost(host_);
    }
    SetHostOutputHook(nullptr, nullptr, nullptr, nullptr);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void SetUp() override {
    ASSERT_NE(host_, nullptr);
    ASSERT_TRUE(systemOk_) << Messages();
  }

  // A fresh pool with a script unit named "Spinner" and its Script.
  void NewUnit() {
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    StrTableOfPool(pool_);
    spClass* scriptClass = ScriptClass();
    spClass* unitClass = auScriptClass();
    script_ = static_cast<Script*>(scriptClass->vtbl->New(scriptClass, pool_));
    unit_ = static_cast<auScript*>(unitClass->vtbl->New(unitClass, pool_));
    unit_->itsMdObj = script_;
    script_->itsAuObj = unit_;
    unit_->Ops()->SetName(unit_, "Spinner");
  }
  void ReleaseUnit() {
    if (!pool_) return;
    // The unit holds its Script's reference and releases it.
    unit_->vtbl->Release(unit_);
    pool_->vtbl->Release(pool_);
    pool_ = nullptr;
  }

  // Writes a file into K:\ and answers its engine path.
  std::string Put(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return "K:\\" + name;
  }
  bool Exists(const char* name) const { return std::filesystem::exists(dir_ / name); }
  void RemovePages() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().extension() == ".htm") std::filesystem::remove_all(entry.path());
  }

  // Compiles the text as the file name into the unit's Script.
  BOOL Compile(const std::string& name, const std::string& text, UINT32 loc = scLocLocal) {
    messages_.clear();
    const std::string path = Put(name, text);
    unit_->Ops()->SetFilename(unit_, path.c_str());
    BOOL result = FALSE;
    raised_ = RaisedCode([&] { result = auScript::ReadScriptFile(unit_, path.c_str(), loc, nullptr); });
    return result;
  }

  std::string Messages() const {
    std::string all;
    for (const CompileMessage& m : messages_) all += m.text;
    return all;
  }
  bool Said(const std::string& text) const { return Messages().find(text) != std::string::npos; }

  // Registered classes of the name.
  INT32 ClassesNamed(const char* name) const {
    spClassTable* table = host_->GetSpClassTable();
    INT32 n = 0;
    for (INT32 i = 1; i < table->count; ++i)
      if (spClass* c = table->Entry(i); c && c->className && std::strcmp(c->className.get(), name) == 0) ++n;
    return n;
  }

  static void Record(spInstance*, const CHAR* text, void* user) {
    static_cast<ScriptCompileTest*>(user)->messages_.push_back({text, IsNextMessageQuiet() != FALSE});
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  fiSys* files_ = nullptr;
  CHAR savedFolder_[256] = {};
  BOOL systemOk_ = FALSE;
  TestScriptModule* module_ = nullptr;
  Pool* pool_ = nullptr;
  Script* script_ = nullptr;
  auScript* unit_ = nullptr;
  std::vector<CompileMessage> messages_;
  INT32 raised_ = 0;
};

// The System compile of the fixture wrote both System files.
TEST_F(ScriptCompileTest, SystemCompileWritesTheSystemFiles) {
  EXPECT_TRUE(Exists("system.ifo"));
  EXPECT_TRUE(Exists("system.sm2"));
}

TEST_F(ScriptCompileTest, ScriptCompilesIntoItsScriptAndRuns) {
  ASSERT_TRUE(Compile("spin.ksc", kSpinnerSource)) << Messages();
  ASSERT_EQ(messages_.size(), 1u) << Messages();
  EXPECT_EQ(messages_[0].text, "spin.ksc ok\n");
  EXPECT_TRUE(messages_[0].quiet);
  EXPECT_EQ(unit_->loc, static_cast<UINT32>(scLocLocal));
  EXPECT_NE(unit_->modTime, 0u);
  EXPECT_EQ(unit_->modTime, unit_->Ops()->GetCRC(unit_));

  Bytecode* code = script_->hFirst;
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->nextCode.get(), nullptr);
  EXPECT_STREQ(code->ClassName(), "Spinner");
  EXPECT_EQ(code->instanceSize, 44u);
  ExpectOnlyOnUpdateOverridden(code);
  ASSERT_NE(code->debugObj.get(), nullptr);
  EXPECT_EQ(code->debugObj->parent.get(), unit_);

  spClass* cls = code->classRec;
  ASSERT_NE(cls, nullptr);
  auto* object = reinterpret_cast<Object*>(cls->vtbl->New(cls, pool_));
  ASSERT_NE(object, nullptr);
  ExpectSpinnerCountsToThree(object);
  object->vtbl->Release(object);
}

TEST_F(ScriptCompileTest, FailuresAndTheirMessages) {
  // Includes nested 8 deep: d0 includes d1 ... includes d7.
  for (int i = 0; i < 7; ++i) {
    std::string name = "d";
    name += std::to_string(i);
    name += ".ksc";
    std::string text = "#include \"d";
    text += std::to_string(i + 1);
    text += ".ksc\"\n";
    Put(name, text);
  }
  Put("d7.ksc", "class Deep : Object { int32 n; }\n");
  Put("bad.ksc", "class Bad : Object {\n  int32 n int32 m;\n}\n");
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"none.ksc", "", "Unable to open script file : K:\\nothere.ksc\n"},
      {"deep.ksc", "#include \"d0.ksc\"\n", "unable to open include file"},
      {"inc.ksc", "#include \"bad.ksc\"\nclass T : Object { int32 n; }\n", "error: K:\\bad.ksc(2) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BOOL ok;
    if (c.text.empty()) {
      messages_.clear();
      ok = auScript::ReadScriptFile(unit_, "K:\\nothere.ksc", scLocLocal, nullptr);
    } else {
      ok = Compile(c.name, c.text);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Said(c.message)) << Messages();
    EXPECT_EQ(script_->hFirst.get(), nullptr);
  }
}

// Compile failures of the source itself are reported at their file and
// line, never as a bare engine error: a string literal longer than a string
// table entry holds, a method that overrides an engine method with another
// signature (native callers would pass other arguments), a class whose
// superclass is no registered class, a continue in a switch outside every
// loop.
TEST_F(ScriptCompileTest, SourceFaultsAreReportedAtTheirLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  } const cases[] = {
      {"long.ksc",
       "class T : Object {\n  void f() { string s;\n    s = \"" + std::string(70000, 'a') + "\"; }\n}\n",
       "error: K:\\long.ksc(3) string too long\n"},
      {"copy.ksc", "class Str : Object {\n  int32 Copy() { return 1; }\n}\n",
       "error: K:\\copy.ksc(2) method Copy does not match the engine method of its slot 5: pspHandle "
       "Copy(CopyArgs *)\n"},
      {"update.ksc", "class S : Object {\n  int32 n;\n  boolean OnUpdate(int32 k) { return k > 0; }\n}\n",
       "error: K:\\update.ksc(3) method OnUpdate does not match the engine method of its slot 19: boolean "
       "OnUpdate()\n"},
      {"super.ksc", "class X : Pool {\n  int32 M() { return 1; }\n}\n",
       "error: K:\\super.ksc(1) class X cannot be made: error 20 (Unable to find superclass with matching "
       "UUID) Pool\n"},
      {"slot0.ksc", "class Y : Behavior {\n  int32 M() { return 1; }\n}\n",
       "error: K:\\slot0.ksc(2) method M does not match the engine method of its slot 0: QueryInterface, 2 "
       "argument words, result kind 1\n"},
      {"continue.ksc",
       "class C : Object {\n  void f(int32 i) {\n    switch (i) { case 1:\n continue; default: ; }\n  }\n}\n",
       "error: K:\\continue.ksc(4) continue outside of a loop\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Compile(c.name, c.text));
    EXPECT_EQ(raised_, exErrNone);
    EXPECT_TRUE(Said(c.message)) << Messages();
    EXPECT_FALSE(Said("Error ")) << Messages();
    EXPECT_EQ(script_->hFirst.get(), nullptr);
  }
}

// An empty source compiles to nothing.
TEST_F(ScriptCompileTest, EmptySourceCompilesToNothing) {
  EXPECT_TRUE(Compile("empty.ksc", "")) << Messages();
  EXPECT_TRUE(Said("empty.ksc ok\n")) << Messages();
  EXPECT_FALSE(Said("Unable to open")) << Messages();
  EXPECT_EQ(script_->hFirst.get(), nullptr);
}

// A class with fields and no methods becomes a class when a class of the
// same source derives from it (near or far); one nothing derives from is
// not generated.
TEST_F(ScriptCompileTest, FieldOnlySuperclassesAreMade) {
  ASSERT_TRUE(Compile("fields.ksc",
                      "class Base2 : Object { int32 f1; }\n"
                      "class Mid : Base2 { int32 f2; }\n"
                      "class Lone : Object { int32 x; }\n"
                      "class Sub2 : Mid { int32 M() { f1 = 5; f2 = 6; return f1 + f2; } }\n"))
      << Messages();
  EXPECT_EQ(ClassesNamed("Base2"), 1);
  EXPECT_EQ(ClassesNamed("Mid"), 1);
  EXPECT_EQ(ClassesNamed("Sub2"), 1);
  EXPECT_EQ(ClassesNamed("Lone"), 0);
  spClass* sub = host_->GetSpClassTable()->vtbl->FindClassByName(host_->GetSpClassTable(), "Sub2");
  ASSERT_NE(sub, nullptr);
  ASSERT_NE(sub->superClass.get(), nullptr);
  EXPECT_STREQ(sub->superClass->className.get(), "Mid");
}

// A failed parse leaves no symbols: the fixed source compiles clean.
TEST_F(ScriptCompileTest, FailedParseLeavesNoSymbols) {
  EXPECT_FALSE(Compile("spin.ksc",
                       "class Spinner : Object {\n  int32 ticks;\n  boolean OnUpdate() { return ; + }\n}\n"));
  EXPECT_TRUE(Said("error: K:\\spin.ksc(3)")) << Messages();
  TypeModel* model = TypeModel::Create(pool_, scLocLocal, nullptr);
  EXPECT_EQ(model->FindTypeByName("Spinner"), 0u);
  model->Release();
  ASSERT_TRUE(Compile("spin.ksc", kSpinnerSource)) << Messages();
  EXPECT_EQ(Messages(), "spin.ksc ok\n");
}

// A Script whose pool holds its classes but not the symbols they were
// compiled from (as a package saved without its symbol table), compiled
// again and recompiled: the class is registered once, and a lookup finds
// the newest.
TEST_F(ScriptCompileTest, CompilingAgainRegistersTheClassOnce) {
  ASSERT_TRUE(Compile("spin.ksc", kSpinnerSource)) << Messages();
  pool_->root3 = nullptr;
  ASSERT_TRUE(Compile("spin.ksc", kSpinnerSource)) << Messages();
  EXPECT_EQ(ClassesNamed("Spinner"), 1);
  pool_->root3 = nullptr;
  ASSERT_TRUE(auScript::Recompile(unit_)) << Messages();
  EXPECT_EQ(ClassesNamed("Spinner"), 1);
  ASSERT_NE(script_->hFirst.get(), nullptr);
  spClassTable* table = host_->GetSpClassTable();
  EXPECT_EQ(table->Ops()->FindClassByName(table, "Spinner"), script_->hFirst->classRec.get());
}

// An engine error after the classes were generated (out of memory while
// the pages are written): reported, and no class of the compile stays
// registered.
TEST_F(ScriptCompileTest, FailureAfterGenerationReleasesTheClasses) {
  host_->builderPrefs->scriptMap = TRUE;
  static const PoolMethods* failing = [] {
    PoolMethods t = *Pool::Methods();
    t.Alloc = CompileFailingStreamAlloc;
    return MakeStaticTable(t);
  }();
  Pool* streams = PoolOf(files_);
  const PoolMethods* saved = streams->vtbl;
  streams->vtbl = failing;
  g_compileFailStreams = TRUE;
  const BOOL ok = Compile("spin.ksc", kSpinnerSource);
  g_compileFailStreams = FALSE;
  streams->vtbl = saved;
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Said("Error 1 in K:\\spin.ksc\n")) << Messages();
  EXPECT_EQ(ClassesNamed("Spinner"), 0);
  EXPECT_EQ(script_->hFirst.get(), nullptr);
}

// With scriptMap on the first line decides the mode of the pages: only
// script mode writes the method index.
TEST_F(ScriptCompileTest, FileFormatMarkReachesThePages) {
  host_->builderPrefs->scriptMap = TRUE;
  struct Case {
    const char* firstLine;
    BOOL fileFormat;
  } cases[] = {{"//FileFormat\n", TRUE},
               {"//FileFormat of spinners\n", TRUE},
               {"// FileFormat\n", FALSE},
               {"\n//FileFormat\n", FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    ReleaseUnit();
    NewUnit();
    RemovePages();
    ASSERT_TRUE(Compile("spin.ksc", std::string(c.firstLine) + kSpinnerSource)) << Messages();
    EXPECT_TRUE(Exists("typ.htm"));
    EXPECT_EQ(Exists("mth.htm"), !c.fileFormat);
  }
}

// In file-format mode an authoring class names the engine class it edits.
TEST_F(ScriptCompileTest, FileFormatPagesNameTheRuntimeClassOfAnAuthoringClass) {
  host_->builderPrefs->scriptMap = TRUE;
  RemovePages();
  ASSERT_TRUE(Compile("units.sym", "//FileFormat\n\nclass auGeometry { int32 edits; };\n")) << Messages();
  EXPECT_NE(
      RefPagesRead(dir_ / "units.htm").find("<h3>class auGeometry {</h3>\n<b>Runtime Class:</b> Geometry\n"),
      std::string::npos)
      << RefPagesRead(dir_ / "units.htm");
  RemovePages();
}

// The declaration set of the page tests compiled through the driver with
// scriptMap on gives the golden pages; pages that cannot be created leave
// the compile's result alone.
TEST_F(ScriptCompileTest, ScriptMapWritesTheReferencePages) {
  host_->builderPrefs->scriptMap = TRUE;
  const std::filesystem::path data = RefPagesDataFolder();
  Put("base.sym", RefPagesRead(data / "base.sym"));
  RemovePages();
  ASSERT_TRUE(Compile("shapes.sym", RefPagesRead(data / "shapes.sym"))) << Messages();
  EXPECT_EQ(Messages(), "shapes.sym ok\nHTML file K:\\base.htm saved\nHTML file K:\\shapes.htm saved\n");
  for (const char* page : {"base.htm", "shapes.htm", "typ.htm", "mth.htm"})
    EXPECT_EQ(RefPagesRead(dir_ / page), RefPagesRead(data / page)) << page;

  ReleaseUnit();
  NewUnit();
  RemovePages();
  for (const char* page : {"base.htm", "shapes.htm", "typ.htm", "mth.htm", "KemraScript.htm"})
    std::filesystem::create_directory(dir_ / page);
  EXPECT_TRUE(Compile("shapes.sym", RefPagesRead(data / "shapes.sym"))) << Messages();
  EXPECT_EQ(Messages(), "shapes.sym ok\n");
  RemovePages();
}

// The sourcefile directive opens a documentation source under scriptMap
// only; one that cannot be opened is a warning and the compile goes on.
TEST_F(ScriptCompileTest, SourcefileOpensDocumentationSourcesUnderScriptMap) {
  Put("notes.cpp", "// Counts frames.\nBOOL Spinner::OnUpdate() { return TRUE; }\n");
  struct Case {
    BOOL scriptMap;
    const char* file;
    const char* messages;
  } cases[] = {
      {TRUE, "notes.cpp", "spin.ksc ok\nHTML file K:\\spin.htm saved\n"},
      {TRUE, "missing.cpp",
       "warning: K:\\spin.ksc(1) unable to open source file\nspin.ksc ok\nHTML file K:\\spin.htm saved\n"},
      {FALSE, "missing.cpp", "spin.ksc ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    host_->builderPrefs->scriptMap = c.scriptMap;
    ReleaseUnit();
    NewUnit();
    messages_.clear();
    std::string source = "sourcefile(\"";
    source += c.file;
    source += "\")\n";
    source += kSpinnerSource;
    EXPECT_TRUE(Compile("spin.ksc", source));
    EXPECT_EQ(Messages(), c.messages);
  }
}

// A System compile with scriptMap on writes the pages only.
TEST_F(ScriptCompileTest, SystemCompileWithScriptMapWritesPagesOnly) {
  std::filesystem::remove(dir_ / "system.ifo");
  std::filesystem::remove(dir_ / "system.sm2");
  host_->builderPrefs->scriptMap = TRUE;
  Pool* hostPool = host_->pool;
  EXPECT_TRUE(CompileScriptSource({hostPool, "extra", nullptr, nullptr},
                                  Put("extra.sym", "struct Extra { int32 a; };\n").c_str(), scLocSystem,
                                  hostPool))
      << Messages();
  EXPECT_FALSE(Exists("system.ifo"));
  EXPECT_FALSE(Exists("system.sm2"));
  EXPECT_TRUE(Exists("typ.htm"));
}

// Without a main pool the layouts are built in the host's pool and written;
// there is no symbol table to write.
TEST_F(ScriptCompileTest, SystemCompileWithoutMainPoolWritesTheLayouts) {
  std::filesystem::remove(dir_ / "system.ifo");
  std::filesystem::remove(dir_ / "system.sm2");
  messages_.clear();
  EXPECT_TRUE(CompileScriptSource({host_->pool, "alone", nullptr, nullptr},
                                  Put("alone.sym", "struct Alone { int32 a; };\n").c_str(), scLocSystem,
                                  nullptr));
  EXPECT_EQ(Messages(), "alone.sym ok\nResource file system.ifo saved\n");
  EXPECT_TRUE(Exists("system.ifo"));
  EXPECT_FALSE(Exists("system.sm2"));
}

// System files that cannot be written are reported; the compile succeeds.
TEST_F(ScriptCompileTest, UnwritableSystemFilesAreReported) {
  Pool* hostPool = host_->pool;
  struct Case {
    const char* blocked;
    const char* message;
  } cases[] = {{"system.ifo", "error : could not write to system.ifo\n"},
               {"system.sm2", "error : could not write to system.sm2\n"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    std::filesystem::remove(dir_ / c.blocked);
    std::filesystem::create_directory(dir_ / c.blocked);
    messages_.clear();
    const std::string name = "more" + std::to_string(n++);
    EXPECT_TRUE(CompileScriptSource({hostPool, name.c_str(), nullptr, nullptr},
                                    Put(name + ".sym", "struct " + name + " { int32 a; };\n").c_str(),
                                    scLocSystem, hostPool));
    EXPECT_TRUE(Said(c.message)) << Messages();
    std::filesystem::remove(dir_ / c.blocked);
  }
}

// A System compile rebuilds the layouts of the engine's classes but leaves
// the record of a compiled class to its Bytecode, which frees it once.
TEST_F(ScriptCompileTest, SystemCompileLeavesCompiledClassRecords) {
  ASSERT_TRUE(Compile("spin.ksc", kSpinnerSource)) << Messages();
  Bytecode* code = script_->hFirst;
  void* record = code->hClassInfo;
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(code->classRec->hClassInfo.get(), record);
  Pool* hostPool = host_->pool;
  ASSERT_TRUE(CompileScriptSource({hostPool, "later", nullptr, nullptr},
                                  Put("later.sym", "struct Later { int32 a; };\n").c_str(), scLocSystem,
                                  hostPool))
      << Messages();
  EXPECT_EQ(code->classRec->hClassInfo.get(), record);
  EXPECT_NE(FindLiveBlock(PoolOf(code)->heap, record), nullptr);
}

// Dispose releases the chain: three classes compiled from one source are
// all unregistered, and the Script keeps nothing.
TEST_F(ScriptCompileTest, ScriptReleasesItsClasses) {
  ASSERT_TRUE(Compile("three.ksc",
                      "class A1 : Object { int32 n; boolean OnUpdate() { return true; } }\n"
                      "class A2 : Object { int32 n; boolean OnUpdate() { return true; } }\n"
                      "class A3 : Object { int32 n; boolean OnUpdate() { return true; } }\n"))
      << Messages();
  INT32 chain = 0;
  for (Bytecode* c = script_->hFirst; c; c = c->nextCode) ++chain;
  EXPECT_EQ(chain, 3);
  EXPECT_EQ(ClassesNamed("A1") + ClassesNamed("A2") + ClassesNamed("A3"), 3);
  script_->vtbl->Dispose(script_);
  EXPECT_EQ(script_->hFirst.get(), nullptr);
  EXPECT_EQ(ClassesNamed("A1") + ClassesNamed("A2") + ClassesNamed("A3"), 0);
  script_->vtbl->Dispose(script_);  // an empty chain: nothing further
}

// A source of many classes, each with OnUpdate, Add and Scale methods.
std::string ManyClassesSource(INT32 classes) {
  std::string text;
  for (INT32 i = 0; i < classes; ++i) {
    const std::string n = std::to_string(i);
    text += "class K" + n + " : Object {\n  int32 a; float b; string s;\n";
    text += "  int32 Add(int32 x, int32 y) { int32 t; t = x + y * " + std::to_string(i % 7) +
            "; if (t > 10) { t = t - a; } return t; }\n";
    text += "  float Scale(float f) { return f * b + 1.5; }\n";
    text += "  boolean OnUpdate() { a = Add(a, " + n + "); b = Scale(b); return true; }\n}\n";
  }
  return text;
}

// Compiled into a fresh pool and released with it, a source of many classes
// leaves no block of the heap behind. The one block that may be new is the
// class table's array: registering the classes outgrows it, it moves to a
// larger block (the old one is freed) and keeps that room for later
// compiles, whose classes take the entries left empty.
TEST_F(ScriptCompileTest, ManyClassesLeaveNoBlock) {
  mmSys* mm = host_->GetMmSys();
  spClassTable* table = host_->GetSpClassTable();
  // A first compile settles what the host keeps (its file streams and texts).
  ASSERT_TRUE(Compile("many.ksc", ManyClassesSource(1))) << Messages();
  auto live = [&] {
    std::vector<mmBlockHeader*> blocks;
    mmBlockWalker walk(mm->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount) blocks.push_back(h);
    return blocks;
  };
  bool moved = false;
  const INT32 sizes[] = {40, 45, 300, 300};
  for (INT32 run = 0; run < 4; ++run) {
    const INT32 classes = sizes[run];
    ReleaseUnit();
    const std::vector<mmBlockHeader*> before = live();
    const uArray* array = table->classes;
    const INT32 entries = table->count;
    NewUnit();
    ASSERT_TRUE(Compile("many.ksc", ManyClassesSource(classes))) << Messages();
    if (run == 3) EXPECT_EQ(table->count, entries) << "the second compile of 300 reuses the entries";
    ReleaseUnit();
    moved = moved || table->classes.get() != array;
    for (mmBlockHeader* h : live())
      if (std::find(before.begin(), before.end(), h) == before.end())
        EXPECT_EQ(h, BlockHeader(table->classes.get()))
            << classes << " classes left a block, tag 0x" << std::hex << h->tag << std::dec << " size "
            << h->size;
    EXPECT_EQ(LiveBlockCount(mm), static_cast<INT32>(before.size())) << classes << " classes";
  }
  EXPECT_TRUE(moved) << "the class table's array never outgrew its block";
}

// Types made while many declarations share their signature names (a
// signature keeps only the low byte of its target, so 600 classes wrap it
// twice): pointer types to classes declared ahead and sized later, array
// types asked for again and again. Every type is made once: no two Type
// records of the compile's table have the same base, target, alignment and
// size, which a look-up that missed a type made earlier would give.
TEST_F(ScriptCompileTest, TypesSharingSignatureNamesAreMadeOnce) {
  std::string text;
  for (INT32 i = 0; i < 600; ++i) {
    const std::string n = std::to_string(i), m = std::to_string(i / 2), k = std::to_string(i % 7 + 1);
    text += "class C" + n + ";\ntypedef C" + n + " *p" + n + ";\n";
    text += "class C" + n + " : Object { int32 a[" + k + "]; p" + m + " link; p" + n + " me; int32 b[" + k +
            "];\n  int32 F() { int32 c[" + k + "]; c[0] = a[0]; return c[0]; } }\n";
  }
  ASSERT_TRUE(Compile("types.ksc", text)) << Messages();
  TypeModel* model = TypeModel::Create(pool_, scLocLocal, nullptr);
  ASSERT_NE(model, nullptr);
  std::vector<std::array<UINT32, 4>> keys;
  SymbolIterator it;
  it.Init(model);
  for (SymTok tok; (tok = it.Next());)
    if (SymRecord* r = model->GetSymbol(tok); r && r->tag == scTagType) {
      auto* t = static_cast<SymType*>(r);
      keys.push_back({t->baseType, t->target, t->align, t->size});
    }
  model->Release();
  EXPECT_GT(keys.size(), 1200u);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

// The order of release: each element's next link is read before it is
// released (stand-in elements record their release and scribble on the link).
struct FakeCode {
  ptr32<const BytecodeMethods> vtbl;
  ptr32<FakeCode> nextCode;
};
std::vector<FakeCode*> g_released;

TEST_F(ScriptCompileTest, DisposeReleasesTheChainInOrder) {
  static const BytecodeMethods* table = [] {
    auto* t = static_cast<BytecodeMethods*>(platform::StaticAlloc(sizeof(BytecodeMethods), 8));
    *t = *Bytecode::MethodTable();
    t->Release = [](spHandle* self) -> UINT32 {
      auto* fake = reinterpret_cast<FakeCode*>(self);
      g_released.push_back(fake);
      fake->nextCode = nullptr;
      return 0;
    };
    return t;
  }();
  FakeCode* codes[3];
  for (FakeCode*& c : codes) c = platform::LowNew<FakeCode>(FakeCode{table, nullptr});
  codes[0]->nextCode = codes[1];
  codes[1]->nextCode = codes[2];
  g_released.clear();
  script_->hFirst = reinterpret_cast<Bytecode*>(codes[0]);
  script_->vtbl->Dispose(script_);
  EXPECT_EQ(script_->hFirst.get(), nullptr);
  EXPECT_EQ(g_released, (std::vector<FakeCode*>{codes[0], codes[1], codes[2]}));
  for (FakeCode* c : codes) platform::LowDelete(c);
}

// The class's row: Script under Object, 44 bytes, its GUID; never copied;
// Bind answers FALSE.
TEST_F(ScriptCompileTest, ScriptClassRow) {
  spClassTable* table = host_->GetSpClassTable();
  spClass* cls = table->Ops()->FindClassByName(table, "Script");
  ASSERT_EQ(cls, ScriptClass());
  EXPECT_STREQ(cls->superClass->className.get(), "Object");
  EXPECT_EQ(cls->instanceSize, 44u);
  GUID guid{};
  cls->vtbl->GetUuid(cls, &guid);
  const GUID expected = {0x2EF227C0, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
  EXPECT_EQ(std::memcmp(&guid, &expected, sizeof guid), 0);
  EXPECT_EQ(script_->vtbl->Copy(script_, nullptr), nullptr);
  EXPECT_FALSE(script_->Ops()->Bind(script_));
  spClass* unitClass = table->Ops()->FindClassByName(table, "auScript");
  ASSERT_EQ(unitClass, auScriptClass());
  EXPECT_EQ(unitClass->instanceSize, 24u);
}

}  // namespace
