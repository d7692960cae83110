// The symbol table: its descriptor and New, records and their sizes and
// offsets, token and name words (with the location bits that 32-bit
// overflow would corrupt), growth, names and their chains, packages, the
// 'SymT' chunk against its byte layout, reading back, refused and damaged
// chunks, marking, loading an image, and LoadTypeSymbols.
#include "script/scSymbol.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/StrTable.h"
#include "core/objects/bufTable.h"
#include "core/objects/uArray.h"
#include "core/prefs/BuilderPrefs.h"
#include "engine/spClassRegistry.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "script/LoadTypeSymbols.h"
#include "support/ByteStream.h"
#include "support/EngineProbes.h"
#include "support/FileTestHost.h"
#include "support/SymbolBuilder.h"
#include "support/TestBytes.h"
#include "support/TestHost.h"

// offsetof on an engine structure (a method-table word in the base, fields in
// the class): GCC lays it out as a plain structure and supports it.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

using Bytes = std::vector<UINT8>;

UINT32 Word(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<UINT32>(b[at + 3]) << 24;
}

class scSymbolTest : public ::testing::Test {
 protected:
  // The authoring classes registered on the host, as every program has them
  // before it makes a table: a table's release runs scSymbol's Dispose and
  // then spHandle's, which releases the owned string table, only once the
  // descriptor knows its superclass. Without this the tests would lean on
  // an earlier test of the process having registered the class.
  scSymbolTest() {
    void* out = nullptr;
    if (CreateSpClassTable(host_.host(), &out) != 0) return;
    auto* classes = static_cast<spClassTable*>(out);
    host_.host()->SetService(spSvcCLSTAB, classes);  // the host releases it
    classes->Ops()->CreateTable(classes, host_.host()->pool);
    classes->Ops()->InitAuthoringClasses(classes);
  }
  Pool* NewPool() {
    Pool* p = mm()->vtbl->NewPool(mm());
    p->vtbl->AddRef(p);
    return p;
  }
  static scSymbol* NewTable(Pool* pool, UINT32 loc) {
    spClass* cls = scSymbolClassDesc();
    auto* t = static_cast<scSymbol*>(cls->vtbl->New(cls, pool));
    t->SetType(loc);
    return t;
  }
  static std::string Name(scSymbol* t, SymStr id) {
    CHAR buffer[256];
    t->Ops()->GetName(t, id, buffer, sizeof(buffer));
    return buffer;
  }
  static Bytes Save(scSymbol* t) {
    ByteStream out;
    EXPECT_TRUE(t->Ops()->SerializeToFile(t, &out));
    return out.bytes;
  }
  mmSys* mm() const { return host_.mm(); }
  // Live blocks of the host's heap with this tag.
  INT32 Blocks(UINT32 tag) { return LiveBlocksTagged(host_.mm(), tag); }

  TestHost host_;
};

TEST_F(scSymbolTest, DescriptorAndNewTable) {
  spClass* cls = scSymbolClassDesc();
  EXPECT_STREQ(cls->className.get(), "scSymbol");
  EXPECT_STREQ(cls->superName.get(), "spHandle");
  EXPECT_EQ(cls->instanceSize, 20u);
  EXPECT_TRUE(cls->flags & spfVariable);
  EXPECT_EQ(cls->guid.get(), nullptr);
  // strTab at byte 16 is an owned pointer; 17 + 13 operations.
  EXPECT_EQ(offsetof(scSymbol, index), 4u);
  EXPECT_EQ(offsetof(scSymbol, strTab), kSymStrTabOffset);
  ASSERT_EQ(cls->numHandleOffsets, 1);
  EXPECT_EQ(cls->handleOffsets.get()[0], 0x41u);
  EXPECT_EQ(cls->numMethods, 30);
  INT32 count;
  const spClassEntry* rows = AuthoringClassList(&count);
  for (INT32 i = 0; i < count; ++i)
    if (std::string(rows[i].name) == "scSymbol") {
      EXPECT_EQ(AuthoringClassDescriptor(i), cls);
    }

  Pool* pool = NewPool();
  pool->flags |= poolfNoSymbols;
  scSymbol* t = NewTable(pool, scLocSystem);
  EXPECT_EQ(pool->root3.get(), t);
  EXPECT_EQ(pool->root0.get(), nullptr) << "the pool's own string table is left as it was";
  EXPECT_FALSE(pool->flags & poolfNoSymbols);
  EXPECT_EQ(PoolSymbolTable(pool), t);
  EXPECT_EQ(BlockHeader(t)->size, 20u + 4096u);
  EXPECT_TRUE(BlockHeader(t)->flags & mmfObject);
  EXPECT_EQ(t->GetIndex(), 5u);
  EXPECT_EQ(t->GetRootId(), 0u);
  ASSERT_NE(t->strTab.get(), nullptr);
  EXPECT_TRUE(t->strTab->IsClass(StrTableClassDesc()));

  // The first record of a System table is 0x80000005, at table + 20.
  SymTok id = 0;
  t = t->Ops()->AllocSymbol(t, scTagRoot, &id);
  EXPECT_EQ(id, 0x80000005u);
  EXPECT_EQ(t->Ops()->GetSymbolPtr(t, id), reinterpret_cast<UINT8*>(t) + 20);
  EXPECT_EQ(t->GetIndex(), 15u);

  // Release disposes of the owned string table.
  StrTable* names = t->strTab;
  t->vtbl->Release(t);
  EXPECT_EQ(pool->root3.get(), nullptr);
  EXPECT_EQ(FindLiveBlock(pool->heap, names), nullptr);
  pool->vtbl->Release(pool);
}

