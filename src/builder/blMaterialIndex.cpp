// blMaterialIndex's descriptor: spHandle's operations over its two words.
#include "builder/blMaterialIndex.h"

#include "core/kernel/spClass.h"

spClass* blMaterialIndexClass() {
  static spClass* cls = [] {
    spClass* c =
        spClass::Create(spHandle::Methods(), "blMaterialIndex", "spHandle", sizeof(blMaterialIndex), nullptr);
    c->superClass = spHandleClass();
    return c;
  }();
  return cls;
}
