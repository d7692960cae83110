// The save's index from block address to bind position: BindListIndex
// answers from it exactly what a search of the list answers (first
// position, -1 for none), only for the list it was built over and only while
// it lives, through nested saves and errors. A pool of many linked objects
// saved with it gives the bytes of the image format block by block, checked
// against an image built here from the live pool without the writer's code.
#include "core/kernel/SaveBindIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "core/PoolTestKit.h"
#include "core/objects/spObjRefTable.h"

namespace {

uArray* WordList(Pool* pool, const std::vector<UINT32>& words) {
  uArray* list = NewArray(uArrayClassDesc(), pool, 4, 4, 0);
  INT32 at;
  if (!words.empty()) list = list->Ops()->AddElems(list, words.data(), static_cast<INT32>(words.size()), &at);
  return list;
}

// What a search of the list answers.
INT32 Searched(const std::vector<UINT32>& words, UINT32 word) {
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] == word) return static_cast<INT32>(i);
  return -1;
}

TEST(SaveBindIndex, AnswersWhatASearchOfTheListAnswers) {
  PoolHost h;
  Pool* pool = h.NewPool();
  std::vector<UINT32> words;
  for (UINT32 i = 0; i < 3000; ++i) words.push_back(0x100000u + i * 24u);
  words.push_back(0x100000u + 24u * 7);  // twice: the first position counts
  words.push_back(0);                    // a null word is a word like any other
  uArray* list = WordList(pool, words);
  std::vector<UINT32> probes = {0, 1, 0x100000u - 24u, 0x100000u + 3000u * 24u, 0x100000u + 12u};
  for (UINT32 i = 0; i < 3000; i += 7) probes.push_back(0x100000u + i * 24u);

  std::vector<INT32> without;
  for (UINT32 w : probes) without.push_back(BindListIndex(list, w));
  for (size_t i = 0; i < probes.size(); ++i) EXPECT_EQ(without[i], Searched(words, probes[i])) << probes[i];
  {
    const SaveBindIndex index(list);
    ASSERT_EQ(SaveBindIndex::For(list), &index);
    for (size_t i = 0; i < probes.size(); ++i) {
      EXPECT_EQ(index.Find(probes[i]), without[i]) << probes[i];
      EXPECT_EQ(BindListIndex(list, probes[i]), without[i]) << probes[i];
    }
    EXPECT_EQ(BindListIndex(list, 0x100000u + 24u * 7), 7);
    EXPECT_EQ(BindListIndex(nullptr, 0x100000u), -1);
  }
  EXPECT_EQ(SaveBindIndex::For(list), nullptr);
}

// Words that lie close together (a pool's blocks) are answered from a table
// by address instead of the hash table: the same answers, for words below,
// between and above the listed ones too.
TEST(SaveBindIndex, CloseWordsAnswerAsTheSearchToo) {
  PoolHost h;
  Pool* pool = h.NewPool();
  std::vector<UINT32> words;
  for (UINT32 i = 0; i < 3000; ++i) words.push_back(0x100000u + ((i * 7u) % 3000u) * 20u + (i % 3u) * 4u);
  words.push_back(words[11]);  // twice: the first position counts
  uArray* list = WordList(pool, words);
  std::vector<UINT32> probes = {0,          4, 0x100000u - 20u, 0x100000u - 4u, 0x100000u + 3000u * 20u + 8u,
                                0xFFFFFFFCu};
  for (UINT32 w = 0x100000u; w < 0x100000u + 3000u * 20u + 12u; w += 4) probes.push_back(w);
  const SaveBindIndex index(list);
  for (UINT32 w : probes) EXPECT_EQ(index.Find(w), Searched(words, w)) << w;
  EXPECT_EQ(BindListIndex(list, words[11]), 11);
}

