// The camera, view and ground units: their tables and descriptors, the
// projection and clipping planes of the view, its angle and orientation,
// and its size kept with the picture.
#include "frame/auRnView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/math/fxMat4.h"
#include "core/math/fxMat4Interp.h"
#include "core/math/fxMat4PointAt.h"
#include "core/math/fxRect.h"
#include "core/math/fxVect3.h"
#include "core/objects/PoolIterator.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/Ground.h"
#include "core/text/trStruct.h"
#include "frame/DigiAccess.h"
#include "frame/auBBox.h"
#include "frame/auClassOps.h"
#include "frame/auFindRecord.h"
#include "frame/auSprite.h"
#include "frame/auViewNames.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace rn_view {

// The two reasons passed to SendUpdate: setters that change the size, projection, planes, position
// or style send kUpdateView, while the background colour sends kUpdateRedraw. The camera unit
// sends both from some of its overrides.
constexpr INT32 kUpdateView = 7;
constexpr INT32 kUpdateRedraw = 3;
constexpr INT32 kMatMax = 21;  // mdMAT_MAX
constexpr INT32 kLumTabSize = 7936;
constexpr REAL kDegToRad = 0.017453292f;

void Update(auObject* self, INT32 reason) { self->Ops()->SendUpdate(self, reason, 0); }

// The world matrix with each axis row the camera's flags mirror negated.
void MirroredWorld(auRnView* self, fxMat4* mat) {
  self->GeoOps()->GetWorldMatrix(self, mat);
  Geometry* g = self->GetMdGeom();
  if (!g) return;
  const UINT32 mirror[3] = {mdGEOM_CAMERA_NEGX, mdGEOM_CAMERA_NEGY, mdGEOM_CAMERA_NEGZ};
  // With the NEGX flag set, row 0 goes from (a, b, c) to (-a, -b, -c). The loop stops at row 2, so
  // the position in the matrix is not mirrored.
  for (INT32 row = 0; row < 3; ++row)
    if (g->GetGeomFlag(mirror[row]))
      for (INT32 i = 0; i < 3; ++i) mat->Row(row)[i] = -mat->Row(row)[i];
}

// The inverted world matrix moved along the view axis by dz, inverted back
// and set as the world matrix.
void MoveAlongViewAxis(auRnView* self, REAL dz) {
  fxMat4 world, inverse;
  self->GeoOps()->GetWorldMatrix(self, &world);
  // If either inversion fails the function returns before SetWorldMatrix, and the unit stays where
  // it was. A step of dz followed by one of -dz brings the placement back, which is what
  // ConvertFromView and ConvertToView rely on.
  if (!auInvertPlacement(world, &inverse)) return;
  const fxVect3 step = {0, 0, dz};
  fxMat4PostTranslate(inverse, step);
  if (!auInvertPlacement(inverse, &world)) return;
  self->GeoOps()->SetWorldMatrix(self, &world);
}

// Without an engine camera the distance is 0, so a move by this value changes nothing.
REAL ViewDistanceOf(const auRnView* self) {
  const Camera* cam = self->GetMdCamera();
  return cam ? cam->attributes.viewDistance : 0;
}

}  // namespace rn_view

const auRnViewMethods* auRnView::Methods() {
  static const auRnViewMethods* table = [] {
    auRnViewMethods t{};
    // The geometry unit's entries are copied first so that the assignments below win. Entries not
    // assigned here, HandleMessage among them, stay those of auGeometry.
    static_cast<auGeometryMethods&>(t) = *auGeometry::Methods();
    t.Init = Init;
    t.Read = Read;
    t.RenderSelectPart = RenderSelectPart;
    t.ComputeBounds = ComputeBounds;
    t.GetViewMatrix = GetViewMatrix;
    t.SetSize = SetSize;
    t.SetProjection = SetProjection;
    t.SetBounds = SetBounds;
    t.ReadLumTab = ReadLumTab;
    t.SetPosition = SetPosition;
    t.SetViewStyle = SetViewStyle;
    t.SetViewAngle = SetViewAngle;
    t.GetViewSize = GetViewSize;
    t.GetPosition = GetPosition;
    t.GetProjection = GetProjection;
    t.GetViewAngle = GetViewAngle;
    t.PointAt = PointAt;
    t.SetYon = SetYon;
    t.SetHither = SetHither;
    t.WriteLumMapPict = [](auRnView*, void*) {};
    t.ReadLumMapPict = [](auRnView*, void*) {};
    t.RenderView = RenderView;
    t.Display = Display;
    t.SetBackColor = SetBackColor;
    t.GetViewOrientation = GetViewOrientation;
    t.UINewSprite = UINewSprite;
    // A plain view needs no move between view and camera placement, so both conversions are empty;
    // dgRnCamera fills these two slots.
    t.ConvertFromView = [](auRnView*) {};
    t.ConvertToView = [](auRnView*) {};
    return MakeStaticTable(t);
  }();
  return table;
}

