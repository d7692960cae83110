// The snapshot, replacement and layer commands on test units, recorded
// through the frame's edit recorder into an undo history: a replaced unit
// comes back in its place, selected, with the references of another pool
// following both ways; a snapshot's undo brings back every field of the unit
// and its engine object but the id, and blocks of another class are never
// exchanged; the settings word goes back and forth.
#include "authoring/undo/SnapshotCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/spHandleTestKit.h"
#include "frame/frEditRecorder.h"

namespace {

// An engine object with two words of its own.
struct SnapEngine : Object {
  INT32 words[2];
};

// A unit keeping its tree links, a settings word and three words of its own;
// it counts its binds and logs its updates and disposal.
struct SnapUnit : auObject {
  ptr32<frObject> up, down, right, left;
  INT32 bound;
  UINT32 layer;
  INT32 words[3];

  static SnapUnit* Of(frObject* o) { return static_cast<SnapUnit*>(o); }
  static std::string NameOf(frObject* o) {
    CHAR name[64] = "";
    if (o) o->Ops()->GetName(o, name);
    return name;
  }

  // "<name>:<reason>" per update, "~<name>" per disposal.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  static void OnUpdate(frObject* o, INT32 reason, INT32) {
    if (auObject::IsUnit(o)) Log().push_back(NameOf(o) + ":" + std::to_string(reason));
  }
  // The project the units lie in, and its one builder item.
  static blDoc*& Doc() {
    static blDoc* doc = nullptr;
    return doc;
  }
  static blObject*& Item() {
    static blObject* item = nullptr;
    return item;
  }

  static const auObjectMethods* Methods() {
    static const auObjectMethods* table = [] {
      auObjectMethods t = *auObject::Methods();
      t.Dispose = [](spHandle* self) {
        Log().push_back("~" + NameOf(static_cast<frObject*>(self)));
        auObject::Dispose(self);
      };
      t.Bind = [](frObject* self) { ++Of(self)->bound; };
      t.Unbind = [](frObject* self) { --Of(self)->bound; };
      t.SetUpObj = [](frObject* self, frObject* o) { Of(self)->up = o; };
      t.SetDownObj = [](frObject* self, frObject* o) { Of(self)->down = o; };
      t.SetRightObj = [](frObject* self, frObject* o) { Of(self)->right = o; };
      t.SetLeftObj = [](frObject* self, frObject* o) { Of(self)->left = o; };
      t.GetUpObj = [](frObject* self) -> frObject* { return Of(self)->up; };
      t.GetDownObj = [](frObject* self) -> frObject* { return Of(self)->down; };
      t.GetRightObj = [](frObject* self) -> frObject* { return Of(self)->right; };
      t.GetLeftObj = [](frObject* self) -> frObject* { return Of(self)->left; };
      t.GetLayer = [](auObject* self) -> UINT32 { return Of(self)->layer; };
      t.SetLayer = [](auObject* self, UINT32 word) { Of(self)->layer = word; };
      t.GetBlDoc = [](auObject*) -> blDoc* { return Doc(); };
      t.GetBlObj = [](auObject* self) -> blObject* {
        auto* engine = static_cast<Object*>(self->itsMdObj.get());
        return Item() && engine && Item()->itsId == engine->id ? Item() : nullptr;
      };
      return MakeStaticTable(t);
    }();
    return table;
  }
};

class SnapshotFixture : public testing::Test {
 protected:
  SnapshotFixture() {
    frameClass_ = MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
    unitBase_ = MakeTestClass("auObject", frameClass_, sizeof(auObject), {}, auObject::Methods());
    unitClass_ = MakeTestClass("SnapUnit", unitBase_, sizeof(SnapUnit), {}, SnapUnit::Methods());
    otherUnitClass_ = MakeTestClass("SnapOtherUnit", unitBase_, sizeof(SnapUnit), {}, SnapUnit::Methods());
    engineClass_ = MakeTestClass("SnapEngine", ObjectClass(), sizeof(SnapEngine), {}, Object::Methods());
    otherEngineClass_ =
        MakeTestClass("SnapOtherEngine", ObjectClass(), sizeof(SnapEngine), {}, Object::Methods());
    biggerEngineClass_ =
        MakeTestClass("SnapBiggerEngine", ObjectClass(), sizeof(SnapEngine) + 4, {}, Object::Methods());
    pool_ = NewPoolWithStrings();
    history_->SetLimit(-1);
    previousHistory_ = frObject::SetEditHistory(history_);
    previousSink_ = frObject::GetUpdateSink();
    frObject::SetUpdateSink(SnapUnit::OnUpdate);
    SnapUnit::Log().clear();
  }
  ~SnapshotFixture() override {
    delete history_;
    frObject::SetEditHistory(previousHistory_);
    frObject::SetUpdateSink(previousSink_);
    SnapUnit::Doc() = nullptr;
    SnapUnit::Item() = nullptr;
    for (Pool* pool : pools_) pool->vtbl->Release(pool);
  }

