// The poly unit: its table and descriptor, lifecycle and file reading, the
// storage operations on the engine Poly's arrays (triangles as vertex
// offsets, relative vertices, three texture coordinates per triangle, one
// shade normal per vertex or per corner), the shading slots over
// auPolyShade, vertex normals, ray hits, mirroring, its property changes and
// the messages that grow and shrink a selection of vertices or triangles.
#include "frame/auPoly.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "core/kernel/auClass.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auLink.h"
#include "frame/auPolyBones.h"
#include "frame/auPolyShade.h"
#include "frame/auWing.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

// The unit's operations, in a namespace of their own: the unity build joins
// this file with the other units'.
namespace poly_unit {

// The update reason of a changed shape.
constexpr INT32 kUpdGeometry = 3;

// Where the crease angle lies in the engine mesh (Poly.h holds it there).
constexpr UINT32 kCurveThreshOffset = 271;

// The texture coordinates of a new mesh: s and t.
constexpr INT32 kSTSize = 2;

// The messages the poly unit answers itself.
enum PolyMessage : INT32 {
  kMsgRenderStyle = 10,
  kMsgAutoOrient = 12,
  kMsgFaceFront = 13,
  kMsgFinishImport = 15,
  kMsgOffsetSts = 48,
  kMsgGrowVerts = 53,
  kMsgShrinkVerts = 54,
  kMsgGrowPolys = 55,
  kMsgShrinkPolys = 56,
  kMsgPolyToVerts = 59,
  kMsgVertToPolys = 60,
  kMsgVertPolysSelect = 61,
  kMsgTexFilter = 63,
};

const auPolyBaseMethods* Base() { return auPolyBase::Methods(); }

Poly* MeshOf(auPolyBase* self) { return static_cast<auPoly*>(self)->GetMdPoly(); }

// Element pointers of the mesh's arrays, null for an index the array does
// not hold (or an array whose elements are not of the size given).
template <class T>
T* ElemAt(uArray* a, INT32 index, INT32 elemSize) {
  if (!a || index < 0 || index >= a->numElems || a->elemSize != elemSize) return nullptr;
  return static_cast<T*>(uArray::GetElemPtr(a, index));
}
INT32* TriangleAt(Poly* poly, INT32 index) { return ElemAt<INT32>(poly->hPolys, index, kPolyConnectSize); }

// A new element-size-checked array, or a, in the mesh's pool.
uArray* EnsureArray(Poly* poly, uArray* a, INT32 growth, INT32 elemSize) {
  if (a) return a;
  return NewArray(uArrayClassDesc(), PoolOf(poly), growth, elemSize, 0);
}

// Inserts one element at index (appends past the end); the array may move.
uArray* InsertAt(uArray* a, INT32 index, const void* elem) {
  if (index < 0 || index >= a->numElems) return a->Ops()->AddElems(a, elem, 1, nullptr);
  return a->Ops()->InsertElem(a, index, elem);
}

// The REAL values per texture coordinate the interps array holds.
INT32 STValues(Poly* poly) {
  uArray* interps = poly->hInterps;
  return interps ? interps->elemSize / static_cast<INT32>(sizeof(REAL)) : 0;
}

// --- Lifecycle

// The class runs auPolyBase's Init before this one.
void Init(spHandle* handle) {
  auto* self = static_cast<auPoly*>(handle);
  self->itsMappingInfo.scale[0] = 1.0f;
  self->itsMappingInfo.scale[1] = 1.0f;
  self->itsMappingInfo.style = frMAT_CUBIC_ONE;
  self->currentTransformUse = -1;
  const auPolyMethods* ops = self->MeshOps();
  ops->SetMapOnPolys(self, TRUE, kSTSize);
  ops->SetEditLevel(self, geoSubEdit);
  self->compressOptions = cOptions{TRUE, TRUE, TRUE};
}

// The mesh unit's read (which leaves level 0 or 1), then the texture
// coordinates in step with the triangles, and the shading kept when its
// array has the count its kind needs, else rebuilt by passing through
// level 2.
INT32 Read(frObject* object, ReadArgs* args) {
  auto* self = static_cast<auPoly*>(object);
  const INT32 result = Base()->Read(self, args);
  Poly* poly = self->GetMdPoly();
  if (!poly) return result;
  const auPolyMethods* ops = self->MeshOps();
  const INT32 level = self->editLevel;
  ops->SetMapOnPolys(self, TRUE, kSTSize);
  ops->SetEditLevel(self, geoObjectEdit);
  ops->FixInterps(self);
  uArray* shade = poly->hShadeArray;
  const INT32 wanted = poly->normsOnPoly ? 3 * poly->NumPolys() : poly->NumVerts();
  if (shade && shade->numElems == wanted) {
    ops->SetEditLevel(self, level);
  } else if (level == geoSubEdit) {
    ops->UpdateVertShadeArray(self);
  } else {
    ops->SetEditLevel(self, geoSubEdit);
    ops->SetEditLevel(self, level);
  }
  return result;
}

// The texture coordinates are made whole first (FixInterps), then the
// geometry record is written.
INT32 Write(frObject* object, WriteArgs* args) {
  auto* self = static_cast<auPoly*>(object);
  self->MeshOps()->FixInterps(self);
  return Base()->Write(self, args);
}

// Leaving the vertex level brings the shading in step with the edits made
// there.
void SetEditLevel(auGeometry* geometry, INT32 level) {
  auto* self = static_cast<auPoly*>(geometry);
  if (self->editLevel == geoSubEdit) self->MeshOps()->UpdateVertShadeArray(self);
  Base()->SetEditLevel(self, level);
}

// --- Storage

INT32 GetNumVerts(auPolyBase* self) {
  Poly* poly = MeshOf(self);
  return poly ? poly->NumVerts() : 0;
}

INT32 GetNumPolys(auPolyBase* self) {
  Poly* poly = MeshOf(self);
  return poly ? poly->NumPolys() : 0;
}

uArray* GetRelVertArray(auPolyBase* self) {
  Poly* poly = MeshOf(self);
  return poly ? poly->hRelVerts.get() : nullptr;
}

void SetRelVertArray(auPolyBase* self, uArray* verts) {
  if (Poly* poly = MeshOf(self)) poly->hRelVerts = verts;
}

// Element index x 3 + corner of the texture coordinates, interpSize REALs
// (at most the record's two), only where the array holds it.
void SetSTCoord(auPolyBase* self, const polyInfo* pInfo, INT32 corner, const fxPair* sts) {
  Poly* poly = MeshOf(self);
  if (!poly || !pInfo || !sts) return;
  uArray* interps = poly->hInterps;
  REAL* st = interps ? ElemAt<REAL>(interps, pInfo->index * 3 + corner, interps->elemSize) : nullptr;
  if (!st) return;
  const INT32 n = std::min<INT32>(std::min<INT32>(poly->interpSize, STValues(poly)), 2);
  for (INT32 i = 0; i < n; ++i) st[i] = (*sts)[i];
}

void GetSTCoord(auPolyBase* self, const polyInfo* pInfo, INT32 corner, fxPair* sts) {
  Poly* poly = MeshOf(self);
  if (!poly || !pInfo || !sts) return;
  uArray* interps = poly->hInterps;
  const REAL* st = interps ? ElemAt<REAL>(interps, pInfo->index * 3 + corner, interps->elemSize) : nullptr;
  if (!st) return;
  const INT32 n = std::min<INT32>(std::min<INT32>(poly->interpSize, STValues(poly)), 2);
  for (INT32 i = 0; i < n; ++i) (*sts)[i] = st[i];
}

// The triangle of the record's index: its vertices, three corners, their
// coordinate indices and (s, t). A triangle the mesh does not hold reads as
// an empty polygon.
void GetPolyInfo(auPolyBase* self, polyInfo* info) {
  const INT32 index = info->index;
  *info = polyInfo{};
  info->index = index;
  Poly* poly = MeshOf(self);
  const INT32* tri = poly ? TriangleAt(poly, index) : nullptr;
  if (!tri) return;
  info->nVerts = 3;
  for (INT32 c = 0; c < 3; ++c) {
    info->vertInd[c] = auPolyBase::VertOffsetToIndex(tri[c]);
    info->stInd[c] = index * 3 + c;
    self->PolyOps()->GetSTCoord(self, info, c, &info->interps[c]);
  }
}

void SetPolyInfo(auPolyBase* self, const polyInfo* info) {
  Poly* poly = MeshOf(self);
  INT32* tri = poly ? TriangleAt(poly, info->index) : nullptr;
  if (!tri) return;
  for (INT32 c = 0; c < 3; ++c) {
    tri[c] = auPolyBase::VertIndexToOffset(info->vertInd[c]);
    self->PolyOps()->SetSTCoord(self, info, c, &info->interps[c]);
  }
}

// interpSize takes stSize; the texture coordinates become three per
// triangle, the new ones zero. (mapOnPolys is not used.)
void SetMapOnPolys(auPoly* self, BOOL, INT32 stSize) {
  Poly* poly = self->GetMdPoly();
  if (!poly || stSize <= 0 || stSize > 4) return;
  poly->interpSize = static_cast<INT8>(stSize);
  const INT32 elemSize = stSize * static_cast<INT32>(sizeof(REAL));
  uArray* interps = EnsureArray(poly, poly->hInterps, kPolyInterpGrowth, elemSize);
  if (!interps) return;
  if (interps->elemSize != elemSize) {
    uArray* resized = uArray::ResizeElems(interps, elemSize);
    if (!resized) return;
    interps->vtbl->Release(interps);
    interps = resized;
  }
  poly->hInterps = interps;
  poly->hInterps = interps->Ops()->SetNumElements(interps, 3 * poly->NumPolys());
}

// A vertex index below 0 or past the count appends (the index is written
// back), any other inserts there; the splay array, when there is one, takes
// the splay position at the same place.
void AddVertFast(auPoly* self, vertInfo* info) {
  Poly* poly = self->GetMdPoly();
  if (!poly) return;
  uArray* verts = EnsureArray(poly, poly->hRelVerts, kPolyVertGrowth, kPolyVertSize);
  if (!verts) return;
  const INT32 n = poly->NumVerts();
  if (info->index < 0 || info->index >= n) info->index = n;
  poly->hRelVerts = InsertAt(verts, info->index, info->point);
  if (uArray* splay = self->hSplayVerts) self->hSplayVerts = InsertAt(splay, info->index, info->interp);
}

// The vertex stored and the triangles' offsets at and after it moved up;
// with per-vertex normals the vertex's shade entry is its point's direction.
void AddVert(auPolyBase* base, vertInfo* info) {
  auto* self = static_cast<auPoly*>(base);
  Poly* poly = self->GetMdPoly();
  if (!poly) return;
  const BOOL appended = info->index < 0 || info->index >= poly->NumVerts();
  self->MeshOps()->AddVertFast(self, info);
  self->PolyOps()->AdjustPolyOffset(self, info->index, 1);
  if (auLink::IsLink(self->itsMdProxy.get())) {
    auto* proxy = static_cast<auLink*>(self->itsMdProxy.get());
    proxy->LinkOps()->AdjustOffset(proxy, 3 * info->index, 3);
  }
  self->PolyOps()->ComputeBounds(self);
  uArray* shade = poly->hShadeArray;
  if (!shade || poly->normsOnPoly) return;
  VertShade entry = {0, 0, 0, 1.0f};
  fxVect3Normalize(info->point, entry);
  entry[3] = 1.0f;
  poly->hShadeArray = InsertAt(shade, appended ? -1 : info->index, entry);
}

// The vertex taken out of the vertex, splay and (per-vertex) shade arrays,
// and the offsets after it moved down. The record's point is not filled in.
void RemoveVert(auPolyBase* base, vertInfo* info) {
  auto* self = static_cast<auPoly*>(base);
  Poly* poly = self->GetMdPoly();
  if (!poly || !poly->hRelVerts) return;
  const INT32 index = info->index;
  poly->hRelVerts->Ops()->RemoveElem(poly->hRelVerts, index, nullptr);
  if (uArray* splay = self->hSplayVerts) splay->Ops()->RemoveElem(splay, index, nullptr);
  if (uArray* shade = poly->hShadeArray; shade && !poly->normsOnPoly)
    shade->Ops()->RemoveElem(shade, index, nullptr);
  self->PolyOps()->AdjustPolyOffset(self, index + 1, -1);
  if (auLink::IsLink(self->itsMdProxy.get())) {
    auto* proxy = static_cast<auLink*>(self->itsMdProxy.get());
    proxy->LinkOps()->AdjustOffset(proxy, 3 * index + 3, -3);
  }
  if (self->itsMdProxy) poly->polyFlags = static_cast<UINT16>(poly->polyFlags | pfAdjustLinks);
  self->PolyOps()->ComputeBounds(self);
}

// The triangle appended (index < 0, written back) or inserted at the
// record's index, with its three texture coordinates and, with per-corner
// normals, three shade entries of its plane's normal.
void AddPoly(auPolyBase* self, polyInfo* info) {
  Poly* poly = MeshOf(self);
  if (!poly) return;
  uArray* tris = EnsureArray(poly, poly->hPolys, kPolyConnectGrowth, kPolyConnectSize);
  if (!tris) return;
  const INT32 n = poly->NumPolys();
  const BOOL appended = info->index < 0 || info->index >= n;
  if (appended) info->index = n;
  const VertConnect offsets = {auPolyBase::VertIndexToOffset(info->vertInd[0]),
                               auPolyBase::VertIndexToOffset(info->vertInd[1]),
                               auPolyBase::VertIndexToOffset(info->vertInd[2])};
  poly->hPolys = InsertAt(tris, info->index, offsets);
  const INT32 first = appended ? -1 : info->index * 3;
  if (uArray* shade = poly->hShadeArray; shade && poly->normsOnPoly) {
    polyInfo corners = *info;
    corners.nVerts = 3;
    auPlaneEq plane;
    self->PolyOps()->GetPolyPlaneEq(self, &corners, &plane);
    const VertShade entry = {plane[0], plane[1], plane[2], 1.0f};
    for (INT32 c = 0; c < 3; ++c) shade = InsertAt(shade, first < 0 ? -1 : first + c, entry);
    poly->hShadeArray = shade;
  }
  if (uArray* interps = poly->hInterps) {
    std::vector<REAL> st(static_cast<size_t>(STValues(poly)), 0.0f);
    for (INT32 c = 0; c < 3; ++c) {
      for (size_t i = 0; i < st.size() && i < 2; ++i) st[i] = info->interps[c][i];
      interps = InsertAt(interps, first < 0 ? -1 : first + c, st.data());
    }
    poly->hInterps = interps;
  }
}

// The triangle of the record's index taken out into the record, with its
// per-corner shade entries and its texture coordinates (corner 2, 1, 0).
void RemovePoly(auPolyBase* self, polyInfo* info) {
  Poly* poly = MeshOf(self);
  const INT32 index = info->index;
  if (!poly || !TriangleAt(poly, index)) return;
  VertConnect tri;
  poly->hPolys->Ops()->RemoveElem(poly->hPolys, index, tri);
  info->nVerts = 3;
  for (INT32 c = 0; c < 3; ++c) info->vertInd[c] = auPolyBase::VertOffsetToIndex(tri[c]);
  if (uArray* shade = poly->hShadeArray; shade && poly->normsOnPoly)
    shade->Ops()->RemoveElems(shade, index * 3, 3, nullptr);
  if (uArray* interps = poly->hInterps) {
    std::vector<REAL> st(static_cast<size_t>(STValues(poly)), 0.0f);
    for (INT32 c = 2; c >= 0; --c) {
      if (index * 3 + c >= interps->numElems) continue;
      interps->Ops()->RemoveElem(interps, index * 3 + c, st.data());
      for (size_t i = 0; i < st.size() && i < 2; ++i) info->interps[c][i] = st[i];
    }
  }
}

// Every corner offset at or after vertex vertIndex moves by inc vertices.
void AdjustPolyOffset(auPolyBase* self, INT32 vertIndex, INT32 inc) {
  Poly* poly = MeshOf(self);
  if (!poly) return;
  const INT32 n = poly->NumPolys();
  const INT32 from = auPolyBase::VertIndexToOffset(vertIndex);
  for (INT32 t = 0; t < n; ++t) {
    INT32* tri = TriangleAt(poly, t);
    for (INT32 c = 0; c < 3; ++c)
      if (tri[c] >= from) tri[c] += auPolyBase::VertIndexToOffset(inc);
  }
}

// The last triangle with the vertex at a corner, or -1.
INT32 FindPolyWithVert(auPoly* self, INT32 index) {
  Poly* poly = self->GetMdPoly();
  if (!poly) return -1;
  const INT32 offset = auPolyBase::VertIndexToOffset(index);
  for (INT32 t = poly->NumPolys() - 1; t >= 0; --t) {
    const INT32* tri = TriangleAt(poly, t);
    if (tri[0] == offset || tri[1] == offset || tri[2] == offset) return t;
  }
  return -1;
}

// The link unit's engine object goes under the mesh's engine object.
void SetLinks(auPoly* self, auGeometry* link) {
  Poly* poly = self->GetMdPoly();
  Object* linkObj = link ? link->GetMdObj() : nullptr;
  if (poly && linkObj) poly->Ops()->AttachList(poly, linkObj);
}

void SetCull(auPolyBase* self, INT32 cull) {
  if (Poly* poly = MeshOf(self)) poly->cull = static_cast<INT8>(cull);
}

INT32 GetCull(auPolyBase* self) {
  Poly* poly = MeshOf(self);
  return poly ? poly->cull : -1;
}

INT32 GetRenderStyle(auGeometry* self) {
  Poly* poly = MeshOf(static_cast<auPolyBase*>(self));
  return poly ? poly->renderStyle : 0;
}

void SetRenderStyle(auGeometry* self, INT32 style) {
  if (Poly* poly = MeshOf(static_cast<auPolyBase*>(self))) poly->renderStyle = static_cast<INT8>(style);
}

// The whole flags word; a new filter keeps the low four flag bits.
INT32 GetTexFilterType(auGeometry* self) {
  Poly* poly = MeshOf(static_cast<auPolyBase*>(self));
  return poly ? poly->polyFlags : 0;
}

void SetTexFilterType(auGeometry* self, INT32 type) {
  if (Poly* poly = MeshOf(static_cast<auPolyBase*>(self)))
    poly->polyFlags = static_cast<UINT16>(static_cast<UINT32>(type) | (poly->polyFlags & 0x0Fu));
}

// --- Shading

void UpdateVertShadeArray(auPoly* self) {
  if (Poly* poly = self->GetMdPoly()) auPolyShade::UpdateVertShadeArray(poly, self->itsMdProxy != nullptr);
}

void UpdateShadeArrayByPoly(auPoly* self) {
  if (Poly* poly = self->GetMdPoly()) auPolyShade::UpdateShadeArrayByPoly(poly);
}

void CreatePolyThreads(auPoly* self, uArray** threads) {
  threads[0] = threads[1] = nullptr;
  if (Poly* poly = self->GetMdPoly()) auPolyShade::CreatePolyThreads(poly, threads);
}

uArray* CreatePolyNormals(auPoly* self) {
  Poly* poly = self->GetMdPoly();
  return poly ? auPolyShade::CreatePolyNormals(poly) : nullptr;
}

// A corner the mesh does not hold has no angle.
REAL GetVertAngle(auPoly* self, INT32 pIndex, INT32 vIndex) {
  Poly* poly = self->GetMdPoly();
  if (!poly || !TriangleAt(poly, pIndex) || vIndex < 0 || vIndex > 2) return 0.0f;
  return auPolyShade::GetVertAngle(poly, pIndex, vIndex);
}

uArray* BuildVertNormalArray(auPoly* self) {
  Poly* poly = self->GetMdPoly();
  return poly ? auPolyShade::BuildVertNormalArray(poly) : nullptr;
}

// New bounds and shading; the links adjust to the moved vertices. Within a
// vertex drag the shading is worked out again only around the vertices that
// moved.
void UpdateVertChange(auPolyBase* base) {
  auto* self = static_cast<auPoly*>(base);
  self->PolyOps()->ComputeBounds(self);
  Poly* poly = self->GetMdPoly();
  if (poly && self->inTransformUse > 0) auPolyShade::KeepShadeForDrag(poly);
  self->MeshOps()->UpdateVertShadeArray(self);
  if (poly) poly->polyFlags = static_cast<UINT16>(poly->polyFlags | pfAdjustLinks);
}

// The plane normals of the triangles on the vertex, summed and normalised;
// FALSE and (0, 0, 0) when no triangle uses it.
BOOL GetVertNormal(auPolyBase* self, INT32 index, fxVect3* normal) {
  (*normal)[0] = (*normal)[1] = (*normal)[2] = 0.0f;
  Poly* poly = MeshOf(self);
  if (!poly) return FALSE;
  const INT32 offset = auPolyBase::VertIndexToOffset(index);
  BOOL used = FALSE;
  const INT32 n = poly->NumPolys();
  for (INT32 t = 0; t < n; ++t) {
    const INT32* tri = TriangleAt(poly, t);
    if (tri[0] != offset && tri[1] != offset && tri[2] != offset) continue;
    polyInfo info{};
    info.index = t;
    self->PolyOps()->GetPolyInfo(self, &info);
    auPlaneEq plane;
    self->PolyOps()->GetPolyPlaneEq(self, &info, &plane);
    for (INT32 i = 0; i < 3; ++i) (*normal)[i] += plane[i];
    used = TRUE;
  }
  if (used) fxVect3Normalize(*normal, *normal);
  return used;
}

// The engine's ray test over the relative vertices, the hit record's depth
// the limit.
BOOL FindHitPoint(auPolyBase* self, const auRay* ray, GeomHit* hitRec, REAL) {
  Poly* poly = MeshOf(self);
  if (!poly || poly->NumVerts() == 0 || poly->NumPolys() == 0) return FALSE;
  const auto* verts = static_cast<const REAL*>(uArray::GetElemPtr(poly->hRelVerts, 0));
  return Poly::RayInPolys(poly, *ray, &hitRec->depth, hitRec, verts);
}

// Every vertex's point through f.
template <class F>
void ForEachPoint(uArray* verts, F&& f) {
  if (!verts || verts->elemSize != kPolyVertSize) return;
  for (INT32 i = 0; i < verts->numElems; ++i) {
    auto* p = static_cast<REAL*>(uArray::GetElemPtr(verts, i));
    const fxVect3 from = {p[0], p[1], p[2]};
    f(from, p);
  }
}

void TransformVerts(auPolyBase* base, const fxMat4* mat) {
  auto* self = static_cast<auPoly*>(base);
  ForEachPoint(self->PolyOps()->GetRelVertArray(self),
               [mat](const fxVect3& from, REAL* to) { fxVect3Transform(*mat, from, to); });
  self->PolyOps()->ComputeBounds(self);
  self->MeshOps()->UpdateVertShadeArray(self);
}

// Every triangle's corners 0 and 2 exchange their vertex and their texture
// coordinates: the triangles turn their other face outwards.
void SwapPolyWinding(auPoly* self) {
  Poly* poly = self->GetMdPoly();
  if (!poly) return;
  const INT32 n = poly->NumPolys();
  uArray* interps = poly->hInterps;
  for (INT32 t = 0; t < n; ++t) {
    INT32* tri = TriangleAt(poly, t);
    std::swap(tri[0], tri[2]);
    REAL* st0 = interps ? ElemAt<REAL>(interps, t * 3, interps->elemSize) : nullptr;
    REAL* st2 = interps ? ElemAt<REAL>(interps, t * 3 + 2, interps->elemSize) : nullptr;
    if (st0 && st2)
      for (INT32 i = 0; i < STValues(poly); ++i) std::swap(st0[i], st2[i]);
  }
}

// Points and splay positions mirrored, the winding turned so that faces
// keep facing out, then the geometry unit's mirroring and new shading.
void Mirror(auGeometry* geometry, const fxMat4* mat) {
  auto* self = static_cast<auPoly*>(geometry);
  const auto move = [mat](const fxVect3& from, REAL* to) { fxVect3Transform(*mat, from, to); };
  ForEachPoint(self->PolyOps()->GetRelVertArray(self), move);
  ForEachPoint(self->hSplayVerts, move);
  self->PolyOps()->ComputeBounds(self);
  self->MeshOps()->SwapPolyWinding(self);
  self->Ops()->SendUpdate(self, kUpdGeometry, 0);
  auGeometry::Methods()->Mirror(self, mat);
  self->MeshOps()->UpdateVertShadeArray(self);
}

// One object with its triangles and vertices. (The maps of its material
// are counted once the material unit answers for them.)
void GetGeoInfo(auGeometry* geometry, void* data) {
  auto* self = static_cast<auPoly*>(geometry);
  auto* info = static_cast<geoInfo*>(data);
  if (!info) return;
  info->numObjects += 1;
  info->numPolys += self->PolyOps()->GetNumPolys(self);
  info->numVerts += self->PolyOps()->GetNumVerts(self);
}

// --- Selections

// The triangles with the vertex at a corner.
std::vector<INT32> TrianglesOnVertex(Poly* poly, INT32 vertex) {
  std::vector<INT32> found;
  const INT32 offset = auPolyBase::VertIndexToOffset(vertex);
  const INT32 n = poly->NumPolys();
  for (INT32 t = 0; t < n; ++t) {
    const INT32* tri = TriangleAt(poly, t);
    if (tri[0] == offset || tri[1] == offset || tri[2] == offset) found.push_back(t);
  }
  return found;
}

std::array<INT32, 3> VerticesOf(Poly* poly, INT32 t) {
  const INT32* tri = TriangleAt(poly, t);
  if (!tri) return {-1, -1, -1};
  return {tri[0] / 3, tri[1] / 3, tri[2] / 3};
}

// The part indices of the list's entries of this unit and kind.
std::set<INT32> ListedParts(frSelect* list, frObject* unit, INT32 kind) {
  std::set<INT32> parts;
  for (frSelect* n = list->Next(); n; n = n->Next())
    if (n->entry.object.get() == unit && n->entry.kind == kind) parts.insert(n->entry.index);
  return parts;
}

// Every triangle with the vertex is added to the list as (unit, 3,
// triangle); one met again raises its entry's count.
void MakeVertPolysList(auPoly* self, INT32 vertIndex, frSelect* list) {
  Poly* poly = self->GetMdPoly();
  if (!poly || !list) return;
  for (INT32 t : TrianglesOnVertex(poly, vertIndex)) list->Select(self, kPartFace, t, kSelectAdd);
}

frSelect* DocumentSelection(auPoly* self) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  return doc ? FrameBuilderAccess().GetSelection(doc) : nullptr;
}

