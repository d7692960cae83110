// Package items: loads of the pool nest and a forced unload lets go of all
// of them, an item's object is answered with its chunk kept loaded, the
// record lists the children grouped by kind, a package read back is clean,
// unchecked and names its engine Package; the project build in its order
// and with its failures, files added and replaced as undo steps, a script
// found nowhere, and the cache flag's toggle undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/BuilderItemFixture.h"
#include "builder/blDocSvc.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/text/trText.h"
#include "support/EngineProbes.h"
#include "support/HostOutputRecorder.h"

namespace {

using BuilderPackageTest = BuilderItemFixture;

TEST_F(BuilderPackageTest, LoadsOfThePoolNestAndAForcedUnloadLetsGoOfAll) {
  const UINT32 refs = chunk_->refCount;
  EXPECT_EQ(package_->BlOps()->LoadChunk(package_), chunk_);
  EXPECT_EQ(package_->BlOps()->LoadChunk(package_), chunk_);
  EXPECT_EQ(chunk_->refCount, refs + 2);
  package_->BlOps()->UnloadChunk(package_);
  EXPECT_EQ(chunk_->refCount, refs + 1);
  EXPECT_EQ(package_->mdpkg->GetPool(), chunk_);
  // An item's loads are its package's.
  blObject* item = Item("Box");
  EXPECT_EQ(item->BlOps()->LoadChunk(item), chunk_);
  EXPECT_EQ(chunk_->refCount, refs + 2);
  item->BlOps()->UnloadChunk(item);
  EXPECT_EQ(chunk_->refCount, refs + 1);
  // Two loads outstanding and the package's own: all go.
  package_->PkgOps()->ForceUnloadChunk(package_);
  EXPECT_EQ(package_->mdpkg->GetPool(), nullptr);
  EXPECT_EQ(chunk_->refCount, refs - 1);
}

TEST_F(BuilderPackageTest, AnObjectIsAnsweredWithItsChunkKeptLoaded) {
  const UINT32 refs = chunk_->refCount;
  blObject* item = Item("Box");
  Model(5);
  item->itsId = 5;
  EXPECT_NE(item->BlOps()->LoadObject(item), nullptr);
  EXPECT_EQ(chunk_->refCount, refs + 1);
  item->BlOps()->UnloadChunk(item);
  blObject* unbuilt = Item("Ball");
  EXPECT_EQ(unbuilt->BlOps()->LoadObject(unbuilt), nullptr);
  EXPECT_EQ(chunk_->refCount, refs);
}

TEST_F(BuilderPackageTest, TheRecordListsTheChildrenGroupedByKindInTreeOrder) {
  struct Child {
    const char* name;
    const char* kind;
  };
  // In tree order; written: sounds, materials, tasks, phoneme sets, models
  // and behaviours together, scripts, then anything else.
  const Child children[] = {
      {"s1", "blScript"}, {"g1", "blGeometry"}, {"snd", "blSound"},   {"b1", "blBehavior"},
      {"t1", "blBeTask"}, {"ph", "blPhoneme"},  {"m1", "blMaterial"}, {"g2", "blGeometry"},
      {"o1", "blOther"},  {"s2", "blScript"},
  };
  for (const Child& c : children) Item(c.name, c.kind);
  // The package's own properties are written through the declarations.
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  EXPECT_EQ(RaisedCode([&] {
              trText out(host_);
              out.OpenWrite("K:\\pkg.txt", 0);
              WriteArgs args{&out, 0, 0};
              package_->Ops()->HWrite(package_, &args);
              out.Close();
            }),
            exErrNone);
  const std::string text = Get("pkg.txt");
  std::vector<std::string> order;
  std::vector<std::pair<size_t, std::string>> found;
  for (const Child& c : children) {
    // Each record is tagged with its built-in class, blObject for the kinds.
    const size_t at = text.find(std::string("blObject ") + c.name);
    ASSERT_NE(at, std::string::npos) << c.name;
    found.emplace_back(at, c.name);
  }
  std::sort(found.begin(), found.end());
  for (const auto& f : found) order.push_back(f.second);
  EXPECT_EQ(order, (std::vector<std::string>{"snd", "m1", "t1", "ph", "g1", "b1", "g2", "s1", "s2", "o1"}));
  EXPECT_LT(text.find("blPackage pkg"), found.front().first);
}

TEST_F(BuilderPackageTest, ADirtyPackageIsOutOfDateAndTheStatusIsCheckedOnce) {
  package_->Ops()->SetDirtyFlag(package_, FALSE);
  package_->status = blPkgUnchecked;
  blObject* item = Item("Box");
  item->modTime = item->Ops()->GetCRC(item);
  EXPECT_EQ(package_->PkgOps()->CheckStatus(package_), UINT32{blPkgUpToDate});
  item->modTime += 1;
  EXPECT_EQ(package_->PkgOps()->CheckStatus(package_), UINT32{blPkgUpToDate}) << "stored";
  package_->diskSize = 1234;
  package_->Ops()->SetDirtyFlag(package_, TRUE);
  EXPECT_EQ(package_->status, UINT32{blPkgOutOfDate});
  EXPECT_EQ(package_->diskSize, 0u);
}

TEST_F(BuilderPackageTest, AFailingScriptKeepsEveryOtherItemUnbuilt) {
  // Items of blObject's table build nothing: every build fails.
  Item("s", "blScript");
  Item("g", "blGeometry");
  BOOL scriptsOk = TRUE, buildOk = TRUE;
  BuilderCallLog log;
  // The build's own calls, not the document's selection work under them.
  auto builds = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : log.lines)
      if (line.rfind("BuildPackage", 0) == 0 || line.rfind("SelectBuildObject", 0) == 0)
        lines.push_back(line);
    return lines;
  };
  package_->PkgOps()->BuildPackage(package_, &scriptsOk, &buildOk);
  EXPECT_FALSE(scriptsOk);
  EXPECT_FALSE(buildOk);
  EXPECT_EQ(builds(), (std::vector<std::string>{"BuildPackage pkg", "SelectBuildObject s"}));
  // Without scripts the other items are built, each failure reported.
  blPackage* other = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), "other", doc_));
  other->mdpkg->SetPool(chunk_);
  chunk_->vtbl->AddRef(chunk_);
  mmSetHeldReferences(other->mdpkg.get(), chunk_, 1);
  Item("g", "blGeometry", other);
  scriptsOk = buildOk = TRUE;
  log.lines.clear();
  other->PkgOps()->BuildPackage(other, &scriptsOk, &buildOk);
  EXPECT_TRUE(scriptsOk);
  EXPECT_FALSE(buildOk);
  EXPECT_EQ(builds(), (std::vector<std::string>{"BuildPackage other", "SelectBuildObject g"}));
}

}  // namespace

