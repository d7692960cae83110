// Walkers and Object's searches over a tree of 200 objects: mdTreeWalker
// with every flag combination and class filter against an independent
// recursive walk, HFindId and HFindHandle against the same walk, the
// element walker, and PoolIterator over a pool's model array.
#include "core/objects/mdTreeWalker.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/ArrayTestKit.h"
#include "core/objects/PoolIterator.h"

namespace {

using Objects = std::vector<spHandle*>;

// The classes of the tree: Object > Shape > Leaf, and Object > Other.
struct WalkerClasses {
  // Members are initialised in the order they are declared, so `shape` must stay above `leaf`,
  // which takes it as its parent class.
  spClass* shape = MakeObjectClass("Shape", ObjectClass());
  spClass* leaf = MakeObjectClass("Leaf", shape);
  spClass* other = MakeObjectClass("Other", ObjectClass());
};
const WalkerClasses& TestClasses() {
  // Built on first use and then shared, so every caller compares against the same class pointers.
  static const WalkerClasses c;
  return c;
}

class WalkerTest : public KernelTest {
 protected:
  // Object 0 is the root; object i > 0 becomes the last child of an earlier
  // object picked by a fixed pseudo-random sequence. WalkerClasses cycle through
  // Object, Shape, Leaf, Other; names cycle through 7 handles.
  void BuildTree(INT32 n = 200) {
    const WalkerClasses& c = TestClasses();
    spClass* kinds[4] = {ObjectClass(), c.shape, c.leaf, c.other};
    UINT32 seed = 12345;
    for (INT32 i = 0; i < n; ++i) {
      Object* o = NewObject(kinds[i % 4]);
      // Ids repeat after 50 objects, so in a tree of 200 each id belongs to four of them and a
      // search has to return the first in walk order. Object 5, for example, is a Shape with id
      // 1005 and the sixth name; object 6 is a Leaf without a name, as is every third object.
      o->SetId(static_cast<UINT32>(1000 + i % 50));
      o->hName = i % 3 == 0 ? 0 : Name(static_cast<UINT32>(i % 7) + 1);
      if (i > 0) {
        // The unsigned arithmetic wraps by definition, so the tree is the same on each run. The
        // low 8 bits are dropped because they repeat quickly in this kind of generator. The
        // remainder by `i` picks an object already in `tree_`, so no cycle can form, and object 1
        // always goes under the root.
        seed = seed * 1103515245u + 12345u;
        Adopt(tree_[(seed >> 8) % static_cast<UINT32>(i)], o);
      }
      tree_.push_back(o);
    }
  }
  // Appends at the end of the sibling list, so children stay in the order they were adopted. The
  // child must be newly made or unlinked, because its own next link is not cleared here.
  static void Adopt(Object* parent, Object* child) {
    child->SetParent(parent);
    Object* last = parent->GetChild();
    if (!last) {
      parent->SetChild(child);
      return;
    }
    while (last->GetNext()) last = last->GetNext();
    last->SetNext(child);
    child->SetPrev(last);
  }

