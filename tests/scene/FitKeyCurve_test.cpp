// FitKeyCurve: the segments of the reference fitter (tests/tools/
// fitcurve_ref.py) for two points, collinear points, a sampled sine and a
// recorded wobbly path at two tolerances each, the split at the later of
// two equally bad points, degenerate input (fewer than two points, points
// that coincide, zero tangents, points that are not finite), and the work
// block: taken from the memory manager and given back, also when the
// receiver of the segments raises, and error 1 when it cannot be had.
#include "core/scene/behaviors/FitKeyCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "support/TestHost.h"

namespace {

struct FitRefCase {
  const char* name;
  const FitKeyPoint* points;
  INT32 count;
  double tolerance;  // the caller passes its square
  INT32 firstSegment;
  INT32 segments;
};

#include "data/scene/FitKeyCurveReference.inc"

// Live blocks of the work block's tag.
INT32 FitWorkBlocks(mmSys* mm) {
  INT32 n = 0;
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount && h->tag == FourCC("fitc")) ++n;
  return n;
}

struct FitSegment {
  FitKeyPoint p[4];
};

class FitKeyCurveTest : public testing::Test {
 protected:
  // The segments of a fit, given the squared tolerance as the track's
  // conversion to curves gives it.
  std::vector<FitSegment> Fit(const std::vector<FitKeyPoint>& pts, double tolerance) {
    return Fit(pts.data(), static_cast<INT32>(pts.size()), tolerance);
  }
  std::vector<FitSegment> Fit(const FitKeyPoint* pts, INT32 n, double tolerance) {
    std::vector<FitSegment> out;
    FitKeyCurve(host_.mm(), pts, n, tolerance * tolerance, Collect, &out);
    return out;
  }
  static void Collect(const FitKeyPoint* segment, void* data) {
    FitSegment s;
    for (INT32 i = 0; i < 4; ++i) s.p[i] = segment[i];
    static_cast<std::vector<FitSegment>*>(data)->push_back(s);
  }

  INT32 WorkBlocks() const { return FitWorkBlocks(host_.mm()); }

  TestHost host_;
};

bool FitFinite(const FitSegment& s) {
  for (const FitKeyPoint& p : s.p)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// Equal, or both NaN.
bool FitSame(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST_F(FitKeyCurveTest, SegmentsMatchTheReferenceFitter) {
  for (const FitRefCase& c : kFitRefCases) {
    SCOPED_TRACE(c.name);
    const std::vector<FitSegment> got = Fit(c.points, c.count, c.tolerance);
    ASSERT_EQ(static_cast<INT32>(got.size()), c.segments);
    for (INT32 k = 0; k < c.segments; ++k) {
      const FitKeyPoint* want = kFitRefSegments[c.firstSegment + k];
      for (INT32 i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[k].p[i].x, want[i].x, 1e-9) << "segment " << k << " point " << i;
        EXPECT_NEAR(got[k].p[i].y, want[i].y, 1e-9) << "segment " << k << " point " << i;
      }
      EXPECT_TRUE(FitFinite(got[k])) << "segment " << k;
    }
    // The segments run from the first point to the last, end to start.
    EXPECT_EQ(got.front().p[0].x, c.points[0].x);
    EXPECT_EQ(got.back().p[3].x, c.points[c.count - 1].x);
    for (INT32 k = 1; k < c.segments; ++k) EXPECT_EQ(got[k].p[0].x, got[k - 1].p[3].x);
  }
}

TEST_F(FitKeyCurveTest, TwoPointsAndCollinearPointsGiveOneSegment) {
  // Chord (3, 4), length 5: the handles lie 5/3 along the chord from each end.
  const std::vector<FitSegment> two = Fit({{1, 2}, {4, 6}}, 0.5);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_DOUBLE_EQ(two[0].p[1].x, 2.0);
  EXPECT_DOUBLE_EQ(two[0].p[1].y, 2.0 + 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(two[0].p[2].x, 3.0);
  EXPECT_DOUBLE_EQ(two[0].p[2].y, 6.0 - 4.0 / 3.0);

  // Unevenly spaced points of one line: one segment whose handles lie on it.
  const std::vector<FitSegment> line = Fit({{0, 1}, {0.5, 2}, {2, 5}, {2.25, 5.5}, {4, 9}}, 0.01);
  ASSERT_EQ(line.size(), 1u);
  for (const FitKeyPoint& p : line[0].p) EXPECT_NEAR(p.y, 2 * p.x + 1, 1e-12);
}

TEST_F(FitKeyCurveTest, EqualDistancesSplitAtTheLaterPoint) {
  // Zero end tangents make the first fit the straight segment (0,0)..(1,0);
  // (0,0.5) and (1,0.5) lie exactly as far from it (squared 0.2744 against
  // the tolerance's 0.2025). Either split alone leaves two ranges that fit:
  // the split is at (1,0.5), the later point.
  const std::vector<FitSegment> s = Fit({{0, 0}, {0, 0}, {0, 0.5}, {1, 0.5}, {1, 0}, {1, 0}}, 0.45);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].p[3].x, 1.0);
  EXPECT_EQ(s[0].p[3].y, 0.5);
}

