// Planes of the scene model: a unit normal n and an offset d, the points x
// with n . x + d = 0. Normals fitted to points, planes moved by a matrix, and
// the test of a point against the box that bounds a plane's object.
#pragma once

#include "core/math/fxCubeBounds.h"
#include "core/math/fxMat4.h"

// The unit normal of the plane through count packed points. Fewer than 3
// points give (0, 0, 1).
void PlaneNormalFromPoints(INT32 count, const fxVect3* points, fxVect3 normal);
// The centroid and normal of the points; TRUE when every point lies within
// 2.0 of that plane. Fewer than 3 points give the normal (0, 0, 1) and FALSE.
BOOL FitPlaneToPoints(INT32 count, const fxVect3* points, fxVect3 centroid, fxVect3 normal);
// The plane through point with normal, both in object space, in world space:
// the unit world normal and the offset.
void TransformPlane(const fxMat4& mat, const fxVect3 point, const fxVect3 normal, fxVect3 worldNormal,
                    REAL* offset);
// The point taken into a plane box's object space by the inverse of mat;
// *inverseScale (when asked) is the length of that inverse's first row, the
// factor from world to object distances.
void PlaneBoxPoint(const fxVect3 point, const fxMat4& mat, fxVect3 local, REAL* inverseScale);
// TRUE when the object-space point lies within the cube grown by margin on
// every side (the faces included).
BOOL PlaneBoxHolds(const fxCubeBounds& cube, const fxVect3 local, REAL margin);
// TRUE when point, taken into the box's object space by the inverse of mat,
// lies within the cube grown by 0.5 on every side.
BOOL PointInPlaneBox(const fxVect3 point, const fxMat4& mat, const fxCubeBounds& cube);