TEST_F(scSymbolTest, RecordSizesAndOffsets) {
  struct Case {
    SymTag tag;
    UINT32 size;
  };
  const Case cases[] = {
      {scTagConstInt, 44}, {scTagConstFloat, 44}, {scTagType, 56},   {scTagTypedef, 60}, {scTagEnumField, 48},
      {scTagEnum, 44},     {scTagField, 60},      {scTagStruct, 48}, {scTagBlock, 48},   {scTagArgs, 48},
      {scTagMethod, 68},   {scTagClass, 72},      {scTagUuid, 56},   {scTagImport, 52},  {scTagPackage, 44},
      {scTagRoot, 40},     {scTagFriend, 48},     {scTagAttr, 44},
  };
  Pool* pool = NewPool();
  scSymbol* t = NewTable(pool, scLocLocal);
  for (const Case& c : cases) {
    EXPECT_EQ(scSymbol::GetSymbolSize(c.tag), c.size) << c.tag;
    UINT32 before = t->GetIndex();
    SymTok id = 0;
    t = t->Ops()->AllocSymbol(t, c.tag, &id);
    EXPECT_EQ(id, before) << c.tag;
    EXPECT_EQ(t->GetIndex(), before + c.size / 4) << c.tag;
    EXPECT_EQ(static_cast<SymRecord*>(t->Ops()->GetSymbolPtr(t, id))->tag, c.tag);
  }
  // Tags outside 1 to 18 raise 4; the size counts 40 and nothing is appended.
  for (UINT32 bad : {0u, 19u, 0xFFFFFFFFu}) {
    UINT32 size = 0;
    EXPECT_EQ(RaisedCode([&] { size = scSymbol::GetSymbolSize(bad); }), exErrInvalidParam);
    UINT32 before = t->GetIndex();
    SymTok id = 7;
    EXPECT_EQ(RaisedCode([&] { t = t->Ops()->AllocSymbol(t, bad, &id); }), exErrInvalidParam);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(t->GetIndex(), before);
  }
  // Field offsets from byte 40 in declaration order.
  EXPECT_EQ(offsetof(SymRecord, name), 4u);
  EXPECT_EQ(offsetof(SymRecord, line), 16u);
  EXPECT_EQ(offsetof(SymRecord, child), 32u);
  EXPECT_EQ(offsetof(SymType, baseType), 40u);
  EXPECT_EQ(offsetof(SymType, size), 52u);
  EXPECT_EQ(offsetof(SymField, type), 44u);
  EXPECT_EQ(offsetof(SymField, offset), 56u);
  EXPECT_EQ(offsetof(SymEnumField, autoValue), 44u);
  EXPECT_EQ(offsetof(SymStruct, structType), 44u);
  EXPECT_EQ(offsetof(SymBlock, count), 44u);
  EXPECT_EQ(offsetof(SymMethod, returnType), 44u);
  EXPECT_EQ(offsetof(SymMethod, locals), 60u);
  EXPECT_EQ(offsetof(SymMethod, body), 64u);
  EXPECT_EQ(offsetof(SymClass, super), 48u);
  EXPECT_EQ(offsetof(SymClass, numMethods), 68u);
  EXPECT_EQ(offsetof(SymUuid, guid), 40u);
  EXPECT_EQ(offsetof(SymFriend, type), 44u);
  EXPECT_EQ(offsetof(SymAttr, value), 40u);
  pool->vtbl->Release(pool);
}

