// Rotations about an axis: axis and amount (angle in radians) and the
// axis-angle vector whose length is the angle in degrees, to and from
// matrices, and the mirror of a transform built on them.
#pragma once

#include "core/math/fxMat4.h"

// The rotation about a unit axis by `angle` radians (translation zero);
// the identity when |angle| < fxSmall.
void fxAxisAmountToRotation(fxMat4& out, const fxVect3 axis, REAL angle);
// The rotation, then the translation, with rows X, Y, Z scaled by scale's x, y, z.
void fxAxisAmountToMat4(fxMat4& out, const fxVect3 axis, REAL angle, const fxVect3 translation,
                        const fxVect3 scale);
// The axis and angle (0 to pi) of an orthonormal M. When the axis cannot be
// read from M (an angle near pi), M is first turned by a small fixed rotation:
// M itself is changed then.
void fxRotationToAxisAmount(fxMat4& M, fxVect3 axis, REAL* angle);
// The row lengths as scale, then the axis and angle of the normalized rows.
void fxMat4ToAxisAmountScale(fxVect3 scale, const fxMat4& M, fxVect3 axis, REAL* angle);
// As fxMat4ToAxisAmountScale, plus the translation.
void fxMat4ToAxisAmount(const fxMat4& M, fxVect3 axis, REAL* angle, fxVect3 translation, fxVect3 scale);

// Axis-angle vectors (length = angle in degrees).
void fxAxisAngleToMat4(const fxVect3 v, fxMat4& out);
void fxMat4ToAxisAngle(fxMat4& M, fxVect3 out);  // squares M in place first
// As fxMat4ToAxisAngle, with the result turned and wound to lie near `reference` (may be null).
void fxMat4ToAxisAngleNear(const fxVect3 reference, fxMat4& M, fxVect3 out);

// M reflected by the 3x3 part of `mirror`: axis and translation turned, angle negated.
void fxMat4Mirror(const fxMat4& M, const fxMat4& mirror, fxMat4& out);
