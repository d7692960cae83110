// The mesh unit base's editing: the transform protocol over vertices, edges
// and the centre (with the normal cache of a drag along the normals),
// polygon removal, a vertex inserted into a triangle or an edge, the splay
// position of a new vertex, the material (with the render style it needs), a
// new morph target, and the mesh messages. auPolyBaseEditSlots puts them
// into the unit's table. Every change goes through the edit recorder's
// commands (frEditRecorder.h).
#include <array>
#include <cmath>
#include <utility>

#include "core/kernel/auClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxGeomTest.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/meshes/Morph.h"
#include "frame/auClassOps.h"
#include "frame/auLink.h"
#include "frame/auPolyBase.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace poly_base_edit {

// The update reason of a changed shape.
constexpr INT32 kUpdGeometry = 3;
constexpr REAL kSmall = 0.00001f;

// A point within this of an edge lies on it (UIInsertPolyVert).
constexpr REAL kOnEdgeTolerance = 2.0f;
// A drag along the normals moves by this many units per unit of the step.
constexpr REAL kNormalStepScale = 4.0f;
// An edge's weight stays within these.
constexpr REAL kEdgeWeightMin = 0.0f;
constexpr REAL kEdgeWeightMax = 5.0f;

// The messages the mesh unit answers itself.
enum : INT32 {
  kMsgMapping = 8,
  kMsgMaterial = 9,
  kMsgCull = 14,
  kMsgProxyLink = 23,
  kMsgPlacement = 27,
  kMsgVertColor = 52,
};
// Message 27's part kind of the whole object.
constexpr INT32 kPartObject = 1;

// One triangle on a segment (FindSegmentPolys): its index and the corner
// positions of the segment's ends (the edge runs from c to d in the
// triangle's winding) and of the third corner.
struct SegmentPoly {
  INT32 poly;
  INT32 c, d, e;
};
static_assert(sizeof(SegmentPoly) == 16);

const auGeometryMethods* Base() { return auGeometry::Methods(); }

void Update(auPolyBase* self) { self->Ops()->SendUpdate(self, kUpdGeometry, 0); }

void ReleaseCache(auPolyBase* self) {
  if (uArray* cache = self->normalTransformArray) {
    self->normalTransformArray = nullptr;
    cache->vtbl->Release(cache);
  }
}

fxMat4 WorldOf(auGeometry* g) {
  fxMat4 m;
  g->GeoOps()->GetWorldMatrix(g, &m);
  return m;
}

// A x B x inverse(C); FALSE when C has no inverse.
BOOL Conjugate(const fxMat4& a, const fxMat4& b, const fxMat4& c, fxMat4* out) {
  fxMat4 inverse;
  if (!auInvertPlacement(c, &inverse)) return FALSE;
  fxMat4 m;
  fxMat4Mul(a, b, m);
  fxMat4Mul(m, inverse, *out);
  return TRUE;
}

void ClearTranslation(fxMat4& m) { m.mX = m.mY = m.mZ = 0; }

// The recorder's mesh commands; without a recorder nothing changes.
void RecordVert(auPolyBase* self, const vertInfo& v, BOOL memo) {
  if (auto op = FrameEditRecorder().VertInfo) op(self, &v, memo);
}
void AddRemoveVert(auPolyBase* self, const vertInfo& v, BOOL adding) {
  if (auto op = FrameEditRecorder().AddRemoveVert) op(self, &v, adding);
}
void AddRemovePoly(auPolyBase* self, const polyInfo& p, BOOL adding) {
  if (auto op = FrameEditRecorder().AddRemovePoly) op(self, &p, adding);
}

polyInfo PolyAt(auPolyBase* self, INT32 index) {
  polyInfo p{};
  p.index = index;
  self->PolyOps()->GetPolyInfo(self, &p);
  return p;
}

// --- The transform protocol

