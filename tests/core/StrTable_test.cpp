// String tables: a new table as its pool's root 0, a thousand strings with
// their counts, values, release and re-use, compaction and growth, the
// 'strT' chunk against a golden layout built from the table's word layout,
// reading back into larger and smaller blocks, damaged chunks, Get at the
// buffer's edges, handles of bad pools, CopyString, and the buffer-table
// routines' free-space pieces.
#include "core/objects/StrTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "engine/spClassRegistry.h"
#include "support/ByteStream.h"
#include "support/TestHost.h"

namespace {

class StrTableTest : public ::testing::Test {
 protected:
  // A pool the test holds a reference on, so that making room never releases it.
  Pool* NewPool() {
    Pool* p = mm()->vtbl->NewPool(mm());
    p->vtbl->AddRef(p);
    return p;
  }
  static StrTable* NewTable(Pool* pool) {
    spClass* cls = StrTableClassDesc();
    return static_cast<StrTable*>(cls->vtbl->New(cls, pool));
  }
  static strHandle Add(StrTable*& table, const std::string& text) {
    strHandle h = 0;
    table = table->Ops()->Add(table, text.c_str(), &h);
    return h;
  }
  static std::string Text(StrTable* table, strHandle h) {
    std::vector<CHAR> buffer(70000);
    table->Ops()->Get(table, h, buffer.data(), static_cast<INT32>(buffer.size()));
    return buffer.data();
  }
  static UINT32 PoolBits(Pool* pool) { return static_cast<UINT32>(pool->poolId) << 20; }
  mmSys* mm() const { return host_.mm(); }

  TestHost host_;
};

// The thousand texts: distinct, of lengths 9 to 49.
std::string Nth(INT32 i) {
  return "string-" + std::to_string(i) + std::string(static_cast<size_t>(i % 37), 'x');
}

TEST_F(StrTableTest, NewTableIsTheRootZeroOfItsPool) {
  spClass* cls = StrTableClassDesc();
  EXPECT_STREQ(cls->className.get(), "StrTable");
  EXPECT_STREQ(cls->superName.get(), "spHandle");
  EXPECT_EQ(cls->instanceSize, 8u);
  EXPECT_TRUE(cls->flags & spfVariable);
  EXPECT_EQ(*cls->guid.get(), CLSID_StrTable);
  INT32 count;
  const spClassEntry* rows = AuthoringClassList(&count);
  for (INT32 i = 0; i < count; ++i)
    if (std::string(rows[i].name) == "StrTable") {
      EXPECT_EQ(AuthoringClassDescriptor(i), cls);
    }

  // The host's scratch pool has its string table, reference table and
  // model array.
  Pool* scratch = host_.host()->pool;
  EXPECT_NE(scratch->root0.get(), nullptr);
  EXPECT_NE(scratch->root1.get(), nullptr);
  EXPECT_NE(scratch->root2.get(), nullptr);

  Pool* pool = NewPool();
  StrTable* t = NewTable(pool);
  EXPECT_EQ(pool->root0.get(), t);
  EXPECT_EQ(BlockHeader(t)->size, 2052u);
  EXPECT_TRUE(BlockHeader(t)->flags & mmfObject);
  EXPECT_EQ(t->GetClass(), cls);
  EXPECT_EQ(t->vtbl.get(), StrTable::Methods());
  const UINT32* w = &t->buftab;
  EXPECT_EQ(w[0], 2048u);
  EXPECT_EQ(w[1], 20u);  // one free entry after the 17 bucket heads
  EXPECT_EQ(w[2], 17u);
  for (INT32 b = 0; b < 17; ++b) EXPECT_EQ(w[3 + b], 0u);
  const bufEntry* e = t->GetBufTab()->Entry(20);
  EXPECT_EQ(e->next, 0u);
  EXPECT_EQ(e->length, 2048u - 80 - 12);
  EXPECT_EQ(e->refCount, 0);
}

TEST_F(StrTableTest, FirstStringOfPoolFiveAndTheSameTextTwice) {
  Pool* pool;
  do pool = NewPool();
  while (pool->poolId < 5);
  ASSERT_EQ(pool->poolId, 5);
  StrTable* t = NewTable(pool);
  EXPECT_EQ(Add(t, "first"), 0x500014u);
  const UINT32 freeAfterOne = t->GetBufTab()->Entry(t->GetBufTab()->firstFree)->length;
  EXPECT_EQ(Add(t, "first"), 0x500014u);  // stored once, its count unchanged
  EXPECT_EQ(t->GetBufTab()->Entry(t->GetBufTab()->firstFree)->length, freeAfterOne);
  EXPECT_EQ(BufTableRefCount(t->GetBufTab(), 20), 1u);
  EXPECT_EQ(t->Ops()->Find(t, "first"), 0x500014u);
  EXPECT_EQ(t->Ops()->Find(t, "firs"), 0u);

  // A null text is the empty handle; the empty text is a string of its own.
  strHandle h = 7;
  EXPECT_EQ(t->Ops()->Add(t, nullptr, &h), t);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(t->Ops()->Find(t, nullptr), 0u);
  strHandle empty = Add(t, "");
  EXPECT_NE(empty, 0u);
  EXPECT_EQ(t->Ops()->Find(t, ""), empty);
  EXPECT_EQ(t->Ops()->Get(t, empty, nullptr, 0), 1u);
}

TEST_F(StrTableTest, AThousandStringsResolveCountAndComeBack) {
  Pool* pool = NewPool();
  StrTable* t = NewTable(pool);
  std::vector<strHandle> h;
  for (INT32 i = 0; i < 1000; ++i) {
    h.push_back(Add(t, Nth(i)));
    ASSERT_EQ(h.back() >> 20, static_cast<UINT32>(pool->poolId));
  }
  EXPECT_EQ(pool->root0.get(), t);  // the table grew; the root follows it
  EXPECT_GT(BlockHeader(t)->size, 2052u);
  const UINT32 size = t->GetBufTab()->size;
  for (INT32 i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(t, h[i]), Nth(i));
    EXPECT_STREQ(t->Ops()->GetPtr(t, h[i]), Nth(i).c_str());
    EXPECT_EQ(t->Ops()->Get(t, h[i], nullptr, 0), Nth(i).size() + 1);
    EXPECT_EQ(t->Ops()->Find(t, Nth(i).c_str()), h[i]);
    EXPECT_EQ(Add(t, Nth(i)), h[i]);
    EXPECT_EQ(BufTableRefCount(t->GetBufTab(), h[i] & strIndexMask), 1u);
    EXPECT_EQ(t->Ops()->SetValue(t, h[i], 3u * i), 0u);
  }
  EXPECT_EQ(t->GetBufTab()->size, size);  // nothing was stored twice

