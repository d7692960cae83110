// Integer rectangles: overlap and union in place, offset, normalising,
// insetting to the midpoint, strict point tests (REAL points truncated and
// saturated), stopping a moving rectangle at an edge; rectangle lists made
// by the class table's "uArray", merged as rectangles are added, and their
// bounds.
#include "core/math/fxRect.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/fxRectList.h"
#include "core/objects/uArray.h"

namespace {

using RectWords = std::array<INT32, 4>;

TEST(fxRect, IntersectAndUnionWriteIntoEitherInput) {
  struct Case {
    RectWords a, b;
    BOOL overlaps;
    RectWords overlap, both;
  } cases[] = {
      {{0, 0, 10, 10}, {5, -5, 15, 5}, TRUE, {5, 0, 10, 5}, {0, -5, 15, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {10, 0, 10, 10}, {0, 0, 20, 10}},  // sharing an edge
      {{0, 0, 10, 10}, {20, 20, 30, 30}, FALSE, {20, 20, 10, 10}, {0, 0, 30, 30}},
  };
  for (const Case& c : cases) {
    RectWords dst, a = c.a, b = c.b;
    EXPECT_EQ(RectIntersect(c.a.data(), c.b.data(), dst.data()), c.overlaps);
    EXPECT_EQ(dst, c.overlap);
    RectIntersect(a.data(), b.data(), a.data());
    RectIntersect(c.a.data(), b.data(), b.data());
    EXPECT_EQ(a, c.overlap);
    EXPECT_EQ(b, c.overlap);
    a = c.a;
    RectUnion(a.data(), c.b.data(), a.data());
    EXPECT_EQ(a, c.both);
  }
}

TEST(fxRect, OffsetNormalizeAndInset) {
  RectWords r = {1, 2, 3, 4};
  const INT32 by[2] = {10, -20};
  RectOffset(r.data(), by);
  EXPECT_EQ(r, (RectWords{11, -18, 13, -16}));
  const RectWords flipped = {10, 8, 2, 4};
  RectNormalize(flipped.data(), r.data());
  EXPECT_EQ(r, (RectWords{2, 4, 10, 8}));

  struct Case {
    RectWords r;
    INT32 dx, dy;
    RectWords inset;
  } cases[] = {
      {{0, 0, 10, 20}, 2, 3, {2, 3, 8, 17}},
      {{0, 0, 10, 20}, 6, 0, {5, 0, 5, 20}},       // 2 x 6 reaches across the width of 10
      {{0, 0, 10, 20}, 5, 10, {5, 10, 5, 10}},     // exactly across
      {{-5, 0, 0, 9}, 3, 0, {-2, 0, -2, 9}},       // the midpoint -5 / 2 truncated towards 0
      {{0, 0, 10, 20}, -2, -1, {-2, -1, 12, 21}},  // negative insets grow
  };
  for (const Case& c : cases) {
    RectWords got = c.r;
    RectInset(got.data(), c.dx, c.dy);
    EXPECT_EQ(got, c.inset) << c.dx << " " << c.dy;
  }
}

TEST(fxRect, PointsInsideStrictly) {
  const RectWords r = {0, 0, 10, 10};
  struct Case {
    INT32 x, y;
    BOOL inside;
  } points[] = {{5, 5, TRUE}, {0, 5, FALSE}, {10, 5, FALSE}, {5, 0, FALSE}, {9, 9, TRUE}};
  for (const Case& c : points) {
    const INT32 p[2] = {c.x, c.y};
    EXPECT_EQ(PointInRect(p, r.data()), c.inside) << c.x << "," << c.y;
  }
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  struct RealCase {
    REAL x, y;
    BOOL inside;
  } reals[] = {{1.5f, 5, TRUE}, {0.9f, 5, FALSE}, {-0.5f, 5, FALSE}, {9.99f, 5, TRUE}, {nan, 5, FALSE}};
  for (const RealCase& c : reals) {
    const REAL p[2] = {c.x, c.y};
    EXPECT_EQ(PointInRectF(p, r.data()), c.inside) << c.x << "," << c.y;
  }
  // Beyond the INT32 range a coordinate saturates at the range's end.
  const RectWords wide = {INT32_MIN, 0, INT32_MAX, 10};
  for (REAL x : {1e10f, -1e10f, std::numeric_limits<REAL>::infinity()}) {
    const REAL p[2] = {x, 5};
    EXPECT_FALSE(PointInRectF(p, wide.data())) << x;
  }
  // The shared conversion: towards zero, saturated, 0 for not a number.
  struct TruncateCase {
    REAL v;
    INT32 expected;
  } truncated[] = {{-2.7f, -2},
                   {2.7f, 2},
                   {1e10f, INT32_MAX},
                   {-1e10f, INT32_MIN},
                   {-2147483648.0f, INT32_MIN},
                   {std::numeric_limits<REAL>::infinity(), INT32_MAX},
                   {nan, 0}};
  for (const TruncateCase& c : truncated) EXPECT_EQ(fxRectTruncate(c.v), c.expected) << c.v;
  const INT32 in[2] = {1, 1}, out[2] = {1, 10};
  EXPECT_TRUE(RectCornersInRect(in, in, r.data()));
  EXPECT_FALSE(RectCornersInRect(in, out, r.data()));
}

TEST(fxRect, StopAtEdge) {
  const RectWords r = {10, 10, 20, 20};
  struct Case {
    const char* what;
    INT32 x, y;
    RectWords m;
    BOOL answer;
    RectWords moved;
  } cases[] = {
      {"along x into r", 15, 12, {0, 12, 5, 15}, FALSE, {0, 12, 5, 15}},
      {"along x to its right", 30, 12, {0, 12, 5, 15}, TRUE, {20, 12, 5, 15}},
      {"along x to its left", 2, 12, {15, 12, 25, 15}, TRUE, {10, 12, 25, 15}},
      {"along x above r", 30, 5, {0, 5, 5, 8}, TRUE, {0, 5, 5, 8}},
      {"along y into r", 12, 15, {12, 0, 15, 5}, FALSE, {12, 0, 15, 5}},
      {"along y below r", 12, 30, {12, 0, 15, 5}, TRUE, {12, 20, 15, 5}},
      {"along y above r", 12, 2, {12, 15, 15, 25}, TRUE, {12, 10, 15, 25}},
      {"diagonal", 30, 30, {0, 0, 5, 5}, TRUE, {0, 0, 5, 5}},
  };
  for (const Case& c : cases) {
    RectWords m = c.m;
    const INT32 p[2] = {c.x, c.y};
    EXPECT_EQ(RectStopAtEdge(r.data(), p, m.data()), c.answer) << c.what;
    EXPECT_EQ(m, c.moved) << c.what;
  }
}

// A whole host whose class table starts empty; the authoring classes (the
// array class among them) are registered on demand.
class RectListTest : public testing::Test {
 protected:
  RectListTest() : host_(spInstance::Create()) {
    host_->Init();
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    pool_->vtbl->AddRef(pool_);
  }
  ~RectListTest() override {
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }
  void RegisterClasses() {
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
  }
  static RectWords At(uArray* list, INT32 i) {
    RectWords r;
    list->Ops()->GetElem(list, i, r.data());
    return r;
  }

  spInstance* host_;
  Pool* pool_;
};

TEST_F(RectListTest, NewListNeedsTheArrayClass) {
  EXPECT_EQ(NewRectList(pool_, 8), nullptr);
  RegisterClasses();
  uArray* list = NewRectList(pool_, 8);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetNumElements(), 0);
  EXPECT_EQ(list->GetElemSize(), 16);
  EXPECT_EQ(list->elemAlloc, 8);
  EXPECT_GE(BlockHeader(list)->size, 12u + 20 * 16);
  list->vtbl->Release(list);
}

TEST_F(RectListTest, AddMergesOverlapsInOnePass) {
  RegisterClasses();
  RectWords bounds;
  RectListBounds(nullptr, bounds.data());
  EXPECT_EQ(bounds, (RectWords{32000, 32000, -32000, -32000}));
  uArray* list = NewRectList(pool_, 4);
  ASSERT_NE(list, nullptr);
  RectListBounds(list, bounds.data());
  EXPECT_EQ(bounds, (RectWords{32000, 32000, -32000, -32000}));

  // A rectangle over two listed ones leaves one: their union with it.
  const RectWords a = {0, 0, 10, 10}, b = {20, 0, 30, 10}, across = {5, 2, 25, 4};
  list = RectListAdd(list, a.data());
  list = RectListAdd(list, b.data());
  list = RectListAdd(list, across.data());
  ASSERT_EQ(list->GetNumElements(), 1);
  EXPECT_EQ(At(list, 0), (RectWords{0, 0, 30, 10}));

  // One pass from the last: y was visited before the grown rectangle came to
  // reach it, so it stays apart.
  list->Ops()->Clear(list);
  const RectWords x = {5, 0, 25, 8}, y = {20, 8, 30, 10}, r = {0, 5, 10, 10};
  list = RectListAdd(list, x.data());
  list = RectListAdd(list, y.data());
  list = RectListAdd(list, r.data());
  ASSERT_EQ(list->GetNumElements(), 2);
  EXPECT_EQ(At(list, 0), y);
  EXPECT_EQ(At(list, 1), (RectWords{0, 0, 25, 10}));
  RectListBounds(list, bounds.data());
  EXPECT_EQ(bounds, (RectWords{0, 0, 30, 10}));
  list->vtbl->Release(list);
}

}  // namespace
