// Camera's class: its descriptor and method table, its settings and view
// volume, the light maps it has the render device recompute, its wire
// frustum in the authoring views, and its mark rule for web and stream
// saves.
#include "core/scene/world/Camera.h"

#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/scene/meshes/Material.h"

namespace {

// Every clip bit: the answer of a geometry that is never culled.
constexpr INT32 kCameraClipAll = 0xFFF;

// Whether an authoring unit is a view camera of the authoring tool. The unit
// classes come with the authoring subsystem, so the class is found by its
// registered name.
bool CameraUnitIsViewCamera(spHandle* unit) {
  if (!unit) return false;
  spInstance* host = spHandle::GetSpInstance(unit);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* viewCamera = classes ? classes->Ops()->FindClassByName(classes, "dgRnCamera") : nullptr;
  return viewCamera && unit->IsA(viewCamera);
}

// The camera's material when it is one with the material's operations.
Material* CameraLightMaterial(Camera* self) {
  Material* material = GeometryOpsOf(self)->GetMaterial(self);
  if (!material) return nullptr;
  UINT32 slots = 0;
  if (!MethodTableSlots(material->vtbl.get(), &slots) || slots < static_cast<UINT32>(methNumMaterial))
    return nullptr;
  return material;
}

void CameraSetRect(REAL* rect, REAL halfWidth, REAL halfHeight, REAL z) {
  const REAL corners[4][2] = {
      {-halfWidth, halfHeight}, {halfWidth, halfHeight}, {halfWidth, -halfHeight}, {-halfWidth, -halfHeight}};
  for (INT32 i = 0; i < 4; ++i) {
    rect[3 * i] = corners[i][0];
    rect[3 * i + 1] = corners[i][1];
    rect[3 * i + 2] = z;
  }
}

}  // namespace

void Camera::Init(spHandle* self) {
  auto* c = static_cast<Camera*>(self);
  c->attributes.viewDistance = 1000.0f;
  c->attributes.hither = -2000.0f;
  c->attributes.yon = 2000.0f;
  c->attributes.orthographic = FALSE;
  c->attributes.size[0] = 320;
  c->attributes.size[1] = 240;
}

// A camera that is not a view camera stays out of web and stream packages:
// it marks nothing it points at. Blocks are kept only through the pointers
// marked to them, so its next sibling, which nothing else points at, would
// be dropped with it: that one pointer is still marked.
void Camera::Mark(spHandle* self, MarkArgs* args) {
  auto* c = static_cast<Camera*>(self);
  if (args && (args->type == mtMarkWeb || args->type == mtMarkStream) &&
      !CameraUnitIsViewCamera(c->itsAuObj)) {
    if (Object* next = c->hNext) BlockHeader(next)->flags |= mmfMarked;
    return;
  }
  Object::Mark(self, args);
}

INT32 Camera::Clip(Geometry*, RenderArgs*) { return kCameraClipAll; }

void Camera::Render(Geometry* self, RenderArgs* args) {
  self->ResetFlag(mdOBJ_FACING);
  Geometry::Render(self, args);
}

spObjRef* Camera::GetMaterialRef(Geometry* self) { return &static_cast<Camera*>(self)->hMaterial; }

void Camera::GetCameraGeom(Camera* self, mdCameraGeom* theGeom) {
  if (!theGeom) return;
  const mdCameraSettings& s = self->attributes;
  const REAL a = s.hither + s.viewDistance;
  const REAL b = s.yon + s.viewDistance;
  const REAL halfWidth = static_cast<REAL>(s.size[0] / 2);  // integer halves
  const REAL halfHeight = static_cast<REAL>(s.size[1] / 2);
  if (s.orthographic) {
    CameraSetRect(theGeom->hitherRect, halfWidth, halfHeight, a);
    CameraSetRect(theGeom->yonRect, halfWidth, halfHeight, b);
  } else {
    const REAL f = halfWidth / s.viewDistance;
    const REAL g = halfHeight / s.viewDistance;
    CameraSetRect(theGeom->hitherRect, a * f, a * g, a);
    CameraSetRect(theGeom->yonRect, b * f, b * g, b);
  }
  theGeom->hitherPoint[0] = 0;
  theGeom->hitherPoint[1] = 0;
  theGeom->hitherPoint[2] = a;
  theGeom->yonPoint[0] = 0;
  theGeom->yonPoint[1] = 0;
  theGeom->yonPoint[2] = b;
}

