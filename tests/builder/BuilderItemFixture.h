// What the builder item tests share: a folder mapped as drive K:, an
// authoring host, a project document K:\proj\game.bld with one package
// "pkg" whose engine Package holds a loaded chunk pool, and items of the
// item kinds' names made with blObject's table.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/PoolHolds.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/spHandleTestKit.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/BuilderStandInLog.h"
#include "support/FileTestHost.h"
#include "support/TestHost.h"

class BuilderItemFixture : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewTempFolder("blitem-");
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "proj");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    host_ = OpenBuilderHost(0);
    ASSERT_NE(host_, nullptr);
    doc_ = blDoc::Create(host_, "K:\\proj\\game.bld");
    ASSERT_NE(doc_, nullptr);
    package_ = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), "pkg", doc_));
    ASSERT_NE(package_->mdpkg.get(), nullptr);
    // The chunk, loaded once by the package (its own reference), as a new
    // chunk of the scratch file is.
    mmSys* mm = host_->GetMmSys();
    chunk_ = mm->vtbl->NewPool(mm);
    chunk_->vtbl->AddRef(chunk_);
    for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
      cls->vtbl->New(cls, chunk_);
    package_->mdpkg->SetPool(chunk_);
    mmSetHeldReferences(package_->mdpkg.get(), chunk_, 1);
  }
  void TearDown() override {
    if (doc_) blDoc::Release(doc_);
    if (chunk_) chunk_->vtbl->Release(chunk_);
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A class of the name under blObject with blObject's table (the item
  // kinds the items are told apart by), made once per name. The kinds are
  // not declared to the engine's type model: their records are written
  // without properties.
  static spClass* Kind(const CHAR* name) {
    static const blObjectMethods* table = [] {
      blObjectMethods t = *blObject::Methods();
      t.Write = [](frObject*, WriteArgs*) -> INT32 { return 0; };
      return MakeStaticTable(t);
    }();
    static std::map<std::string, spClass*> kinds;
    spClass*& cls = kinds[name];
    if (!cls) cls = MakeTestClass(name, blObjectClass(), sizeof(blObject), {}, table);
    return cls;
  }
  blObject* Item(const CHAR* name, const CHAR* kind = "blGeometry", frObject* parent = nullptr) {
    return NewBuilderItem(Kind(kind), PoolOf(doc_), name, parent ? parent : package_);
  }
  // An engine object of the chunk with the id, listed in its model array.
  Object* Model(UINT32 id) {
    auto* object = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), chunk_));
    object->id = id;
    ModelArray* models = chunk_->root2;
    models->Ops()->AddModel(models, object);
    return object;
  }

  static std::string Name(frObject* o) {
    CHAR name[blNameSize];
    o->Ops()->GetName(o, name);
    return name;
  }
  static std::string File(frObject* o) {
    CHAR name[260];
    o->Ops()->GetFilename(o, name);
    return name;
  }
  void Put(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  blDoc* doc_ = nullptr;
  blPackage* package_ = nullptr;
  Pool* chunk_ = nullptr;
};
