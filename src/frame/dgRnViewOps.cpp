// The view window camera's operations beyond its naming, copying and drag
// memo (auRnView.cpp): the view window's messages, whose edits of the view's
// own camera are applied once and kept out of the undo history; its binding
// under a digitizer world model; its window; presets handed down to the
// views below it; and its material.
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/world/Camera.h"
#include "frame/auRnView.h"
#include "frame/auToolAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace dg_rn_view {

// The view window's messages that the view answers itself.
enum : INT32 {
  kMsgMemo = 2,
  kMsgMirror = 7,
  kMsgMaterial = 9,
  kMsgEditLevel = 18,
  kMsgPlacement = 27,
  kMsgConstraints = 44,
};

INT32 FirstWord(const void* data) { return data ? *static_cast<const INT32*>(data) : 0; }

// Whether the material can go on a view: the material unit crops its
// textures (CropTextures) and refuses when it cannot.
BOOL MaterialCropsTextures(auMaterial* material) { return material->MatOps()->CropTextures(material); }

}  // namespace dg_rn_view

INT32 dgRnView::HandleMessage(frObject* self, INT32 message, INT32 subType, INT32 subPart, void* data) {
  using namespace dg_rn_view;
  auto* view = static_cast<dgRnView*>(self);
  const frEditRecorder& recorder = FrameEditRecorder();
  const BOOL locked = view->editLevel == geoLocked;
  switch (message) {
    case kMsgMemo:
      if (!locked) view->UnitOps()->UITransformMemoPart(view, subType, subPart);
      return 0;
    case kMsgMirror:
      if (data && recorder.MirrorOnce) recorder.MirrorOnce(view, static_cast<const fxMat4*>(data));
      return 0;
    case kMsgMaterial:
      view->DgViewOps()->UISetMaterial(view, static_cast<auMaterial*>(data));
      return 0;
    case kMsgEditLevel:
      if (data && FirstWord(data) != view->editLevel && recorder.EditLevelOnce)
        recorder.EditLevelOnce(view, FirstWord(data));
      return 0;
    case kMsgPlacement:
      if (!locked && (subType == kPartObject || subType == kPartCenter) && data && recorder.RelMatrixOnce)
        recorder.RelMatrixOnce(view, static_cast<const fxMat4*>(data));
      return 0;
    case kMsgConstraints:
      if (data && recorder.ConstraintsOnce)
        recorder.ConstraintsOnce(view, static_cast<const geoConstraint*>(data));
      return 0;
    default:
      return auGeometry::Methods()->HandleMessage(self, message, subType, subPart, data);
  }
}

void dgRnView::Bind(frObject* self) {
  auGeometry::Methods()->Bind(self);
  frObject* up = self->Ops()->GetUpObj(self);
  if (!up || !IsKindNamed(up->GetClass(), "DigiModel")) return;
  // The engine camera lives in the unit's pool.
  if (Camera* camera = static_cast<dgRnView*>(self)->GetMdCamera()) auPoolAddTopLevel(camera);
}

void dgRnView::MakeViewer(frObject* self) {
  if (auto open = ToolAccess().OpenViewWindow) open(self);
}

void dgRnView::UIHSetGeomPreset(auGeometry* self, INT32 preset) {
  for (frObject* child = self->Ops()->GetDownObj(self); child;) {
    frObject* next = child->Ops()->GetRightObj(child);
    if (IsKindNamed(child->GetClass(), "dgRnView")) {
      auto* view = static_cast<dgRnView*>(child);
      view->GeoOps()->UIHSetGeomPreset(view, preset);
    }
    child = next;
  }
  uArray* presets = self->GetPresetArray();
  if (!presets || preset < 0 || preset >= presets->GetNumElements()) return;
  const fxMat4 rel = *static_cast<const fxMat4*>(uArray::GetElemPtr(presets, preset));
  if (auto once = FrameEditRecorder().RelMatrixOnce) once(self, &rel);
}

void dgRnView::UISetMaterial(dgRnView* self, auMaterial* material) {
  if (material == self->GeoOps()->GetMaterial(self)) return;
  if (material && !dg_rn_view::MaterialCropsTextures(material)) return;
  if (auto change = FrameEditRecorder().MaterialChange) change(self, material);
}