namespace {

// A new project's scratch package file: each package item has a chunk of
// its own with its pool loaded, a fresh name, its engine Package in the
// project's engine Document once bound, and its chunk leaves the file with
// it.
TEST_F(BuilderPackageTest, ANewPackageHasAChunkOfTheScratchFileUntilItGoes) {
  blDoc* doc = blDocSvc::NewDocument(host_, "K:\\proj\\made.bld");
  ASSERT_NE(doc, nullptr);
  KepFile* kep = doc->outFile;
  ASSERT_NE(kep, nullptr);
  auto* package = static_cast<blPackage*>(blPackageClass()->vtbl->New(blPackageClass(), PoolOf(doc)));
  ASSERT_NE(package, nullptr);
  Package* engine = package->mdpkg;
  ASSERT_NE(engine, nullptr);
  const ChunkID chunk = engine->GetChunk();
  EXPECT_NE(chunk, 0u);
  EXPECT_NE(engine->GetPool(), nullptr);
  EXPECT_EQ(kep->vtbl->FindChunkPool(kep, chunk), engine->GetPool());
  const std::string name = Name(package);
  EXPECT_EQ(name.rfind("Package", 0), 0u) << name;
  CHAR engineName[blNameSize] = "";
  engine->Ops()->GetName(engine, engineName);
  EXPECT_EQ(engineName, name);
  attachInfo at{doc, nullptr};
  package->Ops()->Attach(package, &at);
  package->Ops()->Bind(package);
  EXPECT_EQ(engine->GetParent(), static_cast<Object*>(kep->document.get()));
  package->Ops()->Unbind(package);
  EXPECT_EQ(engine->GetParent(), nullptr);
  package->Ops()->Detach(package, nullptr);
  package->vtbl->Release(package);
  EXPECT_EQ(kep->vtbl->FindChunkPool(kep, chunk), nullptr);
  blDoc::Release(doc);
}

}  // namespace

