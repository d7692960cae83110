// The stand-in project document: made in a pool of its own, the build's
// selection and camera calls reported, the main package found in tree order.
#include "builder/blDoc.h"

#include "builder/blPackage.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "frame/auUnitOps.h"
#include "frame/frTreeWalker.h"

blDoc* blDoc::Create(spInstance* host, const CHAR* path) {
  mmSys* manager = host ? host->GetMmSys() : nullptr;
  Pool* pool = manager ? manager->vtbl->NewPool(manager) : nullptr;
  if (!pool) return nullptr;
  spClass* cls = blDocClass();
  auto* self = static_cast<blDoc*>(cls->vtbl->New(cls, pool));
  if (!self) {
    pool->vtbl->Release(pool);
    return nullptr;
  }
  CHAR name[256] = "";
  if (fiSys* fi = host->GetFiSys()) fi->Ops()->SplitPath(fi, path, nullptr, name);
  self->Ops()->SetFilename(self, path);
  self->Ops()->SetName(self, name);
  return self;
}

void blDoc::Release(blDoc* self) {
  Pool* pool = PoolOf(self);
  if (frObject* down = self->Ops()->GetDownObj(self)) down->Ops()->HDispose(down);
  self->Ops()->Release(self);
  pool->vtbl->Release(pool);
}

void blDoc::ClearSelect(blDoc* self) { ReportCall("ClearSelect", self); }

void blDoc::SelectBuildObject(blDoc*, blObject* object) { ReportCall("SelectBuildObject", object); }

void blDoc::UpdateCameraSizes(blDoc* self) { ReportCall("UpdateCameraSizes", self); }

void blDoc::DeselectEx(blDoc* self, const frSelectInfo* info, spClass* itsClass, BOOL sendUpdate) {
  if (auto op = GetAuUnitOps().DeselectEx) op(self, info, itsClass, sendUpdate);
}

blPackage* blDoc::FindMainPackage(blDoc* self) {
  frTreeWalker walk(self, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    auto* package = static_cast<blPackage*>(o);
    if (package->pkgFlags & blPkgfMain) return package;
  }
  return nullptr;
}

BOOL blDoc::IsDoc(const frObject* object) { return object && object->IsAFast(blDocClass()); }

spClass* blDocClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blObject::Methods(), "blDoc", "blObject", sizeof(blDoc), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