void Camera::UpdateLightMaps(Camera* self, rnRender* renderH) {
  if (!renderH) return;
  if (!self->patchCamera && self->GetFlag(mdOBJ_INITED)) return;
  self->SetFlag(mdOBJ_INITED);
  Material* material = CameraLightMaterial(self);
  if (!material) return;
  const MaterialMethods* mops = material->Ops();
  static const fxVect3 kOrigin = {0, 0, 0};
  const INT32 n = mops->GetNumMaps(material);
  for (INT32 i = 0; i < n; ++i) {
    rnTexMap* map = mops->GetRenderMap(material, i, renderH);
    mdMaterialAttrs attrs;
    mops->GetNthAttr(material, i, &attrs);
    if (!(attrs.flags & maAutoUpdate)) continue;
    renderH->Ops()->LightUpdateMap(renderH, map, &attrs, kOrigin);
    mops->SetNthAttr(material, i, &attrs);
  }
}

void Camera::Display(Geometry* self, RenderArgs* args) {
  auto* c = static_cast<Camera*>(self);
  if (!args || !c->IsVisible() || !c->GetFlag(mdOBJ_SHOWVERTS)) return;
  rnRender* device = args->renderH;
  if (!device) return;
  const rnRenderMethods* ops = device->Ops();
  if (!ops->GetRenderFlag(device, rlFlags_SHOW_AXIS)) return;

  ctColor oldColor{};
  ops->SetLineColor(device, &c->wireColor, &oldColor);
  GeometryOpsOf(c)->ComputeAbsMat(c, args);
  fxMat4 m;
  fxMat4Mul(c->absMat, args->viewMat, m);  // camera to view space
  auto negateRow = [&m](INT32 r) {
    for (INT32 k = 0; k < 3; ++k) m.Row(r)[k] = -m.Row(r)[k];
  };
  if (c->GetGeomFlag(mdGEOM_CAMERA_NEGX)) negateRow(0);
  if (c->GetGeomFlag(mdGEOM_CAMERA_NEGY)) negateRow(1);
  // A half turn about Y negates the first and third rows; negating the
  // first row again leaves the third negated. Done exactly, without the
  // rounding of a rotation by 180 degrees.
  if (c->GetGeomFlag(mdGEOM_CAMERA_NEGZ)) negateRow(2);
  if (!args->lockObjectId) ops->SetObjectInfo(device, c->objectId);

  mdCameraGeom g{};
  c->Ops()->GetCameraGeom(c, &g);
  fxPointsTransform(m, g.hitherRect, g.hitherRect, 4);
  fxPointsTransform(m, g.yonRect, g.yonRect, 4);
  fxVect3Transform(m, g.hitherPoint, g.hitherPoint);
  fxVect3Transform(m, g.yonPoint, g.yonPoint);
  ops->RenderVert(device, g.hitherPoint);
  ops->RenderVert(device, g.yonPoint);

  auto line = [&](const REAL* from, const REAL* to) {
    rnLine l;
    for (INT32 k = 0; k < 3; ++k) {
      l.pt1[k] = from[k];
      l.pt2[k] = to[k];
    }
    ops->Render3Line(device, &l, &c->wireColor);
  };
  for (INT32 i = 0; i < 4; ++i) line(&g.hitherRect[3 * i], &g.hitherRect[3 * ((i + 1) % 4)]);
  for (INT32 i = 0; i < 4; ++i) line(&g.yonRect[3 * i], &g.yonRect[3 * ((i + 1) % 4)]);
  for (INT32 i = 0; i < 4; ++i) line(&g.hitherRect[3 * i], &g.yonRect[3 * i]);

  ops->RenderCenter(device, m.Row(3));
  ops->SetLineColor(device, &oldColor, nullptr);
}

const CameraMethods* Camera::Methods() {
  static const CameraMethods* table = [] {
    CameraMethods t{};
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.Init = Init;
    t.Mark = Mark;
    t.Clip = Clip;
    t.Render = Render;
    t.GetMaterialRef = GetMaterialRef;
    t.Display = Display;
    t.GetCameraGeom = GetCameraGeom;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* CameraClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227AD, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Camera::Methods()), "Camera", "Geometry",
                               sizeof(Camera), &kGuid);
    return self;
  }();
  return cls;
}