// An index answers for its own list only, and only while the list holds the
// elements it was built over; other lists are searched. Nested indexes are
// each found for their lists and end in any order.
TEST(SaveBindIndex, AnswersOnlyForItsListWhileItLives) {
  PoolHost h;
  Pool* pool = h.NewPool();
  uArray* a = WordList(pool, {0x2000, 0x3000, 0x4000});
  uArray* b = WordList(pool, {0x4000, 0x2000});
  auto outer = std::make_unique<SaveBindIndex>(a);
  EXPECT_EQ(SaveBindIndex::For(b), nullptr);
  EXPECT_EQ(BindListIndex(b, 0x2000), 1);
  {
    const SaveBindIndex inner(b);
    EXPECT_EQ(SaveBindIndex::For(a), outer.get());
    EXPECT_EQ(SaveBindIndex::For(b), &inner);
    EXPECT_EQ(BindListIndex(a, 0x2000), 0);
    EXPECT_EQ(BindListIndex(b, 0x2000), 1);
    outer.reset();  // the outer one ends first
    EXPECT_EQ(SaveBindIndex::For(a), nullptr);
    EXPECT_EQ(SaveBindIndex::For(b), &inner);
  }
  EXPECT_EQ(SaveBindIndex::For(b), nullptr);

  const SaveBindIndex index(a);
  const UINT32 more = 0x5000;
  INT32 at;
  a = a->Ops()->AddElems(a, &more, 1, &at);  // no longer the list it indexed
  EXPECT_EQ(SaveBindIndex::For(a), nullptr);
  EXPECT_EQ(BindListIndex(a, 0x5000), 3);
}

// An empty list, or one whose elements are not block words, gets no index.
TEST(SaveBindIndex, ListsWithoutBlockWordsAreSearched) {
  PoolHost h;
  Pool* pool = h.NewPool();
  uArray* empty = WordList(pool, {});
  const SaveBindIndex none(empty);
  EXPECT_EQ(SaveBindIndex::For(empty), nullptr);
  EXPECT_EQ(BindListIndex(empty, 0), -1);
  uArray* pairs = NewArray(uArrayClassDesc(), pool, 4, 8, 0);
  const UINT32 pair[2] = {7, 0x2000};
  INT32 at;
  pairs = pairs->Ops()->AddElems(pairs, pair, 1, &at);
  const SaveBindIndex skipped(pairs);
  EXPECT_EQ(SaveBindIndex::For(pairs), nullptr);
}

// FindBindValue keeps its own rule: the value at the key's first position,
// none when values is shorter, whether or not the list has an index.
TEST(SaveBindIndex, FindBindValueKeepsItsRule) {
  PoolHost h;
  Pool* pool = h.NewPool();
  uArray* list = WordList(pool, {0x1000, 0x2000, 0x1000, 0x3000});
  uArray* values = WordList(pool, {0x5000, 0x6000, 0x7000});
  auto check = [&] {
    auto find = [&](UINT32 key) {
      return LowWord(pool->vtbl->FindBindValue(pool, FromLowWord<void>(key), list, values));
    };
    EXPECT_EQ(find(0x1000), 0x5000u);
    EXPECT_EQ(find(0x2000), 0x6000u);
    EXPECT_EQ(find(0x3000), 0u);  // its position has no value
    EXPECT_EQ(find(0x4000), 0u);
    EXPECT_EQ(find(0), 0u);
    EXPECT_EQ(pool->vtbl->FindBindValue(pool, FromLowWord<void>(0x1000), nullptr, values), nullptr);
    EXPECT_EQ(pool->vtbl->FindBindValue(pool, FromLowWord<void>(0x1000), list, nullptr), nullptr);
  };
  check();
  const SaveBindIndex index(list);
  check();
}

// A save that fails, in an object's Save or in the write, leaves no index
// behind (its table is freed with it; the sanitizer builds check the memory).
const spHandleMethods* RaisingSaveMethods() {
  static const spHandleMethods* table = TestMethods([](spHandleMethods& t) {
    t.Save = [](spHandle*, Pool*, uArray*, uArray*) -> INT32 {
      exTHROW(exErrInvalidParam);
      return -1;
    };
  });
  return table;
}
spClass* RaisingClass() {
  static spClass* cls = MakeTestClass("SbRaising", spHandleClass(), 8, {}, RaisingSaveMethods(), spfBuiltin);
  return cls;
}

