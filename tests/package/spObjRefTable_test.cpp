// The object reference table: null and out-of-range references, making and
// freeing entries, binding in the own pool (with and without a context),
// renaming, comparing, enumerating, copying with an object, the saved form
// and a pool saved and loaded under another id, the text form, and
// references across the packages of a package file.
#include "core/objects/spObjRefTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "PackageHostKit.h"
#include "core/PoolTestKit.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/objects/Object.h"
#include "core/text/trText.h"

namespace {

class ObjRefTableTest : public testing::Test {
 protected:
  ObjRefTableTest() { pool_ = NewPoolWithTables(); }

  // A pool with its string table, reference table and model array.
  Pool* NewPoolWithTables() {
    Pool* pool = h_.NewPool();
    for (const char* name : {"StrTable", "spObjRefTable", "ModelArray"}) {
      spClass* cls = h_.Find(name);
      cls->vtbl->New(cls, pool);
    }
    return pool;
  }
  spObjRefTable* T(Pool* pool = nullptr) { return ObjRefTableOfPool(pool ? pool : pool_); }
  const spObjRefTableMethods* Ops() { return T()->Ops(); }

  Object* Named(const char* name, Pool* pool = nullptr, bool model = true) {
    Pool* p = pool ? pool : pool_;
    spClass* cls = h_.Find("Object");
    auto* o = static_cast<Object*>(cls->vtbl->New(cls, p));
    o->Ops()->SetName(o, name);
    if (model) p->root2->Ops()->AddModel(p->root2, o);
    return o;
  }
  spObjRef Ref(const char* name, const char* cls = "Object", UINT32 flags = 0, const char* url = nullptr,
               spHandle* owner = nullptr) {
    return Ops()->NewRefEx(T(), owner, name, cls, flags, url);
  }
  std::string Text(Pool* pool, strHandle h) {
    CHAR text[256];
    PoolStringText(pool, h, text, sizeof text);
    return text;
  }
  std::string Name(spObjRef ref, spObjRefTable* table = nullptr) {
    spObjRefTable* t = table ? table : T();
    CHAR text[64] = "?";
    t->Ops()->GetRefName(t, ref, text, sizeof text);
    return text;
  }

  PoolHost h_;
  Pool* pool_;
};

TEST_F(ObjRefTableTest, NewTableHasOneZeroedEntry) {
  spObjRefTable* t = T();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->IsClass(spObjRefTableClassDesc()));
  EXPECT_EQ(t->numElems, 1);
  EXPECT_EQ(t->elemSize, 28);
  const ObjRefRec* zero = static_cast<const ObjRefRec*>(uArray::GetElemPtr(t, 0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(zero), sizeof(ObjRefRec)), std::string(28, '\0'));
  EXPECT_NE(ObjRefTableOfPool(h_.host()->pool), nullptr) << "the scratch pool has one from start-up";
  EXPECT_EQ(ObjRefTableOfPool(nullptr), nullptr);
}

// Reference 0, negative ones, the count itself and beyond answer null,
// false or 0 everywhere, and change nothing.
TEST_F(ObjRefTableTest, NullAndOutOfRangeReferencesAnswerNothing) {
  Named("Box");
  spObjRef box = Ref("Box");
  for (spObjRef ref : {0, -1, 2, 99}) {
    SCOPED_TRACE(ref);
    EXPECT_EQ(Ops()->GetRefPtr(T(), ref), nullptr);
    EXPECT_EQ(Ops()->GetRefObj(T(), ref), nullptr);
    EXPECT_EQ(Ops()->GetRefObjEx(T(), ref, nullptr), nullptr);
    EXPECT_EQ(Ops()->GetRefObjNoBind(T(), ref), nullptr);
    EXPECT_EQ(Ops()->BindRef(T(), ref, nullptr, TRUE), nullptr);
    EXPECT_EQ(Ops()->CopyRef(T(), ref, T(), nullptr), 0);
    EXPECT_FALSE(Ops()->SameRef(T(), ref, T(), ref));
    EXPECT_FALSE(Ops()->SameRef(T(), box, T(), ref));
    EXPECT_EQ(Name(ref), "");
    Ops()->UnbindRef(T(), ref);
    Ops()->ReleaseRef(T(), ref);
    Ops()->SetRefName(T(), ref, "Other");
  }
  EXPECT_EQ(T()->numElems, 2);
  EXPECT_EQ(Name(box), "Box");
}

