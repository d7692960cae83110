// The layer unit: its table and descriptor.
#include "frame/auLayer.h"

#include <cstdio>

#include "core/kernel/auClass.h"
#include "core/kernel/piCom.h"
#include "frame/auViewNames.h"

// The table starts as a copy of auObject's, so the operations not replaced here keep auObject's
// behaviour; the static lets every caller share one table, built on the first call.
const auObjectMethods* auLayer::Methods() {
  static const auObjectMethods* table = [] {
    auObjectMethods t = *auObject::Methods();
    t.Init = Init;
    t.UniqueName = UniqueName;
    return MakeStaticTable(t);
  }();
  return table;
}

void auLayer::Init(spHandle* self) {
  auto* layer = static_cast<auLayer*>(self);
  layer->visible = TRUE;
  layer->locked = FALSE;
}

void auLayer::UniqueName(auObject* self) {
  CHAR name[kIdentSize];
  // snprintf cuts the name to fit kIdentSize; a counter value of 7 gives "Layer7".
  std::snprintf(name, sizeof name, "%s%d", "Layer", auNextViewNameCount());
  self->Ops()->SetName(self, name);
}

spClass* auLayerClass() {
  static spClass* cls = auClass::Create(auLayer::Methods(), "auLayer", "auObject", "Object", sizeof(auLayer));
  return cls;
}
