// Axis-and-amount and axis-angle rotations and their matrices.
#include "core/math/fxAxisAmount.h"

#include <algorithm>
#include <cmath>

void fxAxisAmountToRotation(fxMat4& out, const fxVect3 axis, REAL angle) {
  out = fxIdentityMat4;
  if (std::fabs(angle) < fxSmall) return;
  REAL x = axis[0], y = axis[1], z = axis[2];
  REAL c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  out.mXX = c + t * x * x;
  out.mXY = s * z + t * x * y;
  out.mXZ = t * x * z - s * y;
  out.mYX = t * x * y - s * z;
  out.mYY = c + t * y * y;
  out.mYZ = s * x + t * y * z;
  out.mZX = t * x * z + s * y;
  out.mZY = t * y * z - s * x;
  out.mZZ = c + t * z * z;
}

void fxAxisAmountToMat4(fxMat4& out, const fxVect3 axis, REAL angle, const fxVect3 translation,
                        const fxVect3 scale) {
  fxMat4 r;
  fxAxisAmountToRotation(r, axis, angle);
  for (INT32 i = 0; i < 3; ++i) {
    fxVectScale(3, r.Row(i), scale[i]);
    r.Row(3)[i] = translation[i];
  }
  out = r;
}

namespace {
void AxisOf(const fxMat4& M, fxVect3 axis) {
  axis[0] = M.mYZ - M.mZY;
  axis[1] = M.mZX - M.mXZ;
  axis[2] = M.mXY - M.mYX;
}
}  // namespace

void fxRotationToAxisAmount(fxMat4& M, fxVect3 axis, REAL* angle) {
  if (std::fabs(std::fabs(M.mXX) - 1) < fxSmall && std::fabs(std::fabs(M.mYY) - 1) < fxSmall &&
      std::fabs(std::fabs(M.mZZ) - 1) < fxSmall) {
    // A diagonal matrix: the identity, or a half turn about the one axis kept.
    INT32 g = (M.mXX > 0) + 2 * (M.mYY > 0) + 4 * (M.mZZ > 0);
    axis[0] = axis[1] = axis[2] = 0;
    if (g == 7) {
      axis[2] = 1;
      *angle = 0;
    } else {
      axis[g / 2] = 1;
      *angle = fxPi;
    }
    return;
  }
  *angle = std::acos(std::clamp((M.mXX + M.mYY + M.mZZ - 1) / 2, -1.0f, 1.0f));
  AxisOf(M, axis);
  REAL len = fxVect3Magnitude(axis);
  if (len >= fxSmall) {
    fxVectScale(3, axis, 1 / len);
    return;
  }
  // Near a half turn the antisymmetric part vanishes: nudge M and read again.
  static const fxMat4 nudge = {1, 0, -0.001f, 0, 1, 0.001f, 0.001f, -0.001f, 1, 0, 0, 0};
  fxMat4Mul(nudge, M, M);
  AxisOf(M, axis);
  fxVect3Normalize(axis, axis);
}

void fxMat4ToAxisAmountScale(fxVect3 scale, const fxMat4& M, fxVect3 axis, REAL* angle) {
  fxMat4 r = M;
  for (INT32 i = 0; i < 3; ++i) {
    REAL* row = r.Row(i);
    scale[i] = fxVect3Magnitude(row);
    if (scale[i] < fxSmall)
      row[0] = row[1] = row[2] = 0;
    else
      fxVectScale(3, row, 1 / scale[i]);
  }
  fxRotationToAxisAmount(r, axis, angle);
}

void fxMat4ToAxisAmount(const fxMat4& M, fxVect3 axis, REAL* angle, fxVect3 translation, fxVect3 scale) {
  fxMat4ToAxisAmountScale(scale, M, axis, angle);
  translation[0] = M.mX;
  translation[1] = M.mY;
  translation[2] = M.mZ;
}

void fxAxisAngleToMat4(const fxVect3 v, fxMat4& out) {
  REAL len = fxVect3Magnitude(v);
  if (len < fxSmall) {
    out = fxIdentityMat4;
    return;
  }
  fxVect3 axis = {v[0] / len, v[1] / len, v[2] / len};
  REAL degrees = std::fmod(len, 360.0f);
  if (degrees > 180) degrees -= 360;
  fxAxisAmountToRotation(out, axis, degrees * fxDegToRad);
}

void fxMat4ToAxisAngle(fxMat4& M, fxVect3 out) { fxMat4ToAxisAngleNear(nullptr, M, out); }

void fxMat4ToAxisAngleNear(const fxVect3 reference, fxMat4& M, fxVect3 out) {
  fxMat4Square(M);
  fxVect3 scale, axis;
  REAL angle;
  fxMat4ToAxisAmountScale(scale, M, axis, &angle);
  REAL degrees = angle * fxRadToDeg;
  if (reference) {
    if (fxVect3Dot(axis, reference) < 0) {
      fxVectScale(3, axis, -1);
      degrees = -degrees;
    }
    // Wind the angle by whole turns to within a half turn of the reference's
    // angle. The turns are counted at once rather than stepped one by one: a
    // stepping loop never ends for a reference so long that adding 360 to a
    // float no longer changes it.
    double near = fxVect3Magnitude(reference);
    double wound = degrees;
    if (wound - near > 180) wound -= 360 * std::ceil((wound - near - 180) / 360);
    if (near - wound > 180) wound += 360 * std::ceil((near - wound - 180) / 360);
    degrees = static_cast<REAL>(wound);
  }
  fxVectScale(3, axis, degrees);
  out[0] = axis[0];
  out[1] = axis[1];
  out[2] = axis[2];
}

void fxMat4Mirror(const fxMat4& M, const fxMat4& mirror, fxMat4& out) {
  fxVect3 axis, translation, scale;
  REAL angle;
  fxMat4ToAxisAmount(M, axis, &angle, translation, scale);
  fxVect3Orient(mirror, axis, axis);
  fxVect3Orient(mirror, translation, translation);
  fxAxisAmountToMat4(out, axis, -angle, translation, scale);
}
