// BeTask: the class as registered with its default answers, sub-tasks by
// index, the reference array rebuilt by web and stream marking and visited
// by reference enumeration, copies attached nowhere until a geometry takes
// them, a task tree saved for the web and loaded in a
// fresh host (attach links never saved; sub-tasks rebuilt from references
// only when the task has none), references that must not be followed, a
// reference array of the wrong shape refused on loading, and the attach and
// detach of the task tree by the geometry that takes it.
#include "core/scene/behaviors/BeTask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "scene/SceneRowsKit.h"

namespace {

std::vector<Object*> BeTaskTestChildren(Object* parent) {
  std::vector<Object*> out;
  for (Object* c = parent->hChild; c; c = c->hNext) out.push_back(c);
  return out;
}

// What the task's references resolve to, in array order.
std::vector<spHandle*> BeTaskTestReferenced(BeTask* task) {
  std::vector<spHandle*> out;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(task));
  for (INT32 i = 0; task->tasks && i < task->tasks->numElems; ++i) {
    const spObjRef ref = *static_cast<const spObjRef*>(uArray::GetElemPtr(task->tasks, i));
    out.push_back(table->Ops()->GetRefObj(table, ref));
  }
  return out;
}

void BeTaskTestAddReference(BeTask* task, spHandle* target) {
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(task));
  const spObjRef ref = table->Ops()->NewHandleRef(table, task, target);
  ASSERT_NE(ref, 0);
  task->tasks = task->tasks->Ops()->AddElems(task->tasks, &ref, 1, nullptr);
}

// An object of cls named name, last among parent's children when given.
Object* BeTaskTestNamed(Pool* pool, spClass* cls, const char* name, Object* parent) {
  auto* o = static_cast<Object*>(NewObject(cls, pool));
  o->Ops()->SetName(o, name);
  if (parent) {
    if (Object* first = parent->hChild)
      o->Ops()->Append(o, first->Ops()->Tail(first));
    else
      o->Ops()->Attach(o, parent);
  }
  return o;
}

class BeTaskTest : public testing::Test {
 protected:
  BeTaskTest() {
    LoadProgramLayouts(h_.host());
    spClassTable* t = h_.classes();
    t->Ops()->AddClass(t, ObjectClass());
    t->Ops()->AddClass(t, GeometryClass());
    t->Ops()->AddClass(t, BeTaskClass());
    spClass* tables = spObjRefTableClassDesc();
    tables->vtbl->New(tables, pool_);
  }

  Object* Named(spClass* cls, const char* name, Object* parent) {
    return BeTaskTestNamed(pool_, cls, name, parent);
  }
  BeTask* NewTask(const char* name, Object* parent = nullptr) {
    return static_cast<BeTask*>(Named(BeTaskClass(), name, parent));
  }
  Object* NewPlain(const char* name, Object* parent = nullptr) { return Named(ObjectClass(), name, parent); }
  Geometry* NewGeometry() { return static_cast<Geometry*>(NewObject(GeometryClass(), pool_)); }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(BeTaskTest, ClassAsRegisteredAndDefaultAnswers) {
  spClass* cls = BeTaskClass();
  EXPECT_STREQ(cls->className.get(), "BeTask");
  EXPECT_STREQ(cls->superName.get(), "Object");
  EXPECT_EQ(cls->instanceSize, 56u);
  static constexpr GUID kGuid = {
      0xBCE907A0, 0x1838, 0x11D3, {0xBD, 0xF1, 0x00, 0x90, 0x27, 0x2A, 0x6D, 0x8E}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 62u);
  EXPECT_STREQ(spSlotList<BeTaskMethods>::Infos()[44].name, "MakeTaskArray");
  EXPECT_STREQ(spSlotList<BeTaskMethods>::Infos()[61].name, "Collide");
  INT32 count = 0;
  const spClassEntry* rows = SceneClassList(&count);
  INT32 row = -1;
  for (INT32 i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "BeTask") == 0) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(SceneClassDescriptor(row), cls);
  // The layout record: the reference array and the two attach links.
  auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->numMethods, 62);
  EXPECT_EQ(
      std::vector<spHandleOffset>(info->HandleOffsets(), info->HandleOffsets() + info->numHandleOffsets),
      (std::vector<spHandleOffset>{PointerEntry(40), PointerEntry(44), PointerEntry(48)}));

  // Init: an empty array of 4-byte references in the task's pool.
  BeTask* t = NewTask("T");
  ASSERT_NE(t->tasks.get(), nullptr);
  EXPECT_EQ(t->tasks->numElems, 0);
  EXPECT_EQ(t->tasks->elemSize, 4);
  EXPECT_EQ(PoolOf(t->tasks), pool_);
  // Updates go on, focus and collisions are taken; no event or command is handled.
  const BeTaskMethods* ops = t->Ops();
  BOOL capture = FALSE;
  const BOOL answers[] = {ops->OnUpdate(t),
                          ops->OnFocus(t, nullptr, nullptr),
                          ops->Collide(t, nullptr, nullptr, nullptr),
                          ops->OnCommand(t, "play", nullptr, nullptr, nullptr),
                          ops->OnEvent(t, 1, nullptr),
                          ops->OnClick(t, 1, 2, &capture),
                          ops->OnUnClick(t, 1, 2),
                          ops->OnDblClick(t, 1, 2),
                          ops->OnDrag(t, 1, 2),
                          ops->OnRollStart(t, 1, 2),
                          ops->OnRollStop(t, 1, 2),
                          ops->OnKeyDown(t, 'A'),
                          ops->OnKeyUp(t, 'A')};
  const BOOL expected[] = {TRUE,  TRUE,  TRUE,  FALSE, FALSE, FALSE, FALSE,
                           FALSE, FALSE, FALSE, FALSE, FALSE, FALSE};
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i], expected[i]) << "answer " << i;
  EXPECT_EQ(capture, FALSE);
}

