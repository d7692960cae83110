// The check of a loaded pool that the pool-loading fuzz targets run: a saved
// and reloaded pool with nodes, arrays, a package and an object tree keeps
// the rule, and each break made by hand in such a pool is reported.
#include "support/LoadedPoolCheck.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "PoolTestKit.h"
#include "core/files/Package.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"

namespace {

// The live engine objects of exactly this class in a pool, in heap order.
std::vector<spHandle*> ObjectsOfClass(Pool* pool, spClass* cls) {
  std::vector<spHandle*> found;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount && h->pool.get() == pool && (h->flags & mmfObject) && h->tag == LowWord(cls))
      found.push_back(static_cast<spHandle*>(BlockData(h)));
  return found;
}

// The sample pool of the pool image tests with a package (and its URL
// block) and a parent Object with two children added; the node that points
// into the other pool stays too (it is saved as 0).
std::vector<UINT8> SavedSample(PoolHost& h, Pool* other) {
  Pool* pool = BuildSample(h, other);
  auto* package = static_cast<Package*>(NewObject(PackageClass(), pool));
  auto* url = static_cast<CHAR*>(pool->vtbl->Alloc(pool, 16, kStrTag));
  std::memcpy(url, "http://x/a.kep", 15);
  package->url = url;
  auto* parent = static_cast<Object*>(NewObject(ObjectClass(), pool));
  auto* childA = static_cast<Object*>(NewObject(ObjectClass(), pool));
  auto* childB = static_cast<Object*>(NewObject(ObjectClass(), pool));
  childB->Ops()->Attach(childB, parent);
  childA->Ops()->Attach(childA, parent);  // first child: A, then B
  pool->root2->Ops()->AddModel(pool->root2, parent);
  std::vector<UINT8> bytes = SaveBytes(pool);
  pool->vtbl->Release(pool);
  return bytes;
}

// The loaded sample and the objects the breaks change.
struct LoadedSample {
  Pool* pool = nullptr;
  spHandle* node = nullptr;   // the first node
  uArray* objects = nullptr;  // the ObjArray
  Package* package = nullptr;
  Object* parent = nullptr;
  Object* childA = nullptr;
  Object* childB = nullptr;
};

class LoadedPoolCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    other_ = h_.NewPool();
    foreign_ = NewNode(other_, "elsewhere", 7);
    const std::vector<UINT8> bytes = SavedSample(h_, other_);
    ASSERT_EQ(h_.Load(bytes, true, &s_.pool), 0);
    for (spHandle* n : ObjectsOfClass(s_.pool, NodeClass()))
      if (Word(n, kNodeChild)) s_.node = n;  // the node that owns another
    ASSERT_NE(s_.node, nullptr);
    s_.objects = static_cast<uArray*>(ObjectsOfClass(s_.pool, ObjArrayClassDesc()).at(0));
    s_.package = static_cast<Package*>(ObjectsOfClass(s_.pool, PackageClass()).at(0));
    const std::vector<spHandle*> objects = ObjectsOfClass(s_.pool, ObjectClass());
    ASSERT_EQ(objects.size(), 3u);
    for (spHandle* o : objects)
      if (static_cast<Object*>(o)->hChild) s_.parent = static_cast<Object*>(o);
    ASSERT_NE(s_.parent, nullptr);
    s_.childA = s_.parent->hChild;
    ASSERT_NE(s_.childA, nullptr);
    s_.childB = s_.childA->hNext;
    ASSERT_NE(s_.childB, nullptr);
  }
  void TearDown() override {
    if (s_.pool) s_.pool->vtbl->Release(s_.pool);
    other_->vtbl->Release(other_);
  }

  PoolHost h_;
  Pool* other_ = nullptr;
  spHandle* foreign_ = nullptr;
  LoadedSample s_;
};