namespace {

// Items whose build the test decides by their names: each build is logged;
// a name listed as failing builds nothing, one listed as raising raises 7;
// any other makes an engine object of its chunk, listed in its model array.
struct DoubleBuilds {
  std::vector<std::string> built;
  std::vector<std::string> failing;
  std::vector<std::string> raising;
  UINT32 nextId = 100;
};
DoubleBuilds& Builds() {
  static DoubleBuilds builds;
  return builds;
}
bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

spHandle* DoubleBuild(blObject* item) {
  CHAR name[blNameSize];
  item->Ops()->GetName(item, name);
  Builds().built.push_back(name);
  if (Listed(Builds().raising, name)) {
    exTHROW(exErrReadFailed);
    return nullptr;
  }
  if (Listed(Builds().failing, name)) return nullptr;
  Pool* pool = item->BlOps()->LoadChunk(item);
  if (!pool) return nullptr;
  auto* object = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), pool));
  object->id = ++Builds().nextId;
  ModelArray* models = pool->root2;
  models->Ops()->AddModel(models, object);
  item->itsId = object->id;
  item->BlOps()->UnloadChunk(item);
  return object;
}

// The item kinds by name, each building through DoubleBuild.
spClass* BuildingKind(const CHAR* name) {
  static const blObjectMethods* table = [] {
    blObjectMethods t = *blObject::Methods();
    t.Write = [](frObject*, WriteArgs*) -> INT32 { return 0; };
    t.Build = DoubleBuild;
    return MakeStaticTable(t);
  }();
  static std::map<std::string, spClass*> kinds;
  spClass*& cls = kinds[name];
  if (!cls) cls = MakeTestClass(name, blObjectClass(), sizeof(blObject), {}, table);
  return cls;
}

class PackageBuildTest : public BuilderItemFixture {
 protected:
  void SetUp() override {
    BuilderItemFixture::SetUp();
    Builds() = DoubleBuilds{};
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    host_->project = doc_;
  }
  void TearDown() override {
    if (history_) history_->Clear();
    DropPackages();
    host_->project = nullptr;
    BuilderItemFixture::TearDown();
  }
  // A package under the document with a chunk of its own, loaded once.
  blPackage* NewPackage(const CHAR* name) {
    auto* package = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), name, doc_));
    mmSys* mm = host_->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
      cls->vtbl->New(cls, pool);
    // Loaded once by the package, and held by the test as the scratch file
    // holds its pools.
    pool->vtbl->AddRef(pool);
    package->mdpkg->SetPool(pool);
    mmSetHeldReferences(package->mdpkg.get(), pool, 1);
    pools_.push_back(pool);
    return package;
  }
  // The packages made leave the project, and their pools go.
  void DropPackages() {
    doc_->DocOps()->ClearSelect(doc_);
    while (frObject* p = doc_->Ops()->GetDownObj(doc_)) {
      if (p == package_) p = p->Ops()->GetRightObj(p);
      if (!p) break;
      attachInfo from{};
      p->Ops()->Detach(p, &from);
      p->Ops()->HDispose(p);
    }
    for (Pool* pool : pools_) pool->vtbl->Release(pool);
    pools_.clear();
  }
  blObject* Building(const CHAR* name, const CHAR* kind, blPackage* package) {
    return NewBuilderItem(BuildingKind(kind), PoolOf(doc_), name, package);
  }
  static std::vector<std::string> Children(frObject* parent) {
    std::vector<std::string> names;
    for (frObject* c = parent->Ops()->GetDownObj(parent); c; c = c->Ops()->GetRightObj(c))
      names.push_back(Name(c));
    return names;
  }

  UndoHistory* history_ = nullptr;
  std::vector<Pool*> pools_;
};

