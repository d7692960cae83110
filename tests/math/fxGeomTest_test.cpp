// Point-on-segment classification and the ray-against-segment test.
#include "core/math/fxGeomTest.h"

#include "fxMathExpect.h"

TEST(fxGeomTest, ClassifyPointOnRay) {
  struct Case {
    fxVect3 start, end, point;
    INT32 expect;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, fxPointOnSegment},      // halfway
      {{0, 0, 0}, {10, 0, 0}, {5, 0.05f, 0}, fxPointOnSegment},  // beside it within the tolerance
      {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, fxPointAtEnd},
      {{0, 0, 0}, {10, 0, 0}, {9.95f, 0, 0}, fxPointAtEnd},   // within the tolerance of the end
      {{0, 0, 0}, {10, 0, 0}, {10.05f, 0, 0}, fxPointAtEnd},  // just past the end
      {{0, 0, 0}, {10, 0, 0}, {10.2f, 0, 0}, fxPointOff},     // beyond the end
      {{0, 0, 0}, {10, 0, 0}, {5, 1, 0}, fxPointOff},         // 1 unit beside the middle
      {{0, 0, 0}, {10, 0, 0}, {0, 0, 0}, fxPointAtStart},
      {{0, 0, 0}, {10, 0, 0}, {-0.05f, 0, 0}, fxPointAtStart},
      {{0, 0, 0}, {10, 0, 0}, {-1, 0, 0}, fxPointOff},  // behind the start
      {{0, 0, 0}, {0.05f, 0, 0}, {0.12f, 0, 0}, fxPointShortSegment},
      {{0, 0, 0}, {0.05f, 0, 0}, {0.2f, 0, 0}, fxPointOff},
      {{1, 1, 1}, {4, 5, 1}, {2.5f, 3, 1}, fxPointOnSegment},  // a slanted segment
  };
  for (const Case& c : cases)
    EXPECT_EQ(fxClassifyPointOnRay(c.start, c.end, c.point, 0.1f), c.expect)
        << c.point[0] << ", " << c.point[1] << ", " << c.point[2];
}

TEST(fxGeomTest, RayHitSegment) {
  const fxVect3 p0 = {0, 0, 0}, p1 = {10, 0, 0};
  struct Case {
    REAL ray[6];  // origin, direction
    REAL nearest;
    BOOL expect;
    REAL t;  // the hit's ray parameter when it hits
  } cases[] = {
      {{5, 0.05f, -5, 0, 0, 1}, 100, TRUE, 5},    // passes 0.05 from the segment
      {{5, 0.5f, -5, 0, 0, 1}, 100, FALSE, 0},    // passes 0.5 from it
      {{5, 0.05f, -5, 0, 0, 1}, 3, FALSE, 0},     // farther than the nearest hit so far
      {{5, 0.05f, -5, 0, 0, -1}, 100, FALSE, 0},  // pointing away
      {{12, 0, -5, 0, 0, 1}, 100, FALSE, 0},      // past the end of the segment
      {{0, 0.02f, -3, 0, 0, 1}, 100, TRUE, 3},    // at the start
      {{3, -2, -2, 0, 2, 2}, 100, TRUE, 1},       // a longer direction: t in its units
      {{0, 1, 0, 1, 0, 0}, 100, FALSE, 0},        // parallel to the segment
      {{0, -1, 0, 1, 0, 0}, 100, FALSE, 0},
      {{-5, 0, 0, 1, 0, 0}, 100, FALSE, 0},  // along the segment's own line
  };
  for (const Case& c : cases) {
    REAL nearest = c.nearest;
    fxVect3 hit;
    EXPECT_EQ(fxRayHitSegment(c.ray, p0, p1, &nearest, 0.1f, hit), c.expect)
        << c.ray[0] << ", " << c.ray[1] << ", " << c.ray[2];
    if (c.expect) {
      EXPECT_NEAR(nearest, c.t, 1e-5f);
      fxVect3 q = {c.ray[0] + c.t * c.ray[3], c.ray[1] + c.t * c.ray[4], c.ray[2] + c.t * c.ray[5]};
      EXPECT_TRUE(Vect3Near(hit, q, 1e-5f));
    } else {
      EXPECT_EQ(nearest, c.nearest);
    }
  }
}
