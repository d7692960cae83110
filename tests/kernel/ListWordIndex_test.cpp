// The hash index over a word of a list's elements: it answers what a
// search of the list from the front answers while the list grows, moves,
// has words cleared, is replaced or cut, for its owner only and only while
// it lives. Copying a graph with shared objects and loading an image whose
// objects load others first and free blocks give the same results through
// it as the searches gave.
#include "core/kernel/ListWordIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "core/PoolTestKit.h"

namespace {

// 8-byte elements {a, b}; the index may be over either word.
struct Pair {
  UINT32 a, b;
};

uArray* PairList(Pool* pool, INT32 growth) { return NewArray(uArrayClassDesc(), pool, growth, 8, 0); }

INT32 Searched(uArray* list, UINT32 offset, UINT32 word) {
  for (INT32 i = 0; i < list->numElems; ++i) {
    const auto* p = static_cast<const Pair*>(uArray::GetElemPtr(list, i));
    if ((offset == 0 ? p->a : p->b) == word) return i;
  }
  return -1;
}

TEST(ListWordIndex, AnswersWhatASearchOfTheListAnswers) {
  PoolHost h;
  Pool* pool = h.NewPool();
  for (const UINT32 offset : {0u, 4u}) {
    int owner = 0;
    ptr32<uArray> list = PairList(pool, 3);  // grows often, and moves
    const ListWordIndex index(&owner, &list, offset);
    UINT32 seed = 99;
    auto next = [&](UINT32 n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    auto word = [&] { return 0x10000u + 4u * next(900); };  // repeats often
    for (int step = 0; step < 6000; ++step) {
      switch (next(8)) {
        case 0:
        case 1: {  // append, the list moving as it grows
          const UINT32 w = word();
          Pair p{offset == 0 ? w : 7u, offset == 0 ? 7u : w};
          uArray* before = list;
          uArray* grown = uArray::AddElems(before, &p, 1, nullptr);
          if (grown != before) ListWordIndex::Moved(&owner, before, grown);
          list = grown;
          break;
        }
        case 2:  // a word cleared in place
          if (list->numElems > 0) {
            auto* p = static_cast<Pair*>(uArray::GetElemPtr(list, static_cast<INT32>(next(list->numElems))));
            (offset == 0 ? p->a : p->b) = 0;
          }
          break;
        case 3:  // cut now and then
          if (next(40) == 0) list->Ops()->Truncate(list, list->numElems / 2);
          break;
        default: {
          const UINT32 w = next(10) == 0 ? 0u : word();
          ASSERT_EQ(ListWordIndex::Lookup(&owner, list, offset, w), Searched(list, offset, w))
              << "step " << step << " word " << w;
        }
      }
    }
    // A list put in its place without a word is indexed anew.
    list = PairList(pool, 4);
    const Pair p{0x20000, 0x20000};
    list = uArray::AddElems(list, &p, 1, nullptr);
    EXPECT_EQ(ListWordIndex::Lookup(&owner, list, offset, 0x20000), 0);
    for (UINT32 w = 0x10000; w < 0x10000 + 4 * 900; w += 4)
      ASSERT_EQ(ListWordIndex::Lookup(&owner, list, offset, w), -1);
  }
}

// Words a block header length apart fill the direct table, which grows
// down and up as words arrive; a word far away or between two slots turns
// the index to the hash midway. Every answer is still the search's.
TEST(ListWordIndex, DirectTableAnswersLikeASearchAndFallsBack) {
  PoolHost h;
  Pool* pool = h.NewPool();
  struct Case {
    const char* what;
    UINT32 base;      // the words' lowest
    UINT32 oddEvery;  // one word in this many is odd (0: none)
    UINT32 odd;       // added to such a word
  };
  const Case cases[] = {
      {"close together", 0x40000, 0, 0},
      {"close to address 0", 3 * kBlockHeaderBytes, 0, 0},
      {"one far away now and then", 0x40000, 500, 0x1000000},
      {"one between two slots now and then", 0x40000, 300, 4},
  };
  for (const Case& c : cases) {
    int owner = 0;
    ptr32<uArray> list = PairList(pool, 3);
    const ListWordIndex index(&owner, &list, 0);
    UINT32 seed = 7;
    auto next = [&](UINT32 n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    auto word = [&] {
      const UINT32 w = c.base + kBlockHeaderBytes * next(2000);
      return c.oddEvery && next(c.oddEvery) == 0 ? w + c.odd : w;
    };
    for (int step = 0; step < 8000; ++step) {
      switch (next(8)) {
        case 0:
        case 1: {
          const Pair p{word(), 7u};
          uArray* before = list;
          uArray* grown = uArray::AddElems(before, &p, 1, nullptr);
          if (grown != before) ListWordIndex::Moved(&owner, before, grown);
          list = grown;
          break;
        }
        case 2:
          if (list->numElems > 0)
            static_cast<Pair*>(uArray::GetElemPtr(list, static_cast<INT32>(next(list->numElems))))->a = 0;
          break;
        case 3:
          if (next(60) == 0) list->Ops()->Truncate(list, list->numElems / 2);
          break;
        default: {
          const UINT32 w = next(20) == 0 ? word() + 8 : word();  // some never listed
          ASSERT_EQ(ListWordIndex::Lookup(&owner, list, 0, w), Searched(list, 0, w))
              << c.what << ": step " << step << " word " << w;
        }
      }
    }
    EXPECT_TRUE(ListWordIndex::Indexes(&owner, list, 0)) << c.what;
  }
}

// Other owners, other lists and other words are searched; nested indexes
// are each found for their owner and end in any order.
TEST(ListWordIndex, AnswersOnlyForItsOwnerAndListWhileItLives) {
  PoolHost h;
  Pool* pool = h.NewPool();
  int a = 0, b = 0;
  ptr32<uArray> listA = PairList(pool, 8);
  ptr32<uArray> listB = PairList(pool, 8);
  const Pair pairs[] = {{0x3000, 0x4000}, {0x4000, 0x3000}};
  listA = uArray::AddElems(listA, pairs, 2, nullptr);
  listB = uArray::AddElems(listB, pairs + 1, 1, nullptr);
  auto outer = std::make_unique<ListWordIndex>(&a, &listA, 0);
  EXPECT_TRUE(ListWordIndex::Indexes(&a, listA, 0));
  EXPECT_FALSE(ListWordIndex::Indexes(&a, listA, 4));
  EXPECT_FALSE(ListWordIndex::Indexes(&a, listB, 0));
  EXPECT_FALSE(ListWordIndex::Indexes(&b, listA, 0));
  {
    const ListWordIndex inner(&b, &listB, 4);
    EXPECT_TRUE(ListWordIndex::Indexes(&b, listB, 4));
    EXPECT_EQ(ListWordIndex::Lookup(&a, listA, 0, 0x4000), 1);
    EXPECT_EQ(ListWordIndex::Lookup(&b, listB, 4, 0x3000), 0);
    EXPECT_EQ(ListWordIndex::Lookup(&b, listA, 4, 0x3000), 1);  // not its list: searched
    outer.reset();                                              // the outer one ends first
    EXPECT_FALSE(ListWordIndex::Indexes(&a, listA, 0));
    EXPECT_TRUE(ListWordIndex::Indexes(&b, listB, 4));
  }
  EXPECT_FALSE(ListWordIndex::Indexes(&b, listB, 4));
  EXPECT_EQ(ListWordIndex::Lookup(&a, nullptr, 0, 0x3000), -1);
}

// CopyObject of a graph whose objects are owned more than once copies each
// object once: the copies form the same graph, with the same reference
// counts, as the one source graph.
TEST(ListWordIndex, CopyObjectCopiesASharedGraphOnce) {
  PoolHost h;
  Pool* from = h.NewPool();
  Pool* to = h.NewPool();
  constexpr UINT32 kNodes = 3000;
  std::vector<spHandle*> nodes;
  for (UINT32 i = 0; i < kNodes; ++i) nodes.push_back(NewNode(from, "n", i));
  // Node i owns 2i + 1 and shares 2i + 2; every third node shares 2i + 1
  // instead, which it then owns twice (2i + 2 is then held here alone).
  for (UINT32 i = 0; 2 * i + 2 < kNodes; ++i) {
    Word(nodes[i], kNodeChild) = LowWord(nodes[2 * i + 1]);
    spHandle* shared = nodes[i % 3 == 0 ? 2 * i + 1 : 2 * i + 2];
    if (i % 3 == 0) shared->vtbl->AddRef(shared);
    Word(nodes[i], kNodeShared) = LowWord(shared);
  }
  auto* copy = nodes[0]->vtbl->CopyObject(nodes[0], to, spCOPYOWNED);
  ASSERT_NE(copy, nullptr);
  std::map<spHandle*, spHandle*> copies;
  std::vector<std::pair<spHandle*, spHandle*>> todo = {{nodes[0], copy}};
  while (!todo.empty()) {
    auto [source, made] = todo.back();
    todo.pop_back();
    ASSERT_EQ(BlockHeader(made)->pool.get(), to);
    auto [it, fresh] = copies.emplace(source, made);
    ASSERT_EQ(it->second, made) << "a source copied twice";
    if (!fresh) continue;
    EXPECT_EQ(Word(made, kNodeValue), Word(source, kNodeValue));
    for (const UINT32 field : {kNodeChild, kNodeShared}) {
      if (Word(source, field) == 0) {
        EXPECT_EQ(Word(made, field), 0u);
        continue;
      }
      todo.emplace_back(FromLowWord<spHandle>(Word(source, field)), FromLowWord<spHandle>(Word(made, field)));
    }
  }
  // Every node the root reaches is copied, shared ones among them.
  std::vector<bool> reached(kNodes, false);
  std::vector<UINT32> walk = {0};
  size_t reachable = 0, shared = 0;
  while (!walk.empty()) {
    const UINT32 i = walk.back();
    walk.pop_back();
    if (reached[i]) continue;
    reached[i] = true;
    ++reachable;
    if (Refs(nodes[i]) == 2) ++shared;
    if (2 * i + 2 < kNodes) walk.insert(walk.end(), {2 * i + 1, i % 3 == 0 ? 2 * i + 1 : 2 * i + 2});
  }
  EXPECT_EQ(copies.size(), reachable);
  EXPECT_GT(shared, 50u);
  for (auto [source, made] : copies)
    if (source != nodes[0]) EXPECT_EQ(Refs(made), Refs(source));
}

// An image whose objects load others first (LoadObject) and free plain
// blocks of the image while it binds loads as before: each object loads
// once, a loader's target before the loader, and the freed blocks' entries
// of the bind list are cleared.
std::vector<UINT32>& LoadOrder() {
  static std::vector<UINT32> order;
  return order;
}
const spHandleMethods* LoaderMethods() {
  static const spHandleMethods* table = TestMethods([](spHandleMethods& t) {
    t.Load = [](spHandle* self, INT32 fixup, uArray* list) {
      spHandle::Load(self, fixup, list);
      Pool* pool = BlockHeader(self)->pool;
      if (void* target = FromLowWord<void>(Word(self, 4)))
        pool->vtbl->LoadObject(pool, static_cast<spHandle*>(target), list);
      if (void* block = FromLowWord<void>(Word(self, 8))) {
        Word(self, 8) = 0;
        pool->vtbl->ReleaseBlock(pool, block);
      }
      LoadOrder().push_back(Word(self, 12));
    };
  });
  return table;
}
spClass* LoaderClass() {
  // Word 1 a plain pointer to another loader (loader i to 2i + 1, so that
  // loads nest no deeper than log2 of their count), word 2 an owned plain
  // block, word 3 the loader's number.
  static spClass* cls = MakeTestClass("LwLoader", spHandleClass(), 16, {PointerEntry(4), PointerEntry(8, 1)},
                                      LoaderMethods(), spfBuiltin);
  return cls;
}

TEST(ListWordIndex, LoadingObjectsThatLoadOthersAndFreeBlocks) {
  constexpr UINT32 kLoaders = 2000;
  std::vector<UINT8> image;
  {
    PoolHost saver;
    saver.host()->GetSpClassTable()->Ops()->AddClass(saver.host()->GetSpClassTable(), LoaderClass());
    Pool* pool = saver.NewPool();
    AddString(pool, "x");
    std::vector<spHandle*> loaders;
    for (UINT32 i = 0; i < kLoaders; ++i) {
      loaders.push_back(NewObject(LoaderClass(), pool));
      Word(loaders.back(), 12) = i;
      if (i % 2 == 0) Word(loaders.back(), 8) = LowWord(pool->vtbl->Alloc(pool, 8, kDataTag));
    }
    for (UINT32 i = 0; 2 * i + 1 < kLoaders; ++i)
      if (i % 5 != 4) Word(loaders[i], 4) = LowWord(loaders[2 * i + 1]);
    image = SaveBytes(pool);
  }
  PoolHost h;
  h.host()->GetSpClassTable()->Ops()->AddClass(h.host()->GetSpClassTable(), LoaderClass());
  LoadOrder().clear();
  Pool* loaded;
  uArray* list;
  ASSERT_EQ(h.Load(image, true, &loaded, &list), 0);
  std::vector<INT32> when(kLoaders, -1);
  for (size_t i = 0; i < LoadOrder().size(); ++i) {
    ASSERT_LT(LoadOrder()[i], kLoaders);
    EXPECT_EQ(when[LoadOrder()[i]], -1) << "loaded twice: " << LoadOrder()[i];
    when[LoadOrder()[i]] = static_cast<INT32>(i);
  }
  for (UINT32 i = 0; i < kLoaders; ++i) {
    ASSERT_GE(when[i], 0) << i;
    if (i % 5 != 4 && 2 * i + 1 < kLoaders) EXPECT_LT(when[2 * i + 1], when[i]) << i;
  }
  INT32 cleared = 0, data = 0;
  for (INT32 i = 0; i < list->numElems; ++i) {
    const auto* e = static_cast<const PoolBindEntry*>(uArray::GetElemPtr(list, i));
    if (!e->block) {
      ++cleared;
      EXPECT_EQ(e->fixup, 0);
    } else if (!(BlockHeader(e->block.get())->flags & mmfObject)) {
      ++data;
    }
  }
  EXPECT_EQ(cleared, static_cast<INT32>(kLoaders / 2));
  EXPECT_EQ(data, 0);
  list->vtbl->Release(list);
  loaded->vtbl->Release(loaded);
}

}  // namespace