// One project build per row over a main package "main" of the row's items
// and a second package "art" holding a sound that builds.
TEST_F(PackageBuildTest, TheProjectBuildsScriptsFirstAndFailsAsItsItemsDo) {
  struct Item {
    const char* name;
    const char* kind;
    bool digiModelWithObject;
  };
  struct Row {
    const char* what;
    std::vector<Item> items;
    std::vector<std::string> failing;
    BOOL ignoreObjectFailures;
    INT32 code;
    std::vector<std::string> built;  // in order
  };
  // clang-format off
  const Row rows[] = {
      {"a failing script: no other item of any package",
       {{"g", "blGeometry", false}, {"s", "blScript", false}, {"m", "blMaterial", false}}, {"s"},
       FALSE, exErrBuildFailed, {"s"}},
      {"a failing script fails even a build that ignores object failures",
       {{"s", "blScript", false}, {"g", "blGeometry", false}}, {"s"}, TRUE, exErrBuildFailed, {"s"}},
      {"a failing model: the rest builds, the build fails",
       {{"g", "blGeometry", false}, {"b", "blBehavior", false}, {"s", "blScript", false}, {"m", "blMaterial", false}},
       {"g"}, FALSE, exErrBuildFailed, {"s", "m", "g", "b", "snd"}},
      {"a failing model when object failures are ignored: built",
       {{"g", "blGeometry", false}, {"b", "blBehavior", false}}, {"g"}, TRUE, exErrNone, {"g", "b", "snd"}},
      {"media first, then the DigiModel models without object; one built is not built again",
       {{"g", "blGeometry", false}, {"built", "blGeometry", true}, {"dm", "blGeometry", false},
        {"p", "blPhoneme", false}, {"snd2", "blSound", false}},
       {}, FALSE, exErrNone, {"p", "snd2", "dm", "g", "snd"}},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    blPackage* main = NewPackage("main");
    main->pkgFlags |= blPkgfMain;
    blPackage* art = NewPackage("art");
    Building("snd", "blSound", art);
    Pool* pool = main->mdpkg->GetPool();
    for (const Item& i : r.items) {
      blObject* item = Building(i.name, i.kind, main);
      if (std::string(i.name) == "dm" || i.digiModelWithObject)
        item->BlOps()->SetAuClassName(item, "DigiModel");
      if (i.digiModelWithObject) {
        auto* object = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), pool));
        object->id = 7;
        pool->root2->Ops()->AddModel(pool->root2, object);
        item->itsId = 7;
      }
    }
    Builds().failing = r.failing;
    Builds().built.clear();
    const auto [code, message] =
        RaisedWithMessage([&] { host_->Ops()->BuildProject(host_, r.ignoreObjectFailures); });
    EXPECT_EQ(code, r.code);
    if (code == exErrBuildFailed) {
      EXPECT_EQ(message, "game.bld");
    }
    EXPECT_EQ(Builds().built, r.built);
    // The build loads and unloads each pool once: the package's own load stays.
    EXPECT_EQ(main->mdpkg->GetPool(), pool);
    DropPackages();
    host_->project = doc_;
  }
}

TEST_F(PackageBuildTest, AnItemFailingToBuildIsReportedWithItsFileAndPackage) {
  blPackage* main = NewPackage("main");
  blObject* g = Building("g", "blGeometry", main);
  g->Ops()->SetFilename(g, "K:\\proj\\g.mdl");
  Builds().failing = {"g"};
  HostOutputRecorder output;
  EXPECT_FALSE(main->PkgOps()->BuildObject(main, g));
  EXPECT_EQ(output.Text(), "Could not build g from file K:\\proj\\g.mdl in package main\n");
}