  Pool* NewPoolWithStrings() {
    Pool* pool = host_.NewPool();
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    pools_.push_back(pool);
    return pool;
  }
  // A unit of the class with an engine object of the engine class, named.
  SnapUnit* NewUnit(const char* name, spClass* cls = nullptr, spClass* engineClass = nullptr) {
    auto* unit = static_cast<SnapUnit*>(NewObject(cls ? cls : unitClass_, pool_));
    auto* engine = static_cast<SnapEngine*>(NewObject(engineClass ? engineClass : engineClass_, pool_));
    unit->itsMdObj = engine;
    engine->SetAuObj(unit);
    engine->Ops()->SetName(engine, name);
    engine->id = ++lastId_;  // the builder item finds its object by id
    return unit;
  }
  static SnapEngine* EngineOf(auObject* unit) { return static_cast<SnapEngine*>(unit->itsMdObj.get()); }
  void Put(SnapUnit* child, SnapUnit* parent) {
    attachInfo at{parent, nullptr};
    frObject::Attach(child, &at);
  }
  // "P(A B(B1))": names and children; a broken back link shows "!".
  static std::string Shape(frObject* o) {
    std::string s = SnapUnit::NameOf(o);
    SnapUnit* u = SnapUnit::Of(o);
    if (!u->down) return s;
    s += "(";
    frObject* left = nullptr;
    for (frObject* c = u->down; c; c = SnapUnit::Of(c)->right) {
      if (SnapUnit::Of(c)->up.get() != o || SnapUnit::Of(c)->left.get() != left) s += "!";
      s += (left ? " " : "") + Shape(c);
      left = c;
    }
    return s + ")";
  }

  HandleHost host_;
  spClass* frameClass_;
  spClass* unitBase_;
  spClass* unitClass_;
  spClass* otherUnitClass_;
  spClass* engineClass_;
  spClass* otherEngineClass_;
  spClass* biggerEngineClass_;
  std::vector<Pool*> pools_;
  Pool* pool_;
  UINT32 lastId_ = 0;
  UndoHistory* history_ = new UndoHistory;
  UndoHistory* previousHistory_ = nullptr;
  frUpdateSink previousSink_ = nullptr;
};