INT32 UITransformMemoPart(auObject* unit, INT32 type, INT32 part) {
  auto* self = static_cast<auPolyBase*>(unit);
  const auPolyBaseMethods* ops = self->PolyOps();
  switch (type) {
    case kPartVertex: {
      if (self->currentTransformUse >= 0) {
        self->currentTransformUse = -1;
        self->inTransformUse = 0;
        ReleaseCache(self);
      }
      vertInfo v{part, {}, {}};
      ops->GetVertInfo(self, &v);
      RecordVert(self, v, TRUE);
      self->Ops()->SetDirtyFlag(self, TRUE);
      return ++self->inTransformUse;
    }
    case kPartEdge: {
      edgeInfo e{};
      e.index = part;
      ops->GetEdgeInfo(self, &e);
      if (auto op = FrameEditRecorder().EdgeInfo) op(self, &e, TRUE);
      self->Ops()->SetDirtyFlag(self, TRUE);
      return 0;
    }
    case kPartCenter: {
      fxMat4 rel;
      ops->GetRelMatrix(self, &rel);
      if (auto op = FrameEditRecorder().CenterMatrix) op(self, &rel, TRUE);
      self->Ops()->SetDirtyFlag(self, TRUE);
      return 0;
    }
    default:
      return Base()->UITransformMemoPart(unit, type, part);
  }
}

// The normal of the step's part `slot` (0 for the first part memoed),
// taken from the vertex on first use in the drag; FALSE for a part beyond
// the parts memoed, which has no entry.
BOOL CachedNormal(auPolyBase* self, INT32 slot, INT32 part, fxVect3 normal) {
  uArray* cache = self->normalTransformArray;
  if (!cache) {
    const INT32 n = self->inTransformUse > 0 ? self->inTransformUse : 0;
    cache = NewArray(uArrayClassDesc(), PoolOf(self), 1, sizeof(fxVect3), n);
    if (!cache) return FALSE;
    for (INT32 i = 0; i < cache->GetNumElements(); ++i) {
      auto* entry = static_cast<REAL*>(uArray::GetElemPtr(cache, i));
      entry[0] = entry[1] = entry[2] = 0;
    }
    self->normalTransformArray = cache;
  }
  if (slot < 0 || slot >= cache->GetNumElements()) return FALSE;
  auto* entry = static_cast<REAL*>(uArray::GetElemPtr(cache, slot));
  if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0) {
    fxVect3 found = {0, 0, 0};
    self->PolyOps()->GetVertNormal(self, part, &found);
    for (INT32 i = 0; i < 3; ++i) entry[i] = found[i];
  }
  for (INT32 i = 0; i < 3; ++i) normal[i] = entry[i];
  return TRUE;
}

// One vertex of the step moved by xform; the step opens (update 3) with its
// first part and closes (update 3, UpdateVertChange) when every part
// memoed has moved. At the morph level only matrix steps are counted and
// nothing moves.
void TransformVertex(auPolyBase* self, INT32 part, const XformRec* xform) {
  const INT32 level = self->editLevel;
  const BOOL morph = level == geoSubEditMorph;
  if (!(level == geoSubEdit || level == geoSubEditSplay || morph)) return;
  const INT32 how = xform->xformHow;
  if (morph && how != howXForm_Matrix4) return;
  if (self->currentTransformUse == -1 || self->currentTransformUse == 0) {
    Update(self);
    self->currentTransformUse = 0;
  }
  ++self->currentTransformUse;
  const auPolyBaseMethods* ops = self->PolyOps();
  vertInfo v{part, {}, {}};
  if (!morph) ops->GetVertInfo(self, &v);
  if (!morph && how == howXForm_Matrix4) {
    const fxMat4& where = *static_cast<const fxMat4*>(xform->xformWhere.get());
    const fxVect3 local = {v.point[0], v.point[1], v.point[2]};
    fxVect3 world;
    ops->XFormToWorld(self, &local, &world);
    fxVect3Transform(where, world, world);
    ops->XFormFromWorld(self, &world, &v.point);
    ops->FastSetVertInfo(self, &v);
  } else if (!morph && how == howXForm_Orient_Matrix4) {
    const fxMat4 world = WorldOf(self);
    fxMat4 turn;
    if (Conjugate(world, *static_cast<const fxMat4*>(xform->xformWhere.get()), world, &turn)) {
      fxVect3Orient(turn, v.point, v.point);
      ops->FastSetVertInfo(self, &v);
    }
  } else if (!morph && how == howXForm_Norm) {
    // A part past the cache (more parts stepped than memoed, or none
    // memoed) has no normal and stays where it is.
    fxVect3 normal;
    if (CachedNormal(self, self->currentTransformUse - 1, part, normal)) {
      const REAL a = kNormalStepScale * *static_cast<const REAL*>(xform->xformWhere.get());
      const REAL k = a * (1.0f - std::fabs(normal[2]));
      for (INT32 i = 0; i < 3; ++i) v.point[i] += normal[i] * k;
      ops->FastSetVertInfo(self, &v);
    }
  }
  if (self->currentTransformUse == self->inTransformUse) {
    Update(self);
    ops->UpdateVertChange(self);
    self->currentTransformUse = 0;
  }
}

