// The OpenGL device's triangle batch: begin, add (clip against the hither,
// project, cull, clip to the view, split into a fan) and end, and the six
// drawing routines that fill and flush the batch with vertex arrays.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/ComponentEntry.h"
#include "components/PolyListKeys.h"
#include "components/TexAlphaPlane.h"
#include "components/openglrender/GlDeviceHelpers.h"
#include "components/openglrender/OpenGLComposite.h"
#include "components/openglrender/OpenGLRenderBatch.h"
#include "core/kernel/Pool.h"
#include "core/render/rnRaster.h"
#include "core/texture/rnTexMap.h"

namespace {

constexpr UINT32 kBatchCopyTag = FourCC("rBaC");

// The routine of each fill style 0 to 20 (styles 16 to 20 without map 1
// are looked up again as style - 16).
constexpr GlRoutine kRoutineOfStyle[mdMAT_MAX] = {
    kGlColorRoutine,        // mdMAT_FLATSHADE
    kGlTextureRoutine,      // mdMAT_MAP
    kGlTextureRoutine,      // mdMAT_PROJ
    kGlTextureRoutine,      // mdMAT_MASK_MAP
    kGlTextureRoutine,      // mdMAT_MASK_PROJ
    kGlWireframeRoutine,    // mdMAT_WIREFRAME
    kGlOutlineRoutine,      // mdMAT_UNUSED1
    kGlColorRoutine,        // mdMAT_UNUSED2
    kGlColorRoutine,        // mdMAT_UNUSED3
    kGlColorRoutine,        // mdMAT_UNUSED4
    kGlColorRoutine,        // mdMAT_UNUSED5
    kGlColorRoutine,        // mdMAT_UNUSED6
    kGlColorRoutine,        // mdMAT_ORIENTSHADE
    kGlColorRoutine,        // mdMAT_TRANSSHADE
    kGlColorRoutine,        // mdMAT_LIGHT_SHADE
    kGlColorRoutine,        // mdMAT_VIZ_SHADE
    kGlSphereColorRoutine,  // mdMAT_SPHERE_FLATSHADE
    kGlTwoTextureRoutine,   // mdMAT_SPHERE_MAP
    kGlTwoTextureRoutine,   // mdMAT_SPHERE_PROJ
    kGlTwoTextureRoutine,   // mdMAT_SPHERE_MASK_MAP
    kGlTwoTextureRoutine,   // mdMAT_SPHERE_MASK_PROJ
};

// A projected vertex in the clipper: the caller's floats (position now on
// the screen) and the projection factor w behind them.
constexpr INT32 kProjectedFloats = kMaxVertSize;

// --- Vertex arrays ------------------------------------------------------------

void PositionArray(const GlBatchVertex* first) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, kGlBatchVertexBytes, &first->x);
}

// Texture coordinates of `components` floats at float `at` of each vertex.
void CoordArray(const GlBatchVertex* first, INT32 components, INT32 at) {
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(components, GL_FLOAT, kGlBatchVertexBytes, reinterpret_cast<const REAL*>(first) + at);
}

void DrawBatch(OpenGLRenderDevice* self, const GlBatchVertex* first) {
  PositionArray(first);
  glDrawArrays(GL_TRIANGLES, 0, 3 * self->batchCount);
}

void EndArrays() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The float offsets of the coordinate views.
constexpr INT32 kAtProjective = 3;  // s w, t w, 0, w
constexpr INT32 kAtMap1 = 7;        // s1, t1
constexpr INT32 kAtComposite = 5;   // the compositing routines' s0, t0

BOOL BindMap0(OpenGLRenderDevice* self, rnTexMap* map, GLenum env) {
  const BOOL alpha = GlMapHasAlpha(map) ? TRUE : FALSE;
  if (!OpenGLRenderDevice::BindTexture(self, map, FALSE, alpha, alpha)) {
    glDisable(GL_TEXTURE_2D);
    return FALSE;
  }
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
  return TRUE;
}

void AlphaTest(BOOL on) {
  if (on) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
  } else {
    glDisable(GL_ALPHA_TEST);
  }
}

void Blend(GLenum source, GLenum destination) {
  glEnable(GL_BLEND);
  glBlendFunc(source, destination);
}

