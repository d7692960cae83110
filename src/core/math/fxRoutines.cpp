// The routine table's plain set and its installation.
#include "core/math/fxRoutines.h"

#include <cstring>

namespace {

void PlainFill(void* destination, INT32 value, size_t count) { std::memset(destination, value, count); }
void PlainCopy(void* destination, const void* source, size_t count) {
  if (count) std::memcpy(destination, source, count);
}

// The length through the table's magnitude entry.
void PlainNormalise(const fxVect3 v, fxVect3 out) {
  const REAL m = fxRoutines.magnitude(v);
  if (m < fxSmall) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    return;
  }
  out[0] = v[0] / m;
  out[1] = v[1] / m;
  out[2] = v[2] / m;
}

constexpr fxRoutineTable kPlainRoutines = {PlainFill,      PlainCopy,        fxVect3Dot,   fxVect3Transform,
                                           PlainNormalise, fxVect3Magnitude, fxVect3Orient};

}  // namespace

fxRoutineTable fxRoutines = kPlainRoutines;

void InstallSimdRoutines(INT32) { fxRoutines = kPlainRoutines; }
