// The tree-edit undo commands on test units: insert, remove and move undone
// and redone through an undo history restore the tree and the parents'
// dirty flags; taking a unit out nulls the references to its engine object;
// a command gives its pool reference back and disposes a unit left out;
// builder items are edited through their authoring units and packages tell
// their models' units. Geometry units under these commands are tested with
// the geometry unit (tests/frame/auGeometry_test.cpp).
#include "authoring/undo/TreeEditCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blPackage.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "core/spHandleTestKit.h"
#include "support/BuilderStandInLog.h"
#include "support/TestFrameUnit.h"

namespace {

class TreeEditCommandsTest : public testing::Test {
 protected:
  TreeEditCommandsTest() {
    frameClass_ = MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
    unitBaseClass_ = MakeTestClass("auObject", frameClass_, sizeof(auObject), {}, frObject::Methods());
    unitClass_ =
        MakeTestClass("TestFrameUnit", unitBaseClass_, sizeof(TestFrameUnit), {}, TestFrameUnit::Methods());
    pool_ = host_.NewPool();
    history_->SetLimit(-1);
    TestFrameUnit::Log() = &log_;
    frObject::SetUpdateSink(TestFrameUnit::OnUpdate);
    NewForest();
  }
  // Units 0 to 9, bound, clean; 0 holds 1, 2, 3; 4 holds 5; 6 stands alone.
  void NewForest() {
    units_.clear();
    for (INT32 i = 0; i < 10; ++i) {
      units_.push_back(static_cast<TestFrameUnit*>(NewObject(unitClass_, pool_)));
      units_.back()->id = i;
      units_.back()->bound = 1;
    }
    for (INT32 i : {1, 2, 3}) Put(i, 0);
    Put(5, 4);
  }
  ~TreeEditCommandsTest() override {
    delete history_;
    frObject::SetUpdateSink(nullptr);
    TestFrameUnit::Log() = nullptr;
    pool_->file = nullptr;
    pool_->vtbl->Release(pool_);
  }

  TestFrameUnit* U(INT32 i) const { return units_[i]; }
  void Put(INT32 child, INT32 parent) {
    attachInfo at{U(parent), nullptr};
    frObject::Attach(U(child), &at);
  }
  // "0(1 2 3) 4(5) 6" for the roots 0, 4 and 6; a broken back link shows "!".
  std::string Shape(frObject* o) const {
    auto* u = TestFrameUnit::Of(o);
    std::string s = std::to_string(u->id);
    if (!u->down) return s;
    s += "(";
    frObject* left = nullptr;
    for (frObject* c = u->down; c; c = TestFrameUnit::Of(c)->right) {
      if (TestFrameUnit::Of(c)->up.get() != o || TestFrameUnit::Of(c)->left.get() != left) s += "!";
      s += (left ? " " : "") + Shape(c);
      left = c;
    }
    return s + ")";
  }
  std::string Forest() const { return Shape(U(0)) + " " + Shape(U(4)) + " " + Shape(U(6)); }
  // Records the command in a group of its own after its first application.
  void Do(UndoCommand* command) {
    history_->BeginGroup();
    command->Apply();
    history_->Record(UndoCommandPtr(command));
    history_->EndGroup();
  }

