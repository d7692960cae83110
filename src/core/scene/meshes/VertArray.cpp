// The vertex-array routines over packed points and 16-byte normal records,
// on the math library's point and vector transforms.
#include "core/scene/meshes/VertArray.h"

#include <cstdint>
#include <cstring>

#include "core/math/fxRoutines.h"

REAL VertLength(const REAL* v) { return fxRoutines.magnitude(v); }

void VertNormalize(REAL* v) {
  // The test is negated so that a NaN length, which fails every comparison, also returns here and
  // the vector is not divided by it.
  const REAL len = VertLength(v);
  if (!(len >= fxSmall)) return;
  v[0] /= len;
  v[1] /= len;
  v[2] /= len;
}

void VertRotateNormal(const fxMat4& M, const REAL* src, REAL* dst) { fxRoutines.orient(M, src, dst); }

void VertScaledAdd(INT32 n, const REAL* v, REAL w, const REAL* a, REAL* dst) {
  // Each v[i] and a[i] is read before dst[i] is written, which is why dst may be exactly v or a;
  // an array shifted by a few REALs would be read after being overwritten.
  for (INT32 i = 0; i < n; ++i) dst[i] = w * v[i] + a[i];
}

void VertTransformPoint(const fxMat4& M, const REAL* src, REAL* dst) { fxRoutines.transform(M, src, dst); }

void VertTransformPoints(INT32 n, const fxMat4& M, const REAL* src, REAL* dst) {
  fxPointsTransform(M, src, dst, n);
}

void VertCopyPoints(INT32 n, const REAL* src, REAL* dst) {
  // The n > 0 test also keeps a negative count from turning into a huge size_t.
  if (n > 0 && src != dst) std::memmove(dst, src, static_cast<size_t>(n) * 3 * sizeof(REAL));
}

void VertCopyNormals(INT32 n, const REAL* src, REAL* dst) {
  if (n > 0 && src != dst) std::memmove(dst, src, static_cast<size_t>(n) * kVertNormalReals * sizeof(REAL));
}

void VertRotateNormals(INT32 n, const fxMat4& M, const REAL* src, REAL* dst) {
  for (INT32 i = 0; i < n; ++i) {
    const REAL* s = src + kVertNormalReals * i;
    REAL* d = dst + kVertNormalReals * i;
    // Read before the rotation because d may be the same record as s.
    const REAL fourth = s[3];
    VertRotateNormal(M, s, d);
    d[3] = fourth;
  }
}

void VertNormalizeNormals(INT32 n, REAL* dst) {
  for (INT32 i = 0; i < n; ++i) VertNormalize(dst + kVertNormalReals * i);
}

void VertRigidPoints(const fxMat4& M, INT32 n, const INT32* indices, const REAL* src, REAL* dst) {
  for (INT32 i = 0; i < n; ++i) VertTransformPoint(M, src + indices[i], dst + indices[i]);
}

void VertRigidNormals(const fxMat4& M, INT32 n, const INT32* indices, const REAL* src, REAL* dst) {
  for (INT32 i = 0; i < n; ++i) {
    // The indices are REAL offsets of packed points, so they are converted to the 4-REAL stride of
    // the normals: offset 21 is vertex 7, whose record starts at REAL 28.
    const INT32 record = indices[i] / 3 * kVertNormalReals;
    const REAL fourth = src[record + 3];
    VertRotateNormal(M, src + record, dst + record);
    dst[record + 3] = fourth;
  }
}

// A point's three REALs must lie inside the vertexCount points, so its
// offset is at most 3 x vertexCount - 3 (an offset just below 3 x vertexCount
// would reach past the arrays).
void VertWeightedPoints(const fxMat4& M, INT32 n, INT32 vertexCount, const mdFracVert* influences,
                        const REAL* src, REAL* dst) {
  // Computed in 64 bits so that 3 x vertexCount cannot overflow. With no vertices the limit is -3
  // and every influence is skipped.
  const int64_t limit = 3 * static_cast<int64_t>(vertexCount) - 3;
  for (INT32 i = 0; i < n; ++i) {
    const mdFracVert& f = influences[i];
    if (f.fraction == 0 || f.connect < 0 || f.connect > limit) continue;
    REAL p[3];
    // The transformed point goes to a local because dst already holds the sum of earlier
    // influences on this vertex. The caller sets the starting values of dst, and src must be a
    // separate array, or later influences would read partial sums.
    VertTransformPoint(M, src + f.connect, p);
    VertScaledAdd(3, p, f.fraction, dst + f.connect, dst + f.connect);
  }
}

void VertWeightedNormals(const fxMat4& M, INT32 n, INT32 vertexCount, const mdFracVert* influences,
                         const REAL* src, REAL* dst) {
  // An exclusive limit is enough here because the division by 3 below rounds down: with 10
  // vertices, offsets 27 to 29 all land in record 9, at REAL 36.
  const int64_t limit = 3 * static_cast<int64_t>(vertexCount);
  for (INT32 i = 0; i < n; ++i) {
    const mdFracVert& f = influences[i];
    if (f.fraction == 0 || f.connect < 0 || f.connect >= limit) continue;
    const INT32 record = f.connect / 3 * kVertNormalReals;
    REAL r[3];
    VertRotateNormal(M, src + record, r);
    VertScaledAdd(3, r, f.fraction, dst + record, dst + record);
    // Copied, not weighted, so several influences on one vertex just write the same value again.
    dst[record + 3] = src[record + 3];
  }
}
