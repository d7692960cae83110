// The poly unit's shading on the engine mesh's arrays: triangle planes by
// Newell's method, corner angles, the per-vertex and per-corner normals of
// the shade array and the vertex threads and triangle normals they use;
// and, for the meshes of the latest vertex drags, a copy of what the last
// pass worked from, so that the next pass works out again only the entries
// around the vertices that moved. Triangle offsets are trusted: the unit's own operations keep them inside
// the vertex array.
#include "frame/auPolyShade.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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

// A triangle's share of a normal sum: its plane normal times the corner's
// angle. Every sum of the shading, whole or around moved vertices, adds
// through here, in the same order, so both come out alike bit for bit.
void ShadeAdd(REAL* sum, const REAL* normal, REAL angle) {
  sum[0] += normal[0] * angle;
  sum[1] += normal[1] * angle;
  sum[2] += normal[2] * angle;
}

// Per-corner normals: another triangle's share is taken only within the
// crease angle, whose cosine is c.
BOOL ShadeWithinCrease(const REAL* normal, const REAL* other, REAL c) {
  return std::fabs(fxVect3Dot(normal, other)) > c;
}

REAL ShadeCreaseCos(const Poly* poly) { return std::cos(poly->curveThresh * fxDegToRad); }

BOOL ShadePerVertex(const Poly* poly, BOOL proxyLink) {
  return poly->curveThresh >= 90 || poly->curveThresh < 0 || proxyLink;
}