// Message 53: the vertices of the triangles around a vertex.
void GrowVertices(auPoly* self, Poly* poly, INT32 vertex, frSelect* list) {
  for (INT32 t : TrianglesOnVertex(poly, vertex))
    for (INT32 v : VerticesOf(poly, t)) list->Select(self, kPartVertex, v, kSelectAdd);
}

// Message 54: the listed vertices that share a triangle with an unlisted
// one leave the list.
void ShrinkVertices(auPoly* self, Poly* poly, frSelect* list) {
  const std::set<INT32> listed = ListedParts(list, self, kPartVertex);
  std::set<INT32> rim;
  const INT32 n = poly->NumPolys();
  for (INT32 t = 0; t < n; ++t) {
    const auto vs = VerticesOf(poly, t);
    const BOOL open = !listed.count(vs[0]) || !listed.count(vs[1]) || !listed.count(vs[2]);
    if (!open) continue;
    for (INT32 v : vs)
      if (listed.count(v)) rim.insert(v);
  }
  for (INT32 v : rim) list->Select(self, kPartVertex, v, kSelectRemove);
}

// Message 55: the triangles sharing a vertex with a triangle.
void GrowTriangles(auPoly* self, Poly* poly, INT32 triangle, frSelect* list) {
  if (!TriangleAt(poly, triangle)) return;
  std::set<INT32> around;
  for (INT32 v : VerticesOf(poly, triangle))
    for (INT32 t : TrianglesOnVertex(poly, v)) around.insert(t);
  for (INT32 t : around) list->Select(self, kPartFace, t, kSelectAdd);
}

