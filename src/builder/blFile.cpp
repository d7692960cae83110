// blFile's descriptor: spHandle's operations over the one file name.
#include "builder/blFile.h"

#include "core/kernel/spClass.h"

spClass* blFileClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(spHandle::Methods(), "blFile", "spHandle", sizeof(blFile), nullptr);
    c->superClass = spHandleClass();
    return c;
  }();
  return cls;
}
