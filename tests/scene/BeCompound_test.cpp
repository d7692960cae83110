// The compound track with every real class: a behaviour whose compound
// starts two transform behaviours one after the other, searched through the
// geometry's state as the class-wide passes search it; references that
// resolve to nothing; the compound's absence from web content; and the
// references of its keys as the track's own (copied, visited, released).
#include "core/scene/behaviors/BeCompound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"

namespace {

// The pair the last class-wide pass handed to its apply routine.
BeKeyPair beCompoundTestApplied{};

class BeCompoundTest : public testing::Test {
 protected:
  BeCompoundTest() {
    LoadProgramLayouts(h_.host());
    spClassTable* t = h_.classes();
    for (spClass* cls : {ObjectClass(), GeometryClass(), BehaviorClass(), BeKeyClass(), BeXformClass(),
                         BeCompoundClass(), BeStateClass()})
      t->Ops()->AddClass(t, cls);
    spClass* tables = spObjRefTableClassDesc();
    tables->vtbl->New(tables, pool_);
    StrTable* names = StrTableOfPool(pool_);
    names->Ops()->Add(names, "Ball", &ball_);
  }

  template <class T>
  T* Named(spClass* cls, const char* name) {
    auto* o = static_cast<T*>(NewObject(cls, pool_));
    o->Ops()->SetName(o, name);
    return o;
  }

  // A 4-second transform behaviour of Ball with keys at the given times.
  BeXform* NewChild(const char* name, std::initializer_list<REAL> times) {
    auto* b = Named<BeXform>(BeXformClass(), name);
    b->timeBase = 4.0f;
    b->geomTag = ball_;
    for (REAL at : times) {
      mdXformKey key{at, fxIdentityMat4};
      b->hKeys = b->hKeys->Ops()->AddElems(b->hKeys, &key, 1, nullptr);
    }
    return b;
  }

  // An 8-second compound; one key per reference, t as given.
  BeCompound* NewCompound(std::initializer_list<std::pair<REAL, spObjRef>> keys) {
    auto* c = Named<BeCompound>(BeCompoundClass(), "Chain");
    c->timeBase = 8.0f;
    for (const auto& [t, ref] : keys) {
      mdCompoundKey key{t, ref};
      c->hKeys = c->hKeys->Ops()->AddElems(c->hKeys, &key, 1, nullptr);
    }
    return c;
  }

  spObjRef RefTo(spHandle* owner, spHandle* target) {
    spObjRefTable* table = ObjRefTableOfPool(pool_);
    return table->Ops()->NewHandleRef(table, owner, target);
  }

