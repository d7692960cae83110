// The curve arithmetic of key tracks whose keys are curve points (mdCurvePt):
// one run of points per track row, each segment a cubic whose control values
// lie at one third and two thirds of its interval along the points' slopes.
// A point is read through its first 16 bytes as far as the key holds them,
// so a track of shorter keys reads zero slopes rather than past its keys.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/objects/uArray.h"
#include "core/scene/behaviors/Behavior.h"
#include "frame/auBeKey.h"

namespace {

// Point k of the track; FALSE, zeroed, when there is none.
BOOL beCurvePoint(auBeKey* self, INT32 k, mdCurvePt* p) {
  *p = mdCurvePt{};
  BeKey* track = self->GetMdBeKey();
  uArray* keys = track ? track->hKeys.get() : nullptr;
  if (!keys || k < 0 || k >= keys->numElems) return FALSE;
  const size_t bytes = std::min(sizeof(mdCurvePt), static_cast<size_t>(std::max<INT16>(keys->elemSize, 0)));
  std::memcpy(p, uArray::GetElemPtr(keys, k), bytes);
  return TRUE;
}

// A slope between two points; 0 across an empty interval.
REAL beSlope(REAL dv, REAL dt) { return dt != 0.0f ? dv / dt : 0.0f; }

}  // namespace

// An empty interval gives the first point's value.
REAL auBeKey::ComputeBezier(auBeKey*, const mdCurvePt* p1, const mdCurvePt* p2, REAL time) {
  const REAL span = p2->t - p1->t;
  if (span == 0.0f) return p1->v;
  const REAL u = (time - p1->t) / span;
  const REAL c = 1.0f - u;
  const REAL d = span / 3.0f;
  return c * c * c * p1->v + 3.0f * u * c * c * (p1->v + d * p1->dv2dt) +
         3.0f * u * u * c * (p2->v - d * p2->dvdt) + u * u * u * p2->v;
}

// The handles of the first and the last point of the run lie on the point.
void auBeKey::GetControlPtBounded(auBeKey* self, INT32 index, INT32 first, INT32 last, REAL* t, REAL* v) {
  const INT32 k = index & ~auCpSelectors;
  const INT32 handle = index & auCpSelectors;
  mdCurvePt p;
  beCurvePoint(self, k, &p);
  *t = p.t;
  *v = p.v;
  mdCurvePt other;
  if (handle == auCpDvdt) {
    const REAL d = k > first && beCurvePoint(self, k - 1, &other) ? (p.t - other.t) / 3.0f : 0.0f;
    *t = p.t - d;
    *v = p.v - d * p.dvdt;
  } else if (handle == auCpDv2dt) {
    const REAL d = k < last && beCurvePoint(self, k + 1, &other) ? (other.t - p.t) / 3.0f : 0.0f;
    *t = p.t + d;
    *v = p.v + d * p.dv2dt;
  }
}

REAL auBeKey::GetCurveValueBounded(auBeKey* self, INT32 index, INT32 first, INT32 last, REAL time) {
  mdCurvePt p;
  if (index < 0 || !beCurvePoint(self, index, &p)) return 0.0f;
  const auBeKeyMethods* ops = self->KeyOps();
  mdCurvePt other;
  if (p.t >= time || index >= last) {
    if (p.t > time && index > first && beCurvePoint(self, index - 1, &other))
      return ops->ComputeBezier(self, &other, &p, time);
    return p.v;
  }
  if (!beCurvePoint(self, index + 1, &other)) return p.v;
  return ops->ComputeBezier(self, &p, &other, time);
}

INT32 auBeKey::ComputeNewCurvePtBounded(auBeKey* self, INT32 index, INT32 first, INT32 last, REAL time,
                                        REAL value, mdCurvePt* out) {
  const auBeKeyMethods* ops = self->KeyOps();
  REAL tBefore = 0.0f, vBefore = 0.0f, tAfter = 0.0f, vAfter = 0.0f;
  const BOOL before = index > first && index - 1 <= last;
  const BOOL after = index >= first && index <= last;
  if (before) ops->GetControlPtBounded(self, index - 1, first, last, &tBefore, &vBefore);
  if (after) ops->GetControlPtBounded(self, index, first, last, &tAfter, &vAfter);
  REAL s = 0.0f;
  if (before && after)
    s = (beSlope(value - vBefore, time - tBefore) + beSlope(vAfter - value, tAfter - time)) / 2.0f;
  else if (before)
    s = beSlope(value - vBefore, time - tBefore);
  else if (after)
    s = beSlope(vAfter - value, tAfter - time);
  *out = mdCurvePt{time, value, s, s};
  return index;
}

void auBeKey::GetControlPt(auBeKey* self, INT32 cpIndex, REAL* t, REAL* v) {
  self->KeyOps()->GetControlPtBounded(self, cpIndex, 0, self->KeyOps()->GetNumKeys(self) - 1, t, v);
}

REAL auBeKey::GetCurveValue(auBeKey* self, INT32, REAL time) {
  const auBeKeyMethods* ops = self->KeyOps();
  REAL error = 0.0f;
  const INT32 n = ops->GetNearestKeyIndex(self, time, &error);
  return ops->GetCurveValueBounded(self, n, 0, ops->GetNumKeys(self) - 1, time);
}

// The new point goes after the nearest point when that one lies before the
// time (or there is none).
INT32 auBeKey::ComputeNewCurvePt(auBeKey* self, INT32, REAL time, REAL value, mdCurvePt* out) {
  const auBeKeyMethods* ops = self->KeyOps();
  REAL error = 0.0f;
  INT32 index = ops->GetNearestKeyIndex(self, time, &error);
  if (index < 0 || error > 0.0f) ++index;
  return ops->ComputeNewCurvePtBounded(self, index, 0, ops->GetNumKeys(self) - 1, time, value, out);
}
