// Camera: the geometry through which a render view looks at a world. Its
// matrices place the eye; its settings give the projection (view distance,
// hither and yon planes, orthographic flag, view size). It carries the light
// model of views through it and a reference to a material whose maps the
// render device recomputes as light maps, and in the authoring views it
// draws itself as a wire frustum.
#pragma once

#include <cstddef>

#include "core/render/mdLightAttributes.h"
#include "core/scene/geometry/Geometry.h"

struct Camera;

// The projection settings (24 bytes). hither and yon are offsets of the
// clipping planes from the screen plane, which lies viewDistance in front
// of the eye.
struct mdCameraSettings {
  REAL viewDistance;
  REAL hither;
  REAL yon;
  BOOL orthographic;
  INT32 size[2];  // view width and height
};
static_assert(sizeof(mdCameraSettings) == 24);

// The view volume in the camera's own space (120 bytes): the corners of the
// hither and the yon rectangle in the order (-w, +h), (+w, +h), (+w, -h),
// (-w, -h), then the centres of the two planes.
struct mdCameraGeom {
  REAL hitherRect[12];
  REAL yonRect[12];
  fxVect3 hitherPoint;
  fxVect3 yonPoint;
};
static_assert(sizeof(mdCameraGeom) == 120);

// Camera's one operation after Geometry's 106, in slot order.
struct CameraMethods : GeometryMethods {
  void (*GetCameraGeom)(Camera* self, mdCameraGeom* theGeom);
};
constexpr INT32 methNumCamera = 107;
static_assert(sizeof(CameraMethods) == methNumCamera * 8);
SP_SLOT_LIST(CameraMethods, GeometryMethods, GetCameraGeom);

// The camera (304 bytes).
struct Camera : Geometry {
  mdCameraSettings attributes;
  mdLightModelAttributes lightModel;  // handed to the device's LightViewBind
  spObjRef hMaterial;                 // the material whose maps are this camera's light maps
  ptr32<spHandle> patchCamera;        // not 0: the light maps are recomputed every frame

  const CameraMethods* Ops() const { return static_cast<const CameraMethods*>(vtbl.get()); }

  // Non-virtual accessors of the settings.
  void GetAttributes(mdCameraSettings* out) const { *out = attributes; }
  void SetAttributes(const mdCameraSettings* in) { attributes = *in; }

  // Recomputes the light maps of the camera's material on the device, once
  // (the first call) unless patchCamera is set, then every call: each map
  // whose attributes carry maAutoUpdate becomes a light map lit from the
  // view-space origin, and its attributes are stored back.
  static void UpdateLightMaps(Camera* self, rnRender* renderH);

  // Replaced operations. Init: view distance 1000, hither -2000, yon 2000,
  // perspective, 320 x 240.
  static void Init(spHandle* self);
  // Mark: a web or stream save leaves out what a camera that is not a view
  // camera of the authoring tool points at, but for its next sibling.
  static void Mark(spHandle* self, MarkArgs* args);
  // A camera is never culled: every clip bit.
  static INT32 Clip(Geometry* self, RenderArgs* args);
  // A camera never faces the eye: mdOBJ_FACING is cleared first.
  static void Render(Geometry* self, RenderArgs* args);
  static spObjRef* GetMaterialRef(Geometry* self);
  // The wire frustum, while the camera shows its vertices and the device
  // shows axes.
  static void Display(Geometry* self, RenderArgs* args);

  // Operations in slot order.
  static void GetCameraGeom(Camera* self, mdCameraGeom* theGeom);

  // Geometry's table with Init, Mark, Clip, Render, GetMaterialRef and
  // Display replaced, then GetCameraGeom.
  static const CameraMethods* Methods();
};
static_assert(sizeof(Camera) == 304);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Camera, attributes) == 244 && offsetof(Camera, lightModel) == 268 &&
              offsetof(Camera, hMaterial) == 296 && offsetof(Camera, patchCamera) == 300);
#pragma GCC diagnostic pop

// The descriptor of Camera ({2EF227AD-11AA-11D2-BA3A-0060081AEDA8}, 304
// bytes, super Geometry), built on first use.
spClass* CameraClass();
