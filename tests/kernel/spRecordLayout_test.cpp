// The record functions over a plain record and a layout record: stamping
// string handles, copying references into another pool, enumerating
// pointer and reference fields, and releasing them.
#include "core/kernel/spRecordLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/spHandleTestKit.h"

namespace {

// The record: word 0 a string, 1 a reference, 2 an owned pointer, 3 a
// plain pointer, 4 a string, 5 a reference, 6 a value with no entry.
constexpr INT32 kWords = 7;
// Offsets are in bytes, so word n sits at 4 * n: ObjRefEntry(20) describes rec_[5]. The second
// argument of PointerEntry(8, 1) marks word 2 as owned.
const std::vector<spHandleOffset> kEntries = {StringEntry(0),   ObjRefEntry(4),  PointerEntry(8, 1),
                                              PointerEntry(12), StringEntry(16), ObjRefEntry(20)};

// Built on the first call and shared by the tests after that; nothing frees it. The block is sized
// for the header plus n offsets, so the loop may fill exactly n entries.
const spClassInfo* Layout() {
  static const spClassInfo* layout = [] {
    auto n = static_cast<INT32>(kEntries.size());
    auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(ClassInfoLength(n, 0), 4));
    *info = spClassInfo{n, 0, 0};
    for (INT32 i = 0; i < n; ++i) info->HandleOffsets()[i] = kEntries[static_cast<size_t>(i)];
    return info;
  }();
  return layout;
}

class RecordLayoutTest : public ::testing::Test {
 protected:
  RecordLayoutTest() : a_(NewPool()), b_(NewPool()) {
    for (INT32 i = 0; i < kWords; ++i) rec_[i] = 0;
  }
  // Gives back the reference NewPool took on each pool. This runs before the members are
  // destroyed, so h_ is still alive while its pools are released.
  ~RecordLayoutTest() override {
    for (Pool* p : pools_) p->vtbl->Release(p);
    platform::LowFree(rec_);
  }
  Pool* NewPool() {
    Pool* p = h_.NewPool();
    p->vtbl->AddRef(p);
    pools_.push_back(p);
    return p;
  }
  // Creates the pool's reference table on first use. The result of New is not used; the table is
  // looked up through the pool again.
  static spObjRefTable* RefTable(Pool* pool) {
    if (!ObjRefTableOfPool(pool)) {
      spClass* cls = spObjRefTableClassDesc();
      cls->vtbl->New(cls, pool);
    }
    return ObjRefTableOfPool(pool);
  }
  static spObjRef NewRef(Pool* pool, const char* name) {
    spObjRefTable* t = RefTable(pool);
    return t->Ops()->NewRefEx(t, nullptr, name, "Object", 0, "");
  }
  // Needs a pool that already has a reference table, since the lookup result is used without a
  // check.
  static std::string RefName(Pool* pool, UINT32 ref) {
    CHAR buffer[64];
    spObjRefTable* t = ObjRefTableOfPool(pool);
    t->Ops()->GetRefName(t, static_cast<spObjRef>(ref), buffer, sizeof(buffer));
    return buffer;
  }
  // A failed lookup gives "(none)", so a comparison with the expected text fails instead of
  // reading an unfilled buffer.
  static std::string Text(Pool* pool, strHandle h) {
    CHAR buffer[64];
    return PoolStringText(pool, h, buffer, sizeof(buffer)) ? buffer : "(none)";
  }
  static strHandle AddText(Pool* pool, const char* text) {
    StrTable* t = StrTableOfPool(pool);
    strHandle h = 0;
    t->Ops()->Add(t, text, &h);
    return h;
  }

  // Declaration order matters here: the constructor calls NewPool while initialising a_ and b_,
  // and that uses h_ and pools_, so both must stand above them.
  HandleHost h_;
  std::vector<Pool*> pools_;
  Pool* a_;
  Pool* b_;
  // Low, as engine data is: enumeration stores field addresses in 32 bits.
  UINT32* rec_ = static_cast<UINT32*>(platform::LowAlloc(kWords * sizeof(UINT32)));
};

TEST_F(RecordLayoutTest, StampingGivesNonEmptyStringsThePool) {
  const UINT32 id = static_cast<UINT32>(a_->poolId) << strPoolShift;
  struct Case {
    UINT32 value, stamped;
  };
  const Case cases[] = {
      // value        stamped
      {0x00000007, id | 7},
      {0x00500009, id | 9},      // other pool bits are replaced
      {0x00000000, 0},           // the empty handle
      {0x00300000, 0x00300000},  // empty index bits: unchanged whatever the pool bits
  };
  for (const Case& c : cases) {
    // Every word gets the same value, so the words that are not strings show that stamping goes by
    // the layout and not by what a word looks like.
    for (INT32 i = 0; i < kWords; ++i) rec_[i] = c.value;
    StampStringHandles(a_, rec_, Layout());
    EXPECT_EQ(rec_[0], c.stamped) << std::hex << c.value;
    EXPECT_EQ(rec_[4], c.stamped) << std::hex << c.value;
    for (int i : {1, 2, 3, 5, 6}) EXPECT_EQ(rec_[i], c.value) << "word " << i;
  }
}

