// Temporary stand-ins for the level building and display operations of the
// winged-edge mesh that its other files reference, so the mesh links and
// its tests run before those files are merged. Each is removed as soon as
// its real operation arrives.
#include "core/kernel/mmHeap.h"
#include "core/objects/uArray.h"
#include "core/scene/Wing.h"

namespace {

void WingPendingRelease(ptr32<uArray>& field) {
  if (uArray* a = field) a->vtbl->Release(a);
  field = nullptr;
}

void WingPendingEmpty(Wing* self, ptr32<uArray>& field, INT32 elemSize) {
  if (uArray* a = field)
    a->Ops()->Truncate(a, 0);
  else
    field = NewArray(uArrayClassDesc(), PoolOf(self), kWingGrowth, elemSize, 0);
}

}  // namespace

void Wing::ReleaseLod(Wing* self, INT32 Lod) {
  WingPendingRelease(self->VertsLod(Lod));
  WingPendingRelease(self->EdgesLod(Lod));
  WingPendingRelease(self->FacesLod(Lod));
}

void Wing::NewLodVerts(Wing* self, INT32 Lod) { WingPendingEmpty(self, self->VertsLod(Lod), kWingVertSize); }

void Wing::NewLodFaces(Wing* self, INT32 Lod) {
  WingPendingEmpty(self, self->FacesLod(Lod), kWingFaceSize);
  WingPendingEmpty(self, self->EdgesLod(Lod), kWingEdgeSize);
}

void Wing::NewLod(Wing* self, INT32 Lod) {
  NewLodVerts(self, Lod);
  NewLodFaces(self, Lod);
}

void Wing::AddToLodDepth(Wing* self) {
  if (self->LodDepth > kWingMaxLod) self->LodDepth = kWingMaxLod;
  self->uiLodDepth = static_cast<INT8>(self->LodDepth);
}

void Wing::Display(Geometry* self, RenderArgs* args) { Geometry::Display(self, args); }
void Wing::EvaluateDetail(Wing*, RenderArgs*, fxMat4*) {}
void Wing::TransformParticle(Wing*, REAL*, INT32) {}