  // Reference counts: an added reference keeps the entry through one release.
  bufTable* b = t->GetBufTab();
  BufTableAddRef(b, h[1] & strIndexMask);
  EXPECT_EQ(BufTableRefCount(b, h[1] & strIndexMask), 2u);
  EXPECT_EQ(BufTableRelease(b, h[1] & strIndexMask), 1u);
  EXPECT_EQ(t->Ops()->Find(t, Nth(1).c_str()), h[1]);

  // Releasing every even string frees it; the others keep text and value.
  for (INT32 i = 0; i < 1000; i += 2) EXPECT_EQ(BufTableRelease(b, h[i] & strIndexMask), 0u);
  EXPECT_EQ(BufTableRelease(b, h[0] & strIndexMask), 0u);  // a free entry stays free
  for (INT32 i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    if (i % 2 == 0) {
      EXPECT_EQ(t->Ops()->Find(t, Nth(i).c_str()), 0u);
    } else {
      EXPECT_EQ(Text(t, h[i]), Nth(i));
      EXPECT_EQ(t->Ops()->GetValue(t, h[i]), 3u * i);
    }
  }
  // A text of a released entry's length takes that entry (the head of the
  // free list); every even string comes back with value 0.
  std::string same = Nth(998);
  same[0] = 'S';
  EXPECT_EQ(Add(t, same), h[998]);
  for (INT32 i = 0; i < 1000; i += 2) {
    strHandle again = Add(t, Nth(i));
    EXPECT_EQ(Text(t, again), Nth(i));
    EXPECT_EQ(t->Ops()->GetValue(t, again), 0u);
  }
  for (INT32 i = 1; i < 1000; i += 2) EXPECT_EQ(Text(t, h[i]), Nth(i));
}

TEST_F(StrTableTest, CompactingMakesRoomBeforeGrowing) {
  Pool* pool = NewPool();
  StrTable* t = NewTable(pool);
  // 16 texts of 100 characters take 16 × 116 of the 1956 free bytes.
  std::vector<strHandle> h;
  for (INT32 i = 0; i < 16; ++i) h.push_back(Add(t, std::string(100, static_cast<char>('a' + i))));
  for (INT32 i = 5; i < 8; ++i) BufTableRelease(t->GetBufTab(), h[i] & strIndexMask);
  // 304 bytes fit neither the three freed entries nor the 100 left at the
  // end: only their merged run of 336.
  strHandle big = Add(t, std::string(300, 'z'));
  EXPECT_EQ(BlockHeader(t)->size, 2052u);
  EXPECT_EQ(big, h[5]);
  EXPECT_EQ(Text(t, big), std::string(300, 'z'));
  for (INT32 i : {0, 4, 8, 15}) EXPECT_EQ(Text(t, h[i]), std::string(100, static_cast<char>('a' + i)));
}