Camera* auRnView::GetMdCamera() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(CameraClass()) ? static_cast<Camera*>(engine) : nullptr;
}

REAL auRnView::GetYon() const {
  const Camera* cam = GetMdCamera();
  return cam ? cam->attributes.yon : 0;
}

REAL auRnView::GetHither() const {
  const Camera* cam = GetMdCamera();
  return cam ? cam->attributes.hither : 0;
}

// The class runs auGeometry's Init before this one.
void auRnView::Init(spHandle* self) {
  auto* view = static_cast<auRnView*>(self);
  view->backColor = ctColor{255, 255, 255, 0};
  view->viewStyle = rn_view::kMatMax;
  view->ViewOps()->SetProjection(view, FALSE, 1000.0f);
}

INT32 auRnView::Read(frObject* self, ReadArgs* args) {
  const INT32 result = auGeometry::Methods()->Read(self, args);
  auto* view = static_cast<auRnView*>(self);
  view->ViewOps()->ReadLumTab(view, args->theFile);
  if (Camera* cam = view->GetMdCamera()) {
    // The settings are copied because the setters write into the same attributes. SetProjection
    // clamps hither and yon again, and the later calls must still pass the values as they were
    // read, not the clamped ones.
    const mdCameraSettings read = cam->attributes;
    view->ViewOps()->SetProjection(view, read.orthographic, read.viewDistance);
    view->ViewOps()->SetHither(view, read.hither);
    view->ViewOps()->SetYon(view, read.yon);
  }
  // The colour is set to the value it already has; what this adds is the redraw update that
  // SetBackColor sends.
  const ctColor color = view->backColor;
  view->ViewOps()->SetBackColor(view, &color);
  return result;
}

// A plain view draws nothing for a selected part; dgRnCamera puts its own routine in this slot.
void auRnView::RenderSelectPart(auObject*, INT32, INT32, XformRec*) {}

void auRnView::ComputeBounds(auGeometry* self) {
  Camera* cam = static_cast<auRnView*>(self)->GetMdCamera();
  if (!cam) return;
  // The sphere is fitted to the corners of the two clipping planes, so it goes stale when a plane
  // moves. That is why SetHither and SetYon call ComputeBounds after storing their value.
  mdCameraGeom geom;
  cam->Ops()->GetCameraGeom(cam, &geom);
  // The hither and yon rectangles lie one after the other: eight points.
  self->GeoOps()->ComputeSphere(self, 8, 3 * sizeof(REAL), geom.hitherRect);
}

// The view matrix is the inverse of the world matrix, with mirrored axes negated before the
// inversion. dgRnCamera replaces this with a version that also shifts by the view distance.
void auRnView::GetViewMatrix(auRnView* self, fxMat4* mat) {
  fxMat4 world;
  rn_view::MirroredWorld(self, &world);
  fxMat4Invert(world, *mat);
}

void auRnView::SetSize(auRnView* self, const INT32* size) {
  Camera* cam = self->GetMdCamera();
  if (!cam) return;
  mdCameraSettings& s = cam->attributes;
  const INT32 oldWidth = s.size[0];
  // With no usable old or new width there is no ratio to scale by, and r would be a division by
  // zero or not positive. The size is then just stored, leaving planes, distance and matrix alone.
  if (oldWidth <= 0 || size[0] <= 0) {
    s.size[0] = size[0];
    s.size[1] = size[1];
    rn_view::Update(self, rn_view::kUpdateView);
    return;
  }
  const REAL r = static_cast<REAL>(size[0]) / static_cast<REAL>(oldWidth);
  // Both planes are worked out from the old view distance, so that distance has to be scaled last.
  // Halving the width from 400 to 200 gives r = 0.5; with distance 1000, hither -500 and yon 1000
  // the results are 250 - 500 = -250, 1000 - 500 = 500, and distance 500.
  if (!s.orthographic) {
    s.hither = (s.viewDistance + s.hither) * r - s.viewDistance * r;
    s.yon = (s.viewDistance + s.yon) * r - s.viewDistance * r;
    s.viewDistance *= r;
  }
  s.size[0] = size[0];
  s.size[1] = size[1];
  self->ViewOps()->SetHither(self, s.hither);
  self->ViewOps()->SetYon(self, s.yon);
  fxMat4 rel;
  self->GeoOps()->GetRelMatrix(self, &rel);
  // The relative matrix is scaled by the inverse ratio, so a width halved (r = 0.5) scales it by
  // 2. This happens for an orthographic view too, although its planes and distance were left alone
  // above.
  fxMat4Scale(rel, 1.0f / r);
  self->GeoOps()->SetRelMatrix(self, &rel);
  // Setting the planes again repeats their clamping and recomputes the bounds now that the
  // relative matrix has changed.
  self->ViewOps()->SetHither(self, s.hither);
  self->ViewOps()->SetYon(self, s.yon);
  rn_view::Update(self, rn_view::kUpdateView);
}