// An edge's weight follows the scale of the step's first axis, at level 2.
void TransformEdge(auPolyBase* self, INT32 part, const XformRec* xform) {
  if (self->editLevel != geoSubEdit || xform->xformHow != howXForm_Orient_Matrix4) return;
  const fxMat4& where = *static_cast<const fxMat4*>(xform->xformWhere.get());
  edgeInfo e{};
  e.index = part;
  self->PolyOps()->GetEdgeInfo(self, &e);
  REAL weight = e.weight + (fxVect3Magnitude(where.Row(0)) - 1.0f);
  if (weight < kEdgeWeightMin) weight = kEdgeWeightMin;
  if (weight > kEdgeWeightMax) weight = kEdgeWeightMax;
  e.weight = weight;
  self->PolyOps()->SetEdgeInfo(self, &e);
  Update(self);
}

// The centre (pivot) moved by M acting in the world, the vertices moved
// back by as much, so the mesh stays where it is: the relative matrix
// becomes relative x T1 (T1 = P x M x inverse(P), P the parent's world
// matrix) and the vertices move by T2 = inverse(W x M x inverse(W)), W the
// unit's world matrix. A move (matrix or along z) is followed by the turn
// step, which applies T1 and T2 without their translations and keeps the
// relative matrix's own.
void TransformCentre(auPolyBase* self, const XformRec* xform) {
  const INT32 level = self->editLevel;
  if (level != geoSubEdit && level != geoSubEditSplay) return;
  const INT32 how = xform->xformHow;
  if (how != howXForm_Matrix4 && how != howXForm_Norm && how != howXForm_Orient_Matrix4) return;
  fxMat4 move = fxIdentityMat4;
  if (how == howXForm_Norm)
    move.mZ = *static_cast<const REAL*>(xform->xformWhere.get());
  else
    move = *static_cast<const fxMat4*>(xform->xformWhere.get());
  fxMat4 parent = fxIdentityMat4;
  if (frObject* up = self->Ops()->GetUpObj(self); up && auGeometry::IsGeometry(up))
    parent = WorldOf(static_cast<auGeometry*>(up));
  const fxMat4 world = WorldOf(self);
  fxMat4 t1, inWorld, t2;
  if (!Conjugate(parent, move, parent, &t1) || !Conjugate(world, move, world, &inWorld) ||
      !auInvertPlacement(inWorld, &t2))
    return;
  const auPolyBaseMethods* ops = self->PolyOps();
  fxMat4 rel;
  if (how != howXForm_Orient_Matrix4) {
    ops->GetRelMatrix(self, &rel);
    fxMat4Mul(rel, t1, rel);
    fxMat4Square(rel);
    ops->SetRelMatrix(self, &rel);
    ops->TransformVerts(self, &t2);
    Update(self);
  }
  ClearTranslation(t1);
  ClearTranslation(t2);
  ops->GetRelMatrix(self, &rel);
  fxMat4 turned;
  fxMat4Mul(rel, t1, turned);
  turned.mX = rel.mX;
  turned.mY = rel.mY;
  turned.mZ = rel.mZ;
  fxMat4Square(turned);
  ops->SetRelMatrix(self, &turned);
  ops->TransformVerts(self, &t2);
  Update(self);
}

