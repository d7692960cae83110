// The OpenGL device's compositing step: for each flush of a two-texture
// batch whose map 0 is a bump or shade map, map 1 is resampled through map
// 0 in software, in screen space, into the 256 x 256 compositing texture
// (the device's first texture name), which the drawing routines then draw
// over the batch at screen-aligned coordinates.
#pragma once

#include "components/openglrender/OpenGLRenderBatch.h"

// The compositing buffer and its depth mask: 256 x 256 pixels.
constexpr INT32 kGlCompositeSize = 256;

// Rasterises the count / 3 triangles of vertices (count vertices) into the
// compositing buffer, cleared first at the first call after a batch begin
// (glsCompositeNew), fills its gaps and loads it into the device's first
// texture name. Every vertex is rewritten: w = 1, s0 = x / view width,
// t0 = y / view height. FALSE when nothing could be composited (no map
// texels or no buffers); the vertices are rewritten all the same.
BOOL Composite(OpenGLRenderDevice* self, rnTexMap* map0, rnTexMap* map1, GlCompositeVertex* vertices,
               INT32 count);