void auRnView::SetProjection(auRnView* self, BOOL orthographic, REAL viewDistance) {
  Camera* cam = self->GetMdCamera();
  if (!cam) return;
  cam->attributes.orthographic = orthographic;
  cam->attributes.viewDistance = viewDistance;
  // The lower limit of hither depends on the view distance, so both planes are clamped again after
  // a change. Going from distance 1000 to 800 with hither at -900 lifts hither to -799.2. Yon
  // comes second because its own limit is hither + 1.
  self->ViewOps()->SetHither(self, cam->attributes.hither);
  self->ViewOps()->SetYon(self, cam->attributes.yon);
  rn_view::Update(self, rn_view::kUpdateView);
}

void auRnView::SetBounds(auRnView* self, const INT32* rect) {
  // The rectangle is left, top, right, bottom: {10, 20, 330, 260} gives a size of 320 by 240 and
  // the position (10, 20).
  const INT32 size[2] = {rect[2] - rect[0], rect[3] - rect[1]};
  self->ViewOps()->SetSize(self, size);
  self->position[0] = rect[0];
  self->position[1] = rect[1];
  // This comes after SetSize, which may have scaled the view distance; whatever it left there is
  // replaced by a perspective distance of 1000.
  self->ViewOps()->SetProjection(self, FALSE, 1000.0f);
}

// An old file's luminance table: "LuminanceMap { 7936 integers }" and an
// optional ";", read and dropped.
void auRnView::ReadLumTab(auRnView*, trStruct* in) {
  CHAR token[kIdentSize];
  // The token is peeked at and not consumed, so a file without the table is left at the same place
  // for the next reader.
  if (!in->vtbl->PeekToken(in, token, sizeof token) || std::strcmp(token, "LuminanceMap") != 0) return;
  in->vtbl->ReadIdentifier(in, token, sizeof token);
  in->vtbl->ExpectListBegin(in);
  for (INT32 i = 0; i < rn_view::kLumTabSize; ++i) {
    INT32 value = 0;
    in->vtbl->ReadInt(in, &value, TRUE);
  }
  in->vtbl->ExpectListEnd(in);
  if (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, ";") == 0)
    in->vtbl->ExpectStatementEnd(in);
}

void auRnView::SetPosition(auRnView* self, const INT32* pos) {
  self->position[0] = pos[0];
  self->position[1] = pos[1];
  rn_view::Update(self, rn_view::kUpdateView);
}

void auRnView::SetViewStyle(auRnView* self, INT32 style) {
  self->viewStyle = style;
  rn_view::Update(self, rn_view::kUpdateView);
}

void auRnView::SetViewAngle(auRnView* self, REAL degrees) {
  // Angles up to 5 degrees switch to an orthographic projection, for which GetViewAngle answers 0.
  // Setting 3 degrees therefore reads back as 0.
  if (degrees <= 5.0f) {
    self->ViewOps()->SetProjection(self, TRUE, 6000.0f);
    return;
  }
  Camera* cam = self->GetMdCamera();
  if (!cam) return;
  // The half angle is capped at 80 degrees, which limits the whole angle to 160 and keeps the sine
  // and cosine below well away from a half angle of 90.
  const REAL half = std::min(degrees * 0.5f, 80.0f) * rn_view::kDegToRad;
  const REAL larger = static_cast<REAL>(std::max(cam->attributes.size[0], cam->attributes.size[1]));
  // This is half the larger side divided by the tangent of the half angle. For an 800 by 600 view
  // at 90 degrees the half angle is 45 and the distance 400.
  self->ViewOps()->SetProjection(self, FALSE, (larger * 0.5f) / std::sin(half) * std::cos(half));
}

void auRnView::GetViewSize(auRnView* self, INT32* size) {
  const Camera* cam = self->GetMdCamera();
  size[0] = cam ? cam->attributes.size[0] : 0;
  size[1] = cam ? cam->attributes.size[1] : 0;
}

void auRnView::GetPosition(auRnView* self, INT32* pos) {
  pos[0] = self->position[0];
  pos[1] = self->position[1];
}

void auRnView::GetProjection(auRnView* self, BOOL* orthographic, REAL* viewDistance) {
  const Camera* cam = self->GetMdCamera();
  *orthographic = cam ? cam->attributes.orthographic : FALSE;
  *viewDistance = cam ? cam->attributes.viewDistance : 0;
}

REAL auRnView::GetViewAngle(auRnView* self) {
  const Camera* cam = self->GetMdCamera();
  if (!cam || cam->attributes.orthographic) return 0;
  const REAL larger = static_cast<REAL>(std::max(cam->attributes.size[0], cam->attributes.size[1]));
  // The inverse of SetViewAngle: the factor turns radians into degrees and doubles the half angle.
  // A larger side of 800 at distance 400 gives atan2(400, 400), about 0.785, and so 90 degrees.
  return std::atan2(larger * 0.5f, cam->attributes.viewDistance) * 114.59156f;
}

