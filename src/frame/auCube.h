// auCube, the cube unit: a triangle mesh unit that builds a fixed box mesh
// of 40 units a side when it is made. Its table is auPoly's with Init
// replaced.
#pragma once

#include "frame/auPoly.h"

struct auCube : auPoly {
  static const auPolyMethods* Methods();
};
static_assert(sizeof(auCube) == 336);

// The descriptor ("auCube" under "auPoly", editing "Poly", 336 bytes),
// built on first use; the class registry names it.
spClass* auCubeClass();
