// Package items: loads of the pool nest and a forced unload lets go of all
// of them, an item's object is answered with its chunk kept loaded, the
// record lists the children grouped by kind, a package read back is clean,
// unchecked and names its engine Package, and a project build builds the
// scripts first and nothing else when one fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/BuilderItemFixture.h"
#include "builder/blDocSvc.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/text/trText.h"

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
