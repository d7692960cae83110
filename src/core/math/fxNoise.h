// Smooth 3-D lattice noise for procedural motion and textures. Its gradient
// and permutation tables are built on the first call and kept for the process.
#pragma once

#include "generic/Types.h"

struct fxNoiseTables {
  REAL gradient[512][4];   // gx, gy, gz (a point inside the unit ball), offset; 8192 bytes
  INT32 permutation[512];  // a permutation of 0..511; 2048 bytes
};
static_assert(sizeof(fxNoiseTables::gradient) == 8192 && sizeof(fxNoiseTables::permutation) == 2048);

// The tables, built on first use.
const fxNoiseTables& fxNoiseGetTables();

// The noise at (x, y, z) mapped to [0, 1]: (noise + 1.3) / 2.6, clamped. A
// coordinate that is infinite or not a number is taken as 0.
REAL NoiseUnit(REAL x, REAL y, REAL z);
