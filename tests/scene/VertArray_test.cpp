// The vertex-array routines: points through a matrix (in place too),
// normals rotated and normalised keeping their fourth value, copies, and the
// rigid and weighted skinning loops with the influences they skip.
#include "core/scene/meshes/VertArray.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

// A quarter turn about z (x goes to y), scale 2, then (10, 20, 30).
fxMat4 VertTestMatrix() {
  fxMat4 m{};
  m.mXY = 2;
  m.mYX = -2;
  m.mZZ = 2;
  m.mX = 10;
  m.mY = 20;
  m.mZ = 30;
  return m;
}

void VertTestExpect(const std::vector<REAL>& got, const std::vector<REAL>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "REAL " << i;
}

TEST(VertArrayTest, PointsAndNormalsThroughAMatrix) {
  const fxMat4 m = VertTestMatrix();
  std::vector<REAL> pts = {1, 0, 0, 0, 1, 2};
  VertTransformPoints(2, m, pts.data(), pts.data());
  VertTestExpect(pts, {10, 22, 30, 8, 20, 34});

  std::vector<REAL> normals = {1, 0, 0, 0.5f, 0, 0, 3, -7};
  std::vector<REAL> rotated(8, 0);
  VertRotateNormals(2, m, normals.data(), rotated.data());
  VertTestExpect(rotated, {0, 2, 0, 0.5f, 0, 0, 6, -7});
  // Normalising leaves a vector shorter than 0.00001 as it is, and every
  // fourth value.
  rotated[4] = rotated[5] = 0;
  rotated[6] = 0.000005f;
  VertNormalizeNormals(2, rotated.data());
  VertTestExpect(rotated, {0, 1, 0, 0.5f, 0, 0, 0.000005f, -7});

  std::vector<REAL> copy(8, 0);
  VertCopyNormals(2, normals.data(), copy.data());
  EXPECT_EQ(copy, normals);
  VertCopyPoints(2, normals.data(), copy.data() + 1);  // overlapping runs move as a whole
  VertTestExpect(copy, {1, 1, 0, 0, 0.5f, 0, 0, -7});
}

// Rigid loops move only the listed vertices; weighted loops add weight x the
// moved point or normal and skip a zero weight and an offset whose vertex
// lies outside the arrays (a negative one, one at 3 x count, and one whose
// point would reach past the last vertex).
TEST(VertArrayTest, SkinningLoops) {
  const fxMat4 m = VertTestMatrix();
  const std::vector<REAL> src = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<REAL> dst(9, 0);
  const INT32 rigid[] = {0, 6};
  VertRigidPoints(m, 2, rigid, src.data(), dst.data());
  VertTestExpect(dst, {10, 22, 30, 0, 0, 0, 10, 20, 32});

  const std::vector<REAL> normals = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
  std::vector<REAL> rn(12, 0);
  VertRigidNormals(m, 1, rigid + 1, normals.data(), rn.data());
  VertTestExpect(rn, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 7});

  const mdFracVert influences[] = {
      {0.5f, 3}, {0.25f, 3}, {0.0f, 0}, {1.0f, -3}, {1.0f, 9}, {1.0f, 7}, {2.0f, 6},
  };
  const INT32 n = static_cast<INT32>(std::size(influences));
  std::vector<REAL> wp(9, 1);
  VertWeightedPoints(m, n, 3, influences, src.data(), wp.data());
  // Vertex 1 (0, 1, 0) goes to (8, 20, 30), taken 0.75 times; vertex 2
  // (0, 0, 1) to (10, 20, 32), twice.
  VertTestExpect(wp, {1, 1, 1, 7, 16, 23.5f, 21, 41, 65});

  std::vector<REAL> wn(12, 1);
  VertWeightedNormals(m, n, 3, influences, normals.data(), wn.data());
  // Offset 7 names record 2 for a normal and counts.
  VertTestExpect(wn, {1, 1, 1, 1, -0.5f, 1, 1, 6, 1, 1, 7, 7});
}

}  // namespace
