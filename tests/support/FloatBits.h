// The bits of a float, as the compiler's tokens and nodes carry them.
#pragma once

#include <cstring>

#include "generic/Types.h"

inline UINT32 FloatBits(REAL f) {
  UINT32 v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}
