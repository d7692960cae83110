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
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/geometry/fxPlane.h"
#include "core/text/Scanner.h"
#include "core/text/trStruct.h"

// The unit's operations, in a namespace of their own: the unity build joins
// this file with the other units'.
namespace act_box {

constexpr INT32 kCornerCount = 8;
constexpr INT32 kMinCorner = 0;
constexpr INT32 kMaxCorner = 6;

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
    t.SetEditLevel = ab::SetEditLevel;
    t.ComputeBounds = ab::ComputeBounds;
    t.SubGeomToWorld = ab::SubGeomToWorld;
    t.SubGeomFromWorld = ab::SubGeomFromWorld;
    t.SetBounds = ab::SetBounds;
    t.ApplyDeltaTranslation = ab::ApplyDeltaTranslation;
    t.ConstrainActBox = ab::ConstrainActBox;
    t.SetBoxVert = ab::SetBoxVert;
    t.GetBoxVert = ab::GetBoxVert;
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
