// The undo commands of the camera and view units: a dragged clipping plane
// and the view window's camera settings. Each application exchanges the
// held state with the unit's, so applying again undoes and once more redoes.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "core/render/mdLightAttributes.h"
#include "core/scene/world/Camera.h"
#include "frame/auRnView.h"

// Holds the unit, which plane (0 hither, 1 yon) and a distance.
class CameraClipPlaneCommand : public UndoCommand {
 public:
  CameraClipPlaneCommand(auRnView* unit, INT32 plane, REAL distance);
  // Update 3; the held distance and the plane's are exchanged (SetHither
  // or SetYon, which keep the planes apart); update 3; the unit is made
  // dirty.
  void Apply() override;

 private:
  ptr32<auRnView> unit_;
  UndoPoolRef poolRef_;
  INT32 plane_;
  REAL distance_;
};

// Holds the unit and a copy of its engine camera's settings and light
// model.
class CameraSettingsCommand : public UndoCommand {
 public:
  CameraSettingsCommand(auRnView* unit, const mdCameraSettings& attributes,
                        const mdLightModelAttributes& lightModel);
  // Both records exchanged with the engine camera's; the unit recomputes
  // its bounds; update 3, update 7; the unit is made dirty.
  void Apply() override;

 private:
  ptr32<auRnView> unit_;
  UndoPoolRef poolRef_;
  mdCameraSettings attributes_;
  mdLightModelAttributes lightModel_;
};

// The frame's makers of the commands (frEditRecorder's entries): the clip
// plane's is recorded unapplied (the plane as it stands before a drag), the
// settings' is handed to frObject::ApplyEdit, which applies it once and
// records it.
void RecordCameraClipPlaneMemo(auRnView* unit, INT32 plane, REAL distance);
void ApplyCameraSettings(auRnView* unit, const mdCameraSettings* attributes,
                         const mdLightModelAttributes* lightModel);
