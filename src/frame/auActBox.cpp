// The action box unit: its table and descriptor, its corners and how a
// drag moves the box's faces, its bounds, centring, and the hider list of
// its file record.
#include "frame/auActBox.h"

#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/math/fxRect.h"
#include "core/math/fxVect3.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/geometry/fxPlane.h"
#include "core/scene/geometry/fxSweep.h"
#include "core/text/Scanner.h"
#include "core/text/trStruct.h"
#include "frame/auFindRecord.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

// The unit's operations, in a namespace of their own: the unity build joins
// this file with the other units'.
namespace act_box {

constexpr INT32 kCornerCount = 8;
constexpr INT32 kMinCorner = 0;
constexpr INT32 kMaxCorner = 6;

// The update reason of a changed shape.
constexpr INT32 kUpdGeometry = 3;

// The pick ray of a face find (auPickRayInView) runs this far.
constexpr REAL kPickRayLength = 72000.0f;

// Whether corner i lies on the maximum of x, y and z (CubeCorners' order).
constexpr BOOL kCornerOnMax[kCornerCount][3] = {
    // x    y      z
    {FALSE, FALSE, FALSE},  // 0
    {TRUE, FALSE, FALSE},   // 1
    {TRUE, TRUE, FALSE},    // 2
    {FALSE, TRUE, FALSE},   // 3
    {FALSE, FALSE, TRUE},   // 4
    {TRUE, FALSE, TRUE},    // 5
    {TRUE, TRUE, TRUE},     // 6
    {FALSE, TRUE, TRUE},    // 7
};

// A hider name: at most 63 characters.
constexpr INT32 kHiderNameSize = 64;

const auGeometryMethods* Base() { return auGeometry::Methods(); }

BOOL IsCorner(INT32 index) { return index >= 0 && index < kCornerCount; }

fxCubeBounds CubeOf(const fxVect3 minimum, const fxVect3 maximum) {
  return fxCubeBounds{minimum[0], minimum[1], minimum[2], maximum[0], maximum[1], maximum[2]};
}

// The engine box's relCube; the empty cube without an engine object.
fxCubeBounds RelCube(auActBox* self) {
  fxCubeBounds cube{};
  if (Geometry* g = self->GetMdGeom()) g->Ops()->GetRelCube(g, &cube);
  return cube;
}

void SetRelCube(auActBox* self, const fxCubeBounds& cube) {
  if (Geometry* g = self->GetMdGeom()) g->Ops()->SetRelCube(g, &cube);
}

void CornersFromCube(auActBox* self, const fxCubeBounds& cube) { CubeCorners(cube, self->boxVerts); }

// --- Lifecycle

// The class runs auGeometry's Init before this one.
void Init(spHandle* handle) {
  auto* self = static_cast<auActBox*>(handle);
  self->deltaFlags = 0;
  self->firstIndex = -1;
  CornersFromCube(self, RelCube(self));
}

spHandle* Copy(spHandle* handle, CopyArgs* args) {
  spHandle* made = Base()->Copy(handle, args);
  if (made && made != handle) {
    auto* copy = static_cast<auActBox*>(made);
    CornersFromCube(copy, RelCube(copy));
  }
  return made;
}

// --- The hider list

// The kind of the next value token (a leading "," passed over), nothing
// consumed.
INT32 PeekValueKind(trStruct* in) {
  ScanState start;
  in->vtbl->SaveState(in, &start);
  CHAR token[kScanBufferSize];
  CHAR* longText = nullptr;
  INT32 kind = in->vtbl->NextToken(in, token, &longText);
  Scanner::FreeText(longText);
  if (kind == tokPunctuator && token[0] == ',' && token[1] == 0) {
    longText = nullptr;
    kind = in->vtbl->NextToken(in, token, &longText);
    Scanner::FreeText(longText);
  }
  in->vtbl->RestoreState(in, start);
  return kind;
}

// "HiderArray { n, "name", ... } ;": the count and the names are read
// whole before anything is made, so a count below 0 or beyond the names
// given raises 12 (a corrupt file) with no array made; the raise may
// return, and nothing is made then either.
void ReadHiderArray(auActBox* self, trStruct* in) {
  in->vtbl->ExpectName(in, "HiderArray");
  in->vtbl->ExpectListBegin(in);
  INT32 count = 0;
  in->vtbl->ReadInt(in, &count, TRUE);
  if (count < 0) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  std::vector<std::string> names;
  for (INT32 i = 0; i < count; ++i) {
    const INT32 kind = PeekValueKind(in);
    if (kind != tokLiteral && kind != tokIdentifier) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    CHAR name[kHiderNameSize];
    in->vtbl->ReadString(in, name, sizeof name);
    names.emplace_back(name);
  }
  in->vtbl->ExpectListEnd(in);
  CHAR token[kIdentSize];
  if (in->vtbl->PeekToken(in, token, sizeof token) && token[0] == ';' && token[1] == 0)
    in->vtbl->ExpectStatementEnd(in);

  Box* box = self->GetMdBox();
  if (!box) return;
  Pool* pool = PoolOf(box);
  uArray* refs = NewArray(uArrayClassDesc(), pool, 1, sizeof(spObjRef), count);
  if (!refs) return;
  box->SetData(refs);
  for (INT32 i = 0; i < count; ++i) {
    spObjRefTable* table = ObjRefTableOfPool(pool);  // a new reference may move it
    spObjRef ref = table ? table->Ops()->NewRef(table, box, names[i].c_str(), GeometryClass()) : 0;
    refs->Ops()->SetElem(refs, i, &ref);
  }
}

// The geometry record, then the hider list when one follows; any other
// token is left for the caller. The corners follow the engine box's cube
// as read.
INT32 Read(frObject* object, ReadArgs* args) {
  auto* self = static_cast<auActBox*>(object);
  const INT32 result = Base()->Read(self, args);
  CornersFromCube(self, RelCube(self));
  trStruct* in = args->theFile;
  CHAR word[kIdentSize];
  if (in->vtbl->PeekToken(in, word, sizeof word) && std::string(word) == "HiderArray")
    ReadHiderArray(self, in);
  return result;
}

// --- Edit level and the world bracket

void SetEditLevel(auGeometry* geometry, INT32 level) {
  Base()->SetEditLevel(geometry, level);
  if (level == geoSubEdit)
    geometry->SetObjFlags(geometry->GetObjFlags() | mdOBJ_SHOWVERTS);
  else
    geometry->SetObjFlags(geometry->GetObjFlags() & ~static_cast<UINT32>(mdOBJ_SHOWVERTS));
}

void SubGeomToWorld(auGeometry* geometry) {
  auto* self = static_cast<auActBox*>(geometry);
  for (fxVect3& corner : self->boxVerts) {
    const fxVect3 local = {corner[0], corner[1], corner[2]};
    self->GeoOps()->XFormToWorld(self, &local, &corner);
  }
}

void SubGeomFromWorld(auGeometry* geometry) {
  auto* self = static_cast<auActBox*>(geometry);
  for (fxVect3& corner : self->boxVerts) {
    const fxVect3 world = {corner[0], corner[1], corner[2]};
    self->GeoOps()->XFormFromWorld(self, &world, &corner);
  }
  self->BoxOps()->ConstrainActBox(self);
}

// --- Bounds

// The sphere of the cube's corners; a plane fitted through them. A flat
// box is a plane (mdGEOM_PLANE); any other keeps its flags and updates its
// cube collision when it has one.
void ComputeBounds(auGeometry* geometry) {
  auto* self = static_cast<auActBox*>(geometry);
  Geometry* g = self->GetMdGeom();
  if (!g) return;
  BoxVertArray corners;
  CubeCorners(RelCube(self), corners);
  self->GeoOps()->ComputeSphere(self, kCornerCount, sizeof(fxVect3), corners);
  if (FitPlaneToPoints(kCornerCount, corners, g->planeCenter, g->relNormal))
    g->SetGeomFlag(mdGEOM_PLANE);
  else if (g->GetFlag(mdOBJ_CUBE_COLLISION))
    g->Ops()->SetCubeCollision(g, TRUE);
}

// --- The box's own operations

void SetBounds(auActBox* self, const fxCubeBounds* bounds) {
  SetRelCube(self, *bounds);
  CornersFromCube(self, *bounds);
  self->GeoOps()->ComputeBounds(self);
}

void SetBoxVert(auActBox* self, const bVertInfo* vertex) {
  if (!IsCorner(vertex->index)) return;
  for (INT32 i = 0; i < 3; ++i) self->boxVerts[vertex->index][i] = vertex->point[i];
}

void GetBoxVert(auActBox* self, bVertInfo* vertex) {
  for (INT32 i = 0; i < 3; ++i)
    vertex->point[i] = IsCorner(vertex->index) ? self->boxVerts[vertex->index][i] : 0;
}

void ConstrainActBox(auActBox* self) {
  const auActBoxMethods* ops = self->BoxOps();
  bVertInfo minimum{kMinCorner, {}}, maximum{kMaxCorner, {}};
  ops->GetBoxVert(self, &minimum);
  ops->GetBoxVert(self, &maximum);
  for (INT32 i = 0; i < 3; ++i) {
    if (minimum.point[i] > 0) minimum.point[i] = 0;
    if (!(maximum.point[i] >= 0)) maximum.point[i] = 0;
  }
  ops->SetBoxVert(self, &minimum);
  ops->SetBoxVert(self, &maximum);
  const fxCubeBounds cube = CubeOf(minimum.point, maximum.point);
  BoxVertArray corners;
  CubeCorners(cube, corners);
  for (INT32 c = 0; c < kCornerCount; ++c) {
    if (c == kMinCorner || c == kMaxCorner) continue;
    bVertInfo corner{c, {corners[c][0], corners[c][1], corners[c][2]}};
    ops->SetBoxVert(self, &corner);
  }
  SetRelCube(self, cube);
  self->GeoOps()->ComputeBounds(self);
}

// Each face moves once per drag step, however many of its corners are
// dragged: a cube component already moved in this step (its bit in
// deltaFlags) takes no more delta.
void ApplyDeltaTranslation(auActBox* self, INT32 index, const fxVect3* delta) {
  if (!IsCorner(index)) return;
  REAL cubeDelta[6] = {};
  for (INT32 axis = 0; axis < 3; ++axis)
    cubeDelta[kCornerOnMax[index][axis] ? 3 + axis : axis] = (*delta)[axis];
  for (INT32 i = 0; i < 6; ++i) {
    if (self->deltaFlags & (1 << i))
      cubeDelta[i] = 0;
    else if (cubeDelta[i] != 0)
      self->deltaFlags |= 1 << i;
  }
  const auActBoxMethods* ops = self->BoxOps();
  bVertInfo minimum{kMinCorner, {}}, maximum{kMaxCorner, {}};
  ops->GetBoxVert(self, &minimum);
  ops->GetBoxVert(self, &maximum);
  for (INT32 i = 0; i < 3; ++i) {
    minimum.point[i] += cubeDelta[i];
    maximum.point[i] += cubeDelta[3 + i];
  }
  ops->SetBoxVert(self, &minimum);
  ops->SetBoxVert(self, &maximum);
  ops->ConstrainActBox(self);
}

// The box stays where it is in the world; the object's origin moves to its
// centre.
void CenterBox(auActBox* self) {
  fxCubeBounds cube = RelCube(self);
  const fxVect3 c = {(cube.minx + cube.maxx) * 0.5f, (cube.miny + cube.maxy) * 0.5f,
                     (cube.minz + cube.maxz) * 0.5f};
  cube = fxCubeBounds{cube.minx - c[0], cube.miny - c[1], cube.minz - c[2],
                      cube.maxx - c[0], cube.maxy - c[1], cube.maxz - c[2]};
  SetRelCube(self, cube);
  CornersFromCube(self, cube);
  fxMat4 translation = fxIdentityMat4;
  translation.mX = c[0];
  translation.mY = c[1];
  translation.mZ = c[2];
  fxMat4 rel, moved;
  self->GeoOps()->GetRelMatrix(self, &rel);
  fxMat4Mul(translation, rel, moved);
  self->GeoOps()->SetRelMatrix(self, &moved);
}

// --- The corner drag

// Before a drag: a new drag begins; for corners the undo history gets the
// corners 0 and 6 as they stand, and the unit is dirty.
INT32 UITransformMemoPart(auObject* unit, INT32 type, INT32 part) {
  auto* self = static_cast<auActBox*>(unit);
  self->firstIndex = -1;
  if (type != kPartVertex) return Base()->UITransformMemoPart(unit, type, part);
  bVertInfo minimum{kMinCorner, {}}, maximum{kMaxCorner, {}};
  self->BoxOps()->GetBoxVert(self, &minimum);
  self->BoxOps()->GetBoxVert(self, &maximum);
  if (auto record = FrameEditRecorder().BoxCornersMemo) record(self, &minimum, &maximum);
  self->Ops()->SetDirtyFlag(self, TRUE);
  return 0;
}

// One corner's step of a drag (a matrix acting in world space): the first
// corner of each step begins it anew, so that each face moves once per
// step however many of its corners are dragged. Steps by degrees of freedom
// and other parts go to the geometry unit; a corner step of another kind
// is ignored.
void UITransformPart(auObject* unit, INT32 type, INT32 part, XformRec* xform) {
  if (type != kPartVertex || !xform || xform->xformHow == howXForm_DOFInc) {
    Base()->UITransformPart(unit, type, part, xform);
    return;
  }
  auto* self = static_cast<auActBox*>(unit);
  if (xform->xformHow != howXForm_Matrix4 || !xform->xformWhere || !IsCorner(part)) return;
  if (self->firstIndex == -1) self->firstIndex = part;
  if (part == self->firstIndex) self->deltaFlags = 0;
  self->Ops()->SendUpdate(self, kUpdGeometry, 0);
  bVertInfo corner{part, {}};
  self->BoxOps()->GetBoxVert(self, &corner);
  fxVect3 world, moved, local, delta;
  self->GeoOps()->XFormToWorld(self, &corner.point, &world);
  fxVect3Transform(*static_cast<const fxMat4*>(xform->xformWhere.get()), world, moved);
  self->GeoOps()->XFormFromWorld(self, &moved, &local);
  fxVectSub(3, local, corner.point, delta);
  self->BoxOps()->ApplyDeltaTranslation(self, part, &delta);
  self->Ops()->SendUpdate(self, kUpdGeometry, 0);
}

// Before the scene is drawn: the selected corner's marker, drawn with the
// engine object's id as the device's object info. The step record carries
// the render device in xformRef and the view matrix in xformWhere.
void RenderSelectPart(auObject* unit, INT32 type, INT32 part, XformRec* xform) {
  if (type != kPartVertex) {
    Base()->RenderSelectPart(unit, type, part, xform);
    return;
  }
  if (!xform || xform->xformInfo != infoXForm_PreRender || !xform->xformWhere || !IsCorner(part)) return;
  auto* self = static_cast<auActBox*>(unit);
  auto* render = static_cast<rnRender*>(xform->xformRef.get());
  if (!render) return;
  fxMat4 world, m;
  self->GeoOps()->GetWorldMatrix(self, &world);
  fxMat4Mul(world, *static_cast<const fxMat4*>(xform->xformWhere.get()), m);
  fxVect3 p;
  fxVect3Transform(m, self->boxVerts[part], p);
  render->Ops()->SetObjectInfo(render, static_cast<INT16>(self->GetObjId()));
  render->Ops()->RenderSelectVert(render, p);
  render->Ops()->SetObjectInfo(render, 0);
}

// --- Picking

// World x view: the box's own coordinates to the view's.
fxMat4 ToView(auActBox* self, const auFindRecord* rec) {
  fxMat4 world, m;
  self->GeoOps()->GetWorldMatrix(self, &world);
  fxMat4Mul(world, rec->viewMat, m);
  return m;
}

// Corner c projected by the device (x, y on the screen, then depth);
// FALSE when it does not project.
BOOL ProjectCorner(auActBox* self, rnRender* render, const fxMat4& toView, INT32 c, REAL screen[3]) {
  fxVect3 p;
  fxVect3Transform(toView, self->boxVerts[c], p);
  return render->Ops()->ProjectPoint(render, 3, 0, p, screen);
}

// Every corner projected into the pick rectangle is selected: the first in
// the current node when it asks for no index, each other in a new node
// after the last one. The number of corners selected.
INT32 FindVertsInBound(auActBox* self, auFindRecord* rec, INT32* found, frSelect* theSelect) {
  rnRender* render = rec->render;
  if (theSelect->entry.kind != kPartVertex || !render) return 0;
  const fxMat4 toView = ToView(self, rec);
  INT32 count = 0;
  frSelect* last = theSelect;
  for (INT32 c = 0; c < kCornerCount; ++c) {
    REAL screen[3];
    if (!ProjectCorner(self, render, toView, c, screen) || !PointInRectF(screen, rec->rect)) continue;
    const SelectKey entry{self, kPartVertex, c, 0, 0};
    if (count == 0 && theSelect->entry.index == -1) {
      theSelect->SetEntry(entry);
    } else {
      last = new frSelect(last);
      last->SetEntry(entry);
    }
    ++count;
  }
  if (count > 0) *found = 1;
  return count;
}

// Only at the sub-object level: the corners in the pick rectangle, or the
// nearest corner under the pick point.
void Find(auObject* unit, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect) {
  auto* self = static_cast<auActBox*>(unit);
  const BOOL boxFind = findHow == FIND_SUBPART_BY_BOUND || findHow == FIND_SUBPART_BY_2D_POINT;
  if (self->editLevel != geoSubEdit || !boxFind || !findData || !findInfo || !theSelect) {
    Base()->Find(unit, findHow, findData, findInfo, theSelect);
    return;
  }
  auto* rec = static_cast<auFindRecord*>(findData);
  if (findHow == FIND_SUBPART_BY_BOUND)
    FindVertsInBound(self, rec, findInfo, theSelect);
  else
    self->BoxOps()->FindVertByPoint(self, rec, findInfo, theSelect);
}

// The nearest corner in the rectangle lowers the best depth; ties keep the
// earlier corner.
void FindVertByPoint(auActBox* self, auFindRecord* rec, INT32* found, frSelect* theSelect) {
  rnRender* render = rec->render;
  if (theSelect->entry.kind != kPartVertex || !render) return;
  const fxMat4 toView = ToView(self, rec);
  for (INT32 c = 0; c < kCornerCount; ++c) {
    REAL screen[3];
    if (!ProjectCorner(self, render, toView, c, screen) || !PointInRectF(screen, rec->rect)) continue;
    if (!(screen[2] < rec->bestDepth)) continue;
    rec->bestDepth = screen[2];
    theSelect->SetEntry(SelectKey{self, kPartVertex, c, 0, 0});
    *found = 1;
  }
}

// The pick ray through the centre of the rectangle against the box: the
// face hit (0-2 the minimum x, y, z faces, 3-5 the maximum ones) when it
// is nearer than the best depth.
void FindCubeFaceByPoint(auActBox* self, auFindRecord* rec, INT32* found, frSelect* theSelect) {
  rnRender* render = rec->render;
  if (theSelect->entry.kind != kPartFace || !render) return;
  const fxMat4 toView = ToView(self, rec);
  fxMat4 inverse;
  if (!auInvertPlacement(toView, &inverse)) return;
  const INT32 cx = (rec->rect[0] + rec->rect[2]) / 2, cy = (rec->rect[1] + rec->rect[3]) / 2;
  fxVect3 a, b;
  auPickRayInView(render, static_cast<REAL>(cx), static_cast<REAL>(cy), a, b);
  fxVect3 dir, end;
  fxVectSub(3, b, a, dir);
  if (fxVect3Magnitude(dir) < fxSmall) return;
  fxVect3Normalize(dir, dir);
  fxVectScaleAdd(3, kPickRayLength, dir, a, end);
  fxVect3 from, to, hit;
  fxVect3Transform(inverse, a, from);
  fxVect3Transform(inverse, end, to);
  INT32 face = 0;
  if (!RayHitCube(from, to, RelCube(self), hit, &face)) return;
  fxVect3 viewHit;
  fxVect3Transform(toView, hit, viewHit);
  if (!(rec->bestDepth > viewHit[2])) return;
  if (REAL* hitPos = rec->hitPos) {
    for (INT32 i = 0; i < 3; ++i) hitPos[i] = viewHit[i];
  }
  rec->bestDepth = viewHit[2];
  theSelect->SetEntry(SelectKey{self, kPartFace, face, 0, 0});
  *found = 1;
}

}  // namespace act_box

