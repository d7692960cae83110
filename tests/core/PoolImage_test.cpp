// Pool images: a pool saved to a file and loaded in a fresh host compares
// field by field; the bytes of a pool holding only its string table against
// the format table; every single-bit flip refused; an image stored with the 4
// bytes other writers put after it (and the hand-typed one of
// tests/data/core) loading as it does alone; made-up images whose sizes,
// positions, counts or chains lie refused before they are used, with nothing
// of the pool left behind; the bind order; marking; the old sprite class
// name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/PoolTestKit.h"
#include "core/files/fiFile.h"
#include "platform/Paths.h"
#include "support/EngineProbes.h"
#include "support/HexBytes.h"

namespace {

namespace fs = std::filesystem;

spHandle* At(spHandle* object, UINT32 offset) { return FromLowWord<spHandle>(Word(object, offset)); }

std::string NameOf(spHandle* node) {
  CHAR text[64];
  PoolStringText(BlockHeader(node)->pool, Word(node, kNodeName), text, sizeof text);
  return text;
}

// The live objects of a pool whose class has this name.
std::vector<spHandle*> ObjectsOf(Pool* pool, const char* className) {
  std::vector<spHandle*> found;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    spClass* cls = (h->refCount && (h->flags & mmfObject)) ? FromLowWord<spClass>(h->tag) : nullptr;
    if (cls && h->pool.get() == pool && std::strcmp(cls->className, className) == 0)
      found.push_back(static_cast<spHandle*>(BlockData(h)));
  }
  return found;
}

TEST(PoolImage, SavedToAFileLoadsInAFreshHostFieldByField) {
  auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path file = fs::temp_directory_path() / ("poolimage-" + std::to_string(tick) + ".pool");
  const std::string path = platform::EnginePath(file.c_str());
  UINT32 saved = 0;
  {
    PoolHost h;
    Pool* other = h.NewPool();
    Pool* pool = BuildSample(h, other);
    fiFile* out = h.fi()->Ops()->OpenFile(h.fi(), path.c_str(), fiModeWrite, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(RaisedCode([&] { saved = pool->vtbl->WriteToStream(pool, out, nullptr); }), exErrNone);
    out->vtbl->Release(out);
    EXPECT_EQ(saved, pool->totalSize);
  }
  EXPECT_EQ(fs::file_size(file), saved);

  PoolHost h;
  fiFile* in = h.fi()->Ops()->OpenFile(h.fi(), path.c_str(), fiModeRead, 0);
  ASSERT_NE(in, nullptr);
  Pool* pool = nullptr;
  uArray* list = nullptr;
  EXPECT_EQ(RaisedCode([&] { pool = h.mm()->vtbl->LoadPool(h.mm(), in, nullptr, 0, &list); }), exErrNone);
  in->vtbl->Release(in);
  fs::remove(file);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->refCount, 1u);
  EXPECT_EQ(pool->imageSize, 0u);
  EXPECT_EQ(pool->bindList.get(), nullptr);
  EXPECT_EQ(h.mm()->poolTable.get()[pool->poolId].get(), pool);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->numElems, 9);  // table, 3 nodes, 2 arrays, data, models, references
  EXPECT_EQ(BlockHeader(list)->pool.get(), h.host()->pool.get());

  ASSERT_NE(pool->root2.get(), nullptr);
  ASSERT_EQ(pool->root2->numElems, 1);
  spHandle* first = pool->root2->Model(0)->hModel;
  ASSERT_NE(first, nullptr);
  spHandle* second = At(first, kNodeChild);
  spHandle* third = At(first, kNodeShared);
  ASSERT_TRUE(second && third);
  EXPECT_EQ(first->GetClass(), NodeClass());
  EXPECT_EQ(first->vtbl.get(), NodeClass()->MethodTable());
  EXPECT_EQ(NameOf(first), "first");
  EXPECT_EQ(NameOf(second), "second");
  EXPECT_EQ(NameOf(third), "third");
  EXPECT_EQ(Word(first, kNodeName) >> strPoolShift, static_cast<UINT32>(pool->poolId));
  EXPECT_EQ(Word(first, kNodeValue), 101u);
  EXPECT_EQ(Word(second, kNodeValue), 102u);
  EXPECT_EQ(Word(third, kNodeValue), 103u);
  EXPECT_EQ(Word(first, kNodeOther), 0u);  // the node of the other pool
  EXPECT_EQ(At(second, kNodeOther), first);
  EXPECT_EQ(Word(second, kNodeChild), 0u);
  EXPECT_EQ(Refs(first), 1);
  EXPECT_EQ(Refs(third), 2);
  for (spHandle* o : {first, second, third}) {
    EXPECT_EQ(OwnerOf(o), pool);
    EXPECT_EQ(BlockHeader(o)->flags & (mmfLoading | mmfObject), mmfObject);
  }

  std::vector<spHandle*> arrays = ObjectsOf(pool, "ObjArray");
  ASSERT_EQ(arrays.size(), 1u);
  auto* arr = static_cast<uArray*>(arrays[0]);
  ASSERT_EQ(arr->numElems, 5);
  const UINT32 expected[] = {LowWord(first), LowWord(second), LowWord(third), 0, 0};
  for (INT32 i = 0; i < 5; ++i)
    EXPECT_EQ(*static_cast<UINT32*>(uArray::GetElemPtr(arr, i)), expected[i]) << i;
  std::vector<spHandle*> ints = ObjectsOf(pool, "uArray");
  ASSERT_EQ(ints.size(), 1u);
  auto* words = static_cast<uArray*>(ints[0]);
  ASSERT_EQ(words->numElems, 3);
  EXPECT_EQ(*static_cast<UINT32*>(uArray::GetElemPtr(words, 2)), 3u);

  ASSERT_NE(pool->root4.get(), nullptr);
  EXPECT_EQ(BlockHeader(pool->root4)->tag, kDataTag);
  EXPECT_EQ(BlockHeader(pool->root4)->flags & mmfObject, 0);
  EXPECT_EQ(std::memcmp(pool->root4.get(), kDataText, sizeof(kDataText) - 1), 0);
  ASSERT_NE(pool->root1.get(), nullptr);
  EXPECT_STREQ(static_cast<spHandle*>(static_cast<void*>(pool->root1.get()))->GetClass()->className.get(),
               "spObjRefTable");
  EXPECT_EQ(pool->root3.get(), nullptr);
  EXPECT_EQ(BlockHeader(pool->root0)->flags & mmfLoading, 0);

  list->vtbl->Release(list);
  const INT32 before = h.LiveBlocks();
  pool->vtbl->Release(pool);
  EXPECT_EQ(h.LiveBlocks(), before - 10);  // the 9 blocks and the record
}

