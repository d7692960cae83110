// GenericWorld: WorldEx with the four mouse handlers answering TRUE.
#include "core/scene/characters/GenericWorld.h"

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"

// Answers each mouse event with TRUE without touching the geometry, the coordinates or the capture
// flag, so a click here never asks for the mouse; everything else is inherited from WorldEx's
// copied table.
BOOL GenericWorld::OnClick(Geometry*, INT32, INT32, BOOL*) { return TRUE; }
BOOL GenericWorld::OnPointer(Geometry*, INT32, INT32) { return TRUE; }

const WorldMethods* GenericWorld::Methods() {
  static const WorldMethods* table = [] {
    WorldMethods t = *WorldEx::Methods();
    t.OnClick = OnClick;
    // These three slots share one signature, so one function fills them; OnClick has the extra
    // capture argument and needs its own.
    t.OnUnClick = OnPointer;
    t.OnDblClick = OnPointer;
    t.OnDrag = OnPointer;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* GenericWorldClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(GenericWorld::Methods()), "GenericWorld", "WorldEx",
                               sizeof(GenericWorld), &CLSID_GenericWorld);
    return self;
  }();
  return cls;
}
