// The name search over a task tree, and what a geometry's event dispatch
// needs of the World at the root of its tree: the world's last-rollover
// object, read and written through World's operations at their slots after
// Geometry's 106. The World class brings the whole table with its module; a
// root whose table is shorter is no World to the dispatch.
#pragma once

#include "core/scene/Geometry.h"

struct BeTask;

struct WorldRolloverMethods : GeometryMethods {
  void (*beforeRollover[5])();  // DoPhase, OnPreEvent, DoLoad, DoRemove, AssetValid
  Geometry* (*GetLastRolloverGeom)(Geometry* self);
  void (*SetLastRolloverGeom)(Geometry* self, Geometry* theGeom);
};
constexpr INT32 kWorldRolloverSlots = 113;
static_assert(sizeof(WorldRolloverMethods) == kWorldRolloverSlots * 8);

// The task named name in the task tree from t (t, its later siblings and
// every descendant, parents first), of class BeTask; null when none.
BeTask* FindTask(BeTask* t, const CHAR* name);