void UITransformPart(auObject* unit, INT32 type, INT32 part, XformRec* xform) {
  auto* self = static_cast<auPolyBase*>(unit);
  const BOOL own = type == kPartVertex || type == kPartEdge || type == kPartCenter;
  if (!xform || !xform->xformWhere || xform->xformHow == howXForm_DOFInc || !own) {
    Base()->UITransformPart(unit, type, part, xform);
    return;
  }
  if (type == kPartVertex)
    TransformVertex(self, part, xform);
  else if (type == kPartEdge)
    TransformEdge(self, part, xform);
  else
    TransformCentre(self, xform);
}

void UITransformEndPart(auObject* unit, INT32 type, INT32 part) {
  auto* self = static_cast<auPolyBase*>(unit);
  if (type == kPartVertex) {
    --self->inTransformUse;
    ReleaseCache(self);
  }
  Base()->UITransformEndPart(unit, type, part);
}

// --- Polygons removed, vertices inserted

// A polygon is removed as one undo step; other parts are the geometry
// unit's.
void UIClearPart(frObject* object, INT32 type, INT32 part) {
  auto* self = static_cast<auPolyBase*>(object);
  if (type != kPartFace) {
    Base()->UIClearPart(object, type, part);
    return;
  }
  AddRemovePoly(self, PolyAt(self, part), FALSE);
}

// The triangles whose first three corners hold both vertices, appended to
// array (made when null) as SegmentPoly records with the edge running from
// c to d in the triangle's winding.
uArray* FindSegmentPolys(auPolyBase* self, uArray* array, INT32 vert1, INT32 vert2) {
  const auPolyBaseMethods* ops = self->PolyOps();
  const INT32 n = ops->GetNumPolys(self);
  for (INT32 i = 0; i < n; ++i) {
    const polyInfo p = PolyAt(self, i);
    INT32 c = -1, d = -1;
    for (INT32 k = 0; k < 3 && k < p.nVerts; ++k) {
      if (p.vertInd[k] == vert1 && c < 0)
        c = k;
      else if (p.vertInd[k] == vert2 && d < 0)
        d = k;
    }
    if (c < 0 || d < 0) continue;
    SegmentPoly record{i, c, d, 3 - c - d};
    if ((record.e == 1) != (record.c > record.d)) std::swap(record.c, record.d);
    if (!array) array = NewArray(uArrayClassDesc(), PoolOf(self), 4, sizeof(SegmentPoly), 0);
    if (!array) return nullptr;
    array = uArray::AddElems(array, &record, 1, nullptr);
  }
  return array;
}

