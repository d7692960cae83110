// The OpenGL device's compositing step: for each flush of a two-texture
// batch whose map 0 is a bump or shade map, map 1 is resampled through map
// 0 in software, in screen space, into the 256 x 256 compositing texture
// (the device's first texture name), which the drawing routines then draw
// over the batch at screen-aligned coordinates.
#pragma once

#include "components/openglrender/GlCompositeRaster.h"
#include "components/openglrender/OpenGLRenderBatch.h"

// The compositing buffer and its depth mask: 256 x 256 pixels.
constexpr INT32 kGlCompositeSize = kGlCompositeSide;

// Copies map 1's texels as RGBA (freed before the answer, on every path),
// rasterises the count / 3 triangles of vertices (count vertices) into the
// compositing buffer through map 0 (bump or shade tiles), the buffer and its
// depth mask made at the first call and cleared at the first call after a
// batch begin (glsCompositeNew), fills its gaps and loads it into the
// device's first texture name. Every vertex is rewritten: w = 1, s0 = x / view width,
// t0 = y / view height. FALSE when nothing could be composited (no map
// texels or no buffers); the vertices are rewritten all the same.
BOOL Composite(OpenGLRenderDevice* self, rnTexMap* map0, rnTexMap* map1, GlCompositeVertex* vertices,
               INT32 count);
