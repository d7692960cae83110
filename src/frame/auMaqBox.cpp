// The Maq box unit: its table and descriptor, the contribution array that
// it owns and copies, its file record (the action box's, corners rebuilt)
// and mirroring.
#include "frame/auMaqBox.h"

#include "core/kernel/auClass.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"

namespace maq_box {

const auActBoxMethods* Base() { return auActBox::Methods(); }

void ReleaseContribs(auMaqBox* self) {
  if (uArray* contribs = self->contribArray) {
    self->contribArray = nullptr;
    contribs->vtbl->Release(contribs);
  }
}

// The class runs the geometry unit's Dispose after this one.
void Dispose(spHandle* handle) { ReleaseContribs(static_cast<auMaqBox*>(handle)); }

// The copy's array is its own, so that changing one leaves the other.
// Without the declarations' layout the copy's word is the source's array
// itself; with it the copy holds a copy already.
spHandle* Copy(spHandle* handle, CopyArgs* args) {
  auto* self = static_cast<auMaqBox*>(handle);
  spHandle* made = Base()->Copy(handle, args);
  if (!made || made == handle) return made;
  auto* copy = static_cast<auMaqBox*>(made);
  if (uArray* contribs = self->contribArray; contribs && copy->contribArray.get() == contribs) {
    copy->contribArray = nullptr;
    copy->contribArray =
        static_cast<uArray*>(contribs->vtbl->CopyObject(contribs, args->toPool, spCOPYOWNED));
  }
  return made;
}

// The action box's record; the corners follow the engine box's cube.
INT32 Read(frObject* object, ReadArgs* args) {
  auto* self = static_cast<auMaqBox*>(object);
  const INT32 result = Base()->Read(self, args);
  fxCubeBounds cube{};
  if (Geometry* g = self->GetMdGeom()) g->Ops()->GetRelCube(g, &cube);
  CubeCorners(cube, self->boxVerts);
  self->GeoOps()->ComputeBounds(self);
  return result;
}

// The contribution points turn with the mirror but do not move with its
// translation; then the geometry unit mirrors the placement with the whole
// matrix.
void Mirror(auGeometry* geometry, const fxMat4* mat) {
  auto* self = static_cast<auMaqBox*>(geometry);
  uArray* contribs = self->contribArray;
  if (contribs && contribs->GetElemSize() == static_cast<INT16>(sizeof(contribInfo))) {
    fxMat4 turn = *mat;
    turn.mX = turn.mY = turn.mZ = 0;
    for (INT32 i = 0; i < contribs->GetNumElements(); ++i) {
      auto* c = static_cast<contribInfo*>(uArray::GetElemPtr(contribs, i));
      const fxVect3 p = {c->point[0], c->point[1], c->point[2]};
      fxVect3Transform(turn, p, c->point);
    }
  }
  auGeometry::Methods()->Mirror(self, mat);
}

}  // namespace maq_box

void auMaqBox::SetContribArray(uArray* array) {
  if (contribArray.get() == array) return;
  maq_box::ReleaseContribs(this);
  contribArray = array;
}

const auActBoxMethods* auMaqBox::Methods() {
  namespace mb = maq_box;
  static const auActBoxMethods* table = [] {
    auActBoxMethods t = *auActBox::Methods();
    t.Dispose = mb::Dispose;
    t.Copy = mb::Copy;
    t.Read = mb::Read;
    t.Mirror = mb::Mirror;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* auMaqBoxClass() {
  static spClass* cls = auClass::Create(auMaqBox::Methods(), "auMaqBox", "auActBox", "Box", sizeof(auMaqBox));
  return cls;
}