// Per-vertex normals into out (one entry per vertex): the plane normal of
// every triangle weighted by its corner angle, added to each corner's vertex.
void ShadeVertexNormals(const ShadeMesh& m, VertShade* out, REAL fallbackZ) {
  for (INT32 v = 0; v < m.numVerts; ++v) out[v][0] = out[v][1] = out[v][2] = out[v][3] = 0.0f;
  for (INT32 t = 0; t < m.numTris; ++t) {
    fxVect3 normal;
    ShadeTriangleNormal(m, t, normal);
    for (INT32 k = 0; k < 3; ++k) ShadeAdd(out[m.tris[t][k] / 3], normal, ShadeTriangleAngle(m, t, k));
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

// Per vertex the first corner on it, per corner the next one on the same
// vertex, -1 ending a thread; corners are pushed in triangle order, so a
// thread lists the later triangles first.
void ShadeFillThreads(const ShadeMesh& m, INT32* heads, INT32* next) {
  for (INT32 v = 0; v < m.numVerts; ++v) heads[v] = -1;
  for (INT32 j = 0; j < 3 * m.numTris; ++j) {
    const INT32 v = m.tris[j / 3][j % 3] / 3;
    next[j] = heads[v];
    heads[v] = j;
  }
}

// --- The shading kept for vertex drags
//
// A vertex drag reshades its mesh at every step. For the meshes of the
// latest drags (KeepShadeForDrag) the whole pass leaves a copy of what it
// worked from and what it gave: the positions, the triangles with their
// threads, the crease angle, the proxy link, the kind of normals and the
// entries. The next pass compares the mesh with the copy: when all but
// some positions are as they were, only the entries around the vertices
// that moved can differ, and those alone are worked out again, by the same
// sums in the same order. Anything else, or more than a quarter of the
// vertices moved, takes the whole pass. The comparison is of contents, so
// whatever wrote the arrays in between, the shading is the whole pass's.

struct ShadeKept {
  const Poly* poly;
  BOOL made;  // the copy holds a whole pass's input and entries
  INT32 curveThresh;
  BOOL proxyLink;
  INT32 normsOnPoly;
  std::vector<REAL> verts;   // 3 per vertex
  std::vector<INT32> tris;   // 3 vertex offsets per triangle
  std::vector<INT32> heads;  // the threads of tris
  std::vector<INT32> next;
  std::vector<REAL> shade;  // 4 per entry
};
constexpr size_t kShadeKeptMeshes = 2;
constexpr INT32 kShadeAroundShare = 4;            // at most 1 / 4 of the vertices moved
thread_local std::vector<ShadeKept> t_shadeKept;  // the latest drag first

ShadeKept* ShadeKeptOf(const Poly* poly) {
  for (ShadeKept& k : t_shadeKept)
    if (k.poly == poly) return &k;
  return nullptr;
}

// The copy of the pass just made over the mesh.
void ShadeKeep(ShadeKept& k, Poly* poly, BOOL proxyLink) {
  const ShadeMesh m = ShadeMeshOf(poly);
  uArray* shade = poly->hShadeArray;
  const INT32 entries = shade ? shade->numElems : 0;
  k.made = TRUE;
  k.curveThresh = poly->curveThresh;
  k.proxyLink = proxyLink ? TRUE : FALSE;
  k.normsOnPoly = poly->normsOnPoly;
  k.verts.assign(m.verts, m.verts + 3 * m.numVerts);
  const INT32* tris = m.numTris ? m.tris[0] : nullptr;
  k.tris.assign(tris, tris + 3 * m.numTris);
  k.heads.resize(static_cast<size_t>(m.numVerts));
  k.next.resize(static_cast<size_t>(3 * m.numTris));
  ShadeFillThreads(m, k.heads.data(), k.next.data());
  const REAL* entry = entries ? static_cast<const REAL*>(uArray::GetElemPtr(shade, 0)) : nullptr;
  k.shade.assign(entry, entry + 4 * entries);
}

// The entries around the vertices that moved since the copy was made,
// worked out again, when the rest of the mesh and its entries are as the
// copy holds them; FALSE, changing nothing, otherwise.
BOOL ShadeAroundMoved(Poly* poly, BOOL proxyLink, ShadeKept& k) {
  const ShadeMesh m = ShadeMeshOf(poly);
  const BOOL perVertex = ShadePerVertex(poly, proxyLink);
  const INT32 entries = perVertex ? m.numVerts : 3 * m.numTris;
  uArray* shade = poly->hShadeArray;
  if (poly->curveThresh != k.curveThresh || (proxyLink ? TRUE : FALSE) != k.proxyLink ||
      poly->normsOnPoly != k.normsOnPoly)
    return FALSE;
  if (entries == 0 || !shade || shade->numElems != entries || shade->elemSize != kPolyShadeSize) return FALSE;
  if (k.verts.size() != static_cast<size_t>(3 * m.numVerts) ||
      k.tris.size() != static_cast<size_t>(3 * m.numTris) ||
      k.shade.size() != static_cast<size_t>(4 * entries))
    return FALSE;
  if (m.numTris && std::memcmp(m.tris, k.tris.data(), sizeof(VertConnect) * m.numTris) != 0) return FALSE;
  auto* out = static_cast<VertShade*>(uArray::GetElemPtr(shade, 0));
  if (std::memcmp(out, k.shade.data(), sizeof(VertShade) * entries) != 0) return FALSE;
  std::vector<INT32> moved;
  for (INT32 v = 0; v < m.numVerts; ++v)
    if (std::memcmp(m.verts + 3 * v, &k.verts[3 * v], 3 * sizeof(REAL)) != 0) moved.push_back(v);
  if (static_cast<INT32>(moved.size()) > m.numVerts / kShadeAroundShare) return FALSE;
  // An entry sums the triangles at its vertex: those of the moved vertices
  // and of every vertex sharing a triangle with one can change.
  std::vector<INT32> around(moved);
  for (INT32 v : moved)
    for (INT32 j = k.heads[v]; j >= 0; j = k.next[j])
      for (INT32 i = 0; i < 3; ++i) around.push_back(m.tris[j / 3][i] / 3);
  std::sort(around.begin(), around.end());
  around.erase(std::unique(around.begin(), around.end()), around.end());
  const REAL c = ShadeCreaseCos(poly);
  std::vector<INT32> corners;  // on one vertex, in thread order
  std::vector<std::array<REAL, 3>> normals;
  std::vector<REAL> angles;
  for (INT32 v : around) {
    corners.clear();
    for (INT32 j = k.heads[v]; j >= 0; j = k.next[j]) corners.push_back(j);
    const size_t n = corners.size();
    normals.resize(n);
    angles.resize(n);
    for (size_t i = 0; i < n; ++i) {
      ShadeTriangleNormal(m, corners[i] / 3, normals[i].data());
      angles[i] = ShadeTriangleAngle(m, corners[i] / 3, corners[i] % 3);
    }
    if (perVertex) {
      // The whole pass adds the triangles in their order: the thread's
      // reversed.
      REAL* sum = out[v];
      sum[0] = sum[1] = sum[2] = sum[3] = 0.0f;
      for (size_t i = n; i-- > 0;) ShadeAdd(sum, normals[i].data(), angles[i]);
      ShadeFinish(sum, 0.9f);
      std::memcpy(&k.shade[4 * v], sum, sizeof(VertShade));
      continue;
    }
    for (size_t i = 0; i < n; ++i) {
      REAL* sum = out[corners[i]];
      sum[0] = sum[1] = sum[2] = 0.0f;
      for (size_t o = 0; o < n; ++o) {
        if (corners[o] / 3 != corners[i] / 3 && !ShadeWithinCrease(normals[i].data(), normals[o].data(), c))
          continue;
        ShadeAdd(sum, normals[o].data(), angles[o]);
      }
      ShadeFinish(sum, 0.9f);
      std::memcpy(&k.shade[4 * corners[i]], sum, sizeof(VertShade));
    }
  }
  for (INT32 v : moved) std::memcpy(&k.verts[3 * v], m.verts + 3 * v, 3 * sizeof(REAL));
  return TRUE;
}

// UpdateShadeArrayByPoly; FALSE when the entries were not worked out (no
// array of the count, or no room for the threads).
BOOL ShadeCornerNormals(Poly* poly) {
  const ShadeMesh m = ShadeMeshOf(poly);
  uArray* shade = poly->hShadeArray;
  const INT32 corners = 3 * m.numTris;
  if (corners == 0 || !shade || shade->numElems != corners || shade->elemSize != kPolyShadeSize) return FALSE;
  const REAL c = ShadeCreaseCos(poly);
  uArray* threads[2] = {nullptr, nullptr};
  uArray* normals = nullptr;
  uArray* angles = nullptr;  // per corner, each worked out once
  exTRY {
    auPolyShade::CreatePolyThreads(poly, threads);
    normals = auPolyShade::CreatePolyNormals(poly);
    angles = NewArray(uArrayClassDesc(), PoolOf(poly), 1, sizeof(REAL), corners);
    exPopTry(FALSE);
  }
  exCATCH {
    for (uArray* a : {threads[0], threads[1], normals, angles}) ShadeRelease(a);
    exRethrow();
    return FALSE;
  }
  exEND
  const BOOL made = threads[0] && threads[1] && normals && angles;
  if (made) {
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
          if (tj != t && !ShadeWithinCrease(faceN[t], faceN[tj], c)) continue;
          ShadeAdd(sum, faceN[tj], angle[j]);
        }
        ShadeFinish(sum, 0.9f);
      }
    }
  }
  for (uArray* a : {threads[0], threads[1], normals, angles}) ShadeRelease(a);
  return made;
}

