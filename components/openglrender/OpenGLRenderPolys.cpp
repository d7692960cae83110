// What the OpenGL device draws for the engine: poly lists of meshes (sorted
// by a depth key, two-sided lists once per sense, the outline pass),
// loose triangle arrays and sprites.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "components/PolyListKeys.h"
#include "components/TexAlphaPlane.h"
#include "components/openglrender/GlDeviceHelpers.h"
#include "components/openglrender/OpenGLRenderBatch.h"
#include "core/objects/uArray.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnSpan.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"

namespace {

using poly_list::SortKey;

// Whether the device can draw the list: a corner's values fit a batched
// vertex.
BOOL GlPolyListDrawable(const rnPolyList* list) { return poly_list::Drawable(list, kGlMaxVertexFloats); }

// The list's triangles in key order between begin and end, with one sense
// of culling (kGlCullNone for none).
void DrawList(OpenGLRenderDevice* self, INT32 style, rnPolyList* list, GlCullSense cull) {
  rnTexMap* map0 = list->map0.get();
  rnTexMap* map1 = list->map1.get();
  const INT32 numPolys = static_cast<INT32>(list->numPolys);
  const INT32* tris = static_cast<const INT32*>(uArray::GetElemPtr(list->triangles.get(), 0));
  const REAL* positions = list->Positions();
  const REAL* shades = list->Shades();
  // The keys are filled before they are read. The loop below walks them from the first to the
  // last, so triangles go to the batch in key order, not in the order of list->triangles.
  poly_list::FillKeys(list);
  const SortKey* keys = poly_list::KeysOf(list);
  // Counts as zero without an attribute array, so the corner loop never reads through the null
  // attrValues.
  const INT32 attrs = list->attrs ? list->numAttrs : 0;
  const REAL* attrValues =
      attrs ? static_cast<const REAL*>(uArray::GetElemPtr(list->attrs.get(), 0)) : nullptr;
  const bool sphere = list->numShadeInfo > 0;
  const INT32 floats = poly_list::CornerValues(list);
  const GlRoutine routine = GlBatchBegin(self, style, map0, map1, cull);
  for (INT32 k = 0; k < numPolys; ++k) {
    const INT32 corner = keys[k].corner;
    REAL vertex[3][kGlMaxVertexFloats];
    for (INT32 j = 0; j < 3; ++j) {
      const INT32 c = corner + j;
      // An entry of tris is an offset in REALs, not a vertex number: 12 means vertex 4, whose
      // position is at positions[12] to positions[14].
      const INT32 offset = tris[c];
      REAL* out = vertex[j];
      std::copy_n(positions + offset, 3, out);
      // Attributes are stored per corner, not per vertex: with two attributes, corner 7 reads
      // values 14 and 15.
      for (INT32 a = 0; a < attrs; ++a) out[3 + a] = attrValues[int64_t{c} * attrs + a];
      if (sphere) {
        // Shade entries are four REALs each, found by corner or by vertex. With offset 12 and no
        // shadeByCorner, entry 4 starts at shades[16]. The coordinates land behind the attributes.
        const INT32 entry = list->shadeByCorner > 0 ? c : offset / 3;
        SphereMapCoords(shades + int64_t{entry} * 4, out + 3 + attrs, FALSE);
      }
    }
    GlBatchAdd(self, routine, vertex[0], vertex[1], vertex[2], floats);
  }
  GlBatchEnd(self, routine);
}

// A list's cull word as the batch's sense: 1 keeps the faces turned to the
// viewer, -1 those turned away (the sense mdMAT_BACK_CULL gives loose
// triangles). Screen y runs upwards here, so a face turned to the viewer
// has a positive signed area.
GlCullSense SenseOfCull(INT32 cull) { return cull == 1 ? kGlCullNegative : kGlCullPositive; }

// Any cull word other than 1 or -1 means two-sided: the whole list is drawn twice, the faces
// turned to the viewer first, then those turned away.
void DrawListSides(OpenGLRenderDevice* self, INT32 style, rnPolyList* list) {
  if (list->cull == 1 || list->cull == -1) {
    DrawList(self, style, list, SenseOfCull(list->cull));
    return;
  }
  DrawList(self, style, list, SenseOfCull(1));
  DrawList(self, style, list, SenseOfCull(-1));
}

// The list's filter word as the device's texture filter flags.
void TakeFilter(OpenGLRenderDevice* self, UINT32 filter) {
  static constexpr UINT32 kFlags[4] = {rlFlags_TEXFILTER_POINT, rlFlags_TEXFILTER_BILINEAR,
                                       rlFlags_TEXFILTER_TRILINEAR, rlFlags_TEXFILTER_ANISOTROPIC};
  // Bits the word lacks are cleared too, so no filter of an earlier list lingers. A word of 5 sets
  // point and trilinear and clears the other two. The flags stay in the device after the list.
  for (INT32 bit = 0; bit < 4; ++bit) {
    if (filter & (1u << bit))
      self->renderFlags |= kFlags[bit];
    else
      self->renderFlags &= ~kFlags[bit];
  }
}

}  // namespace

