// The poly unit's topology editing and repair: a vertex removed with its
// triangles, degenerate and duplicate triangles removed, coincident vertices
// welded or aligned, the triangles turned to face out of a closed mesh or
// towards the viewer, a vertex moved along single axes, two meshes merged
// into a new one, a mesh shrink-wrapped onto another, and the ray tests
// these and picking use. The edits a user makes go through the edit
// recorder's commands (frEditRecorder.h); repairs that run inside them
// (alignment, fitting) change the mesh directly.
#include "frame/auPolyTopology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace poly_topology {

constexpr INT32 kUpdGeometry = 3;
// Message 1 clears a part (the unit's UIClearPart).
constexpr INT32 kMsgClear = 1;

// A ray this close to parallel with a plane (|n . direction|) misses it; a
// hit must lie this far along the ray; a point inside a triangle has
// barycentric coordinates within these bounds.
constexpr REAL kParallel = 0.001f;
constexpr REAL kMinDepth = 0.00001f;
constexpr REAL kInsideMargin = 0.00001f;
constexpr REAL kInsideLimit = 0.99999f;
// A direction shorter than this has no direction (FitToForm).
constexpr REAL kShortest = 0.00001f;
// The depth limit of a ray test that takes every hit.
constexpr REAL kFarthest = 3.4028235e38f;
constexpr REAL kThird = 0.33333334f;

polyInfo PolyAt(auPolyBase* self, INT32 index) {
  polyInfo p{};
  p.index = index;
  self->PolyOps()->GetPolyInfo(self, &p);
  return p;
}

vertInfo VertAt(auPolyBase* self, INT32 index) {
  vertInfo v{index, {}, {}};
  self->PolyOps()->GetVertInfo(self, &v);
  return v;
}

// The recorder's commands, applied and recorded (applied and dropped
// without a history); without a recorder nothing changes.
void AddRemovePoly(auPolyBase* self, const polyInfo& p, BOOL adding) {
  if (auto op = FrameEditRecorder().AddRemovePoly) op(self, &p, adding);
}
void AddRemoveVert(auPolyBase* self, const vertInfo& v, BOOL adding) {
  if (auto op = FrameEditRecorder().AddRemoveVert) op(self, &v, adding);
}
void RecordPolyInfo(auPolyBase* self, const polyInfo& p) {
  if (auto op = FrameEditRecorder().PolyInfo) op(self, &p);
}

UndoHistory* HistoryOf(frObject* self) { return frObject::EditHistoryOf(self); }

REAL Distance(const fxVect3 a, const fxVect3 b) {
  fxVect3 d;
  fxVectSub(3, a, b, d);
  return fxVect3Magnitude(d);
}

spClass* HostClass(frObject* self, const CHAR* name) {
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  return table ? table->Ops()->FindClassByName(table, name) : nullptr;
}

// --- Ray tests

// Where the ray (origin, direction) meets the plane (n, d): FALSE when it
// runs along the plane within kParallel; else its depth t = -(n . origin +
// d) / (n . direction) and the point met.
BOOL MeetPlane(const auPlaneEq& plane, const auRay& ray, REAL* t, fxVect3 hit) {
  const REAL* origin = ray;
  const REAL* direction = ray + 3;
  const REAL along = fxVect3Dot(plane, direction);
  if (std::fabs(along) < kParallel) return FALSE;
  *t = -(fxVect3Dot(plane, origin) + plane[3]) / along;
  fxVectScaleAdd(3, *t, direction, origin, hit);
  return TRUE;
}

// The point's barycentric (u, v) in the triangle (c0, c1, c2), relative to
// c0, on the two axes other than the plane normal's largest; FALSE for a
// triangle without area there.
BOOL Barycentric(const auPlaneEq& plane, const fxVect3 c0, const fxVect3 c1, const fxVect3 c2,
                 const fxVect3 p, REAL* u, REAL* v) {
  INT32 drop = 0;
  for (INT32 i = 1; i < 3; ++i)
    if (std::fabs(plane[i]) > std::fabs(plane[drop])) drop = i;
  const INT32 a = drop == 0 ? 1 : 0;
  const INT32 b = drop == 2 ? 1 : 2;
  const REAL qa = p[a] - c0[a], qb = p[b] - c0[b];
  const REAL e1a = c1[a] - c0[a], e1b = c1[b] - c0[b];
  const REAL e2a = c2[a] - c0[a], e2b = c2[b] - c0[b];
  const REAL det = e1a * e2b - e1b * e2a;
  if (det == 0.0f) return FALSE;
  *u = (qa * e2b - qb * e2a) / det;
  *v = (e1a * qb - e1b * qa) / det;
  return TRUE;
}

