// auBBox, the bounding-box unit: a triangle mesh unit whose mesh is a closed
// box of eight vertices (the corners, in the action box's corner order) and
// twelve outward-facing triangles, kept so that it holds the unit's origin.
// Conversions to a bounding box, a camera's view bounds and the model
// window's box tool make one; after that it is edited like any mesh. Its
// table is auPoly's with three pass-through overrides, then its own
// operations (auBBoxMethods).
#pragma once

#include <cstddef>

#include "frame/auPoly.h"

struct auBBox;

// The bounding-box unit's own operations after auPoly's, in slot order.
struct auBBoxMethods : auPolyMethods {
  // Builds the box mesh from (minimum, maximum); it appends, so it is
  // called on a new, empty unit.
  void (*SetBounds)(auBBox* self, const fxCubeBounds* bounds);
  // Moves the faces that meet at corner `index` (0..7) by delta, each
  // face at most once until deltaFlags is cleared.
  void (*ApplyDeltaTranslation)(auBBox* self, INT32 index, const fxVect3* delta);
  // Puts the origin back inside the box and rewrites vertices 1-5 and 7.
  void (*ConstrainBBox)(auBBox* self);
};
constexpr INT32 methNumauBBoxOwn = 3;
static_assert(sizeof(auBBoxMethods) == sizeof(auPolyMethods) + methNumauBBoxOwn * 8);
SP_SLOT_LIST(auBBoxMethods, auPolyMethods, SetBounds, ApplyDeltaTranslation, ConstrainBBox);

struct auBBox : auPoly {
  // Bit i (minimum x, y, z, maximum x, y, z) is set once that cube
  // component has moved in the current step of ApplyDeltaTranslation. No
  // operation of the unit clears it: its caller, the model window's box
  // tool, clears it at the start of each drag step.
  INT32 deltaFlags;
  INT32 firstIndex;  // carried with the unit and its files; nothing here reads it

  const auBBoxMethods* BBoxOps() const { return static_cast<const auBBoxMethods*>(vtbl.get()); }
  // auPoly's table with UIClearPart, UITransformPart and
  // UITransformMemoPart, then the box's own operations.
  static const auBBoxMethods* Methods();
};
static_assert(sizeof(auBBox) == 344);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auBBox, deltaFlags) == 336 && offsetof(auBBox, firstIndex) == 340);
#pragma GCC diagnostic pop

// The descriptor ("auBBox" under "auPoly", editing "Poly", 344 bytes),
// built on first use; the class registry names it.
spClass* auBBoxClass();