// Message 56: the triangles touching some but not all three of the listed
// triangles' vertices mark the rim; every listed triangle touching a vertex
// of a rim triangle leaves the list.
void ShrinkTriangles(auPoly* self, Poly* poly, frSelect* list) {
  std::set<INT32> inner;
  for (INT32 t : ListedParts(list, self, kPartFace))
    if (TriangleAt(poly, t))
      for (INT32 v : VerticesOf(poly, t)) inner.insert(v);
  std::set<INT32> rimVertices;
  const INT32 n = poly->NumPolys();
  for (INT32 t = 0; t < n; ++t) {
    const auto vs = VerticesOf(poly, t);
    const INT32 touched = static_cast<INT32>(inner.count(vs[0]) + inner.count(vs[1]) + inner.count(vs[2]));
    if (touched > 0 && touched < 3) rimVertices.insert(vs.begin(), vs.end());
  }
  for (INT32 t : ListedParts(list, self, kPartFace)) {
    const auto vs = VerticesOf(poly, t);
    if (rimVertices.count(vs[0]) || rimVertices.count(vs[1]) || rimVertices.count(vs[2]))
      list->Select(self, kPartFace, t, kSelectRemove);
  }
}

// Message 61: the triangles around the vertex join the document's
// selection; those it held already go into the list too.
void SelectVertexTriangles(auPoly* self, Poly* poly, INT32 vertex, frSelect* list) {
  frSelect* doc = DocumentSelection(self);
  if (!doc) return;
  for (INT32 t : TrianglesOnVertex(poly, vertex)) {
    if (doc->Find(SelectKey{self, kPartFace, t, 0, 0}) && list) list->Select(self, kPartFace, t, kSelectAdd);
    doc->Select(self, kPartFace, t, kSelectAdd);
  }
  self->Ops()->SendUpdate(self, kUpdGeometry, static_cast<INT32>(LowWord(doc)));
}

