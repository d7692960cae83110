// The engine's compiled declarations as every program carries them: a
// script compiled against the embedded "SYM2" table runs as its class, and
// the embedded 'Info' records are those the class table builds from SYM2.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/BuilderHost.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/Resources.h"
#include "script/Bytecode.h"
#include "script/LoadTypeSymbols.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/TypeModel.h"
#include "support/FileTestHost.h"
#include "support/SpinnerScript.h"
#include "support/TestHost.h"

namespace {

// Opens a builder host over a temporary folder mounted as drive K, then uses the symbol and class
// resources embedded in the running program. One test compiles a script against the embedded
// declarations and runs an object of the resulting class; the other rebuilds the class records and
// compares them with the stored bytes. Both take a pool of their own from the host and release it
// before the fixture closes the host. What the host prints is collected in messages_ through an
// output hook.
class SystemResourcesTest : public testing::Test {
 protected:
  SystemResourcesTest() {
    dir_ = NewTempFolder("sysrsrc-");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\prog.exe");
    host_ = OpenBuilderHost(0);
    // Installed after the host is open, so messages_ holds nothing printed during opening. The
    // fixture travels as the user pointer and comes back to Record.
    SetHostOutputHook(&Record, this, nullptr, nullptr);
  }
  ~SystemResourcesTest() override {
    // The host is closed while the hook, module name and drive mapping are still in place. Those
    // settings are then undone, as they would otherwise outlast the test and point at a deleted
    // folder or a dead fixture.
    if (host_) CloseBuilderHost(host_);
    SetHostOutputHook(nullptr, nullptr, nullptr, nullptr);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    // The overload with an error code reports failure without throwing, which suits a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  static void Record(spInstance*, const CHAR* text, void* user) {
    static_cast<SystemResourcesTest*>(user)->messages_ += text;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  std::string messages_;
};

TEST_F(SystemResourcesTest, ScriptCompilesAgainstTheEmbeddedTable) {
  ASSERT_NE(host_, nullptr);
  ASSERT_TRUE(LoadTypeSymbols(host_->pool));
  mmSys* mm = host_->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  StrTableOfPool(pool);
  spClass* scriptClass = ScriptClass();
  auto* script = static_cast<Script*>(scriptClass->vtbl->New(scriptClass, pool));
  // The stream is a temporary that closes at the end of the statement, so the source is on disk
  // before it is compiled.
  std::ofstream(dir_ / "spin.ksc", std::ios::binary) << kSpinnerSource;
  BOOL ok = FALSE;
  EXPECT_EQ(
      RaisedCode([&] {
        // If the call raises, ok stays FALSE, so both the raised code and the result are checked.
        ok = CompileScriptSource({pool, "Spinner", script, nullptr}, "K:\\spin.ksc", scLocLocal, nullptr);
      }),
      0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(messages_, "spin.ksc ok\n");

  Bytecode* code = script->hFirst;
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->nextCode.get(), nullptr);
  EXPECT_EQ(code->instanceSize, 44u);
  ExpectOnlyOnUpdateOverridden(code);
  spClass* cls = code->classRec;
  ASSERT_NE(cls, nullptr);
  auto* object = reinterpret_cast<Object*>(cls->vtbl->New(cls, pool));
  ASSERT_NE(object, nullptr);
  ExpectSpinnerCountsToThree(object);
  // Released from the inside out: the object, then the script whose code supplied its class, then
  // the pool they were created in.
  object->vtbl->Release(object);
  script->vtbl->Release(script);
  pool->vtbl->Release(pool);
}

// 'Info' holds, for every run-time class of the table in order, the record
// built from the SYM2 declarations (an empty one for a class they do not
// declare), within the 4096 bytes the class table reads.
TEST_F(SystemResourcesTest, InfoRecordsAreTheOnesBuiltFromSym2) {
  ASSERT_NE(host_, nullptr);
  // Module 0 stands for the running program itself.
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
      // Twelve zero bytes hold the place of an undeclared class, so the records after it keep
      // their position in the table's order.
      built.insert(built.end(), 12, 0);
      continue;
    }
    const auto* p = reinterpret_cast<const UINT8*>(r);
    // Records vary in length, so the number of bytes to copy is computed from the record's own two
    // counts.
    built.insert(built.end(), p, p + ClassInfoLength(r->numHandleOffsets, r->swapInfoLen));
    pool->vtbl->ReleaseBlock(pool, r);
  }
  // Compared byte for byte, so a changed declaration, class order or record layout fails until the
  // resource matches again.
  EXPECT_EQ(built, resource);
  model->Release();
  pool->vtbl->Release(pool);
}

}  // namespace