TEST_F(ObjRefTableTest, EntriesAreMadeIntoTheFirstFreeSlot) {
  Object* owner = Named("Owner");
  spObjRef a = Ref("A", "Geometry", 0x20004, "http://host/pkg.kwc", owner);
  spObjRef b = Ref("B", "");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  const ObjRefRec* rec = Ops()->GetRefPtr(T(), a);
  EXPECT_EQ(rec->itsFlags, 4u) << "a new entry keeps only the saved flags";
  EXPECT_EQ(rec->itsOwner.get(), owner);
  EXPECT_EQ(rec->itsHandle.get(), nullptr);
  EXPECT_EQ(Text(pool_, rec->itsClass), "Geometry");
  EXPECT_EQ(Text(pool_, rec->itsURL), "http://host/pkg.kwc");
  EXPECT_EQ(Ops()->GetRefPtr(T(), b)->itsClass, 0u);
  EXPECT_EQ(Ops()->GetRefPtr(T(), b)->itsURL, 0u);

  EXPECT_EQ(Ref(""), 0) << "an unnamed entry would be free";
  EXPECT_EQ(Ops()->NewRefEx(T(), nullptr, nullptr, "Object", 0, nullptr), 0);

  Ops()->ReleaseRef(T(), a);
  EXPECT_EQ(Ops()->GetRefPtr(T(), a)->itsName, 0u);
  EXPECT_EQ(Ref("C"), a) << "the freed entry is taken again";
  EXPECT_EQ(Ref("D"), 3);

  spObjRef c = Ops()->NewRef(T(), nullptr, "E", h_.Find("Material"));
  EXPECT_EQ(Text(pool_, Ops()->GetRefPtr(T(), c)->itsClass), "Material");
  spObjRef any = Ops()->NewRef(T(), nullptr, "F", nullptr);
  EXPECT_EQ(Ops()->GetRefPtr(T(), any)->itsClass, 0u);
}

TEST_F(ObjRefTableTest, HandleReferencesAreBoundAndNamed) {
  Object* box = Named("Box");
  spObjRef ref = Ops()->NewHandleRef(T(), nullptr, box);
  ASSERT_NE(ref, 0);
  EXPECT_EQ(Ops()->GetRefObjNoBind(T(), ref), box);
  EXPECT_EQ(Name(ref), "Box");
  EXPECT_EQ(Text(pool_, Ops()->GetRefPtr(T(), ref)->itsClass), "Object");

  uArray* notNamed = NewArray(uArrayClassDesc(), pool_, 1, 4, 0);
  EXPECT_EQ(Ops()->NewHandleRef(T(), nullptr, notNamed), 0);
  EXPECT_EQ(Ops()->NewHandleRef(T(), nullptr, nullptr), 0);
  // An object of a class registered without its operations has no name to give.
  spClass* placeholder = h_.Find("auGround");
  ASSERT_NE(placeholder, nullptr);
  spHandle* bare = placeholder->vtbl->New(placeholder, pool_);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(Ops()->NewHandleRef(T(), nullptr, bare), 0);
}

// A target in the owner's own pool binds without any package and carries
// orfSamePackage; unbinding and releasing unload nothing.
TEST_F(ObjRefTableTest, BindsInTheOwnPool) {
  Object* box = Named("Box");
  Named("Other");
  spObjRef ref = Ref("Box");
  spObjRef any = Ref("Box", "");
  EXPECT_EQ(Ops()->GetRefObjNoBind(T(), ref), nullptr);
  EXPECT_EQ(Ops()->GetRefObj(T(), ref), box);
  EXPECT_EQ(Ops()->GetRefObjNoBind(T(), ref), box);
  EXPECT_EQ(Ops()->GetRefPtr(T(), ref)->itsFlags, static_cast<UINT32>(orfSamePackage));
  EXPECT_EQ(Ops()->BindRef(T(), any, nullptr, FALSE), box) << "no class: any Object";

  const UINT32 poolRefs = pool_->refCount;
  const UINT16 boxRefs = Refs(box);
  Ops()->UnbindRef(T(), ref);
  EXPECT_EQ(Ops()->GetRefObjNoBind(T(), ref), nullptr);
  EXPECT_EQ(Ops()->GetRefPtr(T(), ref)->itsFlags, 0u);
  EXPECT_EQ(Ops()->GetRefObj(T(), ref), box) << "binds again";
  Ops()->ReleaseRef(T(), ref);
  Ops()->ReleaseRef(T(), any);
  EXPECT_EQ(pool_->refCount, poolRefs);
  EXPECT_EQ(Refs(box), boxRefs);
}

TEST_F(ObjRefTableTest, UnknownClassOrMissingNameNeverBinds) {
  Named("Box");
  for (spObjRef ref : {Ref("Box", "NoSuchClass"), Ref("Missing"), Ref("Box", "Material")}) {
    EXPECT_EQ(Ops()->GetRefObj(T(), ref), nullptr);
    EXPECT_EQ(Ops()->GetRefPtr(T(), ref)->itsHandle.get(), nullptr);
    EXPECT_EQ(Ops()->GetRefPtr(T(), ref)->itsFlags, 0u);
  }
  EXPECT_EQ(Ops()->FindClass(T(), 0), nullptr);
  EXPECT_EQ(Ops()->FindClass(T(), Ops()->GetRefPtr(T(), 1)->itsClass), nullptr);
  EXPECT_EQ(Ops()->FindClass(T(), Ops()->GetRefPtr(T(), 3)->itsClass), h_.Find("Material"));
}

