// GeomHit: one hit of a pick ray on a geometry (28 bytes), as the world's
// ray-hit records keep four of them sorted by depth; the meshes' ray tests
// fill it.
#pragma once

#include <cstddef>

#include "core/math/fxVect3.h"
#include "generic/ptr32.h"

struct Geometry;

// Which part of the geometry was hit.
enum GeomPart : INT32 {
  N0_PART = 0,
  OBJECT_PART = 1,
  FACE_PART = 2,
  EDGE_PART = 4,
  VERTEX_PART = 8,
};

struct GeomHit {
  ptr32<Geometry> hitObj;
  INT32 part;   // GeomPart
  INT32 index;  // face index, corner number (edges) or vertex offset (index x 3)
  fxVect3 hitPos;
  REAL depth;
};
static_assert(sizeof(GeomHit) == 28);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(GeomHit, part) == 4 && offsetof(GeomHit, index) == 8 &&
              offsetof(GeomHit, hitPos) == 12 && offsetof(GeomHit, depth) == 24);
#pragma GCC diagnostic pop
