// The light records of the scene model that the render device takes: a
// light's attributes (mdLightAttributes, 44 bytes, what LightObjBind reads)
// and a view's light model (mdLightModelAttributes, 28 bytes, what
// LightViewBind reads). Both are stored in pool images inside the light and
// the camera.
#pragma once

#include <cstddef>

#include "generic/Types.h"

// A light's attributes. Distances are stored as editor distances / 72;
// angles are degrees.
struct mdLightAttributes {
  BOOL shadeNormals;    // shade by surface normals
  BOOL shadeFalloff;    // brightness falls off with distance
  BOOL shadeSpotlight;  // the light is a spotlight
  REAL color[3];        // red, green, blue, 0 to 1
  REAL brightness;
  REAL falloffDist;       // falloff distance
  REAL SpotAngle;         // full cone angle
  REAL SpotFalloffAngle;  // extra angle of the falloff cone beyond SpotAngle
  REAL noFalloffDist;     // distance without falloff
};
static_assert(sizeof(mdLightAttributes) == 44);
static_assert(offsetof(mdLightAttributes, color) == 12 && offsetof(mdLightAttributes, brightness) == 24 &&
              offsetof(mdLightAttributes, falloffDist) == 28 &&
              offsetof(mdLightAttributes, SpotAngle) == 32 &&
              offsetof(mdLightAttributes, SpotFalloffAngle) == 36 &&
              offsetof(mdLightAttributes, noFalloffDist) == 40);

// The light model of a view: its fog and whether lights are active.
struct mdLightModelAttributes {
  REAL fogBounds[2];  // near and far
  REAL fogColor[3];   // red, green, blue
  BOOL fogActive;
  BOOL lightsActive;
};
static_assert(sizeof(mdLightModelAttributes) == 28);
static_assert(offsetof(mdLightModelAttributes, fogColor) == 8 &&
              offsetof(mdLightModelAttributes, fogActive) == 20 &&
              offsetof(mdLightModelAttributes, lightsActive) == 24);