TEST_F(scSymbolTest, GrowthMovesTheTableAndTheRootFollows) {
  Pool* pool = NewPool();
  scSymbol* t = NewTable(pool, scLocGlobal);
  std::vector<SymTok> ids;
  // 4096 spare bytes hold 56 Class records (72 bytes); the 57th grows the block.
  for (INT32 i = 0; i < 200; ++i) {
    SymTok id = 0;
    t = t->Ops()->AllocSymbol(t, scTagClass, &id);
    static_cast<SymClass*>(t->Ops()->GetSymbolPtr(t, id))->size = static_cast<UINT32>(i);
    ids.push_back(id);
    EXPECT_EQ(pool->root3.get(), t);
    EXPECT_GE(BlockHeader(t)->size, t->GetIndex() * 4);
  }
  EXPECT_EQ(BlockHeader(t)->size, 20u + 4096u * 4);
  for (INT32 i = 0; i < 200; ++i) {
    EXPECT_EQ(ids[i], 0x40000000u | (5u + 18u * static_cast<UINT32>(i)));
    EXPECT_EQ(static_cast<SymClass*>(t->Ops()->GetSymbolPtr(t, ids[i]))->size, static_cast<UINT32>(i));
  }
  pool->vtbl->Release(pool);
}

// Token and name words: the location bits never reach an address or an
// index, and a string handle's pool bits never reach the location bits.
TEST_F(scSymbolTest, TokenAndNameBits) {
  EXPECT_EQ(MakeSymTok(scLocSystem, 5), 0x80000005u);
  EXPECT_EQ(MakeSymTok(scLocGlobal, 0x40000007u), 0x40000007u) << "a word's own bit 30 is masked";
  EXPECT_EQ(SymWordOf(0xC0000123u), 0x123u);
  EXPECT_EQ(SymLocOf(0x80000005u), 2u);
  EXPECT_EQ(MakeSymStr(scLocSystem, 0x40100014u), 0x80000014u)
      << "pool bits 20..31 of the handle are dropped";
  EXPECT_EQ(MakeSymStr(scLocSystem, 0x00500000u), 0u) << "an empty handle is no name";
  EXPECT_EQ(SymStrIdOf(0xBFF00014u), 0x14u);

  Pool* pool = NewPool();
  // A pool id of 0x401 puts bit 30 into every handle of its string tables.
  const INT32 realId = pool->poolId;
  pool->poolId = 0x401;
  scSymbol* t = NewTable(pool, scLocSystem);
  SymStr name = t->Ops()->AddName(t, "Derived");
  EXPECT_EQ(name & 0x3FF00000u, 0u);
  EXPECT_EQ(SymLocOf(name), static_cast<UINT32>(scLocSystem));
  EXPECT_EQ(t->Ops()->FindName(t, "Derived"), name);
  EXPECT_EQ(Name(t, name), "Derived");
  EXPECT_EQ(Name(t, name | 0x3FF00000u), "Derived") << "bits 20..29 carry nothing";

  SymTok a = 0, b = 0;
  t = t->Ops()->AllocSymbol(t, scTagType, &a);
  t = t->Ops()->AllocSymbol(t, scTagRoot, &b);
  UINT8* base = reinterpret_cast<UINT8*>(t);
  struct Case {
    SymTok tok;
    int64_t offset;  // -1: null
  };
  const Case cases[] = {
      {0x80000005u, 20},           // the first record
      {0x80000013u, 76},           // the second (5 + 14 words)
      {0x00000005u, -1},           // Local location
      {0x40000005u, -1},           // Global location
      {0xC0000005u, -1},           // location 3
      {0x80000000u, -1},           // the null word of a System token
      {0x80000003u, -1},           // a header word
      {0x80000006u, -1},           // inside a record: its word is no tag
      {0x80000000u | 23u, -1},     // the word in use after the last record
      {0x80000000u | 40000u, -1},  // far beyond the table
      {0, -1},
  };
  for (const Case& c : cases) {
    void* p = t->Ops()->GetSymbolPtr(t, c.tok);
    if (c.offset < 0)
      EXPECT_EQ(p, nullptr) << std::hex << c.tok;
    else
      EXPECT_EQ(p, base + c.offset) << std::hex << c.tok;
  }
  // A record whose tag claims more words than the table has in use.
  static_cast<SymRecord*>(t->Ops()->GetSymbolPtr(t, b))->tag = scTagClass;
  EXPECT_EQ(t->Ops()->GetSymbolPtr(t, b), nullptr);
  // Names of another location resolve to nothing.
  SymStr local = name & ~0xC0000000u;
  CHAR buffer[8] = "x";
  EXPECT_EQ(t->Ops()->GetName(t, local, buffer, sizeof(buffer)), 0u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(t->Ops()->GetNamePtr(t, local), nullptr);
  EXPECT_EQ(t->Ops()->SetToken(t, local, a), 0u);
  EXPECT_EQ(t->Ops()->GetToken(t, name), 0u) << "the value stayed";
  EXPECT_EQ(t->Ops()->GetNamePtr(t, 0x80000000u | 0xFFFFFu), nullptr) << "an index that names no text";
  pool->poolId = realId;
  pool->vtbl->Release(pool);
}

TEST_F(scSymbolTest, NamesAndTheirChains) {
  Pool* pool = NewPool();
  SymbolBuilder b(pool, scLocGlobal);
  scSymbol* t = b.table();
  EXPECT_EQ(t->Ops()->FindName(t, "Size"), 0u);
  EXPECT_EQ(t->Ops()->FindName(t, nullptr), 0u);
  SymStr size = b.Name("Size");
  EXPECT_EQ(SymLocOf(size), static_cast<UINT32>(scLocGlobal));
  EXPECT_EQ(b.Name("Size"), size);

  // GetName copies as StrTable::Get does: cut and terminated, answering
  // the stored length.
  CHAR small[4];
  EXPECT_EQ(t->Ops()->GetName(t, size, small, sizeof(small)), 5u);
  EXPECT_STREQ(small, "Siz");
  EXPECT_EQ(t->Ops()->GetName(t, 0, small, sizeof(small)), 0u);
  EXPECT_STREQ(small, "");
  EXPECT_STREQ(t->Ops()->GetNamePtr(t, size), "Size");

  // A typedef, then a field, then another typedef named Size: FindToken
  // answers the newest of the requested tag, any tag for 0.
  SymTok first = b.New(scTagTypedef, "Size");
  SymTok field = b.New(scTagField, "Size");
  SymTok second = b.New(scTagTypedef, "Size");
  t = b.table();
  EXPECT_EQ(t->Ops()->GetToken(t, size), second);
  EXPECT_EQ(b.Record(second)->nextSame, field);
  EXPECT_EQ(b.Record(field)->nextSame, first);
  EXPECT_EQ(t->Ops()->FindToken(t, "Size", scTagField), field);
  EXPECT_EQ(t->Ops()->FindToken(t, "Size", scTagTypedef), second);
  EXPECT_EQ(t->Ops()->FindToken(t, "Size", 0), second);
  EXPECT_EQ(t->Ops()->FindToken(t, "Size", scTagClass), 0u);
  EXPECT_EQ(t->Ops()->FindToken(t, "Absent", 0), 0u);
  EXPECT_EQ(t->Ops()->SetToken(t, size, field), second);

  // A damaged table whose name chain loops still ends.
  b.Record(first)->nextSame = second;
  EXPECT_EQ(t->Ops()->FindToken(t, "Size", scTagClass), 0u);
  pool->vtbl->Release(pool);
}

TEST_F(scSymbolTest, PackagesOfTheRoot) {
  Pool* pool = NewPool();
  SymbolBuilder b(pool, scLocLocal);
  scSymbol* t = b.table();
  CHAR name[16] = "junk";
  EXPECT_EQ(t->Ops()->GetPackageCount(t), 0u);
  EXPECT_EQ(t->Ops()->GetPackageSymbol(t, 0, name, sizeof(name)), 0u);
  EXPECT_STREQ(name, "");
  SymTok one = b.Package("one");
  b.ClosePackage(one);
  b.AppendChild(b.root(), b.New(scTagStruct, "NotAPackage"));
  SymTok two = b.Package("second");
  t = b.table();
  EXPECT_EQ(t->Ops()->GetPackageCount(t), 2u);
  EXPECT_EQ(t->Ops()->GetPackageSymbol(t, 0, name, sizeof(name)), one);
  EXPECT_STREQ(name, "one");
  EXPECT_EQ(t->Ops()->GetPackageSymbol(t, 1, name, 4), two);
  EXPECT_STREQ(name, "sec");
  EXPECT_EQ(t->Ops()->GetPackageSymbol(t, 1, nullptr, 0), two);
  EXPECT_EQ(t->Ops()->GetPackageSymbol(t, 2, name, sizeof(name)), 0u) << "index equal to the count";
  EXPECT_STREQ(name, "");
  EXPECT_EQ(b.Get<SymPackage>(two)->rangeEnd, 0x0FFFFFFFu) << "open: location 0 with the 28 low bits set";
  EXPECT_EQ(b.Get<SymPackage>(one)->rangeEnd, one + 10) << "closed: the table's last word";
  // The root's children loop in a damaged table: the count still ends.
  b.Record(two)->next = one;
  EXPECT_GE(t->Ops()->GetPackageCount(t), 2u);
  pool->vtbl->Release(pool);
}

// The chunk against its layout: magic, size = index x 4, index, rootId,
// type, strTab 0, then word k at offset 8 + 4 (k - 1); the 'strT' chunk follows.
TEST_F(scSymbolTest, ChunkLayoutAndRoundTrip) {
  Pool* pool = NewPool();
  SymbolBuilder b(pool, scLocSystem);
  SampleSystem s = BuildSampleSystem(b);
  scSymbol* t = b.table();
  const UINT32 index = t->GetIndex();
  const Bytes chunk = Save(t);
  EXPECT_NE(t->strTab.get(), nullptr) << "strTab is restored after the write";
  ASSERT_GT(chunk.size(), 8u + index * 4);
  EXPECT_EQ(std::memcmp(chunk.data(), "SymT", 4), 0);
  EXPECT_EQ(Word(chunk, 4), index * 4);
  EXPECT_EQ(Word(chunk, 8), index);
  EXPECT_EQ(Word(chunk, 12), t->GetRootId());
  EXPECT_EQ(Word(chunk, 16), static_cast<UINT32>(scLocSystem));
  EXPECT_EQ(Word(chunk, 20), 0u);
  const UINT32* words = reinterpret_cast<const UINT32*>(t);
  for (UINT32 k = 5; k < index; ++k) ASSERT_EQ(Word(chunk, 8 + 4 * (k - 1)), words[k]) << k;
  const size_t strT = 4 + index * 4;
  EXPECT_EQ(std::memcmp(chunk.data() + strT, "strT", 4), 0);
  EXPECT_EQ(chunk.size(), strT + 4 + Word(chunk, strT + 4));

  // Read back into a fresh table of another pool: the same words and names.
  Pool* other = NewPool();
  scSymbol* r = NewTable(other, scLocLocal);
  StrTable* oldNames = r->strTab;
  ByteStream in(chunk);
  BOOL ok = FALSE;
  EXPECT_EQ(RaisedCode([&] { ok = r->Ops()->SerializeFromFile(r, &in, &r); }), exErrNone);
  EXPECT_TRUE(ok);
  EXPECT_EQ(in.position, chunk.size());
  EXPECT_EQ(other->root3.get(), r);
  EXPECT_EQ(other->root0.get(), nullptr);
  EXPECT_EQ(FindLiveBlock(other->heap, oldNames), nullptr) << "the replaced string table is released";
  EXPECT_EQ(r->GetIndex(), index);
  EXPECT_EQ(r->GetType(), static_cast<UINT32>(scLocSystem));
  EXPECT_EQ(std::memcmp(reinterpret_cast<UINT32*>(r) + 5, words + 5, (index - 5) * 4), 0);
  for (SymTok tok : {s.derived, s.items, s.typedefCount, s.package, s.draw}) {
    auto* rec = static_cast<SymRecord*>(r->Ops()->GetSymbolPtr(r, tok));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(Name(r, rec->name), b.NameOf(tok));
  }
  EXPECT_EQ(r->Ops()->FindToken(r, "Derived", scTagClass), s.derived);
  EXPECT_EQ(Save(r), chunk) << "writing the read table gives the same bytes";

  // A table without records: size 20, the header words alone.
  const Bytes bare = Save(NewTable(other, scLocGlobal));
  EXPECT_EQ(Word(bare, 4), 20u);
  EXPECT_EQ(std::memcmp(bare.data() + 24, "strT", 4), 0);
  ByteStream bareIn(bare);
  ok = FALSE;
  EXPECT_EQ(RaisedCode([&] { ok = r->Ops()->SerializeFromFile(r, &bareIn, &r); }), exErrNone);
  EXPECT_TRUE(ok);
  EXPECT_EQ(r->GetIndex(), 5u);
  EXPECT_EQ(r->GetType(), static_cast<UINT32>(scLocGlobal));
  other->vtbl->Release(other);
  pool->vtbl->Release(pool);
}

// Found by symt_fuzz (tests/data/script/symt_name_inside_an_entry.bin): a
// pair the reader accepts, whose Type record at word 141 is named by string
// id 317, the middle of the entry "False" (314). That name's text is the
// length of the free entry that the read table's extra room forms behind
// its last entry. A type model adds an identifier it does not know (here:
// every name of the table, as its ClassifyIdentifier does); the insert took
// that very free entry and rewrote its header, so that the new entry held
// other bytes than the hash it was chained under, and the pair written
// back was refused (12). The text is now stored from a copy: the pair
// written reads back, and writes the same bytes again.
TEST_F(scSymbolTest, NamesInsideAnEntryAddedBackWriteAPairThatReadsBack) {
  std::ifstream file(
      std::filesystem::path(__FILE__).parent_path() / "../data/script/symt_name_inside_an_entry.bin",
      std::ios::binary);
  const Bytes input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(input.size(), 5404u);
  Pool* pool = NewPool();
  scSymbol* t = NewTable(pool, scLocLocal);
  ByteStream in(input);
  BOOL ok = FALSE;
  ASSERT_EQ(RaisedCode([&] { ok = t->Ops()->SerializeFromFile(t, &in, &t); }), exErrNone);
  ASSERT_TRUE(ok);
  ASSERT_EQ(t->GetType(), static_cast<UINT32>(scLocSystem));
  const UINT32 words = t->GetIndex();
  ASSERT_EQ(words, 1029u);
  // The record and its name as the finding has them.
  const SymTok type141 = MakeSymTok(scLocSystem, 141);
  auto* r = static_cast<SymRecord*>(t->Ops()->GetSymbolPtr(t, type141));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->tag, static_cast<UINT32>(scTagType));
  EXPECT_EQ(r->name, MakeSymStr(scLocSystem, 317));
  const CHAR* text = t->Ops()->GetNamePtr(t, r->name);
  ASSERT_NE(text, nullptr);
  const UINT8* names = reinterpret_cast<const UINT8*>(t->strTab.get());
  ASSERT_TRUE(reinterpret_cast<const UINT8*>(text) > names &&
              reinterpret_cast<const UINT8*>(text) < names + BlockHeader(t->strTab.get())->size)
      << "the name's text lies inside the string table";
  EXPECT_EQ(t->Ops()->FindName(t, text), 0u) << "and is no entry's text";

  // Every word taken as a token; each name's text added back to the table.
  for (UINT32 w = 0; w <= words; ++w) {
    auto* rec = static_cast<SymRecord*>(t->Ops()->GetSymbolPtr(t, MakeSymTok(scLocSystem, w)));
    const CHAR* name = rec ? t->Ops()->GetNamePtr(t, rec->name) : nullptr;
    if (!name) continue;
    const std::string copy = name;
    const SymStr added = t->Ops()->AddName(t, name);
    EXPECT_NE(added, 0u) << "word " << w;
    EXPECT_EQ(Name(t, added), copy) << "word " << w;
  }
  EXPECT_TRUE(BufTableCheck(t->strTab->GetBufTab()));

  const Bytes out = Save(t);
  scSymbol* back = NewTable(pool, scLocLocal);
  ByteStream again(out);
  ok = FALSE;
  EXPECT_EQ(RaisedCode([&] { ok = back->Ops()->SerializeFromFile(back, &again, &back); }), exErrNone);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Save(back), out);
  pool->vtbl->Release(pool);
}