TEST_F(StrTableTest, LongTextsGrowTheTableOrRaiseOne) {
  struct Case {
    size_t length;
    INT32 code;
    UINT32 blockSize;  // after the Add into a new table
  };
  const Case cases[] = {
      {2000, exErrNone, 2052 + 2000 + 2049},  // the table grows by the text plus 2049
      {65523, exErrNone, 2052 + 65523 + 2049},
      {65524, exErrOutOfMemory, 2052},  // longer than any entry: refused, nothing grown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Pool* pool = NewPool();
    StrTable* t = NewTable(pool);
    const std::string text(c.length, 'q');
    strHandle h = 0;
    EXPECT_EQ(RaisedCode([&] { h = Add(t, text); }), c.code);
    EXPECT_EQ(pool->root0.get(), t);
    EXPECT_EQ(BlockHeader(t)->size, c.blockSize);
    if (c.code == exErrNone) {
      EXPECT_EQ(Text(t, h), text);
    }
  }
}

TEST_F(StrTableTest, GetCopiesWithinTheBuffer) {
  Pool* pool = NewPool();
  StrTable* t = NewTable(pool);
  const strHandle hello = Add(t, "hello");
  struct Case {
    strHandle handle;
    INT32 size;
    UINT32 result;
    const char* written;  // the bytes from the buffer's start; the rest stays '#'
    INT32 count;
  };
  const Case cases[] = {
      {hello, 0, 6, "", 0},  // nothing written, not even before the buffer
      {hello, 1, 6, "\0", 1},
      {hello, 4, 6, "hel\0", 4},
      {hello, 6, 6, "hello\0", 6},
      {hello, 9, 6, "hello\0", 6},
      {hello, -3, 6, "", 0},
      {0, 4, 0, "\0", 1},  // the empty handle empties the buffer
      {0, 0, 0, "", 0},
      {PoolBits(pool), 4, 0, "\0", 1},  // pool bits alone are the empty handle too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char guarded[16];
    std::memset(guarded, '#', sizeof(guarded));
    CHAR* buffer = guarded + 4;
    EXPECT_EQ(t->Ops()->Get(t, c.handle, buffer, c.size), c.result);
    EXPECT_EQ(std::string(guarded, 4), "####");
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(c.count)),
              std::string(c.written, static_cast<size_t>(c.count)));
    EXPECT_EQ(buffer[c.count], '#');
  }
  EXPECT_EQ(t->Ops()->Get(t, hello, nullptr, 10), 6u);
  EXPECT_EQ(t->Ops()->GetPtr(t, 0), nullptr);
}

TEST_F(StrTableTest, HandlesResolveAcrossPoolsAndRefuseBadOnes) {
  Pool* pool = NewPool();
  Pool* other = NewPool();
  Pool* bare = NewPool();  // no string table
  StrTable* t = NewTable(pool);
  StrTable* o = NewTable(other);
  const strHandle own = Add(t, "own");
  const strHandle foreign = Add(o, "foreign");
  // A handle names its pool: any table resolves it.
  EXPECT_EQ(Text(t, foreign), "foreign");
  EXPECT_EQ(Text(o, own), "own");
  EXPECT_EQ(Text(t, own & strIndexMask), "own");  // no pool bits: this table
  t->Ops()->SetValue(t, foreign, 42);
  EXPECT_EQ(o->Ops()->GetValue(o, foreign), 42u);

  struct Case {
    const char* what;
    strHandle handle;
  };
  const Case cases[] = {
      {"pool id beyond the pool table", 0xFFFu << 20 | 20},
      {"pool id of an empty table entry", 200u << 20 | 20},
      {"pool without a string table", PoolBits(bare) | 20},
      {"index before the first entry", 5},
      {"index beyond the table", strIndexMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHAR buffer[8] = "xxxxxxx";
    EXPECT_EQ(RaisedCode([&] { t->Ops()->GetPtr(t, c.handle); }), exErrInvalidParam);
    EXPECT_EQ(RaisedCode([&] { t->Ops()->Get(t, c.handle, buffer, 8); }), exErrInvalidParam);
    EXPECT_EQ(RaisedCode([&] { t->Ops()->GetValue(t, c.handle); }), exErrInvalidParam);
    EXPECT_EQ(RaisedCode([&] { t->Ops()->SetValue(t, c.handle, 1); }), exErrInvalidParam);
    EXPECT_EQ(RaisedCode([&] { t->Ops()->CopyString(t, pool, c.handle, nullptr); }), exErrInvalidParam);
    EXPECT_FALSE(PoolStringText(pool, c.handle, buffer, 8));
    EXPECT_EQ(buffer[0], 0);
  }
  // An index inside an entry names no text and no entry to change.
  const strHandle inside = (own & strIndexMask) + 1;
  EXPECT_EQ(RaisedCode([&] { t->Ops()->GetPtr(t, inside); }), exErrInvalidParam);
  EXPECT_EQ(RaisedCode([&] { t->Ops()->SetValue(t, inside, 1); }), exErrInvalidParam);
  EXPECT_EQ(RaisedCode([&] { BufTableAddRef(t->GetBufTab(), inside); }), exErrInvalidParam);
  EXPECT_EQ(RaisedCode([&] { BufTableRelease(t->GetBufTab(), inside); }), exErrInvalidParam);
  EXPECT_TRUE(PoolStringText(pool, foreign, nullptr, 0));
  EXPECT_EQ(PoolStringHandle(pool, "own"), own);
  EXPECT_EQ(PoolStringHandle(bare, "own"), 0u);
  EXPECT_EQ(StrTableOfHandle(nullptr, own), nullptr);
}

// A handle of a damaged table may name the middle of an entry: its text
// then lies in the table but is no entry's, here in the header of the free
// entry after the first one. Adding that text (Add of its address, or
// CopyString of the handle) stores it from a copy: the insert that takes
// the free entry rewrites that header, and the entry would otherwise hold
// other bytes than the hash it is chained under (a table the chunk check
// refuses once written).
TEST_F(StrTableTest, ATextInsideTheTableThatIsNoEntryIsStoredFromACopy) {
  const std::function<strHandle(StrTable*&, Pool*, strHandle)> adders[] = {
      [](StrTable*& t, Pool*, strHandle h) { return Add(t, t->Ops()->GetPtr(t, h)); },
      [](StrTable*& t, Pool* pool, strHandle h) {
        strHandle out = 0;
        t = t->Ops()->CopyString(t, pool, h, &out);
        return out;
      },
  };
  for (const auto& add : adders) {
    Pool* pool = NewPool();
    StrTable* t = NewTable(pool);
    // Entry 20 holds 02 01 01 00 in word 23; read from word 22 that word is
    // a header of length 258, whose data starts at word 25: the length of
    // the free entry 24 behind it, 1940 (94 07 00 00).
    const strHandle first = Add(t, "\x02\x01\x01");
    ASSERT_EQ(first & strIndexMask, 20u);
    const strHandle middle = PoolBits(pool) | 22;
    const CHAR* text = t->Ops()->GetPtr(t, middle);
    ASSERT_EQ(reinterpret_cast<const UINT32*>(text), &t->GetBufTab()->Entry(24)->next + 1);
    ASSERT_EQ(std::string(text), "\x94\x07");

    const strHandle h = add(t, pool, middle);
    ASSERT_TRUE(BufTableCheck(t->GetBufTab())) << "every entry in the chain of its hash";
    EXPECT_EQ(h, PoolBits(pool) | 24) << "the free entry taken";
    EXPECT_EQ(Text(t, h), "\x94\x07");
    EXPECT_EQ(t->Ops()->Find(t, "\x94\x07"), h);
    EXPECT_EQ(Text(t, first), "\x02\x01\x01");
    // Written and read back, the table is accepted with the same entries.
    ByteStream out;
    ASSERT_TRUE(t->Ops()->SerializeToFile(t, &out));
    StrTable* back = NewTable(pool);
    ByteStream in(out.bytes);
    BOOL ok = FALSE;
    EXPECT_EQ(RaisedCode([&] { ok = back->Ops()->SerializeFromFile(back, &in, &back); }), exErrNone);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back->Ops()->Find(back, "\x94\x07") & strIndexMask, 24u);
    pool->vtbl->Release(pool);
  }
}

