// The mesh unit base: its table and descriptor, lifecycle and file reading,
// the edit levels and the splay layout, vertex access on top of the
// subclasses' storage, bounds and polygon planes, picking of vertices,
// polygons, edges and the centre, and the highlight of selected parts.
#include "frame/auPolyBase.h"

#include "core/kernel/auClass.h"
#include "core/kernel/mmHeap.h"
#include "core/math/fxRect.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxPlane.h"
#include "frame/auFindRecord.h"
#include "frame/auPolyBones.h"
#include "frame/auToolAccess.h"
#include "frame/frSelect.h"

// The unit's operations, in a namespace of their own: the unity build joins
// this file with the other units'.
namespace poly_base {

// The update reason of a changed shape.
constexpr INT32 kUpdGeometry = 3;

// FindClosestVertex finds no vertex this far or farther.
constexpr REAL kFarDistance = 32000.0f;

// The tolerance of HitScreenPoint's pick ray (auPickRayInView), in view
// units.
constexpr REAL kPickTolerance = 4.0f;

// The highlight of a selected polygon lies this much nearer to the viewer.
constexpr REAL kPolyHighlightLift = 1.0f;

constexpr ctColor kPreRenderVertColor = {255, 0, 0, 0};
constexpr ctColor kPreRenderPolyColor = {255, 255, 0, 0};
constexpr ctColor kRolloverColor = {0, 0, 255, 0};

const auGeometryMethods* Base() { return auGeometry::Methods(); }

// Whether vertices are edited at the level: the levels whose vertex moves
// lock the morph targets.
BOOL EditsVertices(INT32 level) { return level == geoSubEdit || level == geoSubEditSplay; }

// Element index of a packed fxVect3 array, or null when the array does not
// hold it.
REAL* VertAt(uArray* verts, INT32 index) {
  if (!verts || index < 0 || index >= verts->GetNumElements() ||
      verts->GetElemSize() != static_cast<INT16>(sizeof(fxVect3)))
    return nullptr;
  return static_cast<REAL*>(uArray::GetElemPtr(verts, index));
}

void CopyVect(const REAL* from, REAL* to) {
  for (INT32 i = 0; i < 3; ++i) to[i] = from[i];
}

void ReleaseArray(ptr32<uArray>& field) {
  if (uArray* a = field) {
    field = nullptr;
    a->vtbl->Release(a);
  }
}

// --- Lifecycle

// The class runs auGeometry's Init before this one.
void Init(spHandle* handle) {
  auto* self = static_cast<auPolyBase*>(handle);
  self->itsMappingInfo.scale[0] = 1.0f;
  self->itsMappingInfo.scale[1] = 1.0f;
  self->itsMappingInfo.style = frMAT_CUBIC_ONE;
  self->currentTransformUse = -1;
  self->PolyOps()->SetEditLevel(self, geoSubEdit);
}

// The class runs auGeometry's Dispose after this one.
void Dispose(spHandle* handle) {
  auto* self = static_cast<auPolyBase*>(handle);
  ReleaseArray(self->hSplayVerts);
  ReleaseArray(self->normalTransformArray);
}

// The copy has no transform step open, no proxy link and no normal cache;
// its splay array is its own.
spHandle* Copy(spHandle* handle, CopyArgs* args) {
  auto* self = static_cast<auPolyBase*>(handle);
  spHandle* made = Base()->Copy(handle, args);
  if (!made || made == handle) return made;
  auto* copy = static_cast<auPolyBase*>(made);
  copy->currentTransformUse = -1;
  copy->itsMdProxy = nullptr;
  // Without the declarations' layout the copy's words are the original's:
  // the original keeps its arrays, and the copy takes a splay array of its
  // own. With it the copy's owned arrays are copies already.
  if (copy->normalTransformArray.get() == self->normalTransformArray.get())
    copy->normalTransformArray = nullptr;
  else
    ReleaseArray(copy->normalTransformArray);
  if (uArray* splay = self->hSplayVerts; splay && copy->hSplayVerts.get() == splay) {
    copy->hSplayVerts = nullptr;
    copy->hSplayVerts = static_cast<uArray*>(splay->vtbl->CopyObject(splay, args->toPool, spCOPYOWNED));
  }
  return made;
}

// The geometry record; then the bounds, an empty splay array dropped, and
// the edit level normalised: a mesh stored at level 0 reads at 0, any other
// at 1, with the side effects of entering that level (the 1 read is first
// made 0 so that entering 1 is a change).
INT32 Read(frObject* object, ReadArgs* args) {
  auto* self = static_cast<auPolyBase*>(object);
  const INT32 result = Base()->Read(self, args);
  const auPolyBaseMethods* ops = self->PolyOps();
  ops->UpdateVertChange(self);
  if (uArray* splay = self->hSplayVerts; splay && splay->GetNumElements() == 0)
    ReleaseArray(self->hSplayVerts);
  const INT32 stored = self->editLevel;
  if (stored == geoObjectEdit) self->editLevel = geoLocked;
  ops->SetEditLevel(self, geoObjectEdit);
  if (stored == geoLocked) ops->SetEditLevel(self, geoLocked);
  return result;
}

// The application opens its viewer window on the unit.
void MakeViewer(frObject* object) {
  if (auto open = ToolAccess().OpenUnitViewer) open(object);
}

// --- Edit levels and the splay layout

// Vertex marks show at levels 2, 4 and 5; entering or leaving level 5 swaps
// the splay layout in; morph targets are locked while vertices are edited.
void SetEditLevel(auGeometry* geometry, INT32 level) {
  auto* self = static_cast<auPolyBase*>(geometry);
  const INT32 old = self->editLevel;
  if (level == old) return;
  self->editLevel = level;
  UINT32 flags = self->GetObjFlags() & ~static_cast<UINT32>(mdOBJ_SHOWVERTS);
  if (level == geoSubEdit || level == geoSubEditMorph || level == geoSubEditSplay) flags |= mdOBJ_SHOWVERTS;
  self->SetObjFlags(flags);
  if (level == geoSubEditSplay || old == geoSubEditSplay) self->PolyOps()->ToggleSplay(self);
  if (EditsVertices(level) != EditsVertices(old)) self->GeoOps()->HSetMorphLock(self, EditsVertices(level));
}

// The splay array (made as a copy of the vertex array when there is none)
// and the vertex array change places. A splay array of another count or
// element size than the vertices (as a file may hold) would leave the
// triangles pointing past the vertex array: it is dropped and made anew.
void ToggleSplay(auPolyBase* self) {
  const auPolyBaseMethods* ops = self->PolyOps();
  uArray* verts = ops->GetRelVertArray(self);
  if (!verts) return;
  uArray* splay = self->hSplayVerts;
  if (splay &&
      (splay->GetNumElements() != verts->GetNumElements() || splay->GetElemSize() != verts->GetElemSize())) {
    ReleaseArray(self->hSplayVerts);
    splay = nullptr;
  }
  if (!splay) {
    splay = static_cast<uArray*>(verts->vtbl->CopyObject(verts, PoolOf(verts), spCOPYOWNED));
    if (!splay) return;
  }
  self->hSplayVerts = verts;
  ops->SetRelVertArray(self, splay);
  self->Ops()->SendUpdate(self, kUpdGeometry, 0);
  ops->ComputeBounds(self);
}

void UIClearSplay(auPolyBase* self) {
  self->UnitOps()->UIMarkChange(self);
  ReleaseArray(self->hSplayVerts);
}

// --- Vertex access

void GetVertInfo(auPolyBase* self, vertInfo* info) {
  info->point[0] = info->point[1] = info->point[2] = 0;
  if (const REAL* p = VertAt(self->PolyOps()->GetRelVertArray(self), info->index)) CopyVect(p, info->point);
  const REAL* splay = VertAt(self->hSplayVerts, info->index);
  CopyVect(splay ? splay : info->point, info->interp);
}

void FastSetVertInfo(auPolyBase* self, const vertInfo* info) {
  if (REAL* p = VertAt(self->PolyOps()->GetRelVertArray(self), info->index)) CopyVect(info->point, p);
  if (REAL* splay = VertAt(self->hSplayVerts, info->index)) CopyVect(info->interp, splay);
}

void SetVertInfo(auPolyBase* self, const vertInfo* info) {
  self->PolyOps()->FastSetVertInfo(self, info);
  self->PolyOps()->UpdateVertChange(self);
}

// A vertex where the mesh holds it; a skinned mesh's positions through its
// bones are auPolyBones.cpp's, which falls back to these.
void GetWorldVertInfo(auPolyBase* self, vertInfo* info) {
  self->PolyOps()->GetVertInfo(self, info);
  const fxVect3 local = {info->point[0], info->point[1], info->point[2]};
  self->GeoOps()->XFormToWorld(self, &local, &info->point);
}

void GetRelVertInfo(auPolyBase* self, vertInfo* info) { self->PolyOps()->GetVertInfo(self, info); }

void UpdateVertChange(auPolyBase* self) {
  self->Ops()->SendUpdate(self, kUpdGeometry, 0);
  self->PolyOps()->ComputeBounds(self);
}

// Every vertex's point through f, then the change told.
template <typename F>
void MoveEveryVertex(auPolyBase* self, F&& f) {
  const auPolyBaseMethods* ops = self->PolyOps();
  const INT32 n = ops->GetNumVerts(self);
  for (INT32 i = 0; i < n; ++i) {
    vertInfo v{i, {}, {}};
    ops->GetVertInfo(self, &v);
    const fxVect3 from = {v.point[0], v.point[1], v.point[2]};
    f(from, v.point);
    ops->FastSetVertInfo(self, &v);
  }
  ops->UpdateVertChange(self);
}

void TransformVerts(auPolyBase* self, const fxMat4* mat) {
  MoveEveryVertex(self, [mat](const fxVect3& from, fxVect3& to) { fxVect3Transform(*mat, from, to); });
}

void SubGeomToWorld(auGeometry* geometry) {
  auto* self = static_cast<auPolyBase*>(geometry);
  MoveEveryVertex(
      self, [self](const fxVect3& from, fxVect3& to) { self->GeoOps()->XFormToWorld(self, &from, &to); });
}

void SubGeomFromWorld(auGeometry* geometry) {
  auto* self = static_cast<auPolyBase*>(geometry);
  MoveEveryVertex(
      self, [self](const fxVect3& from, fxVect3& to) { self->GeoOps()->XFormFromWorld(self, &from, &to); });
}

// The first vertex of the smallest distance below 32000; -1 when none is
// that near. dist takes the distance found (32000 without a vertex).
INT32 FindClosestVertex(auPolyBase* self, const fxVect3* pt, REAL* dist) {
  const auPolyBaseMethods* ops = self->PolyOps();
  const INT32 n = ops->GetNumVerts(self);
  REAL best = kFarDistance;
  INT32 found = -1;
  for (INT32 i = 0; i < n; ++i) {
    vertInfo v{i, {}, {}};
    ops->GetVertInfo(self, &v);
    fxVect3 d;
    fxVectSub(3, v.point, *pt, d);
    const REAL length = fxVect3Magnitude(d);
    if (length < best) {
      best = length;
      found = i;
    }
  }
  if (dist) *dist = best;
  return found;
}

// The vertices through world x vMat, in a new array of the unit's pool that
// the caller releases; null without vertices. The skinned positions of a
// mesh with a proxy link are auPolyBones.cpp's.
uArray* BuildAbsVertArray(auPolyBase* self, const fxMat4* vMat) {
  const auPolyBaseMethods* ops = self->PolyOps();
  const INT32 n = ops->GetNumVerts(self);
  if (n <= 0) return nullptr;
  uArray* out = NewArray(uArrayClassDesc(), PoolOf(self), 1, sizeof(fxVect3), n);
  if (!out || out->GetNumElements() != n) {
    if (out) out->vtbl->Release(out);
    return nullptr;
  }
  fxMat4 world, m;
  ops->GetWorldMatrix(self, &world);
  fxMat4Mul(world, *vMat, m);
  for (INT32 i = 0; i < n; ++i) {
    vertInfo v{i, {}, {}};
    ops->GetVertInfo(self, &v);
    fxVect3Transform(m, v.point, static_cast<REAL*>(uArray::GetElemPtr(out, i)));
  }
  return out;
}

auGeometry* GetFirstLink(auPolyBase* self) {
  for (frObject* child = self->Ops()->GetDownObj(self); child; child = child->Ops()->GetRightObj(child))
    if (IsKindNamed(child->GetClass(), "auLink") && auGeometry::IsGeometry(child))
      return static_cast<auGeometry*>(child);
  return nullptr;
}

// --- Bounds and planes

// The sphere of the vertices and the plane fitted through them. The bounds
// of link children are added by auPolyBones.cpp.
void ComputeBounds(auGeometry* geometry) {
  auto* self = static_cast<auPolyBase*>(geometry);
  Geometry* g = self->GetMdGeom();
  const auPolyBaseMethods* ops = self->PolyOps();
  uArray* verts = ops->GetRelVertArray(self);
  const INT32 n = verts ? ops->GetNumVerts(self) : 0;
  if (!g || n <= 0 || n > verts->GetNumElements() ||
      verts->GetElemSize() != static_cast<INT16>(sizeof(fxVect3)))
    return;
  const auto* points = static_cast<const fxVect3*>(uArray::GetElemPtr(verts, 0));
  ops->ComputeSphere(self, n, sizeof(fxVect3), points);
  if (FitPlaneToPoints(n, points, g->planeCenter, g->relNormal))
    g->SetGeomFlag(mdGEOM_PLANE);
  else
    g->ResetGeomFlag(mdGEOM_PLANE);
}

// Newell's normal over the corners in order (the edge back to corner 0
// included), normalised and negated; the offset makes corner 0 lie on the
// plane.
void GetPolyPlaneEq(auPolyBase* self, const polyInfo* pInfo, auPlaneEq* plane) {
  const auPolyBaseMethods* ops = self->PolyOps();
  const INT32 n =
      pInfo->nVerts < 0 ? 0 : (pInfo->nVerts > auMaxPolyCorners ? auMaxPolyCorners : pInfo->nVerts);
  fxVect3 corner0 = {0, 0, 0}, normal = {0, 0, 0};
  for (INT32 c = 0; c < n; ++c) {
    vertInfo a{pInfo->vertInd[c], {}, {}}, b{pInfo->vertInd[(c + 1) % n], {}, {}};
    if (c == 0)
      ops->GetRelVertInfo(self, &a);
    else
      ops->GetVertInfo(self, &a);
    if ((c + 1) % n == 0)
      ops->GetRelVertInfo(self, &b);
    else
      ops->GetVertInfo(self, &b);
    if (c == 0) CopyVect(a.point, corner0);
    normal[0] += (a.point[1] - b.point[1]) * (a.point[2] + b.point[2]);
    normal[1] += (a.point[2] - b.point[2]) * (a.point[0] + b.point[0]);
    normal[2] += (a.point[0] - b.point[0]) * (a.point[1] + b.point[1]);
  }
  fxVect3Normalize(normal, normal);
  REAL* out = *plane;
  for (INT32 i = 0; i < 3; ++i) out[i] = -normal[i];
  out[3] = -fxVect3Dot(out, corner0);
}

// --- Picking

// The ray through the screen point, in the unit's own space: from the point
// seen a sixteenth of the view distance in front of the eye through the
// screen plane (a perspective view scales each by (depth + d) / d), with a
// tolerance of 4 view units.
BOOL HitScreenPoint(auPolyBase* self, rnRender* render, const fxMat4* vMat, const fxVect3* point,
                    GeomHit* hitRec) {
  if (!render || !vMat || !point || !hitRec) return FALSE;
  fxMat4 world, toView, inverse;
  self->GeoOps()->GetWorldMatrix(self, &world);
  fxMat4Mul(world, *vMat, toView);
  if (!auInvertPlacement(toView, &inverse)) return FALSE;
  fxVect3 nearPoint, screenPoint;
  auPickRayInView(render, (*point)[0], (*point)[1], nearPoint, screenPoint);
  auRay ray;
  fxVect3Transform(inverse, nearPoint, ray);
  fxVect3Transform(inverse, screenPoint, ray + 3);
  const REAL tolerance = kPickTolerance * fxVect3Magnitude(inverse.Row(0));
  return self->PolyOps()->FindHitPoint(self, &ray, hitRec, tolerance);
}

// The polygon hit under the screen point when nearer than dist: its index,
// its depth in dist and the hit in hitPos; -1 otherwise.
INT32 FindPolyAtScreenPoint(auPolyBase* self, rnRender* render, const fxMat4* vMat, const fxVect3* point,
                            REAL* dist, fxVect3* hitPos) {
  GeomHit hit{};
  hit.index = -1;
  hit.depth = dist ? *dist : 0;
  if (!self->PolyOps()->HitScreenPoint(self, render, vMat, point, &hit) || hit.part != FACE_PART) return -1;
  if (dist) *dist = hit.depth;
  if (hitPos) CopyVect(hit.hitPos, *hitPos);
  return hit.index;
}

// The vertices of the mesh in the view's space, each projected: calls
// f(index, screen) for those the device projects into the rectangle.
template <typename F>
void ForEachVertexInRect(auPolyBase* self, auFindRecord* rec, F&& f) {
  rnRender* render = rec->render;
  uArray* view = render ? self->PolyOps()->BuildAbsVertArray(self, &rec->viewMat) : nullptr;
  if (!view) return;
  const INT32 n = view->GetNumElements();
  for (INT32 i = 0; i < n; ++i) {
    REAL screen[3];
    const auto* p = static_cast<const REAL*>(uArray::GetElemPtr(view, i));
    if (render->Ops()->ProjectPoint(render, 3, 0, p, screen) && PointInRectF(screen, rec->rect)) f(i, screen);
  }
  view->vtbl->Release(view);
}

// The ray through the pick rectangle's centre against the mesh, nearer
// than the record's best depth.
BOOL HitRectCentre(auPolyBase* self, auFindRecord* rec, GeomHit* hit) {
  *hit = GeomHit{};
  hit->index = -1;
  hit->depth = rec->bestDepth;
  const fxVect3 centre = {static_cast<REAL>((rec->rect[0] + rec->rect[2]) / 2),
                          static_cast<REAL>((rec->rect[1] + rec->rect[3]) / 2), 0};
  return self->PolyOps()->HitScreenPoint(self, rec->render, &rec->viewMat, &centre, hit) && hit->index >= 0;
}

void Select(auPolyBase* self, frSelect* theSelect, INT32 kind, INT32 index) {
  theSelect->SetEntry(SelectKey{self, kind, index, 0, 0});
}

// Vertices by a world point: the nearest one nearer than the distance at
// findInfo (a REAL), refused while the mesh has a proxy link.
void FindVertexBy3DPoint(auPolyBase* self, const fxVect3* worldPoint, REAL* bestDistance,
                         frSelect* theSelect) {
  if (theSelect->entry.kind != kPartVertex || self->itsMdProxy) return;
  fxVect3 local;
  self->GeoOps()->XFormFromWorld(self, worldPoint, &local);
  REAL distance = 0;
  const INT32 index = self->PolyOps()->FindClosestVertex(self, &local, &distance);
  if (index >= 0 && distance < *bestDistance) {
    Select(self, theSelect, kPartVertex, index);
    *bestDistance = distance;
  }
  if (theSelect->entry.index == -1) Select(self, theSelect, kPartVertex, -1);
}

// Every vertex in the rectangle gets an entry of its own, linked right
// after theSelect.
void FindVerticesInBound(auPolyBase* self, auFindRecord* rec, INT32* found, frSelect* theSelect) {
  BOOL any = FALSE;
  ForEachVertexInRect(self, rec, [&](INT32 index, const REAL*) {
    auto* node = new frSelect(theSelect);
    node->SetEntry(SelectKey{self, kPartVertex, index, 0, 0});
    any = TRUE;
  });
  if (any) *found = 1;
}

// The vertex in the rectangle nearest to the eye, nearer than the best
// depth; ties keep the earlier vertex.
void FindVertexBy2DPoint(auPolyBase* self, auFindRecord* rec, INT32* found, frSelect* theSelect) {
  ForEachVertexInRect(self, rec, [&](INT32 index, const REAL* screen) {
    if (!(screen[2] < rec->bestDepth)) return;
    rec->bestDepth = screen[2];
    Select(self, theSelect, kPartVertex, index);
    *found = 1;
  });
}

// A polygon or edge under the rectangle's centre: a face hit selects the
// polygon when faces are sought, an edge hit the edge when edges are.
void FindPart(auPolyBase* self, auFindRecord* rec, INT32* found, frSelect* theSelect, BOOL faces,
              BOOL edges) {
  GeomHit hit;
  if (!HitRectCentre(self, rec, &hit)) return;
  INT32 kind = 0;
  if (faces && hit.part == FACE_PART)
    kind = kPartFace;
  else if (edges && hit.part == EDGE_PART)
    kind = kPartEdge;
  if (!kind) return;
  Select(self, theSelect, kind, hit.index);
  rec->bestDepth = hit.depth;
  *found = 1;
}

// At levels 0, 1 and 3 and for names the geometry unit finds. Otherwise the
// part kind of theSelect's entry chooses: vertices by a world point,
// vertices, polygons and the centre by the pick rectangle, and vertices,
// polygons, edges and the centre by a screen point. Polygons and edges are
// picked only without a proxy link or at level 2.
void Find(auObject* unit, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect) {
  auto* self = static_cast<auPolyBase*>(unit);
  const INT32 level = self->editLevel;
  const BOOL objectLevel = level == geoLocked || level == geoObjectEdit || level == geoShowProxy;
  const BOOL partFind = findHow == FIND_SUBPART_BY_3D_POINT || findHow == FIND_SUBPART_BY_BOUND ||
                        findHow == FIND_SUBPART_BY_2D_POINT;
  if (objectLevel || !partFind || !findData || !findInfo || !theSelect) {
    Base()->Find(unit, findHow, findData, findInfo, theSelect);
    return;
  }
  const INT32 kind = theSelect->entry.kind;
  if (findHow == FIND_SUBPART_BY_3D_POINT) {
    FindVertexBy3DPoint(self, static_cast<const fxVect3*>(findData), reinterpret_cast<REAL*>(findInfo),
                        theSelect);
    return;
  }
  auto* rec = static_cast<auFindRecord*>(findData);
  const BOOL polygons = !self->itsMdProxy || level == geoSubEdit;
  if (findHow == FIND_SUBPART_BY_BOUND) {
    if (kind == kPartCenter)
      Base()->Find(unit, FIND_SUBPART_BY_BOUND, findData, findInfo, theSelect);
    else if (kind == kPartVertex)
      FindVerticesInBound(self, rec, findInfo, theSelect);
    else if (kind == kPartFace && polygons)
      FindPart(self, rec, findInfo, theSelect, TRUE, FALSE);
    return;
  }
  if (kind == kPartCenter)
    self->UnitOps()->Find(unit, FIND_SUBPART_BY_BOUND, findData, findInfo, theSelect);
  else if (kind == kPartVertex)
    FindVertexBy2DPoint(self, rec, findInfo, theSelect);
  else if ((kind == kPartFace || kind == kPartEdge) && polygons)
    FindPart(self, rec, findInfo, theSelect, kind == kPartFace, TRUE);
}

// --- The selection drawn

// A selected vertex as a mark, a selected polygon as a fan of triangles one
// unit nearer to the viewer: before the scene in red or yellow, in the
// rollover pass in blue. The step record carries the render device in
// xformRef and the view matrix in xformWhere.
void RenderSelectPart(auObject* unit, INT32 type, INT32 part, XformRec* xform) {
  if (type != kPartVertex && type != kPartFace) {
    Base()->RenderSelectPart(unit, type, part, xform);
    return;
  }
  if (!xform || !xform->xformWhere) return;
  const BOOL preRender = xform->xformInfo == infoXForm_PreRender;
  if (!preRender && xform->xformInfo != infoXForm_RolloverRender) return;
  auto* render = static_cast<rnRender*>(xform->xformRef.get());
  if (!render) return;
  auto* self = static_cast<auPolyBase*>(unit);
  const auPolyBaseMethods* ops = self->PolyOps();
  const rnRenderMethods* dev = render->Ops();
  fxMat4 view = *static_cast<const fxMat4*>(xform->xformWhere.get());
  ctColor old{};
  if (type == kPartVertex) {
    vertInfo v{part, {}, {}};
    ops->GetWorldVertInfo(self, &v);
    fxVect3 p;
    fxVect3Transform(view, v.point, p);
    dev->SetObjectInfo(render, static_cast<INT16>(self->GetObjId()));
    dev->SetLineColor(render, preRender ? &kPreRenderVertColor : &kRolloverColor, &old);
    dev->RenderSelectVert(render, p);
    dev->SetLineColor(render, &old, nullptr);
    dev->SetObjectInfo(render, 0);
    return;
  }
  polyInfo poly{};
  poly.index = part;
  ops->GetPolyInfo(self, &poly);
  const INT32 n = poly.nVerts > auMaxPolyCorners ? auMaxPolyCorners : poly.nVerts;
  if (n < 3) return;
  view.mZ -= kPolyHighlightLift;
  fxVect3 corners[auMaxPolyCorners];
  for (INT32 c = 0; c < n; ++c) {
    vertInfo v{poly.vertInd[c], {}, {}};
    ops->GetWorldVertInfo(self, &v);
    fxVect3Transform(view, v.point, corners[c]);
  }
  dev->SetLineColor(render, preRender ? &kPreRenderPolyColor : &kRolloverColor, &old);
  for (INT32 c = 2; c < n; ++c) {
    REAL triangle[9];
    CopyVect(corners[0], triangle);
    CopyVect(corners[c - 1], triangle + 3);
    CopyVect(corners[c], triangle + 6);
    dev->RenderSelectPoly(render, triangle);
  }
  dev->SetLineColor(render, &old, nullptr);
}

}  // namespace poly_base

