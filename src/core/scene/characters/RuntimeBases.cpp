// The run-time base classes PolyEx, WorldEx and CameraEx: their tables
// (copies of their bases') and descriptors, and CameraEx's attach.
#include "core/scene/characters/RuntimeBases.h"

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spInstance.h"
#include "core/render/cvRender.h"

namespace {

// Asking for a class descriptor first gets that class's method table, then allocates the
// descriptor and constructs it around the table. Function-local statics hold both, so each is
// built once and later calls return the same pointers. The super class is passed by name, not as a
// descriptor.
spClass* RuntimeBaseClass(const void* methods, const CHAR* name, const CHAR* superName, UINT32 size,
                          const GUID* guid) {
  auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
  spClass::ConstructWithGuid(self, NewMethodVariable(methods), name, superName, size, guid);
  return self;
}

}  // namespace

const PolyMethods* PolyEx::Methods() {
  static const PolyMethods* table = MakeStaticTable(*Poly::Methods());
  return table;
}

const WorldMethods* WorldEx::Methods() {
  static const WorldMethods* table = MakeStaticTable(*World::Methods());
  return table;
}

void CameraEx::OnAttach(Object* self) {
  auto* camera = static_cast<Camera*>(self);
  camera->SetFlag(mdOBJ_INVISIBLE);
  spInstance* host = spHandle::GetSpInstance(camera);
  // Without a host or a view the camera still attaches and stays invisible, but no view is
  // switched to it.
  if (cvRender* view = host ? host->GetView() : nullptr) view->Ops()->SetCamera(view, camera);
  // Names Geometry's attach directly instead of going through Camera's table.
  Geometry::OnAttach(self);
}

const CameraMethods* CameraEx::Methods() {
  static const CameraMethods* table = [] {
    // Copied by value, so replacing OnAttach below leaves plain Camera's table unchanged.
    CameraMethods t = *Camera::Methods();
    t.OnAttach = OnAttach;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* PolyExClass() {
  static spClass* cls = RuntimeBaseClass(PolyEx::Methods(), "PolyEx", "Poly", sizeof(PolyEx), &CLSID_PolyEx);
  return cls;
}

spClass* WorldExClass() {
  static spClass* cls =
      RuntimeBaseClass(WorldEx::Methods(), "WorldEx", "World", sizeof(WorldEx), &CLSID_WorldEx);
  return cls;
}

spClass* CameraExClass() {
  static spClass* cls =
      RuntimeBaseClass(CameraEx::Methods(), "CameraEx", "Camera", sizeof(CameraEx), &CLSID_CameraEx);
  return cls;
}
