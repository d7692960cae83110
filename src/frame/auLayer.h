// auLayer, a named layer of a model: geometry units belong to at most one
// layer, and a hidden or locked layer hides or locks all of them at once.
// Its table is auObject's with Init and UniqueName replaced; the model
// keeps the list of its layers, and the layer commands of the authoring row
// hide, show, lock and unlock a layer's units.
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

  // auObject's table with Init and UniqueName.
  static const auObjectMethods* Methods();

  // The class runs auObject's Init before this one: the layer is visible
  // and not locked.
  static void Init(spHandle* self);
  // "Layer" followed by the next value of the name counter the views,
  // cameras, layers and sprites share.
  static void UniqueName(auObject* self);
};
static_assert(sizeof(auLayer) == 28);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auLayer, visible) == 20 && offsetof(auLayer, locked) == 24);
#pragma GCC diagnostic pop

// The descriptor ("auLayer" under "auObject", editing "Object", 28 bytes),
// built on first use; the class registry names it.
spClass* auLayerClass();
