// The texture track: switches the texture index a geometry shows over time,
// stepped from key to key or, with BF_INTERP, blended between two keys.
#pragma once

#include <cstddef>

#include "core/scene/behaviors/Behavior.h"

struct BeTexture;

// BeTexture's one operation after BeKey's 57.
struct BeTextureMethods : BeKeyMethods {
  void (*SetRelTime)(BeTexture* self, BeState* state);
};
constexpr INT32 methNumBeTexture = 58;
static_assert(sizeof(BeTextureMethods) == methNumBeTexture * 8);
SP_SLOT_LIST(BeTextureMethods, BeKeyMethods, SetRelTime);

// The texture track (68 bytes).
struct BeTexture : BeKey {
  ptr32<spHandle> patchBeTexture;  // reserved, always 0

  const BeTextureMethods* Ops() const { return static_cast<const BeTextureMethods*>(vtbl.get()); }

  // Replaced operations.
  static INT32 GetKeySize(BeKey* self);  // 8

  // Operations in slot order.
  // Unless disabled: the keys around the state's relTime, this track's and
  // those of the compound behaviours, into the geometry's textureIndex.
  static void SetRelTime(BeTexture* self, BeState* state);

  static const BeTextureMethods* Methods();
};
static_assert(sizeof(BeTexture) == 68);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeTexture, patchBeTexture) == 64);
#pragma GCC diagnostic pop

// The descriptor of BeTexture ({2EF227A7-...}, 68 bytes, super BeKey).
spClass* BeTextureClass();
