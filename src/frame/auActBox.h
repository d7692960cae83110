// auActBox, the authoring unit of the engine's Box: an axis-aligned box in
// the object's own space (action boxes, hider boxes, and the base of the
// proxy, sub-map and Maq box units). The user edits it by its eight
// corners; corner 0 (the minimum) and corner 6 (the maximum) are kept, the
// others follow from them, and the engine box's relCube stays equal to
// (corner 0, corner 6). The box always holds the object's own origin.
// Its table is auGeometry's with the box's replacements, followed by its
// own operations (auActBoxMethods).
#pragma once

#include <cstddef>

#include "frame/auGeometry.h"

struct Box;
struct auActBox;
struct auFindRecord;

// The corners of a box, in the order of CubeCorners: 0 (min, min, min),
// 1 (max, min, min), 2 (max, max, min), 3 (min, max, min), then 4 to 7 the
// same at maximum z.
typedef fxVect3 BoxVertArray[8];

// The box unit's own operations after auGeometry's, in slot order.
struct auActBoxMethods : auGeometryMethods {
  void (*SetBounds)(auActBox* self, const fxCubeBounds* bounds);
  void (*ApplyDeltaTranslation)(auActBox* self, INT32 index, const fxVect3* delta);
  void (*ConstrainActBox)(auActBox* self);
  void (*SetBoxVert)(auActBox* self, const bVertInfo* vertex);
  void (*GetBoxVert)(auActBox* self, bVertInfo* vertex);
  void (*FindVertByPoint)(auActBox* self, auFindRecord* find, INT32* found, frSelect* theSelect);
  void (*FindCubeFaceByPoint)(auActBox* self, auFindRecord* find, INT32* found, frSelect* theSelect);
  void (*CenterBox)(auActBox* self);
};
constexpr INT32 methNumauActBoxOwn = 8;
static_assert(sizeof(auActBoxMethods) == sizeof(auGeometryMethods) + methNumauActBoxOwn * 8);
SP_SLOT_LIST(auActBoxMethods, auGeometryMethods, SetBounds, ApplyDeltaTranslation, ConstrainActBox,
             SetBoxVert, GetBoxVert, FindVertByPoint, FindCubeFaceByPoint, CenterBox);

struct auActBox : auGeometry {
  INT32 deltaFlags;       // bit i: cube component i (min x, y, z, max x, y, z) moved in this drag step
  INT32 firstIndex;       // the first corner handled in the current drag; -1 outside a drag
  BoxVertArray boxVerts;  // the corners, object space

  const auActBoxMethods* BoxOps() const { return static_cast<const auActBoxMethods*>(vtbl.get()); }
  // auGeometry's table with Init, Copy, Read, Find, RenderSelectPart,
  // UITransformPart, UITransformMemoPart, SetEditLevel, ComputeBounds,
  // SubGeomToWorld and SubGeomFromWorld replaced, then the box's own.
  static const auActBoxMethods* Methods();

  // The edited engine Box, or null.
  Box* GetMdBox() const;

  // Corner `index` (0..7) read or stored, through the unit's table; an
  // index outside 0..7 reads (0, 0, 0) and stores nothing.
  static void GetBoxVert(auActBox* self, bVertInfo* vertex);
  static void SetBoxVert(auActBox* self, const bVertInfo* vertex);
  // Puts the origin back inside the box (components of corner 0 above 0
  // and of corner 6 below 0 become 0), rebuilds the other corners, and
  // sets the engine box's relCube and bounds, through the unit's table.
  static void ConstrainActBox(auActBox* self);
};
static_assert(sizeof(auActBox) == 388);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auActBox, deltaFlags) == 284 && offsetof(auActBox, firstIndex) == 288 &&
              offsetof(auActBox, boxVerts) == 292);
#pragma GCC diagnostic pop

// The descriptor ("auActBox" under "auGeometry", editing "Box", 388
// bytes), built on first use; the class registry names it.
spClass* auActBoxClass();
