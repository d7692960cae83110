// Light: a geometry that lights the scene. Each update it hands its
// attributes and its place in view space to the view's render device; in
// the authoring views it draws a wire figure of its reach (a star, spheres
// of rings, or a cone). Its setters turn editor distances and widths into
// the stored distances and angles.
#pragma once

#include <cstddef>

#include "core/render/mdLightAttributes.h"
#include "core/scene/geometry/Geometry.h"

struct Light;

// What a light reaches, in its own space (the light points along +Z):
// the record its wire figure is drawn from (92 bytes).
struct mdLightGeom {
  fxVect3 falloffPoint;       // (0, 0, range)
  fxVect3 noFalloffPoint;     // (0, 0, noFalloff)
  fxVect3 spotEdge;           // (spotRadius, 0, range)
  fxVect3 falloffEdge;        // (falloffRadius, 0, range)
  fxVect3 spotEdgeMirror;     // (-spotRadius, 0, range)
  fxVect3 falloffEdgeMirror;  // (-falloffRadius, 0, range)
  INT32 kind;                 // mdLightGeomKind, plus 1 when a no-falloff distance is present
  REAL range;                 // falloffDist x 72; 720000 for a spotlight without falloff
  REAL spotRadius;            // cone radius at the range
  REAL falloffRadius;         // falloff-cone radius at the range
  REAL noFalloff;             // noFalloffDist x 72
};
static_assert(sizeof(mdLightGeom) == 92);

enum mdLightGeomKind : INT32 {
  mdLightGeomNone = 0,
  mdLightGeomFalloff = 1,
  mdLightGeomSpot = 5,
};

// Light's six operations after Geometry's 106, in slot order.
struct LightMethods : GeometryMethods {
  void (*BindLight)(Light* self, rnRender* renderH, fxMat4* vMat);
  void (*GetLightGeom)(Light* self, mdLightGeom* theGeom);
  void (*SetFalloffDist)(Light* self, REAL dist);
  void (*SetSpotAngleDist)(Light* self, REAL dist, REAL width);
  void (*SetSpotFalloffDist)(Light* self, REAL dist, REAL width);
  void (*SetNoFalloffDist)(Light* self, REAL dist);
};
constexpr INT32 methNumLight = 112;
static_assert(sizeof(LightMethods) == methNumLight * 8);
SP_SLOT_LIST(LightMethods, GeometryMethods, BindLight, GetLightGeom, SetFalloffDist, SetSpotAngleDist,
             SetSpotFalloffDist, SetNoFalloffDist);

// The light (292 bytes). New lights start with zeroed attributes: the
// class sets none.
struct Light : Geometry {
  mdLightAttributes lightAttrs;
  ptr32<spHandle> patchLight;  // reserved

  const LightMethods* Ops() const { return static_cast<const LightMethods*>(vtbl.get()); }

  // Replaced operations. OnUpdate binds the light on the device of the
  // host's view with the view's last view matrix (nothing without a view)
  // and answers TRUE.
  static BOOL OnUpdate(Object* self);
  // A light is never culled: every clip bit.
  static INT32 Clip(Geometry* self, RenderArgs* args);
  // The wire figure, while the light shows its vertices and the device
  // shows axes.
  static void Display(Geometry* self, RenderArgs* args);

  // Operations in slot order.
  // Adds the light to the device's lights of the frame at absMat x vMat;
  // nothing for a light without a parent.
  static void BindLight(Light* self, rnRender* renderH, fxMat4* vMat);
  static void GetLightGeom(Light* self, mdLightGeom* theGeom);
  // The distance setters store dist / 72, and only for a light that falls
  // off; the angle setters store the full angle of the cone of that width
  // at that distance, in degrees (the falloff angle beyond SpotAngle).
  static void SetFalloffDist(Light* self, REAL dist);
  static void SetSpotAngleDist(Light* self, REAL dist, REAL width);
  static void SetSpotFalloffDist(Light* self, REAL dist, REAL width);
  static void SetNoFalloffDist(Light* self, REAL dist);

  // Geometry's table with OnUpdate, Clip and Display replaced, then Light's six.
  static const LightMethods* Methods();
};
static_assert(sizeof(Light) == 292);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Light, lightAttrs) == 244 && offsetof(Light, patchLight) == 288);
#pragma GCC diagnostic pop

// The descriptor of Light ({2EF227BB-11AA-11D2-BA3A-0060081AEDA8}, 292
// bytes, super Geometry), built on first use.
spClass* LightClass();
