// The Direct3D device's light pass: a bump-mapped or shade-mapped material
// is drawn with a light texture that the device rasterises itself from the
// batch (the second map's texels, looked up through the first map's bump
// codes or shade tiles) and then blends over the base texture. The light
// texture spans the whole view; a 16-bit buffer of the same size keeps the
// depth of each texel written.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "components/directrender/D3DRenderDevice.h"
#include "components/directrender/DxObjects.h"
#include "components/directrender/DxTexels.h"
#include "core/texture/rnTexMap.h"

namespace {

using Dx = D3DRenderDevice;

// Values of a vertex of the two-coordinate format, with and without the
// diffuse colour.
constexpr INT32 kDxStrideNoDiffuse = 8;
constexpr INT32 kDxStrideDiffuse = 9;
// Edge and span gradients are held to this size (16.16).
constexpr int64_t kDxGradientCap = int64_t{1} << 20;
constexpr int64_t kDxOne = 65536;
constexpr int64_t kDxHalf = 32768;
constexpr UINT16 kDxFarDepth = 0xFFFF;

// 16.16 fixed point of a value, truncated toward zero and held to 32 bits.
int64_t Fixed(double v) {
  const double t = v * 65536.0;
  if (!(t > -2147483648.0)) return INT32_MIN;  // also NaN
  if (t > 2147483647.0) return INT32_MAX;
  return static_cast<int64_t>(t);
}

int64_t Cap(int64_t g) { return std::clamp(g, -kDxGradientCap, kDxGradientCap); }

// The first whole step k with k x 65536 + 32768 >= a (a sample at a texel's
// centre).
int64_t FirstCentre(int64_t a) { return (a - kDxHalf + kDxOne - 1) >> 16; }

// The values a copy carries, in 16.16: position, depth x 255, the first
// map's coordinates and the sphere coordinates.
enum : INT32 { kX, kY, kZ, kU, kV, kS, kT, kValues };
using Copy = int64_t[kValues];

// The values (but y) of an edge from a to b at the height ry.
void AtRow(const Copy& a, const Copy& b, int64_t ry, Copy& out) {
  const int64_t dy = b[kY] - a[kY];
  for (INT32 n = 0; n < kValues; ++n) {
    if (n == kY) continue;
    const int64_t g = Cap((b[n] - a[n]) * kDxOne / dy);
    out[n] = a[n] + ((g * (ry - a[kY])) >> 16);
  }
  out[kY] = ry;
}

// Light texel (c, r) of a locked surface.
UINT32* LightTexel(const DDSURFACEDESC2& d, INT32 c, INT32 r) {
  return reinterpret_cast<UINT32*>(static_cast<UINT8*>(d.lpSurface) + static_cast<int64_t>(r) * d.lPitch) + c;
}

INT32 Log2(UINT32 n) {
  INT32 bit = 0;
  while ((n >> (bit + 1)) != 0) ++bit;
  return bit;
}

// Four texels: where `first` is 0 the one of `second`, else `first`.
__m128i FirstNonZero(__m128i first, __m128i second) {
  const __m128i empty = _mm_cmpeq_epi32(first, _mm_setzero_si128());
  return _mm_or_si128(first, _mm_and_si128(empty, second));
}

// Fills the light texture's empty texels (0) from their neighbours: first
// from the one below, to the right and below-right, then from the one above,
// to the left and above-left. Each pass reads only texels it has not yet
// written (the neighbours lie ahead of it), so texels go four at a time.
void FillHoles(const DDSURFACEDESC2& light) {
  const INT32 width = static_cast<INT32>(light.dwWidth), height = static_cast<INT32>(light.dwHeight);
  auto load = [](const UINT32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto store = [](UINT32* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  for (INT32 r = 0; r < height - 1; ++r) {
    UINT32* row = LightTexel(light, 0, r);
    const UINT32* below = LightTexel(light, 0, r + 1);
    INT32 c = 0;
    for (; c + 4 <= width - 1; c += 4)
      store(row + c,
            FirstNonZero(load(row + c), FirstNonZero(load(below + c),
                                                     FirstNonZero(load(row + c + 1), load(below + c + 1)))));
    for (; c < width - 1; ++c) {
      if (row[c]) continue;
      row[c] = below[c] ? below[c] : row[c + 1] ? row[c + 1] : below[c + 1];
    }
  }
  for (INT32 r = height - 1; r >= 1; --r) {
    UINT32* row = LightTexel(light, 0, r);
    const UINT32* above = LightTexel(light, 0, r - 1);
    INT32 c = width - 1;
    for (; c - 3 >= 2; c -= 4)
      store(row + c - 3, FirstNonZero(load(row + c - 3),
                                      FirstNonZero(load(above + c - 3),
                                                   FirstNonZero(load(row + c - 4), load(above + c - 4)))));
    for (; c >= 2; --c) {
      if (row[c]) continue;
      row[c] = above[c] ? above[c] : row[c - 1] ? row[c - 1] : above[c - 1];
    }
  }
}

// The entry index of a converted map whose entry is its own, else -1.
INT32 OwnEntry(const Dx* self, rnTexMap* map) {
  if (!map || !(map->Flags() & txConverted) || !self->textures) return -1;
  const INT32 index = static_cast<INT32>(map->txRef.word());
  if (index < 2 || index >= self->textureCapacity) return -1;
  const D3DTextureEntry& entry = self->textures[index];
  return entry.inUse && entry.map.get() == map && entry.surface ? index : -1;
}

}  // namespace

HRESULT D3DRenderDevice::RenderLightPass(Dx* self, rnTexMap* first, rnTexMap* second, UINT32 format,
                                         REAL* vertices, INT32 count, BOOL twoCoords) {
  DDrawScreen* screen = self->screen;
  if (!screen || !screen->device || !first || !second || (count > 0 && !vertices)) return kDxFailed;
  if (OwnEntry(self, first) < 0) return kDxFailed;
  const INT32 secondIndex = OwnEntry(self, second);
  if (secondIndex < 0) return kDxFailed;
  const BOOL alpha = DxHasAlpha(second) ? TRUE : FALSE;
  const INT32 lightIndex = alpha ? 1 : 0;
  if (!EntryTexture(self, lightIndex)) {
    const HRESULT made = CreateLightTexture(self, first, alpha);
    if (made < 0) return made;
  }
  IDirectDrawSurface4* lightSurface = EntrySurface(self, lightIndex);
  IDirectDrawSurface4* secondSurface = EntrySurface(self, secondIndex);
  if (!lightSurface || !secondSurface || !self->lightBuffer) return kDxFailed;

  DDSURFACEDESC2 light{}, texels{};
  light.dwSize = sizeof light;
  texels.dwSize = sizeof texels;
  if (lightSurface->Lock(nullptr, &light, DDLOCK_WRITEONLY, 0) < 0) return kDxFailed;
  if (secondSurface->Lock(nullptr, &texels, DDLOCK_READONLY, 0) < 0) {
    lightSurface->Unlock(nullptr);
    return kDxFailed;
  }
  // The light buffer matches the light textures' sides; a texture of
  // another size (the view changed since) is left as it is.
  const INT32 width = static_cast<INT32>(light.dwWidth), height = static_cast<INT32>(light.dwHeight);
  const bool fits = width == self->lightTextureSize[0] && height == self->lightTextureSize[1];
  if (fits) {
    if (self->state & dxsClearLightTexture) {
      self->state &= ~static_cast<UINT32>(dxsClearLightTexture);
      for (INT32 r = 0; r < height; ++r)
        std::memset(LightTexel(light, 0, r), 0, static_cast<size_t>(width) * 4);
      std::fill_n(self->lightBuffer.get(), static_cast<size_t>(width) * height, kDxFarDepth);
    }
    const INT32 stride = format == D3DFVF_TLVERTEX_TEX2 ? kDxStrideNoDiffuse : kDxStrideDiffuse;
    for (INT32 i = 0; i + 3 <= count; i += 3) {
      REAL* const v[3] = {vertices + i * stride, vertices + (i + 1) * stride, vertices + (i + 2) * stride};
      RasterizeLightTriangle(self, light, first, texels, v, stride, twoCoords);
    }
    FillHoles(light);
  }
  secondSurface->Unlock(nullptr);
  lightSurface->Unlock(nullptr);
  return fits ? S_OK : kDxFailed;
}

void D3DRenderDevice::RasterizeLightTriangle(Dx* self, const DDSURFACEDESC2& light, rnTexMap* map,
                                             const DDSURFACEDESC2& second, REAL* const v[3], INT32 stride,
                                             BOOL twoCoords) {
  const double right = self->right, bottom = self->bottom;
  const INT32 width = static_cast<INT32>(light.dwWidth), height = static_cast<INT32>(light.dwHeight);
  if (!(right > 0.0) || !(bottom > 0.0) || width <= 0 || height <= 0) return;
  const INT32 pair = stride == kDxStrideNoDiffuse ? 4 : 5;

  // The copies in light-texture space; the vertices get their light
  // texture coordinates.
  Copy copies[3];
  for (INT32 k = 0; k < 3; ++k) {
    REAL* p = v[k];
    Copy& c = copies[k];
    c[kX] = Fixed(static_cast<double>(p[0]) * width / right);
    c[kY] = Fixed(static_cast<double>(p[1]) * height / bottom);
    c[kZ] = Fixed(static_cast<double>(p[2]) * 255.0);
    c[kU] = Fixed(p[pair]);
    c[kV] = Fixed(p[pair + 1]);
    c[kS] = Fixed(p[pair + 2]);
    c[kT] = Fixed(p[pair + 3]);
    if (twoCoords) {
      p[pair + 2] = p[pair];
      p[pair + 3] = p[pair + 1];
    }
    p[pair] = static_cast<REAL>(p[0] / right);
    p[pair + 1] = static_cast<REAL>(p[1] / bottom);
  }
  // Top to bottom, equal heights keeping their order.
  const Copy* order[3] = {&copies[0], &copies[1], &copies[2]};
  for (INT32 i = 1; i < 3; ++i)
    for (INT32 j = i; j > 0 && (*order[j])[kY] < (*order[j - 1])[kY]; --j) std::swap(order[j], order[j - 1]);
  const Copy& top = *order[0];
  const Copy& mid = *order[1];
  const Copy& bot = *order[2];

  // What the texels read: the first map's texels and plane, the second
  // texture.
  const UINT8 flags = map->Flags();
  const bool bump = (flags & txHasBump) != 0;
  const bool shade = !bump && (flags & txHasShadeMap) != 0;
  const auto* mapTexels = static_cast<const UINT8*>(rnTexMap::GetDataPtr(map));
  const UINT8* plane = map->FittingAlphaPlane();
  if (!mapTexels || !plane || map->txDepth != 32 || !map->PixelRowsFit(4) || (!bump && !shade)) return;
  const INT32 mapWidth = map->txWidth, mapHeight = map->txHeight;
  const INT32 hShift = std::clamp<INT32>(map->txHShift, 0, 15),
              vShift = std::clamp<INT32>(map->txVShift, 0, 15);
  const bool shadeAlpha = shade && DxHasAlpha(map);
  const bool mask = self->maskMode != 0;
  const INT32 w2 = static_cast<INT32>(second.dwWidth), h2 = static_cast<INT32>(second.dwHeight);
  if (w2 <= 0 || h2 <= 0 || !second.lpSurface) return;
  const auto* secondBase = static_cast<const UINT8*>(second.lpSurface);
  auto secondTexel = [&](INT32 c, INT32 r) {
    return DxReadTexel(secondBase + static_cast<int64_t>(r) * second.lPitch + 4 * static_cast<int64_t>(c));
  };
  // Shade tiles: k = h2 / w2 square tiles stacked from the top.
  const INT32 tileBits = std::min(8, Log2(static_cast<UINT32>(std::max(1, h2 / w2))));
  const INT32 tileSide = std::min(w2, h2);
  UINT16* depths = self->lightBuffer;

  const int64_t firstRow = std::max<int64_t>(0, FirstCentre(top[kY]));
  const int64_t endRow = std::min<int64_t>(height, FirstCentre(bot[kY]));
  for (int64_t r = firstRow; r < endRow; ++r) {
    const int64_t ry = r * kDxOne + kDxHalf;
    Copy longEdge, shortEdge;
    AtRow(top, bot, ry, longEdge);
    if (ry < mid[kY])
      AtRow(top, mid, ry, shortEdge);
    else
      AtRow(mid, bot, ry, shortEdge);
    const Copy& left = longEdge[kX] <= shortEdge[kX] ? longEdge : shortEdge;
    const Copy& rightEdge = longEdge[kX] <= shortEdge[kX] ? shortEdge : longEdge;
    const int64_t c0 = std::max<int64_t>(0, FirstCentre(left[kX]));
    const int64_t c1 = std::min<int64_t>(width, FirstCentre(rightEdge[kX]));
    if (c0 >= c1) continue;
    const int64_t dx = rightEdge[kX] - left[kX];
    int64_t grad[kValues] = {};
    for (INT32 n = kZ; n < kValues; ++n) grad[n] = Cap((rightEdge[n] - left[n]) * kDxOne / dx);
    UINT32* row = LightTexel(light, 0, static_cast<INT32>(r));
    for (int64_t c = c0; c < c1; ++c) {
      const int64_t along = c * kDxOne + kDxHalf - left[kX];
      int64_t q[kValues];
      for (INT32 n = kZ; n < kValues; ++n) q[n] = left[n] + ((grad[n] * along) >> 16);
      const UINT16 depth = static_cast<UINT16>(std::clamp<int64_t>(q[kZ] >> 8, 0, kDxFarDepth));
      UINT16& held = depths[r * width + c];
      if (depth >= held) continue;
      const INT32 col = static_cast<INT32>(((q[kU] * (int64_t{1} << hShift)) >> 16) & ((1 << hShift) - 1));
      const INT32 line = static_cast<INT32>(((q[kV] * (int64_t{1} << vShift)) >> 16) & ((1 << vShift) - 1));
      if (col >= mapWidth || line >= mapHeight) continue;
      if (mask) {
        const UINT32 texel = DxReadTexel(mapTexels + static_cast<int64_t>(line) * map->txRowBytes + 4 * col);
        if ((shadeAlpha ? texel & 0xFFFFFFu : texel) == 0) continue;
      }
      const UINT8 code = plane[static_cast<int64_t>(line) * mapWidth + col];
      UINT32 value;
      if (bump) {
        const INT16* offset = self->bumpOffsets[0][code];
        const INT32 sc = static_cast<INT32>((((q[kS] + offset[0]) * w2) >> 16) & (w2 - 1));
        const INT32 tr = static_cast<INT32>((((q[kT] + offset[1]) * h2) >> 16) & (h2 - 1));
        value = secondTexel(sc, tr);
        row[c] = value;
        if (!mask && c + 1 < width) row[c + 1] = value;
      } else {
        const INT32 tile = tileBits ? code >> (8 - tileBits) : 0;
        const INT32 sc = static_cast<INT32>(((q[kS] * w2) >> 16) & (w2 - 1));
        const INT32 tr = static_cast<INT32>(((q[kT] * tileSide) >> 16) & (tileSide - 1));
        const INT32 secondRow = tile * tileSide + tr;
        if (secondRow >= h2) continue;
        value = secondTexel(sc, secondRow);
        row[c] = value;
      }
      held = depth;
    }
  }
}
