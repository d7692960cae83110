// A ray or segment with the values that the ray tests need precomputed.
#pragma once

#include <cstddef>

#include "core/math/fxVect3.h"

// Binding layout: 60 bytes, stored in engine records.
struct fxLine {
  fxVect3 fromPt;
  fxVect3 toPt;
  fxVect3 dir;      // toPt - fromPt
  fxVect3 dirNorm;  // dir / length
  REAL length;      // |dir|
  REAL lengthSq2;   // 2 x |dir|^2
  REAL fromMagSq;   // fromPt . fromPt
};
static_assert(sizeof(fxLine) == 60 && alignof(fxLine) == 4);
static_assert(offsetof(fxLine, toPt) == 12 && offsetof(fxLine, dir) == 24 && offsetof(fxLine, dirNorm) == 36);
static_assert(offsetof(fxLine, length) == 48 && offsetof(fxLine, lengthSq2) == 52 &&
              offsetof(fxLine, fromMagSq) == 56);