// A depth-only pass of map 0 in mask mode: only its visible texels write
// depth, so that the passes after it (depth function equal) keep to them.
void MaskDepthPass(OpenGLRenderDevice* self, rnTexMap* map0, const GlBatchVertex* first, INT32 components,
                   INT32 at) {
  BindMap0(self, map0, GL_REPLACE);
  CoordArray(first, components, at);
  AlphaTest(TRUE);
  Blend(GL_ZERO, GL_ONE);
  glDepthFunc(GL_LEQUAL);
  DrawBatch(self, first);
  AlphaTest(FALSE);
  glDepthFunc(GL_EQUAL);
}

// Unit 1 multiplies what unit 0 gave by its texture, twice over, and keeps
// unit 0's alpha.
void CombineUnitOne() {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_EXT, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_EXT, GL_PREVIOUS_EXT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_EXT, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_EXT, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_EXT, GL_SRC_COLOR);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_EXT, 2.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_EXT, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_EXT, GL_PREVIOUS_EXT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_EXT, GL_SRC_ALPHA);
}

// Unit 1 back to its defaults and unit 0 active again.
void EndUnitOne(OpenGLRenderDevice* self) {
  OpenGLDeviceSide* side = self->side;
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_EXT, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);
  side->clientActiveTexture(GL_TEXTURE1_ARB);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  side->activeTexture(GL_TEXTURE0_ARB);
  side->clientActiveTexture(GL_TEXTURE0_ARB);
}

// The compositing texture (the device's first name) bound with replace.
void BindCompositeTexture(OpenGLRenderDevice* self) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, self->TextureName(kGlCompositeTexture));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// Every vertex from `first` on takes projective coordinates of map 0 from
// the compositing layout (s0 w, t0 w, 0, w at floats 3 to 6).
void ProjectiveFromComposite(GlBatchVertex* first, INT32 vertices) {
  for (INT32 i = 0; i < vertices; ++i) {
    auto& v = reinterpret_cast<GlCompositeVertex&>(first[i]);
    const REAL w = v.w, s = v.s0, t = v.t0;
    auto& p = reinterpret_cast<GlTwoTextureVertex&>(first[i]);
    p.s0 = s * w;
    p.t0 = t * w;
    p.r0 = 0.0f;
    p.q0 = w;
  }
}

// The pool copy of the batch goes on every path (an error that ends a
// frame in the middle of a flush leaves it to the next begin).
void FreeBatchCopy(OpenGLRenderDevice* self) {
  FreeComponentBlock(self->batchCopy.get());
  self->batchCopy = nullptr;
}

// --- Flushes ------------------------------------------------------------------

void FlushColor(OpenGLRenderDevice* self, GlBatchVertex* first) {
  glShadeModel(GL_SMOOTH);
  glDisable(GL_TEXTURE_2D);
  if (self->state & glsHalfTransparent)
    Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  else
    glDisable(GL_BLEND);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FLOAT, kGlBatchVertexBytes, first->data);
  DrawBatch(self, first);
  glDisable(GL_BLEND);
}

void FlushTexture(OpenGLRenderDevice* self, GlBatchVertex* first) {
  rnTexMap* map0 = self->batchMaps[0];
  BindMap0(self, map0, GL_REPLACE);
  CoordArray(first, 4, kAtProjective);
  if (GlMapHasAlpha(map0)) {
    AlphaTest(self->maskMode);
    // A tinting map darkens what lies behind it by its colour first, as
    // the other routines' alpha-tint passes do.
    if (GlMapHasFlag(map0, txHasAlphaTint)) {
      Blend(GL_DST_COLOR, GL_ZERO);
      DrawBatch(self, first);
    }
    Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
    AlphaTest(self->maskMode);
  }
  DrawBatch(self, first);
  AlphaTest(FALSE);
  glDisable(GL_BLEND);
}

