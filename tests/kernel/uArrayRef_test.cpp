// uArrayRef: its two modes (records by address, 4-byte values), the element
// operations keeping the array's moving address, the value operations and
// what setting a value answers in each mode, the exchange sort's order,
// and Free.
#include "core/objects/uArrayRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ArrayTestKit.h"
#include "core/kernel/mmHeap.h"

namespace {

struct ArrayRefRecord {  // 12 bytes
  INT32 key;
  INT32 tag;
  INT32 spare;
};

class uArrayRefTest : public KernelTest {};

TEST_F(uArrayRefTest, ModesFollowTheElementSize) {
  struct Case {
    INT32 elemSize;
    INT32 growth;
    BOOL byPointer;
    INT32 arrayElemSize;
    INT32 arrayGrowth;
  };
  const Case cases[] = {
      // size given, growth, by pointer, array's element size, array's growth
      {0, 8, FALSE, 4, 8},
      {12, 3, TRUE, 12, 3},
      {4, 0, TRUE, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elemSize);
    uArrayRef r(pool_, c.elemSize, c.growth);
    ASSERT_NE(r.Array(), nullptr);
    EXPECT_EQ(r.ByPointer(), c.byPointer);
    EXPECT_EQ(r.Array()->elemSize, c.arrayElemSize);
    EXPECT_EQ(r.Array()->elemAlloc, c.arrayGrowth);
    EXPECT_EQ(PoolOf(r.Array()), pool_);
    EXPECT_EQ(r.Count(), 0);
    r.Free();
  }
  // Over an existing array: by pointer when its element size is not 0.
  uArray* a = NewArrayOf(uArrayClassDesc(), 2, 8);
  uArrayRef over(a);
  EXPECT_TRUE(over.ByPointer());
  EXPECT_EQ(over.Array(), a);
  uArrayRef none(nullptr);
  EXPECT_FALSE(none.ByPointer());
  EXPECT_EQ(none.Count(), 0);
  none.Free();
  over.Free();
}

TEST_F(uArrayRefTest, RecordsPassByAddressAndTheArrayMayMove) {
  uArrayRef r(pool_, sizeof(ArrayRefRecord), 1);
  uArray* first = r.Array();
  for (INT32 i = 0; i < 6; ++i) {
    const ArrayRefRecord rec{i, 100 + i, 0};
    EXPECT_EQ(r.Append(&rec), i);
  }
  EXPECT_NE(r.Array(), first);  // grown one element at a time: moved
  const ArrayRefRecord mid{42, 142, 0};
  r.Insert(2, &mid);
  ASSERT_EQ(r.Count(), 7);
  ArrayRefRecord got{};
  r.GetElem(2, &got);
  EXPECT_EQ(got.key, 42);
  EXPECT_EQ(static_cast<ArrayRefRecord*>(r.GetPtr(3))->key, 2);

  r.Remove(0, &got);
  EXPECT_EQ(got.tag, 100);
  EXPECT_EQ(r.Count(), 6);
  EXPECT_EQ(r.GetValue(0), 1u);  // the first word of the record

  const ArrayRefRecord set{7, 107, 9};
  EXPECT_EQ(r.SetValue(1, &set), 0u);  // by pointer: copied in, answers 0
  EXPECT_EQ(std::memcmp(r.GetPtr(1), &set, sizeof set), 0);
  EXPECT_EQ(r.RemoveValue(1), 7u);
  EXPECT_EQ(r.Count(), 5);
  r.Free();
  EXPECT_EQ(r.Array(), nullptr);
  EXPECT_EQ(r.Count(), 0);
}

TEST_F(uArrayRefTest, ValuesSetAnswersTheOldValue) {
  uArrayRef r(pool_, 0, 2);
  for (UINT32 v : {10u, 20u, 30u}) r.Append(&v);
  EXPECT_EQ(r.GetValue(1), 20u);
  const UINT32 v = 25;
  EXPECT_EQ(r.SetValue(1, &v), 20u);
  EXPECT_EQ(r.GetValue(1), 25u);
  EXPECT_EQ(r.RemoveValue(0), 10u);
  EXPECT_EQ(r.Count(), 2);
  EXPECT_EQ(r.GetValue(0), 25u);
  r.Free();
}

TEST_F(uArrayRefTest, ElementsShorterThanAWordReadWidened) {
  uArray* a = NewArrayOf(uArrayClassDesc(), 4, 2);
  uArrayRef r(a);
  const UINT8 e[2] = {0x34, 0x12};
  r.Append(e);
  EXPECT_EQ(r.GetValue(0), 0x1234u);
  r.Free();
}

TEST_F(uArrayRefTest, SortExchangesEveryOutOfOrderPair) {
  // For every pair i < j the elements swap when compare answers > 0. Equal
  // keys do not keep their order: b, d, c, a (a stable sort: b, d, a, c).
  uArrayRef r(pool_, sizeof(ArrayRefRecord), 4);
  for (const ArrayRefRecord& rec : {ArrayRefRecord{2, 'a', 0}, ArrayRefRecord{1, 'b', 0},
                                    ArrayRefRecord{2, 'c', 0}, ArrayRefRecord{1, 'd', 0}})
    r.Append(&rec);
  r.Sort([](const void* a, const void* b) {
    return static_cast<const ArrayRefRecord*>(a)->key - static_cast<const ArrayRefRecord*>(b)->key;
  });
  std::string order;
  for (INT32 i = 0; i < r.Count(); ++i)
    order += static_cast<char>(static_cast<ArrayRefRecord*>(r.GetPtr(i))->tag);
  EXPECT_EQ(order, "bdca");

  // Values sort the same way through their addresses.
  uArrayRef v(pool_, 0, 4);
  for (UINT32 x : {5u, 3u, 9u, 1u}) v.Append(&x);
  v.Sort([](const void* a, const void* b) {
    const UINT32 x = *static_cast<const UINT32*>(a), y = *static_cast<const UINT32*>(b);
    return x > y ? 1 : x < y ? -1 : 0;
  });
  const UINT32 sorted[] = {1, 3, 5, 9};
  for (INT32 i = 0; i < 4; ++i) EXPECT_EQ(v.GetValue(i), sorted[i]);
  r.Free();
  v.Free();
}

}  // namespace