// The splay position of a new vertex inside a triangle: where the line
// from corner 0 through the vertex meets the opposite side, in the plane's
// two dominant axes, interpolated between the corners' splay positions.
void SynthSplayInterps(auPolyBase* self, INT32 polyIndex, vertInfo* info) {
  if (!self->hSplayVerts || polyIndex < 0) {
    for (INT32 i = 0; i < 3; ++i) info->interp[i] = info->point[i];
    return;
  }
  const auPolyBaseMethods* ops = self->PolyOps();
  const polyInfo p = PolyAt(self, polyIndex);
  vertInfo v[3];
  for (INT32 k = 0; k < 3; ++k) {
    v[k] = vertInfo{p.vertInd[k], {}, {}};
    ops->GetVertInfo(self, &v[k]);
  }
  auPlaneEq plane;
  ops->GetPolyPlaneEq(self, &p, &plane);
  const REAL nx = std::fabs(plane[0]), ny = std::fabs(plane[1]), nz = std::fabs(plane[2]);
  INT32 a0, a1;
  if (ny > nz) {
    if (nx > ny)
      a0 = 1, a1 = 2;
    else
      a0 = 2, a1 = 0;
  } else if (nz < nx) {
    a0 = 1, a1 = 2;
  } else {
    a0 = 0, a1 = 1;
  }
  auto at = [&](const REAL* q) { return std::array<REAL, 2>{q[a0], q[a1]}; };
  const auto o = at(v[0].point), q1 = at(v[1].point), q2 = at(v[2].point), pt = at(info->point);
  auto length = [](REAL x, REAL y) { return std::sqrt(x * x + y * y); };
  // o + s (pt - o) = q1 + u (q2 - q1)
  const REAL d1x = pt[0] - o[0], d1y = pt[1] - o[1], d2x = q2[0] - q1[0], d2y = q2[1] - q1[1];
  const REAL denom = d1x * d2y - d1y * d2x;
  REAL t1 = 0, t2 = 0;
  if (std::fabs(denom) > kSmall) {
    const REAL s = ((q1[0] - o[0]) * d2y - (q1[1] - o[1]) * d2x) / denom;
    const REAL ix = o[0] + s * d1x, iy = o[1] + s * d1y;
    const REAL toNew = length(d1x, d1y), toI = length(ix - o[0], iy - o[1]);
    if (toNew > kSmall && toI > kSmall) t1 = toNew / toI;
    const REAL side = length(d2x, d2y);
    if (side > kSmall) t2 = length(ix - q1[0], iy - q1[1]) / side;
  }
  for (INT32 i = 0; i < 3; ++i) {
    const REAL onSide = v[1].interp[i] + (v[2].interp[i] - v[1].interp[i]) * t2;
    info->interp[i] = v[0].interp[i] + (onSide - v[0].interp[i]) * t1;
  }
}

// A new vertex at pos (splay position from the triangle polyIndex), added
// through the recorder; answers its index.
INT32 AddNewVertex(auPolyBase* self, INT32 polyIndex, const fxVect3* pos) {
  const auPolyBaseMethods* ops = self->PolyOps();
  vertInfo n{ops->GetNumVerts(self), {(*pos)[0], (*pos)[1], (*pos)[2]}, {(*pos)[0], (*pos)[1], (*pos)[2]}};
  ops->SynthSplayInterps(self, polyIndex, &n);
  AddRemoveVert(self, n, TRUE);
  // A skinned mesh's new vertex belongs to its proxy link whole.
  if (auLink::IsLink(self->itsMdProxy.get())) {
    auto* proxy = static_cast<auLink*>(self->itsMdProxy.get());
    mdLinkVert lv{kPartFractVertex, n.index, 3 * n.index, 1.0f};
    proxy->LinkOps()->UIAddLinkVert(proxy, &lv);
  }
  return n.index;
}

// A triangle of three vertices added through the recorder, index -1, with
// the texture-coordinate indices given and zero coordinates.
void AddTriangle(auPolyBase* self, INT32 a, INT32 b, INT32 c, INT32 stA, INT32 stB, INT32 stC) {
  polyInfo t{};
  t.index = -1;
  t.nVerts = 3;
  t.vertInd[0] = a, t.vertInd[1] = b, t.vertInd[2] = c;
  t.stInd[0] = stA, t.stInd[1] = stB, t.stInd[2] = stC;
  AddRemovePoly(self, t, TRUE);
}