TEST_F(StrTableTest, CopyStringAddsTheSourceTextToThisTable) {
  Pool* source = NewPool();
  Pool* target = NewPool();
  Pool* third = NewPool();
  StrTable* s = NewTable(source);
  StrTable* x = NewTable(third);
  const std::string texts[] = {"short", std::string(2040, 'm'), std::string(3000, 'l')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    StrTable* t = NewTable(target);
    const strHandle from = Add(s, text);
    strHandle copied = 0;
    // A text of 2040 characters needs more than the 2048 bytes of one step:
    // the step is at least one entry.
    EXPECT_EQ(RaisedCode([&] { t = t->Ops()->CopyString(t, source, from & strIndexMask, &copied); }),
              exErrNone);
    EXPECT_EQ(target->root0.get(), t);
    EXPECT_EQ(copied >> 20, static_cast<UINT32>(target->poolId));
    EXPECT_EQ(Text(t, copied), text);
    strHandle twice = 0;
    t = t->Ops()->CopyString(t, source, from, &twice);
    EXPECT_EQ(twice, copied);
  }
  // A handle with pool bits is taken from the pool they name.
  StrTable* t = target->root0;
  strHandle copied = 0;
  t = t->Ops()->CopyString(t, source, Add(x, "elsewhere"), &copied);
  EXPECT_EQ(Text(t, copied), "elsewhere");
  EXPECT_EQ(copied >> 20, static_cast<UINT32>(target->poolId));
  // The empty handle copies nothing.
  copied = 9;
  EXPECT_EQ(t->Ops()->CopyString(t, source, PoolBits(source), &copied), t);
  EXPECT_EQ(copied, 0u);
}

