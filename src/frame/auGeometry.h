// Stand-in for the geometry unit auGeometry: only the calls the tree-edit
// undo commands make (the world matrix kept across a move, the bounds of the
// groups above a changed parent). Until the unit is built they go through
// hooks that its module, or a test, installs; without hooks the world matrix
// reads as the identity and the other calls do nothing.
#pragma once

#include "frame/frObject.h"

struct auGeometry;

// The unit's world transformation: 12 REALs.
constexpr INT32 auWorldMatrixSize = 12;

struct auGeometryHooks {
  void (*GetWorldMatrix)(auGeometry* self, REAL* matrix);
  void (*SetWorldMatrix)(auGeometry* self, const REAL* matrix);
  void (*UpdateParentGroupBounds)(auGeometry* self);
};

struct auGeometry : auObject {
  static void GetWorldMatrix(auGeometry* self, REAL* matrix);
  // Under a new parent the geometry keeps its place in the world.
  static void SetWorldMatrix(auGeometry* self, const REAL* matrix);
  // Recomputes the bounds of the groups above the unit.
  static void UpdateParentGroupBounds(auGeometry* self);

  // TRUE for a unit whose class is auGeometry or derives from it.
  static BOOL IsGeometry(const frObject* object);

  // Null: the defaults.
  static void SetHooks(const auGeometryHooks* hooks);
};