void FlushWireframe(OpenGLRenderDevice* self, GlBatchVertex* first) {
  glDisable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glLineWidth(0.7f);
  glEnable(GL_LINE_SMOOTH);
  Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FLOAT, kGlBatchVertexBytes, first->data);
  DrawBatch(self, first);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_BLEND);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void FlushOutline(OpenGLRenderDevice* self, GlBatchVertex* first) {
  const INT32 n = 3 * self->batchCount;
  REAL deepest = first[0].z;
  for (INT32 i = 1; i < n; ++i) deepest = std::max(deepest, first[i].z);
  for (INT32 i = 0; i < n; ++i) first[i].z = deepest;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  const ctColor c = self->outlineColor;
  glColor4ub(c.red, c.green, c.blue, 255);
  glDepthFunc(GL_LESS);
  static constexpr REAL kShifts[4][2] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}};
  glMatrixMode(GL_MODELVIEW);
  for (const auto& shift : kShifts) {
    glPushMatrix();
    glTranslatef(shift[0], shift[1], 0.0f);
    DrawBatch(self, first);
    glPopMatrix();
  }
}

void FlushSphereColor(OpenGLRenderDevice* self, GlBatchVertex* first) {
  rnTexMap* map1 = self->batchMaps[1];
  glShadeModel(GL_FLAT);
  const BOOL alpha = GlMapHasAlpha(map1) ? TRUE : FALSE;
  if (OpenGLRenderDevice::BindTexture(self, map1, FALSE, alpha, alpha)) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  CoordArray(first, 2, kAtMap1);
  const ctColor c = self->lineColor;
  const REAL r = c.red / 255.0f, g = c.green / 255.0f, b = c.blue / 255.0f;
  glColor4f(r, g, b, 1.0f);
  if (alpha) {
    if (GlMapHasFlag(map1, txHasAlphaTint)) {
      Blend(GL_DST_COLOR, GL_ZERO);
      DrawBatch(self, first);
    }
    Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawBatch(self, first);
    glColor4f(r * 0.5f, g * 0.5f, b * 0.5f, 1.0f);
  } else {
    glDisable(GL_BLEND);
    DrawBatch(self, first);
  }
  Blend(GL_ONE, GL_ONE);
  DrawBatch(self, first);
  glDisable(GL_BLEND);
  glShadeModel(GL_SMOOTH);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// Map 0 alpha-composited, combine present: one pass with two units.
void FlushCombine(OpenGLRenderDevice* self, GlBatchVertex* first) {
  rnTexMap* map0 = self->batchMaps[0];
  rnTexMap* map1 = self->batchMaps[1];
  if (!GlMapHasAlpha(map0)) return;
  OpenGLDeviceSide* side = self->side;
  if (self->maskMode) MaskDepthPass(self, map0, first, 4, kAtProjective);
  side->activeTexture(GL_TEXTURE0_ARB);
  side->clientActiveTexture(GL_TEXTURE0_ARB);
  if (OpenGLRenderDevice::BindTexture(self, map0, FALSE, TRUE,
                                      GlMapHasFlag(map0, txHasAlphaTint) ? TRUE : FALSE)) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }
  CoordArray(first, 4, kAtProjective);
  side->activeTexture(GL_TEXTURE1_ARB);
  side->clientActiveTexture(GL_TEXTURE1_ARB);
  if (OpenGLRenderDevice::BindTexture(self, map1, FALSE, FALSE, FALSE)) glEnable(GL_TEXTURE_2D);
  CombineUnitOne();
  CoordArray(first, 2, kAtMap1);
  Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  DrawBatch(self, first);
  EndUnitOne(self);
  glDisable(GL_BLEND);
}

// A shade map under an alpha-composited map 1, combine present: the
// composite on unit 0 at the screen coordinates, map 0 on unit 1 at its
// batched coordinates (the second half).
void FlushCompositeCombine(OpenGLRenderDevice* self, GlBatchVertex* first) {
  rnTexMap* map0 = self->batchMaps[0];
  rnTexMap* map1 = self->batchMaps[1];
  if (!GlMapHasAlpha(map1)) return;
  OpenGLDeviceSide* side = self->side;
  OpenGLRenderDevice::PrepareMap(self, map1, FALSE);
  if (self->maskMode) MaskDepthPass(self, map0, first, 2, kAtComposite);
  GlBatchVertex* copy = GlBatchSecondHalf(self);
  const INT32 vertices = 3 * self->batchCount;
  std::memcpy(static_cast<void*>(copy), first, static_cast<size_t>(vertices) * kGlBatchVertexBytes);
  Composite(self, map0, map1, reinterpret_cast<GlCompositeVertex*>(first), vertices);
  side->activeTexture(GL_TEXTURE0_ARB);
  side->clientActiveTexture(GL_TEXTURE0_ARB);
  BindCompositeTexture(self);
  CoordArray(first, 2, kAtComposite);
  side->activeTexture(GL_TEXTURE1_ARB);
  side->clientActiveTexture(GL_TEXTURE1_ARB);
  if (OpenGLRenderDevice::BindTexture(self, map0, FALSE, FALSE, FALSE)) glEnable(GL_TEXTURE_2D);
  CombineUnitOne();
  CoordArray(copy, 2, kAtComposite);
  Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  DrawBatch(self, first);
  EndUnitOne(self);
  glDisable(GL_BLEND);
}

