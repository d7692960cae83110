// The poly unit's shading on the engine mesh's arrays: triangle planes by
// Newell's method, corner angles, the per-vertex and per-corner normals of
// the shade array and the vertex threads and triangle normals they use.
// Triangle offsets are trusted: the unit's own operations keep them inside
// the vertex array.
#include "frame/auPolyShade.h"

#include <cmath>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/uArray.h"

namespace {

constexpr REAL kShadeShortestSum = 0.001f;  // a sum this long or shorter takes the fallback

// The mesh's positions and triangles as plain element pointers.
struct ShadeMesh {
  const REAL* verts;
  const VertConnect* tris;
  INT32 numVerts;
  INT32 numTris;
};

ShadeMesh ShadeMeshOf(const Poly* poly) {
  ShadeMesh m{nullptr, nullptr, poly->NumVerts(), poly->NumPolys()};
  if (m.numVerts) m.verts = static_cast<const REAL*>(uArray::GetElemPtr(poly->hRelVerts, 0));
  if (m.numTris) m.tris = static_cast<const VertConnect*>(uArray::GetElemPtr(poly->hPolys, 0));
  return m;
}

// The plane normal of triangle t.
void ShadeTriangleNormal(const ShadeMesh& m, INT32 t, fxVect3 normal) {
  fxVect3 corners[3];
  for (INT32 k = 0; k < 3; ++k)
    for (INT32 i = 0; i < 3; ++i) corners[k][i] = m.verts[m.tris[t][k] + i];
  REAL plane[4];
  auPolyShade::GetPolyPlaneEq(3, corners, plane);
  normal[0] = plane[0];
  normal[1] = plane[1];
  normal[2] = plane[2];
}

// The angle at p between the edges to a and to b.
REAL ShadeCornerAngle(const REAL* p, const REAL* a, const REAL* b) {
  fxVect3 u, v;
  fxVectSub(3, a, p, u);
  fxVectSub(3, b, p, v);
  fxVect3Normalize(u, u);
  fxVect3Normalize(v, v);
  REAL c = fxVect3Dot(u, v);
  c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
  return std::acos(c);
}

REAL ShadeTriangleAngle(const ShadeMesh& m, INT32 t, INT32 k) {
  const VertConnect& tri = m.tris[t];
  return ShadeCornerAngle(m.verts + tri[k], m.verts + tri[(k + 1) % 3], m.verts + tri[(k + 2) % 3]);
}

// A normal sum made unit length, (0, 0, fallbackZ) when 0.001 long or
// shorter; the fourth value 1.0.
void ShadeFinish(REAL* sum, REAL fallbackZ) {
  const REAL len = fxVect3Magnitude(sum);
  if (len <= kShadeShortestSum) {
    sum[0] = 0.0f;
    sum[1] = 0.0f;
    sum[2] = fallbackZ;
  } else {
    sum[0] /= len;
    sum[1] /= len;
    sum[2] /= len;
  }
  sum[3] = 1.0f;
}

// Per-vertex normals into out (one entry per vertex): the plane normal of
// every triangle weighted by its corner angle, added to each corner's vertex.
void ShadeVertexNormals(const ShadeMesh& m, VertShade* out, REAL fallbackZ) {
  for (INT32 v = 0; v < m.numVerts; ++v) out[v][0] = out[v][1] = out[v][2] = out[v][3] = 0.0f;
  for (INT32 t = 0; t < m.numTris; ++t) {
    fxVect3 normal;
    ShadeTriangleNormal(m, t, normal);
    for (INT32 k = 0; k < 3; ++k) {
      const REAL w = ShadeTriangleAngle(m, t, k);
      REAL* sum = out[m.tris[t][k] / 3];
      sum[0] += normal[0] * w;
      sum[1] += normal[1] * w;
      sum[2] += normal[2] * w;
    }
  }
  for (INT32 v = 0; v < m.numVerts; ++v) ShadeFinish(out[v], fallbackZ);
}

// The mesh's shade array when it holds count normals, else a new one that
// replaces it; null when none could be made.
uArray* ShadeArrayWithCount(Poly* poly, INT32 count) {
  uArray* shade = poly->hShadeArray;
  if (shade && shade->numElems == count && shade->elemSize == kPolyShadeSize) return shade;
  uArray* fresh = NewArray(uArrayClassDesc(), PoolOf(poly), kPolyShadeGrowth, kPolyShadeSize, count);
  if (!fresh) return nullptr;
  if (shade) shade->vtbl->Release(shade);
  poly->hShadeArray = fresh;
  return fresh;
}

void ShadeRelease(uArray* a) {
  if (a) a->vtbl->Release(a);
}

}  // namespace