// The edge start-end split at pos, and every triangle on it, as one undo
// step; a proxy link takes the new vertex whole.
void UIInsertEdgeVert(auPolyBase* self, INT32 startIndex, INT32 endIndex, const fxVect3* pos) {
  const auPolyBaseMethods* ops = self->PolyOps();
  uArray* listed = ops->FindSegmentPolys(self, nullptr, startIndex, endIndex);
  if (!listed) return;
  struct Release {
    uArray* a;
    ~Release() { a->vtbl->Release(a); }
  } release{listed};
  const INT32 count = listed->GetNumElements();
  if (count == 0) return;
  auto record = [&](INT32 i) { return *static_cast<const SegmentPoly*>(uArray::GetElemPtr(listed, i)); };
  frEditGroup group(frObject::EditHistoryOf(self));
  const INT32 n = AddNewVertex(self, record(0).poly, pos);
  for (INT32 i = 0; i < count; ++i) {
    const SegmentPoly r = record(i);
    const polyInfo p = PolyAt(self, r.poly);
    AddTriangle(self, n, p.vertInd[r.d], p.vertInd[r.e], -1, p.stInd[r.d], p.stInd[r.e]);
    AddTriangle(self, n, p.vertInd[r.e], p.vertInd[r.c], -1, p.stInd[r.e], p.stInd[r.c]);
  }
  for (INT32 i = count - 1; i >= 0; --i) AddRemovePoly(self, PolyAt(self, record(i).poly), FALSE);
  ops->UpdateSTs(self);
}

// A vertex inserted into a triangle: on one of its edges (within 2.0,
// away from the ends) the edge is split instead; near a corner, or on a
// polygon that is no triangle, nothing changes. A proxy link takes the new
// vertex whole.
void UIInsertPolyVert(auPolyBase* self, INT32 polyIndex, const fxVect3* pos) {
  const auPolyBaseMethods* ops = self->PolyOps();
  if (polyIndex < 0 || polyIndex >= ops->GetNumPolys(self)) return;
  const polyInfo p = PolyAt(self, polyIndex);
  if (p.nVerts != 3) return;
  vertInfo v[3];
  for (INT32 k = 0; k < 3; ++k) {
    v[k] = vertInfo{p.vertInd[k], {}, {}};
    ops->GetRelVertInfo(self, &v[k]);
  }
  for (INT32 k = 0; k < 3; ++k) {
    const INT32 next = (k + 1) % 3;
    const INT32 where = fxClassifyPointOnRay(v[k].point, v[next].point, *pos, kOnEdgeTolerance);
    if (where == fxPointOnSegment) {
      ops->UIInsertEdgeVert(self, p.vertInd[k], p.vertInd[next], pos);
      return;
    }
    if (where != fxPointOff) return;
  }
  frEditGroup group(frObject::EditHistoryOf(self));
  const INT32 n = AddNewVertex(self, polyIndex, pos);
  AddRemovePoly(self, p, FALSE);
  for (INT32 k = 0; k < 3; ++k) {
    const INT32 next = (k + 1) % 3;
    AddTriangle(self, p.vertInd[k], p.vertInd[next], n, p.stInd[k], p.stInd[next], -1);
  }
  ops->UpdateSTs(self);
}

// --- Material and morph targets

// Whether the material can go on the mesh: the material unit crops its
// textures (CropTextures) and refuses when maps whose sizes are no powers of
// two may not be cropped.
BOOL MaterialCropsTextures(auMaterial* material) { return material->MatOps()->CropTextures(material); }

// The render style a material needs: flat, wireframe and the unused and
// shading modes become mapped, the flat sphere mode sphere-mapped; the
// edge flags stay.
INT32 MappedRenderStyle(INT32 style) {
  const INT32 mode = style & mdMAT_RENDER_MASK;
  INT32 mapped = mode;
  if (mode == mdMAT_FLATSHADE || (mode >= mdMAT_WIREFRAME && mode <= mdMAT_TRANSSHADE) || mode >= mdMAT_MAX)
    mapped = mdMAT_MAP;
  else if (mode == mdMAT_SPHERE_FLATSHADE)
    mapped = mdMAT_SPHERE_MAP;
  return (style & mdMAT_EDGE_MASK) | mapped;
}

