// Box's class: its descriptor and method table, and its display. The box
// draws no surfaces of its own: only the wire markers that show where it is
// (corners, centre and outline), in its wire colour, through the render
// device of the arguments.
#include "core/scene/geometry/Box.h"

#include "core/kernel/spClass.h"
#include "core/scene/geometry/fxCube.h"

void Box::Display(Geometry* self, RenderArgs* args) {
  if (!self->IsVisible() || !args) return;
  rnRender* device = args->renderH;
  if (!device) return;
  const rnRenderMethods* ops = device->Ops();

  ctColor oldColor{};
  ops->SetLineColor(device, &self->wireColor, &oldColor);
  fxMat4 m;
  fxMat4Mul(self->absMat, args->viewMat, m);  // object to view space
  if (!args->lockObjectId) ops->SetObjectInfo(device, self->objectId);
  if (self->GetFlag(mdOBJ_SHOWVERTS)) {
    fxVect3 corners[8];
    CubeCorners(self->relCube, corners);
    for (fxVect3& corner : corners) {
      fxVect3Transform(m, corner, corner);
      ops->RenderVert(device, corner);
    }
  }
  if (ops->GetRenderFlag(device, rlFlags_SHOW_AXIS)) {
    ops->RenderCenter(device, m.Row(3));
    ops->Render3Bounds(device, &m, &self->relCube);
  }
  ops->SetLineColor(device, &oldColor, nullptr);
}

void Box::BuildNavLinks(Box*) {}

const BoxMethods* Box::Methods() {
  static const BoxMethods* table = [] {
    BoxMethods t{};
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.Display = Display;
    t.BuildNavLinks = BuildNavLinks;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BoxClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227AC, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Box::Methods()), "Box", "Geometry", sizeof(Box),
                               &kGuid);
    return self;
  }();
  return cls;
}
