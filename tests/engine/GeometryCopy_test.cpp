// Geometry's copy and save: the task copied with spCOPYTASK and
// spCOPYINSTANCE, the behaviour state never shared, a failing copy that
// leaves the source as it was and frees everything it made, and the tree
// links a saved image loses under a digitizer model unit.
#include <gtest/gtest.h>

#include <cstring>

#include "core/objects/spObjRefTable.h"
#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"

namespace {

// An object whose copy fails, as one that runs out of memory does.
spHandle* GeometryCopyTestFailingCopy(spHandle*, CopyArgs*) {
  exTHROW(exErrOutOfMemory);
  return nullptr;
}

class GeometryCopyTest : public testing::Test {
 protected:
  GeometryCopyTest() {
    h_.classes()->Ops()->AddClass(h_.classes(), ObjectClass());
    h_.classes()->Ops()->AddClass(h_.classes(), GeometryClass());
    LoadProgramLayouts(h_.host());
    spClass* tables = spObjRefTableClassDesc();
    tables->vtbl->New(tables, pool_);
  }

  Geometry* NewGeometry() { return static_cast<Geometry*>(NewObject(GeometryClass(), pool_)); }
  Object* NewPlainObject() { return static_cast<Object*>(NewObject(ObjectClass(), pool_)); }
  Object* NewUnfit() {
    static spClass* cls = [] {
      static const ObjectMethods* ops = [] {
        ObjectMethods t = *Object::Methods();
        t.Copy = GeometryCopyTestFailingCopy;
        return MakeStaticTable(t);
      }();
      spClass* c = spClass::Create(ops, "Unfit", "Object", sizeof(Object), nullptr);
      c->superClass = ObjectClass();
      return c;
    }();
    return static_cast<Object*>(NewObject(cls, pool_));
  }
  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

// A geometry g with a child geometry, a behaviour state and a task that
// has a child of its own.
struct GeometryCopyScene {
  Geometry* g;
  Geometry* child;
  spHandle* state;
  Object* task;
  Object* taskChild;
};

// With spCOPYTASK or spCOPYINSTANCE the copy holds a copy of the task (with
// its children); without either it refers to the task as the source does.
// The behaviour state is never copied; the source keeps its own.
TEST_F(GeometryCopyTest, CopiesTheTaskAndNeverTheBehaviourState) {
  struct {
    UINT32 options;
    bool ownTask;
  } const rows[] = {
      {spCOPYCHILDREN | spCOPYTASK, true},
      {spCOPYCHILDREN | spCOPYINSTANCE, true},
      {spCOPYCHILDREN, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.options);
    GeometryCopyScene s{NewGeometry(), NewGeometry(), NewObject(spHandleClass(), pool_), NewPlainObject(),
                        NewPlainObject()};
    s.child->Ops()->Attach(s.child, s.g);
    s.taskChild->Ops()->Attach(s.taskChild, s.task);
    s.g->hBehaveState = reinterpret_cast<BeState*>(s.state);
    s.g->Ops()->SetTask(s.g, reinterpret_cast<BeTask*>(s.task));
    const spObjRef taskRef = s.g->task;
    const INT32 before = BlocksOf(pool_);

    auto* copy = static_cast<Geometry*>(s.g->vtbl->CopyObject(s.g, pool_, row.options));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->hBehaveState.get(), nullptr);
    ASSERT_NE(copy->hChild.get(), nullptr);
    EXPECT_NE(copy->hChild.get(), s.child);
    // The source is as it was.
    EXPECT_EQ(s.g->hBehaveState.get(), reinterpret_cast<BeState*>(s.state));
    EXPECT_EQ(s.g->task, taskRef);
    EXPECT_EQ(reinterpret_cast<Object*>(s.g->Ops()->GetTask(s.g)), s.task);
    EXPECT_EQ(Refs(s.state), 1);

    auto* copiedTask = reinterpret_cast<Object*>(copy->Ops()->GetTask(copy));
    if (row.ownTask) {
      ASSERT_NE(copiedTask, nullptr);
      EXPECT_NE(copiedTask, s.task);
      ASSERT_NE(copiedTask->hChild.get(), nullptr);
      EXPECT_NE(copiedTask->hChild.get(), s.taskChild);
      EXPECT_EQ(BlocksOf(pool_), before + 4);  // geometry, child, task, task child
      copiedTask->Ops()->HDispose(copiedTask);
    } else {
      EXPECT_NE(copy->task, 0);
      EXPECT_NE(copy->task, taskRef);  // an entry of its own for the same task
      EXPECT_EQ(BlocksOf(pool_), before + 2);
    }
    copy->Ops()->HDispose(copy);
    s.g->Ops()->HDispose(s.g);
    s.task->Ops()->HDispose(s.task);
  }
}

// A copy that fails in the task's copy (after the geometry and its child
// were copied) or in the geometry's own subtree raises the error, leaves
// the source with its task, state, options and links, and leaves no block
// behind.
TEST_F(GeometryCopyTest, AFailedCopyRollsBack) {
  struct {
    const char* where;
    bool inTask;
  } const rows[] = {
      {"the task's children", true},
      {"the geometry's children", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.where);
    GeometryCopyScene s{NewGeometry(), NewGeometry(), NewObject(spHandleClass(), pool_), NewPlainObject(),
                        NewPlainObject()};
    Object* unfit = NewUnfit();
    s.child->Ops()->Attach(s.child, s.g);
    s.taskChild->Ops()->Attach(s.taskChild, s.task);
    if (row.inTask)
      unfit->Ops()->Append(unfit, s.taskChild);
    else
      unfit->Ops()->Append(unfit, s.child);
    s.g->hBehaveState = reinterpret_cast<BeState*>(s.state);
    s.g->Ops()->SetTask(s.g, reinterpret_cast<BeTask*>(s.task));
    const spObjRef taskRef = s.g->task;
    const INT32 before = BlocksOf(pool_);
    const INT32 entries = ObjRefTableOfPool(pool_)->numElems;

    CopyArgs args{};
    args.options = spCOPYCHILDREN | spCOPYTASK;
    args.toPool = pool_;
    EXPECT_EQ(RaisedCode([&] { s.g->vtbl->Copy(s.g, &args); }), exErrOutOfMemory);

    EXPECT_EQ(args.options, static_cast<UINT32>(spCOPYCHILDREN | spCOPYTASK));
    EXPECT_EQ(BlocksOf(pool_), before);
    EXPECT_EQ(ObjRefTableOfPool(pool_)->numElems, entries);
    EXPECT_EQ(s.g->task, taskRef);
    EXPECT_EQ(reinterpret_cast<Object*>(s.g->Ops()->GetTask(s.g)), s.task);
    EXPECT_EQ(s.g->hBehaveState.get(), reinterpret_cast<BeState*>(s.state));
    EXPECT_EQ(s.g->hChild.get(), s.child);
    EXPECT_EQ(s.child->hParent.get(), s.g);
    EXPECT_EQ(s.task->hChild.get(), s.taskChild);
    EXPECT_EQ(Refs(s.g), 1);
    EXPECT_EQ(Refs(s.task), 1);
    EXPECT_EQ(Refs(s.state), 1);
    s.g->Ops()->HDispose(s.g);
    s.task->Ops()->HDispose(s.task);
  }
}

// The saved image of a geometry under a digitizer model unit's geometry
// loses its sibling and parent links; one whose own unit is a digitizer
// model loses its child link. Any other unit, even the digitizer model's
// base class, keeps every link.
// Every registered class, the authoring units among them, in the host's table.
class GeometrySaveTest : public testing::Test {
 protected:
  GeometrySaveTest() {
    // The descriptors take their layout records from a table in registration
    // order first: this host's table already holds spHandle, so registering
    // every class again would hand each later class its neighbour's record.
    LoadProgramLayouts(h_.host());
    h_.classes()->Ops()->InitAuthoringClasses(h_.classes());
    spClass* tables = spObjRefTableClassDesc();
    tables->vtbl->New(tables, pool_);
  }
  Geometry* NewGeometry() { return static_cast<Geometry*>(NewObject(GeometryClass(), pool_)); }
  spClass* Find(const char* name) { return h_.classes()->Ops()->FindClassByName(h_.classes(), name); }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(GeometrySaveTest, SaveCutsTheLinksOfADigitizerModel) {
  spClass* digiModel = Find("DigiModel");
  spClass* model = Find("auModel");
  ASSERT_NE(digiModel, nullptr);
  ASSERT_NE(model, nullptr);
  struct {
    spClass* parentUnit;
    spClass* ownUnit;
    bool siblingsAndParent;
    bool child;
  } const rows[] = {
      {nullptr, nullptr, true, true},       {model, model, true, true},
      {digiModel, nullptr, false, true},    {nullptr, digiModel, true, false},
      {digiModel, digiModel, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.parentUnit ? row.parentUnit->className.get() : "none") << " / "
                                    << (row.ownUnit ? row.ownUnit->className.get() : "none"));
    Geometry* parent = NewGeometry();
    Geometry* prev = NewGeometry();
    Geometry* g = NewGeometry();
    Geometry* next = NewGeometry();
    Geometry* child = NewGeometry();
    prev->Ops()->Attach(prev, parent);
    g->Ops()->Append(g, prev);
    next->Ops()->Append(next, g);
    child->Ops()->Attach(child, g);
    spHandle* parentUnit = row.parentUnit ? NewObject(row.parentUnit, pool_) : nullptr;
    spHandle* ownUnit = row.ownUnit ? NewObject(row.ownUnit, pool_) : nullptr;
    parent->itsAuObj = parentUnit;
    g->itsAuObj = ownUnit;

    // The image: a copy of the block, saved against a list of the linked
    // objects. Position 0 holds no block, so a saved link is never 0.
    auto* image = static_cast<Geometry*>(pool_->vtbl->CopyBlock(pool_, g, pool_));
    uArray* binds = NewArray(uArrayClassDesc(), pool_, 8, 4, 0);
    const UINT32 none = 1;
    binds = uArray::AddElems(binds, &none, 1, nullptr);
    for (void* b : {static_cast<void*>(parent), static_cast<void*>(prev), static_cast<void*>(next),
                    static_cast<void*>(child)}) {
      const UINT32 w = LowWord(b);
      binds = uArray::AddElems(binds, &w, 1, nullptr);
    }
    image->vtbl->Save(image, nullptr, binds, nullptr);
    const auto kept = [](const auto& link) { return link.word() != 0; };
    EXPECT_EQ(kept(image->hPrev), row.siblingsAndParent);
    EXPECT_EQ(kept(image->hNext), row.siblingsAndParent);
    EXPECT_EQ(kept(image->hParent), row.siblingsAndParent);
    EXPECT_EQ(kept(image->hChild), row.child);
    // The live geometry keeps its links.
    EXPECT_EQ(g->hParent.get(), parent);
    EXPECT_EQ(g->hChild.get(), child);

    image->hPrev = image->hNext = image->hChild = image->hParent = nullptr;
    image->itsAuObj = nullptr;
    pool_->vtbl->ReleaseBlock(pool_, image);
    binds->vtbl->Release(binds);
    parent->itsAuObj = nullptr;
    g->itsAuObj = nullptr;
    parent->Ops()->HDispose(parent);
    for (spHandle* unit : {parentUnit, ownUnit})
      if (unit) unit->vtbl->Release(unit);
  }
}

}  // namespace
