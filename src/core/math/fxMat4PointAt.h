// Turning a transform to look at a point: +Z towards the target, +Y up.
#pragma once

#include "core/math/fxMat4.h"

// out keeps M's position and row-X scale, with row Z towards `target` and row
// Y as near `up` as can be ((0, 1, 0) when up is null or zero). Returns the
// distance from the position to the target.
REAL fxMat4PointAtVect3(const fxMat4& M, const fxVect3 up, const fxVect3 target, fxMat4& out);
// fxMat4PointAtVect3, then the position moved towards the target until it is
// `distance` away (away from the target when nearer). Returns the distance
// before the move.
REAL fxMat4PointAtDistance(const fxMat4& M, const fxVect3 up, const fxVect3 target, fxMat4& out,
                           REAL distance);