// UIAddFile: the item takes the file's name, goes last into the package and
// builds as one undo step; one that does not build leaves nothing behind,
// and an engine error of its build is passed on after the item has gone.
TEST_F(PackageBuildTest, AFileAddedBuildsUnderAUniqueNameAndAFailureLeavesNothing) {
  blPackage* main = NewPackage("main");
  Building("Box", "blGeometry", main);
  blObject* added = NewBuilderItem(BuildingKind("blGeometry"), PoolOf(doc_), "x");
  history_->BeginGroup();
  EXPECT_TRUE(main->PkgOps()->UIAddFile(main, added, "K:\\proj\\Box.mdl", nullptr));
  history_->EndGroup();
  EXPECT_EQ(Children(main), (std::vector<std::string>{"Box", "Box1"}));
  EXPECT_EQ(File(added), "K:\\proj\\Box.mdl");
  EXPECT_NE(added->BlOps()->GetObject(added), nullptr);
  EXPECT_EQ(Builds().built, (std::vector<std::string>{"Box"}));
  // Undone, the item is out of the package.
  history_->Undo();
  EXPECT_EQ(Children(main), (std::vector<std::string>{"Box"}));
  history_->Clear();

  struct Row {
    const char* what;
    const char* file;
    bool raises;
  };
  const Row rows[] = {{"not built", "K:\\proj\\Bad.mdl", false}, {"raising", "K:\\proj\\Raise.mdl", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Builds().failing = {"Bad"};
    Builds().raising = {"Raise"};
    const UINT32 refs = main->mdpkg->GetPool()->refCount;
    blObject* item = NewBuilderItem(BuildingKind("blGeometry"), PoolOf(doc_), "y");
    BOOL answer = TRUE;
    EXPECT_EQ(RaisedCode([&] { answer = main->PkgOps()->UIAddFile(main, item, r.file, nullptr); }),
              r.raises ? exErrReadFailed : exErrNone);
    if (!r.raises) {
      EXPECT_FALSE(answer);
    }
    EXPECT_EQ(Children(main), (std::vector<std::string>{"Box"}));
    EXPECT_EQ(main->mdpkg->GetPool()->refCount, refs);
    EXPECT_EQ(history_->depth, 0);
  }
}

TEST_F(PackageBuildTest, AReplacingItemTakesTheOldOnesPlaceOnlyWhenItBuilds) {
  blPackage* main = NewPackage("main");
  blObject* old = Building("Old", "blGeometry", main);
  Building("After", "blGeometry", main);
  old->itsId = 0;
  Builds().failing = {"Bad"};
  blObject* bad = NewBuilderItem(BuildingKind("blGeometry"), PoolOf(doc_), "x");
  EXPECT_FALSE(main->PkgOps()->UIReplaceFile(main, bad, "K:\\proj\\Bad.mdl", old));
  EXPECT_EQ(Children(main), (std::vector<std::string>{"Old", "After"}));
  blObject* good = NewBuilderItem(BuildingKind("blGeometry"), PoolOf(doc_), "x");
  history_->BeginGroup();
  EXPECT_TRUE(main->PkgOps()->UIReplaceFile(main, good, "K:\\proj\\New.mdl", old));
  history_->EndGroup();
  EXPECT_EQ(Children(main), (std::vector<std::string>{"New", "After"}));
}

TEST_F(PackageBuildTest, AScriptFoundNowhereAddsNothing) {
  blPackage* main = NewPackage("main");
  Put("proj/scripts/Other.ksc", "class Other {}\n");
  EXPECT_EQ(main->PkgOps()->AddScript(main, "K:\\proj", "Missing", nullptr), nullptr);
  EXPECT_EQ(main->PkgOps()->AddScript(main, nullptr, "Missing", nullptr), nullptr);
  EXPECT_TRUE(Children(main).empty());
  EXPECT_EQ(history_->depth, 0);
}

TEST_F(PackageBuildTest, TheCacheFlagToggledTwiceAndUndoneTwiceComesBackOnItemAndEnginePackage) {
  blPackage* main = NewPackage("main");
  Package* engine = main->mdpkg;
  const UINT32 itemFlags = main->pkgFlags;
  const UINT32 engineFlags = engine->pkgFlags;
  main->PkgOps()->UIToggleCache(main);
  EXPECT_EQ(main->pkgFlags, itemFlags | blPkgfCache);
  EXPECT_EQ(engine->pkgFlags, engineFlags | pkgfCache);
  main->PkgOps()->UIToggleCache(main);
  EXPECT_EQ(main->pkgFlags, itemFlags);
  EXPECT_EQ(engine->pkgFlags, engineFlags);
  history_->Undo();
  EXPECT_EQ(main->pkgFlags, itemFlags | blPkgfCache);
  EXPECT_EQ(engine->pkgFlags, engineFlags | pkgfCache);
  history_->Undo();
  EXPECT_EQ(main->pkgFlags, itemFlags);
  EXPECT_EQ(engine->pkgFlags, engineFlags);
}

}  // namespace