TEST(SaveBindIndex, AFailingSaveLeavesNoIndex) {
  PoolHost h;
  for (const bool failWrite : {false, true}) {
    Pool* pool = h.NewPool();
    spHandle* node = NewNode(pool, "n", 1);
    Word(node, kNodeOther) = LowWord(NewNode(pool, "m", 2));
    if (!failWrite) NewObject(RaisingClass(), pool);
    uArray* list = NewArray(uArrayClassDesc(), h.host()->pool, 16, 4, 0);
    ByteStream out;
    if (failWrite) out.writeLimit = 10;
    const INT32 code = RaisedCode([&] {
      pool->vtbl->CollectObjects(pool, &list, FALSE);
      pool->vtbl->OrderBinds(pool, list);
      pool->vtbl->SavePool(pool, list, &out);
    });
    EXPECT_EQ(code, failWrite ? 6 : 4);
    EXPECT_EQ(SaveBindIndex::For(list), nullptr);
    list->vtbl->Release(list);
    pool->vtbl->Release(pool);
  }
}

// ---------------------------------------------------------------------------
// The image of a pool built here from the live pool, by the format's rules,
// with none of the writer's code: the blocks in bind order, each pointer a
// position found by searching that order, each saver's rule applied to the
// copy of its object. The magic words are random and taken from the image
// saved; the words that hold run-time values are taken from it too.

// A node with more fields below a superclass: an own pointer, a temporary
// pointer (never saved) and a name, so that chains cross the class chain.
constexpr UINT32 kLinkNext = 24, kLinkTemp = 28, kLinkLabel = 32;
spClass* LinkClass() {
  static spClass* cls =
      MakeTestClass("SbLink", NodeClass(), 36,
                    {PointerEntry(kLinkNext), PointerEntry(kLinkTemp, 0, 0, 1), StringEntry(kLinkLabel)},
                    nullptr, spfBuiltin);
  return cls;
}

UINT32 PaddedTo4(UINT32 n) { return (n + 3u) & ~3u; }

bool ClassIs(spClass* cls, const char* name) { return cls && std::strcmp(cls->className, name) == 0; }

// The live blocks of the pool in bind order: root 0, the other string and
// symbol tables, then every other block in the heap's order.
std::vector<mmBlockHeader*> BindOrder(Pool* pool) {
  std::vector<mmBlockHeader*> first, tables, others;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool) continue;
    spClass* cls = (h->flags & mmfObject) ? FromLowWord<spClass>(h->tag) : nullptr;
    if (BlockData(h) == static_cast<void*>(pool->root0.get()))
      first.push_back(h);
    else if (ClassIs(cls, "StrTable") || ClassIs(cls, "scSymbol") || ClassIs(cls, "Debugcode"))
      tables.push_back(h);
    else
      others.push_back(h);
  }
  first.insert(first.end(), tables.begin(), tables.end());
  first.insert(first.end(), others.begin(), others.end());
  return first;
}

struct ExpectedImage {
  std::vector<UINT8> bytes;
  std::vector<mmBlockHeader*> order;

  INT32 Index(UINT32 word) const {
    for (size_t i = 0; i < order.size(); ++i)
      if (LowWord(BlockData(order[i])) == word) return static_cast<INT32>(i);
    return -1;
  }
  UINT32& At(size_t offset) { return *reinterpret_cast<UINT32*>(bytes.data() + offset); }

