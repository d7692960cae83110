// The OpenGL device's texel conversion (see GlTexels.h).
#include "components/openglrender/GlTexels.h"

#include <cstdint>
#include <cstring>

#include "components/TexelTables.h"
#include "core/texture/rnTexMap.h"

namespace {

// 0xXXRRGGBB as R, G, B, A bytes in memory, with alpha a.
inline UINT32 GlSwizzle(UINT32 t, UINT32 a) {
  return (t >> 16 & 0xFFu) | (t & 0xFF00u) | (t & 0xFFu) << 16 | a << 24;
}

// The alpha of a plane value: 0 gives 1.
inline UINT32 GlPlaneAlpha(UINT8 v) { return v ? v : 1u; }

// Four texels at once (GCC's and clang's vector extension).
typedef UINT32 GlTexelQuad __attribute__((vector_size(16)));

// One row of a map drawn without tint or key: its texels only change the
// order of their bytes. Rows of hostile maps need not be word-aligned, so
// texels move with memcpy, four at a time where the row has no plane.
void GlSwizzleRow(const UINT8* row, const UINT8* planeRow, UINT8* out, INT32 width) {
  INT32 x = 0;
  if (!planeRow) {
    for (; x + 4 <= width; x += 4) {
      GlTexelQuad q;
      std::memcpy(&q, row + 4 * x, sizeof q);
      q = (q >> 16 & 0xFFu) | (q & 0xFF00u) | (q & 0xFFu) << 16 | 0xFF000000u;
      std::memcpy(out + 4 * x, &q, sizeof q);
    }
  }
  for (; x < width; ++x) {
    UINT32 t;
    std::memcpy(&t, row + 4 * x, 4);
    t = GlSwizzle(t, planeRow ? GlPlaneAlpha(planeRow[x]) : 0xFFu);
    std::memcpy(out + 4 * x, &t, 4);
  }
}

}  // namespace

void GlAlphaTable(UINT8 table[256], INT32 level) { texel_tables::AlphaTable(table, level); }

void GlTintTable(UINT8 table[256], INT32 level, BOOL isSigned) {
  texel_tables::TintTable(table, level, isSigned);
}

BOOL GlTexelSourceOf(rnTexMap* map, GlTexelSource* source) {
  if (!map || map->txType != txRGB || map->txDepth != 32 || !map->PixelRowsFit(4)) return FALSE;
  const void* texels = rnTexMap::GetDataPtr(map);
  if (!texels) return FALSE;
  source->texels = static_cast<const UINT8*>(texels);
  source->width = map->txWidth;
  source->height = map->txHeight;
  source->rowBytes = map->txRowBytes;
  source->plane = map->FittingAlphaPlane();
  source->flags = map->Flags();
  return TRUE;
}

void GlConvertTexels(const GlTexelSource& source, BOOL isSigned, BOOL maskMode, const UINT8* alphaTable,
                     const UINT8* tintTable, UINT8* rgba) {
  const INT32 width = source.width, height = source.height;
  const UINT8 flags = source.flags;
  const UINT8* plane = source.plane;
  const bool grey = plane && (flags & txHasGreyScale);
  const bool alpha = plane && !grey && (flags & txHasAlpha);
  // Whether the alpha comes from the plane (alpha and grey-scale maps).
  const bool planeAlpha = grey || alpha;
  // Most maps draw with neither tint nor key: their texels only change the
  // order of their bytes (0xXXRRGGBB to R, G, B, A in memory), which the
  // compiler turns into vector code.
  bool identity = !maskMode && !grey;
  for (INT32 i = 0; identity && i < 256; ++i) identity = tintTable[i] == i && alphaTable[i] == i;
  if (identity) {
    for (INT32 y = 0; y < height; ++y)
      GlSwizzleRow(source.texels + static_cast<int64_t>(y) * source.rowBytes,
                   alpha ? plane + static_cast<int64_t>(y) * width : nullptr,
                   rgba + static_cast<int64_t>(y) * width * 4, width);
    return;
  }
  for (INT32 y = 0; y < height; ++y) {
    const UINT8* row = source.texels + static_cast<int64_t>(y) * source.rowBytes;
    const UINT8* planeRow = plane ? plane + static_cast<int64_t>(y) * width : nullptr;
    UINT8* out = rgba + static_cast<int64_t>(y) * width * 4;
    for (INT32 x = 0; x < width; ++x, out += 4) {
      const UINT8* t = row + 4 * x;  // blue, green, red, extra
      const bool black = ((t[0] | t[1] << 8 | t[2] << 16) & kGlMaskColorBits) == 0;
      UINT8 red, green, blue, a = 255;
      bool keyed = maskMode && black && !isSigned;
      if (grey) {
        red = green = blue = a = tintTable[planeRow[x]];
      } else {
        red = tintTable[t[2]];
        green = tintTable[t[1]];
        blue = tintTable[t[0]];
        if (alpha) {
          a = alphaTable[planeRow[x]];
          if (maskMode && black) {
            red = green = blue = 255;
            keyed = true;
          }
        }
      }
      if (planeAlpha && planeRow[x] == 0) a = 1;
      if (keyed) a = 0;
      out[0] = red;
      out[1] = green;
      out[2] = blue;
      out[3] = a;
    }
  }
  if (maskMode && !isSigned) GlFillMaskedTexels(rgba, width, height);
}

void GlFillMaskedTexels(UINT8* rgba, INT32 width, INT32 height) {
  const int64_t pitch = static_cast<int64_t>(width) * 4;
  for (INT32 y = 2; y < height; ++y) {
    UINT8* row = rgba + y * pitch;
    for (INT32 x = 0; x < width; ++x) {
      UINT8* texel = row + 4 * x;
      if (texel[3] != 0) continue;
      const UINT8* candidates[3] = {texel - pitch, x + 1 < width ? texel - pitch + 4 : nullptr,
                                    x + 1 < width ? texel + 4 : nullptr};
      for (const UINT8* n : candidates) {
        if (!n || n[3] == 0) continue;
        texel[0] = n[0];
        texel[1] = n[1];
        texel[2] = n[2];
        break;
      }
    }
  }
}
