// The camera and view units' undo commands.
#include "authoring/undo/CameraCommands.h"

#include <utility>

// Both commands trade held camera state with the unit's, so one Apply serves undo and redo, and
// both do nothing without an engine camera. The clip plane goes through the view's setters, while
// the settings are swapped directly in the camera. The two functions at the end wrap a new command
// and hand it to frObject, one as a memo, the other as an edit.
CameraClipPlaneCommand::CameraClipPlaneCommand(auRnView* unit, INT32 plane, REAL distance)
    : unit_(unit), poolRef_(unit), plane_(plane), distance_(distance) {}

void CameraClipPlaneCommand::Apply() {
  auRnView* unit = unit_;
  if (!unit || !unit->GetMdCamera()) return;
  unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
  // Read before the setter runs, since this distance becomes the way back.
  const REAL former = plane_ == 0 ? unit->GetHither() : unit->GetYon();
  if (plane_ == 0)
    unit->ViewOps()->SetHither(unit, distance_);
  else
    unit->ViewOps()->SetYon(unit, distance_);
  distance_ = former;
  unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
  unit->Ops()->SetDirtyFlag(unit, TRUE);
}

CameraSettingsCommand::CameraSettingsCommand(auRnView* unit, const mdCameraSettings& attributes,
                                             const mdLightModelAttributes& lightModel)
    : unit_(unit), poolRef_(unit), attributes_(attributes), lightModel_(lightModel) {}

void CameraSettingsCommand::Apply() {
  auRnView* unit = unit_;
  Camera* camera = unit ? unit->GetMdCamera() : nullptr;
  if (!camera) return;
  std::swap(camera->attributes, attributes_);
  std::swap(camera->lightModel, lightModel_);
  // The swap bypasses the unit's own setters, so the bounds are recomputed here, before the
  // updates go out.
  unit->GeoOps()->ComputeBounds(unit);
  unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
  unit->Ops()->SendUpdate(unit, frUpdDirtyChanged, 0);
  unit->Ops()->SetDirtyFlag(unit, TRUE);
}

void RecordCameraClipPlaneMemo(auRnView* unit, INT32 plane, REAL distance) {
  frObject::RecordMemo(unit, UndoCommandPtr(new CameraClipPlaneCommand(unit, plane, distance)));
}

// Both records are copied into the command, so neither pointer may be null, and the caller's
// records need not outlive the call.
void ApplyCameraSettings(auRnView* unit, const mdCameraSettings* attributes,
                         const mdLightModelAttributes* lightModel) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new CameraSettingsCommand(unit, *attributes, *lightModel)));
}
