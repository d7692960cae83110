// Contacts: two spheres (apart, crossing, one inside the other, concentric),
// a sphere against a boxed plane where it stands and swept along its motion,
// and swapping a contact's ends.
#include "core/scene/geometry/fxCollide.h"

#include "math/fxMathExpect.h"

namespace {

// A record whose motions and part carry marks that the tests must leave.
fxCollideParms MarkedContact(const fxVect3 v1 = nullptr, const fxVect3 v2 = nullptr) {
  fxCollideParms p = {{0, 0, 0}, {0, 0, 0}, -7, {-7, -7, -7}, {-7, -7, -7}, 0x1234};
  for (int i = 0; i < 3; ++i) {
    p.v1[i] = v1 ? v1[i] : 0;
    p.v2[i] = v2 ? v2[i] : 0;
  }
  return p;
}

bool ContactFinite(const fxCollideParms& p) {
  return std::isfinite(p.overlap) && std::isfinite(p.collisionPt[0]) && std::isfinite(p.collisionPt[1]) &&
         std::isfinite(p.collisionPt[2]) && std::isfinite(p.normal[0]) && std::isfinite(p.normal[1]) &&
         std::isfinite(p.normal[2]);
}

TEST(fxCollide, SpheresCases) {
  struct Case {
    const char* what;
    fxVect3 c1;
    REAL r1;
    fxVect3 c2;
    REAL r2;
    BOOL hits;
    REAL overlap;
    fxVect3 point, normal;
  } cases[] = {
      // Equal spheres 1.5 radii apart: midway, from the second to the first.
      {"crossing", {0, 0, 0}, 1, {1.5f, 0, 0}, 1, TRUE, 0.5f, {0.75f, 0, 0}, {-1, 0, 0}},
      {"unequal", {0, 0, 0}, 2, {0, 2, 0}, 1, TRUE, 1, {0, 1.75f, 0}, {0, -1, 0}},
      {"touching", {0, 0, 0}, 1, {2, 0, 0}, 1, FALSE, 0, {}, {}},
      {"apart", {0, 0, 0}, 1, {0, 0, 3}, 1, FALSE, 0, {}, {}},
      {"2 inside 1", {0, 0, 0}, 3, {1, 0, 0}, 1, TRUE, 4, {2, 0, 0}, {1, 0, 0}},
      {"1 inside 2", {1, 0, 0}, 1, {0, 0, 0}, 3, TRUE, 4, {2, 0, 0}, {1, 0, 0}},
      // Concentric: no direction between the centres, so the inside branches
      // with the normal (0, 0, 1).
      {"concentric, equal", {5, 5, 5}, 1, {5, 5, 5}, 1, TRUE, 3, {5, 5, 5.5f}, {0, 0, 1}},
      {"concentric, 2 smaller", {5, 5, 5}, 2, {5, 5, 5}, 1, TRUE, 4, {5, 5, 6}, {0, 0, 1}},
  };
  const fxVect3 v1 = {1, 2, 3}, v2 = {4, 5, 6};
  for (const Case& c : cases) {
    fxCollideParms p = MarkedContact(v1, v2);
    ASSERT_EQ(CollideSpheres(c.c1, c.r1, c.c2, c.r2, &p), c.hits) << c.what;
    EXPECT_TRUE(Vect3Near(p.v1, v1, 0) && Vect3Near(p.v2, v2, 0) && p.part == 0x1234) << c.what;
    if (!c.hits) continue;
    EXPECT_FLOAT_EQ(p.overlap, c.overlap) << c.what;
    EXPECT_TRUE(Vect3Near(p.collisionPt, c.point, 1e-6f)) << c.what;
    EXPECT_TRUE(Vect3Near(p.normal, c.normal, 1e-6f)) << c.what;
  }
}

TEST(fxCollide, SpherePlaneStaticAndSwept) {
  const fxVect3 up = {0, 0, 1};
  const fxCubeBounds floor = {-10, -10, 0, 10, 10, 0};  // the plane z = 0 over a 20 x 20 square
  struct Case {
    const char* what;
    fxVect3 c;
    REAL r;
    fxVect3 motion;  // v2; v1 is 0
    BOOL hits;
    REAL overlap;
    fxVect3 point, normal;
  } cases[] = {
      // Where it stands.
      {"resting into the plane", {0, 0, 0.5f}, 1, {0, 0, 0}, TRUE, 0.5f, {0, 0, -0.25f}, {0, 0, 1}},
      {"clear of the plane", {0, 0, 2}, 1, {0, 0, 0}, FALSE, 0, {}, {}},
      {"beside the box", {20, 0, 0.5f}, 1, {0, 0, 0}, FALSE, 0, {}, {}},
      {"radius 0, no motion", {1, 2, 0}, 0, {0, 0, 0}, TRUE, 0, {1, 2, 0}, {0, 0, -1}},
      // A motion across the plane but shorter than the radius is not swept.
      {"short crossing", {0, 0, 0.2f}, 1, {0, 0, -0.5f}, TRUE, 1.2f, {0, 0, 0.6f}, {0, 0, -1}},
      {"moving away", {0, 0, 5}, 1, {0, 0, 2}, FALSE, 0, {}, {}},
      // Swept along the motion.
      {"down through", {0, 0, 2}, 1, {0, 0, -4}, TRUE, 2, {0, 0, 0}, {0, 0, -1}},
      {"up through", {0, 0, -2}, 0.5f, {0, 0, 4}, TRUE, 1.5f, {0, 0, -0.5f}, {0, 0, 1}},
      {"within the swept margin", {50, 0, 2}, 1, {0, 0, -4}, TRUE, 2, {50, 0, 0}, {0, 0, -1}},
      {"beyond the swept margin", {200, 0, 2}, 1, {0, 0, -4}, FALSE, 0, {}, {}},
  };
  for (const Case& c : cases) {
    fxCollideParms p = MarkedContact(nullptr, c.motion);
    ASSERT_EQ(CollideSpherePlane(c.c, c.r, up, 0, fxIdentityMat4, floor, &p), c.hits) << c.what;
    EXPECT_TRUE(Vect3Near(p.v2, c.motion, 0) && p.part == 0x1234) << c.what;
    if (!c.hits) continue;
    EXPECT_TRUE(ContactFinite(p)) << c.what;
    EXPECT_FLOAT_EQ(p.overlap, c.overlap) << c.what;
    EXPECT_TRUE(Vect3Near(p.collisionPt, c.point, 1e-6f)) << c.what;
    EXPECT_TRUE(Vect3Near(p.normal, c.normal, 1e-6f)) << c.what;
  }
}

TEST(fxCollide, SwapContactEndsExchangesTheMotions) {
  const fxVect3 v1 = {1, 2, 3}, v2 = {4, 5, 6};
  fxCollideParms p = MarkedContact(v1, v2);
  SwapContactEnds(&p);
  EXPECT_TRUE(Vect3Near(p.v1, v2, 0));
  EXPECT_TRUE(Vect3Near(p.v2, v1, 0));
  EXPECT_EQ(p.overlap, -7);
}

}  // namespace
