// The winged-edge mesh's ray tests: one polygon through the shared
// ray-in-polygon routine, and every face of a level with its corners taken
// from the current frame's positions.
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/meshes/RayInPoly.h"
#include "core/scene/meshes/Wing.h"

namespace {

// Only the style value selects the orient-shade exception to culling.
constexpr INT32 kWingRayStyleMask = 0x1F;

}  // namespace

BOOL Wing::RayInPoly(Wing* self, INT32 nVerts, const REAL* verts, const REAL* ray, REAL* lastDepth) {
  return ::RayInPoly(nVerts, verts, ray, lastDepth, self->renderStyle, kWingRayStyleMask, self->cull);
}

// Positions exist only during a display pass (vertValueBuff0): outside one
// nothing is hit.
BOOL Wing::RayInFaces(Wing* self, INT32 Lod, const REAL* ray, REAL* lastDepth, GeomHit* hitRec) {
  if (!self->vertValueBuff0 || !ray || !lastDepth || !hitRec || Lod < 0 || Lod >= self->allocLodDepth ||
      Lod >= kWingMaxLod)
    return FALSE;
  fxVect3 d;
  fxVectSub(3, ray + 3, ray, d);
  fxVect3Normalize(d, d);
  const REAL unitRay[6] = {ray[0], ray[1], ray[2], d[0], d[1], d[2]};
  mdWEdge* edges = self->Edges(Lod);
  mdWFace* faces = self->Faces(Lod);
  BOOL hit = FALSE;
  for (INT32 f = 0, n = self->NumFaces(Lod); f < n; ++f)
    if (RayInFace(self, Lod, edges, faces + f, unitRay, lastDepth, hitRec)) hit = TRUE;
  return hit;
}

// ray: origin and unit direction. The corners are the face ring's start
// corners, at most 15 of them (the per-face limit of the display).
BOOL Wing::RayInFace(Wing* self, INT32 Lod, mdWEdge* edges, mdWFace* face, const REAL* ray, REAL* lastDepth,
                     GeomHit* hitRec) {
  const mdValues* positions = self->vertValueBuff0;
  if (!positions) return FALSE;
  REAL corners[3 * kWingMaxFaceEdges];
  INT32 n = 0;
  WINGDEX ref[2];
  for (mdWEdge* e = GetFirstFaceEdge(edges, face, ref); e && n < kWingMaxFaceEdges;
       e = GetNextFaceEdge(edges, ref)) {
    const INT32 v = GetFaceEdgeVertIndex(e, ref, 0);
    if (v == kWingNone) continue;
    for (INT32 i = 0; i < 3; ++i) corners[3 * n + i] = positions[v].values[i];
    ++n;
  }
  if (n < 3 || !RayInPoly(self, n, corners, ray, lastDepth)) return FALSE;
  hitRec->hitObj = self;
  hitRec->part = FACE_PART;
  hitRec->index = static_cast<INT32>(face - self->Faces(Lod));
  fxVectScaleAdd(3, *lastDepth, ray + 3, ray, hitRec->hitPos);
  return TRUE;
}
