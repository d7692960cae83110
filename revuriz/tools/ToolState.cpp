// ToolState: stand-in (see the header).
#include "revuriz/tools/ToolState.h"

// Starts from an identity transform and derives from it the two end points of a line along the
// constrained axis.
ToolState::ToolState() {
  for (INT32 i = 0; i < 4; ++i) transform[i * 5] = 1.0f;
}

BOOL ToolState::GetAxisLine(const REAL* viewMatrix, REAL* ends) const {
  if (axis < 0 || axis > 2 || !ends) return FALSE;
  for (INT32 end = 0; end < 2; ++end) {
    REAL p[4] = {transform[12], transform[13], transform[14], 1.0f};
    const REAL step = end ? 1.0f : -1.0f;
    // The axis picks a row of the transform: axis 1 reads elements 4 to 6, so a scaled row
    // lengthens the line.
    for (INT32 c = 0; c < 3; ++c) p[c] += step * transform[axis * 4 + c];
    for (INT32 c = 0; c < 3; ++c) {
      REAL v = p[c];
      if (viewMatrix)
        v = p[0] * viewMatrix[c] + p[1] * viewMatrix[4 + c] + p[2] * viewMatrix[8 + c] + viewMatrix[12 + c];
      ends[end * 3 + c] = v;
    }
  }
  return TRUE;
}
