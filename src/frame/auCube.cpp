// The cube unit: its table and descriptor, and the box mesh it builds.
#include "frame/auCube.h"

#include "core/kernel/auClass.h"

namespace cube_unit {

// The corners A to H.
constexpr REAL kCorners[8][3] = {
    {20, 20, 20},  {20, -20, 20},  {-20, -20, 20},  {-20, 20, 20},
    {20, 20, -20}, {20, -20, -20}, {-20, -20, -20}, {-20, 20, -20},
};
// Only the faces at z = 20 and z = -20 are built: the cube has always been
// made so, and content made with it holds these four triangles.
constexpr INT32 kTriangles[4][3] = {{0, 1, 2}, {0, 2, 3}, {6, 5, 4}, {7, 6, 4}};

// The class chain runs the mesh units' Init before this one (each distinct
// Init of the chain runs once), so the unit starts as a poly unit does.
void Init(spHandle* handle) {
  auto* self = static_cast<auCube*>(handle);
  const auPolyMethods* ops = self->MeshOps();
  for (const auto& c : kCorners) {
    vertInfo v{-1, {c[0], c[1], c[2]}, {0, 0, 0}};
    ops->AddVert(self, &v);
  }
  for (const auto& tri : kTriangles) {
    polyInfo p{};
    p.index = -1;
    p.nVerts = 3;
    for (INT32 k = 0; k < 3; ++k) p.vertInd[k] = tri[k];
    ops->AddPoly(self, &p);
  }
  ops->ComputeBounds(self);
}

}  // namespace cube_unit

const auPolyMethods* auCube::Methods() {
  static const auPolyMethods* table = [] {
    auPolyMethods t = *auPoly::Methods();
    t.Init = cube_unit::Init;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* auCubeClass() {
  static spClass* cls = auClass::Create(auCube::Methods(), "auCube", "auPoly", "Poly", sizeof(auCube));
  return cls;
}