// --- Property changes and messages

// A field of the engine mesh itself goes through the undo history in one
// group; a new crease angle rebuilds the shading, with a rebuild recorded on
// each side of the change so that undo and redo rebuild it too (a group
// undoes newest first). Other properties are the frame's.
void UISetProp(frObject* object, moPropId* id, const void* data, INT32 update) {
  auto* self = static_cast<auPoly*>(object);
  Poly* poly = self->GetMdPoly();
  if (!poly || !id || id->handle.get() != static_cast<void*>(poly) || id->arrayOffset != 0) {
    frObject::UISetProp(object, id, data, update);
    return;
  }
  const frEditGroup group(frObject::EditHistoryOf(self));
  const bool crease = id->offset == kCurveThreshOffset;
  const auto rebuild = FrameEditRecorder().RebuildShading;
  if (crease && rebuild) rebuild(self, TRUE);
  FrameEditRecorder().SetProp(self, id, data, update);
  if (!crease) return;
  if (rebuild)
    rebuild(self, FALSE);
  else
    self->MeshOps()->UpdateVertShadeArray(self);
}

// A render style given with flag bits keeps the mesh's mode, one without
// keeps its flag bits; applied and recorded as one undo step. A mapped mode
// (1 to 4) on a mesh without a material first gives it a new material
// named after it with one blank 64 x 64 map, in the same undo group.
void UISetRenderStyle(auPoly* self, INT32 type) {
  frEditGroup group(frObject::EditHistoryOf(self));
  const INT32 mode = type & mdMAT_RENDER_MASK;
  if (mode >= 1 && mode <= 4 && !self->GeoOps()->GetMaterial(self)) {
    CHAR name[kIdentSize] = "";
    self->Ops()->GetName(self, name);
    constexpr INT32 kNewMapShift = 6;  // 64 pixels a side
    auMaterial* material = auMaterial::UINewMaterial(PoolOf(self), name, kNewMapShift, kNewMapShift);
    if (auto change = FrameEditRecorder().MaterialChange; material && change) change(self, material);
  }
  const INT32 style = self->GeoOps()->GetRenderStyle(self);
  const INT32 kept = (type & mdMAT_EDGE_MASK) ? (style & mdMAT_RENDER_MASK) : (style & mdMAT_EDGE_MASK);
  if (auto record = FrameEditRecorder().RenderStyle) record(self, type | kept);
}

