// The per-thread random generator behind fxRand.
#include "core/math/fxRandom.h"

#include <cmath>

namespace {
thread_local UINT32 randState = 1;

INT32 NextDraw() {
  randState = randState * 214013u + 2531011u;  // wraps modulo 2^32
  return static_cast<INT32>((randState >> 16) & 0x7FFF);
}
}  // namespace

REAL fxRand() { return static_cast<REAL>(NextDraw()) * (1.0f / 32768.0f); }

void fxSRand(REAL x) {
  // x x 32767 truncated; a product beyond the 32-bit range saturates and
  // not-a-number seeds 0, where a bare conversion would be undefined.
  REAL seed = x * 32767.0f;
  INT32 s;
  if (std::isnan(seed))
    s = 0;
  else if (seed >= 2147483648.0f)
    s = INT32_MAX;
  else if (seed < -2147483648.0f)
    s = INT32_MIN;
  else
    s = static_cast<INT32>(seed);
  randState = static_cast<UINT32>(s);
}