namespace auPolyShade {

void GetPolyPlaneEq(INT32 count, const fxVect3* points, REAL plane[4]) {
  fxVect3 sum = {0.0f, 0.0f, 0.0f};
  for (INT32 i = 0; i < count; ++i) {
    const REAL* a = points[i];
    const REAL* b = points[i + 1 < count ? i + 1 : 0];
    sum[0] += (a[1] - b[1]) * (a[2] + b[2]);
    sum[1] += (a[2] - b[2]) * (a[0] + b[0]);
    sum[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  fxVect3Normalize(sum, plane);
  plane[0] = -plane[0];
  plane[1] = -plane[1];
  plane[2] = -plane[2];
  plane[3] = count > 0 ? -fxVect3Dot(plane, points[0]) : 0.0f;
}

void UpdateVertShadeArray(Poly* poly, BOOL proxyLink) {
  const ShadeMesh m = ShadeMeshOf(poly);
  if (poly->curveThresh >= 90 || poly->curveThresh < 0 || proxyLink) {
    poly->normsOnPoly = 0;
    uArray* shade = ShadeArrayWithCount(poly, m.numVerts);
    if (shade && m.numVerts)
      ShadeVertexNormals(m, static_cast<VertShade*>(uArray::GetElemPtr(shade, 0)), 0.9f);
    return;
  }
  poly->normsOnPoly = 1;
  if (m.numTris == 0) return;
  if (ShadeArrayWithCount(poly, 3 * m.numTris)) UpdateShadeArrayByPoly(poly);
}

void UpdateShadeArrayByPoly(Poly* poly) {
  const ShadeMesh m = ShadeMeshOf(poly);
  uArray* shade = poly->hShadeArray;
  const INT32 corners = 3 * m.numTris;
  if (corners == 0 || !shade || shade->numElems != corners || shade->elemSize != kPolyShadeSize) return;
  const REAL c = std::cos(poly->curveThresh * fxDegToRad);
  uArray* threads[2] = {nullptr, nullptr};
  uArray* normals = nullptr;
  uArray* angles = nullptr;  // per corner, each worked out once
  exTRY {
    CreatePolyThreads(poly, threads);
    normals = CreatePolyNormals(poly);
    angles = NewArray(uArrayClassDesc(), PoolOf(poly), 1, sizeof(REAL), corners);
    exPopTry(FALSE);
  }
  exCATCH {
    for (uArray* a : {threads[0], threads[1], normals, angles}) ShadeRelease(a);
    exRethrow();
    return;
  }
  exEND
  if (threads[0] && threads[1] && normals && angles) {
    const auto* heads = static_cast<const INT32*>(uArray::GetElemPtr(threads[0], 0));
    const auto* next = static_cast<const INT32*>(uArray::GetElemPtr(threads[1], 0));
    const auto* faceN = static_cast<const fxVect3*>(uArray::GetElemPtr(normals, 0));
    auto* angle = static_cast<REAL*>(uArray::GetElemPtr(angles, 0));
    for (INT32 j = 0; j < corners; ++j) angle[j] = ShadeTriangleAngle(m, j / 3, j % 3);
    auto* out = static_cast<VertShade*>(uArray::GetElemPtr(shade, 0));
    for (INT32 t = 0; t < m.numTris; ++t) {
      for (INT32 k = 0; k < 3; ++k) {
        REAL* sum = out[3 * t + k];
        sum[0] = sum[1] = sum[2] = 0.0f;
        for (INT32 j = heads[m.tris[t][k] / 3]; j >= 0; j = next[j]) {
          const INT32 tj = j / 3;
          if (tj != t && !(std::fabs(fxVect3Dot(faceN[t], faceN[tj])) > c)) continue;
          sum[0] += faceN[tj][0] * angle[j];
          sum[1] += faceN[tj][1] * angle[j];
          sum[2] += faceN[tj][2] * angle[j];
        }
        ShadeFinish(sum, 0.9f);
      }
    }
  }
  for (uArray* a : {threads[0], threads[1], normals, angles}) ShadeRelease(a);
}

void CreatePolyThreads(Poly* poly, uArray* threads[2]) {
  const ShadeMesh m = ShadeMeshOf(poly);
  const INT32 corners = 3 * m.numTris;
  threads[0] = threads[1] = nullptr;
  threads[0] = NewArray(uArrayClassDesc(), PoolOf(poly), 1, sizeof(INT32), m.numVerts);
  if (!threads[0]) return;
  threads[1] = NewArray(uArrayClassDesc(), PoolOf(poly), 1, sizeof(INT32), corners);
  if (!threads[1]) return;
  auto* heads = static_cast<INT32*>(uArray::GetElemPtr(threads[0], 0));
  auto* next = static_cast<INT32*>(uArray::GetElemPtr(threads[1], 0));
  for (INT32 v = 0; v < m.numVerts; ++v) heads[v] = -1;
  for (INT32 j = 0; j < corners; ++j) {
    const INT32 v = m.tris[j / 3][j % 3] / 3;
    next[j] = heads[v];
    heads[v] = j;
  }
}

uArray* CreatePolyNormals(Poly* poly) {
  const ShadeMesh m = ShadeMeshOf(poly);
  uArray* normals = NewArray(uArrayClassDesc(), PoolOf(poly), 1, sizeof(fxVect3), m.numTris);
  if (!normals) return nullptr;
  for (INT32 t = 0; t < m.numTris; ++t)
    ShadeTriangleNormal(m, t, static_cast<REAL*>(uArray::GetElemPtr(normals, t)));
  return normals;
}

REAL GetVertAngle(Poly* poly, INT32 pIndex, INT32 vIndex) {
  return ShadeTriangleAngle(ShadeMeshOf(poly), pIndex, vIndex);
}

uArray* BuildVertNormalArray(Poly* poly) {
  const ShadeMesh m = ShadeMeshOf(poly);
  uArray* normals = NewArray(uArrayClassDesc(), PoolOf(poly), kPolyShadeGrowth, kPolyShadeSize, m.numVerts);
  if (normals && m.numVerts)
    ShadeVertexNormals(m, static_cast<VertShade*>(uArray::GetElemPtr(normals, 0)), 1.0f);
  return normals;
}

}  // namespace auPolyShade