// GetTask counts every child object; the index equal to the number of
// children (and any beyond it or below 0) gives none.
TEST_F(BeTaskTest, GetTaskByIndex) {
  BeTask* t = NewTask("T");
  BeTask* first = NewTask("First", t);
  Object* plain = NewPlain("Plain", t);
  BeTask* last = NewTask("Last", t);
  const struct {
    INT32 index;
    Object* child;
  } rows[] = {{-1, nullptr}, {0, first}, {1, plain}, {2, last}, {3, nullptr}, {4, nullptr}};
  for (const auto& r : rows)
    EXPECT_EQ(reinterpret_cast<Object*>(t->Ops()->GetTask(t, r.index)), r.child) << "index " << r.index;
}

// Web and stream marking make the array afresh from the child tasks (plain
// children are left out), references owned by the task; every other
// marking leaves it as it was. The array is marked, so it is saved.
TEST_F(BeTaskTest, MarkingRebuildsTheReferencesAfresh) {
  const struct {
    INT32 type;
    bool rebuilds;
  } rows[] = {{mtMarkAll, false}, {mtMarkWeb, true}, {mtMarkStream, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    BeTask* t = NewTask("T");
    BeTask* a = NewTask("A", t);
    NewPlain("Plain", t);
    BeTask* b = NewTask("B", t);
    MarkArgs args{r.type, FALSE};
    t->vtbl->Mark(t, &args);
    EXPECT_NE(BlockHeader(t->tasks.get())->flags & mmfMarked, 0);
    if (!r.rebuilds) {
      EXPECT_EQ(t->tasks->numElems, 0);
      continue;
    }
    EXPECT_EQ(BeTaskTestReferenced(t), (std::vector<spHandle*>{a, b}));
    spObjRefTable* table = ObjRefTableOfPool(pool_);
    for (INT32 i = 0; i < t->tasks->numElems; ++i) {
      const spObjRef ref = *static_cast<const spObjRef*>(uArray::GetElemPtr(t->tasks, i));
      EXPECT_EQ(table->Ops()->GetRefPtr(table, ref)->itsOwner.get(), t);
    }
    // Marked again after a change: only the present sub-tasks, in order.
    a->Ops()->Detach(a);
    BeTask* c = NewTask("C", t);
    t->vtbl->Mark(t, &args);
    EXPECT_EQ(BeTaskTestReferenced(t), (std::vector<spHandle*>{b, c}));
  }
}

struct BeTaskTestVisits {
  std::vector<spObjRef> refs;
  std::vector<void*> objects;
  INT32 answerFalseAt = -1;
};

BOOL BeTaskTestRecordVisit(spHandle* object, EnumArgs* args) {
  auto* v = reinterpret_cast<BeTaskTestVisits*>(static_cast<uintptr_t>(args->user[0]) |
                                                static_cast<uintptr_t>(args->user[1]) << 32);
  v->refs.push_back(*static_cast<const spObjRef*>(args->field.get()));
  v->objects.push_back(object);
  return static_cast<INT32>(v->refs.size()) - 1 == v->answerFalseAt ? FALSE : TRUE;
}

// Mode 2 visits every reference of the array (the task has no reference
// fields of its own), naming the array and the element; a FALSE from the
// callback ends the walk with FALSE. Mode 1 never reaches the elements.
TEST_F(BeTaskTest, ReferenceEnumerationVisitsTheArray) {
  BeTask* t = NewTask("T");
  NewTask("A", t);
  NewTask("B", t);
  MarkArgs mark{mtMarkWeb, FALSE};
  t->vtbl->Mark(t, &mark);
  const spObjRef* elems = static_cast<const spObjRef*>(uArray::GetElemPtr(t->tasks, 0));
  const std::vector<spObjRef> all{elems[0], elems[1]};
  const struct {
    INT32 mode;
    INT32 answerFalseAt;
    BOOL result;
    size_t visited;
  } rows[] = {{2, -1, TRUE, 2}, {2, 0, FALSE, 1}, {2, 1, FALSE, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.answerFalseAt);
    BeTaskTestVisits visits;
    visits.answerFalseAt = r.answerFalseAt;
    EnumArgs args{};
    args.mode = r.mode;
    args.callback = BeTaskTestRecordVisit;
    const auto address = reinterpret_cast<uintptr_t>(&visits);
    args.user[0] = static_cast<UINT32>(address);
    args.user[1] = static_cast<UINT32>(address >> 32);
    EXPECT_EQ(t->vtbl->Enum(t, &args), r.result);
    EXPECT_EQ(visits.refs, std::vector<spObjRef>(all.begin(), all.begin() + r.visited));
    for (void* o : visits.objects) EXPECT_EQ(o, t->tasks.get());
  }
  // Mode 1: the pointer fields, none of them inside the array.
  std::vector<void*> fields;
  EnumArgs args{};
  args.mode = 1;
  args.callback = [](spHandle*, EnumArgs* a) {
    auto* out = reinterpret_cast<std::vector<void*>*>(static_cast<uintptr_t>(a->user[0]) |
                                                      static_cast<uintptr_t>(a->user[1]) << 32);
    out->push_back(a->field.get());
    return TRUE;
  };
  const auto address = reinterpret_cast<uintptr_t>(&fields);
  args.user[0] = static_cast<UINT32>(address);
  args.user[1] = static_cast<UINT32>(address >> 32);
  EXPECT_TRUE(t->vtbl->Enum(t, &args));
  EXPECT_FALSE(fields.empty());
  const auto* arrayStart = reinterpret_cast<const UINT8*>(t->tasks.get());
  const auto* arrayEnd = reinterpret_cast<const UINT8*>(elems + 2);
  for (void* f : fields) {
    const auto* at = static_cast<const UINT8*>(f);
    EXPECT_TRUE(at < arrayStart || at >= arrayEnd);
  }
}

// Content may give a task references that must not be followed: to the
// task itself, to its ancestor, to a task hanging under another task, to a
// task attached to another geometry, a second one to the same sub-task, or
// to something that is no task. Each is passed over without an error; the
// good reference after it is still taken, and nothing else moves.
TEST_F(BeTaskTest, AttachPassesOverReferencesItMustNotFollow) {
  enum Bad { kItself, kAncestor, kUnderAnother, kOnAnotherGeometry, kDuplicate, kNoTask };
  const struct {
    const char* name;
    Bad bad;
  } rows[] = {{"itself", kItself},
              {"its ancestor", kAncestor},
              {"a task under another task", kUnderAnother},
              {"a task attached to another geometry", kOnAnotherGeometry},
              {"a second reference to the same sub-task", kDuplicate},
              {"no task", kNoTask}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Geometry* g = NewGeometry();
    Geometry* elsewhere = NewGeometry();
    BeTask* ancestor = NewTask("Ancestor");
    BeTask* t = NewTask("T", ancestor);
    BeTask* owner = NewTask("Owner");
    BeTask* owned = NewTask("Owned", owner);
    BeTask* busy = NewTask("Busy");
    busy->Ops()->OnTaskAttach(busy, nullptr, elsewhere);
    Object* plain = NewPlain("Plain");
    BeTask* good = NewTask("Good");
    spHandle* targets[] = {t, ancestor, owned, busy, good, plain};
    BeTaskTestAddReference(t, targets[r.bad]);
    BeTaskTestAddReference(t, good);

    EXPECT_EQ(RaisedCode([&] { t->Ops()->OnTaskAttach(t, ancestor, g); }), exErrNone);
    EXPECT_EQ(BeTaskTestChildren(t), (std::vector<Object*>{good}));
    EXPECT_EQ(good->parent.get(), t);
    EXPECT_EQ(good->geom.get(), g);
    EXPECT_EQ(BeTaskTestChildren(ancestor), (std::vector<Object*>{t}));
    EXPECT_EQ(BeTaskTestChildren(owner), (std::vector<Object*>{owned}));
    EXPECT_EQ(busy->hParent.get(), nullptr);
    EXPECT_EQ(busy->geom.get(), elsewhere);
    EXPECT_EQ(plain->hParent.get(), nullptr);
  }
}

// The task the geometry takes is attached from its top down to every
// sub-task; a new task (or none) detaches the old tree first. Anything
// but a task is referred to and nothing more.
TEST_F(BeTaskTest, GeometrySetTaskAttachesAndDetachesTheTree) {
  Geometry* g = NewGeometry();
  BeTask* top = NewTask("Top");
  BeTask* sub = NewTask("Sub", top);
  BeTask* leaf = NewTask("Leaf", sub);
  BeTask* second = NewTask("Second", top);
  BeTask* other = NewTask("Other");
  struct Link {
    BeTask* task;
    BeTask* parent;
    Geometry* geom;
  };
  auto expectLinks = [](std::initializer_list<Link> links) {
    for (const Link& l : links) {
      CHAR name[64];
      l.task->Ops()->GetName(l.task, name);
      EXPECT_EQ(l.task->parent.get(), l.parent) << name;
      EXPECT_EQ(l.task->geom.get(), l.geom) << name;
    }
  };

  g->Ops()->SetTask(g, top);
  EXPECT_EQ(g->Ops()->GetTask(g), top);
  expectLinks(
      {{top, nullptr, g}, {sub, top, g}, {leaf, sub, g}, {second, top, g}, {other, nullptr, nullptr}});

  g->Ops()->SetTask(g, other);
  EXPECT_EQ(g->Ops()->GetTask(g), other);
  expectLinks({{top, nullptr, nullptr},
               {sub, nullptr, nullptr},
               {leaf, nullptr, nullptr},
               {second, nullptr, nullptr},
               {other, nullptr, g}});
  EXPECT_EQ(BeTaskTestChildren(top), (std::vector<Object*>{sub, second}));

  g->Ops()->SetTask(g, nullptr);
  EXPECT_EQ(g->task, 0);
  expectLinks({{other, nullptr, nullptr}});

  Object* plain = NewPlain("Plain");
  g->Ops()->SetTask(g, reinterpret_cast<BeTask*>(plain));
  EXPECT_EQ(reinterpret_cast<Object*>(g->Ops()->GetTask(g)), plain);
  g->Ops()->SetTask(g, top);
  expectLinks({{top, nullptr, g}, {sub, top, g}});
}

// A geometry copied with its task gets a copy of the whole task tree,
// attached to the copy from top to bottom; a task copied into another pool
// is attached nowhere. Each copy has an empty reference array of its own,
// and the source tree is as it was.
TEST_F(BeTaskTest, CopiesAreAttachedNowhereUntilTaken) {
  Geometry* g = NewGeometry();
  BeTask* top = NewTask("Top");
  BeTask* sub = NewTask("Sub", top);
  NewTask("Leaf", sub);
  g->Ops()->SetTask(g, top);
  MarkArgs mark{mtMarkWeb, FALSE};
  top->vtbl->Mark(top, &mark);

  auto* copy = static_cast<Geometry*>(g->vtbl->CopyObject(g, pool_, spCOPYCHILDREN | spCOPYTASK));
  ASSERT_NE(copy, nullptr);
  BeTask* topCopy = copy->Ops()->GetTask(copy);
  ASSERT_NE(topCopy, nullptr);
  ASSERT_NE(topCopy, top);
  auto* subCopy = static_cast<BeTask*>(topCopy->hChild.get());
  ASSERT_NE(subCopy, nullptr);
  auto* leafCopy = static_cast<BeTask*>(subCopy->hChild.get());
  ASSERT_NE(leafCopy, nullptr);
  const struct {
    BeTask* task;
    BeTask* parent;
    Geometry* geom;
  } links[] = {{topCopy, nullptr, copy},
               {subCopy, topCopy, copy},
               {leafCopy, subCopy, copy},
               {top, nullptr, g},
               {sub, top, g}};
  for (const auto& l : links) {
    EXPECT_EQ(l.task->parent.get(), l.parent);
    EXPECT_EQ(l.task->geom.get(), l.geom);
  }
  EXPECT_NE(topCopy->tasks.get(), top->tasks.get());
  EXPECT_EQ(topCopy->tasks->numElems, 0);
  EXPECT_EQ(BeTaskTestReferenced(top), (std::vector<spHandle*>{sub}));

  Pool* other = h_.NewPool();
  auto* moved = static_cast<BeTask*>(top->vtbl->CopyObject(top, other, spCOPYCHILDREN));
  ASSERT_NE(moved, nullptr);
  for (BeTask* t : {moved, static_cast<BeTask*>(moved->hChild.get())}) {
    EXPECT_EQ(t->parent.get(), nullptr);
    EXPECT_EQ(t->geom.get(), nullptr);
    ASSERT_NE(t->tasks.get(), nullptr);
    EXPECT_EQ(PoolOf(t->tasks), other);
    EXPECT_EQ(t->tasks->numElems, 0);
  }
}

// A pool set up as a web save writes it: the models, the reference table.
Pool* BeTaskTestContentPool(PoolHost& h) {
  Pool* pool = h.NewPool();
  spClass* models = ModelArrayClassDesc();
  models->vtbl->New(models, pool);
  spClass* tables = h.Find("spObjRefTable");
  pool->root1 = static_cast<spObjRefTable*>(static_cast<void*>(tables->vtbl->New(tables, pool)));
  return pool;
}

// The image of a web save, with `beforeWriting` run between the marking
// and the writing (the steps of the pool's WriteToStream).
std::vector<UINT8> BeTaskTestWebImage(PoolHost& h, Pool* pool, const std::function<void()>& beforeWriting) {
  ByteStream out;
  uArray* list = nullptr;
  EXPECT_EQ(RaisedCode([&] {
              pool->vtbl->ClearMarks(pool);
              MarkArgs args{mtMarkWeb, FALSE};
              pool->vtbl->Mark(pool, &args);
              beforeWriting();
              list = NewArray(uArrayClassDesc(), h.host()->pool, kPoolBindRoom, 4, 0);
              pool->vtbl->CollectObjects(pool, &list, TRUE);
              pool->vtbl->OrderBinds(pool, list);
              pool->vtbl->SavePool(pool, list, &out);
            }),
            exErrNone);
  if (list) list->vtbl->Release(list);
  return out.bytes;
}

// Two task trees, each attached to a geometry, saved for the web. "Keep"
// is written with its sub-tasks as children. "Web" is written as content
// that carries its sub-tasks as separate models: they leave the tree after
// the marking made its references. Loaded in a fresh host, no task holds
// a parent or a geometry (both geometries are in the image, so saved links
// would have loaded). Attached, "Web" hangs its sub-tasks under it in
// reference order, and "Keep" keeps its children and ignores its
// references.
TEST(BeTaskContent, WebSaveAndAttachInAFreshHost) {
  std::vector<UINT8> bytes;
  {
    PoolHost h(true);
    spClass* task = h.Find("BeTask");
    spClass* geometry = h.Find("Geometry");
    ASSERT_EQ(task, BeTaskClass());
    Pool* pool = BeTaskTestContentPool(h);
    auto* g1 = static_cast<Geometry*>(BeTaskTestNamed(pool, geometry, "G1", nullptr));
    auto* g2 = static_cast<Geometry*>(BeTaskTestNamed(pool, geometry, "G2", nullptr));
    auto* keep = static_cast<BeTask*>(BeTaskTestNamed(pool, task, "Keep", nullptr));
    BeTaskTestNamed(pool, task, "K1", keep);
    BeTaskTestNamed(pool, task, "K2", keep);
    auto* web = static_cast<BeTask*>(BeTaskTestNamed(pool, task, "Web", nullptr));
    Object* w1 = BeTaskTestNamed(pool, task, "W1", web);
    Object* w2 = BeTaskTestNamed(pool, task, "W2", web);
    for (Object* m : std::initializer_list<Object*>{g1, g2, keep, web, w1, w2})
      pool->root2 = pool->root2->Ops()->AddModel(pool->root2, m);
    g1->Ops()->SetTask(g1, keep);
    g2->Ops()->SetTask(g2, web);
    ASSERT_EQ(static_cast<BeTask*>(w1)->geom.get(), g2);
    bytes = BeTaskTestWebImage(h, pool, [&] {
      w1->Ops()->Detach(w1);
      w2->Ops()->Detach(w2);
    });
    // The live tasks keep their links; only the image lost them.
    EXPECT_EQ(keep->geom.get(), g1);
    EXPECT_EQ(static_cast<BeTask*>(w1)->parent.get(), web);
    pool->vtbl->Release(pool);
  }

  PoolHost h;
  Pool* loaded = nullptr;
  ASSERT_EQ(h.Load(bytes, false, &loaded), 0);
  ModelArray* models = loaded->root2;
  spClass* task = h.Find("BeTask");
  auto find = [&](spClass* cls, const char* name) {
    spHandle* o = models->Ops()->FindObject(models, cls, name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  };
  auto* g1 = static_cast<Geometry*>(find(h.Find("Geometry"), "G1"));
  auto* g2 = static_cast<Geometry*>(find(h.Find("Geometry"), "G2"));
  auto* keep = static_cast<BeTask*>(find(task, "Keep"));
  auto* k1 = static_cast<BeTask*>(find(task, "K1"));
  auto* k2 = static_cast<BeTask*>(find(task, "K2"));
  auto* web = static_cast<BeTask*>(find(task, "Web"));
  auto* w1 = static_cast<BeTask*>(find(task, "W1"));
  auto* w2 = static_cast<BeTask*>(find(task, "W2"));
  if (HasFailure()) return;
  for (BeTask* t : {keep, k1, k2, web, w1, w2}) {
    EXPECT_EQ(t->parent.get(), nullptr);
    EXPECT_EQ(t->geom.get(), nullptr);
  }
  EXPECT_EQ(reinterpret_cast<Object*>(g2->Ops()->GetTask(g2)), web);
  EXPECT_EQ(web->hChild.get(), nullptr);
  EXPECT_EQ(web->tasks->numElems, 2);
  EXPECT_EQ(keep->tasks->numElems, 2);

  EXPECT_EQ(RaisedCode([&] { web->Ops()->OnTaskAttach(web, nullptr, g2); }), exErrNone);
  EXPECT_EQ(BeTaskTestChildren(web), (std::vector<Object*>{w1, w2}));
  EXPECT_EQ(RaisedCode([&] { keep->Ops()->OnTaskAttach(keep, nullptr, g1); }), exErrNone);
  EXPECT_EQ(BeTaskTestChildren(keep), (std::vector<Object*>{k1, k2}));
  const struct {
    BeTask* task;
    BeTask* parent;
    Geometry* geom;
  } links[] = {{web, nullptr, g2},  {w1, web, g2},  {w2, web, g2},
               {keep, nullptr, g1}, {k1, keep, g1}, {k2, keep, g1}};
  for (const auto& l : links) {
    EXPECT_EQ(l.task->parent.get(), l.parent);
    EXPECT_EQ(l.task->geom.get(), l.geom);
  }
}

// The reference array comes from the file: anything but an array of
// 4-byte elements is refused with 12 and leaves the heap as it was.
TEST(BeTaskContent, LoadRefusesAReferenceArrayOfAnotherShape) {
  PoolHost h;
  spClass* task = h.Find("BeTask");
  const struct {
    const char* name;
    INT32 elemSize;  // 0: an object that is no array
    INT32 code;
  } rows[] = {{"4-byte references", 4, exErrNone},
              {"8-byte elements", 8, exErrFileCorrupt},
              {"1-byte elements", 1, exErrFileCorrupt},
              {"no array", 0, exErrFileCorrupt}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Pool* pool = h.NewPool();
    auto* t = static_cast<BeTask*>(NewObject(task, pool));
    uArray* made = t->tasks;
    t->tasks = nullptr;
    made->vtbl->Release(made);
    if (r.elemSize)
      t->tasks = NewArray(uArrayClassDesc(), pool, 4, r.elemSize, 2);
    else
      t->tasks = reinterpret_cast<uArray*>(NewObject(h.Find("Object"), pool));
    const std::vector<UINT8> bytes = SaveBytes(pool);
    pool->vtbl->Release(pool);
    const INT32 live = h.LiveBlocks();
    Pool* loaded = nullptr;
    EXPECT_EQ(h.Load(bytes, false, &loaded), r.code);
    if (r.code) {
      EXPECT_EQ(h.LiveBlocks(), live);
    }
    if (loaded) loaded->vtbl->Release(loaded);
  }
}

}  // namespace
