// The mesh's normal builders: vertex normals weighted by the corner angles
// of the triangles around each vertex, or corner normals that smooth only
// across neighbouring triangles within the crease angle (curveThresh).
// Triangle offsets are trusted: the loader checks them against the vertex
// count.
#include <cmath>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/math/fxRoutines.h"
#include "core/math/fxVect3.h"
#include "core/scene/meshes/PolyLocal.h"

namespace {

constexpr REAL kPolyRadToDeg = 57.29577951308232f;
constexpr REAL kPolyDegToRad = 0.017453292519943295f;

// The angle in radians between the edges from p to a and from p to b; 0
// when either is shorter than 0.00001.
REAL PolyCornerAngle(const REAL* p, const REAL* a, const REAL* b) {
  fxVect3 u, v;
  fxVectSub(3, a, p, u);
  fxVectSub(3, b, p, v);
  const REAL lu = fxRoutines.magnitude(u), lv = fxRoutines.magnitude(v);
  if (lu < fxSmall || lv < fxSmall) return 0.0f;
  REAL c = fxRoutines.dot(u, v) / (lu * lv);
  c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
  return std::acos(c);
}

// N = normalised ((P2 - P0) x (P1 - P0)).
void PolyFaceNormal(const REAL* verts, const VertConnect& t, fxVect3 n) {
  fxVect3 a, b;
  fxVectSub(3, verts + t[2], verts + t[0], a);
  fxVectSub(3, verts + t[1], verts + t[0], b);
  fxVect3Cross(a, b, n);
  fxRoutines.normalise(n, n);
}

// A normal sum made unit, (0, 0, 0.9) when at most 0.001 long; the fourth
// value 1.
void PolyFinishNormal(REAL* shade) {
  const REAL len = fxRoutines.magnitude(shade);
  if (len <= 0.001f) {
    shade[0] = 0.0f;
    shade[1] = 0.0f;
    shade[2] = 0.9f;
  } else {
    shade[0] /= len;
    shade[1] /= len;
    shade[2] /= len;
  }
  shade[3] = 1.0f;
}

// The mesh's shade array with n entries: the one it has, resized, or a new one.
uArray* PolyShadeArrayOf(Poly* self, INT32 n) {
  uArray* shade = self->hShadeArray;
  if (shade && shade->elemSize == kPolyShadeSize) {
    shade = shade->Ops()->SetNumElements(shade, n);
  } else {
    if (shade) shade->vtbl->Release(shade);
    self->hShadeArray = nullptr;
    shade = NewArray(uArrayClassDesc(), PoolOf(self), kPolyShadeGrowth, kPolyShadeSize, n);
  }
  self->hShadeArray = shade;
  return shade;
}

void PolyReleaseArray(uArray* a) {
  if (a) a->vtbl->Release(a);
}

}  // namespace

void Poly::UpdateVertShadeArray(Poly* self) {
  const INT32 n = self->NumPolys();
  if (self->curveThresh >= 0 && self->curveThresh < 90) {
    self->normsOnPoly = 1;
    if (n == 0) return;
    PolyShadeArrayOf(self, 3 * n);
    UpdateShadeArrayByPoly(self);
    return;
  }
  self->normsOnPoly = 0;
  const INT32 v = self->NumVerts();
  uArray* shade = PolyShadeArrayOf(self, v);
  if (v == 0) return;
  auto* sums = static_cast<VertShade*>(uArray::GetElemPtr(shade, 0));
  for (INT32 i = 0; i < v; ++i) sums[i][0] = sums[i][1] = sums[i][2] = sums[i][3] = 0.0f;
  const REAL* verts = PolyVerts(self);
  const VertConnect* tris = PolyTriangles(self);
  for (INT32 t = 0; t < n; ++t) {
    fxVect3 normal;
    PolyFaceNormal(verts, tris[t], normal);
    for (INT32 k = 0; k < 3; ++k) {
      const INT32 at = tris[t][k];
      const REAL angle =
          PolyCornerAngle(verts + at, verts + tris[t][(k + 1) % 3], verts + tris[t][(k + 2) % 3]) *
          kPolyRadToDeg;
      REAL* sum = sums[at / 3];
      sum[0] += normal[0] * angle;
      sum[1] += normal[1] * angle;
      sum[2] += normal[2] * angle;
    }
  }
  for (INT32 i = 0; i < v; ++i) PolyFinishNormal(sums[i]);
}

