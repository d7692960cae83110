// Curve segments shared by the tracks whose keys are curve points (the
// transform track's channels, the time-warp track): finding the segment
// that holds a time and evaluating it as a cubic Bezier segment.
#pragma once

#include "core/scene/behaviors/BeXform.h"

// The index (0 to n) of the first of the n points from `first` whose time is
// strictly greater than time: 0 before the first point, n from the last on,
// else the point that ends the segment holding time.
inline INT32 CurveSegmentEnd(uArray* keys, INT32 first, INT32 n, REAL time) {
  INT32 i = 0;
  while (i < n && !(BeXform::CurvePointAt(keys, first + i).t > time)) ++i;
  return i;
}

// The value at time of the cubic segment from point P to point Q: P's
// outgoing and Q's incoming slopes place the inner control values a third
// of the segment's span away.
inline REAL CurveSegmentValue(const mdCurvePt& P, const mdCurvePt& Q, REAL time) {
  const REAL u = (time - P.t) / (Q.t - P.t);
  const REAL w = 1 - u;
  const REAL d = (Q.t - P.t) / 3;
  return w * w * w * P.v + 3 * w * w * u * (P.v + d * P.dv2dt) + 3 * w * u * u * (Q.v - d * Q.dvdt) +
         u * u * u * Q.v;
}