void GlRenderPolyList(rnRender* render, rnStyle style, rnPolyList* list) {
  OpenGLRenderDevice* self = OpenGLRenderDevice::Of(render);
  // The outline can come from the device flag or the style. The flag is down while the faces are
  // drawn and is raised again on each way out; a set flag implies outline, so the return on
  // !outline cannot lose it.
  const bool outline = (self->renderFlags & rlFlags_OUTLINE) || (style & mdMAT_OUTLINE);
  const bool flagWasSet = self->renderFlags & rlFlags_OUTLINE;
  self->renderFlags &= ~UINT32(rlFlags_OUTLINE);
  GlRunTimers(self);
  if (!self->batchBuffer || !GlPolyListDrawable(list) || list->numPolys == 0) {
    if (flagWasSet) self->renderFlags |= rlFlags_OUTLINE;
    return;
  }
  TakeFilter(self, list->filter & 0xFFFF);
  DrawListSides(self, style, list);
  if (!outline) return;
  if (flagWasSet) self->renderFlags |= rlFlags_OUTLINE;
  if (!poly_list::OutlinedStyle(style)) return;
  // The outline pass redraws the same list in opaque black; the caller's colour is put back
  // afterwards because later draws read lineColor.
  const ctColor saved = self->lineColor;
  self->lineColor = ctColor{0, 0, 0, 255};
  DrawListSides(self, mdMAT_UNUSED1, list);
  self->lineColor = saved;
}

void GlRenderPolys(rnRender* render, rnStyle style, REAL* polys, INT32 vertSize, INT32 nPolys,
                   ptr32<rnTexMap>* maps) {
  OpenGLRenderDevice* self = OpenGLRenderDevice::Of(render);
  // A vertex needs at least its three position values.
  if (!polys || nPolys <= 0 || vertSize < 3 || vertSize >= kMaxVertSize || !self->batchBuffer) return;
  // Back culling wins when the style sets both bits.
  const GlCullSense cull = (style & mdMAT_BACK_CULL)    ? kGlCullPositive
                           : (style & mdMAT_FRONT_CULL) ? kGlCullNegative
                                                        : kGlCullNone;
  rnTexMap* map0 = maps ? maps[0].get() : nullptr;
  rnTexMap* map1 = maps ? maps[1].get() : nullptr;
  const GlRoutine routine = GlBatchBegin(self, style, map0, map1, cull);
  for (INT32 i = 0; i < nPolys; ++i) {
    // With vertSize 8, triangle 2 starts at REAL 48 and its corners at 48, 56 and 64. The 64-bit
    // product keeps large arrays from overflowing.
    const REAL* t = polys + int64_t{i} * 3 * vertSize;
    GlBatchAdd(self, routine, t, t + vertSize, t + 2 * vertSize, vertSize);
  }
  GlBatchEnd(self, routine);
}