// A bump or shade map without combine.
void FlushComposite(OpenGLRenderDevice* self, GlBatchVertex* first) {
  rnTexMap* map0 = self->batchMaps[0];
  rnTexMap* map1 = self->batchMaps[1];
  const INT32 vertices = 3 * self->batchCount;
  const size_t bytes = static_cast<size_t>(vertices) * kGlBatchVertexBytes;
  if (!GlMapHasAlpha(map1) || GlMapHasFlag(map0, txHasBump)) {
    // Map 0 from a pool copy in projective coordinates, then the composite
    // multiplied in twice over.
    FreeBatchCopy(self);
    self->batchCopy = static_cast<UINT8*>(PoolAllocOrNone(PoolOf(self), kGlBatchBytes, kBatchCopyTag));
    auto* copy = reinterpret_cast<GlBatchVertex*>(self->batchCopy.get());
    if (!copy) return;
    std::memcpy(static_cast<void*>(copy), first, bytes);
    ProjectiveFromComposite(copy, vertices);
    if (BindMap0(self, map0, GL_REPLACE)) {
      CoordArray(copy, 4, kAtProjective);
      glDisable(GL_BLEND);
      AlphaTest(self->maskMode);
      DrawBatch(self, copy);
      AlphaTest(FALSE);
      if (self->maskMode) glDepthFunc(GL_EQUAL);
      Composite(self, map0, map1, reinterpret_cast<GlCompositeVertex*>(first), vertices);
      BindCompositeTexture(self);
      CoordArray(first, 2, kAtComposite);
      Blend(GL_DST_COLOR, GL_SRC_COLOR);
      DrawBatch(self, first);
      glDisable(GL_BLEND);
    }
    FreeBatchCopy(self);
    return;
  }
  // Map 1 with alpha through a shade map: the composite blended over, map 0
  // multiplied in afterwards.
  GlBatchVertex* copy = GlBatchSecondHalf(self);
  std::memcpy(static_cast<void*>(copy), first, bytes);
  Composite(self, map0, map1, reinterpret_cast<GlCompositeVertex*>(first), vertices);
  ProjectiveFromComposite(first, vertices);
  ProjectiveFromComposite(copy, vertices);
  if (self->maskMode) MaskDepthPass(self, map0, copy, 4, kAtProjective);
  BindCompositeTexture(self);
  CoordArray(first, 4, kAtProjective);
  Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  DrawBatch(self, first);
  if (GlMapHasFlag(map1, txHasAlphaTint)) {
    Blend(GL_SRC_ALPHA, GL_SRC_COLOR);
    DrawBatch(self, first);
  }
  // Map 0 at its batched coordinates: the second half back in the first.
  std::memcpy(static_cast<void*>(first), copy, bytes);
  BindMap0(self, map0, GL_REPLACE);
  CoordArray(first, 4, kAtProjective);
  Blend(GL_DST_COLOR, GL_ZERO);
  AlphaTest(self->maskMode);
  DrawBatch(self, first);
  AlphaTest(FALSE);
  glDisable(GL_BLEND);
}