void UISetTexFilterType(auPoly* self, INT32 type) {
  if (auto record = FrameEditRecorder().TexFilterType) record(self, type);
}

INT32 FirstWord(const void* data) { return data ? *static_cast<const INT32*>(data) : 0; }

INT32 HandleMessage(frObject* object, INT32 message, INT32 type, INT32 part, void* data) {
  auto* self = static_cast<auPoly*>(object);
  const auPolyMethods* ops = self->MeshOps();
  Poly* poly = self->GetMdPoly();
  auto* list = static_cast<frSelect*>(data);
  switch (message) {
    case kMsgRenderStyle:
      ops->UISetRenderStyle(self, FirstWord(data));
      return 0;
    case kMsgTexFilter:
      ops->UISetTexFilterType(self, FirstWord(data));
      return 0;
    case kMsgAutoOrient:
      ops->AutoOrientPart(self, type, part, data);
      return 0;
    case kMsgFaceFront:
      ops->FaceFrontPart(self, type, part, static_cast<const fxMat4*>(data));
      return 0;
    case kMsgFinishImport:
      ops->FinishImport(self);
      return 0;
    case kMsgOffsetSts:
      self->UnitOps()->UIMarkChange(self);
      ops->OffsetPolySts(self, data ? *static_cast<const REAL*>(data) : 0.0f);
      self->Ops()->SendUpdate(self, kUpdGeometry, 0);
      return 0;
    case kMsgGrowVerts:
      if (poly && list && type == kPartVertex) GrowVertices(self, poly, part, list);
      return 0;
    case kMsgShrinkVerts:
      if (poly && list) ShrinkVertices(self, poly, list);
      self->Ops()->SendUpdate(self, kUpdGeometry, 0);
      return 0;
    case kMsgGrowPolys:
      if (poly && list && type == kPartFace) GrowTriangles(self, poly, part, list);
      return 0;
    case kMsgShrinkPolys:
      if (poly && list) ShrinkTriangles(self, poly, list);
      self->Ops()->SendUpdate(self, kUpdGeometry, 0);
      return 0;
    case kMsgPolyToVerts:
      if (poly && list && type == kPartFace && TriangleAt(poly, part)) {
        if (frSelect* doc = DocumentSelection(self)) doc->Select(self, kPartFace, part, kSelectRemove);
        for (INT32 v : VerticesOf(poly, part)) list->Select(self, kPartVertex, v, kSelectAdd);
      }
      return 0;
    case kMsgVertToPolys:
      if (poly && list && type == kPartVertex) {
        ops->MakeVertPolysList(self, part, list);
        if (frSelect* doc = DocumentSelection(self)) doc->Select(self, kPartVertex, part, kSelectRemove);
      }
      return 0;
    case kMsgVertPolysSelect:
      if (poly) SelectVertexTriangles(self, poly, part, list);
      return 0;
    default:
      return Base()->HandleMessage(object, message, type, part, data);
  }
}

}  // namespace poly_unit

