// Bounding spheres of the scene model: the sphere around a set of points and
// the sphere around two spheres.
#pragma once

#include "core/math/fxCubeBounds.h"
#include "core/math/fxVect3.h"

// The sphere of count points whose first floats lie `stride` floats apart
// (only the first three floats of each are read): centre and radius, and the
// points' box. Fewer than 2 points (or none given) give centre (0, 0, 0) and
// radius 0 and leave the box as it is.
void ComputeBoundingSphere(const REAL* points, INT32 count, INT32 stride, fxVect3 centre, REAL* radius,
                           fxCubeBounds& box);
// Sphere 1 (centre1, *radius1) grown to hold sphere 2.
void MergeSpheres(fxVect3 centre1, REAL* radius1, const fxVect3 centre2, REAL radius2);
