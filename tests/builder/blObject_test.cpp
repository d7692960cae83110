// Builder items: names (63 characters kept, 64 raising 4, none reading as
// Untitled), unique names (counting on, restarting at 1, and going on with
// 1000 once the numbers to 999 are taken), the engine object found by id
// only while the package's pool is loaded, the dirty flag rising to the
// document, saving and copying source files, and the search for a missing
// file through the locate-file query.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/BuilderItemFixture.h"
#include "core/kernel/exSys.h"
#include "core/objects/Object.h"
#include "frame/auClassOps.h"
#include "support/EngineProbes.h"
#include "support/HostOutputRecorder.h"

namespace {

using BuilderObjectTest = BuilderItemFixture;

TEST_F(BuilderObjectTest, NamesUpTo63CharactersAreKeptLongerOnesRaise4) {
  struct Row {
    const char* what;
    std::string name;
    INT32 code;
    std::string after;  // the name read back
  };
  const std::string n63(63, 'a');
  const std::string n64(64, 'b');
  const Row rows[] = {
      {"63 characters", n63, exErrNone, n63},
      {"64 characters: 4, the name kept", n64, exErrInvalidParam, "Box"},
      {"empty: cleared, read as Untitled", "", exErrNone, "Untitled"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    blObject* item = Item("Box");
    const auto [code, message] = RaisedWithMessage([&] { item->Ops()->SetName(item, r.name.c_str()); });
    EXPECT_EQ(code, r.code);
    if (r.code) EXPECT_EQ(message, r.name);
    EXPECT_EQ(Name(item), r.after);
  }
}

TEST_F(BuilderObjectTest, AClashingNameCountsOnRestartsAt1OrGoesOnWith1000) {
  struct Row {
    const char* what;
    std::string name;
    std::vector<std::string> others;  // in the same package
    std::string unique;
  };
  std::vector<std::string> box1To999{"Box"};
  for (INT32 i = 1; i <= 999; ++i) box1To999.push_back("Box" + std::to_string(i));
  std::vector<std::string> box1To1000 = box1To999;
  box1To1000.push_back("Box1000");
  const std::string long62(62, 'x');
  const Row rows[] = {
      {"unique: unchanged", "Box", {"Ball"}, "Box"},
      {"no digits: 1 appended", "Box", {"Box"}, "Box1"},
      {"two digits count on", "Box12", {"Box12", "Box13"}, "Box14"},
      {"four digits restart at 1", "Box9999", {"Box9999"}, "Box1"},
      {"every number to 999 taken: 1000", "Box", box1To999, "Box1000"},
      {"1000 taken too: 1001, not 1 again", "Box", box1To1000, "Box1001"},
      {"kept within 63 characters", long62 + "9", {long62 + "9", long62 + "1"}, long62.substr(0, 61) + "10"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    blPackage* package = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), "p", doc_));
    for (const std::string& other : r.others) Item(other.c_str(), "blGeometry", package);
    // An item of another kind never clashes.
    Item(r.unique.c_str(), "blBehavior", package);
    blObject* item = Item(r.name.c_str(), "blGeometry", package);
    item->Ops()->ForceUniqueName(item);
    EXPECT_EQ(Name(item), r.unique);
  }
}

TEST_F(BuilderObjectTest, TheObjectIsFoundByIdOnlyWhileThePackagesPoolIsLoaded) {
  blObject* item = Item("Box");
  Object* model = Model(7);
  item->itsId = 7;
  EXPECT_EQ(item->BlOps()->GetObject(item), model);
  EXPECT_EQ(package_->BlOps()->GetObject(package_), nullptr);
  blObject* unbuilt = Item("Ball");
  EXPECT_EQ(unbuilt->BlOps()->GetObject(unbuilt), nullptr);
  package_->PkgOps()->ForceUnloadChunk(package_);
  EXPECT_EQ(package_->mdpkg->GetPool(), nullptr);
  EXPECT_EQ(item->BlOps()->GetObject(item), nullptr);
}