// Passes of map 0 and map 1, depth function equal after the first.
void FlushTwoTexturePasses(OpenGLRenderDevice* self, GlBatchVertex* first) {
  rnTexMap* map0 = self->batchMaps[0];
  rnTexMap* map1 = self->batchMaps[1];
  BindMap0(self, map0, GL_REPLACE);
  CoordArray(first, 4, kAtProjective);
  if (GlMapHasAlpha(map0)) {
    if (GlMapHasFlag(map0, txHasAlphaTint)) {
      Blend(GL_DST_COLOR, GL_ZERO);
      DrawBatch(self, first);
      glDepthFunc(GL_EQUAL);
    } else if (self->maskMode) {
      MaskDepthPass(self, map0, first, 4, kAtProjective);
      BindMap0(self, map0, GL_REPLACE);
      CoordArray(first, 4, kAtProjective);
    }
    Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
    AlphaTest(self->maskMode);
  }
  DrawBatch(self, first);
  AlphaTest(FALSE);
  glDepthFunc(GL_EQUAL);
  if (OpenGLRenderDevice::BindTexture(self, map1, FALSE, FALSE, FALSE)) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }
  CoordArray(first, 2, kAtMap1);
  Blend(GL_DST_COLOR, GL_SRC_COLOR);
  DrawBatch(self, first);
  glDisable(GL_BLEND);
}

void FlushTwoTexture(OpenGLRenderDevice* self, GlBatchVertex* first) {
  rnTexMap* map0 = self->batchMaps[0];
  rnTexMap* map1 = self->batchMaps[1];
  if (!map0 || !map1) return;
  switch (GlTwoTextureChoiceOf(self, map0, map1)) {
    case kGlTwoTextureCombine:
      FlushCombine(self, first);
      break;
    case kGlCompositeCombine:
      FlushCompositeCombine(self, first);
      break;
    case kGlComposite:
      FlushComposite(self, first);
      break;
    case kGlTwoTexturePasses:
      FlushTwoTexturePasses(self, first);
      break;
  }
}

void Flush(OpenGLRenderDevice* self, GlRoutine routine) {
  GlBatchVertex* first = GlBatchFirst(self);
  if (self->batchCount > 0 && first) {
    switch (routine) {
      case kGlColorRoutine:
        FlushColor(self, first);
        break;
      case kGlTextureRoutine:
        FlushTexture(self, first);
        break;
      case kGlWireframeRoutine:
        FlushWireframe(self, first);
        break;
      case kGlOutlineRoutine:
        FlushOutline(self, first);
        break;
      case kGlSphereColorRoutine:
        FlushSphereColor(self, first);
        break;
      case kGlTwoTextureRoutine:
        FlushTwoTexture(self, first);
        break;
      case kGlNoRoutine:
        break;
    }
    EndArrays();
  }
  glDepthFunc(GL_LEQUAL);
  self->batchCount = 0;
  self->batchNext = self->batchBuffer;
}

// --- Appending ----------------------------------------------------------------

// What a routine keeps of a projected vertex p (n floats, w at p[n]).
void BatchVertex(OpenGLRenderDevice* self, GlRoutine routine, GlTwoTextureChoice choice, const REAL* p,
                 INT32 n, GlBatchVertex* out) {
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  out->x = p[0];
  out->y = p[1];
  out->z = p[2];
  const REAL w = p[n];
  const REAL u = n >= 5 ? p[3] : 0.0f, v = n >= 5 ? p[4] : 0.0f;
  const REAL s1 = n >= 5 ? p[n - 2] : 0.0f, t1 = n >= 5 ? p[n - 1] : 0.0f;
  switch (routine) {
    case kGlColorRoutine:
    case kGlWireframeRoutine:
    case kGlOutlineRoutine: {
      const ctColor c = self->lineColor;
      const REAL shade = (self->state & glsOrientationShade) ? self->orientShade : 1.0f;
      auto& cv = reinterpret_cast<GlColorVertex&>(*out);
      cv.red = c.red / 255.0f * shade;
      cv.green = c.green / 255.0f * shade;
      cv.blue = c.blue / 255.0f * shade;
      cv.alpha = (self->state & glsHalfTransparent) ? 0.5f : 1.0f;
      break;
    }
    case kGlTextureRoutine:
    case kGlSphereColorRoutine:
    case kGlTwoTextureRoutine: {
      if (routine == kGlTwoTextureRoutine && (choice == kGlComposite || choice == kGlCompositeCombine)) {
        auto& cv = reinterpret_cast<GlCompositeVertex&>(*out);
        cv.w = w;
        cv.zero = 0.0f;
        cv.s0 = u;
        cv.t0 = v;
        cv.s1 = s1;
        cv.t1 = t1;
        break;
      }
      auto& tv = reinterpret_cast<GlTwoTextureVertex&>(*out);
      tv.s0 = u * w;
      tv.t0 = v * w;
      tv.r0 = 0.0f;
      tv.q0 = w;
      if (routine != kGlTextureRoutine) {
        tv.s1 = s1;
        tv.t1 = t1;
      }
      break;
    }
    case kGlNoRoutine:
      break;
  }
}

