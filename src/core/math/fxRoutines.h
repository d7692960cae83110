// The routine table: the engine's hottest small routines (block fill and
// copy, five 3-float vector operations) reached through one table per engine
// copy, so that a library can put processor-specific versions in once at its
// entry and every caller runs them without a feature test. The defaults are
// the plain routines of the C run-time and of this library; they compute the
// same values as calling those routines directly.
#pragma once

#include <cstddef>

#include "core/math/fxMat4.h"
#include "core/math/fxVect3.h"

// The processor feature bits of the feature word.
constexpr INT32 fxFeatureMMX = 0x100;
constexpr INT32 fxFeatureSSE = 0x200;
constexpr INT32 fxFeatureSSE2 = 0x400;

// Seven entries in this order.
struct fxRoutineTable {
  void (*fill)(void* destination, INT32 value, size_t count);
  void (*copy)(void* destination, const void* source, size_t count);  // no overlap
  REAL (*dot)(const fxVect3 a, const fxVect3 b);
  void (*transform)(const fxMat4& m, const fxVect3 point, fxVect3 out);  // with the translation row
  void (*normalise)(const fxVect3 v, fxVect3 out);                       // as fxVect3Normalize
  REAL (*magnitude)(const fxVect3 v);
  void (*orient)(const fxMat4& m, const fxVect3 v, fxVect3 out);  // the 3 x 3 part
};

// This engine copy's table: the plain set until a library installs others.
extern fxRoutineTable fxRoutines;

// Fills the table from a feature word (ProbeCpuFeatures), starting from the
// plain set: the MMX bit puts in the MMX fill and copy, the SSE bit the five
// SSE vector routines, the SSE2 bit the SSE2 fill and copy and the SSE vector
// routines. Word 0 gives the plain set. A library calls it once at its entry,
// before any engine object exists; tests and benchmarks install any word.
void InstallSimdRoutines(INT32 featureWord);
