// Box routines of the scene model on fxCubeBounds: the empty box, corners,
// growing, moving and transforming boxes, and the overlap tests of boxes in
// their own frames.
#pragma once

#include "core/math/fxCubeBounds.h"
#include "core/math/fxMat4.h"

// Coordinates of the empty box: every minimum above every maximum.
constexpr REAL kCubeEmptyMin = 30000.0f;
constexpr REAL kCubeEmptyMax = -30000.0f;

void CubeReset(fxCubeBounds& cube);
// Corner order: 0 (minx, miny, minz), 1 (maxx, miny, minz), 2 (maxx, maxy, minz),
// 3 (minx, maxy, minz), then 4 to 7 the same at maxz.
void CubeCorners(const fxCubeBounds& cube, fxVect3 corners[8]);
void CubeAddPoint(const fxVect3 point, fxCubeBounds& cube);
// The box of n packed points, starting from the empty box.
void CubeFromPoints(INT32 n, const fxVect3* points, fxCubeBounds& cube);
// From point - s to point + s on every axis.
void CubeAroundPoint(const fxVect3 point, REAL s, fxCubeBounds& cube);
// b grown to hold a.
void CubeUnion(const fxCubeBounds& a, fxCubeBounds& b);
void CubeOffset(fxCubeBounds& cube, const fxVect3 v);
// The box of the 8 corners transformed by mat; out may be cube.
void CubeTransform(const fxMat4& mat, const fxCubeBounds& cube, fxCubeBounds& out);
// TRUE when min < point < max strictly on every axis.
BOOL CubeContainsPoint(const fxCubeBounds& cube, const fxVect3 point);
// dst = the overlap of a and b (dst may be a or b); TRUE when minimum < maximum on all three axes.
BOOL CubeIntersect(const fxCubeBounds& a, const fxCubeBounds& b, fxCubeBounds& dst);
// Whether two boxes placed by their world matrices overlap: each box is
// tested in the other's frame.
BOOL CubesIntersect(const fxCubeBounds& cubeA, const fxMat4& matA, const fxCubeBounds& cubeB,
                    const fxMat4& matB);
