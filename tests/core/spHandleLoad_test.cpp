// The loading rule of pointer words (spHandle::LoadFields) on whole images:
// a saved chain that steps where Save makes none (a temporary field, past
// the instance of a class whose elements hold no pointers, into the middle
// of an element, into a string table) is refused with 12 and leaves nothing
// of its pool behind; pointer words that the chain does not reach load as
// 0. The images of tests/data/core were made by hand with correct
// checksums.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "PoolTestKit.h"
#include "core/files/Package.h"
#include "core/objects/Object.h"
#include "script/scSymbol.h"

namespace loadrule {

typedef std::vector<UINT8> Bytes;

Bytes ReadFixture(const char* name) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../data/core" / name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The class name of each block of an image, in bind order ("" for a plain
// block), read by loading the image.
std::vector<std::string> BlockClasses(PoolHost& h, const Bytes& image) {
  Pool* pool = nullptr;
  uArray* list = nullptr;
  std::vector<std::string> names;
  EXPECT_EQ(h.Load(image, true, &pool, &list), 0);
  if (!pool) return names;
  for (INT32 i = 0; i < list->numElems; ++i) {
    void* block = static_cast<PoolBindEntry*>(uArray::GetElemPtr(list, i))->block.get();
    const mmBlockHeader* b = BlockHeader(block);
    names.push_back((b->flags & mmfObject) ? FromLowWord<spClass>(b->tag)->className.get() : "");
  }
  list->vtbl->Release(list);
  pool->vtbl->Release(pool);
  return names;
}

// A pool with one object of each kind a chain may not wander in: a package
// with its URL block, a plain array of words, a model array with one model
// (and room for one more element), a symbol table with its own string table,
// and the pool's string table.
Bytes KindsImage(PoolHost& saver) {
  Pool* pool = saver.NewPool();
  StrTableOfPool(pool);
  auto* pkg = static_cast<Package*>(NewObject(PackageClass(), pool));
  pkg->url = static_cast<CHAR*>(pool->vtbl->Alloc(pool, 8, FourCC("Str ")));
  std::memcpy(pkg->url.get(), "file:/x", 8);
  uArray* words = NewArray(uArrayClassDesc(), pool, 4, 4, 0);
  const UINT32 w[] = {1, 2, 3};
  words->Ops()->AddElems(words, w, 3, nullptr);
  spClass* models = ModelArrayClassDesc();
  models->vtbl->New(models, pool);
  spHandle* spare = NewObject(ObjectClass(), pool);
  pool->root2 = pool->root2->Ops()->AddModel(pool->root2, NewObject(ObjectClass(), pool));
  pool->root2 = pool->root2->Ops()->AddModel(pool->root2, spare);
  pool->root2->Ops()->RemoveModel(pool->root2, spare);  // its element stays as room
  spClass* symbols = saver.Find("scSymbol");
  symbols->vtbl->New(symbols, pool);
  return SaveBytes(pool);
}

// Each chain steps where Save never makes one; each edit keeps every other
// check of the image satisfied, so the chain is what is refused.
TEST(LoadRule, ChainsThatStepWhereSaveMakesNoneAreRefused) {
  PoolHost saver, h;
  const Bytes image = KindsImage(saver);
  const std::vector<std::string> names = BlockClasses(h, image);
  const std::vector<size_t> at = BlockOffsets(image);
  ASSERT_EQ(names.size(), at.size());
  // Image offsets of a block's header, fixup word and data word, by its
  // class name (the nth of that name).
  auto position = [&](const char* name, int nth = 0) -> UINT32 {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name && nth-- == 0) return static_cast<UINT32>(i);
    ADD_FAILURE() << "no " << name;
    return 0;
  };
  auto fixupAt = [&](UINT32 pos) { return at[pos] + 12; };
  auto dataAt = [&](UINT32 pos, UINT32 offset) { return at[pos] + 20 + offset; };

