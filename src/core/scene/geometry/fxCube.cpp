// Box routines on fxCubeBounds (minimum x, y, z then maximum x, y, z).
#include "core/scene/geometry/fxCube.h"

#include <algorithm>

// Builds, moves and compares axis-aligned boxes. CubeTransform turns a box into corners and bounds
// the moved corners with a new box, and CubesIntersect uses that to compare boxes lying in
// different frames. Bounds grow from the state CubeReset sets, so a box has to be reset or filled
// before points are added to it.
void CubeReset(fxCubeBounds& cube) {
  cube.minx = cube.miny = cube.minz = kCubeEmptyMin;
  cube.maxx = cube.maxy = cube.maxz = kCubeEmptyMax;
}

void CubeCorners(const fxCubeBounds& cube, fxVect3 corners[8]) {
  const REAL xs[2] = {cube.minx, cube.maxx};
  const REAL ys[2] = {cube.miny, cube.maxy};
  const REAL zs[2] = {cube.minz, cube.maxz};
  // Around the bottom face (minz) counter-clockwise from the minimum corner,
  // then the same around the top face.
  static const INT32 kXSide[4] = {0, 1, 1, 0};
  static const INT32 kYSide[4] = {0, 0, 1, 1};
  // The low two bits of i pick the corner of a face and i >> 2 picks the face: i = 6 gives column
  // 2 and zs[1], so (maxx, maxy, maxz).
  for (INT32 i = 0; i < 8; ++i) {
    corners[i][0] = xs[kXSide[i & 3]];
    corners[i][1] = ys[kYSide[i & 3]];
    corners[i][2] = zs[i >> 2];
  }
}

void CubeAddPoint(const fxVect3 point, fxCubeBounds& cube) {
  cube.minx = std::min(cube.minx, point[0]);
  cube.miny = std::min(cube.miny, point[1]);
  cube.minz = std::min(cube.minz, point[2]);
  cube.maxx = std::max(cube.maxx, point[0]);
  cube.maxy = std::max(cube.maxy, point[1]);
  cube.maxz = std::max(cube.maxz, point[2]);
}

// With n of 0 the box stays as CubeReset leaves it.
void CubeFromPoints(INT32 n, const fxVect3* points, fxCubeBounds& cube) {
  CubeReset(cube);
  for (INT32 i = 0; i < n; ++i) CubeAddPoint(points[i], cube);
}

// A negative s gives an inverted box: 5 with s = -1 yields minimum 6 and maximum 4, which contains
// no point.
void CubeAroundPoint(const fxVect3 point, REAL s, fxCubeBounds& cube) {
  cube.minx = point[0] - s;
  cube.miny = point[1] - s;
  cube.minz = point[2] - s;
  cube.maxx = point[0] + s;
  cube.maxy = point[1] + s;
  cube.maxz = point[2] + s;
}

void CubeUnion(const fxCubeBounds& a, fxCubeBounds& b) {
  b.minx = std::min(b.minx, a.minx);
  b.miny = std::min(b.miny, a.miny);
  b.minz = std::min(b.minz, a.minz);
  b.maxx = std::max(b.maxx, a.maxx);
  b.maxy = std::max(b.maxy, a.maxy);
  b.maxz = std::max(b.maxz, a.maxz);
}

void CubeOffset(fxCubeBounds& cube, const fxVect3 v) {
  cube.minx += v[0];
  cube.miny += v[1];
  cube.minz += v[2];
  cube.maxx += v[0];
  cube.maxy += v[1];
  cube.maxz += v[2];
}

// The result bounds the turned box and can be larger than it: a square of half-width 1 turned 45
// degrees gets half-width about 1.414. The corners are copied out first, so out may be cube
// itself.
void CubeTransform(const fxMat4& mat, const fxCubeBounds& cube, fxCubeBounds& out) {
  fxVect3 corners[8];
  CubeCorners(cube, corners);
  fxPointsTransform(mat, corners[0], corners[0], 8);
  CubeFromPoints(8, corners, out);
}

// Strict on every side: a point lying on a face is outside.
BOOL CubeContainsPoint(const fxCubeBounds& cube, const fxVect3 point) {
  return cube.minx < point[0] && point[0] < cube.maxx && cube.miny < point[1] && point[1] < cube.maxy &&
         cube.minz < point[2] && point[2] < cube.maxz;
}

BOOL CubeIntersect(const fxCubeBounds& a, const fxCubeBounds& b, fxCubeBounds& dst) {
  // Built in a local so dst may be a or b. It is written even when the answer is FALSE, and boxes
  // that only touch, as 0..1 and 1..2, do not intersect.
  const fxCubeBounds r = {std::max(a.minx, b.minx), std::max(a.miny, b.miny), std::max(a.minz, b.minz),
                          std::min(a.maxx, b.maxx), std::min(a.maxy, b.maxy), std::min(a.maxz, b.maxz)};
  dst = r;
  return r.minx < r.maxx && r.miny < r.maxy && r.minz < r.maxz;
}

// Box B is taken into A's frame by matB then the inverse of matA (points are
// row vectors, so matB x inverse(matA) applies matB first), and the other way
// round.
BOOL CubesIntersect(const fxCubeBounds& cubeA, const fxMat4& matA, const fxCubeBounds& cubeB,
                    const fxMat4& matB) {
  fxMat4 toOther;
  fxCubeBounds moved, overlap;
  fxMat4Difference(matB, matA, toOther);
  CubeTransform(toOther, cubeB, moved);
  // An overlap here is not enough, as the moved box may be larger than B; the test in B's frame
  // can still reject the pair.
  if (!CubeIntersect(cubeA, moved, overlap)) return FALSE;
  fxMat4Difference(matA, matB, toOther);
  CubeTransform(toOther, cubeA, moved);
  return CubeIntersect(cubeB, moved, overlap);
}