// The image of a pool whose only block is its string table, against the
// format table: the header words, root 0 = 1, one block, its data.
TEST(PoolImage, StringTableOnlyImageHasTheFormatsBytes) {
  PoolHost h;
  Pool* pool = h.NewPool();
  spClass* cls = StrTableClassDesc();
  cls->vtbl->New(cls, pool);
  const std::vector<UINT8> b = SaveBytes(pool);
  StrTable* table = pool->root0;
  const UINT32 tableSize = BlockHeader(table)->size;
  ASSERT_EQ(tableSize, kStrTableBlock);
  const UINT32 padded = (tableSize + 3u) & ~3u;
  ASSERT_EQ(b.size(), 68u + 20u + padded);
  struct Field {
    size_t offset;
    UINT32 value;
  };
  const Field header[] = {
      // offset value
      {0, 224},                // version
      {4, 68 + 20 + padded},   // totalSize
      {8, ImageChecksum(b)},   // checksum
      {12, 72 + 20 + padded},  // 72 + the blocks
      {20, 0},                 // flags & 0x10
      {24, 0},                 // pool id
      {32, 0},                 // chunk id
      {40, 0},                 // file
      {48, 1},                 // root 0
      {52, 0},
      {56, 0},
      {60, 0},
      {64, 0},                                           // roots 1 to 4
      {68 + 4, tableSize},                               // block size
      {68 + 12, 0xFFFFFFFFu},                            // fixup: no pointer fields
      {68 + 16, table->Ops()->Find(table, "StrTable")},  // the class name's handle
      {68 + 20, 0},                                      // the method table word
  };
  for (const Field& f : header) EXPECT_EQ(WordOf(b, f.offset), f.value) << "offset " << f.offset;
  EXPECT_EQ(WordOf(b, 68 + 8), 1u | mmfObject << 24);  // refCount 1, spareWords 0, flags 0x01
  EXPECT_EQ(std::memcmp(b.data() + 68 + 24, reinterpret_cast<UINT8*>(table) + 4, tableSize - 4), 0);
}