  static void* KeyOf(BeKey* track, INT32 i) { return uArray::GetElemPtr(track->hKeys, i); }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
  strHandle ball_ = 0;
};

TEST_F(BeCompoundTest, ClassAsRegistered) {
  spClass* cls = BeCompoundClass();
  EXPECT_STREQ(cls->className.get(), "BeCompound");
  EXPECT_STREQ(cls->superName.get(), "BeKey");
  EXPECT_EQ(cls->instanceSize, 68u);
  static constexpr GUID kGuid = {
      0x2EF227A9, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 59u);
  auto* c = static_cast<BeCompound*>(NewObject(cls, pool_));
  EXPECT_EQ(c->Ops()->GetKeySize(c), 8);
  EXPECT_EQ(c->hKeys->elemSize, 8);
}

// Ball plays an 8-second behaviour whose compound starts B1 and B2 (4 s
// each, keys at 0, 2 and 4 s of their own time). A pass for transform
// tracks at each time takes the latest key at or before it and the
// earliest after it from the running child and the next one, in the
// behaviour's time.
TEST_F(BeCompoundTest, PairsMergeTheRunningAndTheNextChild) {
  struct Row {
    REAL start1, start2;  // seconds at which B1 and B2 start
    REAL b2first;         // B2's first key time (relative)
    REAL time;            // seconds into the behaviour
    INT32 bvr1, key1;     // child 1 or 2 and its key index; 0: no key1
    REAL time1;           // seconds
    INT32 bvr2, key2;     // 0: no key2 (bvr2 and time2 then unchecked)
    REAL time2;
  };
  // clang-format off
  const Row rows[] = {
    // start1 start2 b2first time   key1        time1  key2        time2
      {0.0f,  4.0f,  0.0f,   1.0f,  1, 0,       0.0f,  1, 1,       2.0f},
      {0.0f,  4.0f,  0.0f,   3.0f,  1, 1,       2.0f,  2, 0,       4.0f},  // B2's first key before B1's last
      {0.0f,  4.0f,  0.0f,   4.0f,  2, 0,       4.0f,  2, 1,       6.0f},
      {0.0f,  4.0f,  0.0f,   5.0f,  2, 0,       4.0f,  2, 1,       6.0f},
      {0.0f,  4.0f,  0.0f,   9.0f,  2, 2,       8.0f,  0, 0,       0.0f},  // past the end
      {2.0f,  4.0f,  0.0f,   1.0f,  0, 0,      -8.0f,  1, 0,       2.0f},  // nothing runs yet
      // B2 leads in from 4 s while B1 ends at 4 s: the second key at the
      // first one's time is used alone.
      {0.0f,  5.0f, -0.25f,  4.0f,  1, 2,       4.0f,  0, 0,       0.0f},
  };
  // clang-format on
  auto* g = Named<Geometry>(GeometryClass(), "Ball");
  BeXform* b1 = NewChild("B1", {0.0f, 0.5f, 1.0f});
  BeXform* b2 = NewChild("B2", {0.0f, 0.5f, 1.0f});
  BeXform* children[] = {nullptr, b1, b2};
  auto* x = Named<BeXform>(BeXformClass(), "Main");
  x->timeBase = 8.0f;
  x->geomTag = ball_;
  BeCompound* c = NewCompound({});
  const mdCompoundKey chain[] = {{0.0f, RefTo(c, b1)}, {0.5f, RefTo(c, b2)}};
  c->hKeys = c->hKeys->Ops()->AddElems(c->hKeys, chain, 2, nullptr);
  c->Ops()->Attach(c, x);
  ASSERT_TRUE(Geometry::AttachBehavior(g, x, 100.0f, 0.0f, TRUE, nullptr));
  BeState* s = g->hBehaveState;
  ASSERT_EQ(s->hCompound.get(), c);

  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "B2 at " << row.start2 << ", time " << row.time);
    static_cast<mdCompoundKey*>(KeyOf(c, 0))->t = row.start1 / 8.0f;
    static_cast<mdCompoundKey*>(KeyOf(c, 1))->t = row.start2 / 8.0f;
    static_cast<mdXformKey*>(KeyOf(b2, 0))->t = row.b2first;
    s->relTime = row.time / 8.0f;
    beCompoundTestApplied = BeKeyPair{};
    ApplyClassKeyPair(s, BeXformClass(), [](BeState*, BeKeyPair* pair) { beCompoundTestApplied = *pair; });
    const BeKeyPair& p = beCompoundTestApplied;
    EXPECT_EQ(p.bvr1.get(), children[row.bvr1]);
    EXPECT_EQ(p.key1.get(), row.bvr1 ? KeyOf(children[row.bvr1], row.key1) : nullptr);
    EXPECT_FLOAT_EQ(p.time1 * 8.0f, row.time1);
    EXPECT_EQ(p.key2.get(), row.bvr2 ? KeyOf(children[row.bvr2], row.key2) : nullptr);
    if (row.bvr2) {
      EXPECT_EQ(p.bvr2.get(), children[row.bvr2]);
      EXPECT_FLOAT_EQ(p.time2 * 8.0f, row.time2);
    }
  }
  g->Ops()->HDispose(g);
}

// A key whose reference names nothing, names a missing behaviour or names
// an object that is not a behaviour contributes nothing.
TEST_F(BeCompoundTest, AnUnresolvedReferenceGivesNothing) {
  auto* g = Named<Geometry>(GeometryClass(), "Ball");
  BeXform* b1 = NewChild("B1", {0.0f, 1.0f});
  spObjRefTable* table = ObjRefTableOfPool(pool_);
  const spObjRef missing = table->Ops()->NewRefEx(table, g, "Nobody", "Behavior", 0, nullptr);
  const spObjRef refs[] = {0, 99, missing, RefTo(g, g)};
  CHAR ball[] = "Ball";  // engine data points at it: on the low stack
  for (spObjRef ref : refs) {
    SCOPED_TRACE(ref);
    BeCompound* c = NewCompound({{0.0f, ref}, {0.5f, ref}});
    EXPECT_EQ(c->Ops()->FindBehavior(c, ref), nullptr);
    BeKeyPair pair{};
    pair.itsClass = BeXformClass();
    pair.exact = TRUE;
    pair.geomName = ball;
    pair.time1 = -1.0f;
    pair.time2 = 100.0f;
    c->Ops()->GetKeyPair(c, 1.0f, &pair);
    EXPECT_EQ(pair.key1.get(), nullptr);
    EXPECT_EQ(pair.key2.get(), nullptr);
    EXPECT_EQ(pair.time1, -1.0f);
    EXPECT_EQ(pair.time2, 100.0f);
  }
  BeCompound* resolved = NewCompound({});
  EXPECT_EQ(resolved->Ops()->FindBehavior(resolved, RefTo(resolved, b1)), b1);
}