void UISetMaterial(auPolyBase* self, auMaterial* material) {
  if (material == self->GeoOps()->GetMaterial(self)) return;
  if (material && !MaterialCropsTextures(material)) return;
  frEditGroup group(frObject::EditHistoryOf(self));
  if (auto change = FrameEditRecorder().MaterialChange) change(self, material);
  if (!material) return;
  const INT32 style = self->GeoOps()->GetRenderStyle(self);
  const INT32 mapped = MappedRenderStyle(style);
  if (mapped != style)
    if (auto set = FrameEditRecorder().RenderStyle) set(self, mapped);
}

spClass* HostClass(frObject* self, const CHAR* name) {
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  return table ? table->Ops()->FindClassByName(table, name) : nullptr;
}

Morph* MorphOf(frObject* unit) {
  auto* engine = static_cast<auObject*>(unit)->itsMdObj.get();
  return engine && IsMorph(engine) ? static_cast<Morph*>(engine) : nullptr;
}

// The morph's vertices: a copy of the mesh's without an earlier morph; with
// one of the mesh's vertex count, the mesh's positions less the earlier
// morph's (later morphs are offsets from the first); none otherwise.
uArray* MorphVertices(auPolyBase* self, Morph* earlier, Pool* pool) {
  uArray* verts = self->PolyOps()->GetRelVertArray(self);
  if (!verts) return nullptr;
  if (!earlier) return static_cast<uArray*>(verts->vtbl->CopyObject(verts, pool, spCOPYOWNED));
  uArray* base = earlier->hMorphVerts;
  const INT32 n = verts->GetNumElements();
  if (!base || base->GetNumElements() != n || base->GetElemSize() != verts->GetElemSize() ||
      verts->GetElemSize() != static_cast<INT16>(sizeof(fxVect3)))
    return nullptr;
  uArray* out = NewArray(uArrayClassDesc(), pool, 10, sizeof(fxVect3), n);
  if (!out) return nullptr;
  for (INT32 i = 0; i < n; ++i) {
    const auto* mesh = static_cast<const REAL*>(uArray::GetElemPtr(verts, i));
    const auto* from = static_cast<const REAL*>(uArray::GetElemPtr(base, i));
    fxVectSub(3, mesh, from, static_cast<REAL*>(uArray::GetElemPtr(out, i)));
  }
  return out;
}

// A new morph target last under the mesh, uniquely named and put into the
// tree as one undo step.
void UICreateMorph(auPolyBase* self) {
  Morph* earlier = nullptr;
  for (frObject* child = self->Ops()->GetDownObj(self); child && !earlier;
       child = child->Ops()->GetRightObj(child))
    if (IsKindNamed(child->GetClass(), "auMorph")) earlier = MorphOf(child);
  spClass* morphClass = HostClass(self, "auMorph");
  if (!morphClass) return;
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(morphClass), self, PoolOf(self), nullptr);
  if (!unit) return;
  unit->Ops()->ForceUniqueName(unit);
  {
    frEditGroup group(frObject::EditHistoryOf(self));
    const attachInfo place{self, nullptr};
    FrameEditRecorder().Attach(unit, &place);
  }
  Morph* morph = MorphOf(unit);
  if (!morph) return;
  if (uArray* old = morph->hMorphVerts) {
    morph->hMorphVerts = nullptr;
    old->vtbl->Release(old);
  }
  morph->hMorphVerts = MorphVertices(self, earlier, PoolOf(morph));
}

// --- Messages

INT32 Word(const void* data, INT32 i) { return data ? static_cast<const INT32*>(data)[i] : 0; }

// Message 52: the vertex mark colour as an undoable property change.
void SetVertColor(auPolyBase* self, const void* color) {
  if (!color) return;
  moPropId id{};
  id.handle = self;
  id.offset = static_cast<UINT32>(reinterpret_cast<const char*>(&self->vertColor) -
                                  reinterpret_cast<const char*>(self));
  id.size = sizeof self->vertColor;
  id.type = moptSimple;
  self->Ops()->UISetProp(self, &id, color, kUpdGeometry);
}