// Every single-bit flip is refused with 12: header first over every bit but
// the totalSize word (a larger size reads past the stream's end: 7), whole
// over every bit but the version word (read whole, a bad version is 7).
TEST(PoolImage, EverySingleBitFlipIsRefused) {
  PoolHost h;
  Pool* pool = h.NewPool();
  spHandle* node = NewNode(pool, "n", 7);
  Word(node, kNodeOther) = LowWord(NewNode(pool, "m", 8));
  const std::vector<UINT8> image = SaveBytes(pool);
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  for (bool headerFirst : {true, false}) {
    const size_t skip = headerFirst ? 4 : 0;
    for (size_t bit = 0; bit < image.size() * 8; ++bit) {
      if (bit / 32 * 4 == skip) continue;
      std::vector<UINT8> b = image;
      b[bit / 8] ^= static_cast<UINT8>(1u << (bit % 8));
      Pool* loaded;
      ASSERT_EQ(h.Load(b, headerFirst, &loaded), 12) << "bit " << bit << (headerFirst ? " header first" : "");
    }
  }
  EXPECT_EQ(h.LiveBlocks(), blocks);
  EXPECT_EQ(h.Pools(), pools);
}

TEST(PoolImage, VersionsOutsideTheFormatsAreRefused) {
  PoolHost h;
  Pool* pool = h.NewPool();
  NewNode(pool, "n", 1);
  const std::vector<UINT8> image = SaveBytes(pool);
  struct Case {
    UINT32 version;
    bool headerFirst;
    INT32 code;
  };
  const Case cases[] = {
      // version header first  code
      {220, true, exErrFileCorrupt}, {225, true, exErrFileCorrupt},
      {220, false, exErrReadFailed},  // read whole, a bad version is a failed read
      {221, true, exErrNone},        {224, false, exErrNone},
  };
  for (const Case& c : cases) {
    std::vector<UINT8> b = image;
    SetWord(b, 0, c.version);
    FixChecksum(b);
    Pool* loaded;
    EXPECT_EQ(h.Load(b, c.headerFirst, &loaded), c.code) << c.version;
    EXPECT_EQ(loaded != nullptr, c.code == exErrNone);
    if (loaded) loaded->vtbl->Release(loaded);
  }
}

// An image keeps only flag 0x10 and no file: one claiming to be unloading
// (which skips clearing other pools' pointers into it) or to belong to a
// package file is not believed. The chunk id stays.
TEST(PoolImage, AnImageKeepsOnlyItsKeptFlagAndNoFile) {
  PoolHost h;
  Pool* pool = h.NewPool();
  NewNode(pool, "n", 1);
  std::vector<UINT8> b = SaveBytes(pool);
  SetWord(b, 20, 0xFFu);      // flags
  SetWord(b, 32, 77);         // chunk id
  SetWord(b, 40, 0x123450u);  // file
  FixChecksum(b);
  Pool* loaded;
  ASSERT_EQ(h.Load(b, true, &loaded), 0);
  EXPECT_EQ(loaded->flags, static_cast<UINT32>(poolfKept));
  EXPECT_EQ(loaded->file.get(), nullptr);
  EXPECT_EQ(loaded->chunkId, 77u);
  loaded->vtbl->Release(loaded);
}

// Without a stream the image is taken from a buffer, which advances past it
// in both forms; a buffer that ends early is a short read only with a stream.
TEST(PoolImage, LoadsFromABufferAdvancingIt) {
  PoolHost h;
  Pool* pool = h.NewPool();
  NewNode(pool, "n", 1);
  std::vector<UINT8> bytes = SaveBytes(pool);
  bytes.push_back(0xEE);  // what follows the image in the buffer
  for (bool headerFirst : {true, false}) {
    const UINT8* source = bytes.data();
    Pool* loaded = nullptr;
    const UINT32 size = headerFirst ? 0 : static_cast<UINT32>(bytes.size() - 1);
    ASSERT_EQ(RaisedCode([&] { loaded = h.mm()->vtbl->LoadPool(h.mm(), nullptr, &source, size, nullptr); }),
              exErrNone);
    EXPECT_EQ(source, bytes.data() + bytes.size() - 1);
    EXPECT_EQ(BlocksOf(loaded), 2);
    loaded->vtbl->Release(loaded);
  }
  Pool* loaded;
  std::vector<UINT8> cut(bytes.begin(), bytes.begin() + 40);
  EXPECT_EQ(h.Load(cut, true, &loaded), 7);
}