TEST_F(BuilderObjectTest, ReferencesToTheObjectAreCountedAndBrokenButNotThoseItOwns) {
  blObject* item = Item("Box");
  Object* model = Model(9);
  Object* other = Model(10);
  item->itsId = 9;
  spObjRefTable* table = ObjRefTableOfPool(chunk_);
  const spObjRef toModel = table->Ops()->NewHandleRef(table, other, model);
  table = ObjRefTableOfPool(chunk_);
  const spObjRef owned = table->Ops()->NewHandleRef(table, model, other);
  ASSERT_NE(toModel, 0);
  ASSERT_NE(owned, 0);
  auto entry = [&](spObjRef ref) {
    spObjRefTable* t = ObjRefTableOfPool(chunk_);
    return *t->Ops()->GetRefPtr(t, ref);
  };
  EXPECT_EQ(item->BlOps()->CountDependencies(item), 1);
  chunk_->flags &= ~static_cast<UINT32>(poolfChanged);
  item->BlOps()->BreakDepends(item);
  EXPECT_EQ(entry(toModel).itsHandle.get(), nullptr);
  EXPECT_EQ(entry(owned).itsOwner.get(), model);
  EXPECT_EQ(entry(owned).itsHandle.get(), other);
  EXPECT_NE(chunk_->flags & poolfChanged, 0u);
  EXPECT_EQ(item->BlOps()->CountDependencies(item), 0);
}

TEST_F(BuilderObjectTest, ADirtyItemMakesItsPackageAndDocumentDirty) {
  blObject* group = NewBuilderItem(blGroupClass(), PoolOf(doc_), "group", doc_);
  auto* inner = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), "inner", group));
  blObject* item = Item("Box", "blGeometry", inner);
  for (frObject* o : {static_cast<frObject*>(item), static_cast<frObject*>(inner),
                      static_cast<frObject*>(group), static_cast<frObject*>(doc_)})
    o->Ops()->SetDirtyFlag(o, FALSE);
  inner->status = blPkgUpToDate;
  inner->diskSize = 900;
  item->Ops()->SetDirtyFlag(item, TRUE);
  EXPECT_TRUE(inner->IsDirty());
  EXPECT_TRUE(group->IsDirty());
  EXPECT_TRUE(doc_->IsDirty());
  EXPECT_EQ(inner->status, UINT32{blPkgOutOfDate});
  EXPECT_EQ(inner->diskSize, 0u);
  // Clean again: the parents stay as they are.
  item->Ops()->SetDirtyFlag(item, FALSE);
  EXPECT_FALSE(item->IsDirty());
  EXPECT_TRUE(inner->IsDirty());
}

TEST_F(BuilderObjectTest, AChangeInsideAPackageStillChangedReachesACleanDocument) {
  // A save or a load leaves the document clean while a package may stay
  // changed: a new change in it must still make the document dirty.
  auto* package = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), "pkg", doc_));
  blObject* item = Item("Box", "blGeometry", package);
  item->Ops()->SetDirtyFlag(item, TRUE);
  package->Ops()->SetDirtyFlag(package, TRUE);
  frObject::SetDirtyFlag(doc_, FALSE);
  ASSERT_FALSE(doc_->IsDirty());
  item->Ops()->SetDirtyFlag(item, TRUE);
  EXPECT_TRUE(doc_->IsDirty());
}

TEST_F(BuilderObjectTest, CopyingASourceOntoItselfInOtherCaseCopiesNothing) {
  Put("proj/art/box.mdl", "box");
  blObject* item = Item("Box");
  // Without a collect folder of its own the item's target is the base path
  // plus the file's name: the source itself.
  EXPECT_TRUE(item->BlOps()->CopySourceFile(item, "K:\\PROJ\\ART\\BOX.MDL", "K:\\proj\\art", "model", TRUE));
  EXPECT_EQ(Get("proj/art/box.mdl"), "box");
  EXPECT_EQ(File(item), "K:\\proj\\art\\BOX.MDL");
  // Elsewhere: copied, the item takes the copy and is clean.
  item->Ops()->SetDirtyFlag(item, TRUE);
  EXPECT_TRUE(item->BlOps()->CopySourceFile(item, "K:\\proj\\art\\box.mdl", "K:\\proj\\out", "model", TRUE));
  EXPECT_EQ(Get("proj/out/box.mdl"), "box");
  EXPECT_EQ(File(item), "K:\\proj\\out\\box.mdl");
  EXPECT_FALSE(item->IsDirty());
}

