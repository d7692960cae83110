// The authoring host's script types: LoadScriptTypes loads the program's
// "SYM2" resource (the tests' engine declarations, built with the program)
// into a pool without symbols, makes the type model once and builds the
// missing field layouts; ReloadClasses renews the class set; a void symbol
// root is replaced and survives a failed load. GetTypeModel hands out the
// host's model, a compiled class's own model, or none, and the object text
// reader and writer over it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/text/trText.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "script/GetTypeModel.h"
#include "script/LoadTypeSymbols.h"
#include "script/TypeModel.h"
#include "script/typed/ObjectProperties.h"
#include "support/EngineProbes.h"
#include "support/FileTestHost.h"
#include "support/ScriptGenerateFixture.h"

namespace {

// A class that only the declarations know, and one that they do not.
constexpr const CHAR* kTypesDeclaredClass = "scSystem";
constexpr const CHAR* kTypesUndeclaredClass = "Walker";

UINT32 TypesSymbolTableTag() { return static_cast<UINT32>(reinterpret_cast<uintptr_t>(scSymbolClassDesc())); }

class BuilderHostTypesTest : public testing::Test {
 protected:
  BuilderHostTypesTest() {
    dir_ = NewTempFolder("bhtypes-");
    std::filesystem::create_directories(dir_ / "bin");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    host_ = OpenBuilderHost(0);
  }
  ~BuilderHostTypesTest() override {
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  spClassTable* classes() const { return host_->GetSpClassTable(); }
  // A class of the given name added to the host's class table.
  spClass* AddClass(const CHAR* name) {
    spClass* cls = spClass::Create(spHandle::Methods(), name, "spHandle", 64, nullptr);
    classes()->Ops()->AddClass(classes(), cls);
    return cls;
  }
  // Whether the pool's table declares the class.
  static bool Declares(Pool* pool, const CHAR* name) {
    scSymbol* t = PoolSymbolTable(pool);
    return t && t->Ops()->FindToken(t, name, scTagClass) != 0;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
};

TEST_F(BuilderHostTypesTest, LoadsTheTypeSymbolsOnceAndBuildsMissingLayouts) {
  ASSERT_NE(host_, nullptr);
  Pool* pool = host_->pool;
  ASSERT_EQ(PoolSymbolTable(pool), nullptr);
  ASSERT_EQ(host_->typeModel, nullptr);
  spClass* declared = AddClass(kTypesDeclaredClass);
  spClass* undeclared = AddClass(kTypesUndeclaredClass);

  host_->Ops()->LoadScriptTypes(host_, pool);
  scSymbol* table = PoolSymbolTable(pool);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetType(), static_cast<UINT32>(scLocSystem));
  EXPECT_TRUE(Declares(pool, kTypesDeclaredClass));
  TypeModel* model = host_->typeModel;
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->pool.get(), pool);
  EXPECT_EQ(model->rarir, static_cast<UINT32>(scLocSystem));
  EXPECT_NE(model->FindTypeByName(kTypesDeclaredClass), 0u);
  // scSystem has no members of its own, and 36 slots in the engine's declarations.
  const void* built = declared->hClassInfo.get();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(declared->numMethods, 36);
  EXPECT_EQ(declared->numHandleOffsets, 0);
  EXPECT_EQ(undeclared->hClassInfo.get(), nullptr);
  EXPECT_EQ(undeclared->swapInfoLen, 0);