// Stored images carry 4 bytes after their end (writers of the format write
// totalSize + 4 bytes). The same image alone and followed by 4 bytes,
// whatever they hold, loads to the same objects in both forms, from a
// stream and from a buffer (which advances past what it was told to take);
// the pool's blocks tile the heap as they should and leave with the pool.
// Given 8 bytes after it the known-size form refuses the image (12) and
// leaves nothing; header first the image is all that is read.
TEST(PoolImage, AStoredImageMayCarryFourBytesAfterIt) {
  std::vector<UINT8> image;
  {
    PoolHost saver;
    image = SaveBytes(BuildSample(saver, saver.NewPool()));
  }
  PoolHost h;
  Pool* alone;
  ASSERT_EQ(h.Load(image, true, &alone), 0);
  const std::vector<std::string> expected = Describe(alone);
  alone->vtbl->Release(alone);
  ASSERT_EQ(expected.size(), 9u);

  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  typedef std::vector<UINT8> Tail;
  const Tail tails[] = {{}, {0, 0, 0, 0}, {0xAF, 0xDE, 0xAF, 0xDE}, {0xFF, 0xFF, 0xFF, 0xFF}};
  for (const Tail& tail : tails) {
    std::vector<UINT8> b = image;
    b.insert(b.end(), tail.begin(), tail.end());
    for (bool headerFirst : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << tail.size() << " bytes after, " << (headerFirst ? "header first" : "whole")
                   << ", trailing " << (tail.empty() ? 0 : tail[0]));
      Pool* loaded;
      ASSERT_EQ(h.Load(b, headerFirst, &loaded), 0);
      EXPECT_EQ(loaded->refCount, 1u);
      EXPECT_EQ(loaded->totalSize, image.size());
      EXPECT_EQ(Describe(loaded), expected);
      EXPECT_EQ(RaisedCode([&] { h.LiveBlocks(); }),
                exErrNone);  // the walk finds every block where it should
      loaded->vtbl->Release(loaded);
      EXPECT_EQ(h.LiveBlocks(), blocks);
      EXPECT_EQ(h.Pools(), pools);

      const UINT8* source = b.data();
      const UINT32 size = headerFirst ? 0 : static_cast<UINT32>(b.size());
      ASSERT_EQ(RaisedCode([&] { loaded = h.mm()->vtbl->LoadPool(h.mm(), nullptr, &source, size, nullptr); }),
                exErrNone);
      EXPECT_EQ(source, b.data() + (headerFirst ? image.size() : b.size()));
      EXPECT_EQ(Describe(loaded), expected);
      loaded->vtbl->Release(loaded);
    }
  }

  for (const Tail& tail : {Tail(8, 0), Tail(8, 0xAF)}) {
    std::vector<UINT8> b = image;
    b.insert(b.end(), tail.begin(), tail.end());
    Pool* loaded;
    EXPECT_EQ(h.Load(b, false, &loaded), 12) << static_cast<int>(tail[0]);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(h.LiveBlocks(), blocks);
    EXPECT_EQ(h.Pools(), pools);
    ByteStream in(b);
    ASSERT_EQ(RaisedCode([&] { loaded = h.mm()->vtbl->LoadPool(h.mm(), &in, nullptr, 0, nullptr); }),
              exErrNone);
    EXPECT_EQ(in.position, image.size());
    loaded->vtbl->Release(loaded);
  }
}

