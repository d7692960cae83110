// The check of a bound pool: the fixtures of tests/data/core whose model
// word names a plain block or whose object names itself as child and parent
// are refused (12) by both forms of LoadPool with nothing of the pool left
// behind; a table of object trees (loops of every kind refused, links that
// disagree or name other kinds of blocks refused, what partial saves leave
// accepted); model words, reference owners and authoring units that must
// name engine objects, and a package's url that must name a text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/PoolTestKit.h"
#include "core/files/Package.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"

namespace {

namespace fs = std::filesystem;

std::vector<UINT8> Fixture(const char* name) {
  std::ifstream in(fs::path(__FILE__).parent_path() / "../data/core" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PoolCheckTest, FixturesWithPlainModelsOrLoopingTreesAreRefusedAndLeaveNothing) {
  // skin_freed_array.pool: a skin whose owned influence list names a block
  // that binding the image released (an altered image the skinned-mesh
  // fuzz target found; drawing it read the freed block as an array).
  for (const char* name : {"modelarray_plainmodel.pool", "object_self_child.pool", "skin_freed_array.pool"}) {
    const std::vector<UINT8> image = Fixture(name);
    ASSERT_GT(image.size(), 68u) << name;
    for (bool headerFirst : {true, false}) {
      SCOPED_TRACE(std::string(name) + (headerFirst ? " header first" : " whole"));
      PoolHost h;
      const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
      Pool* pool = nullptr;
      EXPECT_EQ(h.Load(image, headerFirst, &pool), 12);
      EXPECT_EQ(pool, nullptr);
      EXPECT_EQ(h.LiveBlocks(), blocks);
      EXPECT_EQ(h.Pools(), pools);
    }
  }
}

// Three Objects, an array and a plain block in one pool, whose links a case
// sets before the pool is saved; the image then loads or is refused.
struct TreeParts {
  Object* a;
  Object* b;
  Object* c;
  Object* array;  // a uArray: an engine object, no Object
  Object* plain;  // a plain block of Object's size
};

struct TreeCase {
  const char* what;
  std::function<void(TreeParts&)> link;
  INT32 code;
};

void Child(Object* parent, Object* child) {
  parent->hChild = child;
  child->hParent = parent;
}
void Next(Object* o, Object* next) {
  o->hNext = next;
  next->hPrev = o;
}

TEST(PoolCheckTest, ObjectTreesLoadOnlyWhenConsistent) {
  const TreeCase cases[] = {
      {"a with children b and c",
       [](TreeParts& t) {
         Child(t.a, t.b);
         Next(t.b, t.c);
         t.c->hParent = t.a;
       },
       exErrNone},
      {"a parent that does not list its child (a partial save)", [](TreeParts& t) { t.b->hParent = t.a; },
       exErrNone},
      {"self child", [](TreeParts& t) { Child(t.a, t.a); }, exErrFileCorrupt},
      {"self sibling", [](TreeParts& t) { Next(t.a, t.a); }, exErrFileCorrupt},
      {"two-object sibling loop",
       [](TreeParts& t) {
         Next(t.a, t.b);
         Next(t.b, t.a);
       },
       exErrFileCorrupt},
      {"three-object sibling loop under a parent",
       [](TreeParts& t) {
         Child(t.a, t.b);
         Next(t.b, t.c);
         Next(t.c, t.b);
         t.c->hParent = t.a;
       },
       exErrFileCorrupt},
      {"parent loop",
       [](TreeParts& t) {
         Child(t.a, t.b);
         Child(t.b, t.a);
       },
       exErrFileCorrupt},
      {"parent loop without child links",
       [](TreeParts& t) {
         t.a->hParent = t.b;
         t.b->hParent = t.c;
         t.c->hParent = t.a;
       },
       exErrFileCorrupt},
      {"child whose parent is another object",
       [](TreeParts& t) {
         Child(t.a, t.b);
         t.b->hParent = t.c;
       },
       exErrFileCorrupt},
      {"next sibling that does not link back", [](TreeParts& t) { t.a->hNext = t.b; }, exErrFileCorrupt},
      {"previous sibling that does not link on", [](TreeParts& t) { t.b->hPrev = t.a; }, exErrFileCorrupt},
      {"siblings with different parents",
       [](TreeParts& t) {
         Child(t.a, t.b);
         Next(t.b, t.c);
       },
       exErrFileCorrupt},
      {"child link to an array", [](TreeParts& t) { t.a->hChild = t.array; }, exErrFileCorrupt},
      {"parent link to a plain block", [](TreeParts& t) { t.a->hParent = t.plain; }, exErrFileCorrupt},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    PoolHost h;
    Pool* pool = h.NewPool();
    TreeParts t{};
    for (Object** o : {&t.a, &t.b, &t.c}) *o = static_cast<Object*>(NewObject(ObjectClass(), pool));
    t.array = reinterpret_cast<Object*>(NewArray(uArrayClassDesc(), pool, 1, 4, 0));
    t.plain = static_cast<Object*>(pool->vtbl->Alloc(pool, sizeof(Object), FourCC("data")));
    std::memset(static_cast<void*>(t.plain), 0, sizeof(Object));
    c.link(t);
    const std::vector<UINT8> image = SaveBytes(pool);
    for (Object* o : {t.a, t.b, t.c}) o->hPrev = o->hNext = o->hChild = o->hParent = nullptr;
    pool->vtbl->Release(pool);

    const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
    Pool* loaded = nullptr;
    ASSERT_EQ(h.Load(image, true, &loaded), c.code);
    if (loaded) {
      loaded->vtbl->Release(loaded);
    } else {
      EXPECT_EQ(h.LiveBlocks(), blocks);
      EXPECT_EQ(h.Pools(), pools);
    }
  }
}

// Words that engine code follows as objects must name engine objects of the
// image (any class will do; a plain block is refused): a model, a
// reference's owner, an Object's authoring unit. A Package's url is read as
// a string: it must name a plain block that holds its terminating zero.
TEST(PoolCheckTest, WordsFollowedAsObjectsOrTextsNameThem) {
  enum Role { kModel, kOwner, kUnit, kUrl };
  enum Target { kObject, kArray, kPlain, kText };
  struct Case {
    Role role;
    Target target;
    INT32 code;
  };
  const Case cases[] = {
      {kModel, kObject, exErrNone}, {kModel, kArray, exErrNone},       {kModel, kPlain, exErrFileCorrupt},  //
      {kOwner, kObject, exErrNone}, {kOwner, kArray, exErrNone},       {kOwner, kPlain, exErrFileCorrupt},  //
      {kUnit, kObject, exErrNone},  {kUnit, kPlain, exErrFileCorrupt},                                      //
      {kUrl, kText, exErrNone},     {kUrl, kPlain, exErrFileCorrupt},  {kUrl, kObject, exErrFileCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "role " << c.role << " target " << c.target);
    PoolHost h;
    Pool* pool = h.NewPool();
    spHandle* target = nullptr;
    if (c.target == kObject) {
      target = NewObject(ObjectClass(), pool);
    } else if (c.target == kArray) {
      target = NewArray(uArrayClassDesc(), pool, 1, 4, 0);
    } else {
      target = static_cast<spHandle*>(pool->vtbl->Alloc(pool, 16, FourCC("Str ")));
      std::memset(static_cast<void*>(target), 'A', 16);  // a plain block: no zero in it
      if (c.target == kText) std::strcpy(reinterpret_cast<CHAR*>(target), "file:/a.kep");
    }
    Package* package = nullptr;
    if (c.role == kModel) {
      spClass* models = ModelArrayClassDesc();
      models->vtbl->New(models, pool);
      pool->root2->Ops()->AddModel(pool->root2, target);
    } else if (c.role == kOwner) {
      spClass* refs = h.Find("spObjRefTable");
      auto* table = static_cast<spObjRefTable*>(static_cast<void*>(refs->vtbl->New(refs, pool)));
      ASSERT_NE(table->Ops()->NewRef(table, target, "elsewhere", nullptr), 0);
    } else if (c.role == kUnit) {
      static_cast<Object*>(NewObject(ObjectClass(), pool))->itsAuObj = target;
    } else {
      package = static_cast<Package*>(NewObject(PackageClass(), pool));
      package->url = reinterpret_cast<CHAR*>(target);
    }
    const std::vector<UINT8> image = SaveBytes(pool);
    if (package) package->url = nullptr;
    pool->vtbl->Release(pool);

    const INT32 blocks = h.LiveBlocks();
    Pool* loaded = nullptr;
    ASSERT_EQ(h.Load(image, false, &loaded), c.code);
    if (loaded)
      loaded->vtbl->Release(loaded);
    else
      EXPECT_EQ(h.LiveBlocks(), blocks);
  }
}

// A block named by more owned fields than it has references would be used
// on by the second owner after the first releases or replaces it: refused.
// With a reference for each owner it loads.
TEST(PoolCheckTest, OwnedBlocksHaveAReferenceForEachOwner) {
  for (bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "a reference for each owner" : "one reference, two owners");
    PoolHost h;
    Pool* pool = h.NewPool();
    spHandle* first = NewNode(pool, "first", 1);
    spHandle* second = NewNode(pool, "second", 2);
    uArray* held = NewArray(uArrayClassDesc(), pool, 1, 4, 3);
    Word(first, kNodeChild) = LowWord(held);
    Word(second, kNodeChild) = LowWord(held);
    if (counted) held->vtbl->AddRef(held);
    pool->root4 = first;
    const std::vector<UINT8> image = SaveBytes(pool);
    if (!counted) held->vtbl->AddRef(held);  // the pool's release drops both owners' references
    pool->vtbl->Release(pool);

    const INT32 blocks = h.LiveBlocks();
    Pool* loaded = nullptr;
    ASSERT_EQ(h.Load(image, false, &loaded), counted ? 0 : 12);
    if (loaded)
      loaded->vtbl->Release(loaded);
    else
      EXPECT_EQ(h.LiveBlocks(), blocks);
  }
}

}  // namespace
