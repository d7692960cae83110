// Comparisons shared by the math tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/fxMat4.h"

inline const REAL kInf = std::numeric_limits<REAL>::infinity();

// Every one of the 12 numbers within `tol`.
inline testing::AssertionResult Mat4Near(const fxMat4& a, const fxMat4& b, REAL tol) {
  const REAL* x = &a.mXX;
  const REAL* y = &b.mXX;
  for (int i = 0; i < 12; ++i)
    if (!(std::fabs(x[i] - y[i]) <= tol))
      return testing::AssertionFailure() << "entry " << i << ": " << x[i] << " vs " << y[i];
  return testing::AssertionSuccess();
}

inline testing::AssertionResult Vect3Near(const REAL* a, const REAL* b, REAL tol) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a[i] - b[i]) <= tol))
      return testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs " << b[i];
  return testing::AssertionSuccess();
}

// A rotation about Z by `degrees` with the given translation.
inline fxMat4 RotZ(REAL degrees, REAL tx = 0, REAL ty = 0, REAL tz = 0) {
  fxMat4 m = fxIdentityMat4;
  fxMat4RotateZ(m, degrees);
  m.mX = tx;
  m.mY = ty;
  m.mZ = tz;
  return m;
}