TEST_F(LoadedPoolCheckTest, SavedAndLoadedPoolKeepsTheRule) {
  EXPECT_EQ(LoadedPoolFault(s_.pool), "");
  // What the rule looks at is there: pointers, elements, a model, a tree.
  EXPECT_NE(Word(s_.node, kNodeChild), 0u);
  EXPECT_NE(*static_cast<UINT32*>(uArray::GetElemPtr(s_.objects, 0)), 0u);
  EXPECT_NE(s_.package->url.get(), nullptr);
  EXPECT_EQ(s_.childB->hParent.get(), s_.parent);
}

// Words written into the loaded pool: each case breaks the rule one way,
// the check names it, and the words are put back before the pool goes.
TEST_F(LoadedPoolCheckTest, EachBreakIsReported) {
  typedef std::vector<std::pair<UINT32*, UINT32>> Writes;
  auto at = [](void* object, UINT32 offset) { return &Word(object, offset); };
  auto word = [](auto* field) { return reinterpret_cast<UINT32*>(field); };  // a ptr32 field's word
  auto element = [](uArray* a, INT32 i) { return static_cast<UINT32*>(uArray::GetElemPtr(a, i)); };
  const LoadedSample& s = s_;
  Object* p = s.parent;
  Object* a = s.childA;
  Object* b = s.childB;
  const UINT32 data = s.pool->root4.word();  // a plain block of the pool
  struct Case {
    const char* name;
    Writes writes;
    const char* fault;
  };
  // clang-format off
  const Case cases[] = {
//  name                          words written                                                       fault reported
    {"pointer into no block",     {{at(s.node, kNodeOther), 0x41414140u}},                            "names no live block of the pool"},
    {"pointer into another pool", {{at(s.node, kNodeOther), LowWord(foreign_)}},                      "names no live block of the pool"},
    {"ObjArray element",          {{element(s.objects, 1), 0x41414140u}},                             "names no live block of the pool"},
    {"array count past block",    {{at(s.objects, 4), 100000u}},                                      "array header that does not fit"},
    {"model a plain block",       {{element(s.pool->root2, 0), data}},                                "a model that is no engine object"},
    {"temporary field set",       {{word(&s.package->pool), s.package->url.word()}},                  "temporary pointer that is not 0"},
    {"reference bound on load",   {{element(s.pool->root1, 0) + 2, LowWord(s.node)}},                 "bound before any use"},
    {"root 2 not a ModelArray",   {{word(&s.pool->root2), LowWord(s.objects)}},                       "root 2 is not a ModelArray"},
    {"damaged string table",      {{&s.pool->root0->GetBufTab()->Buckets()[0], 0x41414140u}},         "buffer table is damaged"},
    {"tree link to a non-Object", {{word(&p->hChild), LowWord(s.node)}},                              "tree link to a block that is no Object"},
    {"children of no parent",     {{word(&a->hParent), 0}, {word(&b->hParent), 0}},                   "first child whose parent is another"},
    {"sibling not linked back",   {{word(&b->hPrev), 0}},                                             "next sibling that does not link back"},
    {"siblings of two parents",   {{word(&b->hParent), 0}},                                           "has another parent"},
    {"self child",                {{word(&p->hChild), LowWord(p)}, {word(&p->hParent), LowWord(p)}},  "parents runs in a cycle"},
    {"two-object sibling loop",   {{word(&a->hPrev), LowWord(b)}, {word(&b->hNext), LowWord(a)}},     "siblings runs in a cycle"},
    {"parent loop",               {{word(&p->hParent), LowWord(a)}, {word(&a->hChild), LowWord(p)}},  "parents runs in a cycle"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Writes undo;
    for (const auto& [where, value] : c.writes) {
      undo.insert(undo.begin(), {where, *where});
      *where = value;
    }
    const std::string fault = LoadedPoolFault(s.pool);
    for (const auto& [where, value] : undo) *where = value;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    EXPECT_EQ(LoadedPoolFault(s.pool), "");
  }
}

}  // namespace
