// Shared by the array and walker tests: a host with a pool of its own, the
// kernel descriptors linked to their superclasses as registering links them,
// and test classes that share Object's method table.
#pragma once

#include <gtest/gtest.h>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/ModelArray.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "support/TestHost.h"

// A class named name below super with Object's method table (or the one given).
inline spClass* MakeObjectClass(const CHAR* name, spClass* super, const void* methods = nullptr) {
  spClass* cls =
      spClass::Create(methods ? methods : Object::Methods(), name, super->className, sizeof(Object), nullptr);
  cls->superClass = super;
  return cls;
}

class KernelTest : public testing::Test {
 protected:
  KernelTest() {
    ObjectClass()->superClass = spHandleClass();
    uArrayClassDesc()->superClass = spHandleClass();
    ModelArrayClassDesc()->superClass = uArrayClassDesc();
    ObjArrayClassDesc()->superClass = uArrayClassDesc();
    pool_ = mm()->vtbl->NewPool(mm());
    pool_->vtbl->AddRef(pool_);
  }
  ~KernelTest() override { pool_->vtbl->Release(pool_); }

  mmSys* mm() const { return host_.mm(); }
  Object* NewObject(spClass* cls = ObjectClass()) { return static_cast<Object*>(cls->vtbl->New(cls, pool_)); }
  uArray* NewArrayOf(spClass* cls, INT32 growth, INT32 size, INT32 count = 0) {
    return NewArray(cls, pool_, growth, size, count);
  }
  // A name handle of this pool's table, as StrTable::Add would give it.
  strHandle Name(UINT32 index) const { return static_cast<UINT32>(pool_->poolId) << strPoolShift | index; }

  TestHost host_;
  Pool* pool_;
};