  HandleHost host_;
  spClass* frameClass_;
  spClass* unitBaseClass_;
  spClass* unitClass_;
  Pool* pool_;
  UndoHistory* history_ = new UndoHistory;
  std::vector<TestFrameUnit*> units_;
  std::vector<std::string> log_;
};

TEST_F(TreeEditCommandsTest, InsertAndRemoveUndoAndRedoRestoreTheTreeAndTheParentsDirtyFlags) {
  struct Row {
    const char* what;
    INT32 unit;
    BOOL insert;
    INT32 up, right;  // -1: none
    BOOL parentDirty;
    std::string out, in;
  };
  const Row rows[] = {
      {"insert undone: first child out", 1, TRUE, -1, -1, FALSE, "0(2 3) 4(5) 6", "0(1 2 3) 4(5) 6"},
      {"insert undone: middle child, dirty parent", 2, TRUE, -1, -1, TRUE, "0(1 3) 4(5) 6",
       "0(1 2 3) 4(5) 6"},
      {"insert undone: last child", 3, TRUE, -1, -1, FALSE, "0(1 2) 4(5) 6", "0(1 2 3) 4(5) 6"},
      {"remove: unit put before a sibling", 6, FALSE, 0, 2, FALSE, "0(1 2 3) 4(5) 6", "0(1 6 2 3) 4(5) 6"},
      {"remove: unit put last, dirty parent", 6, FALSE, 4, -1, TRUE, "0(1 2 3) 4(5) 6", "0(1 2 3) 4(5 6) 6"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    NewForest();
    const INT32 parent = r.insert ? TestFrameUnit::Of(U(r.unit)->up)->id : r.up;
    U(parent)->frameFlags = r.parentDirty ? ffFileWrite | ffDirty : ffFileWrite;
    const std::string inDirty = r.parentDirty ? "D" : "-";  // the value before the edit
    const std::string editedDirty = "D";                    // the value every edit leaves
    auto readParent = [&] { return std::string(U(parent)->IsDirty() ? "D" : "-"); };
    const std::string id = std::to_string(r.unit);
    UndoCommand* command;
    if (r.insert) {
      command = new ObjectInsertCommand(U(r.unit));
    } else {
      attachInfo at{U(r.up), r.right < 0 ? nullptr : U(r.right)};
      command = new ObjectRemoveCommand(U(r.unit), at);
      U(r.unit)->bound = 0;
    }
    auto step = [&](auto&& run, const std::string& forest, const std::string& dirty, BOOL attached) {
      pool_->flags &= ~static_cast<UINT32>(poolfChanged);
      log_.clear();
      run();
      EXPECT_EQ(Forest(), forest);
      EXPECT_EQ(readParent(), dirty);
      EXPECT_TRUE(pool_->flags & poolfChanged);
      EXPECT_EQ(U(r.unit)->bound, attached ? 1 : 0);
      const std::vector<std::string> notice = {id + (attached ? ":11" : ":12")};
      std::vector<std::string> notices;
      for (const std::string& line : log_)
        if (line.rfind(id + ":", 0) == 0) notices.push_back(line);
      EXPECT_EQ(notices, notice);
    };
    // The first application is the edit itself; undo and redo, twice.
    const BOOL editIn = !r.insert;
    const std::string& edited = editIn ? r.in : r.out;
    const std::string& before = editIn ? r.out : r.in;
    step([&] { Do(command); }, edited, editedDirty, editIn);
    for (INT32 round = 0; round < 2; ++round) {
      step([&] { history_->Undo(); }, before, inDirty, !editIn);
      step([&] { history_->Redo(); }, edited, editedDirty, editIn);
    }
  }
}

TEST_F(TreeEditCommandsTest, TakingAUnitOutNullsTheReferencesToItsEngineObjectAndMarksTheirPools) {
  // Reference tables in two pools: two entries to unit 2's engine object,
  // one to another object; unit 3 has no engine object.
  spHandle* engine = NewObject(spHandleClass(), pool_);
  spHandle* other = NewObject(spHandleClass(), pool_);
  U(2)->itsMdObj = engine;
  Pool* refPools[2] = {host_.NewPool(), host_.NewPool()};
  spObjRefTable* tables[2];
  spClass* tableClass = spObjRefTableClassDesc();
  for (INT32 i = 0; i < 2; ++i) {
    tableClass->vtbl->New(tableClass, refPools[i]);
    tables[i] = ObjRefTableOfPool(refPools[i]);
  }
  auto rec = [&](INT32 t, spObjRef ref) { return tables[t]->Ops()->GetRefPtr(tables[t], ref); };
  auto newRef = [&](INT32 t, spHandle* target) {
    const spObjRef ref = tables[t]->Ops()->NewRefEx(tables[t], nullptr, "Target", "", 0, nullptr);
    tables[t] = ObjRefTableOfPool(refPools[t]);
    rec(t, ref)->itsHandle = target;
    return ref;
  };
  const spObjRef toEngine0 = newRef(0, engine);
  const spObjRef toOther = newRef(0, other);
  const spObjRef toEngine1 = newRef(1, engine);
  for (Pool* p : refPools) p->flags &= ~static_cast<UINT32>(poolfChanged);

  Do(new ObjectInsertCommand(U(3)));  // no engine object: nothing is touched
  EXPECT_EQ(rec(0, toEngine0)->itsHandle.get(), engine);
  EXPECT_EQ(rec(1, toEngine1)->itsHandle.get(), engine);
  EXPECT_FALSE(refPools[0]->flags & poolfChanged);
  EXPECT_FALSE(refPools[1]->flags & poolfChanged);

  Do(new ObjectInsertCommand(U(2)));
  EXPECT_EQ(rec(0, toEngine0)->itsHandle.get(), nullptr);
  EXPECT_EQ(rec(1, toEngine1)->itsHandle.get(), nullptr);
  EXPECT_EQ(rec(0, toOther)->itsHandle.get(), other);
  EXPECT_TRUE(refPools[0]->flags & poolfChanged);
  EXPECT_TRUE(refPools[1]->flags & poolfChanged);
  EXPECT_EQ(Forest(), "0(1) 4(5) 6");

  delete history_;
  history_ = nullptr;
  for (Pool* p : refPools) p->vtbl->Release(p);
}

// A package file context whose ReleasePool logs the pool and releases it.
std::vector<Pool*> g_treeEditReleased;
INT32 LogTreeEditReleasePool(KepFile*, Pool* pool) {
  g_treeEditReleased.push_back(pool);
  pool->vtbl->Release(pool);
  return 0;
}

TEST_F(TreeEditCommandsTest, DestroyingACommandDisposesAUnitLeftOutAndAlwaysReleasesThePool) {
  static KepFile* file = [] {
    KepFileMethods m{};
    m.ReleasePool = LogTreeEditReleasePool;
    auto* f = static_cast<KepFile*>(platform::StaticAlloc(sizeof(KepFile), 4));
    std::memset(static_cast<void*>(f), 0, sizeof(KepFile));
    f->vtbl = MakeStaticTable(m);
    return f;
  }();
  struct Row {
    const char* what;
    BOOL insert;       // else remove
    INT32 applied;     // applications before the command is destroyed
    BOOL packageFile;  // the pool belongs to a package file
    std::vector<std::string> disposed;
  };
  const Row rows[] = {
      // Unit 2 (holding 7 and 8) out of its tree: it and its subtree go.
      {"insert applied once: out", TRUE, 1, FALSE, {"~7", "~8", "~2"}},
      {"insert applied twice: in", TRUE, 2, TRUE, {}},
      {"insert never applied: in", TRUE, 0, TRUE, {}},
      {"remove never applied: out", FALSE, 0, TRUE, {"~7", "~8", "~2"}},
      {"remove applied once: in", FALSE, 1, FALSE, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    NewForest();
    Put(7, 2);
    Put(8, 2);
    attachInfo at{U(0), U(3)};
    if (!r.insert) frObject::Detach(U(2), nullptr);
    pool_->file = r.packageFile ? file : nullptr;
    g_treeEditReleased.clear();
    const UINT32 refs = pool_->refCount;
    UndoCommand* command = r.insert ? static_cast<UndoCommand*>(new ObjectInsertCommand(U(2)))
                                    : new ObjectRemoveCommand(U(2), at);
    EXPECT_EQ(pool_->refCount, refs + 1);
    for (INT32 i = 0; i < r.applied; ++i) command->Apply();
    log_.clear();
    delete command;
    std::vector<std::string> disposed;
    for (const std::string& line : log_)
      if (line[0] == '~') disposed.push_back(line);
    EXPECT_EQ(disposed, r.disposed);
    EXPECT_EQ(pool_->refCount, refs);
    EXPECT_EQ(g_treeEditReleased, r.packageFile ? std::vector<Pool*>{pool_} : std::vector<Pool*>{});
    pool_->file = nullptr;
  }
}

TEST_F(TreeEditCommandsTest, MoveUndoAndRedoSwapThePlacesAndDirtyBothParents) {
  struct Row {
    const char* what;
    INT32 unit, up, right;  // right -1: last
    std::string moved;
    INT32 takenRight;  // the command's next sibling (-1: none)
  };
  const Row rows[] = {
      {"to another parent, before its child", 2, 4, 5, "0(1 3) 4(2 5) 6", 5},
      {"to another parent, last", 1, 4, -1, "0(2 3) 4(5 1) 6", -1},
      {"within its parent, to the end", 1, 0, -1, "0(2 3 1) 4(5) 6", -1},
      {"to a unit without children", 3, 6, -1, "0(1 2) 4(5) 6(3)", -1},
      {"before itself: its right neighbour is taken", 2, 0, 2, "0(1 2 3) 4(5) 6", 3},
      {"before itself as the last child", 3, 0, 3, "0(1 2 3) 4(5) 6", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    NewForest();
    const std::string before = Forest();
    const UINT32 refs = pool_->refCount;
    auto* command = new ObjectMoveCommand(U(r.unit), attachInfo{U(r.up), r.right < 0 ? nullptr : U(r.right)});
    EXPECT_EQ(command->Position().right.get(), r.takenRight < 0 ? nullptr : U(r.takenRight));
    EXPECT_EQ(pool_->refCount, refs + 1);
    const INT32 oldParent = TestFrameUnit::Of(U(r.unit)->up)->id;
    auto check = [&](const std::string& forest) {
      EXPECT_EQ(Forest(), forest);
      EXPECT_TRUE(U(r.up)->IsDirty());
      EXPECT_TRUE(U(oldParent)->IsDirty());
      EXPECT_EQ(U(r.unit)->bound, 1);
      for (INT32 i : {0, 4, 6}) U(i)->frameFlags = ffFileWrite;
    };
    Do(command);
    check(r.moved);
    for (INT32 round = 0; round < 2; ++round) {
      history_->Undo();
      check(before);
      history_->Redo();
      check(r.moved);
    }
    history_->Clear();
    EXPECT_EQ(pool_->refCount, refs);
  }
}

// A builder package whose engine Package holds a chunk pool of its own,
// with units in the chunk: 20 under 21, and 22 whose item has no unit.
class BuilderItemTest : public TreeEditCommandsTest {
 protected:
  BuilderItemTest() {
    chunk_ = host_.NewPool();
    package_ = static_cast<Package*>(NewObject(PackageClass(), pool_));
    package_->SetPool(chunk_);  // loaded
    for (INT32 id : {20, 21}) {
      chunkUnits_.push_back(static_cast<TestFrameUnit*>(NewObject(unitClass_, chunk_)));
      chunkUnits_.back()->id = id;
      chunkUnits_.back()->bound = 1;
    }
    attachInfo at{chunkUnits_[1], nullptr};
    frObject::Attach(chunkUnits_[0], &at);
    group_ = NewBuilderItem(blGroupClass(), pool_, "group");
    bp_ = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), pool_, "package", group_));
    bp_->mdpkg = package_;
    item_ = NewBuilderItem(blObjectClass(), pool_, "item", bp_);
    bare_ = NewBuilderItem(blObjectClass(), pool_, "bare", bp_);
  }
  ~BuilderItemTest() override {
    delete history_;
    history_ = nullptr;
    package_->SetPool(nullptr);  // the chunk is the test's to release
    chunk_->vtbl->Release(chunk_);
  }

  Pool* chunk_;
  Package* package_;
  std::vector<TestFrameUnit*> chunkUnits_;
  blObject* group_;
  blPackage* bp_;
  blObject* item_;
  blObject* bare_;
};

TEST_F(BuilderItemTest, InsertOfABuilderItemLoadsItsChunkAndHoldsItsUnit) {
  // The item finds its unit through its engine object, a model of the
  // chunk with the item's id.
  ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), chunk_);
  auto* engine = static_cast<Object*>(NewObject(ObjectClass(), chunk_));
  engine->id = 7;
  engine->SetAuObj(chunkUnits_[0]);
  ModelArray* models = chunk_->root2;
  models->Ops()->AddModel(models, engine);
  item_->itsId = 7;
  struct Row {
    const char* what;
    blObject* item;
    bool heldUnit;   // the command holds the item's unit, else the item
    bool chunkPool;  // the command's pool reference is the chunk's
  };
  const Row rows[] = {
      {"item with a unit", item_, true, true},
      {"item without a unit", bare_, false, true},
      {"group: the item itself", group_, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    blObject* item = r.item;
    const UINT32 chunkRefs = chunk_->refCount, poolRefs = pool_->refCount;
    auto* command = new ObjectInsertCommand(item);
    EXPECT_EQ(command->Unit(), r.heldUnit ? static_cast<frObject*>(chunkUnits_[0]) : item);
    EXPECT_EQ(chunk_->refCount, chunkRefs + (r.chunkPool ? 1 : 0));
    EXPECT_EQ(pool_->refCount, poolRefs + (r.chunkPool ? 0 : 1));
    delete command;
    EXPECT_EQ(chunk_->refCount, chunkRefs);
    EXPECT_EQ(pool_->refCount, poolRefs);
  }
  // Undoing the insert of the item takes its unit out of the chunk's tree.
  Do(new ObjectInsertCommand(item_));
  EXPECT_EQ(chunkUnits_[0]->up.get(), nullptr);
  EXPECT_EQ(chunkUnits_[1]->down.get(), nullptr);
  EXPECT_EQ(item_->up.get(), bp_);
  history_->Undo();
  EXPECT_EQ(chunkUnits_[0]->up.get(), chunkUnits_[1]);
}