  // The pointer chain over the given word offsets of the copy at `data`
  // (visited in the order given): kept words hold index << 16 | the step to
  // the word chained before; the fixup is the last kept offset, or -1.
  INT32 Chain(size_t data, const std::vector<UINT32>& offsets) {
    INT32 fixup = -1;
    for (UINT32 offset : offsets) {
      UINT32& w = At(data + offset);
      const INT32 index = w == 0 ? -1 : Index(w);
      if (index < 0) {
        w = 0;
        continue;
      }
      const UINT32 step = fixup < 0 ? 0u : (static_cast<UINT32>(fixup) - offset) / 4u;
      w = static_cast<UINT32>(index) << 16 | step;
      fixup = static_cast<INT32>(offset);
    }
    return fixup;
  }
};

ExpectedImage BuildExpected(Pool* pool, const std::vector<UINT8>& saved) {
  ExpectedImage e;
  e.order = BindOrder(pool);
  UINT32 blocks = 0;
  for (mmBlockHeader* h : e.order) blocks += 20 + PaddedTo4(h->size);
  e.bytes.assign(68 + blocks, 0);
  auto rootPosition = [&](const void* root) {
    return root ? static_cast<UINT32>(e.Index(LowWord(root)) + 1) : 0u;
  };
  e.At(0) = pool->version;
  e.At(4) = 68 + blocks;
  e.At(12) = 72 + blocks;
  for (size_t runTime : {16, 28, 36, 44}) e.At(runTime) = WordOf(saved, runTime);
  e.At(20) = pool->flags & poolfKept;
  e.At(32) = pool->chunkId;
  e.At(48) = rootPosition(pool->root0.get());
  e.At(52) = rootPosition(pool->root1.get());
  e.At(56) = rootPosition(pool->root2.get());
  e.At(60) = rootPosition(pool->root3.get());
  e.At(64) = rootPosition(pool->root4.get());

  StrTable* names = pool->root0;
  size_t at = 68;
  for (mmBlockHeader* h : e.order) {
    const size_t data = at + 20;
    std::memcpy(e.bytes.data() + at, h, 20 + PaddedTo4(h->size));
    e.At(at) = WordOf(saved, at);  // the random magic
    e.bytes[at + 10] = 0;          // spareWords
    e.bytes[at + 11] = static_cast<UINT8>(h->flags & ~mmfLoading);
    at = data + PaddedTo4(h->size);
    if (!(h->flags & mmfObject)) continue;
    spClass* cls = FromLowWord<spClass>(h->tag);
    e.At(data - 4) = names->Ops()->Find(names, cls->className);
    e.At(data) = 0;
    INT32 fixup;
    if (ClassIs(cls, "ObjArray") || ClassIs(cls, "ModelArray")) {
      // Each element's first word, from the last element to the first.
      auto* a = static_cast<uArray*>(BlockData(h));
      std::vector<UINT32> offsets;
      for (INT32 i = a->numElems - 1; i >= 0; --i) offsets.push_back(uArray::GetElemOffset(a, i));
      fixup = e.Chain(data, offsets);
    } else if (ClassIs(cls, "spObjRefTable")) {
      // Each entry loses its binding; the owners chain, last entry first.
      auto* refs = static_cast<uArray*>(BlockData(h));
      std::vector<UINT32> owners;
      for (INT32 i = refs->numElems - 1; i >= 0; --i) {
        const UINT32 rec = uArray::GetElemOffset(refs, i);
        e.At(data + rec + offsetof(ObjRefRec, itsFlags)) &= orfSaveMask;
        e.At(data + rec + offsetof(ObjRefRec, itsHandle)) = 0;
        e.At(data + rec + offsetof(ObjRefRec, preloadPkg)) = 0;
        owners.push_back(rec + static_cast<UINT32>(offsetof(ObjRefRec, itsOwner)));
      }
      fixup = e.Chain(data, owners);
    } else {
      // The class chain's entries, each class's from its last to its first.
      std::vector<UINT32> pointers;
      for (spClass* c = cls; c; c = c->superClass) {
        for (INT32 i = c->numHandleOffsets - 1; i >= 0; --i) {
          const spHandleOffset entry = c->handleOffsets.get()[i];
          const UINT32 offset = HandleOffsetWord(entry) * 4;
          if (HandleOffsetKind(entry) == hoKindString) e.At(data + offset) &= strIndexMask;
          if (HandleOffsetKind(entry) != hoKindPointer) continue;
          if (entry & hoTemp)
            e.At(data + offset) = 0;
          else
            pointers.push_back(offset);
        }
      }
      fixup = e.Chain(data, pointers);
    }
    e.At(data - 8) = static_cast<UINT32>(fixup);
  }
  UINT32 sum = 0;
  for (size_t i = 0; i < e.bytes.size(); i += 4) sum += e.At(i);
  e.At(8) = sum;
  return e;
}

