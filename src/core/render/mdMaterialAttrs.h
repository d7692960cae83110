// A material's lighting attributes of one map (mdMaterialAttrs, 1108
// bytes, stored in pool images) with its colour-ramp entries, and the
// record made wherever none is given (defined with Material). The render
// device and the sphere-map shading read it as the material keeps it.
#pragma once

#include <cstddef>

#include "generic/Types.h"

// One colour-ramp entry: red, green, blue and a palette index.
struct ctIndexColor {
  UINT8 red;
  UINT8 green;
  UINT8 blue;
  UINT8 index;
};
static_assert(sizeof(ctIndexColor) == 4);

// MaterialAttrFlags.
enum MaterialAttrFlags : INT32 {
  maAutoUpdate = 1,  // the map is recomputed each frame as a light map
  maIsNotLight = 2,
};

// The lighting attributes of one map (1108 bytes).
struct mdMaterialAttrs {
  REAL ka;                 // ambient factor
  REAL kd;                 // diffuse factor
  REAL ks;                 // specular factor
  REAL roughness;          // specular exponent
  ctIndexColor ramp[256];  // colour ramp
  REAL custom[16];         // free values for the render device
  INT32 flags;             // MaterialAttrFlags
};
static_assert(sizeof(mdMaterialAttrs) == 1108);
static_assert(offsetof(mdMaterialAttrs, ka) == 0 && offsetof(mdMaterialAttrs, kd) == 4 &&
              offsetof(mdMaterialAttrs, ks) == 8 && offsetof(mdMaterialAttrs, roughness) == 12 &&
              offsetof(mdMaterialAttrs, ramp) == 16 && offsetof(mdMaterialAttrs, custom) == 1040 &&
              offsetof(mdMaterialAttrs, flags) == 1104);

// The record made wherever none is given: ka 0.1, kd 0.7, ks 0.6, roughness
// 48, a grey ramp whose entry i is (i, i, i, (i >> 4) & 15), custom 0, flags 0.
extern const mdMaterialAttrs kDefaultMaterialAttrs;
