// The vertex-array routines: the small loops that move mesh vertices and
// normals. The polygon mesh's display, its morph children and the skinning
// links use them. Positions are packed fxVect3 runs addressed by REAL offset
// (vertex index x 3); normals are 16-byte records (x, y, z, a fourth value
// that travels with the normal unchanged). Rotating applies the 3x3 part of
// the matrix only. Nothing here allocates or raises.
#pragma once

#include "core/math/fxMat4.h"

// A weighted influence of a bone on one vertex (8 bytes, stored in the
// links' arrays): the weight, and the vertex's REAL offset (index x 3).
struct mdFracVert {
  REAL fraction;
  INT32 connect;
};
static_assert(sizeof(mdFracVert) == 8);

// REALs per normal record.
constexpr INT32 kVertNormalReals = 4;

// sqrt(x² + y² + z²).
REAL VertLength(const REAL* v);
// Makes v a unit vector in place; a vector shorter than 0.00001 is left as it is.
void VertNormalize(REAL* v);
// dst (3 REALs) = src x the 3x3 part of M; dst may be src.
void VertRotateNormal(const fxMat4& M, const REAL* src, REAL* dst);
// dst[i] = w x v[i] + a[i] for n values; dst may be v or a.
void VertScaledAdd(INT32 n, const REAL* v, REAL w, const REAL* a, REAL* dst);
// dst = src x M with the translation row; dst may be src.
void VertTransformPoint(const fxMat4& M, const REAL* src, REAL* dst);
// n packed points through M; dst may be src.
void VertTransformPoints(INT32 n, const fxMat4& M, const REAL* src, REAL* dst);
// n packed points (12 n bytes) or n normal records (16 n bytes), copied when
// src and dst differ.
void VertCopyPoints(INT32 n, const REAL* src, REAL* dst);
void VertCopyNormals(INT32 n, const REAL* src, REAL* dst);
// n normal records rotated by M, each keeping its fourth value; dst may be src.
void VertRotateNormals(INT32 n, const fxMat4& M, const REAL* src, REAL* dst);
// n normal records normalised in place (VertNormalize on each).
void VertNormalizeNormals(INT32 n, REAL* dst);

// The skinning loops. Rigid: for each of the n offsets k, the point at k of
// src goes through M to k of dst (rigid normals: normal record k / 3 of src
// is rotated into record k / 3 of dst, its fourth value copied). The caller
// guarantees that every offset names a vertex of both arrays.
void VertRigidPoints(const fxMat4& M, INT32 n, const INT32* indices, const REAL* src, REAL* dst);
void VertRigidNormals(const fxMat4& M, INT32 n, const INT32* indices, const REAL* src, REAL* dst);
// Weighted: for each of the n influences with a non-zero weight whose offset
// names one of the vertexCount vertices, dst at the offset += weight x (the
// src point there through M) (weighted normals: record offset / 3 of dst +=
// weight x the rotated src record, and takes the src record's fourth value).
// An offset outside the arrays is skipped: influences come from content.
void VertWeightedPoints(const fxMat4& M, INT32 n, INT32 vertexCount, const mdFracVert* influences,
                        const REAL* src, REAL* dst);
void VertWeightedNormals(const fxMat4& M, INT32 n, INT32 vertexCount, const mdFracVert* influences,
                         const REAL* src, REAL* dst);
