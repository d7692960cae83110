// Light's class: its descriptor and method table, the setters that turn
// editor distances into stored values, the light-geometry record, binding
// to the render device, and the wire figure: a cone of rings for a
// spotlight, spheres of rings for a light that falls off, else a star.
#include "core/scene/world/Light.h"

#include <algorithm>
#include <cmath>

#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/render/cvRender.h"

namespace {

constexpr INT32 kLightClipAll = 0xFFF;        // every clip bit: a light is never culled
constexpr REAL kLightUnit = 72.0f;            // editor distances per stored unit
constexpr REAL kLightPerUnit = 0.013888889f;  // 1 / 72 in single precision
constexpr REAL kLightFarRange = 720000.0f;    // the reach drawn for a spotlight that does not fall off
constexpr REAL kLightNoFalloffMin = 0.00001f;
constexpr REAL kLightStarRadius = 10.8f;
constexpr INT32 kLightRingPoints = 12;  // 30 degrees apart

enum class LightSpokes { kNone, kSilhouette, kAll };

// A colour component of 0 to 1 as a byte; values outside are clamped.
UINT8 LightColorByte(REAL c) {
  const REAL v = c * 255.0f;
  if (!(v > 0)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<UINT8>(v);
}

// What the figure draws with: the device, the light-to-view matrix and the
// view-space origin of the light.
struct LightFigure {
  rnRender* device;
  const rnRenderMethods* ops;
  fxMat4 m;
  fxVect3 origin;
  ctColor color;  // the colour of the rings

  void Line(const REAL* from, const REAL* to) const {
    rnLine l;
    for (INT32 k = 0; k < 3; ++k) {
      l.pt1[k] = from[k];
      l.pt2[k] = to[k];
    }
    ops->Render3Line(device, &l, &color);
  }
  void Marker(const REAL* lightPoint) const {
    fxVect3 p;
    fxVect3Transform(m, lightPoint, p);
    ops->RenderVert(device, p);
  }

  // A ring across axis k at distance d along it, of radius r: twelve points
  // with the k component d, the next component r sin(angle) and the one
  // after r cos(angle). Edges join consecutive points; spokes run from the
  // light's origin to every point, or to the two points where the cone from
  // the origin turns away from the eye (their normals' Z is smallest).
  void Ring(INT32 k, REAL d, REAL r, bool edges, LightSpokes spokes) const {
    fxVect3 p[kLightRingPoints];
    for (INT32 i = 0; i < kLightRingPoints; ++i) {
      const REAL angle = static_cast<REAL>(i * 30) * fxDegToRad;
      fxVect3 q;
      q[k] = d;
      q[(k + 1) % 3] = r * std::sin(angle);
      q[(k + 2) % 3] = r * std::cos(angle);
      fxVect3Transform(m, q, p[i]);
    }
    if (edges)
      for (INT32 i = 0; i < kLightRingPoints; ++i) Line(p[i], p[(i + 1) % kLightRingPoints]);
    if (spokes == LightSpokes::kAll) {
      for (INT32 i = 0; i < kLightRingPoints; ++i) Line(origin, p[i]);
    } else if (spokes == LightSpokes::kSilhouette) {
      fxVect3 face[kLightRingPoints];
      for (INT32 i = 0; i < kLightRingPoints; ++i) {
        fxVect3 a, b;
        fxVectSub(3, p[i], origin, a);
        fxVectSub(3, p[(i + 1) % kLightRingPoints], origin, b);
        fxVect3Cross(a, b, face[i]);
        fxVect3Normalize(face[i], face[i]);
      }
      REAL z[kLightRingPoints];
      INT32 order[kLightRingPoints];
      for (INT32 i = 0; i < kLightRingPoints; ++i) {
        fxVect3 n;
        fxVectAdd(3, face[(i + kLightRingPoints - 1) % kLightRingPoints], face[i], n);
        fxVect3Normalize(n, n);
        z[i] = std::fabs(n[2]);
        order[i] = i;
      }
      std::stable_sort(order, order + kLightRingPoints, [&z](INT32 x, INT32 y) { return z[x] < z[y]; });
      Line(origin, p[order[0]]);
      Line(origin, p[order[1]]);
    }
  }
  void SetColor(const ctColor& c) {
    color = c;
    ops->SetLineColor(device, &color, nullptr);
  }
};

}  // namespace

BOOL Light::OnUpdate(Object* self) {
  auto* l = static_cast<Light*>(self);
  spInstance* host = spHandle::GetSpInstance(l);
  if (cvRender* view = host ? host->GetView() : nullptr)
    l->Ops()->BindLight(l, view->render, &view->lastViewMat);
  return TRUE;
}

INT32 Light::Clip(Geometry*, RenderArgs*) { return kLightClipAll; }

void Light::BindLight(Light* self, rnRender* renderH, fxMat4* vMat) {
  if (!self->hParent || !renderH || !vMat) return;
  self->Ops()->UpdateAbsMat(self);
  fxMat4 m;
  fxMat4Mul(self->absMat, *vMat, m);
  renderH->Ops()->LightObjBind(renderH, &self->lightAttrs, &m);
}

void Light::GetLightGeom(Light* self, mdLightGeom* g) {
  if (!g) return;
  const mdLightAttributes& a = self->lightAttrs;
  *g = mdLightGeom{};
  g->kind = mdLightGeomNone;
  if (a.shadeFalloff || a.shadeSpotlight) {
    g->range = a.falloffDist * kLightUnit;
    g->falloffPoint[2] = g->range;
    g->kind = mdLightGeomFalloff;
  }
  if (a.shadeSpotlight) {
    g->kind = mdLightGeomSpot;
    const REAL t = std::tan(a.SpotAngle * 0.5f * fxDegToRad);
    g->spotRadius = t * g->range;
    g->spotEdge[0] = g->spotRadius;
    g->spotEdge[2] = g->range;
    g->spotEdgeMirror[0] = -g->spotRadius;
    g->spotEdgeMirror[2] = g->range;
    if (!a.shadeFalloff) g->spotRadius = t * kLightFarRange;
    const REAL u = std::tan((a.SpotFalloffAngle + a.SpotAngle) * 0.5f * fxDegToRad);
    g->falloffRadius = u * g->range;
    g->falloffEdge[0] = g->falloffRadius;
    g->falloffEdge[2] = g->range;
    g->falloffEdgeMirror[0] = -g->falloffRadius;
    g->falloffEdgeMirror[2] = g->range;
    if (!a.shadeFalloff) {
      g->falloffRadius = u * kLightFarRange;
      g->range = kLightFarRange;
    }
  }
  if (a.noFalloffDist > kLightNoFalloffMin) {
    g->noFalloff = a.noFalloffDist * kLightUnit;
    g->noFalloffPoint[2] = g->noFalloff;
    g->kind += 1;
  }
}

void Light::SetFalloffDist(Light* self, REAL dist) {
  if (self->lightAttrs.shadeFalloff) self->lightAttrs.falloffDist = dist * kLightPerUnit;
}

void Light::SetNoFalloffDist(Light* self, REAL dist) {
  if (self->lightAttrs.shadeFalloff) self->lightAttrs.noFalloffDist = dist * kLightPerUnit;
}

// The full angle of the cone of that width at that distance, in degrees. A
// handle at distance 0 takes the angle of atan2 rather than a division by 0
// (which gives no number for a width of 0 as well).
static REAL LightConeAngle(REAL dist, REAL width) {
  const REAL half = dist == 0 ? std::atan2(width, dist) : std::atan(width / dist);
  return 2.0f * half * fxRadToDeg;
}

void Light::SetSpotAngleDist(Light* self, REAL dist, REAL width) {
  self->lightAttrs.SpotAngle = LightConeAngle(dist, width);
}

void Light::SetSpotFalloffDist(Light* self, REAL dist, REAL width) {
  self->lightAttrs.SpotFalloffAngle = LightConeAngle(dist, width) - self->lightAttrs.SpotAngle;
}

void Light::Display(Geometry* self, RenderArgs* args) {
  auto* light = static_cast<Light*>(self);
  if (!args || !light->IsVisible() || !light->GetFlag(mdOBJ_SHOWVERTS)) return;
  rnRender* device = args->renderH;
  if (!device) return;
  const rnRenderMethods* ops = device->Ops();
  if (!ops->GetRenderFlag(device, rlFlags_SHOW_AXIS)) return;

  LightFigure fig{device, ops, {}, {}, {}};
  GeometryOpsOf(light)->ComputeAbsMat(light, args);
  fxMat4Mul(light->absMat, args->viewMat, fig.m);  // light to view space
  if (!args->lockObjectId) ops->SetObjectInfo(device, light->objectId);
  mdLightGeom g{};
  light->Ops()->GetLightGeom(light, &g);
  const fxVect3 zero = {0, 0, 0};
  fxVect3Transform(fig.m, zero, fig.origin);

  const ctColor grey{128, 128, 128, 0};
  ctColor oldColor{};
  ops->SetLineColor(device, &grey, &oldColor);
  ops->RenderVert(device, fig.origin);
  const mdLightAttributes& a = light->lightAttrs;
  ctColor c{LightColorByte(a.color[0]), LightColorByte(a.color[1]), LightColorByte(a.color[2]), 0};
  if (c.red == 255 && c.green == 255 && c.blue == 255) c = ctColor{0, 0, 0, 0};  // white shows as black
  fig.SetColor(c);

  const bool noFalloff = g.noFalloff > 0;  // a no-falloff distance is present
  const bool edges = a.shadeFalloff != 0;
  if (a.shadeSpotlight) {
    if (a.shadeFalloff) fig.Marker(g.falloffPoint);
    if (noFalloff) fig.Marker(g.falloffPoint);
    fig.Marker(g.spotEdge);
    fig.Marker(g.falloffEdge);
    fig.Marker(g.spotEdgeMirror);
    fig.Marker(g.falloffEdgeMirror);
    fig.Ring(2, g.range, g.spotRadius, edges, LightSpokes::kSilhouette);
    fig.SetColor(ctColor{static_cast<UINT8>(c.red >> 1), static_cast<UINT8>(c.green >> 1),
                         static_cast<UINT8>(c.blue >> 1), static_cast<UINT8>(c.alpha >> 1)});
    fig.Ring(2, g.range, g.falloffRadius, edges, LightSpokes::kSilhouette);
    if (noFalloff) {
      // The spot cone's radius at the no-falloff distance.
      const REAL r = g.range != 0 ? g.noFalloff * g.spotRadius / g.range : 0;
      fig.Ring(2, g.noFalloff, r, true, LightSpokes::kNone);
      fig.Marker(g.noFalloffPoint);
    }
  } else if (a.shadeFalloff) {
    fig.Marker(g.falloffPoint);
    for (INT32 k : {2, 0, 1}) fig.Ring(k, 0, g.range, true, LightSpokes::kNone);
    if (noFalloff) {
      fig.Marker(g.noFalloffPoint);
      for (INT32 k : {2, 0, 1}) fig.Ring(k, 0, g.noFalloff, true, LightSpokes::kNone);
    }
  } else {
    for (INT32 k : {2, 0, 1}) fig.Ring(k, 0, kLightStarRadius, false, LightSpokes::kAll);
  }
  ops->SetLineColor(device, &oldColor, nullptr);
}

const LightMethods* Light::Methods() {
  static const LightMethods* table = [] {
    LightMethods t{};
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.OnUpdate = OnUpdate;
    t.Clip = Clip;
    t.Display = Display;
    t.BindLight = BindLight;
    t.GetLightGeom = GetLightGeom;
    t.SetFalloffDist = SetFalloffDist;
    t.SetSpotAngleDist = SetSpotAngleDist;
    t.SetSpotFalloffDist = SetSpotFalloffDist;
    t.SetNoFalloffDist = SetNoFalloffDist;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* LightClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227BB, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Light::Methods()), "Light", "Geometry", sizeof(Light),
                               &kGuid);
    return self;
  }();
  return cls;
}
