// Segment tests: entering a box and the face it enters by, a segment against
// a sphere of radius r x sqrt(2), and against a plane near its box; a line
// of length 0 answers -1 in both sweeps.
#include "core/scene/geometry/fxSweep.h"

#include "math/fxMathExpect.h"

namespace {

// Builds the line record the sweeps take from its two ends, so that its derived fields agree with
// each other. From (-3, 0, 0) to (3, 0, 0) gives dir (6, 0, 0), length 6, lengthSq2 72 and
// fromMagSq 9.
fxLine SweepLine(const fxVect3 from, const fxVect3 to) {
  fxLine line;
  for (int i = 0; i < 3; ++i) {
    line.fromPt[i] = from[i];
    line.toPt[i] = to[i];
    line.dir[i] = to[i] - from[i];
  }
  line.length = fxVect3Magnitude(line.dir);
  // A line of length 0 keeps a zero direction; dividing 0 by 0 would put NaN in each component.
  for (int i = 0; i < 3; ++i) line.dirNorm[i] = line.length > 0 ? line.dir[i] / line.length : 0;
  line.lengthSq2 = 2 * fxVect3Dot(line.dir, line.dir);
  line.fromMagSq = fxVect3Dot(from, from);
  return line;
}

const fxCubeBounds kSweepUnit = {0, 0, 0, 1, 1, 1};

// Faces are numbered with the minimum sides first: 0 is min x, 1 min y and 3 max x. The corner
// case crosses x = 0 at two thirds of its way, where y is already 1.5, so it misses.
TEST(fxSweep, RayHitCubeReportsTheEntryFace) {
  struct Case {
    const char* what;
    fxVect3 from, to;
    BOOL hits;
    fxVect3 hit;
    INT32 face;
  } cases[] = {
      {"through max x", {5, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, TRUE, {1, 0.5f, 0.5f}, 3},
      {"through min y", {0.25f, -1, 0.5f}, {0.25f, 3, 0.5f}, TRUE, {0.25f, 0, 0.5f}, 1},
      {"slanted through min x", {-1, 0, 0.5f}, {1, 1, 0.5f}, TRUE, {0, 0.5f, 0.5f}, 0},
      {"starts inside", {0.5f, 0.5f, 0.5f}, {5, 0.5f, 0.5f}, FALSE, {}, 0},
      {"beside the box", {-1, 2, 0.5f}, {2, 2, 0.5f}, FALSE, {}, 0},
      {"misses a corner", {-1, 0.5f, 0.5f}, {0.5f, 2, 0.5f}, FALSE, {}, 0},
  };
  for (const Case& c : cases) {
    fxVect3 hit = {};
    INT32 face = -1;
    EXPECT_EQ(RayHitCube(c.from, c.to, kSweepUnit, hit, &face), c.hits) << c.what;
    // On a miss only the return value is checked; what hit and face then hold is left open.
    if (!c.hits) continue;
    EXPECT_TRUE(Vect3Near(hit, c.hit, 1e-6f)) << c.what;
    EXPECT_EQ(face, c.face) << c.what;
  }
}

// Answers are fractions of the way from start to end. With radius 1 the squared reach is 2, so a
// line passing at 1.2 has a half chord of sqrt(2 - 1.44), about 0.748, and enters at (3 - 0.748) /
// 6, about 0.375. At 1.5 it passes outside 1.414.
TEST(fxSweep, SphereHitUsesTheRadiusTimesRootTwo) {
  const fxVect3 centre = {0, 0, 0};
  const REAL root2 = std::sqrt(2.0f);
  struct Case {
    const char* what;
    fxVect3 from, to;
    REAL t;
  } cases[] = {
      {"through the centre", {-3, 0, 0}, {3, 0, 0}, (3 - root2) / 6},
      {"1.2 from the centre", {-3, 1.2f, 0}, {3, 1.2f, 0}, (3 - std::sqrt(2 - 1.44f)) / 6},
      {"1.5 from the centre", {-3, 1.5f, 0}, {3, 1.5f, 0}, -1},
      {"starts inside: the exit", {0, 0, 0}, {3, 0, 0}, root2 / 3},
      {"ends before the sphere", {-3, 0, 0}, {-2, 0, 0}, -1},
      {"starts beyond the sphere", {2, 0, 0}, {3, 0, 0}, -1},
      {"length 0 inside", {0.5f, 0, 0}, {0.5f, 0, 0}, -1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SweepSphereHit(centre, 1, SweepLine(c.from, c.to)), c.t, 1e-5f) << c.what;
}

// With an unscaled matrix the slack of 1.5 carries the square's edge at x = 1 out to 2.5, between
// the 2.4 and 2.6 cases.
TEST(fxSweep, PlaneHitNearItsBox) {
  const fxVect3 up = {0, 0, 1};
  const fxCubeBounds square = {0, 0, 0, 1, 1, 0};  // the plane z = 0 over the unit square
  struct Case {
    const char* what;
    fxVect3 from, to;
    REAL t;
  } cases[] = {
      {"down through the square", {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 0.5f},
      {"up through it", {0.5f, 0.5f, -3}, {0.5f, 0.5f, 1}, 0.75f},
      {"within the slack 1.5", {2.4f, 0.5f, 1}, {2.4f, 0.5f, -1}, 0.5f},
      {"beyond the slack", {2.6f, 0.5f, 1}, {2.6f, 0.5f, -1}, -1},
      {"parallel", {0.5f, 0.5f, 1}, {0.6f, 0.5f, 1}, -1},
      {"stops short", {0.5f, 0.5f, 2}, {0.5f, 0.5f, 1}, -1},
      {"behind the start", {0.5f, 0.5f, -1}, {0.5f, 0.5f, -2}, -1},
      {"length 0 on the plane", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, -1},
  };
  for (const Case& c : cases) {
    const fxLine line = SweepLine(c.from, c.to);
    EXPECT_NEAR(SweepHitPlaneInCube(up, 0, fxIdentityMat4, &square, line), c.t, 1e-6f) << c.what;
    // Without a cube even the lines that cross the square answer exactly -1.
    EXPECT_EQ(SweepHitPlaneInCube(up, 0, fxIdentityMat4, nullptr, line), -1) << c.what << " (no cube)";
  }
  // A box scaled by 2 in the world: the inverse's row is 0.5 long, so the
  // slack is 0.5 x 0.5 + 1 = 1.25 object units (x up to 2.25 x 2 = 4.5).
  fxMat4 scaled = fxIdentityMat4;
  fxMat4Scale(scaled, 2);
  // In object units these are x = 2.2 and 2.3, either side of 2.25; an unscaled slack of 1.5 would
  // let both through.
  const fxVect3 near = {4.4f, 1, 1}, nearEnd = {4.4f, 1, -1}, far = {4.6f, 1, 1}, farEnd = {4.6f, 1, -1};
  EXPECT_NEAR(SweepHitPlaneInCube(up, 0, scaled, &square, SweepLine(near, nearEnd)), 0.5f, 1e-6f);
  EXPECT_EQ(SweepHitPlaneInCube(up, 0, scaled, &square, SweepLine(far, farEnd)), -1);
}

}  // namespace
