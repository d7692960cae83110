// The mesh's ray test: every triangle against the ray, the nearest hit kept,
// then refined to a corner or an edge when the hit lies close to one.
#include "core/math/fxGeomTest.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/meshes/PolyLocal.h"
#include "core/scene/meshes/RayInPoly.h"

namespace {

// A hit within this fraction of an edge's length counts as on the edge or
// at its corner.
constexpr REAL kPolyRayEdgeTolerance = 0.0025f;

}  // namespace

BOOL Poly::RayInPolys(Poly* self, const REAL* ray, REAL* lastDepth, GeomHit* hitRec, const REAL* pVerts) {
  if (!ray || !lastDepth || !hitRec || !pVerts) return FALSE;
  fxVect3 d;
  fxVectSub(3, ray + 3, ray, d);
  fxVect3Normalize(d, d);
  const REAL unitRay[6] = {ray[0], ray[1], ray[2], d[0], d[1], d[2]};
  const INT32 n = self->NumPolys();
  const VertConnect* tris = PolyTriangles(self);
  BOOL hit = FALSE;
  for (INT32 t = 0; t < n; ++t) {
    REAL corners[9];
    for (INT32 k = 0; k < 3; ++k)
      for (INT32 i = 0; i < 3; ++i) corners[3 * k + i] = pVerts[tris[t][k] + i];
    if (!RayInPoly(3, corners, unitRay, lastDepth, self->renderStyle, kRayStyleWhole, self->cull)) continue;
    hit = TRUE;
    hitRec->hitObj = self;
    hitRec->part = FACE_PART;
    hitRec->index = t;
    fxVectScaleAdd(3, *lastDepth, d, ray, hitRec->hitPos);
    for (INT32 j = 0; j < 3; ++j) {
      const REAL* a = corners + 3 * j;
      const REAL* b = corners + 3 * ((j + 1) % 3);
      const REAL tolerance = kPolyRayEdgeTolerance * fxPoint3Distance(a, b);
      switch (fxClassifyPointOnRay(a, b, hitRec->hitPos, tolerance)) {
        case fxPointAtStart:
          hitRec->part = VERTEX_PART;
          hitRec->index = tris[t][j];
          break;
        case fxPointOnSegment:
          hitRec->part = EDGE_PART;
          hitRec->index = j;
          break;
        case fxPointAtEnd:
          hitRec->part = VERTEX_PART;
          hitRec->index = tris[t][(j + 1) % 3];
          break;
        default:
          break;
      }
    }
  }
  return hit;
}