// The ray against the polygon of count corners in fan order on its plane:
// the plane met beyond kMinDepth and before *depth, at a point inside a fan
// triangle (0, i - 1, i): its u and v at least kInsideMargin, u and u + v
// at most kInsideLimit, so that a point on an edge is outside. A hit sets
// *depth to t.
BOOL RayInCorners(const fxVect3* corners, INT32 count, const auPlaneEq& plane, const auRay& ray,
                  REAL* depth) {
  REAL t;
  fxVect3 hit;
  if (!MeetPlane(plane, ray, &t, hit) || !(t > kMinDepth && t < *depth)) return FALSE;
  for (INT32 i = 2; i < count; ++i) {
    REAL u, v;
    if (!Barycentric(plane, corners[0], corners[i - 1], corners[i], hit, &u, &v)) continue;
    if (u >= kInsideMargin && u <= kInsideLimit && v >= kInsideMargin && u + v <= kInsideLimit) {
      *depth = t;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL RayInPoly(auPoly* self, const polyInfo* pInfo, const auRay* ray, REAL* lastDepth) {
  if (!pInfo || !ray || !lastDepth || pInfo->nVerts < 3 || pInfo->nVerts > auMaxPolyCorners) return FALSE;
  auPlaneEq plane;
  self->PolyOps()->GetPolyPlaneEq(self, pInfo, &plane);
  fxVect3 corners[auMaxPolyCorners];
  for (INT32 c = 0; c < pInfo->nVerts; ++c) {
    vertInfo v{pInfo->vertInd[c], {}, {}};
    self->PolyOps()->GetRelVertInfo(self, &v);
    for (INT32 i = 0; i < 3; ++i) corners[c][i] = v.point[i];
  }
  return RayInCorners(corners, pInfo->nVerts, plane, *ray, lastDepth);
}

BOOL RayInTriangle(auPoly*, const fxVect3* verts, const auPlaneEq* plane, const auRay* ray, REAL* dist) {
  if (!verts || !plane || !ray || !dist) return FALSE;
  return RayInCorners(verts, 3, *plane, *ray, dist);
}

// Every triangle under the one depth limit, which each hit shortens: the
// last to report a hit is the nearest.
INT32 FindPoly(auPoly* self, const auRay* ray, REAL* dist) {
  const auPolyMethods* ops = self->MeshOps();
  const INT32 n = ops->GetNumPolys(self);
  INT32 found = -1;
  for (INT32 t = 0; t < n; ++t) {
    const polyInfo p = PolyAt(self, t);
    if (ops->RayInPoly(self, &p, ray, dist)) found = t;
  }
  return found;
}

// --- Removal and repair

// A vertex goes with every triangle on it, each a command of its own, in
// the caller's undo group (or one of its own); other parts are the mesh
// unit's.
void UIClearPart(frObject* object, INT32 type, INT32 part) {
  auto* self = static_cast<auPoly*>(object);
  if (type != kPartVertex) {
    auPolyBase::Methods()->UIClearPart(object, type, part);
    return;
  }
  const auPolyMethods* ops = self->MeshOps();
  if (!self->GetMdPoly() || part < 0 || part >= ops->GetNumVerts(self)) return;
  const frEditGroup group(HistoryOf(self));
  if (self->itsMdProxy) ops->UIClearLinkVerts(self, part);
  for (INT32 t = ops->FindPolyWithVert(self, part); t >= 0; t = ops->FindPolyWithVert(self, part)) {
    const INT32 before = ops->GetNumPolys(self);
    AddRemovePoly(self, PolyAt(self, t), FALSE);
    if (ops->GetNumPolys(self) == before) return;  // nothing removes it
  }
  AddRemoveVert(self, VertAt(self, part), FALSE);
}

// A corner off the vertex array, or two corners on one vertex.
BOOL IsDegenerate(const polyInfo& p, INT32 numVerts) {
  for (INT32 c = 0; c < p.nVerts; ++c) {
    if (p.vertInd[c] < 0 || p.vertInd[c] >= numVerts) return TRUE;
    for (INT32 k = c + 1; k < p.nVerts; ++k)
      if (p.vertInd[k] == p.vertInd[c]) return TRUE;
  }
  return FALSE;
}

// As many steps as there were triangles: a degenerate one is removed and
// its index looked at again; a polygon without corners (past the end) is
// passed over.
void UIRemoveDegeneratePolys(auPoly* self) {
  const auPolyMethods* ops = self->MeshOps();
  const INT32 steps = ops->GetNumPolys(self);
  if (steps == 0) return;
  const frEditGroup group(HistoryOf(self));
  INT32 index = 0;
  for (INT32 step = 0; step < steps; ++step) {
    const polyInfo p = PolyAt(self, index);
    if (p.nVerts > 0 && IsDegenerate(p, ops->GetNumVerts(self)))
      AddRemovePoly(self, p, FALSE);
    else
      ++index;
  }
}

// Every corner on vertex indexOld is put on indexNew; each triangle changed
// is one record command.
void UIReplacePolyIndex(auPoly* self, INT32 indexOld, INT32 indexNew) {
  const INT32 n = self->PolyOps()->GetNumPolys(self);
  if (n == 0) return;
  const frEditGroup group(HistoryOf(self));
  for (INT32 t = 0; t < n; ++t) {
    polyInfo p = PolyAt(self, t);
    BOOL changed = FALSE;
    for (INT32 c = 0; c < p.nVerts; ++c) {
      if (p.vertInd[c] != indexOld) continue;
      p.vertInd[c] = indexNew;
      changed = TRUE;
    }
    if (changed) RecordPolyInfo(self, p);
  }
}

// Each later vertex nearer than error to vertex i takes its triangles to i
// and is cleared (message 1), the next one moving into its place; the
// triangles that collapse are removed at the end.
void UIRemoveDuplicateVerts(auPoly* self, REAL error) {
  const auPolyMethods* ops = self->MeshOps();
  if (ops->GetNumVerts(self) < 2) return;
  const frEditGroup group(HistoryOf(self));
  for (INT32 i = 0; i < ops->GetNumVerts(self) - 1; ++i) {
    const vertInfo kept = VertAt(self, i);
    for (INT32 j = i + 1; j < ops->GetNumVerts(self);) {
      const vertInfo other = VertAt(self, j);
      if (Distance(other.point, kept.point) >= error) {
        ++j;
        continue;
      }
      const INT32 before = ops->GetNumVerts(self);
      ops->UIReplacePolyIndex(self, j, i);
      self->Ops()->HandleMessage(self, kMsgClear, kPartVertex, j, nullptr);
      if (ops->GetNumVerts(self) == before) ++j;  // nothing removes it
    }
  }
  ops->UIRemoveDegeneratePolys(self);
}

// The three vertices of a triangle in order of index.
std::array<INT32, 3> SortedCorners(const polyInfo& p) {
  std::array<INT32, 3> v = {p.vertInd[0], p.vertInd[1], p.vertInd[2]};
  std::sort(v.begin(), v.end());
  return v;
}

// A later triangle on the same three vertices as an earlier one, in any
// order, is removed.
void RemoveDuplicatePolys(auPoly* self) {
  const auPolyMethods* ops = self->MeshOps();
  if (ops->GetNumPolys(self) < 2) return;
  const frEditGroup group(HistoryOf(self));
  for (INT32 a = 0; a < ops->GetNumPolys(self) - 1; ++a) {
    const polyInfo first = PolyAt(self, a);
    if (first.nVerts != 3) continue;
    const auto corners = SortedCorners(first);
    for (INT32 b = a + 1; b < ops->GetNumPolys(self);) {
      const polyInfo later = PolyAt(self, b);
      if (later.nVerts != 3 || SortedCorners(later) != corners) {
        ++b;
        continue;
      }
      const INT32 before = ops->GetNumPolys(self);
      AddRemovePoly(self, later, FALSE);
      if (ops->GetNumPolys(self) == before) ++b;  // nothing removes it
    }
  }
}

// Two vertices nearer than error meet at their midpoint (no undo), and
// with per-vertex shading both take the normalised mean of their normals.
void UIAlignVerts(auPoly* self, REAL error) {
  const auPolyMethods* ops = self->MeshOps();
  Poly* poly = self->GetMdPoly();
  const INT32 n = ops->GetNumVerts(self);
  if (!poly || n < 2) return;
  for (INT32 j = 0; j < n - 1; ++j) {
    vertInfo vj = VertAt(self, j);
    for (INT32 k = j + 1; k < n; ++k) {
      vertInfo vk = VertAt(self, k);
      if (Distance(vk.point, vj.point) >= error) continue;
      fxVect3 mid;
      fxVectInterp(3, vj.point, vk.point, 0.5f, mid);
      for (INT32 i = 0; i < 3; ++i) vk.point[i] = vj.point[i] = mid[i];
      ops->SetVertInfo(self, &vk);
      ops->SetVertInfo(self, &vj);
      uArray* shade = poly->hShadeArray;
      if (!shade || poly->normsOnPoly || shade->numElems != n || shade->elemSize != kPolyShadeSize) continue;
      auto* a = static_cast<REAL*>(uArray::GetElemPtr(shade, j));
      auto* b = static_cast<REAL*>(uArray::GetElemPtr(shade, k));
      VertShade mean;
      for (INT32 i = 0; i < 4; ++i) mean[i] = (a[i] + b[i]) * 0.5f;
      fxVect3Normalize(mean, mean);
      std::copy(mean, mean + 4, a);
      std::copy(mean, mean + 4, b);
    }
  }
}

// --- Orientation

// Corners 0 and 2 exchange their vertex and their texture coordinates.
void FlipTriangle(auPoly* self, INT32 t) {
  polyInfo p = PolyAt(self, t);
  if (p.nVerts != 3) return;
  std::swap(p.vertInd[0], p.vertInd[2]);
  for (INT32 i = 0; i < 2; ++i) std::swap(p.interps[0][i], p.interps[2][i]);
  self->PolyOps()->SetPolyInfo(self, &p);
}

// One triangle of ForcePolysOutward: its corners and its plane before any
// flip.
struct OrientTriangle {
  fxVect3 corners[3];
  auPlaneEq plane;
};

// A point this near a triangle's edge, in barycentric terms, leaves open
// whether a ray through it crosses the surface there.
constexpr REAL kEdgeBand = 0.001f;

// The ray meets the triangle ahead of its start on or beside an edge or a
// corner: where the ray tests count no hit on either triangle of an edge.
BOOL MeetsNearEdge(const OrientTriangle& tri, const auRay& ray) {
  REAL t, u, v;
  fxVect3 hit;
  if (!MeetPlane(tri.plane, ray, &t, hit) || !(t > kMinDepth)) return FALSE;
  if (!Barycentric(tri.plane, tri.corners[0], tri.corners[1], tri.corners[2], hit, &u, &v)) return FALSE;
  const BOOL band = u >= -kEdgeBand && v >= -kEdgeBand && u + v <= 1.0f + kEdgeBand;
  return band && !(u >= kEdgeBand && v >= kEdgeBand && u + v <= 1.0f - kEdgeBand);
}

// The starts of a triangle's ray as weights of its corners after its
// centroid: points off the lines of symmetry a centroid lies on.
constexpr REAL kOtherStarts[][3] = {{0.5f, 0.3f, 0.2f}, {0.2f, 0.5f, 0.3f}, {0.3f, 0.2f, 0.5f}};

// By ray parity: a ray from each triangle's centroid along its plane normal
// (which points into the mesh for a triangle facing out) crosses the rest
// of a closed mesh an odd number of times exactly when the triangle faces
// out; one that crosses it an even number of times is flipped. The planes
// are those before any flip. A ray that meets another triangle at an edge
// (as the centroids of a box face's triangles meet the opposite face's
// diagonal when the two faces are split crosswise) counts no crossing
// there, which would flip the triangle wrongly: the count is then taken
// from a ray from another point of the triangle that meets no edge; when
// every one meets one, the centroid's count stands.
void ForcePolysOutward(auPoly* self) {
  const auPolyMethods* ops = self->MeshOps();
  const INT32 n = ops->GetNumPolys(self);
  if (n == 0) return;
  std::vector<OrientTriangle> tris(static_cast<size_t>(n));
  for (INT32 t = 0; t < n; ++t) {
    const polyInfo p = PolyAt(self, t);
    OrientTriangle& tri = tris[static_cast<size_t>(t)];
    ops->GetPolyPlaneEq(self, &p, &tri.plane);
    for (INT32 c = 0; c < 3; ++c) {
      vertInfo v{p.vertInd[c], {}, {}};
      ops->GetRelVertInfo(self, &v);
      std::copy(v.point, v.point + 3, tri.corners[c]);
    }
  }
  for (INT32 i = 0; i < n; ++i) {
    const OrientTriangle& tri = tris[static_cast<size_t>(i)];
    INT32 hits = 0;
    for (INT32 start = 0; start <= static_cast<INT32>(std::size(kOtherStarts)); ++start) {
      auRay ray;
      for (INT32 k = 0; k < 3; ++k) {
        const fxVect3& c0 = tri.corners[0];
        const fxVect3& c1 = tri.corners[1];
        const fxVect3& c2 = tri.corners[2];
        const REAL* w = start ? kOtherStarts[start - 1] : nullptr;
        ray[k] = w ? c0[k] * w[0] + c1[k] * w[1] + c2[k] * w[2] : (c0[k] + c1[k] + c2[k]) * kThird;
        ray[3 + k] = tri.plane[k];
      }
      INT32 count = 0;
      BOOL atEdge = FALSE;
      for (INT32 j = 0; j < n; ++j) {
        if (j == i) continue;
        const OrientTriangle& other = tris[static_cast<size_t>(j)];
        REAL depth = kFarthest;
        if (ops->RayInTriangle(self, other.corners, &other.plane, &ray, &depth)) ++count;
        if (!atEdge) atEdge = MeetsNearEdge(other, ray);
      }
      if (start == 0) hits = count;
      if (!atEdge) {
        hits = count;
        break;
      }
    }
    if (hits % 2 == 0) FlipTriangle(self, i);
  }
}

// The whole object only: the triangles as they stand are kept for undo
// (recorded unapplied), then turned outwards and shaded anew.
void AutoOrientPart(auPoly* self, INT32 type, INT32, void*) {
  const auPolyMethods* ops = self->MeshOps();
  if (type != kPartObject || !self->GetMdPoly() || ops->GetNumPolys(self) == 0) return;
  const frEditGroup group(HistoryOf(self));
  if (auto memo = FrameEditRecorder().SwapPolyArray) memo(self);
  self->Ops()->SetDirtyFlag(self, TRUE);
  ops->ForcePolysOutward(self);
  self->Ops()->SendUpdate(self, kUpdGeometry, 0);
  ops->UpdateVertShadeArray(self);
}

// A triangle whose plane normal, turned by the view, points away (z below
// 0) has its corners' vertices reversed, the texture coordinates staying
// with the corner positions: one record command.
void FaceFrontPart(auPoly* self, INT32 type, INT32 part, const fxMat4* viewMat) {
  const auPolyMethods* ops = self->MeshOps();
  if (type != kPartFace || !viewMat || !self->GetMdPoly() || part < 0 || part >= ops->GetNumPolys(self))
    return;
  const polyInfo p = PolyAt(self, part);
  auPlaneEq plane;
  ops->GetPolyPlaneEq(self, &p, &plane);
  fxVect3 turned;
  fxVect3Orient(*viewMat, plane, turned);
  if (!(turned[2] < 0.0f)) return;
  polyInfo reversed = p;
  for (INT32 k = 0; k < p.nVerts; ++k) reversed.vertInd[k] = p.vertInd[p.nVerts - 1 - k];
  RecordPolyInfo(self, reversed);
}

// --- Single-axis moves

// A vertex: the step opens as a drag step does (update 3 at its start) and
// stays open; the point, in world space with the world flag, is scaled or
// set on the axes the record names, and the new record is one command in
// one undo group. Other parts are the geometry unit's.
void UITransformPartialAxis(auObject* unit, INT32 type, INT32 part, void* partXform) {
  auto* self = static_cast<auPoly*>(unit);
  if (type != kPartVertex) {
    auPolyBase::Methods()->UITransformPartialAxis(unit, type, part, partXform);
    return;
  }
  const auPolyMethods* ops = self->MeshOps();
  if (!self->GetMdPoly() || !partXform || part < 0 || part >= ops->GetNumVerts(self)) return;
  const auto& rec = *static_cast<const PolyPartialXForm*>(partXform);
  if (self->currentTransformUse == -1 || self->currentTransformUse == 0) {
    self->Ops()->SendUpdate(self, kUpdGeometry, 0);
    self->currentTransformUse = 0;
  }
  ++self->currentTransformUse;
  vertInfo v = VertAt(self, part);
  const BOOL everyAxis = !rec.setAxis[0] && !rec.setAxis[1] && !rec.setAxis[2];
  fxVect3 p = {v.point[0], v.point[1], v.point[2]};
  if (rec.world) ops->XFormToWorld(self, &v.point, &p);
  for (INT32 i = 0; i < 3; ++i) {
    if (rec.scaleMode) {
      if (rec.scaleAxis[i] || everyAxis) p[i] *= rec.scale;
    } else if (rec.setAxis[i]) {
      p[i] = rec.values[i];
    }
  }
  if (rec.world)
    ops->XFormFromWorld(self, &p, &v.point);
  else
    std::copy(p, p + 3, v.point);
  const frEditGroup group(HistoryOf(self));
  if (auto op = FrameEditRecorder().VertInfo) op(self, &v, FALSE);
}

// --- Merging and fitting

// The first child of a unit as a geometry unit, or null.
auGeometry* FirstGeometryChild(frObject* unit) {
  frObject* child = unit->Ops()->GetDownObj(unit);
  return child && auGeometry::IsGeometry(child) ? static_cast<auGeometry*>(child) : nullptr;
}

// A copy of this mesh as a plain poly unit beside it, named anew, with
// merge's vertices (in the copy's space) and triangles appended. The copy
// is put under this mesh's parent without undo; null when it cannot be
// made. (The link vertices a proxy link of the copy would take for the new
// vertices come with the link unit.)
auPoly* UnionPoly(auPoly* self, auPoly* merge) {
  if (!self->GetMdPoly() || !merge || !auPoly::IsPoly(merge) || !merge->GetMdPoly()) return nullptr;
  const auPolyMethods* ops = self->MeshOps();
  if (ops->GetNumVerts(self) > 0 && !self->hSplayVerts) {
    uArray* verts = ops->GetRelVertArray(self);
    self->hSplayVerts = static_cast<uArray*>(verts->vtbl->CopyObject(verts, PoolOf(verts), spCOPYOWNED));
  }
  frObject* made = self->Ops()->HCopy(self, PoolOf(self), self->Ops()->GetUpObj(self), 0);
  if (!made) return nullptr;
  auto* unit = static_cast<auObject*>(made);
  auto* copy = static_cast<auPoly*>(
      unit->UnitOps()->ChangeClasses(unit, HostClass(self, "auPoly"), HostClass(self, "Poly")));
  const auPolyMethods* cops = copy->MeshOps();
  cops->SetEditLevel(copy, geoObjectEdit);
  cops->SetDefaultLayer(copy);
  cops->RegisterGeom(copy);
  cops->UniqueName(copy);
  if (self->itsMdProxy) copy->itsMdProxy = FirstGeometryChild(copy);

  const auPolyMethods* mops = merge->MeshOps();
  const INT32 first = cops->GetNumVerts(copy);
  const INT32 numVerts = mops->GetNumVerts(merge);
  for (INT32 i = 0; i < numVerts; ++i) {
    vertInfo v = VertAt(merge, i);
    for (fxVect3* at : {&v.point, &v.interp}) {
      fxVect3 world;
      mops->XFormToWorld(merge, at, &world);
      cops->XFormFromWorld(copy, &world, at);
    }
    v.index = -1;
    cops->AddVert(copy, &v);
  }
  // merge's triangles on the vertices as numbered in the copy; merge
  // itself is left as it is.
  const INT32 numPolys = mops->GetNumPolys(merge);
  for (INT32 t = 0; t < numPolys; ++t) {
    polyInfo p = PolyAt(merge, t);
    for (INT32 c = 0; c < p.nVerts; ++c) p.vertInd[c] += first;
    p.index = -1;
    cops->AddPoly(copy, &p);
  }
  cops->SetMapOnPolys(copy, TRUE, 2);
  cops->ComputeBounds(copy);
  cops->UpdateVertShadeArray(copy);
  return copy;
}

// The union put into the tree last under this mesh's parent, then both
// originals cleared (message 1), as one undo step.
auPoly* UIMergePoly(auPoly* self, auPoly* mergeObj) {
  const frEditGroup group(HistoryOf(self));
  auPoly* made = self->MeshOps()->UnionPoly(self, mergeObj);
  if (!made) return nullptr;
  const attachInfo place{self->Ops()->GetUpObj(self), nullptr};
  FrameEditRecorder().Attach(made, &place);
  made->Ops()->SendUpdate(made, frUpdAttached, 0);
  self->Ops()->HandleMessage(self, kMsgClear, kPartObject, -1, nullptr);
  mergeObj->Ops()->HandleMessage(mergeObj, kMsgClear, kPartObject, -1, nullptr);
  return made;
}

// Each vertex moves to where the segment from p + n dist[0] to p + n
// dist[1] along its normal first meets form (its nearest triangle hit on
// the ray from the start), worked out in form's space; a vertex whose
// segment has no length or meets nothing stays. No undo.
void FitToForm(auPoly* self, auPoly* form, REAL* dist) {
  if (!self->GetMdPoly() || !form || !auPoly::IsPoly(form) || !form->GetMdPoly() || !dist) return;
  const auPolyMethods* ops = self->MeshOps();
  const auPolyMethods* fops = form->MeshOps();
  const INT32 n = ops->GetNumVerts(self);
  if (n == 0) return;
  uArray* normals = ops->BuildVertNormalArray(self);
  if (!normals) return;
  for (INT32 i = 0; i < n && i < normals->numElems; ++i) {
    vertInfo v = VertAt(self, i);
    const auto* normal = static_cast<const REAL*>(uArray::GetElemPtr(normals, i));
    fxVect3 ends[2];
    for (INT32 e = 0; e < 2; ++e) {
      fxVect3 local, world;
      fxVectScaleAdd(3, dist[e], normal, v.point, local);
      ops->XFormToWorld(self, &local, &world);
      fops->XFormFromWorld(form, &world, &ends[e]);
    }
    auRay ray;
    fxVect3 direction;
    fxVectSub(3, ends[1], ends[0], direction);
    const REAL length = fxVect3Magnitude(direction);
    if (!(length > kShortest)) continue;
    for (INT32 k = 0; k < 3; ++k) {
      ray[k] = ends[0][k];
      ray[3 + k] = direction[k] / length;
    }
    REAL depth = kFarthest;
    if (fops->FindPoly(form, &ray, &depth) < 0) continue;
    fxVect3 hit, world;
    fxVectScaleAdd(3, depth, ray + 3, ray, hit);
    fops->XFormToWorld(form, &hit, &world);
    ops->XFormFromWorld(self, &world, &v.point);
    ops->FastSetVertInfo(self, &v);
  }
  normals->vtbl->Release(normals);
  ops->ComputeBounds(self);
  ops->UpdateVertShadeArray(self);
}

}  // namespace poly_topology

void auPolyTopologySlots(auPolyMethods& t) {
  namespace pt = poly_topology;
  t.UIClearPart = pt::UIClearPart;
  t.UITransformPartialAxis = pt::UITransformPartialAxis;
  t.AutoOrientPart = pt::AutoOrientPart;
  t.FaceFrontPart = pt::FaceFrontPart;
  t.UnionPoly = pt::UnionPoly;
  t.RayInPoly = pt::RayInPoly;
  t.ForcePolysOutward = pt::ForcePolysOutward;
  t.UIMergePoly = pt::UIMergePoly;
  t.UIRemoveDegeneratePolys = pt::UIRemoveDegeneratePolys;
  t.UIReplacePolyIndex = pt::UIReplacePolyIndex;
  t.UIRemoveDuplicateVerts = pt::UIRemoveDuplicateVerts;
  t.RemoveDuplicatePolys = pt::RemoveDuplicatePolys;
  t.FindPoly = pt::FindPoly;
  t.RayInTriangle = pt::RayInTriangle;
  t.FitToForm = pt::FitToForm;
  t.UIAlignVerts = pt::UIAlignVerts;
}
