// The engine's random numbers: a linear congruential generator per thread,
// stepped as state = state x 214013 + 2531011 with a 32-bit state starting at
// 1; each draw is bits 16 to 30 of the new state (0 to 32767).
#pragma once

#include "generic/Types.h"

REAL fxRand();         // the next draw x 2^-15, in [0, 1)
void fxSRand(REAL x);  // seeds this thread's generator with x x 32767 truncated to an integer
