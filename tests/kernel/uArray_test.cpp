// Arrays: growth, insertion and removal as the growth rule computes them,
// checked size products, NewArray's defaults, element-size conversion;
// model arrays (models, lookups across models, the saved pointer chain of
// the model words) and object arrays; the header check every array class
// makes when it is loaded from a pool image.
#include "core/objects/uArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/ArrayTestKit.h"
#include "core/PoolTestKit.h"
#include "core/kernel/exSys.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"

namespace {

class ArrayTest : public KernelTest {
 protected:
  uArray* IntArray(std::initializer_list<INT32> values, INT32 growth = 4) {
    uArray* a = NewArrayOf(uArrayClassDesc(), growth, 4);
    for (INT32 v : values) a = a->AddElem(&v, nullptr);
    return a;
  }
};

UINT32 BlockSize(const void* a) { return BlockHeader(a)->size; }

// Element values of an array of INT32 elements.
std::vector<INT32> Values(uArray* a) {
  std::vector<INT32> v;
  for (INT32 i = 0; i < a->numElems; ++i) v.push_back(*static_cast<INT32*>(uArray::GetElemPtr(a, i)));
  return v;
}

TEST_F(ArrayTest, DescriptorsAreVariableSizeArrayClasses) {
  struct Case {
    spClass* cls;
    const char* name;
    const char* super;
    UINT32 guidByte;  // 0: no identifier
  };
  const Case cases[] = {
      {uArrayClassDesc(), "uArray", "spHandle", 0xB3},
      {ModelArrayClassDesc(), "ModelArray", "uArray", 0xB4},
      {ObjArrayClassDesc(), "ObjArray", "uArray", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.cls->className, c.name);
    EXPECT_STREQ(c.cls->superName, c.super);
    EXPECT_EQ(c.cls->instanceSize, 12u);
    EXPECT_TRUE(c.cls->flags & spfVariable);
    EXPECT_NE(static_cast<uArrayClass*>(c.cls)->Ops()->NewArray, nullptr);
    GUID g;
    c.cls->vtbl->GetUuid(c.cls, &g);
    EXPECT_EQ(g.Data1, c.guidByte ? 0x2EF22700u | c.guidByte : 0u);
  }
}

TEST_F(ArrayTest, NewArrayClampsItsArgumentsAndLeavesElementsAlone) {
  uArray* a = NewArrayOf(uArrayClassDesc(), 0, 0, -5);
  EXPECT_EQ(BlockSize(a), 13u);  // room for one element of one byte
  EXPECT_EQ(a->elemAlloc, 1);
  EXPECT_EQ(a->elemSize, 1);
  EXPECT_EQ(a->numElems, 0);
  EXPECT_EQ(a->GetClass(), uArrayClassDesc());
  EXPECT_TRUE(BlockHeader(a)->flags & mmfObject);
  EXPECT_EQ(a->Ops(), uArray::Methods());

  uArray* b = NewArrayOf(uArrayClassDesc(), 3, 8, 2);
  EXPECT_EQ(BlockSize(b), 12u + 8 * (3 + 2));
  EXPECT_EQ(b->numElems, 2);
  EXPECT_EQ(uArray::GetElemOffset(b, 2), 12u + 16);
}

TEST_F(ArrayTest, AddElemsGrowsByTheGrowthStep) {
  uArray* a = NewArrayOf(uArrayClassDesc(), 4, 8);
  const uint64_t two[2] = {1, 2};
  const uint64_t three[3] = {3, 4, 5};
  INT32 at = -1;
  a = a->Ops()->AddElems(a, two, 2, &at);
  EXPECT_EQ(at, 0);
  ASSERT_LT(BlockSize(a), 12u + 8 * 5);
  a = a->Ops()->AddElems(a, three, 3, &at);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(BlockSize(a), 12u + 8 * 9);
  EXPECT_EQ(a->numElems, 5);
  for (INT32 i = 0; i < 5; ++i) {
    uint64_t v;  // block data is only 4-byte aligned
    std::memcpy(&v, uArray::GetElemPtr(a, i), 8);
    EXPECT_EQ(v, uint64_t(i + 1));
  }

  // Room enough: the block stays as it is; without elements the new ones are left as they are.
  a = a->Ops()->AddElems(a, nullptr, 4, &at);
  EXPECT_EQ(at, 5);
  EXPECT_EQ(a->numElems, 9);
  EXPECT_EQ(BlockSize(a), 12u + 8 * 9);
}

TEST_F(ArrayTest, InsertElemsClampsTheIndex) {
  struct Case {
    INT32 index;
    std::vector<INT32> expected;
  };
  const Case cases[] = {
      {99, {10, 11, 12, 13, 14, 7, 8}}, {5, {10, 11, 12, 13, 14, 7, 8}},  {2, {10, 11, 7, 8, 12, 13, 14}},
      {0, {7, 8, 10, 11, 12, 13, 14}},  {-3, {7, 8, 10, 11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    uArray* a = IntArray({10, 11, 12, 13, 14});
    const INT32 items[2] = {7, 8};
    a = a->Ops()->InsertElems(a, c.index, 2, items);
    EXPECT_EQ(Values(a), c.expected);
  }
  uArray* a = IntArray({1, 2});
  INT32 v = 9;
  a = a->Ops()->InsertElem(a, 1, &v);
  EXPECT_EQ(Values(a), (std::vector<INT32>{1, 9, 2}));
}

TEST_F(ArrayTest, RemoveElemsCutsTheCountToTheElementsThatExist) {
  struct Case {
    INT32 index, count;
    INT32 answer;
    std::vector<INT32> removed, left;
  };
  const Case cases[] = {
      {3, 10, 3, {13, 14}, {10, 11, 12}},   {0, 1, 4, {10}, {11, 12, 13, 14}},
      {1, 3, 2, {11, 12, 13}, {10, 14}},    {5, 1, 5, {}, {10, 11, 12, 13, 14}},  // past the end: nothing
      {-1, 2, 5, {}, {10, 11, 12, 13, 14}},                                       // a negative index: nothing
      {2, 0, 5, {}, {10, 11, 12, 13, 14}},  {2, -4, 5, {}, {10, 11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << "," << c.count);
    uArray* a = IntArray({10, 11, 12, 13, 14});
    INT32 out[8] = {};
    EXPECT_EQ(a->Ops()->RemoveElems(a, c.index, c.count, out), c.answer);
    EXPECT_EQ(std::vector<INT32>(out, out + c.removed.size()), c.removed);
    EXPECT_EQ(Values(a), c.left);
  }
  uArray* a = IntArray({1, 2, 3});
  INT32 out = 0;
  a->Ops()->RemoveElem(a, 1, &out);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(Values(a), (std::vector<INT32>{1, 3}));
}

TEST_F(ArrayTest, ElementAccess) {
  uArray* a = IntArray({1, 2, 3});
  INT32 v = 42, out = 0;
  a->Ops()->SetElem(a, 1, &v);
  a->Ops()->GetElem(a, 1, &out);
  EXPECT_EQ(out, 42);
  EXPECT_EQ(a->Ops()->GetElemPtr(a, 2), reinterpret_cast<UINT8*>(a) + 20);
  EXPECT_EQ(a->Ops()->GetElemOffset(a, 2), 20u);
  a->Ops()->Clear(a);
  EXPECT_EQ(a->GetNumElements(), 0);
}

TEST_F(ArrayTest, ResizeGrowsExactlyAndZeroesTheNewBytes) {
  uArray* a = IntArray({1, 2}, 1);                 // block: 12 + 4 x 3
  std::memset(uArray::GetElemPtr(a, 2), 0xAB, 4);  // stale bytes after the elements in use
  a = a->Ops()->Resize(a, 6);
  EXPECT_EQ(BlockSize(a), 12u + 4 * 6);
  EXPECT_EQ(a->numElems, 2);
  EXPECT_EQ(Values(a), (std::vector<INT32>{1, 2}));
  for (INT32 i = 2; i < 6; ++i) EXPECT_EQ(*static_cast<INT32*>(uArray::GetElemPtr(a, i)), 0);
  a = a->Ops()->Resize(a, 1);  // never shrinks
  EXPECT_EQ(BlockSize(a), 12u + 4 * 6);

  a = a->Ops()->SetNumElements(a, 4);
  EXPECT_EQ(Values(a), (std::vector<INT32>{1, 2, 0, 0}));
  a->Ops()->Truncate(a, 9);
  EXPECT_EQ(a->numElems, 4);
  a->Ops()->Truncate(a, 3);
  EXPECT_EQ(a->numElems, 3);
  a->Ops()->Truncate(a, -2);
  EXPECT_EQ(a->numElems, 0);
}

TEST_F(ArrayTest, ResizeElemsMakesANewArrayOfTheNewElementSize) {
  uArray* a = IntArray({0x11223344, 0x55667788}, 3);
  uArray* wide = uArray::ResizeElems(a, 6);
  ASSERT_NE(wide, a);
  EXPECT_EQ(wide->elemSize, 6);
  EXPECT_EQ(wide->elemAlloc, 3);
  EXPECT_EQ(wide->numElems, 2);
  EXPECT_EQ(BlockHeader(wide)->pool.get(), pool_);
  const UINT8 first[6] = {0x44, 0x33, 0x22, 0x11, 0, 0};
  EXPECT_EQ(std::memcmp(uArray::GetElemPtr(wide, 0), first, 6), 0);
  uArray* narrow = uArray::ResizeElems(a, 2);
  EXPECT_EQ(*static_cast<UINT16*>(uArray::GetElemPtr(narrow, 1)), 0x7788);
}

TEST_F(ArrayTest, OversizedOrNegativeRequestsAreRefused) {
  uArray* a = IntArray({1, 2});
  uArray* big = NewArrayOf(uArrayClassDesc(), 1, 32767);
  struct Case {
    const char* what;
    std::function<void()> run;
    INT32 code;
  };
  const Case cases[] = {
      {"growth product overflows", [&] { big->Ops()->AddElems(big, nullptr, 0x7FFFFFFF, nullptr); },
       exErrOutOfMemory},
      {"product above the block limit", [&] { big->Ops()->AddElems(big, nullptr, 70000, nullptr); },
       exErrOutOfMemory},
      {"insert overflows", [&] { big->Ops()->InsertElems(big, 0, 0x7FFFFFFF, nullptr); }, exErrOutOfMemory},
      {"resize overflows", [&] { big->Ops()->Resize(big, 0x7FFFFFFF); }, exErrOutOfMemory},
      {"new array overflows", [&] { NewArrayOf(uArrayClassDesc(), 32767, 32767, 0x7FFFFFFF); },
       exErrOutOfMemory},
      {"growth step beyond 16 bits", [&] { NewArrayOf(uArrayClassDesc(), 40000, 4); }, exErrInvalidParam},
      {"new array beyond the limit", [&] { NewArrayOf(uArrayClassDesc(), 30000, 30000, 30000); },
       exErrOutOfMemory},
      {"element size beyond 16 bits", [&] { NewArrayOf(uArrayClassDesc(), 1, 40000); }, exErrInvalidParam},
      {"negative add", [&] { a->Ops()->AddElems(a, nullptr, -1, nullptr); }, exErrInvalidParam},
      {"negative insert", [&] { a->Ops()->InsertElems(a, 0, -1, nullptr); }, exErrInvalidParam},
      {"negative count", [&] { a->Ops()->SetNumElements(a, -1); }, exErrInvalidParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RaisedCode(c.run), c.code);
  }
  EXPECT_EQ(Values(a), (std::vector<INT32>{1, 2}));
  EXPECT_EQ(big->numElems, 0);
  EXPECT_EQ(BlockSize(big), 12u + 32767);
}

// Model arrays.

class ModelArrayTest : public KernelTest {
 protected:
  ModelArray* NewModels() {
    spClass* cls = ModelArrayClassDesc();
    return static_cast<ModelArray*>(cls->vtbl->New(cls, pool_));
  }
  ModelArray* Add(ModelArray* a, spHandle* model) { return a->Ops()->AddModel(a, model); }
  // Makes child the last child of parent.
  static void Adopt(Object* parent, Object* child) {
    child->hParent = parent;
    Object* last = parent->hChild;
    if (!last) {
      parent->hChild = child;
      return;
    }
    while (last->hNext) last = last->hNext;
    last->hNext = child;
    child->hPrev = last;
  }
};

TEST_F(ModelArrayTest, NewMakesAnEmptyArrayAsRoot2) {
  ModelArray* a = NewModels();
  EXPECT_EQ(pool_->root2.get(), a);
  EXPECT_EQ(a->GetClass(), ModelArrayClassDesc());
  EXPECT_EQ(a->Ops(), ModelArray::Methods());
  EXPECT_EQ(a->numElems, 0);
  EXPECT_EQ(a->elemSize, 12);
  EXPECT_EQ(a->elemAlloc, 1);  // growth step 0 is taken as 1
  EXPECT_EQ(BlockSize(a), 24u);
}

TEST_F(ModelArrayTest, ModelsAreAddedOnceRemovedAndCounted) {
  ModelArray* a = NewModels();
  Object* m0 = NewObject();
  Object* m1 = NewObject();
  a = Add(a, m0);
  a = Add(a, m1);
  ModelArray* again = Add(a, m0);
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->numElems, 2);
  EXPECT_EQ(a->Model(0)->hModel.get(), m0);
  EXPECT_EQ(a->Model(0)->refCount, 0);
  EXPECT_EQ(a->Model(0)->attachCount, 0);

  a->Ops()->AddRefModel(a, m1);
  a->Ops()->AddRefModel(a, nullptr);
  EXPECT_EQ(a->Model(0)->refCount, 1);
  EXPECT_EQ(a->Model(1)->refCount, 2);
  EXPECT_TRUE(a->Ops()->FindModel(a, m1));
  a->Ops()->RemoveModel(a, m0);
  EXPECT_FALSE(a->Ops()->FindModel(a, m0));
  EXPECT_EQ(a->numElems, 1);
  EXPECT_EQ(a->Model(0)->hModel.get(), m1);
  EXPECT_EQ(a->Model(0)->refCount, 2);
}

TEST_F(ModelArrayTest, FindObjectIdSearchesEachModelsTree) {
  ModelArray* a = NewModels();
  Object* m0 = NewObject();
  Object* m1 = NewObject();
  Object* child = NewObject();
  Object* grandchild = NewObject();
  Object* later = NewObject();
  Adopt(m1, child);
  Adopt(m1, later);
  Adopt(child, grandchild);
  UINT32 id = 1;
  for (Object* o : {m0, m1, child, grandchild, later}) o->SetId(id++);
  later->SetId(4);  // the same id as the grandchild, which comes first
  a = Add(Add(a, m0), m1);
  EXPECT_EQ(a->Ops()->FindObjectId(a, 4), grandchild);
  EXPECT_EQ(a->Ops()->FindObjectId(a, 3), child);
  EXPECT_EQ(a->Ops()->FindObjectId(a, 1), m0);
  EXPECT_EQ(a->Ops()->FindObjectId(a, 77), nullptr);
}

// GetName for the world test: objects with mdOBJ_KEEPNAME answer an empty
// text (the text the lookup reads for a handle that names no string of the
// pool's table); every other object answers "Untitled".
BOOL EmptyName(Object* self, CHAR* ident) {
  std::strcpy(ident, self->GetFlag(mdOBJ_KEEPNAME) ? "" : "Untitled");
  return TRUE;
}

TEST_F(ModelArrayTest, FindObjectHandleByKindOfClass) {
  static const ObjectMethods* named = [] {
    ObjectMethods t = *Object::Methods();
    t.GetName = EmptyName;
    return MakeStaticTable(t);
  }();
  spClass* behavior = MakeObjectClass("Behavior", ObjectClass());
  spClass* geometry = MakeObjectClass("Geometry", ObjectClass(), named);
  spClass* world = MakeObjectClass("World", geometry, named);
  spClass* proxy = MakeObjectClass("Proxy", geometry, named);
  spClass* material = MakeObjectClass("Material", ObjectClass());
  spClass* unitBase = MakeObjectClass("auObject", spHandleClass());
  spClass* unitClass = MakeObjectClass("auMaterial", unitBase);

  ModelArray* a = NewModels();
  const strHandle h = Name(5);
  Object* mat = NewObject(material);  // named h, with a unit
  mat->hName = h;
  Object* unit = NewObject(unitClass);
  mat->SetAuObj(unit);
  Object* beh = NewObject(behavior);
  Object* behChild = NewObject(behavior);
  behChild->hName = h;
  Adopt(beh, behChild);
  Object* attached = NewObject(geometry);  // has a parent: not searched by name
  Object* attachedChild = NewObject(geometry);
  attachedChild->hName = h;
  Adopt(NewObject(geometry), attached);
  Adopt(attached, attachedChild);
  Object* w = NewObject(world);
  Object* px = NewObject(proxy);
  Object* pxFirst = NewObject(geometry);  // the first child of a proxy: passed over
  Object* pxSecond = NewObject(geometry);
  Adopt(w, px);
  Adopt(px, pxFirst);
  Adopt(px, pxSecond);
  pxFirst->SetFlag(mdOBJ_KEEPNAME);
  pxSecond->SetFlag(mdOBJ_KEEPNAME);
  Object* free = NewObject(geometry);
  Object* freeChild = NewObject(geometry);
  freeChild->hName = h;
  Adopt(free, freeChild);
  for (spHandle* m :
       {static_cast<spHandle*>(mat), static_cast<spHandle*>(beh), static_cast<spHandle*>(attached),
        static_cast<spHandle*>(w), static_cast<spHandle*>(free)})
    a = Add(a, m);

  struct Case {
    const char* what;
    spClass* cls;
    strHandle handle;
    spHandle* expected;
  };
  const Case cases[] = {
      {"no handle, no class: the first Object", nullptr, 0, mat},
      {"no handle: the first model of the class", world, 0, w},
      {"no handle, unit class: the model whose unit is of it", unitClass, 0, mat},
      {"behaviour: searched only in Behavior models", behavior, h, behChild},
      {"geometry: a world's walk, past a proxy's first child", geometry, h, pxSecond},
      {"geometry of a class no world object has", proxy, h, nullptr},
      {"any other Object class: every model", ObjectClass(), h, mat},
      {"any other unit class: the unit of the model named so", unitClass, h, unit},
      {"a handle nobody has", material, Name(6), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(a->Ops()->FindObjectHandle(a, c.cls, c.handle), c.expected);
  }
  // Without worlds, a geometry model without parent is searched by handle.
  a->Ops()->RemoveModel(a, w);
  EXPECT_EQ(a->Ops()->FindObjectHandle(a, geometry, h), freeChild);
  // The model itself, when it is named so.
  free->hName = h;
  EXPECT_EQ(a->Ops()->FindObjectHandle(a, geometry, h), free);
  // Names are looked up in the pool's string table: without one no name has a handle.
  EXPECT_EQ(a->Ops()->FindObject(a, world, nullptr), nullptr);
  EXPECT_EQ(a->Ops()->FindObject(a, material, ""), mat);
  EXPECT_EQ(a->Ops()->FindObject(a, material, "mat"), nullptr);
  // A name stored in the table finds the object that its handle names.
  StrTable* names = StrTableOfPool(pool_);
  strHandle matName = 0;
  names->Ops()->Add(names, "mat", &matName);
  mat->hName = matName;
  EXPECT_EQ(a->Ops()->FindObject(a, material, "mat"), mat);
  EXPECT_EQ(a->Ops()->FindObject(a, material, "nobody"), nullptr);
}

BOOL CountCall(spHandle*, EnumArgs* args) {
  args->user[0]++;
  return args->user[1] == 0 || args->user[0] < args->user[1];
}

TEST_F(ModelArrayTest, EnumAndMarkVisitTheModels) {
  ModelArray* a = NewModels();
  Object* m0 = NewObject();
  Object* m1 = NewObject();
  a = Add(Add(Add(a, m0), nullptr), m1);
  struct Case {
    INT32 mode;
    UINT32 stopAfter;  // 0: never
    BOOL answer;
    UINT32 calls;
  };
  const Case cases[] = {{0, 0, TRUE, 1}, {1, 0, TRUE, 2}, {1, 1, FALSE, 1}, {2, 0, TRUE, 0}};
  for (const Case& c : cases) {
    EnumArgs args{};
    args.mode = c.mode;
    args.callback = CountCall;
    args.user[1] = c.stopAfter;
    EXPECT_EQ(a->vtbl->Enum(a, &args), c.answer);
    EXPECT_EQ(args.user[0], c.calls);
    EXPECT_EQ(args.object.get(), a);
  }
  MarkArgs mark{mtMarkAll, FALSE};
  a->vtbl->Mark(a, &mark);
  EXPECT_TRUE(BlockHeader(m0)->flags & mmfMarked);
  EXPECT_TRUE(BlockHeader(m1)->flags & mmfMarked);
  EXPECT_FALSE(BlockHeader(a)->flags & mmfMarked);
}

// A model word that names a plain block (here one whose allocation tag
// holds Object's descriptor and whose first word is no method table) is no
// engine object: lookups pass it over and marking neither flags it nor calls
// through it.
TEST_F(ModelArrayTest, APlainBlockModelIsPassedOverByLookupsAndMarking) {
  ModelArray* a = NewModels();
  auto* plain = static_cast<spHandle*>(pool_->vtbl->Alloc(pool_, sizeof(Object), LowWord(ObjectClass())));
  std::memset(static_cast<void*>(plain), 0x51, sizeof(Object));
  Object* m = NewObject();
  m->SetId(7);
  a = Add(Add(a, plain), m);
  EXPECT_EQ(a->Ops()->FindObjectHandle(a, nullptr, 0), m);
  EXPECT_EQ(a->Ops()->FindObjectHandle(a, spHandleClass(), 0), m);
  EXPECT_EQ(a->Ops()->FindObjectId(a, 7), m);
  MarkArgs mark{mtMarkAll, FALSE};
  a->vtbl->Mark(a, &mark);
  EXPECT_FALSE(BlockHeader(plain)->flags & mmfMarked);
  EXPECT_TRUE(BlockHeader(m)->flags & mmfMarked);
}

// A saving bind list (4-byte block addresses) and a loading one ({fixup, block}).
uArray* SavingList(Pool* pool, std::initializer_list<void*> blocks) {
  uArray* list = NewArray(uArrayClassDesc(), pool, 4, 4, 0);
  for (void* b : blocks) {
    UINT32 w = b ? LowWord(b) : 0;
    list = list->AddElem(&w, nullptr);
  }
  return list;
}
uArray* LoadingList(Pool* pool, std::initializer_list<void*> blocks) {
  uArray* list = NewArray(uArrayClassDesc(), pool, 4, 8, 0);
  for (void* b : blocks) {
    PoolBindEntry e{0, b};
    list = list->AddElem(&e, nullptr);
  }
  return list;
}

TEST_F(ModelArrayTest, ModelWordsSaveAsAPointerChainAndLoadBack) {
  ModelArray* a = NewModels();
  Object* m[3] = {NewObject(), NewObject(), NewObject()};
  a = Add(Add(Add(Add(a, m[0]), m[1]), m[2]), nullptr);
  Object* other = NewObject();
  // m[2] is not in the bind list: it saves as 0 and reloads as null.
  uArray* saving = SavingList(pool_, {other, m[1], m[0]});
  INT32 fixup = a->vtbl->Save(a, nullptr, saving, nullptr);
  EXPECT_EQ(fixup, 12);
  EXPECT_EQ(a->Model(0)->hModel.word(), 2u << 16 | 3);  // next kept word 12 bytes on
  EXPECT_EQ(a->Model(1)->hModel.word(), 1u << 16);
  EXPECT_EQ(a->Model(2)->hModel.word(), 0u);
  EXPECT_EQ(a->Model(3)->hModel.word(), 0u);

  BlockHeader(a)->flags |= mmfLoading;
  a->vtbl->Load(a, fixup, LoadingList(pool_, {other, m[1], m[0]}));
  EXPECT_EQ(a->Model(0)->hModel.get(), m[0]);
  EXPECT_EQ(a->Model(1)->hModel.get(), m[1]);
  EXPECT_EQ(a->Model(2)->hModel.get(), nullptr);
  EXPECT_FALSE(BlockHeader(a)->flags & mmfLoading);

  // Nothing kept: fixup -1, and Load changes nothing.
  ModelArray* empty = NewModels();
  empty = Add(empty, m[2]);
  EXPECT_EQ(empty->vtbl->Save(empty, nullptr, saving, nullptr), -1);
  EXPECT_EQ(empty->Model(0)->hModel.word(), 0u);
}

TEST_F(ModelArrayTest, LoadFollowsTheChainOnlyThroughModelWords) {
  ModelArray* a = NewModels();
  Object* m0 = NewObject();
  a = Add(Add(a, m0), nullptr);
  uArray* list = LoadingList(pool_, {m0});
  auto setChain = [&](UINT32 w0, UINT32 w1) {
    a->Model(0)->hModel = ptr32<spHandle>::FromWord(w0);
    a->Model(1)->hModel = ptr32<spHandle>::FromWord(w1);
  };
  struct Case {
    const char* what;
    UINT32 w0, w1;
    INT32 fixup;
    INT32 code;
  };
  const Case cases[] = {
      {"a good chain", 0u << 16 | 3, 0u << 16, 12, exErrNone},
      {"an index beyond the list loads as null", 5u << 16, 0, 12, exErrNone},
      {"a fixup inside the header", 0, 0, 4, exErrFileCorrupt},
      {"a fixup on a count word", 0, 0, 16, exErrFileCorrupt},
      {"a step past the elements", 0u << 16 | 6, 0, 12, exErrFileCorrupt},
      {"a fixup past the block", 0, 0, 400, exErrFileCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setChain(c.w0, c.w1);
    EXPECT_EQ(RaisedCode([&] { a->vtbl->Load(a, c.fixup, list); }), c.code);
  }
  // A refused chain changes no word.
  setChain(0u << 16 | 6, 0x1234u);
  EXPECT_EQ(RaisedCode([&] { a->vtbl->Load(a, 12, list); }), exErrFileCorrupt);
  EXPECT_EQ(a->Model(0)->hModel.word(), 0u << 16 | 6);
  EXPECT_EQ(a->Model(1)->hModel.word(), 0x1234u);
  // A model word off the chain holds what the file held: it loads as null,
  // never as an address.
  setChain(0u << 16, 0x30001234u);
  EXPECT_EQ(RaisedCode([&] { a->vtbl->Load(a, 12, list); }), exErrNone);
  EXPECT_EQ(a->Model(0)->hModel.get(), m0);
  EXPECT_EQ(a->Model(1)->hModel.word(), 0u);
  setChain(0x30001234u, 0x30005678u);
  EXPECT_EQ(RaisedCode([&] { a->vtbl->Load(a, -1, list); }), exErrNone);
  EXPECT_EQ(a->Model(0)->hModel.word(), 0u);
  EXPECT_EQ(a->Model(1)->hModel.word(), 0u);

  a->numElems = 1000;  // elements the block cannot hold
  EXPECT_EQ(RaisedCode([&] { a->vtbl->Load(a, -1, list); }), exErrFileCorrupt);
  a->numElems = 2;
  a->elemSize = 8;
  EXPECT_EQ(RaisedCode([&] { a->vtbl->Load(a, -1, list); }), exErrFileCorrupt);
}

// ObjArray's elements load through the chain of their pointer words only
// (as ModelArray's model words do): an element off the chain loads as null,
// and a chain that leaves the elements in use is refused with 12 before any
// element changes.
TEST_F(ArrayTest, ObjArrayLoadsOnlyTheElementsOfItsChain) {
  Object* o[2] = {NewObject(), NewObject()};
  uArray* list = LoadingList(pool_, {o[0], o[1]});
  uArray* a = NewArrayOf(ObjArrayClassDesc(), 4, 4, 4);
  EXPECT_EQ(a->vtbl->Load, &ObjArray::Load);
  UINT32* w = static_cast<UINT32*>(uArray::GetElemPtr(a, 0));
  struct Case {
    const char* what;
    std::vector<UINT32> words;
    INT32 fixup;
    INT32 code;
    std::vector<UINT32> loaded;  // 1 and 2: o[0] and o[1]'s words
  };
  const UINT32 bad = 0x30001234u;  // an address the file made up
  const Case cases[] = {
      {"elements 0 and 2 on the chain", {1u << 16 | 2, bad, 0u << 16, bad}, 12, exErrNone, {2, 0, 1, 0}},
      {"no chain", {bad, bad, bad, bad}, -1, exErrNone, {0, 0, 0, 0}},
      {"an index beyond the list", {7u << 16, bad, 0, 0}, 12, exErrNone, {0, 0, 0, 0}},
      {"the last element alone", {bad, 0, 0, 1u << 16}, 24, exErrNone, {0, 0, 0, 2}},
      {"a fixup inside the header", {0, 0, 0, 0}, 8, exErrFileCorrupt, {}},
      {"a fixup off a word", {0, 0, 0, 0}, 14, exErrFileCorrupt, {}},
      {"a fixup beyond the elements in use", {0, 0, 0, 0}, 28, exErrFileCorrupt, {}},
      {"a step beyond the elements in use", {0u << 16 | 2, 0, 0u << 16 | 3, 0}, 12, exErrFileCorrupt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < 4; ++i) w[i] = c.words[i];
    BlockHeader(a)->flags |= mmfLoading;
    EXPECT_EQ(RaisedCode([&] { a->vtbl->Load(a, c.fixup, list); }), c.code);
    for (size_t i = 0; i < 4; ++i) {
      const UINT32 expected = c.code != exErrNone ? c.words[i]
                              : c.loaded[i] == 0  ? 0u
                                                  : LowWord(o[c.loaded[i] - 1]);
      EXPECT_EQ(w[i], expected) << "element " << i;
    }
    if (c.code == exErrNone) {
      EXPECT_FALSE(BlockHeader(a)->flags & mmfLoading);
    }
  }
  // The spare room's words are no elements yet, but AddElems hands them out
  // as they are: they load as 0 too.
  UINT32* spare = static_cast<UINT32*>(uArray::GetElemPtr(a, a->numElems));
  ASSERT_GE(BlockHeader(a)->size, uArray::GetElemOffset(a, a->numElems + 1));
  *spare = bad;
  EXPECT_EQ(RaisedCode([&] { a->vtbl->Load(a, -1, list); }), exErrNone);
  EXPECT_EQ(*spare, 0u);
  a->elemSize = 8;  // elements are 4-byte pointers
  EXPECT_EQ(RaisedCode([&] { a->vtbl->Load(a, -1, list); }), exErrFileCorrupt);
}

TEST_F(ArrayTest, ObjArraySavesAndEnumeratesItsPointers) {
  Object* o[3] = {NewObject(), NewObject(), NewObject()};
  uArray* a = NewArrayOf(ObjArrayClassDesc(), 4, 4);
  EXPECT_EQ(a->Ops(), ObjArray::Methods());
  for (void* p : {static_cast<void*>(o[0]), static_cast<void*>(nullptr), static_cast<void*>(o[1]),
                  static_cast<void*>(o[2])}) {
    UINT32 w = p ? LowWord(p) : 0;
    a = a->AddElem(&w, nullptr);
  }
  EnumArgs args{};
  args.mode = 1;
  args.callback = CountCall;
  EXPECT_TRUE(a->vtbl->Enum(a, &args));
  EXPECT_EQ(args.user[0], 3u);
  args.user[0] = 0;
  args.mode = 2;
  EXPECT_TRUE(a->vtbl->Enum(a, &args));
  EXPECT_EQ(args.user[0], 0u);

  // o[2] is not in the bind list.
  INT32 fixup = a->vtbl->Save(a, nullptr, SavingList(pool_, {o[1], o[0]}), nullptr);
  EXPECT_EQ(fixup, 12);
  const UINT32* w = static_cast<const UINT32*>(uArray::GetElemPtr(a, 0));
  EXPECT_EQ(w[0], 1u << 16 | 2);
  EXPECT_EQ(w[1], 0u);
  EXPECT_EQ(w[2], 0u << 16);
  EXPECT_EQ(w[3], 0u);
}

// A pool image holding one array of each array class, its header patched:
// every class loads through the same check (uArray::CheckLoadedHeader), so
// each count, growth step ("room") or element size that does not fit the
// array's block is refused with 12, and the failed load leaves no block or
// pool behind. The header as saved, or one that still fits, loads.
TEST(ArrayImageTest, HeadersThatDoNotFitTheirBlockAreRefusedOnLoad) {
  struct Kind {
    const char* name;
    std::function<uArray*(PoolHost&, Pool*)> make;
  };
  const Kind kinds[] = {
      {"uArray",
       [](PoolHost&, Pool* pool) {
         uArray* a = NewArray(uArrayClassDesc(), pool, 5, 4, 0);
         const UINT32 words[] = {1, 2, 3};
         return a->Ops()->AddElems(a, words, 3, nullptr);
       }},
      {"ObjArray",
       [](PoolHost&, Pool* pool) {
         uArray* a = NewArray(ObjArrayClassDesc(), pool, 5, 4, 0);
         return a->Ops()->AddElems(a, nullptr, 0, nullptr);
       }},
      {"ModelArray",
       [](PoolHost&, Pool* pool) {
         spClass* cls = ModelArrayClassDesc();
         return static_cast<uArray*>(cls->vtbl->New(cls, pool));
       }},
      {"spObjRefTable",
       [](PoolHost& h, Pool* pool) {
         spClass* cls = h.Find("spObjRefTable");
         return static_cast<uArray*>(cls->vtbl->New(cls, pool));
       }},
  };
  // Header words of the array in the image (after the 20-byte block header
  // and the method-table word): the count, then the growth step and the
  // element size as two 16-bit halves.
  constexpr size_t kCount = 20 + 4, kRoom = 20 + 8, kSize = 20 + 10;
  typedef std::vector<UINT8> Bytes;
  auto half = [](Bytes& b, size_t at, UINT32 v) {
    b[at] = static_cast<UINT8>(v);
    b[at + 1] = static_cast<UINT8>(v >> 8);
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Bytes image;
    UINT32 blockSize = 0, count = 0, room = 0, size = 0;
    {
      PoolHost saver;
      Pool* pool = saver.NewPool();
      StrTableOfPool(pool);
      uArray* a = kind.make(saver, pool);
      ASSERT_NE(a, nullptr);
      blockSize = BlockHeader(a)->size;
      count = static_cast<UINT32>(a->numElems);
      room = static_cast<UINT32>(a->elemAlloc);
      size = static_cast<UINT32>(a->elemSize);
      image = SaveBytes(pool);
    }
    // The array's block: the one of its size whose header words are its own.
    size_t at = 0;
    for (size_t o : BlockOffsets(image))
      if (WordOf(image, o + 4) == blockSize && WordOf(image, o + kCount) == count &&
          WordOf(image, o + kRoom) == (size << 16 | room))
        at = o;
    ASSERT_NE(at, 0u);
    const UINT32 inst = 12;
    ASSERT_GE(blockSize, inst + count * size);
    struct Case {
      const char* what;
      std::function<void(Bytes&)> edit;
      INT32 code;
    };
    const Case cases[] = {
        {"the header as saved", [](Bytes&) {}, exErrNone},
        {"a count of 1", [&](Bytes& b) { SetWord(b, at + kCount, 1); }, exErrNone},
        {"a count below 0", [&](Bytes& b) { SetWord(b, at + kCount, 0xFFFFFFFFu); }, exErrFileCorrupt},
        {"a count one beyond the block",
         [&](Bytes& b) { SetWord(b, at + kCount, (blockSize - inst) / size + 1); }, exErrFileCorrupt},
        {"a count whose bytes wrap 32 bits", [&](Bytes& b) { SetWord(b, at + kCount, 0x40000000u); },
         exErrFileCorrupt},
        {"a count of 0x7FFFFFFF", [&](Bytes& b) { SetWord(b, at + kCount, 0x7FFFFFFFu); }, exErrFileCorrupt},
        {"a growth step of 0", [&](Bytes& b) { half(b, at + kRoom, 0); }, exErrFileCorrupt},
        {"a growth step of 0x8000", [&](Bytes& b) { half(b, at + kRoom, 0x8000); }, exErrFileCorrupt},
        {"a growth step of 0xFFFF", [&](Bytes& b) { half(b, at + kRoom, 0xFFFF); }, exErrFileCorrupt},
        {"an element size of 0", [&](Bytes& b) { half(b, at + kSize, 0); }, exErrFileCorrupt},
        {"an element size of 0x8000", [&](Bytes& b) { half(b, at + kSize, 0x8000); }, exErrFileCorrupt},
        {"an element size of 0xFFFF", [&](Bytes& b) { half(b, at + kSize, 0xFFFF); }, exErrFileCorrupt},
        {"one element a byte larger than the block",
         [&](Bytes& b) {
           SetWord(b, at + kCount, 1);
           half(b, at + kSize, blockSize - inst + 1);
         },
         exErrFileCorrupt},
        {"an element size the count overruns",
         [&](Bytes& b) {
           SetWord(b, at + kCount, 2);
           half(b, at + kSize, (blockSize - inst) / 2 + 1);
         },
         exErrFileCorrupt},
    };
    PoolHost h;
    const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
    for (const Case& c : cases) {
      const INT32 expected = c.code;
      Bytes b = image;
      c.edit(b);
      FixChecksum(b);
      Pool* loaded = nullptr;
      EXPECT_EQ(h.Load(b, true, &loaded), expected) << c.what;
      if (expected != 0) {
        EXPECT_EQ(loaded, nullptr) << c.what;
        EXPECT_EQ(h.LiveBlocks(), blocks) << c.what;
        EXPECT_EQ(h.Pools(), pools) << c.what;
      } else {
        ASSERT_NE(loaded, nullptr) << c.what;
        loaded->vtbl->Release(loaded);
      }
    }
  }
}

}  // namespace