void auRnView::PointAt(auRnView* self, auGeometry* target) {
  if (!target) return;
  fxMat4 world, targetWorld, turned;
  self->GeoOps()->GetWorldMatrix(self, &world);
  target->GeoOps()->GetWorldMatrix(target, &targetWorld);
  // The target contributes its world position alone; its turn and scale have no effect on where
  // the view ends up pointing.
  const fxVect3 at = {targetWorld.mX, targetWorld.mY, targetWorld.mZ};
  fxMat4PointAtVect3(world, nullptr, at, turned);
  self->GeoOps()->SetWorldMatrix(self, &turned);
}

void auRnView::SetYon(auRnView* self, REAL yon) {
  Camera* cam = self->GetMdCamera();
  if (!cam) return;
  // Yon is kept at least 1 beyond hither by moving yon, not hither. With hither at -700, asking
  // for -900 stores -699.
  if (cam->attributes.hither + 1.0f > yon) yon = cam->attributes.hither + 1.0f;
  cam->attributes.yon = yon;
  self->GeoOps()->ComputeBounds(self);
  rn_view::Update(self, rn_view::kUpdateView);
}

void auRnView::SetHither(auRnView* self, REAL hither) {
  Camera* cam = self->GetMdCamera();
  if (!cam) return;
  const mdCameraSettings& s = cam->attributes;
  // The upper limit is applied first and the lower one last, so the lower one wins if they
  // conflict; a SetYon call afterwards then pushes yon out again. With distance 800 the floor is
  // -799.2, which keeps the view distance plus hither above zero (0.8 here).
  if (hither > s.yon - 1.0f) hither = s.yon - 1.0f;
  if (hither < -0.999f * s.viewDistance) hither = -s.viewDistance * 0.999f;
  cam->attributes.hither = hither;
  self->GeoOps()->ComputeBounds(self);
  rn_view::Update(self, rn_view::kUpdateView);
}

void auRnView::SetBackColor(auRnView* self, const ctColor* color) {
  self->backColor = *color;
  rn_view::Update(self, rn_view::kUpdateRedraw);
}

INT32 auRnView::GetViewOrientation(auRnView* self) {
  fxMat4 world;
  self->GeoOps()->GetWorldMatrix(self, &world);
  // Scale and position must not affect the comparison, so the axis rows are brought to unit length
  // and the translation is cleared, leaving just the rotation.
  for (INT32 row = 0; row < 3; ++row) fxVect3Normalize(world.Row(row), world.Row(row));
  world.mX = world.mY = world.mZ = 0;
  // The entries match orientations by index, and turns[1] stays the identity because that is the
  // front view. A turn of -90 degrees about X has no entry, so it answers oriNone.
  fxMat4 turns[5] = {fxIdentityMat4, fxIdentityMat4, fxIdentityMat4, fxIdentityMat4, fxIdentityMat4};
  fxMat4RotateX(turns[0], 90.0f);
  fxMat4RotateY(turns[2], 90.0f);
  fxMat4RotateY(turns[3], -90.0f);
  fxMat4RotateY(turns[4], 180.0f);
  const INT32 orientations[5] = {oriPlan, oriFront, oriRight, oriLeft, oriBack};
  for (INT32 i = 0; i < 5; ++i)
    if (fxMat4Near(0.1f, 1.0f, world, turns[i])) return orientations[i];
  return oriNone;
}

const dgRnViewMethods* dgRnView::Methods() {
  static const dgRnViewMethods* table = [] {
    dgRnViewMethods t{};
    static_cast<auRnViewMethods&>(t) = *auRnView::Methods();
    t.Copy = Copy;
    t.HandleMessage = HandleMessage;
    t.Bind = Bind;
    t.MakeViewer = MakeViewer;
    t.UIMarkChange = [](auObject*) {};
    t.UITransformMemoPart = UITransformMemoPart;
    t.UniqueName = UniqueName;
    t.UIHSetGeomPreset = UIHSetGeomPreset;
    t.UISetMaterial = UISetMaterial;
    t.RenderView = RenderView;
    t.GetForePort = GetForePort;
    return MakeStaticTable(t);
  }();
  return table;
}

spHandle* dgRnView::Copy(spHandle* self, CopyArgs* args) {
  // The copying is done by the geometry unit; the copy then gets a name of its own through its
  // table. A failed copy is passed on as null.
  spHandle* made = auGeometry::Methods()->Copy(self, args);
  if (made) {
    auto* copy = static_cast<auObject*>(made);
    copy->UnitOps()->UniqueName(copy);
  }
  return made;
}