TEST_F(scSymbolTest, AnotherChunkIsLeftAlone) {
  Pool* pool = NewPool();
  scSymbol* t = NewTable(pool, scLocLocal);
  StrTable* names = t->strTab;
  ByteStream in(Bytes{'s', 't', 'r', 'T', 8, 0, 0, 0});
  scSymbol* out = nullptr;
  EXPECT_TRUE(t->Ops()->SerializeFromFile(t, &in, &out));
  EXPECT_EQ(out, t);
  EXPECT_EQ(in.position, 4u) << "only the magic is read";
  EXPECT_EQ(t->GetIndex(), 5u);
  EXPECT_EQ(t->strTab.get(), names);
  ByteStream empty;
  EXPECT_FALSE(t->Ops()->SerializeFromFile(t, &empty, &out)) << "the magic itself cannot be read";
  EXPECT_FALSE(t->Ops()->SerializeFromFile(t, nullptr, &out));
  pool->vtbl->Release(pool);
}

TEST_F(scSymbolTest, DamagedChunksAreRefused) {
  Pool* pool = NewPool();
  SymbolBuilder b(pool, scLocSystem);
  BuildSampleSystem(b);
  const Bytes good = Save(b.table());
  const size_t strT = 4 + Word(good, 4);
  struct Case {
    const char* what;
    Bytes bytes;
    INT32 code;  // raised
  };
  auto with = [&](size_t at, UINT32 v) {
    Bytes x = good;
    SetWord(x, at, v);
    return x;
  };
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
  const Case cases[] = {
      {"size field cut short", cut(6), exErrNone},
      {"size below a bare header", with(4, 16), exErrFileCorrupt},
      {"size 0", with(4, 0), exErrFileCorrupt},
      {"size no multiple of 4", with(4, Word(good, 4) + 2), exErrFileCorrupt},
      {"size beyond any block", with(4, 0xFFFFFFF0u), exErrFileCorrupt},
      {"size beyond the data", with(4, 0x7FFE0000u), exErrNone},
      {"index disagrees with the size", with(8, Word(good, 8) + 1), exErrFileCorrupt},
      {"location 3", with(16, 3), exErrFileCorrupt},
      {"records cut short", cut(strT - 100), exErrNone},
      {"no strT chunk", cut(strT), exErrNone},
      {"strT cut short", cut(good.size() - 8), exErrNone},
      {"strT with another tag", with(strT, FourCC("strX")), exErrNone},
      {"strT length too small", with(strT + 4, 8), exErrFileCorrupt},
  };
  scSymbol* t = NewTable(pool, scLocLocal);  // the table to read into
  t->strTab->Ops()->Add(t->strTab, "kept", nullptr);
  const UINT32 heapBefore = mm()->vtbl->GetHeapSize(mm());
  for (const Case& c : cases) {
    StrTable* names = t->strTab;
    ByteStream in(c.bytes);
    BOOL ok = TRUE;
    scSymbol* out = nullptr;
    EXPECT_EQ(RaisedCode([&] { ok = t->Ops()->SerializeFromFile(t, &in, &out); }), c.code) << c.what;
    if (c.code == exErrNone) {
      EXPECT_FALSE(ok) << c.what;
    }
    EXPECT_EQ(out, t) << c.what;
    EXPECT_EQ(t->GetIndex(), 5u) << c.what;
    EXPECT_EQ(t->GetType(), static_cast<UINT32>(scLocLocal)) << c.what;
    EXPECT_EQ(t->strTab.get(), names) << c.what;
    EXPECT_NE(t->Ops()->FindName(t, "kept"), 0u) << c.what;
  }
  EXPECT_LE(mm()->vtbl->GetHeapSize(mm()), heapBefore + (1u << 20)) << "no block for a size beyond the data";
  EXPECT_EQ(Blocks(kSymTableChunk), 0) << "no scratch block left";
  pool->vtbl->Release(pool);
}

