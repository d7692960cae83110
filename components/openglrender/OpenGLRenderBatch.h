// The OpenGL device's triangle batch: what a batched vertex holds for each
// drawing routine, and how the 245760-byte batch buffer (the device's
// batchBuffer, made at InitRender) is laid out. The first half (122880
// bytes) holds up to 1023 triangles of three vertices; the compositing
// routines keep a second copy of the batch in the second half when a flush
// needs the coordinates as they were batched.
//
// Every vertex takes the same 36 bytes whatever the routine, so that the
// vertex arrays of a flush always step 36 bytes and the second half is a
// plain copy of the first.
#pragma once

#include <cstddef>

#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/texture/rnTexMap.h"

// A batched vertex: x, y, z after projection (screen pixels, y from the
// bottom, depth 0..1), then six floats whose meaning the routine gives.
struct GlBatchVertex {
  REAL x, y, z;
  REAL data[6];
};
static_assert(sizeof(GlBatchVertex) == 36);

// The colour, wireframe and outline routines: one colour per vertex.
struct GlColorVertex {
  REAL x, y, z;
  REAL red, green, blue, alpha;
  REAL unused[2];
};
// The texture routine: projective coordinates of map 0 (s w, t w, 0, w).
struct GlTextureVertex {
  REAL x, y, z;
  REAL s, t, r, q;
  REAL unused[2];
};
// The sphere-colour, combine and plain two-texture routines: projective
// coordinates of map 0 (s0 w, t0 w, 0, w), then map 1's s1 and t1.
struct GlTwoTextureVertex {
  REAL x, y, z;
  REAL s0, t0, r0, q0;
  REAL s1, t1;
};
// The compositing routines: w (the projection factor), 0, map 0's s0 and t0
// as batched (not divided), map 1's s1 and t1. Composite rewrites w to 1
// and s0, t0 to the vertex's screen position over the view's width and
// height: the coordinates the compositing texture is drawn at.
struct GlCompositeVertex {
  REAL x, y, z;
  REAL w;
  REAL zero;
  REAL s0, t0;
  REAL s1, t1;
};
static_assert(sizeof(GlColorVertex) == sizeof(GlBatchVertex) &&
              sizeof(GlTextureVertex) == sizeof(GlBatchVertex) &&
              sizeof(GlTwoTextureVertex) == sizeof(GlBatchVertex) &&
              sizeof(GlCompositeVertex) == sizeof(GlBatchVertex));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(GlTwoTextureVertex, q0) == 24 && offsetof(GlTwoTextureVertex, s1) == 28 &&
              offsetof(GlCompositeVertex, w) == 12 && offsetof(GlCompositeVertex, s0) == 20 &&
              offsetof(GlCompositeVertex, s1) == 28);
#pragma GCC diagnostic pop

// The batch: triangles of three vertices, 108 bytes a triangle.
constexpr UINT32 kGlBatchVertexBytes = sizeof(GlBatchVertex);
constexpr UINT32 kGlBatchTriangleBytes = 3 * kGlBatchVertexBytes;
static_assert(kGlBatchTriangleBytes == 108);
static_assert(kGlBatchBytes == 2 * kGlBatchHalfBytes && kGlBatchHalfBytes == 122880);
static_assert(kGlBatchTriangles * kGlBatchTriangleBytes <= kGlBatchHalfBytes);

// The batch's first vertex, and the first vertex of its second half.
inline GlBatchVertex* GlBatchFirst(OpenGLRenderDevice* self) {
  return reinterpret_cast<GlBatchVertex*>(self->batchBuffer.get());
}
inline GlBatchVertex* GlBatchSecondHalf(OpenGLRenderDevice* self) {
  return reinterpret_cast<GlBatchVertex*>(self->batchBuffer.get() + kGlBatchHalfBytes);
}

// Whether a map is there and has alpha (txHasAlphaComp or txHasAlphaTint),
// or the flag.
inline bool GlMapHasAlpha(const rnTexMap* map) { return map && (map->Flags() & txHasAlpha); }
inline bool GlMapHasFlag(const rnTexMap* map, UINT8 flag) { return map && (map->Flags() & flag); }

// The drawing routines a style chooses (the routine table by style).
enum GlRoutine : INT32 {
  kGlNoRoutine = -1,  // styles above 20: nothing is drawn
  kGlColorRoutine = 0,
  kGlTextureRoutine,
  kGlWireframeRoutine,
  kGlOutlineRoutine,
  kGlSphereColorRoutine,
  kGlTwoTextureRoutine,
};

// The cull senses of a batch: drop triangles whose signed screen area is
// positive (0) or negative (1), or none.
enum GlCullSense : INT32 { kGlCullPositive = 0, kGlCullNegative = 1, kGlCullNone = 2 };

// How the two-texture routine draws a batch, in the order it chooses.
enum GlTwoTextureChoice : INT32 {
  kGlTwoTextureCombine,  // map 0 alpha-composited, combine present: one pass, two units
  kGlCompositeCombine,   // a shade map under an alpha-composited map 1, combine present
  kGlComposite,          // a bump or shade map: the compositing texture, extra passes
  kGlTwoTexturePasses,   // passes of map 0 and map 1 with depth function equal
};

// The routine of a style (the fill bits of rnStyle); styles 16 to 20
// without map 1 take the routine of style - 16.
GlRoutine GlRoutineOf(INT32 style, BOOL hasMap1);
GlTwoTextureChoice GlTwoTextureChoiceOf(const OpenGLRenderDevice* self, const rnTexMap* map0,
                                        const rnTexMap* map1);

// The most floats a vertex handed to the batch may carry: the position and
// up to six attributes, as a batched vertex holds them. A poly list whose
// corners carry more is not drawn.
constexpr INT32 kGlMaxVertexFloats = sizeof(GlBatchVertex) / sizeof(REAL);

// The batch steps. Begin empties the batch, records the maps, the mask
// mode and orientation shading, makes the device's context current and
// answers the style's routine. Add counts a triangle of three vertices of
// `floats` floats each (x, y, z in view space, then u, v ..., the sphere
// coordinates last), clips, projects, culls and hands the fan to the
// routine. End flushes.
GlRoutine GlBatchBegin(OpenGLRenderDevice* self, INT32 style, rnTexMap* map0, rnTexMap* map1,
                       GlCullSense cull);
void GlBatchAdd(OpenGLRenderDevice* self, GlRoutine routine, const REAL* a, const REAL* b, const REAL* c,
                INT32 floats);
void GlBatchEnd(OpenGLRenderDevice* self, GlRoutine routine);

// The drawing operations of the device's table.
struct rnPolyList;
void GlRenderPolyList(rnRender* self, rnStyle style, rnPolyList* list);
void GlRenderPolys(rnRender* self, rnStyle style, REAL* polys, INT32 vertSize, INT32 nPolys,
                   ptr32<rnTexMap>* maps);
void GlRenderSprite(rnRender* self, void* map, const REAL* point, INT32 style);
// The sentinel that places a sprite at the view's bottom-right corner, as
// the sprite's style or as its point's first word.
constexpr INT32 kGlCornerSprite = 0x7F7F7F7F;