// With orfUseContext the context's name goes after the entry's name, or
// before it with orfContextFirst; without a context the plain name is used.
TEST_F(ObjRefTableTest, ContextNamesCombine) {
  Object* armLeft = Named("ArmLeft");
  Object* leftArm = Named("LeftArm");
  Object* arm = Named("Arm");
  Object* left = Named("Left", nullptr, false);
  struct Case {
    UINT32 flags;
    spHandle* context;
    Object* expected;
  } cases[] = {
      {orfUseContext, left, armLeft},
      {orfUseContext | orfContextFirst, left, leftArm},
      {orfUseContext, nullptr, arm},
      {0, left, arm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    spObjRef ref = Ref("Arm", "Object", c.flags);
    EXPECT_EQ(Ops()->GetRefObjEx(T(), ref, c.context), c.expected);
    EXPECT_TRUE(Ops()->GetRefPtr(T(), ref)->itsFlags & orfSamePackage);
  }
  // A combined name beyond 63 characters is cut before the search.
  std::string longName(40, 'a');
  Object* cut = Named((longName + std::string(23, 'L')).c_str());
  Object* longContext = Named(std::string(30, 'L').c_str(), nullptr, false);
  EXPECT_EQ(Ops()->GetRefObjEx(T(), Ref(longName.c_str(), "Object", orfUseContext), longContext), cut);
}

TEST_F(ObjRefTableTest, RenamingRebindsAndMarksThePoolChanged) {
  Object* box = Named("Box");
  Object* ball = Named("Ball");
  spObjRef ref = Ref("Box");
  ASSERT_EQ(Ops()->GetRefObj(T(), ref), box);

  pool_->flags &= ~poolfChanged;
  Ops()->SetRefName(T(), ref, "Ball");
  EXPECT_EQ(Name(ref), "Ball");
  EXPECT_EQ(Ops()->GetRefObjNoBind(T(), ref), nullptr);
  EXPECT_TRUE(pool_->flags & poolfChanged);
  EXPECT_EQ(Ops()->GetRefObj(T(), ref), ball);

  Ops()->SetRefName(T(), ref, "");
  EXPECT_EQ(Name(ref), "Ball") << "an empty name would free the entry";
  Ops()->SetRefObj(T(), ref, box);
  EXPECT_EQ(Name(ref), "Box");
  EXPECT_EQ(Ops()->GetRefObj(T(), ref), box);

  std::vector<CHAR> buffer(4, 'x');
  Ops()->GetRefName(T(), ref, buffer.data(), 3);
  EXPECT_STREQ(buffer.data(), "Bo") << "cut to the buffer";
}

// ChangeRefs renames entries named like the old object whose class the old
// object belongs to; ChangeRefNames those whose class the given class is a
// kind of. Entries without a class always follow.
TEST_F(ObjRefTableTest, ChangeRefsAndChangeRefNamesFollowTheClass) {
  Object* old = Named("Old");
  Object* renamed = Named("New");
  struct Case {
    const char* cls;
    bool byObject;  // renamed by ChangeRefs (old is an Object)
    bool byName;    // renamed by ChangeRefNames (Material, Old, Mat)
  } cases[] = {
      {"", true, true},           {"Object", true, true},        {"Material", false, true},
      {"Geometry", false, false}, {"NoSuchClass", false, false},
  };
  std::vector<spObjRef> refs;
  for (const Case& c : cases) refs.push_back(Ref("Old", c.cls));
  spObjRef other = Ref("Other", "");

  Ops()->ChangeRefs(T(), old, renamed);
  for (size_t i = 0; i < refs.size(); ++i)
    EXPECT_EQ(Name(refs[i]), cases[i].byObject ? "New" : "Old") << cases[i].cls;
  EXPECT_EQ(Name(other), "Other");

  for (size_t i = 0; i < refs.size(); ++i) Ops()->SetRefName(T(), refs[i], "Old");
  Ops()->ChangeRefNames(T(), h_.Find("Material"), "Old", "Mat");
  for (size_t i = 0; i < refs.size(); ++i)
    EXPECT_EQ(Name(refs[i]), cases[i].byName ? "Mat" : "Old") << cases[i].cls;

  // An old name that the string table does not hold changes nothing.
  Ops()->ChangeRefNames(T(), h_.Find("Material"), "NeverSeen", "X");
  Object* unnamedInTable = Named("Stranger", h_.NewPool(), false);
  Ops()->ChangeRefs(T(), unnamedInTable, renamed);
  EXPECT_EQ(Name(other), "Other");
}

TEST_F(ObjRefTableTest, SameRef) {
  Pool* second = NewPoolWithTables();
  spObjRefTable* t2 = T(second);
  Object* box = Named("Box");
  spObjRef boxObject = Ref("Box");
  spObjRef boxAny = Ref("Box", "");
  spObjRef boxMaterial = Ref("Box", "Material");
  spObjRef there = t2->Ops()->NewRefEx(t2, nullptr, "Box", "Object", 0, nullptr);
  spObjRef thereAny = t2->Ops()->NewRefEx(t2, nullptr, "Box", "", 0, nullptr);
  struct Case {
    spObjRefTable* t1;
    spObjRef r1;
    spObjRefTable* t2;
    spObjRef r2;
    BOOL same;
  } cases[] = {
      {T(), boxObject, T(), boxObject, TRUE},  {T(), boxObject, T(), boxMaterial, FALSE},
      {T(), boxObject, T(), boxAny, FALSE},    {T(), boxObject, t2, there, TRUE},
      {T(), boxAny, t2, thereAny, FALSE},      {T(), boxMaterial, t2, there, FALSE},
      {T(), boxObject, nullptr, there, FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.t1->Ops()->SameRef(c.t1, c.r1, c.t2, c.r2), c.same);
  ASSERT_EQ(Ops()->GetRefObj(T(), boxObject), box);
  ASSERT_EQ(Ops()->GetRefObj(T(), boxAny), box);
  EXPECT_TRUE(Ops()->SameRef(T(), boxObject, T(), boxAny)) << "bound to the same object";
}

struct EnumSeen {
  std::vector<void*> fields;
  INT32 calls = 0;
  BOOL answer = TRUE;
  bool clear = false;
};
EnumSeen* g_seen;
BOOL Visit(spHandle*, EnumArgs* args) {
  ++g_seen->calls;
  g_seen->fields.push_back(args->field.get());
  if (g_seen->clear && args->field.get()) *static_cast<UINT32*>(args->field.get()) = 0;
  return g_seen->answer;
}

TEST_F(ObjRefTableTest, EnumVisitsBoundTargets) {
  Named("A");
  Named("B");
  spObjRef a = Ref("A"), unbound = Ref("Z"), b = Ref("B");
  Ops()->GetRefObj(T(), a);
  Ops()->GetRefObj(T(), b);
  Ops()->GetRefObj(T(), unbound);
  Ops()->GetRefPtr(T(), a)->itsFlags |= orfLoaded;
  auto run = [&](INT32 mode, EnumSeen& seen) {
    g_seen = &seen;
    EnumArgs args{};
    args.mode = mode;
    args.callback = Visit;
    return T()->vtbl->Enum(T(), &args);
  };
  EnumSeen once;
  EXPECT_TRUE(run(0, once));
  EXPECT_EQ(once.calls, 1);
  EnumSeen refs;
  EXPECT_TRUE(run(2, refs));
  EXPECT_EQ(refs.calls, 0);
  EnumSeen all;
  EXPECT_TRUE(run(1, all));
  EXPECT_EQ(all.fields,
            (std::vector<void*>{&Ops()->GetRefPtr(T(), a)->itsHandle, &Ops()->GetRefPtr(T(), b)->itsHandle}));
  EnumSeen stop;
  stop.answer = FALSE;
  stop.clear = true;
  EXPECT_FALSE(run(1, stop));
  EXPECT_EQ(stop.calls, 1);
  EXPECT_EQ(Ops()->GetRefPtr(T(), a)->itsHandle.get(), nullptr);
  EXPECT_EQ(Ops()->GetRefPtr(T(), a)->itsFlags & orfLoaded, 0u) << "a cleared target loses orfLoaded";
  EXPECT_NE(Ops()->GetRefPtr(T(), b)->itsHandle.get(), nullptr);
}

// An object with a reference field: copying it into another pool recreates
// the reference there for the copy; releasing an object frees its entry.
TEST_F(ObjRefTableTest, ObjectCopiesAndReleasesItsReferences) {
  static spClass* holderClass = MakeTestClass("RefHolder", spHandleClass(), 8, {ObjRefEntry(4)});
  spHandle* holder = NewObject(holderClass, pool_);
  Word(holder, 4) = static_cast<UINT32>(Ref("Box", "Material", orfUseContext, "u", holder));
  Pool* target = NewPoolWithTables();
  spHandle* copy = holder->vtbl->CopyObject(holder, target, 0);
  ASSERT_NE(copy, nullptr);
  spObjRef copied = static_cast<spObjRef>(Word(copy, 4));
  const ObjRefRec* rec = T(target)->Ops()->GetRefPtr(T(target), copied);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->itsOwner.get(), copy);
  EXPECT_EQ(Name(copied, T(target)), "Box");
  EXPECT_EQ(Text(target, rec->itsClass), "Material");
  EXPECT_EQ(Text(target, rec->itsURL), "u");
  EXPECT_EQ(rec->itsFlags, static_cast<UINT32>(orfUseContext));

  copy->vtbl->Release(copy);
  EXPECT_EQ(T(target)->Ops()->GetRefPtr(T(target), copied)->itsName, 0u);
  holder->vtbl->Release(holder);
  EXPECT_EQ(Ops()->GetRefPtr(T(), 1)->itsName, 0u);

  Pool* bare = h_.NewPool();
  holder = NewObject(holderClass, pool_);
  Word(holder, 4) = static_cast<UINT32>(Ref("Box"));
  copy = holder->vtbl->CopyObject(holder, bare, 0);
  EXPECT_EQ(Word(copy, 4), 0u) << "a pool without a reference table holds no references";
}

// The saved form: targets, pending loads and binding flags cleared, owners
// replaced by a chain in ascending entry order (bind index in the high half,
// distance in words to the next owner word in the low half), owners outside
// the bind list saved as 0; Load binds the chain back.
TEST_F(ObjRefTableTest, SavedFormChainsTheOwners) {
  Object* x = Named("X");
  Object* y = Named("Y");
  Object* foreign = Named("F", h_.NewPool(), false);
  Pool* scratch = NewPoolWithTables();
  spObjRefTable* t = T(scratch);
  spObjRef r1 = t->Ops()->NewRefEx(t, x, "A", "Object", orfUseContext, nullptr);
  t->Ops()->NewRefEx(t, foreign, "B", "", 0, nullptr);
  t->Ops()->NewRefEx(t, nullptr, "C", "", 0, nullptr);
  spObjRef r4 = t->Ops()->NewRefEx(t, y, "D", "", 0, nullptr);
  t->Ops()->GetRefPtr(t, r1)->itsHandle = x;
  t->Ops()->GetRefPtr(t, r1)->itsFlags |= orfLoaded;
  t->Ops()->GetRefPtr(t, r4)->preloadPkg = y;

  uArray* saving = NewArray(uArrayClassDesc(), scratch, 4, 4, 0);
  const UINT32 order[] = {LowWord(pool_), LowWord(y), LowWord(x)};
  INT32 at;
  saving->Ops()->AddElems(saving, order, 3, &at);
  const INT32 fixup = t->vtbl->Save(t, nullptr, saving, nullptr);
  EXPECT_EQ(fixup, 12 + 28 + 4);
  auto owner = [&](INT32 i) { return t->Ops()->GetRefPtr(t, i)->itsOwner.word(); };
  EXPECT_EQ(owner(1), 2u << 16 | 21u) << "entry 4's owner word lies 3 entries (21 words) on";
  EXPECT_EQ(owner(2), 0u);
  EXPECT_EQ(owner(3), 0u);
  EXPECT_EQ(owner(4), 1u << 16);
  for (INT32 i = 1; i <= 4; ++i) {
    EXPECT_EQ(t->Ops()->GetRefPtr(t, i)->itsHandle.get(), nullptr);
    EXPECT_EQ(t->Ops()->GetRefPtr(t, i)->preloadPkg.get(), nullptr);
  }
  EXPECT_EQ(t->Ops()->GetRefPtr(t, r1)->itsFlags, static_cast<UINT32>(orfUseContext));

  uArray* binding = NewArray(uArrayClassDesc(), scratch, 4, sizeof(PoolBindEntry), 0);
  for (UINT32 w : order) {
    PoolBindEntry e{0, FromLowWord<void>(w)};
    binding = binding->Ops()->AddElems(binding, &e, 1, &at);
  }
  EXPECT_EQ(RaisedCode([&] { t->vtbl->Load(t, fixup, binding); }), exErrNone);
  EXPECT_EQ(t->Ops()->GetRefPtr(t, 1)->itsOwner.get(), x);
  EXPECT_EQ(t->Ops()->GetRefPtr(t, 4)->itsOwner.get(), y);
  EXPECT_EQ(t->Ops()->GetRefPtr(t, 2)->itsOwner.get(), nullptr);

  // Damaged images: a count beyond the block, a wrong element size.
  t->numElems = 1000;
  EXPECT_EQ(RaisedCode([&] { t->vtbl->Load(t, -1, binding); }), exErrFileCorrupt);
  t->numElems = 5;
  t->elemSize = 12;
  EXPECT_EQ(RaisedCode([&] { t->vtbl->Load(t, -1, binding); }), exErrFileCorrupt);
  t->elemSize = 28;
  // Damaged chains: a chain word on the count, on an entry's name, or on the
  // owner word of an element beyond the count.
  const INT32 ownerOf5 = 12 + 5 * 28 + 4;
  t = static_cast<spObjRefTable*>(uArray::Resize(t, 8));
  for (INT32 badFixup : {4, 12 + 28 + 16, ownerOf5}) {
    SCOPED_TRACE(badFixup);
    std::memset(reinterpret_cast<UINT8*>(t) + badFixup, 0, 4);  // bind index 0, end of the chain
    t->numElems = 5;
    EXPECT_EQ(RaisedCode([&] { t->vtbl->Load(t, badFixup, binding); }), exErrFileCorrupt);
    EXPECT_EQ(t->numElems, 5);
  }
  // Words that only a running table holds are not taken from an image.
  t->Ops()->GetRefPtr(t, 2)->itsOwner = x;
  t->Ops()->GetRefPtr(t, 2)->itsHandle = x;
  t->Ops()->GetRefPtr(t, 2)->itsFlags = orfSamePackage | orfLoaded | 1;
  EXPECT_EQ(RaisedCode([&] { t->vtbl->Load(t, -1, binding); }), exErrNone);
  EXPECT_EQ(t->Ops()->GetRefPtr(t, 2)->itsOwner.get(), nullptr);
  EXPECT_EQ(t->Ops()->GetRefPtr(t, 2)->itsHandle.get(), nullptr);
  EXPECT_EQ(t->Ops()->GetRefPtr(t, 2)->itsFlags, 1u);
}

// A pool saved and loaded while the original lives: the loaded pool has
// another id, and every text of its table resolves through its own string
// table; owners are the loaded objects; entries bind in the loaded pool.
TEST_F(ObjRefTableTest, SaveAndLoadIntoAnotherPoolId) {
  Object* box = Named("Box");
  Object* arm = Named("Arm");
  spObjRef toSphere = Ref("Sphere", "Geometry", orfUseContext | orfContextFirst, "http://h/p.kwc", box);
  spObjRef toBox = Ref("Box", "Object", 0, nullptr, arm);
  spObjRef foreignOwned = Ref("Arm", "", 0, nullptr, Named("Out", h_.NewPool(), false));
  ASSERT_EQ(Ops()->GetRefObj(T(), toBox), box);

  Pool* loaded = nullptr;
  ASSERT_EQ(h_.Load(SaveBytes(pool_), true, &loaded), 0);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->poolId, pool_->poolId);
  spObjRefTable* t = T(loaded);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->numElems, 4);
  struct Expect {
    spObjRef ref;
    const char *name, *cls, *url;
    UINT32 flags;
    const char* owner;
  } expected[] = {
      {toSphere, "Sphere", "Geometry", "http://h/p.kwc", orfUseContext | orfContextFirst, "Box"},
      {toBox, "Box", "Object", "", 0, "Arm"},
      {foreignOwned, "Arm", "", "", 0, nullptr},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    const ObjRefRec* rec = t->Ops()->GetRefPtr(t, e.ref);
    EXPECT_EQ(Name(e.ref, t), e.name);
    EXPECT_EQ(Text(loaded, rec->itsClass), e.cls);
    EXPECT_EQ(Text(loaded, rec->itsURL), e.url);
    for (strHandle h : {rec->itsClass, rec->itsName, rec->itsURL})
      EXPECT_EQ(h >> strPoolShift, h ? static_cast<UINT32>(loaded->poolId) : 0u);
    EXPECT_EQ(rec->itsFlags, e.flags);
    EXPECT_EQ(rec->itsHandle.get(), nullptr);
    if (e.owner) {
      ASSERT_NE(rec->itsOwner.get(), nullptr);
      auto* owner = static_cast<Object*>(rec->itsOwner.get());
      EXPECT_EQ(OwnerOf(owner), loaded);
      CHAR name[64];
      owner->Ops()->GetName(owner, name);
      EXPECT_STREQ(name, e.owner);
    } else {
      EXPECT_EQ(rec->itsOwner.get(), nullptr);
    }
  }
  spHandle* loadedBox = t->Ops()->GetRefObj(t, toBox);
  ASSERT_NE(loadedBox, nullptr);
  EXPECT_EQ(OwnerOf(loadedBox), loaded);
}