INT32 dgRnView::UITransformMemoPart(auObject* self, INT32 subType, INT32 subPart) {
  // For the whole object the current relative matrix is given to SetApplyMat and the parent
  // group's bounds are updated; other parts take the geometry unit's way.
  if (subType != kPartObject) return auGeometry::Methods()->UITransformMemoPart(self, subType, subPart);
  auto* view = static_cast<auRnView*>(self);
  fxMat4 rel;
  view->GeoOps()->GetRelMatrix(view, &rel);
  view->SetApplyMat(&rel);
  view->GeoOps()->UpdateParentGroupBounds(view);
  return 0;
}

void dgRnView::UniqueName(auObject* self) {
  const bool camera = IsKindNamed(self->GetClass(), "dgRnCamera");
  CHAR name[kIdentSize];
  // Views and cameras take their number from the same call, and just the word in front differs: a
  // count of 4 gives "Camera4" or "View4".
  std::snprintf(name, sizeof name, "%s%d", camera ? "Camera" : "View", auNextViewNameCount());
  self->Ops()->SetName(self, name);
}

const dgRnCameraMethods* dgRnCamera::Methods() {
  static const dgRnCameraMethods* table = [] {
    // This starts from the view's table, with the camera's one added slot empty until
    // UIMakeViewCube is set below.
    dgRnCameraMethods t{*dgRnView::Methods(), nullptr};
    t.Init = Init;
    // These slots go back to the geometry unit's routines, undoing what dgRnView had put there. As
    // a result, copying a camera does not run dgRnView::Copy and its renaming.
    t.Copy = auGeometry::Methods()->Copy;
    t.Bind = auGeometry::Methods()->Bind;
    t.UIMarkChange = auGeometry::Methods()->UIMarkChange;
    t.UIHSetGeomPreset = auGeometry::Methods()->UIHSetGeomPreset;
    t.UITransformMemoPart = UITransformMemoPart;
    t.UITransformPart = UITransformPart;
    t.Find = Find;
    t.RenderSelectPart = RenderSelectPart;
    t.ConvertFromView = ConvertFromView;
    t.ConvertToView = ConvertToView;
    t.GetViewMatrix = GetViewMatrix;
    t.SetSize = SetSize;
    t.SetProjection = SetProjection;
    t.UIMakeViewCube = UIMakeViewCube;
    return MakeStaticTable(t);
  }();
  return table;
}

// The class runs the view's Init before this one; a camera takes none of
// its style and background.
void dgRnCamera::Init(spHandle* self) {
  auto* cam = static_cast<dgRnCamera*>(self);
  cam->viewStyle = 0;
  cam->backColor = ctColor{0, 0, 0, 0};
  cam->SetObjFlags(cam->GetObjFlags() | mdOBJ_SHOWVERTS);
  // The order matters: the distance sets the floor for hither (-799.2 at 800), and yon has to be
  // far out before hither is placed, or -700 could be clamped. ConvertFromView reads the view
  // distance, so it follows SetProjection.
  cam->ViewOps()->SetProjection(cam, FALSE, 800.0f);
  cam->ViewOps()->SetYon(cam, 2600.0f);
  cam->ViewOps()->SetHither(cam, -700.0f);
  cam->ViewOps()->ConvertFromView(cam);
}

void dgRnCamera::ConvertFromView(auRnView* self) {
  // The whole view distance is used as the step, so what lay at local z 0 before lies at z =
  // distance afterwards, 800 for a new camera. GetViewMatrix takes the same amount off again.
  rn_view::MoveAlongViewAxis(self, rn_view::ViewDistanceOf(self));
}

void dgRnCamera::ConvertToView(auRnView* self) {
  rn_view::MoveAlongViewAxis(self, -rn_view::ViewDistanceOf(self));
}

