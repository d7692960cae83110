// The poly unit's topology editing and repair (removing vertices with their
// triangles, degenerate and duplicate triangles, welding, winding towards
// the outside or the viewer, single-axis moves, merging two meshes,
// fitting one onto another) and the ray tests picking uses. Until they are
// built here they change nothing and find nothing.
#include "frame/auPoly.h"

void auPolyTopologySlots(auPolyMethods& t) {
  t.AutoOrientPart = [](auPoly*, INT32, INT32, void*) {};
  t.FaceFrontPart = [](auPoly*, INT32, INT32, const fxMat4*) {};
  t.UnionPoly = [](auPoly*, auPoly*) -> auPoly* { return nullptr; };
  t.RayInPoly = [](auPoly*, const polyInfo*, const auRay*, REAL*) -> BOOL { return FALSE; };
  t.ForcePolysOutward = [](auPoly*) {};
  t.UIMergePoly = [](auPoly*, auPoly*) -> auPoly* { return nullptr; };
  t.UIRemoveDegeneratePolys = [](auPoly*) {};
  t.UIReplacePolyIndex = [](auPoly*, INT32, INT32) {};
  t.UIRemoveDuplicateVerts = [](auPoly*, REAL) {};
  t.RemoveDuplicatePolys = [](auPoly*) {};
  t.FindPoly = [](auPoly*, const auRay*, REAL*) -> INT32 { return -1; };
  t.RayInTriangle = [](auPoly*, const fxVect3*, const auPlaneEq*, const auRay*, REAL*) -> BOOL {
    return FALSE;
  };
  t.FitToForm = [](auPoly*, auPoly*, REAL*) {};
  t.UIAlignVerts = [](auPoly*, REAL) {};
}