// The golden chunk, built from the table's word layout: "abc" then "hello"
// (value 0xDEADBEEF) in a new table, trimmed after "hello".
struct Golden {
  static constexpr UINT32 kAbc = 20, kHello = 24, kEnd = 29;  // word indices
  // Buckets: the exclusive-or of the little-endian words of the bytes, modulo 17.
  static UINT32 AbcBucket() { return 0x00636261u % 17; }                    // "abc\0"
  static UINT32 HelloBucket() { return (0x6C6C6568u ^ 0x0000006Fu) % 17; }  // "hell", "o\0\0\0"
  // The chunk as words: tag, length, then the table.
  static std::vector<UINT32> Words() {
    std::vector<UINT32> t(kEnd, 0);
    t[0] = kEnd * 4;
    t[1] = 0;  // no free entry is left after the cut
    t[2] = 17;
    t[3 + AbcBucket()] = kAbc;
    t[3 + HelloBucket()] = kHello;
    t[kAbc + 1] = 4 | 1u << 16;  // length 4, count 1
    t[kAbc + 3] = 0x00636261u;
    t[kHello + 1] = 6 | 1u << 16;
    t[kHello + 2] = 0xDEADBEEFu;
    t[kHello + 3] = 0x6C6C6568u;
    t[kHello + 4] = 0x0000006Fu;
    std::vector<UINT32> chunk = {FourCC("strT"), kEnd * 4 + 4};
    chunk.insert(chunk.end(), t.begin(), t.end());
    return chunk;
  }
  static std::vector<UINT8> Bytes(const std::vector<UINT32>& words) {
    std::vector<UINT8> out(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
      for (size_t k = 0; k < 4; ++k) out[4 * i + k] = static_cast<UINT8>(words[i] >> (8 * k));
    return out;
  }
};

TEST_F(StrTableTest, WritesTheGoldenChunkAndReadsItBack) {
  ASSERT_NE(Golden::AbcBucket(), Golden::HelloBucket());
  Pool* pool = NewPool();
  StrTable* t = NewTable(pool);
  Add(t, "abc");
  t->Ops()->SetValue(t, Add(t, "hello"), 0xDEADBEEFu);
  ByteStream out;
  EXPECT_TRUE(t->Ops()->SerializeToFile(t, &out));
  EXPECT_EQ(out.bytes, Golden::Bytes(Golden::Words()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.bytes.data()), 4), "strT");

  Pool* into = NewPool();
  StrTable* r = NewTable(into);
  StrTable* read = nullptr;
  ByteStream in(Golden::Bytes(Golden::Words()));
  EXPECT_TRUE(r->Ops()->SerializeFromFile(r, &in, &read));
  EXPECT_EQ(read, into->root0.get());
  EXPECT_EQ(Text(read, Golden::kAbc), "abc");
  EXPECT_EQ(Text(read, Golden::kHello), "hello");
  EXPECT_EQ(read->Ops()->GetValue(read, Golden::kHello), 0xDEADBEEFu);
  EXPECT_EQ(read->Ops()->Find(read, "hello"), PoolBits(into) | Golden::kHello);

  // A failing write answers FALSE, at the header or in the table.
  for (size_t limit : {size_t(4), size_t(20)}) {
    ByteStream failing;
    failing.writeLimit = limit;
    EXPECT_FALSE(t->Ops()->SerializeToFile(t, &failing));
  }
}

TEST_F(StrTableTest, ReadsBackIntoLargerAndSmallerBlocks) {
  Pool* pool = NewPool();
  StrTable* t = NewTable(pool);
  std::vector<strHandle> h;
  for (INT32 i = 0; i < 1000; ++i) h.push_back(Add(t, Nth(i)));
  for (INT32 i = 0; i < 1000; i += 10) BufTableRelease(t->GetBufTab(), h[i] & strIndexMask);
  ByteStream out;
  ASSERT_TRUE(t->Ops()->SerializeToFile(t, &out));
  const UINT32 length = static_cast<UINT32>(out.bytes.size()) - 4;
  UINT32 word;
  std::memcpy(&word, out.bytes.data() + 4, 4);
  EXPECT_EQ(word, length);
  std::memcpy(&word, out.bytes.data() + 8, 4);
  EXPECT_EQ(word, length - 4);  // the table's size word is the cut size

  for (UINT32 extra : {8192u, 0u}) {
    SCOPED_TRACE(extra);
    Pool* into = NewPool();
    StrTable* r = NewTable(into);
    // The larger block: room beyond the chunk. The smaller: the new table's 2052 bytes.
    if (extra) r = static_cast<StrTable*>(into->vtbl->ResizeBlock(into, r, length + extra));
    ByteStream in(out.bytes);
    StrTable* read = nullptr;
    ASSERT_TRUE(r->Ops()->SerializeFromFile(r, &in, &read));
    EXPECT_EQ(into->root0.get(), read);
    EXPECT_EQ(BlockHeader(read)->size, extra ? length + extra : length);
    bufTable* b = read->GetBufTab();
    EXPECT_EQ(b->size, BlockHeader(read)->size - 4);
    for (INT32 i = 0; i < 1000; ++i) {
      SCOPED_TRACE(i);
      const strHandle here = PoolBits(into) | (h[i] & strIndexMask);
      if (i % 10 == 0) {
        EXPECT_EQ(read->Ops()->Find(read, Nth(i).c_str()), 0u);
      } else {
        EXPECT_EQ(read->Ops()->Find(read, Nth(i).c_str()), here);
        EXPECT_EQ(Text(read, here), Nth(i));
      }
    }
    if (extra) {
      // The extra space is free at the head of the free list: 100 more
      // texts fit without growing the block.
      EXPECT_EQ(b->firstFree, (length - 4) / 4);
      for (INT32 i = 1000; i < 1100; ++i) Add(read, Nth(i));
      EXPECT_EQ(BlockHeader(read)->size, length + extra);
    }
  }
}

