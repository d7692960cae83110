// auLayer, a named layer of a model: geometry units belong to at most one
// layer, and a hidden or locked layer hides or locks all of them at once.
// This is the layer's record and its accessors; the layer unit's table,
// its model list and its commands come with the layer unit.
#pragma once

#include <cstddef>

#include "frame/auObject.h"

struct auLayer : auObject {
  BOOL visible;  // 1 at creation
  BOOL locked;   // 0 at creation

  BOOL IsVisible() const { return visible; }
  void SetVisible(BOOL vis) { visible = vis; }
  BOOL IsLocked() const { return locked; }
  void SetLocked(BOOL l) { locked = l; }
};
static_assert(sizeof(auLayer) == 28);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auLayer, visible) == 20 && offsetof(auLayer, locked) == 24);
#pragma GCC diagnostic pop
