// Ground: an authoring aid, a square grid of lines on the XZ plane at its
// parent's origin, drawn in the authoring views: its axes, its outline or
// its grid lines, as its style says. It keeps Geometry's operations and
// replaces Init and Display.
#pragma once

#include <cstddef>

#include "core/scene/geometry/Geometry.h"

// groundStyleFlags: what the grid draws.
enum groundStyleFlags : INT32 {
  gridstyle_outline = 0,
  gridstyle_axis = 1,
  gridstyle_grid = 2,
  gridstyle_all = 3,
};

// The ground (256 bytes).
struct Ground : Geometry {
  INT32 style;   // groundStyleFlags
  REAL size;     // spacing of the grid lines, in editor units of 72
  INT32 extent;  // lines on each side of the centre

  // Init: style 3, size 10, extent 5, an empty relCube, wire colour
  // (192, 192, 226, 0).
  static void Init(spHandle* self);
  // Lays the ground at its parent's origin, sets its box to the square and
  // draws the lines of its style.
  static void Display(Geometry* self, RenderArgs* args);

  // Geometry's table with Init and Display replaced.
  static const GeometryMethods* Methods();
};
static_assert(sizeof(Ground) == 256);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Ground, style) == 244 && offsetof(Ground, size) == 248 &&
              offsetof(Ground, extent) == 252);
#pragma GCC diagnostic pop

// The descriptor of Ground ({8CA94939-8C74-40C4-BCEC-228CDDCA0123}, 256
// bytes, super Geometry), built on first use.
spClass* GroundClass();
