// Poly's class: its descriptor and method table. The mesh's operations are
// inert until the mesh module arrives: no link or deformer child is found
// and the mesh does not turn to face the camera.
#include "core/scene/Poly.h"

#include "core/kernel/spClass.h"

Geometry* Poly::GetFirstLink(Poly*) { return nullptr; }
Geometry* Poly::GetDeformer(Poly*) { return nullptr; }
void Poly::FaceCamera(Poly*, RenderArgs*) {}

const PolyMethods* Poly::Methods() {
  static const PolyMethods* table = [] {
    PolyMethods t{};
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.GetFirstLink = GetFirstLink;
    t.GetDeformer = GetDeformer;
    t.FaceCamera = FaceCamera;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* PolyClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227B0, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Poly::Methods()), "Poly", "Geometry", sizeof(Poly),
                               &kGuid);
    return self;
  }();
  return cls;
}

BOOL IsPoly(const spHandle* object) { return object && object->IsA(PolyClass()); }