uArray* Poly::CreatePolyNormals(Poly* self) {
  const INT32 n = self->NumPolys();
  uArray* normals = NewArray(uArrayClassDesc(), PoolOf(self), 1, sizeof(fxVect3), n);
  if (!normals || n == 0) return normals;
  auto* out = static_cast<fxVect3*>(uArray::GetElemPtr(normals, 0));
  const REAL* verts = PolyVerts(self);
  const VertConnect* tris = PolyTriangles(self);
  for (INT32 t = 0; t < n; ++t) PolyFaceNormal(verts, tris[t], out[t]);
  return normals;
}

void Poly::CreatePolyThreads(Poly* self, uArray* threads[2]) {
  const INT32 v = self->NumVerts();
  const INT32 corners = 3 * self->NumPolys();
  Pool* pool = PoolOf(self);
  threads[0] = NewArray(uArrayClassDesc(), pool, 1, sizeof(INT32), v);
  threads[1] = NewArray(uArrayClassDesc(), pool, 1, sizeof(INT32), corners);
  if (!threads[0] || !threads[1]) return;
  INT32* heads = v ? static_cast<INT32*>(uArray::GetElemPtr(threads[0], 0)) : nullptr;
  INT32* next = corners ? static_cast<INT32*>(uArray::GetElemPtr(threads[1], 0)) : nullptr;
  for (INT32 i = 0; i < v; ++i) heads[i] = -1;
  const INT32* offsets = corners ? &PolyTriangles(self)[0][0] : nullptr;
  for (INT32 c = 0; c < corners; ++c) {
    const INT32 vert = offsets[c] / 3;
    next[c] = heads[vert];
    heads[vert] = c;
  }
}

REAL Poly::GetVertAngle(Poly* self, INT32 pIndex, INT32 vIndex) {
  const REAL* verts = PolyVerts(self);
  const VertConnect& t = PolyTriangles(self)[pIndex];
  return PolyCornerAngle(verts + t[vIndex], verts + t[(vIndex + 1) % 3], verts + t[(vIndex + 2) % 3]);
}

// Corner normals. A corner always takes its own triangle: with curveThresh
// 0 the test |N . N| > cos 0 = 1 would otherwise drop it by rounding alone
// and leave the fallback normal instead of the face normal.
void Poly::UpdateShadeArrayByPoly(Poly* self) {
  const INT32 n = self->NumPolys();
  uArray* shade = self->hShadeArray;
  if (n == 0 || !shade || shade->numElems < 3 * n || shade->elemSize != kPolyShadeSize) return;
  const REAL c = std::cos(self->curveThresh * kPolyDegToRad);
  uArray* threads[2] = {nullptr, nullptr};
  uArray* normals = nullptr;
  uArray* angles = nullptr;  // per corner, each angle worked out once
  exTRY {
    CreatePolyThreads(self, threads);
    normals = CreatePolyNormals(self);
    angles = NewArray(uArrayClassDesc(), PoolOf(self), 1, sizeof(REAL), 3 * n);
    exPopTry(FALSE);
  }
  exCATCH {
    PolyReleaseArray(threads[0]);
    PolyReleaseArray(threads[1]);
    PolyReleaseArray(normals);
    PolyReleaseArray(angles);
    exRethrow();
    return;
  }
  exEND
  const INT32* heads = static_cast<const INT32*>(uArray::GetElemPtr(threads[0], 0));
  const INT32* next = static_cast<const INT32*>(uArray::GetElemPtr(threads[1], 0));
  const auto* faceN = static_cast<const fxVect3*>(uArray::GetElemPtr(normals, 0));
  const VertConnect* tris = PolyTriangles(self);
  const INT32 corners = 3 * n;
  auto* angle = static_cast<REAL*>(uArray::GetElemPtr(angles, 0));
  for (INT32 j = 0; j < corners; ++j) angle[j] = GetVertAngle(self, j / 3, j % 3);
  auto* out = static_cast<VertShade*>(uArray::GetElemPtr(shade, 0));
  for (INT32 t = 0; t < n; ++t) {
    for (INT32 k = 0; k < 3; ++k) {
      REAL* sum = out[3 * t + k];
      sum[0] = sum[1] = sum[2] = 0.0f;
      for (INT32 j = heads[tris[t][k] / 3]; j >= 0 && j < corners; j = next[j]) {
        const INT32 tj = j / 3;
        if (tj != t && !(std::fabs(fxRoutines.dot(faceN[t], faceN[tj])) > c)) continue;
        const REAL w = angle[j];
        sum[0] += faceN[tj][0] * w;
        sum[1] += faceN[tj][1] * w;
        sum[2] += faceN[tj][2] * w;
      }
      PolyFinishNormal(sum);
    }
  }
  PolyReleaseArray(threads[0]);
  PolyReleaseArray(threads[1]);
  PolyReleaseArray(normals);
  PolyReleaseArray(angles);
}
