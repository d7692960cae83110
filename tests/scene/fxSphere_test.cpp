// Bounding spheres: the box centre and farthest point of strided points, and
// the merge of two spheres in each of its three cases.
#include "core/scene/geometry/fxSphere.h"

#include "math/fxMathExpect.h"

namespace {

TEST(fxSphere, BoundingSphereOfStridedPoints) {
  // Four floats per point; the fourth is never read.
  const REAL points[] = {0, 0, 0, 99, 2, 0, 0, 99, 0, 4, 0, 99, 1, 1, 6, 99};
  fxVect3 centre;
  REAL radius;
  fxCubeBounds box = {};
  ComputeBoundingSphere(points, 4, 4, centre, &radius, box);
  const fxVect3 expected = {1, 2, 3};
  EXPECT_TRUE(Vect3Near(centre, expected, 0));
  EXPECT_FLOAT_EQ(radius, std::sqrt(14.0f));
  EXPECT_EQ(box.minx, 0);
  EXPECT_EQ(box.maxy, 4);
  EXPECT_EQ(box.maxz, 6);

  // One point, or none: centre 0 and radius 0, the box untouched.
  const fxVect3 zero = {0, 0, 0};
  for (const REAL* given : {points, static_cast<const REAL*>(nullptr)}) {
    fxCubeBounds untouched = {7, 7, 7, 7, 7, 7};
    ComputeBoundingSphere(given, 1, 4, centre, &radius, untouched);
    EXPECT_TRUE(Vect3Near(centre, zero, 0));
    EXPECT_EQ(radius, 0);
    EXPECT_EQ(untouched.minx, 7);
  }
}

TEST(fxSphere, MergeCases) {
  struct Case {
    const char* what;
    fxVect3 c1;
    REAL r1;
    fxVect3 c2;
    REAL r2;
    fxVect3 centre;
    REAL radius;
  } cases[] = {
      {"1 inside 2", {1, 0, 0}, 1, {0, 0, 0}, 3, {0, 0, 0}, 3},
      {"2 inside 1", {0, 0, 0}, 3, {1, 0, 0}, 1, {0, 0, 0}, 3},
      {"apart", {0, 0, 0}, 1, {4, 0, 0}, 1, {2, 0, 0}, 3},
      {"overlapping", {0, 0, 0}, 2, {0, 2, 0}, 1, {0, 0.5f, 0}, 2.5f},
      {"concentric, 1 smaller", {5, 5, 5}, 1, {5, 5, 5}, 2, {5, 5, 5}, 2},
      {"concentric, equal", {5, 5, 5}, 2, {5, 5, 5}, 2, {5, 5, 5}, 2},
  };
  for (Case& c : cases) {
    MergeSpheres(c.c1, &c.r1, c.c2, c.r2);
    EXPECT_TRUE(Vect3Near(c.c1, c.centre, 1e-6f)) << c.what;
    EXPECT_FLOAT_EQ(c.r1, c.radius) << c.what;
  }
}

}  // namespace
