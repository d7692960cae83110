// The engine's compiled declarations as every program carries them: a
// script compiled against the embedded "SYM2" table runs as its class (by
// direct calls, as an update task once attached, and again after its pool
// is saved and loaded in a fresh host), and the embedded 'Info' records are
// those the class table builds from SYM2.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/taskSvc.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "generic/Words.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/Resources.h"
#include "script/LoadTypeSymbols.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/TypeModel.h"
#include "support/ByteStream.h"
#include "support/FileTestHost.h"
#include "support/LoadedPoolCheck.h"
#include "support/SpinnerScript.h"
#include "support/TaskProbes.h"
#include "support/TestHost.h"

namespace {

class SystemResourcesTest : public testing::Test {
 protected:
  SystemResourcesTest() {
    dir_ = NewTempFolder("sysrsrc-");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\prog.exe");
    host_ = OpenBuilderHost(0);
    SetHostOutputHook(&Record, this, nullptr, nullptr);
  }
  ~SystemResourcesTest() override {
    if (host_) CloseBuilderHost(host_);
    SetHostOutputHook(nullptr, nullptr, nullptr, nullptr);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  static void Record(spInstance*, const CHAR* text, void* user) {
    static_cast<SystemResourcesTest*>(user)->messages_ += text;
  }

  Pool* NewPool() const {
    mmSys* mm = host_->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    StrTableOfPool(pool);
    return pool;
  }

  // A Script of the pool holding the spinner compiled against the embedded
  // table, from a source file on drive K; null when the compile fails.
  Script* CompileSpinner(Pool* pool) {
    if (!host_) return nullptr;
    if (!LoadTypeSymbols(host_->pool)) {
      ADD_FAILURE() << "the embedded declarations do not load";
      return nullptr;
    }
    spClass* scriptClass = ScriptClass();
    auto* script = static_cast<Script*>(scriptClass->vtbl->New(scriptClass, pool));
    std::ofstream(dir_ / "spin.ksc", std::ios::binary) << kSpinnerSource;
    messages_.clear();
    BOOL ok = FALSE;
    EXPECT_EQ(
        RaisedCode([&] {
          ok = CompileScriptSource({pool, "Spinner", script, nullptr}, "K:\\spin.ksc", scLocLocal, nullptr);
        }),
        exErrNone);
    EXPECT_TRUE(ok);
    EXPECT_EQ(messages_, "spin.ksc ok\n");
    if (!ok || !script->hFirst) {
      script->vtbl->Release(script);
      return nullptr;
    }
    return script;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  std::string messages_;
};

TEST_F(SystemResourcesTest, ScriptCompilesAgainstTheEmbeddedTable) {
  Pool* pool = NewPool();
  Script* script = CompileSpinner(pool);
  ASSERT_NE(script, nullptr);
  Bytecode* code = script->hFirst;
  EXPECT_EQ(code->nextCode.get(), nullptr);
  EXPECT_EQ(code->instanceSize, 44u);
  ExpectOnlyOnUpdateOverridden(code);
  spClass* cls = code->classRec;
  ASSERT_NE(cls, nullptr);
  auto* object = reinterpret_cast<Object*>(cls->vtbl->New(cls, pool));
  ASSERT_NE(object, nullptr);
  ExpectSpinnerCountsToThree(object);
  object->vtbl->Release(object);
  script->vtbl->Release(script);
  pool->vtbl->Release(pool);
}

// A spinner attached under a parent and told OnAttach, as joining a world
// does, runs as an update task at 0x18000: each tick calls its OnUpdate,
// and the third, which answers Object::OnUpdate's FALSE, ends the task.
TEST_F(SystemResourcesTest, AnAttachedSpinnerRunsAsAnUpdateTask) {
  Pool* pool = NewPool();
  Script* script = CompileSpinner(pool);
  ASSERT_NE(script, nullptr);
  spClass* cls = script->hFirst->classRec;
  ASSERT_NE(cls, nullptr);
  auto* parent = reinterpret_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), pool));
  auto* spinner = reinterpret_cast<Object*>(cls->vtbl->New(cls, pool));
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(spinner, nullptr);
  spinner->Ops()->Attach(spinner, parent);
  EXPECT_EQ(parent->hChild.get(), spinner);
  EXPECT_EQ(spinner->hParent.get(), parent);
  spinner->Ops()->OnAttach(spinner);

