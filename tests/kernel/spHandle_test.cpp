// The base operations of engine objects over test classes: copying a small
// graph into another pool under each option, undo of a failed copy,
// disposal, enumeration and marking, the saved pointer chain (its examples,
// untrusted chains on load) and changing an object's class.
#include "core/kernel/spHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/spHandleTestKit.h"

namespace {

// The graph's node: an owned pointer, an owned single (shared) pointer, a
// plain pointer, an spObjRef, a name, an owned array, an owned plain block
// and a data word.
constexpr UINT32 kOwned = 4, kShared = 8, kPlain = 12, kObjRef = 16, kName = 20, kArray = 24, kBlock = 28,
                 kData = 32, kNodeSize = 36;

spClass* HandleTestNodeClass() {
  static spClass* cls = MakeTestClass(
      "TNode", spHandleClass(), kNodeSize,
      {PointerEntry(kOwned, 1), PointerEntry(kShared, 1, 1), PointerEntry(kPlain), ObjRefEntry(kObjRef),
       StringEntry(kName), PointerEntry(kArray, 1), PointerEntry(kBlock, 1)});
  return cls;
}

class spHandleTest : public ::testing::Test {
 protected:
  HandleHost h;
  Pool* from = h.NewPool();
  Pool* to = h.NewPool();
  Pool* names = h.NewPool();  // holds strings that objects of other pools name
};

// The handle of a text added to the pool's string table.
strHandle NameIn(Pool* pool, const CHAR* text) {
  StrTable* table = StrTableOfPool(pool);
  strHandle h = 0;
  table->Ops()->Add(table, text, &h);
  return h;
}

std::string TextOf(Pool* pool, strHandle h) {
  CHAR text[kIdentSize];
  return PoolStringText(pool, h, text, kIdentSize) ? text : "(none)";
}

// Points a field at a block and adds the reference the field holds.
void Share(spHandle* object, UINT32 offset, void* target) {
  Word(object, offset) = LowWord(target);
  OwnerOf(target)->vtbl->AddRefBlock(OwnerOf(target), target);
}

// A small graph R → {owned C, shared S, plain X, array, block}; C shares S
// too. R is named "R" in its pool's table, C "C" in the table of `names`.
struct Graph {
  spHandle *r, *c, *s, *x;
  uArray* array;
  void* block;
};

Graph MakeGraph(Pool* pool, Pool* names) {
  Graph g;
  g.r = NewObject(HandleTestNodeClass(), pool);
  g.c = NewObject(HandleTestNodeClass(), pool);
  g.s = NewObject(HandleTestNodeClass(), pool);
  g.x = NewObject(HandleTestNodeClass(), pool);
  Word(g.r, kOwned) = LowWord(g.c);  // C's one reference is R's
  Share(g.r, kShared, g.s);
  Share(g.c, kShared, g.s);
  Word(g.r, kPlain) = LowWord(g.x);
  Word(g.r, kObjRef) = 0x1234;
  Word(g.r, kName) = NameIn(pool, "R") & strIndexMask;  // no pool bits: the string of R's own pool
  Word(g.c, kName) = NameIn(names, "C");                // a string of another pool
  g.array = NewArray(static_cast<uArrayClass*>(ObjArrayClassDesc()), pool, 4, 4, 0);
  for (spHandle* e : {g.x, g.s}) {
    UINT32 w = LowWord(e);
    g.array = uArray::AddElems(g.array, &w, 1, nullptr);
  }
  Word(g.r, kArray) = LowWord(g.array);
  g.block = pool->vtbl->Alloc(pool, 8, FourCC("blok"));
  std::memcpy(g.block, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  Word(g.r, kBlock) = LowWord(g.block);
  Word(g.r, kData) = 0xCAFE;
  return g;
}

TEST_F(spHandleTest, CopyObjectCopiesSharesOrLeavesEachField) {
  struct Case {
    UINT32 options;
    bool sharedCopied;  // the single owned object is copied rather than shared
    INT32 targetBlocks;
  };
  const Case cases[] = {
      {0, false, 5},           // the string table, R', C', array', block'
      {spCOPYOWNED, true, 6},  // and S', shared by R' and C'
      {spCOPYINSTANCE, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Pool* src = h.NewPool();
    Pool* dst = h.NewPool();
    StrTableOfPool(dst);
    Graph g = MakeGraph(src, names);
    spHandle* r = g.r->vtbl->CopyObject(g.r, dst, c.options);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(OwnerOf(r), dst);
    EXPECT_EQ(Refs(r), 1);
    EXPECT_EQ(r->GetClass(), HandleTestNodeClass());
    EXPECT_EQ(BlocksOf(dst), c.targetBlocks);  // the copy lists were released

    auto* cc = FromLowWord<spHandle>(Word(r, kOwned));
    EXPECT_NE(cc, g.c);
    EXPECT_EQ(OwnerOf(cc), dst);
    auto* rs = FromLowWord<spHandle>(Word(r, kShared));
    EXPECT_EQ(Word(cc, kShared), LowWord(rs));
    if (c.sharedCopied) {
      EXPECT_NE(rs, g.s);
      EXPECT_EQ(OwnerOf(rs), dst);
      EXPECT_EQ(Refs(rs), 2);  // found again for C': one more reference
      EXPECT_EQ(Refs(g.s), 3);
    } else {
      EXPECT_EQ(rs, g.s);
      EXPECT_EQ(Refs(g.s), 5);  // R' and C' share it
    }
    EXPECT_EQ(Word(r, kPlain), LowWord(g.x));
    EXPECT_EQ(Refs(g.x), 1);
    EXPECT_EQ(Word(r, kObjRef), 0u) << "neither pool has a reference table to copy it through";
    if (c.options & spCOPYINSTANCE) {
      // Names keep referring to the source's strings.
      EXPECT_EQ(Word(r, kName), Word(g.r, kName) | static_cast<UINT32>(src->poolId) << 20);
      EXPECT_EQ(Word(cc, kName), Word(g.c, kName));
    } else {
      // Names are copied into the target's string table.
      EXPECT_EQ(Word(r, kName) >> 20, static_cast<UINT32>(dst->poolId));
      EXPECT_EQ(Word(cc, kName) >> 20, static_cast<UINT32>(dst->poolId));
    }
    EXPECT_EQ(TextOf(dst, Word(r, kName)), "R");
    EXPECT_EQ(TextOf(dst, Word(cc, kName)), "C");
    // The array is copied; its elements are not layout fields and keep
    // pointing at the source's objects.
    auto* array = FromLowWord<uArray>(Word(r, kArray));
    EXPECT_NE(array, g.array);
    EXPECT_EQ(OwnerOf(array), dst);
    EXPECT_EQ(array->GetClass(), ObjArrayClassDesc());
    ASSERT_EQ(array->GetNumElements(), 2);
    EXPECT_EQ(*static_cast<UINT32*>(uArray::GetElemPtr(array, 0)), LowWord(g.x));
    EXPECT_EQ(*static_cast<UINT32*>(uArray::GetElemPtr(array, 1)), LowWord(g.s));
    void* block = FromLowWord<void>(Word(r, kBlock));
    EXPECT_NE(block, g.block);
    EXPECT_EQ(OwnerOf(block), dst);
    EXPECT_EQ(BlockHeader(block)->tag, FourCC("blok"));
    EXPECT_EQ(BlockHeader(block)->flags & mmfObject, 0);
    EXPECT_EQ(std::memcmp(block, g.block, 8), 0);
    EXPECT_EQ(Word(r, kData), 0xCAFEu);

    // Releasing the copy disposes what it owns and gives back what it shares.
    EXPECT_EQ(r->vtbl->Release(r), 0u);
    EXPECT_EQ(BlocksOf(dst), 1);  // its string table
    EXPECT_EQ(Refs(g.s), 3);
    src->vtbl->Release(src);
    dst->vtbl->Release(dst);
  }
}

TEST_F(spHandleTest, FailedCopyUndoesWhatItConverted) {
  static const spHandleMethods* failing = TestMethods([](spHandleMethods& t) {
    t.Copy = [](spHandle*, CopyArgs*) -> spHandle* {
      exTHROW(exErrOutOfMemory);
      return nullptr;
    };
  });
  static spClass* failClass = MakeTestClass("TFail", spHandleClass(), 8, {}, failing);
  Graph g = MakeGraph(from, names);
  StrTableOfPool(to);
  spHandle* bad = NewObject(failClass, from);
  Word(g.r, kOwned) = LowWord(bad);  // visited last: block and shared pointer are converted first
  spHandle* copy = nullptr;
  EXPECT_EQ(RaisedCode([&] { copy = g.r->vtbl->CopyObject(g.r, to, 0); }), exErrOutOfMemory);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(BlocksOf(to), 1);  // only its string table
  EXPECT_EQ(Refs(g.s), 3);
}

TEST_F(spHandleTest, CopyOfACycleOfOwnedLinksCopiesEachObjectOnce) {
  // A loaded image may own in a ring: A owns B, B owns A. The copy makes
  // the same ring of two copies instead of recursing without end.
  StrTableOfPool(to);
  spHandle* a = NewObject(HandleTestNodeClass(), from);
  spHandle* b = NewObject(HandleTestNodeClass(), from);
  Word(a, kOwned) = LowWord(b);
  Share(b, kOwned, a);
  spHandle* copy = a->vtbl->CopyObject(a, to, 0);
  ASSERT_NE(copy, nullptr);
  auto* copyB = FromLowWord<spHandle>(Word(copy, kOwned));
  ASSERT_NE(copyB, nullptr);
  EXPECT_EQ(OwnerOf(copyB), to);
  EXPECT_EQ(Word(copyB, kOwned), LowWord(copy));
  EXPECT_EQ(Refs(copy), 2);  // the caller's and B''s
  EXPECT_EQ(BlocksOf(to), 3);
  // Break both rings so the objects go with their references.
  for (spHandle* o : {a, copy}) {
    auto* other = FromLowWord<spHandle>(Word(o, kOwned));
    Word(other, kOwned) = 0;
    o->vtbl->Release(o);
    o->vtbl->Release(o);
  }
  EXPECT_EQ(BlocksOf(to), 1);
}

TEST_F(spHandleTest, ReferenceCounting) {
  static std::vector<spHandle*> disposed;
  static const spHandleMethods* recording =
      TestMethods([](spHandleMethods& t) { t.Dispose = [](spHandle* self) { disposed.push_back(self); }; });
  disposed.clear();  // kept from an earlier run of the test
  static spClass* cls = MakeTestClass("TCounted", spHandleClass(), 8, {}, recording);
  spHandle* o = NewObject(cls, from);
  EXPECT_EQ(o->vtbl->AddRef(o), 2u);
  EXPECT_EQ(o->vtbl->Release(o), 1u);
  EXPECT_TRUE(disposed.empty());
  EXPECT_EQ(o->vtbl->Release(o), 0u);
  EXPECT_EQ(disposed, std::vector<spHandle*>{o});
  EXPECT_EQ(BlocksOf(from), 0);

  spHandle* w = NewObject(cls, from);
  BlockHeader(w)->refCount = 0xFFFF;
  EXPECT_EQ(RaisedCode([&] { w->vtbl->AddRef(w); }), exErrRefCountCorrupt);
  BlockHeader(w)->refCount = 0;  // a count of 0 answers 0 and does nothing
  EXPECT_EQ(spHandle::Release(w), 0u);
  EXPECT_EQ(disposed.size(), 1u);
}

TEST_F(spHandleTest, EnumVisitsFieldsByKindAndStopsOnFalse) {
  Graph g = MakeGraph(from, names);
  struct Seen {
    EnumArgs args;
    std::vector<UINT32> offsets;
  };
  auto walk = [&](INT32 mode, UINT32 stopAt) {
    static Seen* seen;
    static UINT32 stop;
    Seen s{};
    seen = &s;
    stop = stopAt;
    s.args.mode = mode;
    s.args.callback = [](spHandle* object, EnumArgs* a) -> BOOL {
      UINT32 at =
          a->field
              ? static_cast<UINT32>(static_cast<UINT8*>(a->field.get()) - reinterpret_cast<UINT8*>(object))
              : 0;
      seen->offsets.push_back(at);
      return at != stop;
    };
    BOOL all = g.r->vtbl->Enum(g.r, &s.args);
    EXPECT_EQ(s.args.object.get(), g.r);
    return std::make_pair(all, s.offsets);
  };
  EXPECT_EQ(walk(0, 99), std::make_pair(TRUE, std::vector<UINT32>{0}));
  EXPECT_EQ(walk(1, 99), std::make_pair(TRUE, std::vector<UINT32>{kBlock, kArray, kPlain, kShared, kOwned}));
  EXPECT_EQ(walk(1, kPlain), std::make_pair(FALSE, std::vector<UINT32>{kBlock, kArray, kPlain}));
  EXPECT_EQ(walk(2, 99), std::make_pair(TRUE, std::vector<UINT32>{kObjRef}));
}

TEST_F(spHandleTest, MarkFlagsTargetsOfPointersThatAreNotTemporary) {
  static spClass* cls = MakeTestClass("TMark", spHandleClass(), 16,
                                      {PointerEntry(4), PointerEntry(8, 1), PointerEntry(12, 0, 0, 1)});
  spHandle* o = NewObject(cls, from);
  spHandle* a = NewObject(cls, from);
  spHandle* b = NewObject(cls, from);
  spHandle* temp = NewObject(cls, from);
  Word(o, 4) = LowWord(a);
  Word(o, 8) = LowWord(b);
  Word(o, 12) = LowWord(temp);
  MarkArgs args{mtMarkAll, FALSE};
  o->vtbl->Mark(o, &args);
  EXPECT_TRUE(BlockHeader(a)->flags & mmfMarked);
  EXPECT_TRUE(BlockHeader(b)->flags & mmfMarked);
  EXPECT_FALSE(BlockHeader(temp)->flags & mmfMarked);
  EXPECT_FALSE(BlockHeader(o)->flags & mmfMarked);
}

// The saved pointer chain: a saving bind list holds block addresses, a
// loading one {fixup, address} entries.
uArray* SaveList(Pool* pool, std::initializer_list<void*> blocks) {
  uArray* list = NewArray(uArrayClassDesc(), pool, 8, 4, 0);
  for (void* b : blocks) {
    UINT32 w = LowWord(b);
    list = uArray::AddElems(list, &w, 1, nullptr);
  }
  return list;
}
uArray* LoadList(Pool* pool, std::initializer_list<void*> blocks) {
  uArray* list = NewArray(uArrayClassDesc(), pool, 8, 8, 0);
  for (void* b : blocks) {
    PoolBindEntry e{0, b};
    list = uArray::AddElems(list, &e, 1, nullptr);
  }
  return list;
}

spClass* ChainClass() {
  static spClass* cls =
      MakeTestClass("TChain", spHandleClass(), 48, {PointerEntry(8), PointerEntry(20), PointerEntry(44)});
  return cls;
}

TEST_F(spHandleTest, SavedPointerChainExamples) {
  spHandle* t0 = NewObject(ChainClass(), from);
  spHandle* t1 = NewObject(ChainClass(), from);
  spHandle* t2 = NewObject(ChainClass(), from);
  uArray* binds = SaveList(from, {t0, t1, t2});

  // Three kept fields at 8, 20 and 44.
  spHandle* o = NewObject(ChainClass(), from);
  Word(o, 8) = LowWord(t2);
  Word(o, 20) = LowWord(t0);
  Word(o, 44) = LowWord(t1);
  EXPECT_EQ(o->vtbl->Save(o, nullptr, binds, nullptr), 8);
  EXPECT_EQ(Word(o, 8), 2u * 65536 + 3);
  EXPECT_EQ(Word(o, 20), 0u * 65536 + 6);
  EXPECT_EQ(Word(o, 44), 1u * 65536 + 0);

  // Loaded against new addresses, the chain gives the fields back.
  spHandle* n0 = NewObject(ChainClass(), to);
  spHandle* n1 = NewObject(ChainClass(), to);
  spHandle* n2 = NewObject(ChainClass(), to);
  BlockHeader(o)->flags |= mmfLoading;
  o->vtbl->Load(o, 8, LoadList(to, {n0, n1, n2}));
  EXPECT_EQ(Word(o, 8), LowWord(n2));
  EXPECT_EQ(Word(o, 20), LowWord(n0));
  EXPECT_EQ(Word(o, 44), LowWord(n1));
  EXPECT_FALSE(BlockHeader(o)->flags & mmfLoading);

  // The only pointer leaves the pool (it is not in the bind list): 0 and fixup -1.
  static spClass* single = MakeTestClass("TSingle", spHandleClass(), 8, {PointerEntry(4)});
  spHandle* s = NewObject(single, from);
  Word(s, 4) = LowWord(n0);
  EXPECT_EQ(s->vtbl->Save(s, nullptr, binds, nullptr), -1);
  EXPECT_EQ(Word(s, 4), 0u);

  // A temporary pointer is not saved even when its target is listed.
  static spClass* temp = MakeTestClass("TTemp", spHandleClass(), 8, {PointerEntry(4, 0, 0, 1)});
  spHandle* tt = NewObject(temp, from);
  Word(tt, 4) = LowWord(t0);
  EXPECT_EQ(tt->vtbl->Save(tt, nullptr, binds, nullptr), -1);
  EXPECT_EQ(Word(tt, 4), 0u);
}

TEST_F(spHandleTest, LoadFollowsAChainOverAnArraysElements) {
  // An ObjArray's element pointers lie beyond its instance size: the chain
  // is bounded by the block, not by the class. The loader knows an array by
  // its superclass, which the class table links when the classes register.
  h.classes()->Ops()->AddClass(h.classes(), uArrayClassDesc());
  h.classes()->Ops()->AddClass(h.classes(), ObjArrayClassDesc());
  spHandle* t0 = NewObject(ChainClass(), from);
  spHandle* t1 = NewObject(ChainClass(), from);
  uArray* a = NewArray(static_cast<uArrayClass*>(ObjArrayClassDesc()), from, 4, 4, 0);
  for (spHandle* e : {t1, t0, t1}) {
    UINT32 w = LowWord(e);
    a = uArray::AddElems(a, &w, 1, nullptr);
  }
  INT32 fixup = a->vtbl->Save(a, nullptr, SaveList(from, {t0, t1}), nullptr);
  EXPECT_EQ(fixup, 12);
  spHandle* n0 = NewObject(ChainClass(), to);
  spHandle* n1 = NewObject(ChainClass(), to);
  a->vtbl->Load(a, fixup, LoadList(to, {n0, n1}));
  for (INT32 i = 0; i < 3; ++i)
    EXPECT_EQ(*static_cast<UINT32*>(uArray::GetElemPtr(a, i)), LowWord(i == 1 ? n0 : n1)) << i;
}

// Two kept element pointers more than 65535 words apart cannot be linked
// by a 16-bit step: the save is refused (4) instead of chaining them wrong.
TEST_F(spHandleTest, AnArrayWhosePointersLieTooFarApartIsNotSaved) {
  spHandle* t0 = NewObject(ChainClass(), from);
  constexpr INT32 kCount = 0x10000 + 2;
  uArray* a = NewArray(static_cast<uArrayClass*>(ObjArrayClassDesc()), from, 0, 4, kCount);
  std::memset(uArray::GetElemPtr(a, 0), 0, 4u * kCount);
  *static_cast<UINT32*>(uArray::GetElemPtr(a, 0)) = LowWord(t0);
  *static_cast<UINT32*>(uArray::GetElemPtr(a, kCount - 1)) = LowWord(t0);
  EXPECT_EQ(RaisedCode([&] { a->vtbl->Save(a, nullptr, SaveList(from, {t0}), nullptr); }), exErrInvalidParam);
}

TEST_F(spHandleTest, LoadStoresZeroForAnIndexBeyondTheBindList) {
  spHandle* o = NewObject(ChainClass(), from);
  spHandle* n0 = NewObject(ChainClass(), to);
  Word(o, 8) = 7u * 65536 + 3;  // index 7 of a one-entry list
  Word(o, 20) = 0;
  o->vtbl->Load(o, 8, LoadList(to, {n0}));
  EXPECT_EQ(Word(o, 8), 0u);
  EXPECT_EQ(Word(o, 20), LowWord(n0));
}

// Within the instance a chain may only name pointer fields: one that lands
// on another field (here a counter at 4 and a word at 24) is refused before
// anything is written there.
TEST_F(spHandleTest, LoadRefusesChainsOnFieldsThatAreNoPointers) {
  spHandle* n0 = NewObject(ChainClass(), to);
  for (INT32 fixup : {4, 24}) {
    SCOPED_TRACE(fixup);
    spHandle* o = NewObject(ChainClass(), from);
    Word(o, fixup) = 0u * 65536 + 0;
    EXPECT_EQ(RaisedCode([&] { o->vtbl->Load(o, fixup, LoadList(to, {n0})); }), exErrFileCorrupt);
    EXPECT_EQ(Word(o, fixup), 0u);
  }
}

// A temporary field is never saved: a chain onto it is refused before any
// word changes, and off the chain it loads as 0 like any pointer field.
TEST_F(spHandleTest, LoadRefusesChainsOnTemporaryFields) {
  static spClass* cls =
      MakeTestClass("TTempChain", spHandleClass(), 12, {PointerEntry(4), PointerEntry(8, 0, 0, 1)});
  spHandle* n0 = NewObject(ChainClass(), to);
  spHandle* o = NewObject(cls, from);
  Word(o, 4) = 0u * 65536 + 1;  // steps on to the temporary field
  Word(o, 8) = 0u * 65536;
  EXPECT_EQ(RaisedCode([&] { o->vtbl->Load(o, 4, LoadList(to, {n0})); }), exErrFileCorrupt);
  EXPECT_EQ(RaisedCode([&] { o->vtbl->Load(o, 8, LoadList(to, {n0})); }), exErrFileCorrupt);
  EXPECT_EQ(Word(o, 4), 1u);
  EXPECT_EQ(Word(o, 8), 0u);
  Word(o, 4) = 0u * 65536;
  Word(o, 8) = 0x41414140u;
  o->vtbl->Load(o, 4, LoadList(to, {n0}));
  EXPECT_EQ(Word(o, 4), LowWord(n0));
  EXPECT_EQ(Word(o, 8), 0u);
}

// A pointer field the chain does not reach holds whatever the file held:
// Load clears it instead of keeping it as an address.
TEST_F(spHandleTest, LoadClearsPointerFieldsOffTheChain) {
  spHandle* n0 = NewObject(ChainClass(), to);
  for (INT32 fixup : {20, -1}) {
    SCOPED_TRACE(fixup);
    spHandle* o = NewObject(ChainClass(), from);
    Word(o, 8) = 0x9;  // not on the chain
    Word(o, 20) = 0u * 65536 + 0;
    Word(o, 44) = 0xDEAD0000;  // not on the chain
    o->vtbl->Load(o, fixup, LoadList(to, {n0}));
    EXPECT_EQ(Word(o, 8), 0u);
    EXPECT_EQ(Word(o, 20), fixup < 0 ? 0u : LowWord(n0));
    EXPECT_EQ(Word(o, 44), 0u);
  }
}

TEST_F(spHandleTest, LoadRefusesChainsThatLeaveTheObject) {
  struct Case {
    const char* what;
    INT32 fixup;
    UINT32 word8;  // the first link when the fixup is 8
  };
  const Case cases[] = {
      {"unaligned fixup", 10, 0},
      {"method-table word", 0, 0},
      {"fixup at the block's end", 48, 0},
      {"fixup far beyond the block", 0x7FFFFFFC, 0},
      {"step past the end", 8, 11},                  // 8 + 11 × 4 = 52
      {"step onto the last word, then past", 8, 9},  // 44, whose own step is read from the data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spHandle* o = NewObject(ChainClass(), from);
    Word(o, 8) = c.word8;
    Word(o, 44) = 1;  // a step of 1 from 44 leaves the 48-byte object
    EXPECT_EQ(RaisedCode([&] { o->vtbl->Load(o, c.fixup, LoadList(to, {})); }), exErrFileCorrupt);
  }
}

TEST_F(spHandleTest, PreSaveAddsTheClassNameToThePoolsTable) {
  spHandle* o = NewObject(HandleTestNodeClass(), from);
  EXPECT_EQ(from->root0.get(), nullptr);
  o->vtbl->PreSave(o);  // the pool's table is made when it has none
  StrTable* table = from->root0;
  ASSERT_NE(table, nullptr);
  strHandle h = table->Ops()->Find(table, "TNode");
  EXPECT_NE(h, 0u);
  o->vtbl->PreSave(o);
  EXPECT_EQ(table->Ops()->Find(table, "TNode"), h);
}

TEST_F(spHandleTest, StringHandlesLoseTheirPoolOnSaveAndGetTheirPoolOnLoad) {
  static spClass* cls = MakeTestClass("TStrings", spHandleClass(), 12, {StringEntry(4), StringEntry(8)});
  spHandle* o = NewObject(cls, to);
  Word(o, 4) = 5u | 3u << 20;
  Word(o, 8) = 0;
  EXPECT_EQ(o->vtbl->Save(o, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(Word(o, 4), 5u);
  o->vtbl->Load(o, -1, nullptr);
  EXPECT_EQ(Word(o, 4), 5u | static_cast<UINT32>(to->poolId) << 20);
  EXPECT_EQ(Word(o, 8), 0u);  // the empty handle stays 0
}

// Camera-like (304 bytes) → CameraEx-like (308) → FollowCam-like (316), each
// with its own Init and Dispose that record their class.
std::vector<int> g_handleCalls;
template <int N>
void RecordInit(spHandle*) {
  g_handleCalls.push_back(N);
}
template <int N>
void RecordDispose(spHandle*) {
  g_handleCalls.push_back(-N);
}
template <int N>
const spHandleMethods* CamMethods() {
  static const spHandleMethods* t = TestMethods([](spHandleMethods& m) {
    m.Init = RecordInit<N>;
    m.Dispose = RecordDispose<N>;
  });
  return t;
}

TEST_F(spHandleTest, ChangeClassKeepsTheCommonPartAndInitsOnlyTheNewClasses) {
  static spClass* cam = MakeTestClass("TCamera", spHandleClass(), 304, {}, CamMethods<1>());
  static spClass* camEx = MakeTestClass("TCameraEx", cam, 308, {}, CamMethods<2>());
  static spClass* follow = MakeTestClass("TFollowCam", camEx, 316, {}, CamMethods<3>());
  spHandle* o = NewObject(cam, from);
  for (UINT32 i = 4; i < 304; i += 4) Word(o, i) = i;
  // The block after the camera held other data before it was freed: growing
  // in place must not show it.
  void* after = from->vtbl->Alloc(from, 64, 0);
  std::memset(after, 0xFF, 64);
  from->vtbl->ReleaseBlock(from, after);

  g_handleCalls.clear();
  spHandle* f = o->vtbl->ChangeClass(o, follow);
  EXPECT_EQ(g_handleCalls, (std::vector<int>{2, 3}));
  EXPECT_EQ(f->GetClass(), follow);
  EXPECT_EQ(f->vtbl.get(), follow->MethodTable());
  EXPECT_EQ(BlockHeader(f)->size, 316u);
  for (UINT32 i = 4; i < 304; i += 4) ASSERT_EQ(Word(f, i), i);
  for (UINT32 i = 304; i < 316; i += 4) EXPECT_EQ(Word(f, i), 0u);

  // Back to the base: the parts below it are disposed, nothing is initialised.
  g_handleCalls.clear();
  spHandle* c = f->vtbl->ChangeClass(f, cam);
  EXPECT_EQ(g_handleCalls, (std::vector<int>{-3, -2}));
  EXPECT_EQ(c->GetClass(), cam);
  EXPECT_EQ(BlockHeader(c)->size, 304u);
  EXPECT_EQ(Word(c, 300), 300u);
}

TEST_F(spHandleTest, DescriptorAccessorsAndHost) {
  spClass* cls = spHandleClass();
  EXPECT_STREQ(cls->className.get(), "spHandle");
  EXPECT_STREQ(cls->superName.get(), "");
  EXPECT_EQ(cls->instanceSize, 4u);
  EXPECT_EQ(*cls->guid.get(),
            (GUID{0x2EF227A0, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}}));
  EXPECT_EQ(cls->MethodTable(), spHandle::Methods());

  spHandle* o = NewObject(ChainClass(), from);
  EXPECT_TRUE(o->IsClass(ChainClass()));
  EXPECT_TRUE(o->IsAFast(spHandleClass()));
  EXPECT_TRUE(o->IsA(spHandleClass()));
  EXPECT_FALSE(o->IsA(HandleTestNodeClass()));
  EXPECT_EQ(o->vtbl->GetSpInstance(o), h.host());
  EXPECT_EQ(o->vtbl->GetPackage(o), nullptr);
  void* out = nullptr;
  EXPECT_EQ(o->vtbl->QueryInterface(o, &IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, o);
  EXPECT_EQ(Refs(o), 2);
}

// Only a block with the engine-object flag has a class: a plain block whose
// allocation tag happens to hold a class's address is of no class (and so
// no Object), while the same block with the flag is.
TEST_F(spHandleTest, APlainBlockIsOfNoClassWhateverItsTag) {
  for (spClass* cls : {ChainClass(), ObjectClass()}) {
    SCOPED_TRACE(cls->className.get());
    auto* block = static_cast<spHandle*>(from->vtbl->Alloc(from, sizeof(Object), LowWord(cls)));
    std::memset(static_cast<void*>(block), 0, sizeof(Object));
    EXPECT_EQ(block->GetClass(), nullptr);
    EXPECT_FALSE(block->IsClass(cls));
    EXPECT_FALSE(block->IsClass(nullptr));
    EXPECT_FALSE(block->IsAFast(cls));
    EXPECT_FALSE(block->IsA(cls));
    EXPECT_FALSE(IsObject(block));
    BlockHeader(block)->flags |= mmfObject;
    EXPECT_EQ(block->GetClass(), cls);
    EXPECT_TRUE(block->IsClass(cls));
    EXPECT_TRUE(block->IsA(cls));
    EXPECT_EQ(IsObject(block), cls == ObjectClass() ? TRUE : FALSE);
  }
}

}  // namespace