TEST_F(scSymbolTest, FailedWritesAnswerFalse) {
  Pool* pool = NewPool();
  SymbolBuilder b(pool, scLocSystem);
  BuildSampleSystem(b);
  scSymbol* t = b.table();
  const size_t whole = Save(t).size();
  for (size_t limit : {size_t(0), size_t(4), size_t(20), whole - 1}) {
    ByteStream out;
    out.writeLimit = limit;
    EXPECT_FALSE(t->Ops()->SerializeToFile(t, &out)) << limit;
    EXPECT_NE(t->strTab.get(), nullptr);
  }
  EXPECT_FALSE(t->Ops()->SerializeToFile(t, nullptr));
  pool->vtbl->Release(pool);
}

class LoadTypeSymbolsTest : public scSymbolTest {
 protected:
  LoadTypeSymbolsTest() {
    fi_ = NewFiSys(host_.host());
    host_.host()->SetService(spSvcFILE, fi_);
  }
  ~LoadTypeSymbolsTest() override {
    host_.host()->SetService(spSvcFILE, nullptr);
    fi_->vtbl->Release(fi_);
  }
  fiSys* fi_;
};

// Web marking leaves the string table unmarked unless the host's builder
// preference debugWeb is on; the other kinds always mark it. Only an
// authoring host has builder preferences.
TEST_F(LoadTypeSymbolsTest, MarkKeepsTheStringTableExceptInWebMarking) {
  namespace fs = std::filesystem;
  const fs::path dir = NewTempFolder("scsymbol-");
  platform::SetModuleFileName(platform::EnginePath((dir / "prog.exe").c_str()).c_str());
  BuilderHost* authoring = OpenBuilderHost(0);
  ASSERT_NE(authoring, nullptr);
  ASSERT_NE(authoring->builderPrefs, nullptr);
  mmSys* authoringMm = authoring->GetMmSys();
  struct Case {
    INT32 type;
    BOOL debugWeb;  // -1: a host without builder preferences
    bool marked;
  };
  const Case cases[] = {
      {mtMarkAll, -1, true},     {mtMarkWeb, -1, false},  {mtMarkStream, -1, true},
      {mtMarkWeb, FALSE, false}, {mtMarkWeb, TRUE, true}, {mtMarkAll, FALSE, true},
  };
  for (const Case& c : cases) {
    Pool* pool = c.debugWeb >= 0 ? authoringMm->vtbl->NewPool(authoringMm) : NewPool();
    if (c.debugWeb >= 0) {
      pool->vtbl->AddRef(pool);
      authoring->builderPrefs->debugWeb = c.debugWeb;
    }
    scSymbol* t = NewTable(pool, scLocGlobal);
    mmBlockHeader* names = BlockHeader(t->strTab.get());
    names->flags &= static_cast<UINT8>(~mmfMarked);
    MarkArgs args{c.type, FALSE};
    t->vtbl->Mark(t, &args);
    EXPECT_EQ((names->flags & mmfMarked) != 0, c.marked) << c.type << " " << c.debugWeb;
    pool->vtbl->Release(pool);
  }
  CloseBuilderHost(authoring);
  platform::SetModuleFileName(nullptr);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

TEST_F(scSymbolTest, LoadRefusesADamagedImage) {
  Pool* pool = NewPool();
  scSymbol* t = NewTable(pool, scLocGlobal);
  StrTable* names = t->strTab;
  // A loaded table's string table comes from the saved chain; one that names
  // a block of another kind (here the table itself) is refused.
  uArray* binds = NewArray(uArrayClassDesc(), pool, 1, sizeof(PoolBindEntry), 0);
  PoolBindEntry self{0, t};
  binds = uArray::AddElems(binds, &self, 1, nullptr);
  const INT32 strTabAt = static_cast<INT32>(offsetof(scSymbol, strTab));
  // The load hook (a debugger's AddSymbolTable in the player) hears of
  // sound tables only.
  static std::vector<scSymbol*> heard;
  heard.clear();
  SetSymbolLoadHook([](scSymbol* table) { heard.push_back(table); });
  EXPECT_EQ(RaisedCode([&] { t->vtbl->Load(t, -1, nullptr); }), exErrNone);
  EXPECT_EQ(heard, std::vector<scSymbol*>{t});
  struct Case {
    const char* what;
    UINT32 index, type;
    bool foreignStrTab;
  };
  const Case cases[] = {
      {"index in the header", 4, scLocGlobal, false},
      {"index beyond the block", 2000, scLocGlobal, false},
      {"location 3", 5, 3, false},
      {"strTab is no string table", 5, scLocGlobal, true},
  };
  for (const Case& c : cases) {
    t->index = c.index;
    t->type = c.type;
    t->strTab = nullptr;
    if (c.foreignStrTab) *reinterpret_cast<UINT32*>(&t->strTab) = 0;  // bind index 0, end of chain
    EXPECT_EQ(RaisedCode([&] { t->vtbl->Load(t, c.foreignStrTab ? strTabAt : -1, binds); }), exErrFileCorrupt)
        << c.what;
  }
  SetSymbolLoadHook(nullptr);
  EXPECT_EQ(heard.size(), 1u);
  binds->vtbl->Release(binds);
  t->index = 5;
  t->type = scLocGlobal;
  t->strTab = names;
  pool->vtbl->Release(pool);
}

TEST_F(LoadTypeSymbolsTest, LoadsASystemTableAndRefusesOthers) {
  Pool* source = NewPool();
  SymbolBuilder system(source, scLocSystem);
  SampleSystem s = BuildSampleSystem(system);
  const Bytes good = Save(system.table());
  SymbolBuilder local(NewPool(), scLocLocal);
  const Bytes localTable = Save(local.table());
  Bytes rootless = good;
  SetWord(rootless, 12, 0);

  // The test program carries the engine's "SYM2" resource: a System table.
  Pool* pool = NewPool();
  EXPECT_TRUE(LoadTypeSymbols(pool));
  ASSERT_NE(pool->root3.get(), nullptr);
  EXPECT_EQ(pool->root3->type, static_cast<UINT32>(scLocSystem));

  // A pool without a table, and one whose symbol-table root is void, get a new one.
  for (bool voidRoot : {false, true}) {
    Pool* target = NewPool();
    if (voidRoot) {
      NewTable(target, scLocLocal);
      target->flags |= poolfNoSymbols;
    }
    BOOL ok = FALSE;
    EXPECT_EQ(
        RaisedCode([&] { ok = LoadTypeSymbolsFrom(target, good.data(), static_cast<UINT32>(good.size())); }),
        exErrNone);
    EXPECT_TRUE(ok);
    scSymbol* t = PoolSymbolTable(target);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetType(), static_cast<UINT32>(scLocSystem));
    EXPECT_EQ(t->Ops()->FindToken(t, "Derived", scTagClass), s.derived);
    EXPECT_EQ(Blocks(kMemoryStreamTag), 0);
    target->vtbl->Release(target);
  }

  // No System table with a Root record: error 12.
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"a Local table", localTable},
      {"no root", rootless},
      {"another chunk", Bytes{'s', 't', 'r', 'T', 0, 0, 0, 0}},
      {"cut short", Bytes(good.begin(), good.begin() + 100)},
  };
  for (const Case& c : cases) {
    Pool* target = NewPool();
    EXPECT_EQ(
        RaisedCode([&] { LoadTypeSymbolsFrom(target, c.bytes.data(), static_cast<UINT32>(c.bytes.size())); }),
        exErrFileCorrupt)
        << c.what;
    EXPECT_EQ(Blocks(kMemoryStreamTag), 0) << c.what;
    target->vtbl->Release(target);
  }
}

}  // namespace