// Message 27 above the object level: the object's placement is the
// geometry unit's; a vertex (levels 2 and 5) takes the translation row of
// the matrix as its point, the centre (level 2) the matrix, each one undo
// step.
INT32 Placement(auPolyBase* self, INT32 type, INT32 part, void* data) {
  const INT32 level = self->editLevel;
  if (level == geoLocked) return 0;
  if (type == kPartObject) return Base()->HandleMessage(self, kMsgPlacement, type, part, data);
  if (!data) return 0;
  if (type == kPartVertex && (level == geoSubEdit || level == geoSubEditSplay)) {
    vertInfo v{part, {}, {}};
    self->PolyOps()->GetVertInfo(self, &v);
    const auto* words = static_cast<const REAL*>(data);
    for (INT32 i = 0; i < 3; ++i) v.point[i] = words[9 + i];
    RecordVert(self, v, FALSE);
  } else if (type == kPartCenter && level == geoSubEdit) {
    if (auto op = FrameEditRecorder().CenterMatrix) op(self, static_cast<const fxMat4*>(data), FALSE);
  }
  return 0;
}

// Message 23 naming this mesh goes on to its proxy link with the rest of
// its data; naming a link whose owner is this mesh, to that link.
INT32 PassToProxyLink(auPolyBase* self, INT32 type, INT32 part, void* data) {
  if (!data) return 0;
  frObject* named = static_cast<const ptr32<frObject>*>(data)->get();
  frObject* link = nullptr;
  if (named == self)
    link = self->itsMdProxy;
  else if (auLink::IsLink(named))
    link = static_cast<auLink*>(named)->LinkOps()->GetOwnerPoly(static_cast<auLink*>(named)) == self
               ? named
               : nullptr;
  if (!link) return 0;
  return link->Ops()->HandleMessage(link, kMsgProxyLink, type, part, static_cast<INT32*>(data) + 1);
}

INT32 HandleMessage(frObject* object, INT32 message, INT32 type, INT32 part, void* data) {
  auto* self = static_cast<auPolyBase*>(object);
  switch (message) {
    case kMsgMapping:
      if (data)
        if (auto op = FrameEditRecorder().MappingInfo) op(self, static_cast<const mapInfo*>(data));
      return 0;
    case kMsgMaterial:
      self->PolyOps()->UISetMaterial(self, static_cast<auMaterial*>(data));
      return 0;
    case kMsgCull:
      if (data)
        if (auto op = FrameEditRecorder().Cull) op(self, Word(data, 0));
      return 0;
    case kMsgProxyLink:
      return PassToProxyLink(self, type, part, data);
    case kMsgPlacement:
      return Placement(self, type, part, data);
    case kMsgVertColor:
      SetVertColor(self, data);
      return 0;
    default:
      return Base()->HandleMessage(object, message, type, part, data);
  }
}

}  // namespace poly_base_edit

void auPolyBaseEditSlots(auPolyBaseMethods& t) {
  namespace pe = poly_base_edit;
  t.HandleMessage = pe::HandleMessage;
  t.UIClearPart = pe::UIClearPart;
  t.UITransformMemoPart = pe::UITransformMemoPart;
  t.UITransformPart = pe::UITransformPart;
  t.UITransformEndPart = pe::UITransformEndPart;
  t.UIInsertPolyVert = pe::UIInsertPolyVert;
  t.UIInsertEdgeVert = pe::UIInsertEdgeVert;
  t.SynthSplayInterps = pe::SynthSplayInterps;
  t.FindSegmentPolys = pe::FindSegmentPolys;
  t.UISetMaterial = pe::UISetMaterial;
  t.UICreateMorph = pe::UICreateMorph;
}