TEST_F(StrTableTest, DamagedChunksAreRefusedAndLeaveTheTable) {
  using Words = std::vector<UINT32>;
  // Word k of the table is chunk word 2 + k.
  auto at = [](Words& c, UINT32 k) -> UINT32& { return c[2 + k]; };
  const UINT32 abc = Golden::kAbc, hello = Golden::kHello;
  struct Case {
    const char* what;
    std::function<void(Words&)> damage;
    INT32 code;  // 0: refused quietly (FALSE, nothing raised)
  };
  const Case cases[] = {
      {"no buckets", [&](Words& c) { at(c, 2) = 0; }, exErrFileCorrupt},
      {"more buckets than words", [&](Words& c) { at(c, 2) = 0x40000000; }, exErrFileCorrupt},
      {"size word not the chunk's", [&](Words& c) { at(c, 0) -= 4; }, exErrFileCorrupt},
      {"length below the least table", [](Words& c) { c[1] = 16; }, exErrFileCorrupt},
      {"length not a multiple of 4", [](Words& c) { c[1] += 1; }, exErrFileCorrupt},
      {"length beyond what a handle indexes", [](Words& c) { c[1] = 0x7FFFFFF0; }, exErrFileCorrupt},
      {"length of 2^32 - 1", [](Words& c) { c[1] = 0xFFFFFFFF; }, exErrFileCorrupt},
      {"bucket head beyond the table", [&](Words& c) { at(c, 3 + Golden::AbcBucket()) = 500; },
       exErrFileCorrupt},
      {"bucket head inside an entry", [&](Words& c) { at(c, 3 + Golden::AbcBucket()) = abc + 1; },
       exErrFileCorrupt},
      {"entry length past the end", [&](Words& c) { at(c, hello + 1) = 100 | 1u << 16; }, exErrFileCorrupt},
      {"used entry of no bytes", [&](Words& c) { at(c, abc + 1) = 1u << 16; }, exErrFileCorrupt},
      {"chain that loops", [&](Words& c) { at(c, abc) = abc; }, exErrFileCorrupt},
      {"entry in another bucket's chain",
       [&](Words& c) {
         at(c, 3 + Golden::AbcBucket()) = 0;
         at(c, hello) = abc;
       },
       exErrFileCorrupt},
      {"used entry in no chain", [&](Words& c) { at(c, 3 + Golden::AbcBucket()) = 0; }, exErrFileCorrupt},
      {"free list through a used entry", [&](Words& c) { at(c, 1) = abc; }, exErrFileCorrupt},
      {"free list that loops",
       [&](Words& c) {
         at(c, 3 + Golden::HelloBucket()) = 0;
         at(c, hello + 1) = 8;  // free, 8 bytes
         at(c, hello) = hello;
         at(c, 1) = hello;
       },
       exErrFileCorrupt},
      {"trailing words that hold no entry",
       [&](Words& c) {
         c.insert(c.end(), {0, 0});
         c[1] += 8;
         at(c, 0) += 8;
       },
       exErrFileCorrupt},
      {"wrong tag", [](Words& c) { c[0] = FourCC("strt"); }, exErrNone},
      {"chunk shorter than its length", [](Words& c) { c.pop_back(); }, exErrNone},
      {"no length", [](Words& c) { c.resize(1); }, exErrNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pool* pool = NewPool();
    StrTable* t = NewTable(pool);
    const strHandle keep = Add(t, "keep");
    Words chunk = Golden::Words();
    c.damage(chunk);
    ByteStream in(Golden::Bytes(chunk));
    StrTable* out = nullptr;
    BOOL ok = TRUE;
    EXPECT_EQ(RaisedCode([&] { ok = t->Ops()->SerializeFromFile(t, &in, &out); }), c.code);
    if (c.code == exErrNone) {
      EXPECT_FALSE(ok);
    }
    EXPECT_EQ(pool->root0.get(), t);
    EXPECT_EQ(BlockHeader(t)->size, 2052u);
    EXPECT_EQ(t->GetBufTab()->size, 2048u);
    EXPECT_EQ(Text(t, keep), "keep");
    // The same damage inside a loaded pool image's table is refused by Load.
    if (c.code != exErrNone && chunk.size() > 2 && chunk[1] == (chunk.size() - 1) * 4) {
      std::vector<UINT8> table = Golden::Bytes(Words(chunk.begin() + 2, chunk.end()));
      auto* image = static_cast<StrTable*>(pool->vtbl->Alloc(pool, 4 + static_cast<UINT32>(table.size()), 0));
      BlockHeader(image)->flags |= mmfObject | mmfLoading;
      std::memcpy(image->GetBufTab(), table.data(), table.size());
      EXPECT_EQ(RaisedCode([&] { StrTable::Load(image, -1, nullptr); }), exErrFileCorrupt);
    }
  }
  // An undamaged image table loads and leaves its loading flag.
  Pool* pool = NewPool();
  std::vector<UINT8> table = Golden::Bytes(Golden::Words());
  auto* image = static_cast<StrTable*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(table.size()) - 4, 0));
  BlockHeader(image)->flags |= mmfObject | mmfLoading;
  std::memcpy(image->GetBufTab(), table.data() + 8, table.size() - 8);
  EXPECT_EQ(RaisedCode([&] { StrTable::Load(image, -1, nullptr); }), exErrNone);
  EXPECT_FALSE(BlockHeader(image)->flags & mmfLoading);
}

