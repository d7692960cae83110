// The plane a hardware device takes from a map's texels before it first
// prepares the map, as the software device does at its bind.
#pragma once

#include "core/texture/rnTexMap.h"

// A map whose alpha, bump or shade content sits in its texels' high bytes
// and that has no plane yet gets its plane taken from them. The taking
// marks the map txConverted; a device that gives that flag a meaning of its
// own clears it again.
inline void TakeAlphaPlane(rnTexMap* map) {
  if (!map || map->txAlphaRef || (map->Flags() & txConverted) || !(map->Flags() & kTexContentFlags)) return;
  map->PrepareAlphaPlane();
}
