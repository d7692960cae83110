// Sets up a software device to draw a camera's view into a frame of
// width x height: the frame's size, the camera's projection, hither and
// yon, and no model links, axes or vertices shown. Callers add what their
// view needs beyond that (the light model, a background colour).
#pragma once

#include "core/render/rnRender.h"
#include "core/scene/world/Camera.h"

// Returns InitRender's result: 0 when the device took the frame's size;
// on any other the camera's settings are not applied.
inline UINT32 SetUpCameraSoftDevice(rnRender* device, INT32 width, INT32 height,
                                    const mdCameraSettings& camera) {
  const rnRenderMethods* ops = device->Ops();
  const INT32 bounds[4] = {0, 0, width, height};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = width;
  mode.size[1] = height;
  const UINT32 result = ops->InitRender(device, bounds, &mode);
  if (result != 0) return result;
  for (INT32 flag : {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS})
    ops->SetRenderFlag(device, flag, FALSE);
  ops->SetViewProject(device, camera.orthographic, camera.viewDistance);
  ops->SetViewHither(device, camera.hither);
  ops->SetViewYon(device, camera.yon);
  return 0;
}
