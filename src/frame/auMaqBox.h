// auMaqBox, the Maq box unit: an action box that stands for one bone of a
// skeleton and carries that bone's sampled contribution points. The
// conversion of a geometry unit to a Maq box and the skeleton importers
// make one; its conversion back to a link hands the array to the new link
// unit. Its table is auActBox's with Copy, Read and Mirror replaced.
#pragma once

#include <cstddef>

#include "frame/auActBox.h"
#include "frame/contribInfo.h"

struct auMaqBox : auActBox {
  ptr32<uArray> contribArray;  // owned: contribInfo elements in the unit's own space, or null

  // auActBox's table with Copy, Read, Mirror (and Dispose, which releases
  // the array) replaced.
  static const auActBoxMethods* Methods();

  uArray* GetContribArray() const { return contribArray; }
  // The unit takes the array (null: none); an array it held before is
  // released.
  void SetContribArray(uArray* array);
};
static_assert(sizeof(auMaqBox) == 392);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auMaqBox, contribArray) == 388);
#pragma GCC diagnostic pop

// The descriptor ("auMaqBox" under "auActBox", editing "Box", 392 bytes),
// built on first use; the class registry names it.
spClass* auMaqBoxClass();