// ---------------------------------------------------------------------------
// Table, descriptor and the non-virtual calls

const auPolyBaseMethods* auPolyBase::Methods() {
  namespace pb = poly_base;
  static const auPolyBaseMethods* table = [] {
    auPolyBaseMethods t{};
    static_cast<auGeometryMethods&>(t) = *auGeometry::Methods();
    t.Init = pb::Init;
    t.Dispose = pb::Dispose;
    t.Copy = pb::Copy;
    t.Read = pb::Read;
    t.MakeViewer = pb::MakeViewer;
    t.Find = pb::Find;
    t.RenderSelectPart = pb::RenderSelectPart;
    t.SetEditLevel = pb::SetEditLevel;
    t.ComputeBounds = pb::ComputeBounds;
    t.SubGeomToWorld = pb::SubGeomToWorld;
    t.SubGeomFromWorld = pb::SubGeomFromWorld;

    // Vertex access, the splay layout, planes and picking.
    t.GetVertInfo = pb::GetVertInfo;
    t.SetVertInfo = pb::SetVertInfo;
    t.GetWorldVertInfo = pb::GetWorldVertInfo;
    t.GetRelVertInfo = pb::GetRelVertInfo;
    t.FastSetVertInfo = pb::FastSetVertInfo;
    t.FindClosestVertex = pb::FindClosestVertex;
    t.BuildAbsVertArray = pb::BuildAbsVertArray;
    t.HitScreenPoint = pb::HitScreenPoint;
    t.TransformVerts = pb::TransformVerts;
    t.UpdateVertChange = pb::UpdateVertChange;
    t.GetFirstLink = pb::GetFirstLink;
    t.ToggleSplay = pb::ToggleSplay;
    t.GetPolyPlaneEq = pb::GetPolyPlaneEq;
    t.UIClearSplay = pb::UIClearSplay;
    t.FindPolyAtScreenPoint = pb::FindPolyAtScreenPoint;

    // The storage operations, which the mesh subclasses implement: here
    // they hold nothing and change nothing.
    t.GetNumVerts = [](auPolyBase*) -> INT32 { return 0; };
    t.GetNumPolys = [](auPolyBase*) -> INT32 { return 0; };
    t.GetRelVertArray = [](auPolyBase*) -> uArray* { return nullptr; };
    t.SetRelVertArray = [](auPolyBase*, uArray*) {};
    t.GetPolyInfo = [](auPolyBase*, polyInfo* info) { *info = polyInfo{}; };
    t.SetPolyInfo = [](auPolyBase*, const polyInfo*) {};
    t.SetSTCoord = [](auPolyBase*, const polyInfo*, INT32, const fxPair*) {};
    t.GetSTCoord = [](auPolyBase*, const polyInfo*, INT32, fxPair*) {};
    t.SetCull = [](auPolyBase*, INT32) {};
    t.GetCull = [](auPolyBase*) -> INT32 { return -1; };
    t.GetEdgeInfo = [](auPolyBase*, edgeInfo*) {};
    t.SetEdgeInfo = [](auPolyBase*, const edgeInfo*) {};
    t.AdjustPolyOffset = [](auPolyBase*, INT32, INT32) {};
    t.AddPoly = [](auPolyBase*, polyInfo*) {};
    t.RemovePoly = [](auPolyBase*, polyInfo*) {};
    t.AddVert = [](auPolyBase*, vertInfo*) {};
    t.RemoveVert = [](auPolyBase*, vertInfo*) {};
    t.AddEdge = [](auPolyBase*, edgeInfo*) {};
    t.RemoveEdge = [](auPolyBase*, edgeInfo*) {};
    t.AddSTCoord = [](auPolyBase*, const fxPair*) -> INT32 { return -1; };
    t.GetVertNormal = [](auPolyBase*, INT32, fxVect3*) -> BOOL { return FALSE; };
    t.FindHitPoint = [](auPolyBase*, const auRay*, GeomHit*, REAL) -> BOOL { return FALSE; };

    auPolyBaseBoneSlots(t);
    auPolyBaseEditSlots(t);
    auPolyBaseMappingSlots(t);
    return MakeStaticTable(t);
  }();
  return table;
}

BOOL auPolyBase::IsPolyBase(const frObject* object) {
  if (!object || !IsKindNamed(object->GetClass(), "auPolyBase")) return FALSE;
  UINT32 slots = 0;
  MethodTableInfos(object->vtbl.get(), &slots);
  return slots >= spSlotList<auPolyBaseMethods>::kCount;
}

spClass* auPolyBaseClass() {
  static spClass* cls =
      auClass::Create(auPolyBase::Methods(), "auPolyBase", "auGeometry", "Geometry", sizeof(auPolyBase));
  return cls;
}
