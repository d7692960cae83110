// The shading the poly unit keeps in its engine mesh: the normals of the
// shade array (one per vertex, or one per triangle corner smoothed only
// within the crease angle curveThresh), worked out on the engine Poly's
// arrays, and the plane of a polygon by Newell's method. The poly unit's
// operations of the same names call these. A mesh being dragged is
// reshaded only around the vertices that moved.
#pragma once

#include "core/math/fxVect3.h"
#include "core/scene/meshes/Poly.h"

namespace auPolyShade {

// The plane of the polygon through count points in order: Newell's sums
// over its edges (the closing edge back to point 0 included), normalised
// (a sum shorter than 0.00001 gives (0, 0, 1)) and negated, so a triangle
// (p0, p1, p2) gets the direction of (p2 - p0) x (p1 - p0); plane[3] =
// -(normal . point 0).
void GetPolyPlaneEq(INT32 count, const fxVect3* points, REAL plane[4]);

// Brings the shade array in step with the mesh. With curveThresh >= 90 or
// below 0, or when the mesh has a proxy link (proxyLink), one normal per
// vertex (normsOnPoly 0): the plane normals of the triangles at the vertex
// weighted by their corner angles. Otherwise one per corner (normsOnPoly 1,
// UpdateShadeArrayByPoly), nothing for a mesh without triangles. The array
// is kept when it has the count the kind needs and is replaced otherwise. A
// sum of length 0.001 or less becomes (0, 0, 0.9); the fourth value is 1.0.
void UpdateVertShadeArray(Poly* poly, BOOL proxyLink);

// The mesh's vertices are being dragged: from its next UpdateVertShadeArray
// on, each pass keeps a copy of what it worked from and gave (some 16 bytes
// per vertex and up to 72 per triangle, for the latest two meshes dragged),
// and the pass after works out again only the entries around the vertices
// that moved since. It does so only while the mesh's triangles, crease
// angle, proxy link, kind of normals and shade entries are as the copy
// holds them and at most a quarter of the vertices moved; else the whole
// pass runs. The entries are always those of the whole pass, bit for bit.
void KeepShadeForDrag(const Poly* poly);

// The corner normals into the shade array, which must hold 3 entries per
// triangle (nothing otherwise): each corner sums, over the corners on the
// same vertex, their triangle's normal times their angle, where the two
// triangles' normals are within the crease angle (|n1 . n2| > cos
// curveThresh). A corner always takes its own triangle: at curveThresh 0
// the test alone would hang on rounding.
void UpdateShadeArrayByPoly(Poly* poly);

// threads[0]: per vertex the first corner (triangle x 3 + corner) that uses
// it; threads[1]: per corner the next corner on the same vertex; -1 ends a
// thread. Corners are pushed in triangle order, so a thread lists the later
// triangles first. Both are new INT32 arrays in the mesh's pool, which the
// caller releases (either may be null after a failure).
void CreatePolyThreads(Poly* poly, uArray* threads[2]);

// A new array in the mesh's pool with each triangle's plane normal (fxVect3);
// the caller releases it.
uArray* CreatePolyNormals(Poly* poly);

// The angle in radians at corner vIndex (0 to 2) of triangle pIndex: the arc
// cosine of the dot product of the two normalised edges leaving the corner,
// held to -1 ... 1 (rounding took it past 1 and made the normals NaN).
REAL GetVertAngle(Poly* poly, INT32 pIndex, INT32 vIndex);

// A new array in the mesh's pool with one normal per vertex (VertShade),
// summed as the per-vertex shading does, but a sum of length 0.001 or less
// becomes (0, 0, 1.0); the caller releases it.
uArray* BuildVertNormalArray(Poly* poly);

}  // namespace auPolyShade