TEST(SaveBindIndex, ASavedPoolHasTheFormatsBytesBlockByBlock) {
  PoolHost h;
  Pool* other = h.NewPool();
  Pool* pool = BuildSample(h, other);
  // Many links, in an order unlike the blocks': forward, backward, to plain
  // blocks, to the other pool, temporary ones and none.
  std::vector<spHandle*> links;
  for (UINT32 i = 0; i < 600; ++i) {
    spHandle* link = NewObject(LinkClass(), pool);
    Word(link, kNodeName) = AddString(pool, ("link " + std::to_string(i % 50)).c_str());
    Word(link, kLinkLabel) = AddString(pool, i % 3 ? "label" : "");
    Word(link, kNodeValue) = i;
    links.push_back(link);
  }
  std::vector<void*> plain;
  for (UINT32 i = 0; i < 20; ++i) plain.push_back(pool->vtbl->Alloc(pool, 5 + i, kDataTag));
  spHandle* foreign = NewNode(other, "far", 9);
  UINT32 seed = 12345;
  auto next = [&](UINT32 n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (spHandle* link : links) {
    Word(link, kLinkNext) = LowWord(links[next(600)]);
    Word(link, kLinkTemp) = LowWord(links[next(600)]);
    switch (next(4)) {
      case 0:
        Word(link, kNodeOther) = LowWord(plain[next(20)]);
        break;
      case 1:
        Word(link, kNodeOther) = LowWord(foreign);
        break;
      case 2:
        Word(link, kNodeOther) = LowWord(links[next(600)]);
        break;
      default:
        break;
    }
  }
  uArray* arr = NewArray(ObjArrayClassDesc(), pool, 8, 4, 0);
  for (UINT32 i = 0; i < 100; ++i) {
    const UINT32 w = i % 7 == 0 ? 0u : i % 11 == 0 ? LowWord(foreign) : LowWord(links[next(600)]);
    INT32 at;
    arr = arr->Ops()->AddElems(arr, &w, 1, &at);
  }
  for (UINT32 i = 0; i < 30; ++i) pool->root2->Ops()->AddModel(pool->root2, links[i * 7]);
  for (UINT32 i = 0; i < 40; ++i) {
    spObjRefTable* refs = pool->root1;  // moves as it grows
    refs->Ops()->NewRef(refs, i % 5 == 4 ? foreign : links[next(600)], ("ref " + std::to_string(i)).c_str(),
                        NodeClass());
  }

  const std::vector<UINT8> saved = SaveBytes(pool);
  const ExpectedImage expected = BuildExpected(pool, saved);
  ASSERT_EQ(saved.size(), expected.bytes.size());
  for (size_t i = 0; i < saved.size(); i += 4) {
    if (i == 8) continue;
    ASSERT_EQ(WordOf(saved, i), WordOf(expected.bytes, i)) << "offset " << i;
  }
  EXPECT_EQ(WordOf(saved, 8), WordOf(expected.bytes, 8));  // the checksum
  // Every kind of saver took part.
  std::set<std::string> kinds;
  for (mmBlockHeader* b : expected.order)
    kinds.insert((b->flags & mmfObject) ? FromLowWord<spClass>(b->tag)->className.get() : "(block)");
  EXPECT_EQ(kinds, (std::set<std::string>{"(block)", "ModelArray", "ObjArray", "PiNode", "SbLink", "StrTable",
                                          "spObjRefTable", "uArray"}));
}

}  // namespace