// The whole pass; FALSE when it left the entries as they were.
BOOL ShadeWhole(Poly* poly, BOOL proxyLink) {
  const ShadeMesh m = ShadeMeshOf(poly);
  if (ShadePerVertex(poly, proxyLink)) {
    poly->normsOnPoly = 0;
    uArray* shade = ShadeArrayWithCount(poly, m.numVerts);
    if (!shade) return FALSE;
    if (m.numVerts) ShadeVertexNormals(m, static_cast<VertShade*>(uArray::GetElemPtr(shade, 0)), 0.9f);
    return TRUE;
  }
  poly->normsOnPoly = 1;
  if (m.numTris == 0) return FALSE;
  return ShadeArrayWithCount(poly, 3 * m.numTris) && ShadeCornerNormals(poly);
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
  ShadeKept* kept = ShadeKeptOf(poly);
  if (kept && kept->made && ShadeAroundMoved(poly, proxyLink, *kept)) return;
  if (kept) kept->made = FALSE;
  if (ShadeWhole(poly, proxyLink) && kept) ShadeKeep(*kept, poly, proxyLink);
}

void UpdateShadeArrayByPoly(Poly* poly) { ShadeCornerNormals(poly); }

void KeepShadeForDrag(const Poly* poly) {
  auto at = std::find_if(t_shadeKept.begin(), t_shadeKept.end(),
                         [poly](const ShadeKept& k) { return k.poly == poly; });
  if (at == t_shadeKept.end()) {
    t_shadeKept.insert(t_shadeKept.begin(), ShadeKept{poly, FALSE, 0, FALSE, 0, {}, {}, {}, {}, {}});
    if (t_shadeKept.size() > kShadeKeptMeshes) t_shadeKept.pop_back();
  } else {
    std::rotate(t_shadeKept.begin(), at, at + 1);
  }
}

void CreatePolyThreads(Poly* poly, uArray* threads[2]) {
  const ShadeMesh m = ShadeMeshOf(poly);
  const INT32 corners = 3 * m.numTris;
  threads[0] = threads[1] = nullptr;
  threads[0] = NewArray(uArrayClassDesc(), PoolOf(poly), 1, sizeof(INT32), m.numVerts);
  if (!threads[0]) return;
  threads[1] = NewArray(uArrayClassDesc(), PoolOf(poly), 1, sizeof(INT32), corners);
  if (!threads[1]) return;
  ShadeFillThreads(m, static_cast<INT32*>(uArray::GetElemPtr(threads[0], 0)),
                   static_cast<INT32*>(uArray::GetElemPtr(threads[1], 0)));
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