// The text form, written and read over a memory stream.
class ObjRefTextTest : public ObjRefTableTest {
 protected:
  fiSys* fi() { return h_.fi(); }
  std::string Write(const std::vector<spObjRef>& refs) {
    fiFile* ms = fi()->Ops()->OpenMemoryStream(fi(), 0, 0, fiModeReadWrite);
    EXPECT_EQ(RaisedCode([&] {
                trText out(h_.host());
                out.OpenStream(ms, FALSE);
                for (spObjRef r : refs) spObjRefTable::WriteRef(T(), r, &out);
              }),
              exErrNone);
    INT32 n = ms->vtbl->GetLength(ms);
    std::string text(static_cast<size_t>(n), '\0');
    ms->vtbl->Seek(ms, 0);
    ms->vtbl->Read(ms, text.data(), n, nullptr);
    ms->vtbl->Release(ms);
    return text;
  }
  // Reads one reference, then expects the text to go on with ";".
  spObjRef Read(const std::string& text, spHandle* owner = nullptr, INT32* code = nullptr) {
    fiFile* ms = fi()->Ops()->OpenMemoryStream(fi(), 0, 0, fiModeReadWrite);
    const std::string all = text + " ;";
    ms->vtbl->Write(ms, all.data(), static_cast<INT32>(all.size()), nullptr);
    spObjRef ref = -1;
    INT32 raised = RaisedCode([&] {
      trText in(h_.host());
      in.OpenStream(ms, TRUE);
      ref = spObjRefTable::ReadRef(T(), owner, &in);
      in.vtbl->ExpectStatementEnd(&in);
    });
    if (code)
      *code = raised;
    else
      EXPECT_EQ(raised, exErrNone) << text;
    ms->vtbl->Release(ms);
    return ref;
  }
};

