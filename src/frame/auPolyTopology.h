// The record a poly unit's vertex is moved with along single axes
// (UITransformPartialAxis of auPoly, auPolyTopology.cpp): either chosen axes
// scaled by one factor, or chosen axes set to target values, in the unit's
// own space or in the world.
#pragma once

#include "frame/auPoly.h"

// One partial transform of a vertex (28 bytes). In scale mode (scaleMode
// non-zero) the axes flagged in scaleAxis are multiplied by scale, every
// axis when no setAxis flag is set; in set mode the axes flagged in setAxis
// take values. world non-zero: the point is worked on in world space.
struct PolyPartialXForm {
  REAL values[3];      // target x, y, z (set mode)
  REAL scale;          // factor (scale mode)
  UINT8 scaleAxis[3];  // x, y, z
  UINT8 setAxis[3];    // x, y, z
  UINT8 scaleMode;
  UINT8 pad;
  INT32 world;
};
static_assert(sizeof(PolyPartialXForm) == 28);
static_assert(offsetof(PolyPartialXForm, scaleAxis) == 16 && offsetof(PolyPartialXForm, setAxis) == 19 &&
              offsetof(PolyPartialXForm, scaleMode) == 22 && offsetof(PolyPartialXForm, world) == 24);