// ---------------------------------------------------------------------------
// Table, descriptor and the non-virtual calls

const auPolyMethods* auPoly::Methods() {
  namespace pu = poly_unit;
  static const auPolyMethods* table = [] {
    auPolyMethods t{};
    static_cast<auPolyBaseMethods&>(t) = *auPolyBase::Methods();
    t.Init = pu::Init;
    t.Read = pu::Read;
    t.Write = pu::Write;
    t.HandleMessage = pu::HandleMessage;
    t.UISetProp = pu::UISetProp;
    t.SetEditLevel = pu::SetEditLevel;
    t.GetGeoInfo = pu::GetGeoInfo;
    t.Mirror = pu::Mirror;
    t.GetRenderStyle = pu::GetRenderStyle;
    t.SetRenderStyle = pu::SetRenderStyle;
    t.GetTexFilterType = pu::GetTexFilterType;
    t.SetTexFilterType = pu::SetTexFilterType;

    // auPolyBase's storage on the engine mesh.
    t.GetNumVerts = pu::GetNumVerts;
    t.GetRelVertArray = pu::GetRelVertArray;
    t.SetRelVertArray = pu::SetRelVertArray;
    t.GetVertNormal = pu::GetVertNormal;
    t.FindHitPoint = pu::FindHitPoint;
    t.TransformVerts = pu::TransformVerts;
    t.UpdateVertChange = pu::UpdateVertChange;
    t.GetPolyInfo = pu::GetPolyInfo;
    t.SetPolyInfo = pu::SetPolyInfo;
    t.SetSTCoord = pu::SetSTCoord;
    t.GetSTCoord = pu::GetSTCoord;
    t.GetNumPolys = pu::GetNumPolys;
    t.SetCull = pu::SetCull;
    t.GetCull = pu::GetCull;
    t.AdjustPolyOffset = pu::AdjustPolyOffset;
    t.AddPoly = pu::AddPoly;
    t.RemovePoly = pu::RemovePoly;
    t.AddVert = pu::AddVert;
    t.RemoveVert = pu::RemoveVert;

    // Its own.
    t.MakeVertPolysList = pu::MakeVertPolysList;
    t.SetLinks = pu::SetLinks;
    t.AddVertFast = pu::AddVertFast;
    t.FindPolyWithVert = pu::FindPolyWithVert;
    t.SwapPolyWinding = pu::SwapPolyWinding;
    t.SetMapOnPolys = pu::SetMapOnPolys;
    t.UpdateVertShadeArray = pu::UpdateVertShadeArray;
    t.CreatePolyThreads = pu::CreatePolyThreads;
    t.CreatePolyNormals = pu::CreatePolyNormals;
    t.GetVertAngle = pu::GetVertAngle;
    t.UpdateShadeArrayByPoly = pu::UpdateShadeArrayByPoly;
    t.BuildVertNormalArray = pu::BuildVertNormalArray;

    t.UISetRenderStyle = pu::UISetRenderStyle;
    t.UISetTexFilterType = pu::UISetTexFilterType;

    auPolyContribSlots(t);
    auPolyWingSlots(t);
    auPolyTopologySlots(t);
    auPolyMappingSlots(t);
    auPolyImportSlots(t);
    auPolyReduceSlots(t);
    auPolyBooleanSlots(t);
    return MakeStaticTable(t);
  }();
  return table;
}

Poly* auPoly::GetMdPoly() const {
  spHandle* obj = itsMdObj;
  return obj && ::IsPoly(obj) ? static_cast<Poly*>(obj) : nullptr;
}

BOOL auPoly::IsPoly(const frObject* object) {
  if (!object || !IsKindNamed(object->GetClass(), "auPoly")) return FALSE;
  UINT32 slots = 0;
  MethodTableInfos(object->vtbl.get(), &slots);
  return slots >= spSlotList<auPolyMethods>::kCount;
}

spClass* auPolyClass() {
  static spClass* cls = auClass::Create(auPoly::Methods(), "auPoly", "auPolyBase", "Poly", sizeof(auPoly));
  return cls;
}