void dgRnCamera::Find(auObject* self, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect) {
  auto* cam = static_cast<dgRnCamera*>(self);
  const BOOL pointFind = findHow == FIND_SUBPART_BY_BOUND || findHow == FIND_SUBPART_BY_2D_POINT;
  Camera* engine = cam->GetMdCamera();
  auto* rec = static_cast<auFindRecord*>(findData);
  // The camera's own picking applies to a camera in sub-edit with a point search and complete
  // arguments. Everything else goes to the geometry unit's Find.
  if (cam->editLevel != geoSubEdit || !pointFind || !rec || !findInfo || !theSelect || !engine) {
    auGeometry::Methods()->Find(self, findHow, findData, findInfo, theSelect);
    return;
  }
  rnRender* render = rec->render;
  if (theSelect->entry.kind != kPartVertex || !render) return;
  mdCameraGeom geom;
  engine->Ops()->GetCameraGeom(engine, &geom);
  fxMat4 world, toView;
  cam->GeoOps()->GetWorldMatrix(cam, &world);
  fxMat4Mul(world, rec->viewMat, toView);
  // Index 0 is the hither point and 1 the yon point; UITransformMemoPart, UITransformPart and
  // RenderSelectPart use the same numbering for subPart.
  const REAL* points[2] = {geom.hitherPoint, geom.yonPoint};
  INT32 count = 0;
  frSelect* last = theSelect;
  for (INT32 index = 0; index < 2; ++index) {
    fxVect3 p;
    REAL screen[3];
    fxVect3Transform(toView, points[index], p);
    if (!render->Ops()->ProjectPoint(render, 3, 0, p, screen) || !PointInRectF(screen, rec->rect)) continue;
    const SelectKey entry{cam, kPartVertex, index, 0, 0};
    if (findHow == FIND_SUBPART_BY_2D_POINT) {
      // In a 2D search the smaller depth wins, and on a tie the earlier point stays. The best
      // depth lives in the record, so a candidate already noted there has to be beaten too.
      if (!(screen[2] < rec->bestDepth)) continue;
      rec->bestDepth = screen[2];
      theSelect->SetEntry(entry);
    } else if (count == 0 && theSelect->entry.index == -1) {
      theSelect->SetEntry(entry);
    } else {
      last = new frSelect(last);
      last->SetEntry(entry);
    }
    ++count;
  }
  // On a miss findInfo is left as the caller set it.
  if (count > 0) *findInfo = 1;
}

void dgRnCamera::RenderSelectPart(auObject* self, INT32 subType, INT32 subPart, XformRec* xform) {
  auto* cam = static_cast<dgRnCamera*>(self);
  Camera* engine = cam->GetMdCamera();
  auto* render = xform ? static_cast<rnRender*>(xform->xformRef.get()) : nullptr;
  if (!engine || !render || !xform->xformWhere) return;
  fxMat4 world, m;
  cam->GeoOps()->GetWorldMatrix(cam, &world);
  fxMat4Mul(world, *static_cast<const fxMat4*>(xform->xformWhere.get()), m);
  // The axes are drawn after the render pass and just when the renderer's axis flag is on. The
  // rows are normalised so that scale in the combined matrix does not change the length of the
  // axes.
  if (subType == kPartObject || subType == kPartCenter) {
    if (xform->xformInfo != infoXForm_PostRender || !render->Ops()->GetRenderFlag(render, rlFlags_SHOW_AXIS))
      return;
    for (INT32 row = 0; row < 3; ++row) fxVect3Normalize(m.Row(row), m.Row(row));
    render->Ops()->RenderAxis(render, &m);
    return;
  }
  if (subType != kPartVertex || xform->xformInfo != infoXForm_PreRender || (subPart != 0 && subPart != 1))
    return;
  mdCameraGeom geom;
  engine->Ops()->GetCameraGeom(engine, &geom);
  fxVect3 p;
  fxVect3Transform(m, subPart == 0 ? geom.hitherPoint : geom.yonPoint, p);
  // The object id is set around the vertex and put back to 0, so drawing that follows is not
  // marked with this camera.
  render->Ops()->SetObjectInfo(render, static_cast<INT16>(cam->GetObjId()));
  render->Ops()->RenderSelectVert(render, p);
  render->Ops()->SetObjectInfo(render, 0);
}

INT32 dgRnCamera::UITransformMemoPart(auObject* self, INT32 subType, INT32 subPart) {
  if (subType != kPartVertex) return auGeometry::Methods()->UITransformMemoPart(self, subType, subPart);
  if (subPart != 0 && subPart != 1) return 0;
  auto* cam = static_cast<auRnView*>(self);
  // The recorder's hook may be missing, in which case no old plane value is noted, but the camera
  // is still marked dirty. The value passed is the one before the drag.
  if (auto memo = FrameEditRecorder().CameraClipPlaneMemo)
    memo(cam, subPart, subPart == 0 ? cam->GetHither() : cam->GetYon());
  cam->Ops()->SetDirtyFlag(cam, TRUE);
  return 0;
}

void dgRnCamera::UITransformPart(auObject* self, INT32 subType, INT32 subPart, XformRec* xform) {
  if (subType != kPartVertex || !xform || xform->xformHow == howXForm_DOFInc) {
    auGeometry::Methods()->UITransformPart(self, subType, subPart, xform);
    return;
  }
  if (xform->xformHow != howXForm_Matrix4 || !xform->xformWhere || (subPart != 0 && subPart != 1)) return;
  auto* cam = static_cast<auRnView*>(self);
  const REAL viewDistance = rn_view::ViewDistanceOf(cam);
  // In the camera's own space a plane lies at view distance plus its setting. With distance 800
  // and hither -700 the point is at z = 100; if the matrix moves it 50 along the camera's z, it
  // comes back at 150 and hither becomes -650. Sideways movement is dropped, as only local[2] is
  // used.
  const fxVect3 plane = {0, 0, viewDistance + (subPart == 0 ? cam->GetHither() : cam->GetYon())};
  fxVect3 world, moved, local;
  cam->GeoOps()->XFormToWorld(cam, &plane, &world);
  fxVect3Transform(*static_cast<const fxMat4*>(xform->xformWhere.get()), world, moved);
  cam->GeoOps()->XFormFromWorld(cam, &moved, &local);
  if (subPart == 0)
    cam->ViewOps()->SetHither(cam, local[2] - viewDistance);
  else
    cam->ViewOps()->SetYon(cam, local[2] - viewDistance);
  rn_view::Update(cam, rn_view::kUpdateRedraw);
}

