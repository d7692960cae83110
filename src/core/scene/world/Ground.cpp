// Ground's class: its descriptor and method table, its defaults and the
// grid it draws through the render device: axes and outline in a dark
// shade of its wire colour, grid lines in the wire colour itself.
#include "core/scene/world/Ground.h"

#include "core/kernel/spClass.h"

namespace {

// Editor distances are 72 units to the inch.
constexpr REAL kGroundUnit = 72.0f;

// Draws the world-space segment through the view matrix in the current
// line colour.
void GroundLine(rnRender* device, const fxMat4& viewMat, const ctColor* color, REAL x1, REAL z1, REAL x2,
                REAL z2) {
  rnLine l{{x1, 0, z1}, {x2, 0, z2}};
  fxVect3Transform(viewMat, l.pt1, l.pt1);
  fxVect3Transform(viewMat, l.pt2, l.pt2);
  device->Ops()->Render3Line(device, &l, color);
}

}  // namespace

void Ground::Init(spHandle* self) {
  auto* g = static_cast<Ground*>(self);
  g->style = gridstyle_all;
  g->size = 10.0f;
  g->extent = 5;
  g->relCube = fxCubeBounds{0, 0, 0, 0, 0, 0};
  g->wireColor = ctColor{192, 192, 226, 0};
}

void Ground::Display(Geometry* self, RenderArgs* args) {
  auto* g = static_cast<Ground*>(self);
  if (!args || !g->IsVisible()) return;
  rnRender* device = args->renderH;
  if (!device) return;
  const rnRenderMethods* ops = device->Ops();

  g->relMat = fxIdentityMat4;  // a ground always lies at its parent's origin
  const REAL step = g->size * kGroundUnit;
  const REAL half = static_cast<REAL>(g->extent) * step;
  g->relCube = fxCubeBounds{-half, 0, -half, half, 0, half};
  const fxMat4& v = args->viewMat;

  const ctColor dark{static_cast<UINT8>(g->wireColor.red / 2), static_cast<UINT8>(g->wireColor.green / 2),
                     static_cast<UINT8>(g->wireColor.blue / 2), g->wireColor.alpha};
  ctColor oldColor{};
  if (g->style == gridstyle_axis || g->style == gridstyle_all) {
    ops->SetLineColor(device, &dark, &oldColor);
    GroundLine(device, v, &dark, -half, 0, half, 0);
    GroundLine(device, v, &dark, 0, -half, 0, half);
    ops->SetLineColor(device, &oldColor, nullptr);
  }
  if (g->style == gridstyle_outline || g->style == gridstyle_all) {
    ops->SetLineColor(device, &dark, &oldColor);
    GroundLine(device, v, &dark, -half, -half, half, -half);
    GroundLine(device, v, &dark, half, -half, half, half);
    GroundLine(device, v, &dark, half, half, -half, half);
    GroundLine(device, v, &dark, -half, half, -half, -half);
    ops->SetLineColor(device, &oldColor, nullptr);
  }
  if (g->style == gridstyle_grid || g->style == gridstyle_all) {
    ops->SetLineColor(device, &g->wireColor, &oldColor);
    // The axes of style 3 already draw the centre lines.
    for (INT32 i = g->style == gridstyle_all ? 1 : 0; i < g->extent; ++i) {
      // At i = 0 the lines +0 and -0 are one line each.
      const REAL at = static_cast<REAL>(i) * step;
      GroundLine(device, v, &g->wireColor, at, -half, at, half);
      if (i) GroundLine(device, v, &g->wireColor, -at, -half, -at, half);
      GroundLine(device, v, &g->wireColor, -half, at, half, at);
      if (i) GroundLine(device, v, &g->wireColor, -half, -at, half, -at);
    }
    ops->SetLineColor(device, &oldColor, nullptr);
  }
}

const GeometryMethods* Ground::Methods() {
  static const GeometryMethods* table = [] {
    GeometryMethods t = *Geometry::Methods();
    t.Init = Init;
    t.Display = Display;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* GroundClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x8CA94939, 0x8C74, 0x40C4, {0xBC, 0xEC, 0x22, 0x8C, 0xDD, 0xCA, 0x01, 0x23}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Ground::Methods()), "Ground", "Geometry",
                               sizeof(Ground), &kGuid);
    return self;
  }();
  return cls;
}
