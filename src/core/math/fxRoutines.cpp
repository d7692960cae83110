// The routine table and its installation from the processor's feature word.
#include "core/math/fxRoutines.h"

#include "core/math/SimdRoutines.h"

namespace {

constexpr fxRoutineTable kPlainRoutines = {PlainFill,      PlainCopy,        fxVect3Dot,   fxVect3Transform,
                                           PlainNormalise, fxVect3Magnitude, fxVect3Orient};

void InstallSseVectors(fxRoutineTable& t) {
  t.dot = SseDot;
  t.transform = SseTransform;
  t.normalise = SseNormalise;
  t.magnitude = SseMagnitude;
  t.orient = SseOrient;
}

}  // namespace

fxRoutineTable fxRoutines = kPlainRoutines;

void InstallSimdRoutines(INT32 featureWord) {
  fxRoutineTable t = kPlainRoutines;
  if (featureWord & fxFeatureMMX) {
    t.fill = MmxFill;
    t.copy = MmxCopy;
  }
  if (featureWord & fxFeatureSSE) InstallSseVectors(t);
  // A processor with SSE2 ends with the 16-byte fill and copy, MMX or not.
  if (featureWord & fxFeatureSSE2) {
    t.fill = Sse2Fill;
    t.copy = Sse2Copy;
    InstallSseVectors(t);
  }
  fxRoutines = t;
}