// The image that tests/data/core/trailing.pool.hex types by hand from the
// byte tables (one string-table block, file length totalSize + 4) loads in
// both forms, with its 4 trailing bytes and without them, to the same pool:
// root 0 a StrTable holding its class name at handle 20. The known-size
// form refuses it with 8 bytes after it, or with 4 of the image cut off.
TEST(PoolImage, TheHandTypedImageLoadsWithAndWithoutItsTrailingBytes) {
  std::vector<UINT8> file;
  ASSERT_TRUE(
      ReadHexBytes((fs::path(__FILE__).parent_path() / "../data/core/trailing.pool.hex").string(), &file));
  ASSERT_EQ(file.size(), 200u);
  ASSERT_EQ(WordOf(file, 4), 196u);
  const std::vector<UINT8> image(file.begin(), file.end() - 4);
  EXPECT_EQ(WordOf(file, 8), ImageChecksum(image));  // summed over the image alone

  PoolHost h;
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  for (const std::vector<UINT8>* b : {&std::as_const(file), &image}) {
    for (bool headerFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << b->size() << " bytes, " << (headerFirst ? "header first" : "whole"));
      Pool* loaded;
      ASSERT_EQ(h.Load(*b, headerFirst, &loaded), 0);
      EXPECT_EQ(BlocksOf(loaded), 1);
      StrTable* table = loaded->root0;
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(static_cast<spHandle*>(static_cast<void*>(table))->GetClass(), StrTableClassDesc());
      EXPECT_EQ(BlockHeader(table)->size, 108u);
      EXPECT_EQ(table->Ops()->Find(table, "StrTable"),
                static_cast<UINT32>(loaded->poolId) << strPoolShift | 20u);
      for (auto root :
           {loaded->root1.word(), loaded->root2.word(), loaded->root3.word(), loaded->root4.word()})
        EXPECT_EQ(root, 0u);
      loaded->vtbl->Release(loaded);
      EXPECT_EQ(h.LiveBlocks(), blocks);
      EXPECT_EQ(h.Pools(), pools);
    }
  }
  std::vector<UINT8> longer = file;
  longer.insert(longer.end(), {0xAF, 0xDE, 0xAF, 0xDE});
  const std::vector<UINT8> shorter(file.begin(), file.end() - 8);
  for (const std::vector<UINT8>* b : {&std::as_const(longer), &shorter}) {
    Pool* loaded;
    EXPECT_EQ(h.Load(*b, false, &loaded), 12) << b->size() << " bytes";
    EXPECT_EQ(h.LiveBlocks(), blocks);
  }
}

