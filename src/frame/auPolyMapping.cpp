// The texture mapping of mesh units: the mapping styles (cubic, cylindrical,
// explicit), the sorting by material, the texture-coordinate repair and
// range, and the coordinate updates after an edit. Until they are built here
// they change nothing.
#include "frame/auPoly.h"

void auPolyBaseMappingSlots(auPolyBaseMethods& t) {
  t.SortPolyIndex = [](auPolyBase*) {};
  t.MapExplicit = [](auPolyBase*) {};
  t.MapCubic = [](auPolyBase*, const mapTile*, INT32) {};
  t.SetSTMapping = [](auPolyBase*, const mapInfo*) {};
  t.MapCylinder = [](auPolyBase*, INT32, INT32, INT32) {};
  t.TransferSTCoords = [](auPolyBase*, auPolyBase*, REAL) {};
  t.UpdateSTs = [](auPolyBase*) {};
}

void auPolyMappingSlots(auPolyMethods& t) {
  t.FixInterps = [](auPoly*) {};
  t.GetSTRange = [](auPoly*, REAL*) {};
  t.SubDivAlloc = [](auPoly*, uArray*, const fxPair*, INT32, INT32) {};
  t.GetPixelFromWorldPoint = [](auPoly*, const fxVect3*, INT32, INT32*) -> INT32 { return 0; };
  t.OffsetPolySts = [](auPoly*, REAL) {};
  t.UICreateSubMap = [](auPoly*) {};
  t.UIDirectFrontToSplay = [](auPoly*) {};
}