// ---------------------------------------------------------------------------
// Table, descriptor and the non-virtual calls

const auActBoxMethods* auActBox::Methods() {
  namespace ab = act_box;
  static const auActBoxMethods* table = [] {
    auActBoxMethods t{};
    static_cast<auGeometryMethods&>(t) = *auGeometry::Methods();
    t.Init = ab::Init;
    t.Copy = ab::Copy;
    t.Read = ab::Read;
    t.Find = ab::Find;
    t.RenderSelectPart = ab::RenderSelectPart;
    t.UITransformPart = ab::UITransformPart;
    t.UITransformMemoPart = ab::UITransformMemoPart;
    t.SetEditLevel = ab::SetEditLevel;
    t.ComputeBounds = ab::ComputeBounds;
    t.SubGeomToWorld = ab::SubGeomToWorld;
    t.SubGeomFromWorld = ab::SubGeomFromWorld;
    t.SetBounds = ab::SetBounds;
    t.ApplyDeltaTranslation = ab::ApplyDeltaTranslation;
    t.ConstrainActBox = ab::ConstrainActBox;
    t.SetBoxVert = ab::SetBoxVert;
    t.GetBoxVert = ab::GetBoxVert;
    t.FindVertByPoint = ab::FindVertByPoint;
    t.FindCubeFaceByPoint = ab::FindCubeFaceByPoint;
    t.CenterBox = ab::CenterBox;
    return MakeStaticTable(t);
  }();
  return table;
}

Box* auActBox::GetMdBox() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(BoxClass()) ? static_cast<Box*>(engine) : nullptr;
}

void auActBox::GetBoxVert(auActBox* self, bVertInfo* vertex) { self->BoxOps()->GetBoxVert(self, vertex); }

void auActBox::SetBoxVert(auActBox* self, const bVertInfo* vertex) {
  self->BoxOps()->SetBoxVert(self, vertex);
}

void auActBox::ConstrainActBox(auActBox* self) { self->BoxOps()->ConstrainActBox(self); }

spClass* auActBoxClass() {
  static spClass* cls =
      auClass::Create(auActBox::Methods(), "auActBox", "auGeometry", "Box", sizeof(auActBox));
  return cls;
}