// Made-up images with a correct checksum: each lie is refused with its code
// and leaves no block and no pool behind, whether it is met before the image
// is split into blocks or after (a chain is followed when its object loads).
TEST(PoolImage, MadeUpImagesAreRefusedAndLeaveNothing) {
  std::vector<UINT8> image, ghost;
  {
    PoolHost saver(true);
    Pool* pool = saver.NewPool();
    spHandle* node = NewNode(pool, "n", 1);
    Word(node, kNodeOther) = LowWord(NewNode(pool, "m", 2));
    image = SaveBytes(pool);
    Pool* ghostPool = saver.NewPool();
    NewObject(GhostClass(), ghostPool);
    ghost = SaveBytes(ghostPool);
  }
  // Blocks: the string table, then the two nodes; `chained` is the node whose
  // fixup starts a pointer chain, `last` the block at the image's end.
  const std::vector<size_t> at = BlockOffsets(image);
  ASSERT_EQ(at.size(), 3u);
  const size_t chained = WordOf(image, at[1] + 12) != 0xFFFFFFFFu ? at[1] : at[2];
  const size_t last = at[2];
  ASSERT_EQ(WordOf(image, last + 4), 24u);

  typedef std::vector<UINT8> Bytes;
  struct Case {
    const char* what;
    bool headerFirst;
    std::function<void(Bytes&)> edit;
    size_t trail = 0;  // bytes at the end left out of the checksum
  };
  const Case cases[] = {
      {"totalSize below the header", true, [](Bytes& b) { SetWord(b, 4, 4); }},
      {"totalSize whose + 4 wraps", true, [](Bytes& b) { SetWord(b, 4, 0xFFFFFFFCu); }},
      {"totalSize not a multiple of 4", true, [](Bytes& b) { SetWord(b, 4, WordOf(b, 4) - 2); }},
      {"totalSize other than the size read", false, [](Bytes& b) { SetWord(b, 4, WordOf(b, 4) + 4); }},
      {"totalSize 8 short of the size read", false, [](Bytes& b) { SetWord(b, 4, WordOf(b, 4) - 8); }},
      {"the last block's last word taken for trailing bytes", false,
       [](Bytes& b) { SetWord(b, 4, WordOf(b, 4) - 4); }, 4},
      {"a block running past the end", true, [&](Bytes& b) { SetWord(b, last + 4, 32); }},
      {"a block size near 2^32", true, [&](Bytes& b) { SetWord(b, at[1] + 4, 0xFFFFFFFEu); }},
      {"blocks that do not tile the image", true, [&](Bytes& b) { SetWord(b, last + 4, 20); }},
      {"a block with count 0", true, [&](Bytes& b) { b[at[1] + 8] = b[at[1] + 9] = 0; }},
      {"root 0 beyond the blocks", true, [](Bytes& b) { SetWord(b, 48, 4); }},
      {"root 4 beyond the blocks", true, [](Bytes& b) { SetWord(b, 64, 9); }},
      {"root 0 naming a plain block", true, [&](Bytes& b) { b[at[0] + 11] = 0; }},
      {"root 0 naming a node", true, [](Bytes& b) { SetWord(b, 48, 2); }},
      {"root 2 naming a node", true, [](Bytes& b) { SetWord(b, 56, 2); }},
      {"an object one word short of its class", true,
       [&](Bytes& b) {
         SetWord(b, last + 4, 20);
         b.resize(b.size() - 4);
         SetWord(b, 4, static_cast<UINT32>(b.size()));
       }},
      {"a chain leaving its object", true, [&](Bytes& b) { SetWord(b, chained + 12, 400); }},
      {"a chain on the method word", true, [&](Bytes& b) { SetWord(b, chained + 12, 0); }},
      {"a chain link leaving its object", true,
       [&](Bytes& b) { SetWord(b, chained + 20 + kNodeOther, 0x100); }},
  };
  PoolHost h;
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  for (const Case& c : cases) {
    Bytes b = image;
    c.edit(b);
    SetWord(b, 8, ImageChecksum(Bytes(b.begin(), b.end() - static_cast<std::ptrdiff_t>(c.trail))));
    Pool* loaded;
    EXPECT_EQ(h.Load(b, c.headerFirst, &loaded), 12) << c.what;
    EXPECT_EQ(loaded, nullptr) << c.what;
    EXPECT_EQ(h.LiveBlocks(), blocks) << c.what;
    EXPECT_EQ(h.Pools(), pools) << c.what;
  }
  // Class is missing, with its name as the message (read inside the frame:
  // the message goes when the last frame pops).
  auto [code, message] = RaisedWithMessage([&] {
    ByteStream in(ghost);
    h.mm()->vtbl->LoadPool(h.mm(), &in, nullptr, 0, nullptr);
  });
  EXPECT_EQ(code, exErrClassMissing);
  EXPECT_EQ(message, "PiGhost");
  Pool* loaded;
  EXPECT_EQ(h.LiveBlocks(), blocks);
  EXPECT_EQ(h.Pools(), pools);
  ASSERT_EQ(h.Load(image, true, &loaded), 0);  // the unedited image loads
  loaded->vtbl->Release(loaded);
}

// A load that fails while objects load frees the blocks that the objects
// loaded before (and the failing one) made in the pool.
TEST(PoolImage, AFailingLoadFreesWhatLoadingObjectsMade) {
  // A maker allocates a block in its pool when it loads, then raises 12
  // when its word 1 is set.
  static const spHandleMethods* methods = TestMethods([](spHandleMethods& t) {
    t.Load = [](spHandle* self, INT32 fixup, uArray* list) {
      Pool* pool = BlockHeader(self)->pool;
      pool->vtbl->Alloc(pool, 100, FourCC("made"));
      if (Word(self, 4) != 0) {
        exTHROW(exErrFileCorrupt);
        return;
      }
      spHandle::Load(self, fixup, list);
    };
  });
  static spClass* maker = MakeTestClass("PiMaker", spHandleClass(), 8, {}, methods, spfBuiltin);
  std::vector<UINT8> image;
  {
    PoolHost saver;
    saver.host()->GetSpClassTable()->Ops()->AddClass(saver.host()->GetSpClassTable(), maker);
    Pool* pool = saver.NewPool();
    NewNode(pool, "n", 1);
    for (int i = 0; i < 3; ++i) NewObject(maker, pool);
    image = SaveBytes(pool);
  }
  PoolHost h;
  h.host()->GetSpClassTable()->Ops()->AddClass(h.host()->GetSpClassTable(), maker);
  const INT32 blocks = h.LiveBlocks();
  std::vector<UINT8> b = image;
  size_t makers = 0;
  for (size_t o : BlockOffsets(b))
    if (WordOf(b, o + 4) == 8 && ++makers == 2) SetWord(b, o + 24, 1);  // the second maker fails
  ASSERT_EQ(makers, 3u);
  FixChecksum(b);
  Pool* loaded;
  EXPECT_EQ(h.Load(b, true, &loaded), 12);
  EXPECT_EQ(h.LiveBlocks(), blocks);
  ASSERT_EQ(h.Load(image, true, &loaded), 0);
  EXPECT_EQ(BlocksOf(loaded), 5 + 3);  // the image's blocks and what the makers made
  loaded->vtbl->Release(loaded);
}