  // Again: neither the table nor the model is made anew, and a built record
  // is kept.
  host_->Ops()->LoadScriptTypes(host_, pool);
  EXPECT_EQ(PoolSymbolTable(pool), table);
  EXPECT_EQ(host_->typeModel, model);
  EXPECT_EQ(model->refCount, 1);
  EXPECT_EQ(declared->hClassInfo.get(), built);
}

// A pool whose table exists keeps it: the declarations are not loaded over it.
TEST_F(BuilderHostTypesTest, APoolWithATableIsNotReloaded) {
  Pool* pool = host_->pool;
  TypeModel* own = TypeModel::Create(pool, scLocSystem, nullptr);
  own->Release();
  scSymbol* table = PoolSymbolTable(pool);
  ASSERT_NE(table, nullptr);
  host_->Ops()->LoadScriptTypes(host_, pool);
  EXPECT_EQ(PoolSymbolTable(pool), table);
  EXPECT_FALSE(Declares(pool, kTypesDeclaredClass));
  ASSERT_NE(host_->typeModel, nullptr);
  EXPECT_EQ(host_->typeModel->pool.get(), pool);
}

TEST_F(BuilderHostTypesTest, ReloadClassesDropsAddedClassesAndKeepsTheBuiltInOnes) {
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  TypeModel* model = host_->typeModel;
  AddClass(kTypesUndeclaredClass);
  ASSERT_NE(classes()->Ops()->FindClassByName(classes(), kTypesUndeclaredClass), nullptr);
  host_->Ops()->ReloadClasses(host_);
  EXPECT_EQ(classes()->Ops()->FindClassByName(classes(), kTypesUndeclaredClass), nullptr);
  spClass* object = classes()->Ops()->FindClassByName(classes(), "Object");
  ASSERT_NE(object, nullptr);
  EXPECT_NE(object->hClassInfo.get(), nullptr);
  EXPECT_EQ(host_->typeModel, model);

  // On a host that has no model yet, ReloadClasses makes it over the host pool.
  BuilderHost* fresh = OpenBuilderHost(0);
  ASSERT_NE(fresh, nullptr);
  fresh->Ops()->ReloadClasses(fresh);
  ASSERT_NE(fresh->typeModel, nullptr);
  EXPECT_EQ(fresh->typeModel->pool.get(), fresh->pool);
  EXPECT_TRUE(Declares(fresh->pool, kTypesDeclaredClass));
  CloseBuilderHost(fresh);
}

// The built-in classes' descriptors outlive a host: the records the host's
// start-up read from the program's 'Info' resource stay when the script
// types load (no rebuild) and when the host closes.
TEST_F(BuilderHostTypesTest, AClosedHostLeavesNoRecordsBehind) {
  spClass* object = classes()->Ops()->FindClassByName(classes(), "Object");
  ASSERT_NE(object, nullptr);
  const auto* info = static_cast<const spClassInfo*>(object->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->numHandleOffsets, 7);
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  EXPECT_EQ(object->hClassInfo.get(), info);
  CloseBuilderHost(host_);
  host_ = nullptr;
  EXPECT_EQ(object->hClassInfo.get(), info);
}

// A pool whose symbol root is void (its root holds other data) gets a new
// table; a load that fails leaves the root, the flag and no table behind.
TEST_F(BuilderHostTypesTest, AVoidSymbolRootIsReplacedAndSurvivesAFailedLoad) {
  mmSys* mm = host_->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  void* raw = pool->vtbl->Alloc(pool, 16, 0);
  ASSERT_NE(raw, nullptr);
  pool->root3 = static_cast<scSymbol*>(raw);
  pool->flags |= poolfNoSymbols;
  const INT32 tables = LiveBlocksTagged(mm, TypesSymbolTableTag());
  const UINT8 junk[] = {'S', 'y', 'm', 'T', 8, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(RaisedCode([&] { LoadTypeSymbolsFrom(pool, junk, sizeof junk); }), exErrFileCorrupt);
  EXPECT_EQ(static_cast<void*>(pool->root3.get()), raw);
  EXPECT_NE(pool->flags & poolfNoSymbols, 0u);
  EXPECT_EQ(PoolSymbolTable(pool), nullptr);
  EXPECT_EQ(LiveBlocksTagged(mm, TypesSymbolTableTag()), tables);

  EXPECT_EQ(RaisedCode([&] { EXPECT_TRUE(LoadTypeSymbols(pool)); }), exErrNone);
  EXPECT_EQ(pool->flags & poolfNoSymbols, 0u);
  EXPECT_TRUE(Declares(pool, kTypesDeclaredClass));
  EXPECT_EQ(PoolSymbolTable(pool)->GetType(), static_cast<UINT32>(scLocSystem));
  pool->vtbl->Release(pool);
}

// The host's model, with a reference added for each caller; none before the
// host has loaded its script types.
TEST_F(BuilderHostTypesTest, GetTypeModelAnswersTheHostsModel) {
  spClass* cls = AddClass(kTypesDeclaredClass);
  spHandle* object = cls->vtbl->New(cls, host_->pool);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(GetTypeModel(object), nullptr);
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  TypeModel* model = GetTypeModel(object);
  EXPECT_EQ(model, host_->typeModel);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->refCount, 2);
  model->Release();
  EXPECT_EQ(host_->typeModel->refCount, 1);
  EXPECT_EQ(GetTypeModel(nullptr), nullptr);
  object->vtbl->Release(object);
}

// Compiled script classes and a host that is no authoring host (the fixture's).
class ScriptClassTypeModelTest : public ScriptGenerateFixture {
 protected:
  std::string Write(spHandle* object) {
    {
      trText out(host());
      out.OpenWrite("K:\\props.txt", 0);
      raised_ = RaisedCode([&] { WriteObjectProperties(object, &out); });
    }
    std::vector<UINT8> bytes = Bytes(dir_ / "props.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  INT32 Read(spHandle* object, const std::string& text) {
    std::string name = Memory(text);
    trText in(host());
    return RaisedCode([&] {
      in.OpenRead(name.c_str());
      ReadObjectProperties(object, pool_, &in);
    });
  }
};

TEST_F(ScriptClassTypeModelTest, ACompiledClassHasItsOwnModelOverItsPool) {
  Bytecode* code = Compile(
      "class Walker : Object {\n  int32 speed;\n  float pace;\n  int32 Speed() { return speed; }\n}\n");
  ASSERT_NE(code, nullptr) << Messages() << " raised " << raised_;
  spHandle* object = NewObject(code);
  ASSERT_NE(object, nullptr);
  TypeModel* model = GetTypeModel(object);
  ASSERT_NE(model, nullptr);
  EXPECT_NE(model, model_);
  EXPECT_EQ(model->refCount, 1);
  EXPECT_EQ(model->pool.get(), pool_);
  EXPECT_EQ(model->rarir, static_cast<UINT32>(scLocLocal));
  EXPECT_EQ(model->scopes[scLocSystem].get(), host()->pool);
  EXPECT_EQ(model->scopes[scLocGlobal].get(), nullptr);  // no project yet
  EXPECT_NE(model->FindTypeByName("Walker"), 0u);
  model->Release();

  // The object's properties go out and come back through that model.
  std::memcpy(reinterpret_cast<UINT8*>(object) + 40, "\x07\x00\x00\x00", 4);
  std::string text = Write(object);
  ASSERT_EQ(raised_, 0) << text;
  EXPECT_NE(text.find("speed, 7"), std::string::npos) << text;
  spHandle* back = NewObject(code);
  ASSERT_EQ(Read(back, text), 0) << text;
  EXPECT_EQ(std::memcmp(reinterpret_cast<UINT8*>(back) + 40, "\x07\x00\x00\x00", 4), 0);
  object->vtbl->Release(object);
  back->vtbl->Release(back);
}

// No model for an engine object of a host that is no authoring host: an
// empty list reads, a list with fields raises 4 and writing raises 4 with
// nothing written.
TEST_F(ScriptClassTypeModelTest, WithoutAModelOnlyAnEmptyListReads) {
  spClass* cls = spClass::Create(spHandle::Methods(), "Object", "spHandle", 44, nullptr);
  spHandle* object = cls->vtbl->New(cls, host()->pool);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(GetTypeModel(object), nullptr);
  struct Case {
    const char* text;
    INT32 raised;
  };
  const Case cases[] = {
      {"Properties { } ;", exErrNone},
      {"Properties { id, 3 } ;", exErrInvalidParam},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(object, c.text), c.raised) << c.text;
  EXPECT_EQ(Write(object), "");
  EXPECT_EQ(raised_, exErrInvalidParam);
  object->vtbl->Release(object);
}

}  // namespace
