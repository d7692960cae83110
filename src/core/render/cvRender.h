// The render view as the scene sees it so far: the host's view record
// (376 bytes) with the two fields that the geometries' event dispatch reads
// and writes, the input focus and the mouse capture, behind the view's
// inline accessors. The render view's module lays out and runs the rest.
#pragma once

#include <cstddef>

#include "core/kernel/spHandle.h"

struct Geometry;

struct cvRender : spHandle {
  UINT8 viewState[216];          // render to lastViewMat: the render view's own
  ptr32<Geometry> focusObject;   // the geometry that holds the input focus, or none
  ptr32<Geometry> mouseCapture;  // the geometry that receives mouse events while a click or drag lasts
  UINT8 frameState[148];         // lastTime to failedComponent: the render view's own

  Geometry* GetFocus() const { return focusObject; }
  Geometry* GetCapture() const { return mouseCapture; }
  void SetCapture(Geometry* geom) { mouseCapture = geom; }
};
static_assert(sizeof(cvRender) == 376);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(cvRender, focusObject) == 220 && offsetof(cvRender, mouseCapture) == 224);
#pragma GCC diagnostic pop