TEST_F(SnapshotFixture, AReplacedSelectedUnitComesBackInItsPlaceSelectedWithTheReferencesFollowing) {
  struct Row {
    const char* replaced;
    bool itemSelected;  // the builder item is selected, not the unit
    const char* replacedShape;
  };
  const Row rows[] = {
      {"A", false, "P(R(A1 A2) B(B1 B2) C(C1 C2))"},
      {"B", true, "P(A(A1 A2) R(B1 B2) C(C1 C2))"},
      {"C", false, "P(A(A1 A2) B(B1 B2) R(C1 C2))"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.replaced);
    // P(A(A1 A2) B(B1 B2) C(C1 C2)), all bound and clean; the replaced unit
    // and its builder item are the project's.
    SnapUnit* p = NewUnit("P");
    p->bound = 1;
    SnapUnit* out = nullptr;
    for (const char* name : {"A", "B", "C"}) {
      SnapUnit* u = NewUnit(name);
      u->bound = 1;
      Put(u, p);
      for (const char* suffix : {"1", "2"}) {
        SnapUnit* child = NewUnit((std::string(name) + suffix).c_str());
        child->bound = 1;
        Put(child, u);
      }
      if (std::strcmp(name, r.replaced) == 0) out = u;
    }
    const std::string before = Shape(p);
    blDoc* doc = blDoc::Create(host_.host(), "Snap.bld");
    ASSERT_NE(doc, nullptr);
    SnapUnit::Doc() = doc;
    auto* item = static_cast<blObject*>(NewObject(blObjectClass(), PoolOf(doc)));
    attachInfo inDoc{doc, nullptr};
    frObject::Attach(item, &inDoc);
    item->itsId = EngineOf(out)->id;
    SnapUnit::Item() = item;
    blDoc::AddSelect(doc, r.itemSelected ? static_cast<frObject*>(item) : out, 1, -1, 0);
    SnapUnit* in = NewUnit("R");

    // Another pool refers to the unit and to its engine object.
    Pool* other = NewPoolWithStrings();
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), other);
    auto* owner = static_cast<Object*>(NewObject(engineClass_, other));
    spObjRefTable* refs = ObjRefTableOfPool(other);
    const spObjRef engineRef = refs->Ops()->NewHandleRef(refs, owner, out->itsMdObj);
    refs = ObjRefTableOfPool(other);
    const spObjRef unitRef = refs->Ops()->NewHandleRef(refs, owner, out->itsMdObj);
    ASSERT_NE(engineRef, 0);
    ASSERT_NE(unitRef, 0);
    refs = ObjRefTableOfPool(other);
    refs->Ops()->GetRefPtr(refs, unitRef)->itsHandle = out;
    auto target = [&](spObjRef ref) {
      spObjRefTable* t = ObjRefTableOfPool(other);
      return t->Ops()->GetRefPtr(t, ref)->itsHandle.get();
    };
    // Each step shows the selection passed on: the unit that went is
    // deselected after it.
    auto expectIn = [&](SnapUnit* now, SnapUnit* gone, const std::string& shape) {
      EXPECT_EQ(Shape(p), shape);
      EXPECT_EQ(now->bound, 1);
      EXPECT_EQ(gone->bound, 0);
      EXPECT_TRUE(now->IsDirty());
      EXPECT_EQ(gone->up.get(), nullptr);
      EXPECT_EQ(gone->down.get(), nullptr);
      EXPECT_EQ(gone->left.get(), nullptr);
      EXPECT_EQ(gone->right.get(), nullptr);
      EXPECT_TRUE(blDoc::IsObjectSelected(doc, now));
      EXPECT_EQ(item->itsId, EngineOf(now)->id);
      EXPECT_EQ(target(engineRef), now->itsMdObj.get());
      EXPECT_EQ(target(unitRef), now);
      const frSelectInfo info{gone, 1, -1};
      blDoc::DeselectEx(doc, &info, nullptr, FALSE);
    };

    SnapUnit::Log().clear();
    FrameEditRecorder().ReplaceObject(out, in);
    expectIn(in, out, r.replacedShape);
    const std::string outName = SnapUnit::NameOf(out);
    // The incoming unit is selected in the outgoing one's place and told so
    // (update 10).
    EXPECT_EQ(SnapUnit::Log(),
              (std::vector<std::string>{outName + ":7", outName + ":12", "R:7", "R:11", "R:10"}));
    history_->Undo();
    expectIn(out, in, before);
    history_->Redo();
    expectIn(in, out, r.replacedShape);
    history_->Undo();
    expectIn(out, in, before);

    // The command disposes the unit out of the tree, and only it.
    SnapUnit::Log().clear();
    history_->Clear();
    std::vector<std::string> disposed;
    for (const std::string& line : SnapUnit::Log())
      if (line[0] == '~') disposed.push_back(line);
    EXPECT_EQ(disposed, (std::vector<std::string>{"~R"}));
    SnapUnit::Item() = nullptr;
    blDoc::Release(doc);
    SnapUnit::Doc() = nullptr;
    frObject::HDispose(p);
  }
}

