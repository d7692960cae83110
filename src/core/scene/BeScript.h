// The script track: keys whose values a script class declares, handed to
// that class's code over time. Only its method table is declared here; the
// class comes with its module.
#pragma once

#include "core/scene/Behavior.h"

struct BeScript;

// BeScript's three operations after BeKey's 57.
struct BeScriptMethods : BeKeyMethods {
  void (*SetRelTime)(BeScript* self, BeState* state);
  void (*GetGeomKey)(BeScript* self, Geometry* geom, void* key);
  void (*InterpKeys)(BeScript* self, Geometry* geom, INT32 index, REAL t, void* startKey, void* endKey);
};
constexpr INT32 methNumBeScript = 60;
static_assert(sizeof(BeScriptMethods) == methNumBeScript * 8);
SP_SLOT_LIST(BeScriptMethods, BeKeyMethods, SetRelTime, GetGeomKey, InterpKeys);
