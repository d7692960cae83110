// FollowCam: the camera that aims at a named geometry.
#include "core/scene/characters/FollowCam.h"

#include <cmath>

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4Interp.h"
#include "core/math/fxMat4PointAt.h"
#include "core/render/cvRender.h"
#include "core/render/rnRender.h"
#include "core/scene/characters/JointLimits.h"
#include "core/scene/geometry/NamedTarget.h"

namespace {

// interpSpeed is kept within these; outside them it becomes the default.
constexpr REAL kFollowCamMinSpeed = 0.00001f;
constexpr REAL kFollowCamDefaultSpeed = 0.8f;
// An aim that turns less and moves less than these changes nothing.
constexpr REAL kFollowCamNearAngle = 0.00001f;
constexpr REAL kFollowCamNearDistance = 0.5f;

fxVect3 g_followCamAim = {0.0f, 0.0f, 0.0f};

cvRender* FollowCamView(FollowCam* cam) {
  spInstance* host = spHandle::GetSpInstance(cam);
  return host ? host->GetView() : nullptr;
}

// Lets go of the camera's field for the span of a block copy, so that the
// copy never carries a reference it does not hold; put back on every path.
class FollowCamTargetAside {
 public:
  explicit FollowCamTargetAside(FollowCam* cam) : cam_(cam), held_(cam->targetObj) {
    cam->targetObj = nullptr;
  }
  ~FollowCamTargetAside() { cam_->targetObj = held_; }
  FollowCamTargetAside(const FollowCamTargetAside&) = delete;
  FollowCamTargetAside& operator=(const FollowCamTargetAside&) = delete;

 private:
  FollowCam* cam_;
  Geometry* held_;
};

}  // namespace

REAL* FollowCamAim() { return g_followCamAim; }

void FollowCam::Init(spHandle* self) { static_cast<FollowCam*>(self)->interpSpeed = 1.0f; }

void FollowCam::Dispose(spHandle* self) { NamedTargetDrop(static_cast<FollowCam*>(self)->targetObj); }

spHandle* FollowCam::Copy(spHandle* self, CopyArgs* args) {
  FollowCamTargetAside aside(static_cast<FollowCam*>(self));
  return CameraEx::Methods()->Copy(self, args);
}

void FollowCam::OnAttach(Object* self) {
  auto* cam = static_cast<FollowCam*>(self);
  if (!(cam->interpSpeed >= kFollowCamMinSpeed && cam->interpSpeed <= 1.0f))
    cam->interpSpeed = kFollowCamDefaultSpeed;
  NamedTargetDrop(cam->targetObj);
  if (cvRender* view = FollowCamView(cam)) view->Ops()->SetUpdateMode(view, FALSE);
  CameraEx::OnAttach(self);
}

void FollowCam::OnDetach(Object* self) {
  NamedTargetDrop(static_cast<FollowCam*>(self)->targetObj);
  CameraEx::Methods()->OnDetach(self);
}

BOOL FollowCam::OnUpdate(Object* self) {
  auto* cam = static_cast<FollowCam*>(self);
  cvRender* view = FollowCamView(cam);
  rnRender* device = view ? view->render.get() : nullptr;
  const BOOL mode = device ? device->Ops()->GetUpdateMode(device) : FALSE;
  CameraEx::Methods()->OnUpdate(self);

  Geometry* target = NamedTargetKept(cam, cam->targetObj);
  if (!target) {
    CHAR text[kNamedTargetText + 1];
    if (!NamedTargetText(cam, cam->target, text)) return TRUE;
    target = NamedTargetFind(cam, text);
    if (!target || target == cam) return TRUE;
    NamedTargetHold(cam->targetObj, target);
  }

  // The target's matrix in the coordinates the camera's relMat is in: its
  // parent's, or the world's when the camera has none.
  fxMat4 abs;
  GeometryOpsOf(target)->GetAbsMat(target, &abs);
  fxMat4 local = abs;
  if (Object* parent = cam->hParent; parent && IsGeometry(parent)) {
    auto* p = static_cast<Geometry*>(parent);
    GeometryOpsOf(p)->WorldToObjRelative(p, &abs, &local);
  }
  const REAL s = cam->interpSpeed;
  fxVect3 aim;
  for (INT32 i = 0; i < 3; ++i) aim[i] = (1.0f - s) * g_followCamAim[i] + s * local.Row(3)[i];
  // A point that is no number would stay in the shared aim for good, and a
  // matrix that is none would be saved with the camera: both are refused.
  if (!std::isfinite(aim[0]) || !std::isfinite(aim[1]) || !std::isfinite(aim[2])) return TRUE;
  for (INT32 i = 0; i < 3; ++i) g_followCamAim[i] = aim[i];

  const fxVect3 up = {0.0f, 1.0f, 0.0f};
  fxMat4 m;
  fxMat4PointAtVect3(cam->relMat, up, g_followCamAim, m);
  if (!JointMatrixFinite(m)) return TRUE;
  if (mode) {
    if (fxMat4Near(kFollowCamNearAngle, kFollowCamNearDistance, cam->relMat, m)) return TRUE;
    const INT32 everything[4] = {0, 0, 20000, 20000};
    device->Ops()->InvalRect(device, everything);
  }
  cam->Ops()->SetRelMat(cam, &m);
  return TRUE;
}

const CameraMethods* FollowCam::Methods() {
  static const CameraMethods* table = [] {
    CameraMethods t = *CameraEx::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.OnAttach = OnAttach;
    t.OnDetach = OnDetach;
    t.OnUpdate = OnUpdate;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* FollowCamClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(FollowCam::Methods()), "FollowCam", "CameraEx",
                               sizeof(FollowCam), &CLSID_FollowCam);
    return self;
  }();
  return cls;
}
