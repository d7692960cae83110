// The OpenGL device's compositing rasteriser on plain arrays: the two-texture
// styles whose first map is a bump map or a shade map resample the second
// map (the sphere map) through the first in software, in screen space, into
// a 256 x 256 RGBA buffer with a 16-bit depth mask; the device then draws
// that buffer as a texture over the batch (OpenGLComposite.cpp). No OpenGL
// and no engine objects here, so that the tests and the fuzz target drive it
// alone.
#pragma once

#include <cstdint>

#include "components/openglrender/GlTexels.h"
#include "generic/Types.h"

// The buffer's side; the buffer holds kGlCompositeSide^2 pixels of 4 bytes
// (red, green, blue, alpha) and the mask as many 16-bit depths.
constexpr INT32 kGlCompositeSide = 256;
constexpr INT32 kGlCompositePixels = kGlCompositeSide * kGlCompositeSide;
// An empty mask entry.
constexpr UINT16 kGlCompositeEmpty = 0xFFFF;
// A batched vertex of the compositing routines: x, y, z, w, 0, s0, t0 (map
// 0), s1, t1 (map 1).
constexpr INT32 kGlCompositeFloats = 9;

// Map 1's texels as RGBA words (bytes red, green, blue, alpha), width x
// height: R, G, B from the texel and A from the plane (255 without one); a
// grey-scale map with a plane puts its plane byte into all four bytes.
void GlCompositeCopyMap(const GlTexelSource& map, UINT32* rgba);

// What one composite reads and writes.
struct GlCompositeTarget {
  UINT32* buffer;   // kGlCompositePixels RGBA words
  UINT16* mask;     // kGlCompositePixels depths, kGlCompositeEmpty = empty
  INT32 viewWidth;  // the view's size: x and y are scaled by 256 / size
  INT32 viewHeight;
  GlTexelSource map0;  // the bump or shade map (texels, plane, flags)
  const UINT32* map1;  // map 1's RGBA copy (GlCompositeCopyMap)
  INT32 map1Width;
  INT32 map1Height;
  const INT16* bump;  // 256 pairs (s, t offset): the bump table at angle 0
  BOOL maskMode;      // map-0 texels of 0 leave their pixel alone
};

// Clears the buffer to 0 and the mask to empty.
void GlCompositeClear(const GlCompositeTarget& target);

// Rasterises the triangle of three batched vertices into the buffer and
// the mask (16.16 fixed point, perspective s0 and t0 once per 16 pixels).
// Pixels outside the 256 x 256 buffer are never written, whatever the
// vertices hold.
void GlCompositeTriangle(const GlCompositeTarget& target, const REAL* a, const REAL* b, const REAL* c);

// Fills the pixels left empty between covered ones: forward from the
// pixels below, right and below-right, then backward from above, left and
// above-left.
void GlCompositeFillGaps(UINT32* buffer);
