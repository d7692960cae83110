// Matrices the geometry unit tests build: one of 12 REALs as a reference
// script writes them, and a uniform scale at a place.
#pragma once

#include <cstring>

#include "core/math/fxMat4.h"

inline fxMat4 MatOf(const REAL* v) {
  fxMat4 m;
  std::memcpy(&m, v, sizeof m);
  return m;
}

inline fxMat4 GeoTestMat(REAL scale, REAL x, REAL y, REAL z) {
  fxMat4 m = fxIdentityMat4;
  m.mXX = m.mYY = m.mZZ = scale;
  m.mX = x;
  m.mY = y;
  m.mZ = z;
  return m;
}
