// The phoneme template item's descriptor: blObject's item table under its
// own name, its superclass linked so the kind tests hold before the class
// registry names it.
#include "builder/blPhoneme.h"

#include "core/kernel/spClass.h"

spClass* blPhonemeClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blObject::Methods(), "blPhoneme", "blObject", sizeof(blPhoneme), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