void GlRenderSprite(rnRender* render, void* hMap, const REAL* point, INT32 style) {
  OpenGLRenderDevice* self = OpenGLRenderDevice::Of(render);
  auto* map = static_cast<rnTexMap*>(hMap);
  if (!map || map->txWidth <= 0 || map->txHeight <= 0) return;
  TakeAlphaPlane(map);
  const REAL width = map->txWidth, height = map->txHeight;
  REAL x, y, depth;
  BOOL alphaTest;
  // The corner sprite: the sentinel as the style, or as the point's first
  // word.
  UINT32 pointWord = 0;
  // The sentinel is compared as a bit pattern, so the word is copied out rather than converted
  // from a float.
  if (point) std::memcpy(&pointWord, point, sizeof pointWord);
  if (style == kGlCornerSprite || (point && pointWord == static_cast<UINT32>(kGlCornerSprite))) {
    // x and y are the sprite's centre. With halfWidth 320 and a 64-wide map, x is 604 and the
    // right edge 636, 4 short of the screen's 640; the bottom edge likewise stays 20 short.
    x = 2.0f * self->halfWidth - (width / 2.0f + 4.0f);
    y = 2.0f * self->halfHeight - (height / 2.0f + 20.0f);
    depth = 0.001f;
    alphaTest = TRUE;
  } else {
    if (!point) return;
    REAL p[3];
    const REAL d = self->viewDistance, h = self->hither, yon = self->yon;
    // Points nearer than hither are pulled onto it, so the depth does not go below 0.
    const REAL z = std::max(point[2], h);
    if (self->state & glsOrthographic) {
      p[0] = point[0] + self->halfWidth;
      p[1] = self->halfHeight - point[1];
      p[2] = (z - h) / (yon - h);
    } else {
      // Depth runs from 0 at hither to 1 at yon, but not linearly: with d 100, h 10, yon 110 and z
      // 60, s is 0.625 and the depth about 0.656, where the orthographic branch gives 0.5.
      const REAL s = d / (d + z);
      p[0] = s * point[0] + self->halfWidth;
      p[1] = self->halfHeight - s * point[1];
      p[2] = s * (z - h) * (d + yon) / (d * (yon - h));
    }
    // Equal hither and yon, for one, divide by zero; such a sprite is dropped.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
    x = p[0];
    y = p[1];
    depth = std::min(p[2], 0.999f);
    alphaTest = style == 1 ? TRUE : FALSE;
  }
  GlMakeCurrent(self);
  GlSetOverlayProjection(self);
  // Screen rows downwards: the view flipped vertically.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Together with the scale this maps y to height - y: row 444 of 480 becomes 36.
  glTranslatef(0.0f, static_cast<REAL>(self->height), 0.0f);
  glScalef(1.0f, -1.0f, 1.0f);
  // An alpha-tested sprite keys its near-black texels out.
  self->maskMode = alphaTest;
  const BOOL alpha = GlMapHasAlpha(map) ? TRUE : FALSE;
  // maskMode has to be set by now: the bind reads it when it converts texels and when it picks the
  // minifying filter.
  const BOOL bound = OpenGLRenderDevice::BindTexture(self, map, FALSE, alpha, alpha);
  glDisable(GL_CULL_FACE);
  if (bound) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  if (alphaTest) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
  }
  const REAL x0 = x - width / 2.0f, x1 = x0 + width, y0 = y - height / 2.0f, y1 = y0 + height;
  const REAL quad[4][5] = {{x0, y0, depth, 0.0f, 0.0f},
                           {x1, y0, depth, 1.0f, 0.0f},
                           {x1, y1, depth, 1.0f, 1.0f},
                           {x0, y1, depth, 0.0f, 1.0f}};
  // The arrays point into the local quad, so they are switched off again before it goes out of
  // scope.
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof quad[0], quad[0]);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof quad[0], &quad[0][3]);
  // Two passes: the first multiplies the frame by the texel, the second blends the texel over
  // that. Texel 0.5 with alpha 0.25 over 0.8 gives 0.4, then 0.425.
  if (alpha) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  } else {
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glPopMatrix();
  self->maskMode = FALSE;
  self->polyCount += 2;
}