TEST(PoolImage, AnImageNamingSpriteBindsToMdSprite) {
  std::vector<UINT8> image;
  {
    PoolHost saver(true);
    Pool* pool = saver.NewPool();
    NewObject(OldSpriteClass(), pool);
    image = SaveBytes(pool);
  }
  PoolHost h;
  ASSERT_EQ(h.Find("Sprite"), nullptr);
  Pool* loaded;
  uArray* list;
  ASSERT_EQ(h.Load(image, true, &loaded, &list), 0);
  ASSERT_EQ(list->numElems, 2);
  auto* sprite =
      static_cast<spHandle*>(static_cast<PoolBindEntry*>(uArray::GetElemPtr(list, 1))->block.get());
  EXPECT_EQ(sprite->GetClass(), h.Find("mdSprite"));
  EXPECT_EQ(sprite->vtbl.get(), h.Find("mdSprite")->MethodTable());
  list->vtbl->Release(list);
  loaded->vtbl->Release(loaded);
}

// The bind order: root 0; the other string tables, symbol tables and debug
// objects as they stand; script class code objects with a class record,
// each class's code before its subclasses'; those without one; the rest.
TEST(PoolImage, OrderBindsPutsSuperclassesCodeFirst) {
  PoolHost h;
  Pool* pool = h.NewPool();
  spClass* strings = StrTableClassDesc();
  strings->vtbl->New(strings, pool);
  auto code = [&](spClass* record) {
    spHandle* o = NewObject(h.Find("Bytecode"), pool);
    BlockHeader(o)->flags |= mmfClassCode;
    Word(o, 20) = LowWord(record);
    if (record) record->byteCode = o;
    return o;
  };
  auto scriptClass = [](const char* name, spClass* super) {
    spClass* c = spClass::Create(spHandle::Methods(), name, super->className, 92, nullptr);
    c->superClass = super;
    return c;
  };
  static spClass* a = scriptClass("PiScriptA", spHandleClass());
  static spClass* b = scriptClass("PiScriptB", a);
  static spClass* c = scriptClass("PiScriptC", b);
  static spClass* d = scriptClass("PiScriptD", spHandleClass());
  spHandle* node = NewNode(pool, "n", 1);
  spHandle* codeC = code(c);
  spHandle* unbound = code(nullptr);
  spHandle* codeB = code(b);
  spHandle* codeD = code(d);
  StrTable* root0 = pool->root0;
  spHandle* extraTable = NewObject(strings, pool);  // New makes it root 0: it is not
  pool->root0 = root0;
  spHandle* codeA = code(a);
  void* plain = pool->vtbl->Alloc(pool, 8, kDataTag);
  spHandle* debug = NewObject(h.Find("Debugcode"), pool);
  const std::vector<void*> given = {node,  codeC,      unbound, codeB, pool->root0.get(),
                                    codeD, extraTable, codeA,   plain, debug};
  uArray* list = NewArray(uArrayClassDesc(), pool, 16, 4, 0);
  INT32 at;
  for (void* p : given) {
    UINT32 w = LowWord(p);
    list = list->Ops()->AddElems(list, &w, 1, &at);
  }
  pool->vtbl->OrderBinds(pool, list);
  const std::vector<void*> expected = {pool->root0.get(), extraTable, debug, codeA, codeB, codeD, codeC,
                                       unbound,           node,       plain};
  ASSERT_EQ(list->numElems, static_cast<INT32>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(*static_cast<UINT32*>(uArray::GetElemPtr(list, static_cast<INT32>(i))), LowWord(expected[i]))
        << i;
}

// Marking sets flag 0x02 on what the pool's objects point at and on the
// roots; collecting only marked blocks leaves the others out of the image.
TEST(PoolImage, OnlyMarkedBlocksAreWritten) {
  PoolHost h;
  Pool* pool = h.NewPool();
  spHandle* kept = NewNode(pool, "kept", 1);
  spHandle* pointed = NewNode(pool, "pointed", 2);
  Word(kept, kNodeChild) = LowWord(pointed);
  spClass* models = ModelArrayClassDesc();
  models->vtbl->New(models, pool);
  pool->root2->Ops()->AddModel(pool->root2, kept);
  void* loose = pool->vtbl->Alloc(pool, 8, kDataTag);
  MarkArgs args{mtMarkAll, FALSE};
  ByteStream out;
  UINT32 saved = 0;
  ASSERT_EQ(RaisedCode([&] { saved = pool->vtbl->WriteToStream(pool, &out, &args); }), exErrNone);
  EXPECT_EQ(saved, out.bytes.size());
  EXPECT_TRUE(BlockHeader(kept)->flags & mmfMarked);
  EXPECT_TRUE(BlockHeader(pointed)->flags & mmfMarked);
  EXPECT_FALSE(BlockHeader(loose)->flags & mmfMarked);
  EXPECT_EQ(BlockOffsets(out.bytes).size(), 4u);  // table, models, two nodes
  pool->vtbl->ClearMarks(pool);
  EXPECT_FALSE(BlockHeader(kept)->flags & mmfMarked);
  EXPECT_EQ(pool->flags & poolfStreamMark, 0u);
}

TEST(PoolImage, AMarkedSaveKeepsTheStringTableItMakesForClassNames) {
  PoolHost h;
  Pool* pool = h.NewPool();
  spClass* models = ModelArrayClassDesc();
  models->vtbl->New(models, pool);
  ASSERT_EQ(pool->root0.get(), nullptr);
  MarkArgs args{mtMarkAll, FALSE};
  ByteStream out;
  ASSERT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, &args); }), exErrNone);
  pool->vtbl->ClearMarks(pool);

  PoolHost fresh;
  Pool* loaded = nullptr;
  ASSERT_EQ(fresh.Load(out.bytes, true, &loaded), 0);
  ASSERT_NE(loaded->root2.get(), nullptr);
  EXPECT_EQ(loaded->root2->GetClass(), ModelArrayClassDesc());
  loaded->vtbl->Release(loaded);
  pool->vtbl->Release(pool);
}

