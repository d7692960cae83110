// What a loaded pool leaves open to scripts: the data of every block it
// loads, except in an engine object its method word and every pointer field
// its class chain lays out (temporary ones too), and the whole of an object
// of a sealed class; block headers stay closed. Checked word by word on a
// pool loaded from its saved image, for classes whose fields lie near the
// start of the block and one whose pointer field lies far from it.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/kernel/mmScriptWrites.h"
#include "platform/LowMemory.h"

namespace {

// 300 bytes: a pointer at word 2 and one at word 70, a string at word 5.
constexpr UINT32 kFarNear = 8, kFarName = 20, kFarPointer = 280;
spClass* FarClass() {
  static spClass* cls = MakeTestClass(
      "PbFar", spHandleClass(), 300,
      {PointerEntry(kFarNear), StringEntry(kFarName), PointerEntry(kFarPointer)}, nullptr, spfBuiltin);
  return cls;
}

// Below PiNode: a temporary pointer at word 7 (closed like any pointer).
constexpr UINT32 kSubTemp = 28;
spClass* SubNodeClass() {
  static spClass* cls =
      MakeTestClass("PbSubNode", NodeClass(), 36, {PointerEntry(kSubTemp, 0, 0, 1)}, nullptr, spfBuiltin);
  return cls;
}

// Objects of this class are sealed whole.
spClass* SealedClass() {
  static spClass* cls = [] {
    spClass* c = MakeTestClass("PbSealed", spHandleClass(), 16, {PointerEntry(4)}, nullptr, spfBuiltin);
    mmRegisterSealedClass(c);
    return c;
  }();
  return cls;
}

// The words of an object the rules close: the method word and the pointer
// fields of the class and its superclasses.
std::set<UINT32> ClosedWords(spClass* cls) {
  std::set<UINT32> words = {0};
  for (spClass* c = cls; c; c = c->superClass)
    for (INT32 i = 0; i < c->numHandleOffsets; ++i)
      if (HandleOffsetKind(c->handleOffsets.get()[i]) == hoKindPointer)
        words.insert(HandleOffsetWord(c->handleOffsets.get()[i]));
  return words;
}

TEST(PoolScriptBits, ALoadedPoolOpensItsBlocksAndClosesWhatItsObjectsLayOut) {
  PoolHost h;
  spClassTable* t = h.host()->GetSpClassTable();
  for (spClass* c : {FarClass(), SubNodeClass(), SealedClass()}) t->Ops()->AddClass(t, c);
  Pool* pool = h.NewPool();
  // Runs of one class and classes mixed, so that blocks start at every
  // place of the side table's words.
  std::vector<spHandle*> made;
  for (int i = 0; i < 40; ++i) {
    spClass* cls = i % 7 == 3    ? FarClass()
                   : i % 5 == 1  ? SubNodeClass()
                   : i % 11 == 4 ? SealedClass()
                                 : NodeClass();
    spHandle* o = NewObject(cls, pool);
    if (!made.empty())
      Word(o, cls == FarClass() ? kFarPointer : cls == SealedClass() ? 4 : kNodeOther) = LowWord(made.back());
    made.push_back(o);
  }
  for (UINT32 size : {1u, 13u, 64u, 260u}) pool->vtbl->Alloc(pool, size, FourCC("data"));
  const std::vector<UINT8> image = SaveBytes(pool);
  pool->vtbl->Release(pool);

  const UINT8* source = image.data();
  Pool* loaded = nullptr;
  ASSERT_EQ(RaisedCode([&] {
              loaded = h.mm()->vtbl->LoadPool(h.mm(), nullptr, &source, static_cast<UINT32>(image.size()),
                                              nullptr);
            }),
            exErrNone);
  ASSERT_NE(loaded, nullptr);
  int objects = 0, plain = 0, sealed = 0, far = 0;
  mmBlockWalker walk(h.mm()->heap);
  while (mmBlockHeader* b = walk.Next()) {
    if (!b->refCount || b->pool.get() != loaded) continue;
    const UINT8* data = static_cast<const UINT8*>(BlockData(b));
    for (UINT32 at = 0; at < kBlockHeaderBytes; at += 4)
      EXPECT_FALSE(platform::ScriptBitAt(reinterpret_cast<const UINT8*>(b) + at)) << "header word " << at / 4;
    spClass* cls = (b->flags & mmfObject) ? FromLowWord<spClass>(b->tag) : nullptr;
    const std::set<UINT32> closed = cls ? ClosedWords(cls) : std::set<UINT32>{};
    const bool whole = cls == SealedClass();
    (cls ? (whole ? sealed : cls == FarClass() ? far : objects) : plain) += 1;
    for (UINT32 word = 0; word < Pad4(b->size) / 4; ++word)
      EXPECT_EQ(platform::ScriptBitAt(data + 4 * word), !whole && !closed.count(word))
          << (cls ? cls->className.get() : "plain block") << " of " << b->size << " bytes, word " << word;
  }
  EXPECT_EQ(sealed, 3);
  EXPECT_EQ(far, 6);
  EXPECT_GE(objects, 31);  // the nodes and the string table
  EXPECT_GE(plain, 4);     // the data blocks (and any of the string table)
  loaded->vtbl->Release(loaded);
}

}  // namespace
