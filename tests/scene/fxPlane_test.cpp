// Planes: the normal through points (three points directly, more by the
// farthest and most perpendicular ones, repeats of the first passed over), fitting with its 2.0 tolerance and
// too few points, planes in world space and points against a plane's box.
#include "core/scene/geometry/fxPlane.h"

#include <cmath>

#include "math/fxMathExpect.h"

namespace {

const fxVect3 kPlaneUp = {0, 0, 1};

TEST(fxPlane, NormalFromPoints) {
  const fxVect3 three[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  fxVect3 normal;
  PlaneNormalFromPoints(3, three, normal);
  EXPECT_TRUE(Vect3Near(normal, kPlaneUp, 1e-6f));

  // Points 1 and 2 alone would give (0, 0, -1); with more than three the
  // farthest point (3) and the first most perpendicular one (1) are used.
  const fxVect3 five[5] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}, {0, 2, 0}};
  PlaneNormalFromPoints(5, five, normal);
  EXPECT_TRUE(Vect3Near(normal, kPlaneUp, 1e-6f));

  // A point repeating the first gives no direction: the corners of a box
  // flat in x or y (each corner twice) fit their own plane, not z's.
  const fxVect3 flatX[8] = {{0, -5, -5}, {0, -5, -5}, {0, 5, -5}, {0, 5, -5},
                            {0, -5, 5},  {0, -5, 5},  {0, 5, 5},  {0, 5, 5}};
  const fxVect3 flatY[8] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, -5}, {-5, 0, -5},
                            {-5, 0, 5},  {5, 0, 5},  {5, 0, 5},  {-5, 0, 5}};
  for (const fxVect3* flat : {flatX, flatY}) {
    fxVect3 centroid;
    EXPECT_TRUE(FitPlaneToPoints(8, flat, centroid, normal)) << flat[0][0];
    EXPECT_NEAR(std::fabs(normal[flat == flatX ? 0 : 1]), 1, 1e-6f);
  }

  // Fewer than three points: (0, 0, 1), reading only the points given.
  const fxVect3 two[2] = {{0, 0, 0}, {1, 0, 0}};
  for (INT32 n : {0, 1, 2}) {
    fxVect3 out = {5, 5, 5};
    PlaneNormalFromPoints(n, two, out);
    EXPECT_TRUE(Vect3Near(out, kPlaneUp, 0)) << n;
  }
}

TEST(fxPlane, FitAcceptsPointsWithinTwoOfThePlane) {
  struct Case {
    REAL lift;  // z of the fourth corner above the others
    BOOL fits;
  } cases[] = {{0, TRUE}, {1.5f, TRUE}, {10, FALSE}};
  for (const Case& c : cases) {
    const fxVect3 points[4] = {{0, 0, 1}, {4, 0, 1}, {0, 4, 1}, {4, 4, 1 + c.lift}};
    fxVect3 centroid, normal;
    EXPECT_EQ(FitPlaneToPoints(4, points, centroid, normal), c.fits) << c.lift;
    const fxVect3 mean = {2, 2, 1 + c.lift / 4};
    EXPECT_TRUE(Vect3Near(centroid, mean, 1e-6f));
  }
  const fxVect3 two[2] = {{0, 0, 0}, {2, 4, 6}};
  fxVect3 centroid, normal;
  EXPECT_FALSE(FitPlaneToPoints(2, two, centroid, normal));
  const fxVect3 mean = {1, 2, 3};
  EXPECT_TRUE(Vect3Near(centroid, mean, 0));
  EXPECT_TRUE(Vect3Near(normal, kPlaneUp, 0));
  EXPECT_FALSE(FitPlaneToPoints(0, nullptr, centroid, normal));
  EXPECT_TRUE(Vect3Near(normal, kPlaneUp, 0));
}

TEST(fxPlane, TransformedPlaneAndPointsInItsBox) {
  fxMat4 mat = RotZ(90, 0, 0, 5);
  fxMat4Scale(mat, 2);  // the world normal is unit again
  const fxVect3 point = {1, 0, 0}, normal = {1, 0, 0};
  fxVect3 worldNormal;
  REAL offset;
  TransformPlane(mat, point, normal, worldNormal, &offset);
  const fxVect3 expected = {0, 1, 0};
  EXPECT_TRUE(Vect3Near(worldNormal, expected, 1e-6f));
  EXPECT_NEAR(offset, -2, 1e-5f);  // the point lands on (0, 2, 5)

  const fxCubeBounds cube = {0, 0, 0, 1, 1, 0};
  const fxMat4 placed = RotZ(0, 10, 0, 0);
  struct Case {
    fxVect3 p;
    BOOL inside;
  } cases[] = {
      {{10.5f, 0.5f, 0}, TRUE},  {{11.4f, 0.5f, 0.4f}, TRUE},  // within the 0.5 margin
      {{11.6f, 0.5f, 0}, FALSE}, {{10.5f, 0.5f, -0.6f}, FALSE}, {{0.5f, 0.5f, 0}, FALSE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointInPlaneBox(c.p, placed, cube), c.inside) << c.p[0] << " " << c.p[2];
}

}  // namespace
