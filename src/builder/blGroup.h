// blGroup, a folder of packages in the project tree: its disk size and the
// size of the packages below it.
#pragma once

#include "builder/blObject.h"

// blGroup's operation after blObject's.
struct blGroupMethods : blObjectMethods {
  void (*AddSize)(blGroup* self, UINT32* total);
};
constexpr INT32 methNumblGroup = methNumblObject + 1;
static_assert(sizeof(blGroupMethods) == methNumblGroup * 8);
SP_NATIVE_SLOT(blGroupMethods, AddSize);
SP_SLOT_LIST(blGroupMethods, blObjectMethods, AddSize);

struct blGroup : blObject {
  const blGroupMethods* GroupOps() const { return static_cast<const blGroupMethods*>(vtbl.get()); }

  static const blGroupMethods* Methods();

  // The sum of the children's disk sizes.
  static UINT32 GetDiskSize(blObject* self);
  // Adds each child package's GetPackageSize to *total, recursing into
  // child groups.
  static void AddSize(blGroup* self, UINT32* total);

  static BOOL IsGroup(const frObject* object);
};
static_assert(sizeof(blGroup) == 56);

// The descriptor ("blGroup" under "blObject"), built on first use.
spClass* blGroupClass();