TEST(PoolImage, AFailedWriteRaises6AndLeavesNoImage) {
  PoolHost h;
  Pool* pool = h.NewPool();
  NewNode(pool, "n", 1);
  const INT32 blocks = h.LiveBlocks();
  ByteStream out;
  out.writeLimit = 100;
  EXPECT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); }), exErrWriteFailed);
  EXPECT_EQ(h.LiveBlocks(), blocks);
}

TEST(PoolImage, FindBindValueTranslatesThroughTheLists) {
  PoolHost h;
  Pool* pool = h.NewPool();
  uArray* list = NewArray(uArrayClassDesc(), pool, 4, 4, 0);
  uArray* values = NewArray(uArrayClassDesc(), pool, 4, 4, 0);
  const UINT32 keys[] = {0x1000, 0x2000}, copies[] = {0x5000, 0x6000};
  INT32 at;
  list->Ops()->AddElems(list, keys, 2, &at);
  values->Ops()->AddElems(values, copies, 2, &at);
  EXPECT_EQ(pool->vtbl->FindBindValue(pool, FromLowWord<void>(0x2000), list, values),
            FromLowWord<void>(0x6000));
  EXPECT_EQ(pool->vtbl->FindBindValue(pool, FromLowWord<void>(0x3000), list, values), nullptr);
  EXPECT_EQ(pool->vtbl->FindBindValue(pool, nullptr, list, values), nullptr);
}

}  // namespace
