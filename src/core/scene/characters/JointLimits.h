// Joint limits: per-axis bounds on the axis-angle vector of a relative
// matrix (direction the axis, length the angle in degrees) and on its
// translation measured in units of 72. Shared by the constrained joints and
// IK effectors and by the biped solver.
#pragma once

#include "core/math/fxMat4.h"

// One unit of a position limit in translation units.
constexpr REAL kJointPositionUnit = 72.0f;

// Each component raised to its minimum, then lowered to its maximum (the
// maximum wins when the bounds cross).
void ClampJointVector(fxVect3 v, const REAL* minimum, const REAL* maximum);

// The rotation of mat limited in place: its axis-angle vector (rows squared
// in place first) clamped, the rotation rebuilt from it with the rows scaled
// by the length of the first row so a uniform scale survives; the
// translation is left as it is.
void ConstrainJointRotation(fxMat4& mat, const REAL* rotationMin, const REAL* rotationMax);

// Rotation and position limited in place: as ConstrainJointRotation, and
// the translation divided by 72 clamped to the position bounds.
void ApplyConstraintLimits(fxMat4& mat, const REAL* rotationMin, const REAL* rotationMax,
                           const REAL* positionMin, const REAL* positionMax);

// TRUE when every element of mat is finite. A solver step whose result is
// not finite leaves the bone as it was: relMat is saved with the scene.
BOOL JointMatrixFinite(const fxMat4& mat);