// Web and stream marking take a compound out of its behaviour; marking for
// saving keeps it, and so does any marking of a compound without a parent.
TEST_F(BeCompoundTest, MarkingForTheWebDetachesTheCompound) {
  const struct {
    INT32 type;
    bool detached;
  } rows[] = {{mtMarkAll, false}, {mtMarkWeb, true}, {mtMarkStream, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    auto* x = Named<BeXform>(BeXformClass(), "Main");
    BeCompound* c = NewCompound({});
    c->Ops()->Attach(c, x);
    MarkArgs args{r.type, FALSE};
    c->vtbl->Mark(c, &args);
    EXPECT_EQ(c->hParent.get(), r.detached ? nullptr : x);
    EXPECT_EQ(x->hChild.get(), r.detached ? nullptr : c);
    EXPECT_EQ((BlockHeader(c->hKeys.get())->flags & mmfMarked) != 0, !r.detached);
    // Marked as any key track: its keys too, except for streams, which
    // carry keys as slices.
    BeCompound* alone = NewCompound({});
    alone->vtbl->Mark(alone, &args);
    EXPECT_EQ((BlockHeader(alone->hKeys.get())->flags & mmfMarked) != 0, r.type != mtMarkStream);
  }
}

// A compound that starts its own behaviour, searched for compound tracks,
// would search itself without end: the nested search gives up instead.
TEST_F(BeCompoundTest, ACompoundStartingItsOwnBehaviourEnds) {
  auto* x = Named<BeXform>(BeXformClass(), "Main");
  BeCompound* c = NewCompound({});
  c->geomTag = ball_;
  const mdCompoundKey self{0.0f, RefTo(c, x)};
  c->hKeys = c->hKeys->Ops()->AddElems(c->hKeys, &self, 1, nullptr);
  c->Ops()->Attach(c, x);
  CHAR ball[] = "Ball";
  BeKeyPair pair{};
  pair.itsClass = BeCompoundClass();
  pair.exact = TRUE;
  pair.geomName = ball;
  pair.time1 = -1.0f;
  pair.time2 = 100.0f;
  c->Ops()->GetKeyPair(c, 1.0f, &pair);
  // A compound's own search answers keys of other tracks only: none here.
  EXPECT_EQ(pair.key1.get(), nullptr);
  EXPECT_EQ(pair.key2.get(), nullptr);
}

// A compound copied into another pool names its behaviours through
// references of that pool's table (made for the copy); enumeration of
// references visits each key's; releasing the copy releases them there,
// while the original's stay. A key naming a reference of another holder
// keeps it at release.
TEST_F(BeCompoundTest, KeyReferencesBelongToTheTrack) {
  BeXform* b1 = NewChild("B1", {0.0f});
  BeXform* b2 = NewChild("B2", {0.0f});
  BeCompound* c = NewCompound({});
  const spObjRef r1 = RefTo(c, b1);
  const spObjRef r2 = RefTo(c, b2);
  for (const auto& [t, ref] : {std::pair<REAL, spObjRef>{0.0f, r1}, {0.5f, r2}}) {
    mdCompoundKey key{t, ref};
    c->hKeys = c->hKeys->Ops()->AddElems(c->hKeys, &key, 1, nullptr);
  }
  Pool* other = h_.NewPool();
  spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), other);
  auto* copy = static_cast<BeCompound*>(spHandle::CopyObject(c, other, spCOPYINSTANCE));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->hKeys.get(), c->hKeys.get());
  spObjRefTable* there = ObjRefTableOfPool(other);
  std::vector<spObjRef> copied;
  for (INT32 i = 0; i < 2; ++i) {
    const spObjRef ref = static_cast<const mdCompoundKey*>(KeyOf(copy, i))->ref;
    const ObjRefRec* rec = there->Ops()->GetRefPtr(there, ref);
    ASSERT_NE(rec, nullptr) << "key " << i << " names no reference of the copy's pool";
    EXPECT_EQ(rec->itsOwner.get(), copy);
    CHAR name[32];
    there->Ops()->GetRefName(there, ref, name, sizeof name);
    EXPECT_STREQ(name, i == 0 ? "B1" : "B2");
    copied.push_back(ref);
  }

  EnumArgs args{};
  args.mode = 2;
  args.object = c;
  static std::vector<void*> visited;
  visited.clear();
  args.callback = [](spHandle*, EnumArgs* a) {
    visited.push_back(a->field.get());
    return TRUE;
  };
  EXPECT_TRUE(c->vtbl->Enum(c, &args));
  for (INT32 i = 0; i < 2; ++i)
    EXPECT_NE(std::find(visited.begin(), visited.end(), &static_cast<mdCompoundKey*>(KeyOf(c, i))->ref),
              visited.end())
        << "key " << i << " not visited";

  copy->vtbl->Release(copy);
  for (spObjRef ref : copied) EXPECT_EQ(there->Ops()->GetRefPtr(there, ref)->itsName, 0u) << ref;
  spObjRefTable* here = ObjRefTableOfPool(pool_);
  EXPECT_NE(here->Ops()->GetRefPtr(here, r1)->itsName, 0u);

  // Released with the original: its own references go, another holder's stays.
  const spObjRef foreign = RefTo(b1, b2);
  mdCompoundKey key{0.75f, foreign};
  c->hKeys = c->hKeys->Ops()->AddElems(c->hKeys, &key, 1, nullptr);
  c->vtbl->Release(c);
  EXPECT_EQ(here->Ops()->GetRefPtr(here, r1)->itsName, 0u);
  EXPECT_EQ(here->Ops()->GetRefPtr(here, r2)->itsName, 0u);
  EXPECT_NE(here->Ops()->GetRefPtr(here, foreign)->itsName, 0u);
  other->vtbl->Release(other);
}

}  // namespace
