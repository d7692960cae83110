// The 3D paint cursor: its pyramid and the pose it takes from the digitizer.
#include "frame/auCursor3.h"

#include "core/kernel/auClass.h"
#include "frame/DigiAccess.h"

// Makes the pyramid mesh once in Init and afterwards only moves it. The method table is a copy of
// the poly unit's with Init replaced and Update added, built on the first call and shared by every
// cursor through the descriptor. Update places the unit by its relative matrix and leaves the mesh
// alone.
const auCursor3Methods* auCursor3::Methods() {
  static const auCursor3Methods* table = [] {
    auCursor3Methods t{};
    static_cast<auPolyMethods&>(t) = *auPoly::Methods();
    t.Init = Init;
    t.Update = Update;
    return MakeStaticTable(t);
  }();
  return table;
}

void auCursor3::Init(spHandle* handle) {
  auto* self = static_cast<auCursor3*>(handle);
  self->SetFrameFlags(0);
  // clang-format off
  static const fxVect3 kCorners[5] = {
      { 0,  0,   0},  // apex
      {-5, -5, -15},  // B1
      { 5, -5, -15},  // B2
      { 5,  5, -15},  // B3
      {-5,  5, -15},  // B4
  };
  // Entries index kCorners. The base is split along B1-B3, and each triangle is wound so that its
  // right-handed normal points outward: {3, 2, 1} gives -z.
  static const INT32 kTriangles[6][3] = {
      {0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},  // sides
      {3, 2, 1}, {4, 3, 1},                        // base
  };
  // clang-format on
  const auPolyBaseMethods* ops = self->PolyOps();
  for (const fxVect3& corner : kCorners) {
    vertInfo v{};
    v.index = -1;
    for (INT32 k = 0; k < 3; ++k) v.point[k] = corner[k];
    ops->AddVert(self, &v);
  }
  // Triangles name vertices by position, so the corners must be added first and in order.
  for (const auto& tri : kTriangles) {
    polyInfo p{};
    p.index = -1;
    p.nVerts = 3;
    for (INT32 k = 0; k < 3; ++k) {
      p.vertInd[k] = tri[k];
      p.stInd[k] = -1;
    }
    ops->AddPoly(self, &p);
  }
  ops->ComputeBounds(self);
}

INT32 auCursor3::Update(auCursor3* self) {
  const DigiAccess& app = GetDigiAccess();
  if (!app.HasApplication()) return 0;
  fxMat4 pose;
  self->GeoOps()->GetRelMatrix(self, &pose);  // kept when no packet comes
  const BOOL read = app.ReadDigitizerPose(&pose);
  // Sent before the matrix changes, while the unit still has its old placement; both updates go
  // out even when no pose was read.
  self->Ops()->SendUpdate(self, 3, 0);
  self->GeoOps()->SetRelMatrix(self, &pose);
  self->Ops()->SendUpdate(self, 3, 0);
  return read;
}

spClass* auCursor3Class() {
  static spClass* cls =
      auClass::Create(auCursor3::Methods(), "auCursor3", "auPoly", "Poly", sizeof(auCursor3));
  return cls;
}