TEST_F(RecordLayoutTest, CopyingMovesReferencesAndStringsToTheTargetPool) {
  spHandle* owner = NewObject(spHandleClass(), b_);
  // The target needs its table before the copy; the bare pool at the end shows that the reference
  // is otherwise dropped to 0.
  RefTable(b_);
  // The pool bits are masked off, leaving a bare index that has to be resolved in the source pool
  // passed to the copy.
  rec_[0] = AddText(a_, "alpha") & strIndexMask;
  rec_[1] = static_cast<UINT32>(NewRef(a_, "target"));
  rec_[2] = 0x1234;
  rec_[3] = 0x5678;
  rec_[4] = 0x00300000;  // empty index bits: cleared
  rec_[5] = 0;
  rec_[6] = 99;
  // The record is rewritten in place: it goes in with handles of a_ and comes out with handles of
  // b_.
  CopyRefFields(a_, b_, rec_, Layout(), owner);
  EXPECT_EQ(Text(b_, rec_[0]), "alpha");
  EXPECT_NE(PoolStringHandle(b_, "alpha"), 0u);
  ASSERT_NE(rec_[1], 0u);
  EXPECT_EQ(RefName(b_, rec_[1]), "target");
  EXPECT_EQ(ObjRefTableOfPool(b_)->Ops()->GetRefPtr(ObjRefTableOfPool(b_), rec_[1])->itsOwner.get(), owner);
  EXPECT_EQ(rec_[2], 0x1234u);
  EXPECT_EQ(rec_[3], 0x5678u);
  EXPECT_EQ(rec_[4], 0u);
  EXPECT_EQ(rec_[5], 0u);
  EXPECT_EQ(rec_[6], 99u);

  // A target pool without a reference table gets no reference.
  Pool* bare = NewPool();
  // The first copy left a reference of b_ in this word, so a new one from a_ is needed as the
  // source.
  rec_[1] = static_cast<UINT32>(NewRef(a_, "other"));
  CopyRefFields(a_, bare, rec_, Layout(), nullptr);
  EXPECT_EQ(rec_[1], 0u);
}

std::vector<void*> g_visited;
INT32 g_stopAfter = 0;
// The address is stored before the count is compared, so a stop count of 1 ends after the first
// field, and 0 never matches.
BOOL Visit(spHandle*, EnumArgs* args) {
  g_visited.push_back(args->field);
  return static_cast<INT32>(g_visited.size()) != g_stopAfter;
}

TEST_F(RecordLayoutTest, EnumerationVisitsTheFieldsOfItsMode) {
  struct Case {
    INT32 mode, stopAfter;
    std::vector<int> words;
    BOOL result;
  };
  // Mode 1 visits pointers whether owned or not, and mode 2 visits references. In the row {2, 1}
  // the callback refuses after word 1, so word 5 is not reached and the result is FALSE.
  const Case cases[] = {
      {0, 0, {}, TRUE}, {1, 0, {2, 3}, TRUE}, {2, 0, {1, 5}, TRUE}, {2, 1, {1}, FALSE}, {3, 0, {}, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EnumArgs args{};
    args.mode = c.mode;
    args.callback = Visit;
    g_visited.clear();
    g_stopAfter = c.stopAfter;
    EXPECT_EQ(EnumRefFields(&args, rec_, Layout()), c.result);
    std::vector<void*> expected;
    for (int w : c.words) expected.push_back(&rec_[w]);
    EXPECT_EQ(g_visited, expected);
  }
}

TEST_F(RecordLayoutTest, ReleasingDropsPointersAndReferences) {
  void* owned = a_->vtbl->Alloc(a_, 16, 0);
  void* shared = b_->vtbl->Alloc(b_, 16, 0);
  // The second reference keeps the block alive through the release, so its count can still be read
  // afterwards and must be 1.
  b_->vtbl->AddRefBlock(b_, shared);
  const spObjRef ref = NewRef(a_, "target");
  rec_[0] = AddText(a_, "alpha");
  rec_[1] = static_cast<UINT32>(ref);
  rec_[2] = LowWord(owned);
  rec_[3] = LowWord(shared);  // released too, in its own pool, though not owned
  rec_[4] = 0;
  rec_[5] = 0;
  // Counted after the string and the reference were added, so the drop of one can only come from
  // the owned block.
  const INT32 blocksA = BlocksOf(a_);
  ReleaseRefFields(a_, rec_, Layout());
  EXPECT_EQ(BlocksOf(a_), blocksA - 1);
  EXPECT_EQ(Refs(shared), 1);
  EXPECT_EQ(ObjRefTableOfPool(a_)->Ops()->GetRefPtr(ObjRefTableOfPool(a_), ref)->itsName, 0u);
  for (int i : {1, 2, 3, 5}) EXPECT_EQ(rec_[i], 0u) << "word " << i;
  EXPECT_EQ(Text(a_, rec_[0]), "alpha");

  // A pointer that names no block is not followed.
  auto* notABlock = static_cast<UINT32*>(platform::StaticAlloc(32, 4));
  // Five words in is byte 20 of a 32-byte block, an address inside valid memory that no pool
  // handed out.
  rec_[2] = LowWord(notABlock + 5);
  EXPECT_EQ(RaisedCode([&] { ReleaseRefFields(a_, rec_, Layout()); }), exErrMemoryCorrupt);
  // Drops the last reference. The first release had already zeroed rec_[3], so the raising call
  // had no pointer to this block.
  b_->vtbl->ReleaseBlock(b_, shared);
}

}  // namespace