// Notices: "<id>:<reason>" for test units, "<name>:<reason>" for items.
std::vector<std::string>* g_treeEditNotices = nullptr;
void LogTreeEditNotice(frObject* o, INT32 reason, INT32) {
  std::string who;
  if (blObject::IsItem(o)) {
    CHAR name[blNameSize];
    o->Ops()->GetName(o, name);
    who = name;
  } else {
    who = std::to_string(TestFrameUnit::Of(o)->id);
  }
  g_treeEditNotices->push_back(who + ":" + std::to_string(reason));
}

TEST_F(BuilderItemTest, APackageTakenOutOrPutBackTellsItsModelsUnits) {
  // Models of the chunk: two objects with units (20, 21), one without.
  ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), chunk_);
  for (INT32 i = 0; i < 3; ++i) {
    auto* model = static_cast<Object*>(NewObject(ObjectClass(), chunk_));
    if (i < 2) model->SetAuObj(chunkUnits_[i]);
    ModelArray* models = chunk_->root2;
    models->Ops()->AddModel(models, model);
  }
  std::vector<std::string> notices;
  g_treeEditNotices = &notices;
  frObject::SetUpdateSink(LogTreeEditNotice);
  enum Action { kDo, kUndo, kRedo };
  struct Step {
    const char* what;
    Action action;
    std::vector<std::string> notices;
  };
  const Step steps[] = {
      {"taken out: the models hear 12 first", kDo, {"20:12", "21:12", "package:12"}},
      {"put back: the models hear 11 after", kUndo, {"package:11", "20:11", "21:11"}},
      {"taken out again", kRedo, {"20:12", "21:12", "package:12"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    notices.clear();
    if (s.action == kUndo)
      history_->Undo();
    else if (s.action == kRedo)
      history_->Redo();
    else
      Do(new ObjectInsertCommand(bp_));
    std::vector<std::string> heard;  // the tree notices; the dirty flag's are left out
    for (const std::string& n : notices)
      if (n.ends_with(":11") || n.ends_with(":12")) heard.push_back(n);
    EXPECT_EQ(heard, s.notices);
  }
  frObject::SetUpdateSink(nullptr);
  g_treeEditNotices = nullptr;
}

}  // namespace
