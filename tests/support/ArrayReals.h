// The REAL values an engine array holds, element after element (an element
// of several REALs giving them in order); none for a null or empty array.
#pragma once

#include <vector>

#include "core/objects/uArray.h"

inline std::vector<REAL> ArrayReals(uArray* a) {
  std::vector<REAL> out;
  if (!a || !a->numElems) return out;
  const auto* p = static_cast<const REAL*>(uArray::GetElemPtr(a, 0));
  out.assign(p, p + a->numElems * a->elemSize / static_cast<INT32>(sizeof(REAL)));
  return out;
}