TEST_F(SnapshotFixture, ASnapshotUndoBringsBackEveryFieldButTheEngineObjectsId) {
  SnapUnit* p = NewUnit("P");
  SnapUnit* a = NewUnit("A");
  SnapUnit* u = NewUnit("U");
  SnapUnit* c = NewUnit("C");
  for (SnapUnit* child : {a, u, c}) Put(child, p);
  SnapUnit* uc = NewUnit("UC");
  Put(uc, u);
  u->layer = 5;
  u->words[0] = 10, u->words[1] = 11, u->words[2] = 12;
  u->bound = 1;
  SnapEngine* engine = EngineOf(u);
  engine->words[0] = 20, engine->words[1] = 21;
  engine->flags = mdOBJ_STATIC;
  const UINT32 id = engine->GetId();
  const UINT32 changedId = id + 50;

  // Snapshots of other classes and sizes for the rows below, made as a copy
  // of unit and engine object makes them.
  auto snapshotOf = [&](SnapUnit* unit, spClass* cls, spClass* engineClass) {
    auto* snap = static_cast<SnapUnit*>(NewObject(cls, pool_));
    std::memcpy(static_cast<void*>(snap), unit, sizeof(SnapUnit));
    snap->up = snap->down = snap->left = snap->right = nullptr;
    auto* snapEngine = static_cast<SnapEngine*>(NewObject(engineClass, pool_));
    std::memcpy(static_cast<void*>(snapEngine), EngineOf(unit), sizeof(SnapEngine));
    snapEngine->hParent = snapEngine->hChild = snapEngine->hNext = snapEngine->hPrev = nullptr;
    snapEngine->SetId(EngineOf(unit)->GetId() + 100);
    snapEngine->SetAuObj(snap);
    snap->itsMdObj = snapEngine;
    return snap;
  };
  auto fields = [&](SnapUnit* unit) {
    SnapEngine* e = EngineOf(unit);
    return SnapUnit::NameOf(unit) + " " + std::to_string(unit->layer) + " " + std::to_string(unit->words[0]) +
           std::to_string(unit->words[1]) + std::to_string(unit->words[2]) + " " +
           std::to_string(e->words[0]) + std::to_string(e->words[1]) + " " + std::to_string(e->flags) +
           (unit->IsDirty() ? " dirty" : "");
  };
  auto linksHold = [&] {
    EXPECT_EQ(Shape(p), "P(A " + SnapUnit::NameOf(u) + "(UC) C)");
    EXPECT_EQ(u->itsMdObj.get(), engine);
    EXPECT_EQ(engine->GetAuObj(), u);
    EXPECT_EQ(engine->GetId(), changedId);
  };

  // The unit's own snapshot: a copy of it and of its engine object.
  u->UnitOps()->UIMarkChange(u);
  EXPECT_EQ(fields(u), "U 5 101112 2021 512 dirty");
  // The caller's change, then undo and redo.
  u->layer = 6;
  u->words[1] = 31;
  u->frameFlags &= ~static_cast<UINT32>(ffDirty);
  engine->words[0] = 40;
  engine->flags = 0;
  engine->Ops()->SetName(engine, "V");
  engine->SetId(changedId);
  SnapUnit::Log().clear();
  history_->Undo();
  EXPECT_EQ(fields(u), "U 5 101112 2021 512 dirty");
  linksHold();
  EXPECT_EQ(SnapUnit::Log(), (std::vector<std::string>{"U:7", "U:11"}));
  history_->Redo();
  EXPECT_EQ(fields(u), "V 6 103112 4021 0 dirty");
  linksHold();

  // Blocks of another class or size are not exchanged: unit and snapshot of
  // two classes not at all, engine objects of two classes or sizes not.
  struct Row {
    const char* what;
    bool otherUnitClass;
    spClass* engineClass;
    const char* undone;
  };
  const Row rows[] = {
      {"one class", false, engineClass_, "V 6 103112 4021 0 dirty"},
      {"units of two classes", true, engineClass_, "W 7 103112 5021 0"},
      {"engine objects of two classes", false, otherEngineClass_, "W 6 103112 5021 0 dirty"},
      {"engine objects of two sizes", false, biggerEngineClass_, "W 6 103112 5021 0 dirty"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    history_->Clear();
    FrameEditRecorder().MarkChange(
        u, snapshotOf(u, r.otherUnitClass ? otherUnitClass_ : unitClass_, r.engineClass));
    u->layer = 7;
    u->frameFlags &= ~static_cast<UINT32>(ffDirty);
    engine->words[0] = 50;
    engine->Ops()->SetName(engine, "W");
    history_->Undo();
    EXPECT_EQ(fields(u), r.undone);
    linksHold();
    // Put back what the row began with.
    u->layer = 6;
    engine->words[0] = 40;
    engine->Ops()->SetName(engine, "V");
  }
  history_->Clear();
  frObject::HDispose(p);
}

TEST_F(SnapshotFixture, TheSettingsWordGoesBackAndForth) {
  SnapUnit* u = NewUnit("U");
  u->layer = 1;
  // The settings message sets bits of the present word.
  mdObjSettings settings{2, TRUE};
  u->Ops()->HandleMessage(u, auMsgSettings, 0, 0, &settings);
  EXPECT_EQ(u->layer, 3u);
  EXPECT_TRUE(u->IsDirty());
  EXPECT_EQ(SnapUnit::Log(), (std::vector<std::string>{"U:7", "U:3", "U:3", "U:7"}));
  history_->Undo();
  EXPECT_EQ(u->layer, 1u);
  history_->Redo();
  EXPECT_EQ(u->layer, 3u);
  settings = {1, FALSE};
  u->Ops()->HandleMessage(u, auMsgSettings, 0, 0, &settings);
  EXPECT_EQ(u->layer, 2u);
  history_->Undo();
  EXPECT_EQ(u->layer, 3u);
  history_->Clear();
  frObject::HDispose(u);
}

}  // namespace
