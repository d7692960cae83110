// The texture track: switches the texture index a geometry shows over time.
// Only its method table is declared here; the class comes with its module.
#pragma once

#include "core/scene/Behavior.h"

struct BeTexture;

// BeTexture's one operation after BeKey's 57.
struct BeTextureMethods : BeKeyMethods {
  void (*SetRelTime)(BeTexture* self, BeState* state);
};
constexpr INT32 methNumBeTexture = 58;
static_assert(sizeof(BeTextureMethods) == methNumBeTexture * 8);
SP_SLOT_LIST(BeTextureMethods, BeKeyMethods, SetRelTime);