// The routine's step: flush when the batch is full, or when asked to and
// it holds any; then append the triangle, if there is one.
void RoutineStep(OpenGLRenderDevice* self, GlRoutine routine, const REAL* a, const REAL* b, const REAL* c,
                 INT32 n) {
  if (self->batchCount >= kGlBatchTriangles || (self->batchFlush && self->batchCount > 0))
    Flush(self, routine);
  if (!a || !self->batchBuffer) return;
  const GlTwoTextureChoice choice = GlTwoTextureChoiceOf(self, self->batchMaps[0], self->batchMaps[1]);
  GlBatchVertex* out = GlBatchFirst(self) + 3 * self->batchCount;
  BatchVertex(self, routine, choice, a, n, out);
  BatchVertex(self, routine, choice, b, n, out + 1);
  BatchVertex(self, routine, choice, c, n, out + 2);
  ++self->batchCount;
  self->batchNext = reinterpret_cast<UINT8*>(out + 3);
}

// Projects a vertex of n floats into out (n floats and w behind them).
void ProjectVertex(const OpenGLRenderDevice* self, const REAL* in, INT32 n, REAL* out) {
  std::copy_n(in, n, out);
  const REAL x = in[0], y = in[1], z = in[2];
  const REAL d = self->viewDistance, h = self->hither, yon = self->yon;
  REAL w = 1.0f;
  if (self->state & glsOrthographic) {
    out[0] = x + self->halfWidth;
    out[1] = y + self->halfHeight;
    out[2] = (z - h) / (yon - h);
  } else {
    w = d / (d + z);
    out[0] = w * x + self->halfWidth;
    out[1] = w * y + self->halfHeight;
    out[2] = w * (z - h) * (d + yon) / (d * (yon - h));
    if ((self->state & glsPerspectiveCoords) && n >= 5) {
      out[3] *= w;
      out[4] *= w;
    }
  }
  out[0] += self->jitter[0];
  out[1] += self->jitter[1];
  out[n] = w;
}

}  // namespace

GlRoutine GlRoutineOf(INT32 style, BOOL hasMap1) {
  INT32 fill = style & mdMAT_RENDER_MASK;
  if (fill >= mdMAT_MAX) return kGlNoRoutine;
  if (fill >= mdMAT_SPHERE_FLATSHADE && !hasMap1) fill -= mdMAT_SPHERE_FLATSHADE;
  return kRoutineOfStyle[fill];
}

GlTwoTextureChoice GlTwoTextureChoiceOf(const OpenGLRenderDevice* self, const rnTexMap* map0,
                                        const rnTexMap* map1) {
  const BOOL combine =
      self->envCombine && self->side && self->side->activeTexture && self->side->clientActiveTexture;
  if (GlMapHasFlag(map0, txHasAlphaComp) && combine) return kGlTwoTextureCombine;
  if (GlMapHasFlag(map0, txHasBump) || GlMapHasFlag(map0, txHasShadeMap)) {
    if (GlMapHasFlag(map0, txHasShadeMap) && GlMapHasFlag(map1, txHasAlphaComp) && combine)
      return kGlCompositeCombine;
    return kGlComposite;
  }
  return kGlTwoTexturePasses;
}

GlRoutine GlBatchBegin(OpenGLRenderDevice* self, INT32 style, rnTexMap* map0, rnTexMap* map1,
                       GlCullSense cull) {
  TakeAlphaPlane(map0);
  TakeAlphaPlane(map1);
  // What an earlier flush left when an error ended its frame.
  FreeBatchCopy(self);
  self->batchCount = 0;
  self->batchNext = self->batchBuffer;
  self->batchFlush = FALSE;
  self->batchMaps[0] = map0;
  self->batchMaps[1] = map1;
  const GlRoutine routine = GlRoutineOf(style, map1 ? TRUE : FALSE);
  self->batchRoutine = routine;
  self->cullSense = cull;
  self->maskMode = poly_list::MaskStyle(style);
  const INT32 fill = style & mdMAT_RENDER_MASK;
  // The transparent shade covers by half, as its name says.
  if (fill == mdMAT_TRANSSHADE)
    self->state |= glsHalfTransparent;
  else
    self->state &= ~UINT32(glsHalfTransparent);
  if (fill == mdMAT_FLATSHADE || fill == mdMAT_ORIENTSHADE)
    self->state |= glsOrientationShade;
  else
    self->state &= ~UINT32(glsOrientationShade);
  // The batch keeps projective coordinates: u and v are clipped as u w, v w.
  self->state |= glsPerspectiveCoords | glsBatchBegun | glsCompositeNew;
  GlMakeCurrent(self);
  GlSetOverlayProjection(self);
  glDisable(GL_CULL_FACE);
  return routine;
}

