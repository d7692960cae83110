// auCursor3, the 3D paint cursor: a small pyramid mesh, apex at its origin
// and base 15 units behind it, that follows the 3D digitizer's stylus. The
// digitizer world model makes one while a digitizer is open; it is never
// written to a file. Its table is auPoly's with Init replaced, then Update.
#pragma once

#include "frame/auPoly.h"

struct auCursor3;

struct auCursor3Methods : auPolyMethods {
  INT32 (*Update)(auCursor3* self);
};
constexpr INT32 methNumauCursor3Own = 1;
static_assert(sizeof(auCursor3Methods) == sizeof(auPolyMethods) + methNumauCursor3Own * 8);
SP_SLOT_LIST(auCursor3Methods, auPolyMethods, Update);

struct auCursor3 : auPoly {
  const auCursor3Methods* CursorOps() const { return static_cast<const auCursor3Methods*>(vtbl.get()); }
  static const auCursor3Methods* Methods();

  // Frame flags 0 (never written), then the pyramid: apex (0, 0, 0) and
  // the base (-5, -5, -15), (5, -5, -15), (5, 5, -15), (-5, 5, -15), four
  // side triangles and two base triangles, and its bounds.
  static void Init(spHandle* self);
  // The application's digitizer pose becomes the relative matrix, between
  // two updates 3; answers whether a pose was read. Without an application
  // nothing changes and 0 is answered.
  static INT32 Update(auCursor3* self);
};
static_assert(sizeof(auCursor3) == 336);

// The descriptor ("auCursor3" under "auPoly", editing "Poly", 336 bytes).
spClass* auCursor3Class();