  taskSvc* tasks = host_->GetTask();
  // The spinner's tasks (the host's sound service keeps one of its own).
  auto spinnerTasks = [&] { return TaskRecordsWithParameter(tasks, LowWord(spinner)); };
  const std::vector<taskRecord> records = spinnerTasks();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].priority, 0x18000u);
  for (UINT32 tick = 1; tick <= 3; ++tick) {
    tasks->Ops()->RunUpdateTasks(tasks, 0x10000, 0x1FFFF);
    UINT32 ticks = 0;
    std::memcpy(&ticks, reinterpret_cast<UINT8*>(spinner) + 40, 4);
    EXPECT_EQ(ticks, tick);
    EXPECT_EQ(spinnerTasks().size(), tick < 3 ? 1u : 0u) << "tick " << tick;
  }
  spinner->Ops()->OnDetach(spinner);
  spinner->Ops()->Detach(spinner);
  EXPECT_EQ(parent->hChild.get(), nullptr);
  spinner->vtbl->Release(spinner);
  parent->vtbl->Release(parent);
  script->vtbl->Release(script);
  pool->vtbl->Release(pool);
}

// The pool that holds the compiled Script, saved and loaded in a fresh
// host, makes the class again: the loaded pool keeps the loaded-pool rule,
// the class overrides only OnUpdate, and a new spinner counts to three.
TEST_F(SystemResourcesTest, ASavedSpinnerRunsTheSameInAFreshHost) {
  std::vector<UINT8> bytes;
  {
    Pool* pool = NewPool();
    Script* script = CompileSpinner(pool);
    ASSERT_NE(script, nullptr);
    pool->root4 = script;
    ByteStream out;
    EXPECT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); }), exErrNone);
    bytes = out.bytes;
    pool->vtbl->Release(pool);  // the Script, its chain and the class with it
  }
  CloseBuilderHost(host_);
  host_ = OpenBuilderHost(0);
  ASSERT_NE(host_, nullptr);
  spClassTable* table = host_->GetSpClassTable();
  EXPECT_EQ(table->Ops()->FindClassByName(table, "Spinner"), nullptr);

  mmSys* mm = host_->GetMmSys();
  ByteStream in(bytes);
  Pool* pool = nullptr;
  ASSERT_EQ(RaisedCode([&] { pool = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), exErrNone);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(LoadedPoolFault(pool), "");
  auto* script = static_cast<Script*>(pool->root4.get());
  ASSERT_NE(script, nullptr);
  ASSERT_TRUE(reinterpret_cast<spHandle*>(script)->IsClass(ScriptClass()));
  Bytecode* code = script->hFirst;
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->nextCode.get(), nullptr);
  ExpectOnlyOnUpdateOverridden(code);
  spClass* cls = code->classRec;
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(table->Ops()->FindClassByName(table, "Spinner"), cls);
  // The class the load made is the only class the check lets classRec name.
  code->classRec = ObjectClass();
  EXPECT_NE(LoadedPoolFault(pool).find("a temporary pointer that is not 0"), std::string::npos);
  code->classRec = cls;
  auto* object = reinterpret_cast<Object*>(cls->vtbl->New(cls, pool));
  ASSERT_NE(object, nullptr);
  ExpectSpinnerCountsToThree(object);
  object->vtbl->Release(object);
  pool->vtbl->Release(pool);
}

// 'Info' holds, for every run-time class of the table in order, the record
// built from the SYM2 declarations (an empty one for a class they do not
// declare), within the 4096 bytes the class table reads.
TEST_F(SystemResourcesTest, InfoRecordsAreTheOnesBuiltFromSym2) {
  ASSERT_NE(host_, nullptr);
  HRSRC found = FindResourceA(0, MAKEINTRESOURCEA(1), "Info");
  ASSERT_NE(found, 0u);
  const auto* info = static_cast<const UINT8*>(LockResource(LoadResource(0, found)));
  const std::vector<UINT8> resource(info, info + SizeofResource(0, found));
  EXPECT_LE(resource.size(), 4096u);

  mmSys* mm = host_->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  ASSERT_TRUE(LoadTypeSymbols(pool));
  TypeModel* model = TypeModel::Create(pool, scLocSystem, nullptr);
  spClassTable* table = host_->GetSpClassTable();
  std::vector<UINT8> built;
  for (INT32 i = 1; i < table->count; ++i) {
    spClass* c = table->Entry(i);
    if (!c || !(c->flags & spfRuntime)) continue;
    spClassInfo* r = table->Ops()->BuildClassLayout(table, c->className, model, pool);
    if (!r) {
      built.insert(built.end(), 12, 0);
      continue;
    }
    const auto* p = reinterpret_cast<const UINT8*>(r);
    built.insert(built.end(), p, p + ClassInfoLength(r->numHandleOffsets, r->swapInfoLen));
    pool->vtbl->ReleaseBlock(pool, r);
  }
  EXPECT_EQ(built, resource);
  model->Release();
  pool->vtbl->Release(pool);
}

}  // namespace