  const UINT32 pkg = position("Package"), url = position(""), words = position("uArray"),
               models = position("ModelArray"), symbols = position("scSymbol");
  const UINT32 table = WordOf(image, 48) - 1, symbolNames = position("StrTable", 1);
  ASSERT_EQ(table, 0u);                         // root 0 is bound first
  ASSERT_EQ(WordOf(image, fixupAt(pkg)), 48u);  // the URL, the only pointer the package saves
  ASSERT_EQ(WordOf(image, dataAt(pkg, 48)), url << 16);
  ASSERT_EQ(WordOf(image, fixupAt(models)), 12u);  // the model word of element 0
  ASSERT_GE(WordOf(image, at[models] + 4), 12u + 2 * sizeof(PkgModel));
  ASSERT_EQ(WordOf(image, fixupAt(symbols)), 16u);  // its string table
  const UINT32 symbolInstance = h.Find("scSymbol")->instanceSize;
  ASSERT_GT(WordOf(image, at[symbols] + 4), symbolInstance);
  // An empty bucket head of a string table (bucket heads from byte 16): a
  // chain word "position 0, last" that leaves the buffer table valid.
  auto emptyBucket = [&](UINT32 pos) {
    for (UINT32 o = 16;; o += 4)
      if (WordOf(image, dataAt(pos, o)) == 0) return o;
  };

  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
  const Case cases[] = {
      {"onto the package's loaded pool (temporary)",
       [&](Bytes& b) {
         SetWord(b, fixupAt(pkg), 44);
         SetWord(b, dataAt(pkg, 44), url << 16 | 1);
       }},
      {"onto the package's pending request (temporary)",
       [&](Bytes& b) {
         SetWord(b, dataAt(pkg, 48), url << 16 | 2);
         SetWord(b, dataAt(pkg, 56), url << 16);
       }},
      {"past the instance of an array of words", [&](Bytes& b) { SetWord(b, fixupAt(words), 12); }},
      {"from a symbol table's string table field into its records",
       [&](Bytes& b) {
         SetWord(b, dataAt(symbols, 16), (symbolNames << 16) | (symbolInstance - 16) / 4);
         SetWord(b, dataAt(symbols, symbolInstance), url << 16);
       }},
      {"mid-element: a model's reference count", [&](Bytes& b) { SetWord(b, fixupAt(models), 16); }},
      {"from a model word to the next word of its element",
       [&](Bytes& b) { SetWord(b, dataAt(models, 12), WordOf(b, dataAt(models, 12)) | 1); }},
      {"onto the model word of an element not in use",
       [&](Bytes& b) { SetWord(b, dataAt(models, 12), WordOf(b, dataAt(models, 12)) | 3); }},
      {"into the pool's string table", [&](Bytes& b) { SetWord(b, fixupAt(table), emptyBucket(table)); }},
      {"into a symbol table's string table",
       [&](Bytes& b) { SetWord(b, fixupAt(symbolNames), emptyBucket(symbolNames)); }},
  };
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  for (const Case& c : cases) {
    Bytes b = image;
    c.edit(b);
    FixChecksum(b);
    Pool* loaded;
    EXPECT_EQ(h.Load(b, true, &loaded), 12) << c.what;
    EXPECT_EQ(h.LiveBlocks(), blocks) << c.what;
    EXPECT_EQ(h.Pools(), pools) << c.what;
  }
  Pool* loaded;
  ASSERT_EQ(h.Load(image, true, &loaded), 0);  // the image as saved loads
  loaded->vtbl->Release(loaded);
}

// A model word and an ObjArray element that the chain does not reach hold
// 0x41414140 in these images: they load as null, and a lookup over the
// models reads nothing through them.
TEST(LoadRule, ArrayPointersOffTheChainLoadAsNull) {
  PoolHost h;
  const Bytes models = ReadFixture("modelarray_offchain.pool");
  const Bytes objects = ReadFixture("objarray_offchain.pool");
  ASSERT_FALSE(models.empty());
  ASSERT_FALSE(objects.empty());
  const size_t modelArray = BlockOffsets(models)[WordOf(models, 56) - 1];
  const size_t objArray = BlockOffsets(objects)[WordOf(objects, 64) - 1];
  ASSERT_EQ(WordOf(models, modelArray + 20 + 12), 0x41414140u);
  ASSERT_EQ(WordOf(objects, objArray + 20 + 12), 0x41414140u);

  Pool* pool = nullptr;
  ASSERT_EQ(h.Load(models, true, &pool), 0);
  ModelArray* a = pool->root2;
  ASSERT_EQ(a->numElems, 1);
  EXPECT_EQ(a->Model(0)->hModel.word(), 0u);
  EXPECT_EQ(a->Ops()->FindObjectId(a, 7), nullptr);
  pool->vtbl->Release(pool);

  ASSERT_EQ(h.Load(objects, true, &pool), 0);
  auto* o = static_cast<uArray*>(pool->root4.get());
  ASSERT_EQ(o->numElems, 1);
  EXPECT_EQ(*static_cast<UINT32*>(uArray::GetElemPtr(o, 0)), 0u);
  pool->vtbl->Release(pool);
}

// A symbol table's string table whose fixup starts a chain over its bucket
// heads: refused before its buffer table is used, nothing left behind.
TEST(LoadRule, AStringTableWithAChainIsRefused) {
  PoolHost h;
  const Bytes image = ReadFixture("strtable_chain_buckets.pool");
  ASSERT_FALSE(image.empty());
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  Pool* pool = nullptr;
  EXPECT_EQ(h.Load(image, true, &pool), 12);
  EXPECT_EQ(h.Load(image, false, &pool), 12);
  EXPECT_EQ(h.LiveBlocks(), blocks);
  EXPECT_EQ(h.Pools(), pools);
}

}  // namespace loadrule
