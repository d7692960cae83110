// auBeTexture, the authoring unit of the engine's BeTexture: a key track
// that switches a geometry's texture. Each key (mdTextureKey) holds a time
// and a texture index, written as a real and an integer; set frame takes
// the geometry's present texture index. No field and no operation beyond
// auBeKey's.
#pragma once

#include "frame/auBeKey.h"

struct auBeTexture : auBeKey {
  // auBeKey's table with GetGeomKey, GetKeySize, ReadKey and WriteKey.
  static const auBeKeyMethods* Methods();

  // The key's index: the geometry's texture index (the time is left).
  static void GetGeomKey(auBeKey* self, auGeometry* geom, void* key);
  // sizeof (mdTextureKey).
  static INT32 GetKeySize(auBeKey* self);
  // t (a real), then index (an integer).
  static void ReadKey(auBeKey* self, ReadArgs* args, void* key);
  static void WriteKey(auBeKey* self, WriteArgs* args, const void* key);
};
static_assert(sizeof(auBeTexture) == 40);

// The descriptor ("auBeTexture" under "auBeKey", editing "BeTexture", 40
// bytes), built on first use; the class registry names it.
spClass* auBeTextureClass();
