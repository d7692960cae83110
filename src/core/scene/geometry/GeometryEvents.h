// The name search over a task tree, and what a geometry's event dispatch
// needs of the World at the root of its tree: the world's last-rollover
// object, read and written through World's operations (WorldMethods) at
// their slots after Geometry's 106. A root whose table is shorter is no
// World to the dispatch.
#pragma once

#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/World.h"

struct BeTask;

// The task named name in the task tree from t (t, its later siblings and
// every descendant, parents first), of class BeTask; null when none.
BeTask* FindTask(BeTask* t, const CHAR* name);