TEST_F(StrTableTest, BufferTableLaysFreeSpaceInPieces) {
  std::vector<UINT32> words(200000 / 4 + 16, 0xAAAAAAAAu);
  auto* t = reinterpret_cast<bufTable*>(words.data());
  // A size that is not a multiple of 4 becomes the next multiple of 4 less 12.
  ASSERT_TRUE(BufTableInit(t, 2050, 17));
  EXPECT_EQ(t->size, 2040u);
  EXPECT_FALSE(BufTableInit(t, 60, 17));  // no room for the bucket heads

  // 200000 bytes: 80 of header and buckets, then pieces of 65524 data bytes
  // linked in order and a last one with the rest.
  ASSERT_TRUE(BufTableInit(t, 200000, 17));
  std::vector<UINT32> lengths;
  for (UINT32 i = t->firstFree; i != 0; i = t->Entry(i)->next) {
    lengths.push_back(t->Entry(i)->length);
    if (t->Entry(i)->next) {
      EXPECT_EQ(t->Entry(i)->next, i + BufEntryWords(t->Entry(i)->length));
    }
  }
  const UINT32 rest = 200000 - 80 - 3 * 65536 - 12;
  EXPECT_EQ(lengths, (std::vector<UINT32>{65524, 65524, 65524, rest}));
  EXPECT_TRUE(BufTableCheck(t));

  // Growth puts the new space at the head of the free list, linked to the former head.
  ASSERT_TRUE(BufTableInit(t, 2048, 17));
  BufTableGrow(t, 2048 + 8);  // less than 16 more: nothing
  EXPECT_EQ(t->size, 2048u);
  BufTableGrow(t, 4096);
  EXPECT_EQ(t->size, 4096u);
  EXPECT_EQ(t->firstFree, 2048u / 4);
  EXPECT_EQ(t->Entry(512)->length, 2048u - 12);
  EXPECT_EQ(t->Entry(512)->next, 20u);

  // Trimming a table without used entries cuts it after the bucket heads.
  EXPECT_EQ(BufTableTrim(t), 80u);
  EXPECT_EQ(t->firstFree, 0u);
  EXPECT_TRUE(BufTableCheck(t));
}

// The first entry of the datum's chain holding it, walked as the table lies.
UINT32 ChainFind(bufTable* t, const std::string& text) {
  const UINT32 length = static_cast<UINT32>(text.size()) + 1;
  UINT32 x = 0;
  for (UINT32 i = 0; i < length; ++i)
    x ^= static_cast<UINT32>(static_cast<UINT8>(text.c_str()[i])) << (8 * (i & 3));
  for (UINT32 i = t->Buckets()[x % t->numBuckets]; i != 0; i = t->Entry(i)->next)
    if (t->Entry(i)->length == length && std::memcmp(t->Data(i), text.c_str(), length) == 0) return i;
  return 0;
}