  std::vector<Object*> tree_;
};

// The walk written out recursively: the start (flag 1), the start's subtree
// (flag 4), then each later sibling and its subtree (flag 2).
void Subtree(Object* o, UINT32 flags, spClass* cls, Objects* out, bool self) {
  // The class filter decides only whether an object is listed. Its children are visited either
  // way, so a Leaf below an Other is still found. A false `self` leaves out this one object, not
  // its subtree.
  if (self && (!cls || o->IsA(cls))) out->push_back(o);
  if (flags & mdWalkChildren)
    for (Object* c = o->GetChild(); c; c = c->GetNext()) Subtree(c, flags, cls, out, true);
}
Objects ReferenceWalk(Object* start, UINT32 flags, spClass* cls) {
  Objects out;
  Subtree(start, flags, cls, &out, flags & mdWalkStart);
  // Only siblings after the start are walked; earlier ones and the parent are never reached.
  if (flags & mdWalkSiblings)
    for (Object* s = start->GetNext(); s; s = s->GetNext()) Subtree(s, flags, cls, &out, true);
  return out;
}

Objects Walk(Object* start, UINT32 flags, spClass* cls) {
  Objects out;
  mdTreeWalker w(start, flags, cls);
  while (Object* o = w.Next()) out.push_back(o);
  // A finished walker must stay finished and not start over or run on past the end.
  EXPECT_EQ(w.Next(), nullptr);
  return out;
}

TEST_F(WalkerTest, ObjectLayoutAndDescriptor) {
  Object* o = NewObject();
  auto offset = [o](const void* field) {
    return static_cast<const UINT8*>(field) - reinterpret_cast<UINT8*>(o);
  };
  EXPECT_EQ(offset(&o->hName), 4);
  EXPECT_EQ(offset(&o->hPrev), 8);
  EXPECT_EQ(offset(&o->hNext), 12);
  EXPECT_EQ(offset(&o->hChild), 16);
  EXPECT_EQ(offset(&o->hParent), 20);
  EXPECT_EQ(offset(&o->flags), 24);
  EXPECT_EQ(offset(&o->itsAuObj), 28);
  EXPECT_EQ(offset(&o->id), 32);
  EXPECT_EQ(offset(&o->patchObject), 36);
  EXPECT_EQ(o->Ops(), Object::Methods());
  // The last field starts at 36, so a block of 40 bytes leaves no room for a field after it.
  EXPECT_EQ(BlockHeader(o)->size, 40u);
  spClass* cls = ObjectClass();
  EXPECT_STREQ(cls->className, "Object");
  EXPECT_STREQ(cls->superName, "spHandle");
  GUID g;
  cls->vtbl->GetUuid(cls, &g);
  EXPECT_EQ(g.Data1, 0x2EF227A1u);

  CHAR name[kIdentSize];
  EXPECT_TRUE(o->Ops()->GetName(o, name));
  EXPECT_STREQ(name, "Untitled");
  EXPECT_TRUE(o->Ops()->IsNamed(o, "Untitled"));
  EXPECT_FALSE(o->Ops()->IsNamed(o, "untitled"));
  o->SetFlag(mdOBJ_STATIC | mdOBJ_LIGHTING);
  // Clears only the bits it is given: of the two flags just set, the lighting flag must remain.
  o->ResetFlag(mdOBJ_STATIC);
  EXPECT_EQ(o->GetFlag(mdOBJ_STATIC | mdOBJ_LIGHTING), static_cast<UINT32>(mdOBJ_LIGHTING));
}

TEST_F(WalkerTest, EveryFlagCombinationWalksInTheSpecifiedOrder) {
  BuildTree();
  const WalkerClasses& c = TestClasses();
  // Starts: the root, inner objects with and without later siblings, leaves.
  std::vector<Object*> starts = {tree_[0]};
  // Picks at most 12 starts. Objects that have children but no later sibling are taken only while
  // fewer than six are chosen, which leaves room for the other shapes.
  for (Object* o : tree_) {
    if (starts.size() >= 12) break;
    bool inner = o->GetChild() != nullptr, later = o->GetNext() != nullptr;
    if ((inner && later) || (inner && !later && starts.size() < 6) || (!inner && later)) starts.push_back(o);
  }
  ASSERT_GE(starts.size(), 8u);
  // The values 0 to 7 are all subsets of the three flags, and with five class filters each start
  // is walked 40 times. Flags 0 must give an empty walk.
  for (Object* start : starts)
    for (UINT32 flags = 0; flags < 8; ++flags)
      for (spClass* cls : {static_cast<spClass*>(nullptr), ObjectClass(), c.shape, c.leaf, c.other}) {
        SCOPED_TRACE(testing::Message() << "start " << start->GetId() << " flags " << flags << " class "
                                        << (cls ? cls->className.get() : "none"));
        EXPECT_EQ(Walk(start, flags, cls), ReferenceWalk(start, flags, cls));
      }
  // The whole tree, parents before children.
  EXPECT_EQ(Walk(tree_[0], mdWalkStart | mdWalkChildren, nullptr).size(), 200u);
}

TEST_F(WalkerTest, ChildrenOnlyFromAnObjectOfAnotherClass) {
  // Among 12 objects, numbers 2, 6 and 10 are Leaf objects, and all of them lie below the root.
  BuildTree(12);
  const WalkerClasses& c = TestClasses();
  Object* start = tree_[0];  // an Object, not a Leaf
  Objects leaves = ReferenceWalk(start, mdWalkChildren, c.leaf);
  ASSERT_FALSE(leaves.empty());
  mdTreeWalker w(start, mdWalkChildren, c.leaf);
  EXPECT_EQ(w.Next(), leaves[0]);
  // Reset takes only a new start, so the flags and the class filter given at construction have to
  // carry over.
  w.Reset(start);
  EXPECT_EQ(w.Next(), leaves[0]);
  mdTreeWalker none(nullptr, mdWalkStart | mdWalkChildren, nullptr);
  EXPECT_EQ(none.Next(), nullptr);
}

TEST_F(WalkerTest, SearchesByIdAndNameFollowTheWalk) {
  BuildTree();
  const WalkerClasses& c = TestClasses();
  constexpr UINT32 kAll = mdWalkStart | mdWalkSiblings | mdWalkChildren;
  for (Object* start : {tree_[0], tree_[1], tree_[5], tree_[17]}) {
    Objects order = ReferenceWalk(start, kAll, nullptr);
    // Ids run from 1000 to 1049, so 7 belongs to no object and the search must return null.
    for (UINT32 id : {1000u, 1003u, 1049u, 7u}) {
      spHandle* expected = nullptr;
      for (spHandle* o : order)
        if (static_cast<Object*>(o)->GetId() == id) {
          expected = o;
          break;
        }
      EXPECT_EQ(start->Ops()->HFindId(start, id), expected) << id;
    }
    for (spClass* cls : {static_cast<spClass*>(nullptr), c.shape, c.other})
      for (UINT32 k : {0u, 1u, 4u, 7u, 9u}) {
        // Key 0 stands for the zero handle, which must find nothing although many objects have no
        // name and so hold 0 themselves. Key 9 is a name BuildTree never hands out.
        const strHandle h = k ? Name(k) : 0;
        spHandle* expected = nullptr;
        for (spHandle* o : order)
          if (h && static_cast<Object*>(o)->hName == h && (!cls || o->IsA(cls))) {
            expected = o;
            break;
          }
        EXPECT_EQ(start->Ops()->HFindHandle(start, h, nullptr, cls), expected) << k;
      }
  }
}

TEST_F(WalkerTest, HFindIdFindsAGrandchildBeforeALaterSibling) {
  Object* a = NewObject();
  Object* child = NewObject();
  Object* grandchild = NewObject();
  Object* sibling = NewObject();
  Adopt(a, child);
  Adopt(child, grandchild);
  child->SetNext(sibling);
  sibling->SetPrev(child);
  sibling->SetParent(a);
  // Both candidates carry the same id, so only the order of the walk decides which one is
  // returned.
  grandchild->SetId(9);
  sibling->SetId(9);
  EXPECT_EQ(child->Ops()->HFindId(child, 9), grandchild);
}

TEST_F(WalkerTest, ArrayIteratorAnswersEachElementThenNull) {
  uArray* a = NewArrayOf(uArrayClassDesc(), 2, 4);
  // The array is taken from AddElem's return value each time; the pointer from before the call is
  // not used again.
  for (INT32 v : {5, 6, 7}) a = a->AddElem(&v, nullptr);
  ArrayIterator it(a);
  std::vector<INT32> seen;
  while (void* p = it.Next()) seen.push_back(*static_cast<INT32*>(p));
  EXPECT_EQ(seen, (std::vector<INT32>{5, 6, 7}));
  // On reaching the end the iterator lets go of its array, which is why a further Next answers
  // null.
  EXPECT_EQ(it.array.get(), nullptr);
  EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(WalkerTest, PoolIteratorWalksTheModelsInOrder) {
  BuildTree(60);
  const WalkerClasses& c = TestClasses();
  spClass* models = ModelArrayClassDesc();
  auto* array = static_cast<ModelArray*>(models->vtbl->New(models, pool_));
  // Models: three subtrees, a null entry and a model that is no Object.
  Object* m1 = tree_[0]->GetChild();
  Object* m2 = m1->GetNext();
  uArray* plain = NewArrayOf(uArrayClassDesc(), 1, 4);
  array = array->Ops()->AddModel(array, tree_[0]);
  array = array->Ops()->AddModel(array, nullptr);
  array = array->Ops()->AddModel(array, m1);
  array = array->Ops()->AddModel(array, plain);
  array = array->Ops()->AddModel(array, m2);
  // PoolIterator is given only the pool, so AddModel must have left this array in `root2` for the
  // walks below to find it.
  ASSERT_EQ(pool_->root2.get(), array);

  for (UINT32 flags : {0u, static_cast<UINT32>(piDeep)})
    for (spClass* cls : {static_cast<spClass*>(nullptr), ObjectClass(), c.leaf, uArrayClassDesc()}) {
      SCOPED_TRACE(testing::Message()
                   << "flags " << flags << " class " << (cls ? cls->className.get() : "none"));
      Objects expected;
      for (spHandle* m : {static_cast<spHandle*>(tree_[0]), static_cast<spHandle*>(m1),
                          static_cast<spHandle*>(plain), static_cast<spHandle*>(m2)}) {
        // This model is no Object and must not be cast to one. It has no subtree to walk, so it
        // adds at most itself, in both modes.
        if (m == plain) {
          if (!cls || plain->IsA(cls)) expected.push_back(plain);
          continue;
        }
        // The sibling flag is left out on purpose: `m2` follows `m1` in the tree and would
        // otherwise be listed once more under it.
        Objects part =
            ReferenceWalk(static_cast<Object*>(m), flags ? mdWalkStart | mdWalkChildren : mdWalkStart, cls);
        expected.insert(expected.end(), part.begin(), part.end());
      }
      PoolIterator it(pool_, cls, flags);
      Objects seen;
      while (spHandle* o = it.Next()) seen.push_back(o);
      EXPECT_EQ(seen, expected);
      EXPECT_EQ(it.Next(), nullptr);
      it.Reset(pool_);
      EXPECT_EQ(it.Next(), expected.empty() ? nullptr : expected[0]);
    }

  // Authoring-unit classes walk the models' units, which nothing answers yet.
  spClass* units = MakeObjectClass("auObject", spHandleClass());
  // A unit is attached to the first model, so the null result below does not come from a lack of
  // units.
  tree_[0]->SetAuObj(NewObject(units));
  PoolIterator it(pool_, units, piDeep);
  EXPECT_EQ(it.Next(), nullptr);
  // A pool without a model array has nothing to walk.
  Pool* empty = mm()->vtbl->NewPool(mm());
  PoolIterator none(empty, nullptr, piDeep);
  EXPECT_EQ(none.Next(), nullptr);
}

}  // namespace
