// A frame object with a name of its own, for the views that show selection
// entries: GetName answers the name it was made with. It lives in low memory
// (selection entries keep objects in 32-bit words) and is freed with Free.
#pragma once

#include <cstring>
#include <string>

#include "core/kernel/piCom.h"
#include "frame/frObject.h"
#include "platform/LowMemory.h"

struct NamedFrameObject : frObject {
  CHAR name[64];

  static const frObjectMethods* Methods() {
    static const frObjectMethods* table = [] {
      frObjectMethods t = *frObject::Methods();
      t.GetName = [](frObject* self, CHAR* out) {
        std::strcpy(out, static_cast<NamedFrameObject*>(self)->name);
      };
      return MakeStaticTable(t);
    }();
    return table;
  }
  static NamedFrameObject* Make(const std::string& name) {
    auto* o = static_cast<NamedFrameObject*>(platform::LowAlloc(sizeof(NamedFrameObject)));
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    o->vtbl = Methods();
    std::strncpy(o->name, name.c_str(), sizeof o->name - 1);
    return o;
  }
  static void Free(NamedFrameObject* o) { platform::LowFree(o); }
};
