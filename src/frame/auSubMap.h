// auSubMap, the sub-map unit: a flat action box under a mesh that owns a
// texture cut out of its parent's texture (a decal area). Its box is sized
// from its material's first map, and GetParentMap cuts the map out of the
// parent's texture, making the material first when the unit has none. Its
// table is auActBox's with the sub-map's replacements, then GetParentMap.
#pragma once

#include "frame/auActBox.h"

struct SubMap;
struct auSubMap;
struct rnTexMap;

// The sub-map unit's own operation after auActBox's.
struct auSubMapMethods : auActBoxMethods {
  rnTexMap* (*GetParentMap)(auSubMap* self);
};
constexpr INT32 methNumauSubMapOwn = 1;
static_assert(sizeof(auSubMapMethods) == sizeof(auActBoxMethods) + methNumauSubMapOwn * 8);
SP_SLOT_LIST(auSubMapMethods, auActBoxMethods, GetParentMap);

// The size of a sub-map whose material has no map.
constexpr INT32 auSubMapDefaultSide = 32;

struct auSubMap : auActBox {
  const auSubMapMethods* SubMapOps() const { return static_cast<const auSubMapMethods*>(vtbl.get()); }
  // auActBox's table with Init, Copy, Read, HandleMessage, GetRenderStyle
  // and SetRenderStyle replaced, then GetParentMap.
  static const auSubMapMethods* Methods();

  // The edited engine SubMap, or null.
  SubMap* GetMdSubMap() const;
};
static_assert(sizeof(auSubMap) == 388);

// The descriptor ("auSubMap" under "auActBox", editing "SubMap", 388
// bytes), built on first use; the class registry names it.
spClass* auSubMapClass();
