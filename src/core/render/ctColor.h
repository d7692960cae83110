// The engine's colour: four bytes, red, green, blue and alpha in that order,
// as colours are stored in objects, draw states and files.
#pragma once

#include <cstddef>

#include "generic/Types.h"

struct ctColor {
  UINT8 red;
  UINT8 green;
  UINT8 blue;
  UINT8 alpha;
};
static_assert(sizeof(ctColor) == 4);
static_assert(offsetof(ctColor, red) == 0 && offsetof(ctColor, green) == 1 && offsetof(ctColor, blue) == 2 &&
              offsetof(ctColor, alpha) == 3);