void dgRnCamera::GetViewMatrix(auRnView* self, fxMat4* mat) {
  fxMat4 world;
  self->GeoOps()->GetWorldMatrix(self, &world);
  if (Geometry* g = self->GetMdGeom()) {
    auto negateRow = [&world](INT32 row) {
      for (INT32 i = 0; i < 3; ++i) world.Row(row)[i] = -world.Row(row)[i];
    };
    if (g->GetGeomFlag(mdGEOM_CAMERA_NEGX)) negateRow(0);
    if (g->GetGeomFlag(mdGEOM_CAMERA_NEGY)) negateRow(1);
    // A mirrored z is made with a half turn about Y followed by negating row 0, unlike the plain
    // view, which negates row 2. The x and y flags are handled before it.
    if (g->GetGeomFlag(mdGEOM_CAMERA_NEGZ)) {
      fxMat4RotateY(world, 180.0f);
      negateRow(0);
    }
  }
  fxMat4Invert(world, *mat);
  const Camera* cam = self->GetMdCamera();
  // The shift follows the inversion, so it acts along the view's z. At distance 800 a hither plane
  // at local z 100 ends up at -700, which is the value stored in the attributes.
  const fxVect3 back = {0, 0, cam ? -cam->attributes.viewDistance : 0};
  fxMat4PostTranslate(*mat, back);
}

void dgRnCamera::SetSize(auRnView* self, const INT32* size) {
  Camera* cam = self->GetMdCamera();
  if (!cam) return;
  // A redraw goes out while the camera still has its old size, and another after the new values
  // are in place.
  rn_view::Update(self, rn_view::kUpdateRedraw);
  mdCameraSettings& s = cam->attributes;
  if (!s.orthographic && s.size[0] > 0 && size[0] > 0) {
    // The distances from the camera's origin to the planes are kept while the view distance
    // follows the width. From width 400 to 800 with distance 800, hither -700 and yon 2600: the
    // sums are 100 and 3400, the distance becomes 1600, and the planes become -1500 and 1800. The
    // sums must be taken before the distance changes.
    const REAL dHither = s.viewDistance + s.hither;
    const REAL dYon = s.viewDistance + s.yon;
    s.viewDistance = s.viewDistance * static_cast<REAL>(size[0]) / static_cast<REAL>(s.size[0]);
    s.hither = dHither - s.viewDistance;
    s.yon = dYon - s.viewDistance;
  }
  s.size[0] = size[0];
  s.size[1] = size[1];
  // The stored planes go through the setters so that they are clamped against the new distance and
  // the bounds are recomputed. Unlike the view's SetSize, the relative matrix is not scaled.
  self->ViewOps()->SetHither(self, s.hither);
  self->ViewOps()->SetYon(self, s.yon);
  self->Ops()->SetDirtyFlag(self, TRUE);
  rn_view::Update(self, rn_view::kUpdateView);
  rn_view::Update(self, rn_view::kUpdateRedraw);
}

void dgRnCamera::SetProjection(auRnView* self, BOOL orthographic, REAL viewDistance) {
  rn_view::Update(self, rn_view::kUpdateRedraw);
  // The view's function is called directly, since going through the table would lead back here.
  // The redraws around it cover the camera before and after the change.
  auRnView::SetProjection(self, orthographic, viewDistance);
  rn_view::Update(self, rn_view::kUpdateRedraw);
}

const auGeometryMethods* auGround::Methods() {
  static const auGeometryMethods* table = [] {
    auGeometryMethods t = *auGeometry::Methods();
    t.Init = Init;
    return MakeStaticTable(t);
  }();
  return table;
}

// Answers null both when no engine object is attached and when the attached one is not a Ground.
Ground* auGround::GetMdGround() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(GroundClass()) ? static_cast<Ground*>(engine) : nullptr;
}

void auGround::Init(spHandle* self) {
  auto* ground = static_cast<auGround*>(self);
  // A ground starts out locked against editing; its other behaviour is the geometry unit's, as
  // Init is the one entry its table replaces.
  ground->GeoOps()->SetEditLevel(ground, geoLocked);
}

spClass* auRnViewClass() {
  static spClass* cls =
      auClass::Create(auRnView::Methods(), "auRnView", "auGeometry", "Camera", sizeof(auRnView));
  return cls;
}