TEST_F(ObjRefTextTest, ReadsListsAndBareNames) {
  struct Case {
    const char* text;
    bool made;
    const char *name, *cls;
    UINT32 flags;
    const char* url;
  } cases[] = {
      {"{ \"Box\", \"Geometry\", 4, \"\" }", true, "Box", "Geometry", 4, ""},
      {"Box", true, "Box", "Object", 0, ""},
      {", \"Big Box\"", true, "Big Box", "Object", 0, ""},
      {", { Box, \"\", 2, \"http://h/a.kwc\" }", true, "Box", "", 2, "http://h/a.kwc"},
      {"{ \"Box\", \"Object\", 1, \"u\", 7, { 1, { 2 } }, x }", true, "Box", "Object", 1, "u"},
      {"{ \"\" }", false, "", "", 0, ""},
      {"{ \"\", \"ignored\", 9, { 1 } }", false, "", "", 0, ""},
      {"42", false, "", "", 0, ""},
  };
  Object* owner = Named("Owner");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const INT32 before = T()->numElems;
    spObjRef ref = Read(c.text, owner);
    if (!c.made) {
      EXPECT_EQ(ref, 0);
      EXPECT_EQ(T()->numElems, before);
      continue;
    }
    ASSERT_GT(ref, 0);
    const ObjRefRec* rec = Ops()->GetRefPtr(T(), ref);
    EXPECT_EQ(Name(ref), c.name);
    EXPECT_EQ(Text(pool_, rec->itsClass), c.cls);
    EXPECT_EQ(rec->itsFlags, c.flags);
    EXPECT_EQ(Text(pool_, rec->itsURL), c.url);
    EXPECT_EQ(rec->itsURL == 0, *c.url == 0);
    EXPECT_EQ(rec->itsOwner.get(), owner);
  }
  INT32 code = 0;
  Read("{ \"Box\", \"Object\", 1", nullptr, &code);
  EXPECT_EQ(code, exErrSyntax) << "a list cut off is a syntax error";
}

