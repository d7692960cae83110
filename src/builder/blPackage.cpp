// The stand-in package item: its URL, its chunk, and a build that reports
// the call and gives the outcome a test set.
#include "builder/blPackage.h"

#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/objects/StrTable.h"

const CHAR* blPackage::GetURL(blPackage* self) {
  if (!self->myurl) return nullptr;
  StrTable* table = StrTableOfHandle(PoolOf(self), self->myurl);
  return table ? table->Ops()->GetPtr(table, self->myurl) : nullptr;
}

void blPackage::BuildPackage(blPackage* self, BOOL* scriptsOk, BOOL* buildOk) {
  ReportCall("BuildPackage", self);
  if (self->buildError) {
    exTHROW(self->buildError);
    return;
  }
  if (self->buildOutcome & blBuildScriptsFail) *scriptsOk = FALSE;
  if (self->buildOutcome & blBuildFail) *buildOk = FALSE;
}

Pool* blPackage::LoadChunk(blPackage* self) {
  if (Package* package = self->mdpkg) return package->Ops()->LoadChunk(package);
  Pool* pool = PoolOf(self);
  pool->vtbl->AddRef(pool);
  return pool;
}

void blPackage::UnloadChunk(blPackage* self) {
  if (Package* package = self->mdpkg) {
    package->Ops()->UnloadChunk(package);
    return;
  }
  Pool* pool = PoolOf(self);
  pool->vtbl->Release(pool);
}

BOOL blPackage::IsPackage(const frObject* object) { return object && object->IsAFast(blPackageClass()); }

spClass* blPackageClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blObject::Methods(), "blPackage", "blObject", sizeof(blPackage), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
