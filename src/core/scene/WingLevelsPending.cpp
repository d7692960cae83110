// Temporary stand-ins for the winged-edge mesh's level operations that its
// own files reference (level 0 made and released, the depth bookkeeping),
// so the mesh links and its tests run before the level building is merged.
// The build leaves this file out once WingLevels.cpp exists.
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
