// Euler angles to and from matrices in the six axis orders.
#include "core/math/fxEuler.h"

#include <cmath>

namespace {
// Axis lists by rotationOrder: order -> (a, b, c).
const INT32 kAxisLists[7][3] = {
    {0, 0, 0},  // AxisAmount (no list)
    {0, 1, 2},  // EulerXYZ
    {0, 2, 1},  // EulerXZY
    {2, 0, 1},  // EulerZXY
    {2, 1, 0},  // EulerZYX
    {1, 0, 2},  // EulerYXZ
    {1, 2, 0},  // EulerYZX
};

void RotateAbout(fxMat4& M, INT32 axis, REAL degrees) {
  if (axis == 0)
    fxMat4RotateX(M, degrees);
  else if (axis == 1)
    fxMat4RotateY(M, degrees);
  else
    fxMat4RotateZ(M, degrees);
}

// The angle about `axis` read from M, in degrees; the entries depend on the
// order's first axis. Index: [first axis][axis] -> atan2 of (sign * M[y], M[x]).
struct AngleEntries {
  REAL sign;
  INT32 y, x;  // entry indices into the 12 floats of fxMat4
};
enum : INT32 { XX = 0, XY = 1, XZ = 2, YX = 3, YY = 4, YZ = 5, ZX = 6, ZY = 7, ZZ = 8 };
const AngleEntries kAngleEntries[3][3] = {
    // about X      about Y       about Z
    {{-1, ZY, ZZ}, {1, ZX, XX}, {-1, YX, XX}},  // first axis X (XYZ, XZY)
    {{-1, ZY, YY}, {1, ZX, XX}, {1, XY, YY}},   // first axis Y (YXZ, YZX)
    {{1, YZ, ZZ}, {-1, XZ, ZZ}, {1, XY, YY}},   // first axis Z (ZXY, ZYX)
};

// The value x 1000 rounded half away from zero, x 0.001.
REAL RoundMilli(REAL degrees) { return std::round(degrees * 1000) * 0.001f; }
}  // namespace

const INT32* fxEulerAxisList(rotationOrder order) {
  if (order < EulerXYZ || order > EulerYZX) return nullptr;
  return kAxisLists[order];
}

void fxEulerToMat4(const fxVect3 angles, fxMat4& out, const INT32 axes[3]) {
  fxMat4 m = fxIdentityMat4;
  for (INT32 i = 0; i < 3; ++i) RotateAbout(m, axes[i], angles[axes[i]]);
  out = m;
}

void fxMat4ToEuler(const fxMat4& M, fxVect3 angles, const INT32 axes[3]) {
  fxMat4 m = M;
  for (INT32 i = 0; i < 3; ++i) fxVect3Normalize(m.Row(i), m.Row(i));
  const AngleEntries* entries = kAngleEntries[axes[0]];
  for (INT32 i = 2; i >= 0; --i) {
    INT32 axis = axes[i];
    const AngleEntries& e = entries[axis];
    const REAL* f = &m.mXX;
    REAL degrees = std::atan2(e.sign * f[e.y], f[e.x]) * fxRadToDeg;
    RotateAbout(m, axis, -degrees);
    angles[axis] = RoundMilli(degrees);
  }
}
