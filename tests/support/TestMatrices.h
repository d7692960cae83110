// Matrices the tests build again and again.
#pragma once

#include "core/math/fxMat4.h"

// The translation by (x, y, z).
inline fxMat4 TestTranslation(REAL x, REAL y, REAL z) {
  fxMat4 m = fxIdentityMat4;
  m.mX = x;
  m.mY = y;
  m.mZ = z;
  return m;
}
