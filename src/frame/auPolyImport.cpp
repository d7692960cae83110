// Model import into a poly unit: polygons of any corner count cut into
// triangles, the centre moved to the vertices' middle, the import's
// finishing step and vertex positions loaded from another model file. Until
// they are built here they change nothing.
#include "frame/auPoly.h"

void auPolyImportSlots(auPolyMethods& t) {
  t.FinishImport = [](auPoly*) {};
  t.OffsetCenter = [](auPoly*, const fxVect3*) {};
  t.AddNPoly = [](auPoly*, polyInfo*) {};
  t.UILoadExternalVerts = [](auPoly*) {};
}