void GlBatchAdd(OpenGLRenderDevice* self, GlRoutine routine, const REAL* a, const REAL* b, const REAL* c,
                INT32 floats) {
  if (routine == kGlNoRoutine || !a || !b || !c) return;
  ++self->polyCount;
  // Room for w behind the caller's floats.
  if (floats < 3 || floats >= kProjectedFloats) return;
  if (self->state & glsOrientationShade) {
    const REAL u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const REAL v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const REAL nx = u[1] * v[2] - u[2] * v[1], ny = u[2] * v[0] - u[0] * v[2], nz = u[0] * v[1] - u[1] * v[0];
    const REAL len = std::sqrt(nx * nx + ny * ny + nz * nz);
    const REAL z = len >= 0.00001f ? nz / len : 1.0f;
    self->orientShade = std::fabs(z) * 0.49f + 0.49f;
  }
  // The hither.
  ClipPoly view{};
  view.vertSize = static_cast<UINT8>(floats);
  view.count = 3;
  view.verts[0] = a;
  view.verts[1] = b;
  view.verts[2] = c;
  ClipPolygonAxis(&view, 2, self->hither, TRUE);
  if (view.count < 3) return;
  // Projected onto the screen, then clipped to the view.
  ClipPoly screen{};
  screen.vertSize = static_cast<UINT8>(floats + 1);
  screen.count = view.count;
  for (INT32 i = 0; i < view.count; ++i) {
    ProjectVertex(self, view.verts[i], floats, screen.storage[i]);
    screen.verts[i] = screen.storage[i];
  }
  screen.created = view.count;
  for (INT32 i = 0; i < screen.count; ++i)
    if (!std::isfinite(screen.verts[i][0]) || !std::isfinite(screen.verts[i][1])) return;
  if (self->cullSense != kGlCullNone) {
    REAL area = 0.0f;
    for (INT32 i = 0; i < screen.count; ++i) {
      const REAL* p = screen.verts[i];
      const REAL* q = screen.verts[(i + 1) % screen.count];
      area += p[0] * q[1] - q[0] * p[1];
    }
    if ((self->cullSense == kGlCullPositive && area > 0.0f) ||
        (self->cullSense == kGlCullNegative && area < 0.0f))
      return;
  }
  ClipPolygonAxis(&screen, 1, self->top, TRUE);
  ClipPolygonAxis(&screen, 1, self->bottom - 0.1f, FALSE);
  ClipPolygonAxis(&screen, 0, self->left, TRUE);
  ClipPolygonAxis(&screen, 0, self->right - 0.1f, FALSE);
  if (screen.count < 3) return;
  // The clipped vertices in storage of their own, u and v back from u w, v w.
  REAL own[kClipPolyMaxVerts][kProjectedFloats];
  for (INT32 i = 0; i < screen.count; ++i) {
    std::copy_n(screen.verts[i], floats + 1, own[i]);
    const REAL w = own[i][floats];
    if ((self->state & glsPerspectiveCoords) && floats >= 5 && w != 0.0f) {
      own[i][3] /= w;
      own[i][4] /= w;
    }
  }
  for (INT32 i = 1; i + 1 < screen.count; ++i) RoutineStep(self, routine, own[0], own[i], own[i + 1], floats);
}

void GlBatchEnd(OpenGLRenderDevice* self, GlRoutine routine) {
  self->batchFlush = TRUE;
  if (routine != kGlNoRoutine) RoutineStep(self, routine, nullptr, nullptr, nullptr, 0);
  self->batchFlush = FALSE;
  self->batchCount = 0;
  self->state &= ~UINT32(glsBatchBegun);
}