spClass* dgRnViewClass() {
  static spClass* cls =
      auClass::Create(dgRnView::Methods(), "dgRnView", "auRnView", "Camera", sizeof(dgRnView));
  return cls;
}

// The descriptor is built on the first call and the same one is answered from then on. The parent
// is given by name, and all three view units edit an engine Camera.
spClass* dgRnCameraClass() {
  static spClass* cls =
      auClass::Create(dgRnCamera::Methods(), "dgRnCamera", "dgRnView", "Camera", sizeof(dgRnCamera));
  return cls;
}

spClass* auGroundClass() {
  static spClass* cls =
      auClass::Create(auGround::Methods(), "auGround", "auGeometry", "Ground", sizeof(auGround));
  return cls;
}

// A picture chosen through the host's file dialog becomes a new sprite
// under the view: made without a parent, named uniquely, its picture loaded,
// then put under the view by an undoable insertion in one undo group.
void auRnView::UINewSprite(auRnView* self) {
  CHAR path[260] = "";
  // Cancelling the dialog returns before a unit is made or an undo group is opened.
  if (!GetDigiAccess().ChoosePictureFile("Choose a bitmap file", path)) return;
  auObject* unit =
      auClassOps::NewUnit(static_cast<auClass*>(auSpriteClass()), nullptr, PoolOf(self), nullptr);
  if (!unit) return;
  auto* sprite = static_cast<auSprite*>(unit);
  sprite->Ops()->ForceUniqueName(sprite);
  sprite->SpriteOps()->LoadTexture(sprite, path);
  frEditGroup group(frObject::EditHistoryOf(self));
  // The view is the parent, and no sibling is named to insert the sprite before.
  const attachInfo under{self, nullptr};
  FrameEditRecorder().Attach(sprite, &under);
}

// The old box goes (message 1 on the whole object) and the new one comes in
// before the camera's first child, in one undo group. The box is made
// without a parent, sized, named and styled, then inserted; the insertion
// is what the undo history keeps.
void dgRnCamera::UIMakeViewCube(dgRnCamera* self) {
  CHAR name[kIdentSize] = "";
  self->Ops()->GetName(self, name);
  // The room left is counted without the terminator, so a long name cuts the suffix short instead
  // of overrunning the buffer. "Camera4" becomes "Camera4Bounds", and the same text is used to
  // find the old box, so renaming the camera makes its earlier box go unnoticed.
  std::strncat(name, "Bounds", sizeof name - std::strlen(name) - 1);
  // The group is opened before the old box is removed, so that removal and insertion are undone
  // together.
  frEditGroup group(frObject::EditHistoryOf(self));
  if (frObject* old = self->Ops()->FindTypeByName(self, name, nullptr, self))
    old->Ops()->HandleMessage(old, auMsgRemove, kPartObject, kPartWhole, nullptr);

  INT32 size[2] = {0, 0};
  self->ViewOps()->GetViewSize(self, size);
  BOOL orthographic = FALSE;
  REAL viewDistance = 0;
  self->ViewOps()->GetProjection(self, &orthographic, &viewDistance);
  // The box reaches a third of the view's size to either side, and its half depth is the mean of
  // the other two. A 640 by 480 view gives a = 213, b = 160 and c = 186.5.
  const INT32 a = size[0] / 3, b = size[1] / 3;
  const REAL c = static_cast<REAL>(a + b) * 0.5f;
  const fxCubeBounds cube{static_cast<REAL>(-a), static_cast<REAL>(-b), -c,
                          static_cast<REAL>(a),  static_cast<REAL>(b),  c};
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auBBoxClass()), nullptr, PoolOf(self), nullptr);
  if (!unit) return;
  auto* box = static_cast<auBBox*>(unit);
  box->BBoxOps()->SetBounds(box, &cube);
  box->Ops()->SetName(box, name);
  const attachInfo first{self, self->Ops()->GetDownObj(self)};
  FrameEditRecorder().Attach(box, &first);

  const ctColor purple{128, 0, 128, 0};
  UINT32 color;
  // SetColor takes the colour packed in a UINT32, so the bytes of the ctColor are copied over as
  // they lie in memory.
  std::memcpy(&color, &purple, sizeof color);
  box->GeoOps()->SetColor(box, color);
  box->GeoOps()->SetRenderStyle(box, mdMAT_WIREFRAME);
  box->PolyOps()->SetCull(box, -1);
  box->GeoOps()->SetEditLevel(box, geoObjectEdit);
  fxMat4 ahead = fxIdentityMat4;
  // The box is centred at the view distance on the camera's z axis, the depth that GetViewMatrix
  // maps to 0. The matrix is relative to the camera because the box is its child.
  ahead.mZ = viewDistance;
  box->GeoOps()->SetRelMatrix(box, &ahead);
  box->Ops()->SendUpdate(box, 3, 0);
}