TEST_F(BuilderObjectTest, SavingAnUnchangedItemWithoutFlagsWritesNothing) {
  // The unit's properties are written through the engine's declarations.
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  spClassTable* classes = host_->GetSpClassTable();
  auto* unitClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auObject"));
  ASSERT_NE(unitClass, nullptr);
  auObject* unit = auClassOps::NewUnit(unitClass, nullptr, chunk_, nullptr);
  ASSERT_NE(unit, nullptr);
  auto* engine = static_cast<Object*>(unit->itsMdObj.get());
  ModelArray* models = chunk_->root2;
  if (!models->Ops()->FindModel(models, engine)) models->Ops()->AddModel(models, engine);
  engine->id = 11;
  blObject* item = Item("Box");
  item->itsId = 11;
  ASSERT_EQ(item->BlOps()->GetAuObject(item), unit);
  item->Ops()->SetFilename(item, "K:\\proj\\box.mdl");
  item->Ops()->SetDirtyFlag(item, FALSE);
  EXPECT_TRUE(item->BlOps()->SaveSourceFile(item, "K:\\proj\\", 0));
  EXPECT_FALSE(Exists("proj/box.mdl"));
  // Dirty: the unit writes its file and the item is clean.
  item->Ops()->SetDirtyFlag(item, TRUE);
  EXPECT_TRUE(item->BlOps()->SaveSourceFile(item, "K:\\proj\\", 0));
  EXPECT_TRUE(Exists("proj/box.mdl"));
  EXPECT_FALSE(item->IsDirty());
}

// The locate-file query's script: the answer and the path it gives.
struct LocateScript {
  INT32 answer = blLocateSkip;
  std::string path;
  std::vector<std::string> asked;  // "text|types"
};
LocateScript* g_locate = nullptr;

INT32 ScriptedLocate(const CHAR* text, const CHAR* types, CHAR* path) {
  g_locate->asked.push_back(std::string(text) + "|" + types);
  if (g_locate->answer == blLocateFound) std::snprintf(path, blPathSize, "%s", g_locate->path.c_str());
  return g_locate->answer;
}

TEST_F(BuilderObjectTest, AMissingFileIsFoundSkippedOrCancelsTheRead) {
  const blAppAccess access{ScriptedLocate, nullptr, nullptr};
  SetBuilderAppAccess(&access);
  const std::string missing = "C:\\gone\\box.mdl";
  const std::string question = "Missing file\r\n" + missing + "\r\nin package pkg";
  struct Row {
    const char* what;
    INT32 answer;
    INT32 code;
    std::string file;     // the item's file name afterwards
    std::string message;  // written to the message window
  };
  const Row rows[] = {
      {"Find: the new path", blLocateFound, exErrNone, "K:\\proj\\found.mdl", ""},
      {"Skip: the message line", blLocateSkip, exErrNone, missing, question + "\n"},
      {"Skip All: the message line", blLocateSkipAll, exErrNone, missing, question + "\n"},
      {"Cancel: 24", blLocateCancel, exErrCancelled, missing, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    LocateScript script;
    script.answer = r.answer;
    script.path = "K:\\proj\\found.mdl";
    g_locate = &script;
    HostOutputRecorder output;
    blObject* item = Item("Box");
    EXPECT_EQ(RaisedCode([&] { item->BlOps()->SetReadFilename(item, missing.c_str()); }), r.code);
    EXPECT_EQ(script.asked, std::vector<std::string>{question + "|.mdl"});
    EXPECT_EQ(File(item), r.file);
    EXPECT_EQ(output.Text(), r.message);
  }
  // A project moved with its folder finds its files where they moved with
  // it, unasked.
  LocateScript unasked;
  g_locate = &unasked;
  doc_->DocOps()->SetStoredFilename(doc_, "C:\\old\\game.bld");
  Put("proj/art/ball.mdl", "ball");
  blObject* moved = Item("Ball");
  moved->BlOps()->SetReadFilename(moved, "C:\\old\\art\\ball.mdl");
  EXPECT_EQ(File(moved), "K:\\proj\\art\\ball.mdl");
  EXPECT_TRUE(unasked.asked.empty());
  // A file in the item's collect folder of its package is found unasked.
  LocateScript script;
  g_locate = &script;
  Put("proj/pkg/box.mdl", "box");
  blObject* item = Item("Box");
  item->BlOps()->SetReadFilename(item, missing.c_str());
  EXPECT_EQ(File(item), "K:\\proj\\pkg\\box.mdl");
  EXPECT_TRUE(script.asked.empty());
  // A kind without file types is not asked about: a message line.
  HostOutputRecorder output;
  blObject* other = Item("Thing", "blOther");
  other->BlOps()->SetReadFilename(other, "C:\\gone\\thing.xyz");
  EXPECT_TRUE(script.asked.empty());
  EXPECT_EQ(output.Text(), "Missing file\r\nC:\\gone\\thing.xyz\r\nin package pkg\n");
  SetBuilderAppAccess(nullptr);
  g_locate = nullptr;
}

}  // namespace
