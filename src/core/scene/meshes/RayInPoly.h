// RayInPoly: the ray test of one planar polygon, shared by the triangle
// mesh and the winged-edge mesh. The two meshes differ only in which bits of
// their render style select the orient-shade exception to culling and in
// the cull word they read; both come in as arguments.
#pragma once

#include "generic/Types.h"

// A style mask that compares the whole render style.
constexpr INT32 kRayStyleWhole = -1;

// ray: an origin o and a unit direction d (six REALs). verts: nVerts packed
// points (three REALs each). Unless (renderStyle & styleMask) is 12
// (mdMAT_ORIENTSHADE), cull -1 rejects a polygon whose normal points along
// d and cull 1 one whose normal points against it. A hit lies at a depth t
// with 0.00001 < t < *lastDepth inside the polygon (its fan triangles, with
// a margin of 0.00001 at the edges); *lastDepth then becomes t.
BOOL RayInPoly(INT32 nVerts, const REAL* verts, const REAL* ray, REAL* lastDepth, INT32 renderStyle,
               INT32 styleMask, INT32 cull);
