// blGroup: a folder of packages, sized by what lies below it.
#include "builder/blGroup.h"

#include "builder/blPackage.h"
#include "core/kernel/spClass.h"

// Sizes a folder by walking its children in two ways: GetDiskSize sums the disk size of each child
// item, while AddSize counts only packages and the groups below it.
const blGroupMethods* blGroup::Methods() {
  static const blGroupMethods* table = [] {
    blGroupMethods t{};
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.GetDiskSize = GetDiskSize;
    t.AddSize = AddSize;
    return MakeStaticTable(t);
  }();
  return table;
}

UINT32 blGroup::GetDiskSize(blObject* self) {
  UINT32 total = 0;
  // The call goes through the child's table, so a nested group sums its own children: a package of
  // 100 beside a group holding 50 and 20 gives 170.
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
    if (blObject::IsItem(c))
      total += static_cast<blObject*>(c)->BlOps()->GetDiskSize(static_cast<blObject*>(c));
  return total;
}

// The total is added to and never reset, so the caller must set its starting value.
void blGroup::AddSize(blGroup* self, UINT32* total) {
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c)) {
    if (blPackage::IsPackage(c)) {
      auto* package = static_cast<blPackage*>(c);
      *total += package->PkgOps()->GetPackageSize(package);
    } else if (IsGroup(c)) {
      auto* group = static_cast<blGroup*>(c);
      group->GroupOps()->AddSize(group, total);
    }
  }
}

BOOL blGroup::IsGroup(const frObject* object) { return object && object->IsAFast(blGroupClass()); }

spClass* blGroupClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blGroup::Methods(), "blGroup", "blObject", sizeof(blGroup), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
