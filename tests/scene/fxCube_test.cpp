// Box routines: the empty box and corner order, growing and moving boxes,
// transformed boxes, strict containment, overlap (touching faces are empty)
// and the overlap of two placed boxes tested in each other's frame.
#include "core/scene/geometry/fxCube.h"

#include "math/fxMathExpect.h"

namespace {

const fxCubeBounds kCubeUnit = {0, 0, 0, 1, 1, 1};

testing::AssertionResult CubeNear(const fxCubeBounds& a, const fxCubeBounds& b, REAL tol = 1e-5f) {
  const REAL* x = &a.minx;
  const REAL* y = &b.minx;
  for (int i = 0; i < 6; ++i)
    if (!(std::fabs(x[i] - y[i]) <= tol))
      return testing::AssertionFailure() << "entry " << i << ": " << x[i] << " vs " << y[i];
  return testing::AssertionSuccess();
}

TEST(fxCube, ResetCornersAndGrowing) {
  fxCubeBounds cube;
  CubeReset(cube);
  EXPECT_TRUE(CubeNear(cube, {30000, 30000, 30000, -30000, -30000, -30000}, 0));

  fxVect3 corners[8];
  CubeCorners({1, 2, 3, 4, 5, 6}, corners);
  const fxVect3 expected[8] = {{1, 2, 3}, {4, 2, 3}, {4, 5, 3}, {1, 5, 3},
                               {1, 2, 6}, {4, 2, 6}, {4, 5, 6}, {1, 5, 6}};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Vect3Near(corners[i], expected[i], 0)) << "corner " << i;

  const fxVect3 points[3] = {{1, -2, 3}, {-1, 4, 0}, {0, 0, 7}};
  CubeFromPoints(3, points, cube);
  EXPECT_TRUE(CubeNear(cube, {-1, -2, 0, 1, 4, 7}, 0));
  CubeFromPoints(0, points, cube);  // no points: the empty box
  EXPECT_TRUE(CubeNear(cube, {30000, 30000, 30000, -30000, -30000, -30000}, 0));

  const fxVect3 centre = {1, 2, 3};
  CubeAroundPoint(centre, 0.5f, cube);
  EXPECT_TRUE(CubeNear(cube, {0.5f, 1.5f, 2.5f, 1.5f, 2.5f, 3.5f}, 0));
  fxCubeBounds grown = kCubeUnit;
  CubeUnion(cube, grown);
  EXPECT_TRUE(CubeNear(grown, {0, 0, 0, 1.5f, 2.5f, 3.5f}, 0));
  const fxVect3 by = {10, -1, 0};
  CubeOffset(grown, by);
  EXPECT_TRUE(CubeNear(grown, {10, -1, 0, 11.5f, 1.5f, 3.5f}, 0));
}

TEST(fxCube, TransformTakesTheBoxOfTheTurnedCorners) {
  struct Case {
    fxMat4 mat;
    fxCubeBounds expected;
  } cases[] = {
      {RotZ(0, 5, 6, 7), {5, 6, 7, 6, 7, 8}},
      {RotZ(90), {-1, 0, 0, 0, 1, 1}},
      {RotZ(45), {-0.70710677f, 0, 0, 0.70710677f, 1.4142135f, 1}},
  };
  for (const Case& c : cases) {
    fxCubeBounds out = kCubeUnit;
    CubeTransform(c.mat, out, out);  // in place
    EXPECT_TRUE(CubeNear(out, c.expected));
  }
}

TEST(fxCube, ContainmentIsStrictAndTouchingBoxesDoNotIntersect) {
  struct Point {
    fxVect3 p;
    BOOL inside;
  } points[] = {
      {{0.5f, 0.5f, 0.5f}, TRUE},
      {{1, 0.5f, 0.5f}, FALSE},  // on the max-x face
      {{0.5f, 0, 0.5f}, FALSE},
      {{0.5f, 0.5f, 1.5f}, FALSE},
  };
  for (const Point& c : points)
    EXPECT_EQ(CubeContainsPoint(kCubeUnit, c.p), c.inside) << c.p[0] << c.p[1] << c.p[2];

  struct Pair {
    fxCubeBounds b;
    BOOL overlaps;
    fxCubeBounds overlap;
  } pairs[] = {
      {{0.5f, 0.5f, 0.5f, 2, 2, 2}, TRUE, {0.5f, 0.5f, 0.5f, 1, 1, 1}},
      {{1, 0, 0, 2, 1, 1}, FALSE, {1, 0, 0, 1, 1, 1}},  // touching on the max-x face
      {{0, 0, 3, 1, 1, 4}, FALSE, {0, 0, 3, 1, 1, 1}},
  };
  for (const Pair& c : pairs) {
    fxCubeBounds dst;
    EXPECT_EQ(CubeIntersect(kCubeUnit, c.b, dst), c.overlaps);
    EXPECT_TRUE(CubeNear(dst, c.overlap, 0));
    fxCubeBounds a = kCubeUnit;
    CubeIntersect(a, c.b, a);  // dst may be an input
    EXPECT_TRUE(CubeNear(a, c.overlap, 0));
  }
}

TEST(fxCube, PlacedBoxesAreTestedInEachOthersFrame) {
  struct Case {
    const char* what;
    fxMat4 matA, matB;
    BOOL overlaps;
  } cases[] = {
      {"same place", RotZ(0), RotZ(0), TRUE},
      {"apart", RotZ(0), RotZ(0, 3, 0, 0), FALSE},
      // A turned and moved: B must first be placed by its own matrix, then
      // taken back through A's.
      {"turned A", RotZ(90, 10, 0, 0), RotZ(0, 9.5f, 0.5f, 0), TRUE},
      // B's world box overlaps A, but A seen from B's frame misses B.
      {"turned B misses", RotZ(0), RotZ(45, 1.6f, 0.9f, 0), FALSE},
      {"turned B hits", RotZ(0), RotZ(45, 1.5f, -0.6f, 0), TRUE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CubesIntersect(kCubeUnit, c.matA, kCubeUnit, c.matB), c.overlaps) << c.what;
    EXPECT_EQ(CubesIntersect(kCubeUnit, c.matB, kCubeUnit, c.matA), c.overlaps) << c.what << " (swapped)";
  }
}

}  // namespace
