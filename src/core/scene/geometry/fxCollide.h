// Narrow-phase collision tests: two spheres, and a moving sphere against a
// plane bounded by a box. Each fills the contact record fxCollideParms that
// the physics service hands to a geometry's Collide.
#pragma once

#include <cstddef>

#include "core/math/fxCubeBounds.h"
#include "core/math/fxMat4.h"

// One contact between two bodies. Binding layout: 56 bytes, read by script
// overrides of Collide.
struct fxCollideParms {
  fxVect3 v1;           // motion of the first body in the step
  fxVect3 v2;           // motion of the second body
  REAL overlap;         // depth of the contact
  fxVect3 collisionPt;  // where the bodies meet
  fxVect3 normal;       // unit contact normal
  INT32 part;
};
static_assert(sizeof(fxCollideParms) == 56 && alignof(fxCollideParms) == 4);
static_assert(offsetof(fxCollideParms, v2) == 12 && offsetof(fxCollideParms, overlap) == 24 &&
              offsetof(fxCollideParms, collisionPt) == 28 && offsetof(fxCollideParms, normal) == 40 &&
              offsetof(fxCollideParms, part) == 52);

// TRUE when the spheres overlap; then overlap, collisionPt and normal are
// filled (v1, v2 and part are left as they are).
BOOL CollideSpheres(const fxVect3 c1, REAL r1, const fxVect3 c2, REAL r2, fxCollideParms* parms);
// The sphere (c, r) moving by parms' v2 - v1 against the plane (n, d)
// bounded by cube placed by mat: swept when the motion crosses the plane and
// is at least r long, else tested where it stands.
BOOL CollideSpherePlane(const fxVect3 c, REAL r, const fxVect3 n, REAL d, const fxMat4& mat,
                        const fxCubeBounds& cube, fxCollideParms* parms);
// v1 and v2 exchanged, for the contact seen from the other body.
void SwapContactEnds(fxCollideParms* parms);