TEST_F(FitKeyCurveTest, DegenerateInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const FitKeyPoint one[] = {{1, 1}};
  EXPECT_TRUE(Fit(one, 0, 1.0).empty());
  EXPECT_TRUE(Fit(one, 1, 1.0).empty());

  // Points that all coincide: one segment, every control point on them.
  const std::vector<FitSegment> same = Fit({{2, 3}, {2, 3}, {2, 3}, {2, 3}}, 0.1);
  ASSERT_EQ(same.size(), 1u);
  for (const FitKeyPoint& p : same[0].p) {
    EXPECT_EQ(p.x, 2.0);
    EXPECT_EQ(p.y, 3.0);
  }

  // A zero left tangent leaves the least-squares determinant 0: the right
  // handle lies a third of the chord (4) along the right tangent, the left
  // one on the first point.
  const std::vector<FitSegment> zero = Fit({{0, 0}, {0, 0}, {1, 1}, {3, 1.5}, {4, 0}}, 10.0);
  ASSERT_EQ(zero.size(), 1u);
  const double k = 4.0 / 3.0 / std::sqrt(1.0 + 1.5 * 1.5);
  EXPECT_EQ(zero[0].p[1].x, 0.0);
  EXPECT_EQ(zero[0].p[1].y, 0.0);
  EXPECT_NEAR(zero[0].p[2].x, 4.0 - k, 1e-12);
  EXPECT_NEAR(zero[0].p[2].y, 1.5 * k, 1e-12);

  // A point that is not a number spoils every parameter and distance: the
  // fit keeps the third-of-chord segment between the finite ends.
  const std::vector<FitSegment> hole = Fit({{0, 0}, {1, 1}, {nan, 2}, {3, 1}, {4, 0}}, 0.5);
  ASSERT_EQ(hole.size(), 1u);
  EXPECT_TRUE(FitFinite(hole[0]));
  EXPECT_NEAR(hole[0].p[1].x, 4.0 / 3.0 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(hole[0].p[2].x, 4.0 - 4.0 / 3.0 / std::sqrt(2.0), 1e-12);

  // Points that are not finite with a zero tolerance: every range splits
  // strictly inside, so the fit ends in segments chained from the first
  // point to the last.
  const std::vector<FitKeyPoint> wild = {{0, 0},     {nan, nan}, {inf, 1}, {2, -inf}, {nan, 3},
                                         {inf, inf}, {5, nan},   {6, 6},   {-inf, 7}, {8, 8}};
  for (double tolerance : {0.0, 1.0, nan}) {
    SCOPED_TRACE(tolerance);
    const std::vector<FitSegment> s = Fit(wild, tolerance);
    ASSERT_FALSE(s.empty());
    ASSERT_LE(s.size(), wild.size() - 1);
    EXPECT_EQ(s.front().p[0].x, 0.0);
    EXPECT_EQ(s.back().p[3].x, 8.0);
    for (size_t i = 1; i < s.size(); ++i) {
      EXPECT_TRUE(FitSame(s[i].p[0].x, s[i - 1].p[3].x));
      EXPECT_TRUE(FitSame(s[i].p[0].y, s[i - 1].p[3].y));
    }
  }
  EXPECT_EQ(WorkBlocks(), 0);
}

struct FitProbe {
  mmSys* mm;
  INT32 seen = 0;
  INT32 workBlocks = 0;
  bool raise = false;
};

TEST_F(FitKeyCurveTest, WorkMemoryIsOneBlockGivenBack) {
  // Each segment arrives while the work block is live; it is gone after
  // the call, and also when the receiver raises (the error passes on).
  struct Receiver {
    static void Take(const FitKeyPoint*, void* data) {
      FitProbe* probe = static_cast<FitProbe*>(data);
      ++probe->seen;
      probe->workBlocks = FitWorkBlocks(probe->mm);
      if (probe->raise) exTHROW(exErrBadAddress);
    }
  };
  std::vector<FitKeyPoint> pts;
  for (INT32 i = 0; i < 40; ++i) pts.push_back({i * 0.25, std::sin(i * 0.25) * 10});

  FitProbe quiet{host_.mm()};
  FitKeyCurve(host_.mm(), pts.data(), 40, 0.01, Receiver::Take, &quiet);
  EXPECT_GT(quiet.seen, 1);
  EXPECT_EQ(quiet.workBlocks, 1);
  EXPECT_EQ(WorkBlocks(), 0);

  FitProbe raising{host_.mm()};
  raising.raise = true;
  EXPECT_EQ(RaisedCode([&] { FitKeyCurve(host_.mm(), pts.data(), 40, 0.01, Receiver::Take, &raising); }),
            exErrBadAddress);
  EXPECT_EQ(raising.seen, 1);
  EXPECT_EQ(raising.workBlocks, 1);
  EXPECT_EQ(WorkBlocks(), 0);

  // A work block larger than the memory manager gives: error 1, raised
  // before any point is read.
  FitProbe never{host_.mm()};
  EXPECT_EQ(
      RaisedCode([&] { FitKeyCurve(host_.mm(), pts.data(), 0x7FFFFFFF, 0.01, Receiver::Take, &never); }),
      exErrOutOfMemory);
  EXPECT_EQ(never.seen, 0);
  EXPECT_EQ(WorkBlocks(), 0);
}

}  // namespace