// A table large enough to be looked up through its index by text answers
// every lookup as its chains do: through inserts (a text stored twice is
// found as its newest entry), releases (the older one found again),
// compaction, growth, a move of its words, and words replaced behind the
// index's back.
TEST_F(StrTableTest, ALargeTableAnswersAsItsChainsDo) {
  std::vector<UINT32> words(600000 / 4, 0);
  auto* t = reinterpret_cast<bufTable*>(words.data());
  ASSERT_TRUE(BufTableInit(t, 400000, 17));
  auto insert = [&](const std::string& text) {
    return BufTableInsert(t, text.c_str(), static_cast<UINT32>(text.size()) + 1);
  };
  auto find = [&](const std::string& text) {
    return BufTableFind(t, text.c_str(), static_cast<UINT32>(text.size()) + 1);
  };
  auto expectAsChains = [&](INT32 count) {
    for (INT32 i = 0; i < count; ++i) ASSERT_EQ(find(Nth(i)), ChainFind(t, Nth(i))) << Nth(i);
    EXPECT_EQ(find("absent"), 0u);
  };
  std::vector<UINT32> entries;
  for (INT32 i = 0; i < 3000; ++i) entries.push_back(insert(Nth(i)));
  ASSERT_NE(entries.back(), 0u);
  expectAsChains(3000);

  const UINT32 older = entries[7];
  const UINT32 newer = insert(Nth(7));  // stored twice
  EXPECT_EQ(find(Nth(7)), newer);
  EXPECT_EQ(BufTableRelease(t, newer), 0u);
  EXPECT_EQ(find(Nth(7)), older);
  for (INT32 i = 100; i < 200; ++i) EXPECT_EQ(BufTableRelease(t, entries[static_cast<size_t>(i)]), 0u);
  expectAsChains(3000);
  EXPECT_EQ(find(Nth(150)), 0u);
  BufTableCompact(t);
  for (INT32 i = 100; i < 150; ++i) insert(Nth(i));
  BufTableGrow(t, 500000);
  expectAsChains(3000);

  // Moved: the words copied elsewhere and the index taken along.
  std::vector<UINT32> moved(words);
  auto* m = reinterpret_cast<bufTable*>(moved.data());
  BufTableMoved(t, m);
  std::fill(words.begin(), words.end(), 0u);
  std::swap(t, m);
  expectAsChains(3000);

  // Words replaced behind the index's back by another table's.
  std::vector<UINT32> other(moved.size(), 0);
  auto* o = reinterpret_cast<bufTable*>(other.data());
  ASSERT_TRUE(BufTableInit(o, 400000, 17));
  for (INT32 i = 3000; i > 0; --i) BufTableInsert(o, Nth(i).c_str(), static_cast<UINT32>(Nth(i).size()) + 1);
  std::memcpy(t, o, 400000);
  expectAsChains(3000);
  EXPECT_TRUE(BufTableCheck(t));
}

// Compacting a table whose index knows its free list lays the table byte
// for byte as the walk over every entry does: two tables given the same
// inserts, releases, growths and compactions, one compacted with its index
// and the other with its index forgotten, stay equal.
TEST_F(StrTableTest, CompactingWithTheIndexLaysTheTableAsTheWalkDoes) {
  constexpr size_t kWords = 900000 / 4;
  std::vector<UINT32> wordsA(kWords, 0), wordsB(kWords, 0);
  auto* a = reinterpret_cast<bufTable*>(wordsA.data());
  auto* b = reinterpret_cast<bufTable*>(wordsB.data());
  ASSERT_TRUE(BufTableInit(a, 20000, 17));
  ASSERT_TRUE(BufTableInit(b, 20000, 17));
  std::vector<std::pair<UINT32, UINT32>> held;  // entries of a and of b
  UINT32 seed = 12345;
  auto next = [&seed](UINT32 n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  INT32 compactions = 0, compared = 0;
  for (INT32 step = 0; step < 20000; ++step) {
    const UINT32 choice = next(100);
    if (choice < 60) {
      // A text of 1 to 200 bytes; now and then one already stored.
      const std::string text = Nth(static_cast<INT32>(next(4000))) + std::string(next(200), 'x');
      const auto length = static_cast<UINT32>(text.size()) + 1;
      UINT32 ea = BufTableFind(a, text.c_str(), length), eb = BufTableFind(b, text.c_str(), length);
      ASSERT_EQ(ea, eb);
      if (ea) {
        BufTableAddRef(a, ea);
        BufTableAddRef(b, eb);
      } else {
        ea = BufTableInsert(a, text.c_str(), length);
        eb = BufTableInsert(b, text.c_str(), length);
        ASSERT_EQ(ea, eb);
        if (!ea) {
          BufTableCompact(a);
          BufTableForget(b);
          BufTableCompact(b);
          ++compactions;
          ea = BufTableInsert(a, text.c_str(), length);
          eb = BufTableInsert(b, text.c_str(), length);
          ASSERT_EQ(ea, eb);
          if (!ea && a->size + 4096 <= 4 * kWords) {
            BufTableGrow(a, a->size + 4096);
            BufTableGrow(b, b->size + 4096);
            ea = BufTableInsert(a, text.c_str(), length);
            eb = BufTableInsert(b, text.c_str(), length);
          }
        }
      }
      if (ea) held.push_back({ea, eb});
    } else if (choice < 95 && !held.empty()) {
      const size_t k = next(static_cast<UINT32>(held.size()));
      ASSERT_EQ(BufTableRelease(a, held[k].first), BufTableRelease(b, held[k].second));
      held.erase(held.begin() + static_cast<ptrdiff_t>(k));
    } else {
      BufTableCompact(a);
      BufTableForget(b);
      BufTableCompact(b);
      ++compactions;
    }
    if (compactions != compared || step % 64 == 0) {
      compared = compactions;
      ASSERT_EQ(a->size, b->size);
      ASSERT_EQ(std::memcmp(a, b, a->size), 0) << "step " << step;
    }
  }
  ASSERT_EQ(std::memcmp(a, b, a->size), 0);
  EXPECT_GT(compactions, 100);
  EXPECT_GT(a->size, 100000u);
  EXPECT_TRUE(BufTableCheck(a));
  BufTableForget(a);
  BufTableForget(b);
}

}  // namespace
