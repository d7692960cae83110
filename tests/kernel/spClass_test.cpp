// Class descriptors: construction, allocation, kind-of questions, the
// identifier, and the Init and Dispose chains over a test hierarchy whose
// classes have Init and Dispose functions of their own or inherited.
#include "core/kernel/spClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spHandle.h"
#include "support/TestHost.h"

namespace {

// Shared log that the hooks below append to. It is global because the hooks are plain function
// pointers with no place for test state, and the order of its entries is what the chain tests
// compare.
std::vector<std::string> g_classCalls;

// Each N gives a separate function with its own address, so a method table entry tells whose Init
// it is. The object itself is not touched.
template <int N>
void LogInit(spHandle*) {
  g_classCalls.push_back("init" + std::to_string(N));
}
template <int N>
void LogDispose(spHandle*) {
  g_classCalls.push_back("dispose" + std::to_string(N));
}

// A method table copied from base (or spHandle's) with Init and Dispose replaced when given.
const spHandleMethods* DerivedTable(const spHandleMethods* base, void (*init)(spHandle*),
                                    void (*dispose)(spHandle*)) {
  // Starting from a copy keeps the parent's pointers in the slots that are not replaced. An
  // inherited hook is therefore the same address in both tables, and the expected lists show it
  // running once, not once per class.
  spHandleMethods t = *base;
  if (init) t.Init = init;
  if (dispose) t.Dispose = dispose;
  return MakeStaticTable(t);
}

const spHandleMethods* TableOf(spClass* cls) {
  return static_cast<const spHandleMethods*>(cls->MethodTable());
}

// The parent must be built first: its method table and its name are both read here.
spClass* Derive(spClass* super, const char* name, UINT32 size, void (*init)(spHandle*) = nullptr,
                void (*dispose)(spHandle*) = nullptr) {
  spClass* cls =
      spClass::Create(DerivedTable(TableOf(super), init, dispose), name, super->className, size, nullptr);
  // Create receives only the parent's name. These classes are not registered in a class table, so
  // the link to the parent is set by hand.
  cls->superClass = super;
  return cls;
}

// A mirror of the chain spHandle > Object > Geometry > Poly > PolyEx >
// Character: Poly inherits Geometry's Init and Dispose, Character its
// Dispose from PolyEx; every other class has its own.
struct Chain {
  spClass* root;
  spClass* object;
  spClass* geometry;
  spClass* poly;
  spClass* polyEx;
  spClass* character;
  spClass* sound;  // Object > Sound, beside the geometry branch
};

const Chain& TestChain() {
  // Built once and shared by all tests that ask for it, so a test must not change the flags or
  // links of these descriptors.
  static const Chain chain = [] {
    Chain c;
    c.root =
        spClass::Create(DerivedTable(spHandle::Methods(), LogInit<0>, LogDispose<0>), "Root", "", 4, nullptr);
    c.object = Derive(c.root, "Object", 40, LogInit<1>, LogDispose<1>);
    c.geometry = Derive(c.object, "Geometry", 244, LogInit<2>, LogDispose<2>);
    // No hooks are passed, so the table keeps LogInit<2> and LogDispose<2>; that is why the number
    // 3 appears in no expected list.
    c.poly = Derive(c.geometry, "Poly", 276);
    c.polyEx = Derive(c.poly, "PolyEx", 276, LogInit<4>, LogDispose<4>);
    c.character = Derive(c.polyEx, "Character", 276, LogInit<5>);
    c.sound = Derive(c.object, "Sound", 60, LogInit<6>, LogDispose<6>);
    // With PolyEx cleared and Poly marked, a search for a built-in class from Character has to
    // pass PolyEx and stop at Poly. Marking Object gives Sound an answer too.
    c.polyEx->flags = 0;
    c.poly->flags = spfBuiltin;
    c.object->flags = spfBuiltin;
    return c;
  }();
  return chain;
}

class spClassTest : public ::testing::Test {
 protected:
  // The log outlives a test, and the change-of-class test compares it without clearing it first.
  void SetUp() override { g_classCalls.clear(); }
  Pool* pool() const { return host_.host()->pool; }
  TestHost host_;
};

TEST_F(spClassTest, InitAndDisposeRunEachOwnOperationOnceInChainOrder) {
  const Chain& c = TestChain();
  struct Case {
    spClass* cls;
    // Exclusive bound: the hooks of this class and of those above it do not run. Null means the
    // chain has no bound.
    spClass* base;
    std::vector<std::string> init;     // root-most first
    std::vector<std::string> dispose;  // this class first
  };
  // Character down from Poly covers PolyEx and Character: Init runs 4 then 5, but Dispose runs 4
  // once, since Character shares PolyEx's function. With PolyEx as the base that shared Dispose
  // belongs to the base, so none runs. Root's Init is not expected even without a base, while its
  // Dispose is.
  const Case cases[] = {
      {c.character,
       nullptr,
       {"init1", "init2", "init4", "init5"},
       {"dispose4", "dispose2", "dispose1", "dispose0"}},
      {c.character, c.poly, {"init4", "init5"}, {"dispose4"}},
      {c.character, c.polyEx, {"init5"}, {}},
      {c.polyEx, c.geometry, {"init4"}, {"dispose4"}},
      {c.poly, c.object, {"init2"}, {"dispose2"}},
      {c.poly, nullptr, {"init1", "init2"}, {"dispose2", "dispose1", "dispose0"}},
      {c.root, nullptr, {}, {"dispose0"}},
  };
  for (const Case& k : cases) {
    // Alloc rather than New, so that the Init chain runs only through the PerformInit call being
    // checked.
    spHandle* object = k.cls->vtbl->Alloc(k.cls, pool());
    g_classCalls.clear();
    k.cls->vtbl->PerformInit(k.cls, object, k.base);
    EXPECT_EQ(g_classCalls, k.init) << k.cls->className.get();
    g_classCalls.clear();
    k.cls->vtbl->PerformDispose(k.cls, object, k.base);
    EXPECT_EQ(g_classCalls, k.dispose) << k.cls->className.get();
    pool()->vtbl->ReleaseBlock(pool(), object);
  }
}

// A change of class runs the Dispose of the parts below the common base,
// then the Init of the new class's parts below it.
TEST_F(spClassTest, ChangeOfClassDisposesAndInitialisesBelowTheCommonBase) {
  const Chain& c = TestChain();
  spClass* from = c.character;
  spClass* to = c.sound;
  spClass* common = from->vtbl->GetCommonBaseClass(from, to);
  ASSERT_EQ(common, c.object);
  spHandle* object = from->vtbl->Alloc(from, pool());
  // The old class's descriptor disposes first, while its part is still in place; then the new
  // class's descriptor initialises the same block. Object's own hooks, 1, are absent from the log
  // because its part is kept. Sound's 60 bytes fit in the 276 allocated for Character.
  from->vtbl->PerformDispose(from, object, common);
  to->vtbl->PerformInit(to, object, common);
  EXPECT_EQ(g_classCalls, (std::vector<std::string>{"dispose4", "dispose2", "init6"}));
  pool()->vtbl->ReleaseBlock(pool(), object);
}

TEST_F(spClassTest, KindOfQuestions) {
  const Chain& c = TestChain();
  // The question runs upwards from the first class: a class is a kind of itself and of its
  // ancestors, but not of a descendant, a sibling branch or null.
  EXPECT_TRUE(c.character->vtbl->IsAEx(c.character, c.character));
  EXPECT_TRUE(c.character->vtbl->IsAEx(c.character, c.root));
  EXPECT_FALSE(c.poly->vtbl->IsAEx(c.poly, c.character));
  EXPECT_FALSE(c.poly->vtbl->IsAEx(c.poly, c.sound));
  EXPECT_FALSE(c.poly->vtbl->IsAEx(c.poly, nullptr));

  EXPECT_EQ(c.character->vtbl->GetCommonBaseClass(c.character, c.sound), c.object);
  EXPECT_EQ(c.sound->vtbl->GetCommonBaseClass(c.sound, c.character), c.object);
  // When one class is an ancestor of the other, it is itself the common base.
  EXPECT_EQ(c.poly->vtbl->GetCommonBaseClass(c.poly, c.character), c.poly);
  EXPECT_EQ(c.poly->vtbl->GetCommonBaseClass(c.poly, nullptr), nullptr);

  EXPECT_EQ(c.character->vtbl->GetBuiltinBaseClass(c.character), c.poly);
  EXPECT_EQ(c.sound->vtbl->GetBuiltinBaseClass(c.sound), c.object);
  EXPECT_EQ(c.root->vtbl->GetBuiltinBaseClass(c.root), nullptr);
}

TEST_F(spClassTest, AllocMakesAZeroedEngineObjectTaggedWithItsClass) {
  const Chain& c = TestChain();
  spClass* cls = c.geometry;
  spHandle* object = cls->vtbl->Alloc(cls, pool());
  ASSERT_NE(object, nullptr);
  // The class is recorded in the block header, not in the object: the tag holds the descriptor's
  // address as a word, and the object flag marks the block as one that has a class.
  mmBlockHeader* h = BlockHeader(object);
  EXPECT_EQ(h->size, 244u);
  EXPECT_EQ(h->tag, LowWord(cls));
  EXPECT_EQ(h->flags & mmfObject, mmfObject);
  EXPECT_EQ(h->pool.get(), pool());
  EXPECT_EQ(object->vtbl.get(), TableOf(cls));
  EXPECT_EQ(object->GetClass(), cls);
  const UINT8* bytes = reinterpret_cast<const UINT8*>(object);
  // Bytes 0 to 3 hold the method table pointer checked above, so the zeroed part starts at 4 and
  // ends at the instance size, 244.
  for (UINT32 i = 4; i < 244; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_TRUE(g_classCalls.empty());  // Alloc runs no Init
  pool()->vtbl->ReleaseBlock(pool(), object);

  // New adds the Init chain to the allocation. The log was just found empty, so its entries come
  // from this call alone.
  object = cls->vtbl->New(cls, pool());
  EXPECT_EQ(g_classCalls, (std::vector<std::string>{"init1", "init2"}));
  pool()->vtbl->ReleaseBlock(pool(), object);
}

TEST_F(spClassTest, NameIdentifierAndInterface) {
  const GUID id = {0x2EF227AD, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
  spClass* withGuid = spClass::Create(spHandle::Methods(), "Camera", "Geometry", 304, &id);
  spClass* without = spClass::Create(spHandle::Methods(), "_Logo", "Material", 56, nullptr);

  GUID out;
  // Filled with ones first, so the later comparison with an all-zero identifier can pass only if
  // GetUuid writes the buffer for a class that has none.
  std::memset(&out, 0xFF, sizeof(out));
  withGuid->vtbl->GetUuid(withGuid, &out);
  EXPECT_TRUE(out == id);
  without->vtbl->GetUuid(without, &out);
  EXPECT_TRUE(out == GUID{});
  without->vtbl->GetUuid(without, nullptr);  // nothing for a null buffer

  CHAR ident[kIdentSize];
  withGuid->vtbl->GetName(withGuid, ident);
  EXPECT_STREQ(ident, "Camera");
  // Longer than the buffer, so GetName must cut it to kIdentSize - 1 characters and still end it
  // with a zero.
  const std::string longName(80, 'n');
  spClass* longOne = spClass::Create(spHandle::Methods(), longName.c_str(), "", 4, nullptr);
  longOne->vtbl->GetName(longOne, ident);
  EXPECT_EQ(std::string(ident), longName.substr(0, kIdentSize - 1));

  void* got = nullptr;
  EXPECT_EQ(withGuid->vtbl->QueryInterface(withGuid, &IID_spClass, &got), S_OK);
  EXPECT_EQ(got, withGuid);
  EXPECT_EQ(withGuid->vtbl->QueryInterface(withGuid, &IID_IUnknown, &got), S_OK);
  EXPECT_EQ(got, withGuid);
  // The identifier of the class is not an interface identifier. The pointer still holds the last
  // success, so finding null afterwards shows that a refused query clears it.
  EXPECT_EQ(withGuid->vtbl->QueryInterface(withGuid, &id, &got), E_NOINTERFACE);
  EXPECT_EQ(got, nullptr);
  // The two successful queries above have left no trace in these answers: descriptors are not
  // reference counted.
  EXPECT_EQ(withGuid->vtbl->AddRef(withGuid), 1u);
  EXPECT_EQ(withGuid->vtbl->Release(withGuid), 0u);
}

TEST_F(spClassTest, ConstructionLeavesEverythingButTheGivenFieldsZero) {
  // A descriptor does not point at its method table directly but at a variable holding the table's
  // address; MethodTable reads through it.
  ptr32<const void>* variable = NewMethodVariable(spHandle::Methods());
  auto* cls = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
  // A non-zero fill makes the zero checks below prove that Construct writes those fields, whatever
  // the allocation held.
  std::memset(static_cast<void*>(cls), 0xEE, sizeof(spClass));
  spClass::Construct(cls, variable, "Box", "Geometry", 248);
  EXPECT_EQ(cls->vtbl.get(), spClass::Methods());
  EXPECT_EQ(cls->singleton.get(), variable);
  EXPECT_EQ(cls->MethodTable(), spHandle::Methods());
  EXPECT_STREQ(cls->className, "Box");
  EXPECT_STREQ(cls->superName, "Geometry");
  // The name is kept as a 32-bit pointer, so it must lie in low memory, where a string literal
  // need not be.
  EXPECT_TRUE(platform::IsLow(cls->className.get()));
  EXPECT_EQ(cls->instanceSize, 248u);
  EXPECT_EQ(cls->hClassInfo.get(), nullptr);
  EXPECT_EQ(cls->byteCode.get(), nullptr);
  EXPECT_EQ(cls->superClass.get(), nullptr);
  EXPECT_EQ(cls->numMethods, 0);
  EXPECT_EQ(cls->numHandleOffsets, 0);
  EXPECT_EQ(cls->swapInfoLen, 0);
  EXPECT_EQ(cls->handleOffsets.get(), nullptr);
  EXPECT_EQ(cls->swapInfo.get(), nullptr);
  EXPECT_EQ(cls->flags, 0u);
  EXPECT_EQ(cls->guid.get(), nullptr);

  spClass::ConstructVariable(cls, spClass::Methods(), variable, "uArray", "spHandle", 12, nullptr);
  EXPECT_EQ(cls->flags, static_cast<UINT32>(spfVariable));

  // A run-time class keeps its own copies of the name (63 characters at
  // most) and of the identifier.
  auto* rt = static_cast<spRuntimeClass*>(platform::StaticAlloc(sizeof(spRuntimeClass), 4));
  std::string name(70, 'r');
  GUID id = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  spClass::ConstructRuntime(rt, variable, name.c_str(), "Object", 48, &id);
  // Changing the originals after construction tells a copy from a kept pointer: a kept one would
  // show an x at index 5 and 99 in Data1.
  name[5] = 'x';
  id.Data1 = 99;
  EXPECT_EQ(rt->className.get(), rt->nameBuffer);
  EXPECT_EQ(std::string(rt->nameBuffer), std::string(63, 'r'));
  EXPECT_EQ(rt->guid.get(), &rt->ownGuid);
  EXPECT_EQ(rt->ownGuid.Data1, 1u);
  // Building again over the same memory checks that nothing lingers: the shorter name must end
  // after Small despite the 63 characters there before, and the identifier pointer must return to
  // null.
  spClass::ConstructRuntime(rt, variable, "Small", "Object", 48, nullptr);
  EXPECT_STREQ(rt->className, "Small");
  EXPECT_EQ(rt->guid.get(), nullptr);
}

}  // namespace