TEST_F(ObjRefTextTest, WritesTheListForm) {
  spObjRef ref = Ref("Box", "Geometry", orfUseContext, "http://h/a b.kwc");
  spObjRef bare = Ref("Ball", "");
  spObjRef freed = Ref("Gone");
  Ops()->ReleaseRef(T(), freed);
  const std::string text = Write({ref, bare, 0, 99, freed});
  EXPECT_EQ(text,
            "{ \"Box\", \"Geometry\", 4, \"http://h/a b.kwc\"} , { \"Ball\", \"\", 0, \"\"} , { \"\"} , "
            "{ \"\"} , { \"\"} ");
  EXPECT_EQ(Read(text.substr(0, text.find('}') + 1)), 3) << "takes the freed entry";
  EXPECT_EQ(Ops()->SameRef(T(), 3, T(), ref), TRUE);
  EXPECT_EQ(Text(pool_, Ops()->GetRefPtr(T(), 3)->itsURL), "http://h/a b.kwc");
}

}  // namespace

// ---------------------------------------------------------------------------
// References across the packages of one package file.

namespace crosspkg {

using pkgdoc::PackageHost;

// Writes a package file whose chunk "Scene" holds A and A2 and whose chunk
// "Props" holds B. Scene's table: 1 = A's reference to B, 2 = A's reference
// to A2, 3 = a reference to B without owner. Opens the file again, so that
// only the directory is loaded.
KepFile* WriteScene(PackageHost& h, const std::string& name) {
  Pool* dir = h.mm()->vtbl->NewPool(h.mm());
  spClass* strings = StrTableClassDesc();
  strings->vtbl->New(strings, dir);
  KepFile* f = h.files()->Ops()->CreatePackage(h.files(), h.Path(name).c_str(), dir);
  Document* doc = h.New<Document>(DocumentClass(), dir);
  f->document = doc;
  const char* packages[] = {"Scene", "Props"};
  const std::vector<std::string> models[] = {{"A", "A2"}, {"B"}};
  for (INT32 i = 0; i < 2; ++i) {
    Pool* pool = f->vtbl->NewPool(f);
    const UINT32 id = f->vtbl->AddChunk(f, pool);
    std::vector<Object*> made;
    for (const std::string& m : models[i]) {
      made.push_back(h.NewNamed(ObjectClass(), pool, m.c_str()));
      pool->root2->Ops()->AddModel(pool->root2, made.back());
    }
    if (i == 0) {
      spObjRefTable* t = ObjRefTableOfPool(pool);
      t->Ops()->NewRefEx(t, made[0], "B", "Object", 0, nullptr);
      t->Ops()->NewRefEx(t, made[0], "A2", "Object", 0, nullptr);
      t->Ops()->NewRefEx(t, nullptr, "B", "", 0, nullptr);
    }
    auto* pkg = static_cast<Package*>(h.NewNamed(PackageClass(), dir, packages[i]));
    pkg->chunk = id;
    if (Object* first = doc->GetChild())
      pkg->Ops()->Append(pkg, first->Ops()->Tail(first));
    else
      pkg->Ops()->Attach(pkg, doc);
  }
  f->vtbl->WriteHeader(f);
  f->vtbl->Close(f);
  return h.Open(name);
}

// The file of WriteScene with its Scene chunk loaded: the two packages, the
// chunk's pool and its reference table (null from the first step that
// failed on).
struct LoadedScene {
  KepFile* file = nullptr;
  Package* scene = nullptr;
  Package* props = nullptr;
  Pool* pool = nullptr;
  spObjRefTable* table = nullptr;
};

LoadedScene LoadScene(PackageHost& h, const std::string& name) {
  LoadedScene s;
  s.file = WriteScene(h, name);
  if (!s.file) return s;
  s.scene = PackageHost::PackageAt(s.file, 0);
  s.props = PackageHost::PackageAt(s.file, 1);
  s.pool = s.scene->Ops()->LoadChunk(s.scene);
  if (s.pool) s.table = ObjRefTableOfPool(s.pool);
  return s;
}

std::string NameOfObject(spHandle* o) {
  CHAR text[kIdentSize] = "";
  if (o) static_cast<Object*>(o)->Ops()->GetName(static_cast<Object*>(o), text);
  return text;
}

// The first use of A's reference loads Props and binds B; a second
// reference to B binds among the loaded packages without loading; one in
// the own pool carries orfSamePackage; a class that is not registered
// loads nothing. Letting go unloads Props's chunk once.
TEST(ObjRefAcrossPackages, FirstUseLoadsAndLettingGoUnloadsOnce) {
  PackageHost h;
  auto [f, scene, props, pool, t] = LoadScene(h, "refs.kep");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(pool, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->numElems, 4);
  const spObjRefTableMethods* ops = t->Ops();

  spObjRef unknown = ops->NewRefEx(t, nullptr, "B", "NoSuchClass", 0, nullptr);
  EXPECT_EQ(ops->GetRefObj(t, unknown), nullptr);
  EXPECT_EQ(props->pool.get(), nullptr) << "nothing loads for a class that is not registered";

  spHandle* b = ops->GetRefObj(t, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(NameOfObject(b), "B");
  ASSERT_NE(props->pool.get(), nullptr);
  EXPECT_EQ(OwnerOf(b), props->pool.get());
  EXPECT_EQ(ops->GetRefPtr(t, 1)->itsFlags, static_cast<UINT32>(orfLoaded));
  const UINT32 loadedCount = props->pool->refCount;
  EXPECT_EQ(ops->GetRefObj(t, 1), b);
  EXPECT_EQ(props->pool->refCount, loadedCount) << "a bound reference loads nothing more";

  spObjRef again = ops->NewRefEx(t, nullptr, "B", "Object", 0, nullptr);
  EXPECT_EQ(ops->BindRef(t, again, nullptr, FALSE), b);
  EXPECT_EQ(ops->GetRefPtr(t, again)->itsFlags, 0u);
  ops->ReleaseRef(t, again);
  EXPECT_EQ(props->pool->refCount, loadedCount);

  const UINT32 sceneCount = pool->refCount;
  spHandle* a2 = ops->GetRefObj(t, 2);
  EXPECT_EQ(NameOfObject(a2), "A2");
  EXPECT_EQ(OwnerOf(a2), pool);
  EXPECT_EQ(ops->GetRefPtr(t, 2)->itsFlags, static_cast<UINT32>(orfSamePackage));
  ops->ReleaseRef(t, 2);
  EXPECT_EQ(pool->refCount, sceneCount);
  EXPECT_EQ(scene->pool.get(), pool);

  // Props held once more here, so that its count shows each unload.
  ASSERT_EQ(props->Ops()->LoadChunk(props), props->pool.get());
  const UINT32 held = props->pool->refCount;
  ops->UnbindRef(t, 1);
  EXPECT_EQ(props->pool->refCount, held - 1);
  EXPECT_EQ(ops->GetRefObjNoBind(t, 1), nullptr);
  EXPECT_EQ(ops->GetRefPtr(t, 1)->itsFlags, 0u);
  ops->UnbindRef(t, 1);
  ops->ReleaseRef(t, 1);
  EXPECT_EQ(props->pool->refCount, held - 1) << "unloaded once";
  props->Ops()->UnloadChunk(props);
  EXPECT_EQ(props->pool.get(), nullptr);
}

// Before web content is written, a reference with an owner that crosses
// packages gets the URL of its target's package (its name with ".kwc" when
// no builder package gives one); the others get none; all end unbound.
TEST(ObjRefAcrossPackages, WebRefsGetTheirTargetPackagesUrl) {
  PackageHost h;
  auto [f, scene, props, pool, t] = LoadScene(h, "web.kep");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(pool, nullptr);
  t->Ops()->BindWebRefs(t);
  const char* urls[] = {"", "Props.kwc", "", ""};
  for (INT32 i = 1; i < t->numElems; ++i) {
    const ObjRefRec* rec = t->Ops()->GetRefPtr(t, i);
    CHAR url[64];
    PoolStringText(pool, rec->itsURL, url, sizeof url);
    EXPECT_STREQ(url, urls[i]) << i;
    EXPECT_EQ(rec->itsHandle.get(), nullptr) << i;
  }
  EXPECT_EQ(props->pool.get(), nullptr) << "Props loaded for the binding and unloaded again";
}

// A package file written by one host and opened by another whose pools
// have other ids: the reference table of the loaded chunk names its texts
// in the new pool and still binds across the packages.
TEST(ObjRefAcrossPackages, ResolvesInAHostWhosePoolIdsDiffer) {
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("objref-" + std::to_string(tick));
  std::filesystem::create_directories(dir);
  const std::filesystem::path copy = dir / "moved.kep";
  INT32 firstId = 0;
  {
    PackageHost h;
    KepFile* f = WriteScene(h, "first.kep");
    ASSERT_NE(f, nullptr);
    Package* scene = PackageHost::PackageAt(f, 0);
    firstId = scene->Ops()->LoadChunk(scene)->poolId;
    scene->Ops()->UnloadChunk(scene);
    std::string written;
    ASSERT_TRUE(platform::HostPath(h.Path("first.kep").c_str(), &written));
    std::filesystem::copy_file(written, copy);
  }
  {
    PackageHost h;
    for (INT32 i = 0; i < 3; ++i) h.mm()->vtbl->NewPool(h.mm());
    KepFile* f = h.files()->Ops()->ReadPackageHeader(h.files(), platform::EnginePath(copy.c_str()).c_str(),
                                                     nullptr, 0, FALSE);
    ASSERT_NE(f, nullptr);
    Package* scene = PackageHost::PackageAt(f, 0);
    Pool* pool = scene->Ops()->LoadChunk(scene);
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(pool->poolId, firstId);
    spObjRefTable* t = ObjRefTableOfPool(pool);
    const char* names[] = {"", "B", "A2", "B"};
    for (INT32 i = 1; i < t->numElems; ++i) {
      CHAR name[64];
      t->Ops()->GetRefName(t, i, name, sizeof name);
      EXPECT_STREQ(name, names[i]);
      EXPECT_EQ(t->Ops()->GetRefPtr(t, i)->itsName >> strPoolShift, static_cast<UINT32>(pool->poolId));
    }
    EXPECT_EQ(NameOfObject(t->Ops()->GetRefPtr(t, 1)->itsOwner), "A");
    spHandle* b = t->Ops()->GetRefObj(t, 1);
    EXPECT_EQ(NameOfObject(b), "B");
    EXPECT_EQ(b ? b->vtbl->GetPackage(b) : nullptr, PackageHost::PackageAt(f, 1));
    t->Ops()->ReleaseRef(t, 1);
    EXPECT_EQ(PackageHost::PackageAt(f, 1)->pool.get(), nullptr);
    scene->Ops()->UnloadChunk(scene);
    f->vtbl->Close(f);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace crosspkg
