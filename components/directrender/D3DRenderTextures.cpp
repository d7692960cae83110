// The Direct3D device's textures: the texture table, the maps' textures
// (created on demand as 32-bit ARGB surfaces, refreshed when the map or the
// drawing's transparency changes, dropped when the engine unbinds or unloads
// maps), the two light textures and the bump offset table.
//
// A map's txRef holds its entry's index while txConverted is set. Entries 0
// and 1 belong to the light textures; maps take entries from 2 on.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "components/ComponentEntry.h"
#include "components/TexAlphaPlane.h"
#include "components/TexelTables.h"
#include "components/directrender/D3DRenderDevice.h"
#include "components/directrender/DxObjects.h"
#include "components/directrender/DxTexels.h"
#include "core/kernel/Pool.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/render/rnInfoBuffer.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"

namespace {

using Dx = D3DRenderDevice;

// The flags whose content lives in the map's plane.
constexpr UINT8 kDxPlaneFlags = txHasAlphaComp | txHasAlphaTint | txHasBump | txHasShadeMap;
// The light textures' entries and their largest side.
constexpr INT32 kDxOpaqueLight = 0;
constexpr INT32 kDxAlphaLight = 1;
constexpr INT32 kDxLightSideLimit = 256;
// What a texture surface and its mip levels ask for.
constexpr UINT32 kDxMipCaps = DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
// A mask-mode texel counts as black when its colour has no bit here.
constexpr UINT32 kDxMaskColorBits = 0xF8F8F8;
constexpr UINT32 kDxMaskedTexel = 0x00FFFFFF;
// The source colour keys: maps with alpha key their near-white texels (a
// masked black texel became white), opaque maps black.
constexpr DDCOLORKEY kDxAlphaKey{0xFEFEFE, 0xFFFFFF};
constexpr DDCOLORKEY kDxOpaqueKey{0, 0};
constexpr DDCOLORKEY kDxLightKey{0x101010, 0};

bool WantsMipChain(UINT32 renderFlags) {
  return (renderFlags & (rlFlags_TEXFILTER_TRILINEAR | rlFlags_TEXFILTER_ANISOTROPIC)) != 0;
}

// The entry index a map's txRef holds.
INT32 IndexOf(const rnTexMap* map) { return static_cast<INT32>(map->txRef.word()); }

// The entry the map's txRef names when that entry is in use for this map.
D3DTextureEntry* EntryOf(Dx* self, rnTexMap* map) {
  const INT32 index = IndexOf(map);
  if (!self->textures || index < 2 || index >= self->textureCapacity) return nullptr;
  D3DTextureEntry& entry = self->textures[index];
  return entry.inUse && entry.map.get() == map ? &entry : nullptr;
}

// The 32-bit texels of a map the device can convert: a txRGB map of 32 bits
// whose rows lie inside its data; null for any other.
const UINT8* TexelsOf(rnTexMap* map) {
  if (map->txType != txRGB || map->txDepth != 32 || map->txWidth <= 0 || map->txHeight <= 0 ||
      !map->PixelRowsFit(4))
    return nullptr;
  return static_cast<const UINT8*>(rnTexMap::GetDataPtr(map));
}

// A new surface through the DirectDraw object of the device's render
// target; its result unchanged on failure.
HRESULT MakeSurface(DDrawScreen* screen, DDSURFACEDESC2* desc, IDirectDrawSurface4** out) {
  *out = nullptr;
  IDirectDrawSurface4* target = nullptr;
  HRESULT r = screen->device->GetRenderTarget(&target);
  if (r < 0 || !target) return r < 0 ? r : kDxFailed;
  IDirectDraw4* draw = nullptr;
  r = target->GetDDInterface(reinterpret_cast<void**>(&draw));
  target->Release();
  if (r < 0 || !draw) return r < 0 ? r : kDxFailed;
  r = draw->CreateSurface(desc, out, nullptr);
  draw->Release();
  if (r >= 0 && !*out) r = kDxFailed;
  return r;
}

// The texture interface of a surface, or null.
IDirect3DTexture2* TextureOf(IDirectDrawSurface4* surface) {
  IDirect3DTexture2* texture = nullptr;
  if (surface->QueryInterface(&IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture)) < 0) return nullptr;
  return texture;
}

// The next mip level below a surface (one reference), or null.
IDirectDrawSurface4* NextLevel(IDirectDrawSurface4* surface) {
  DDSCAPS2 caps{};
  caps.dwCaps = DDSCAPS_TEXTURE | kDxMipCaps;
  IDirectDrawSurface4* next = nullptr;
  if (surface->GetAttachedSurface(&caps, &next) < 0) return nullptr;
  return next;
}

// The rounded average (a + b + c + d + 2) / 4 of each byte of four texels.
UINT32 AverageTexels(UINT32 a, UINT32 b, UINT32 c, UINT32 d) {
  // The four bytes at once: even and odd bytes in 16-bit lanes.
  constexpr UINT32 kLanes = 0x00FF00FFu, kRound = 0x00020002u;
  const UINT32 even = ((a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + kRound) >> 2 & kLanes;
  const UINT32 odd =
      ((a >> 8 & kLanes) + (b >> 8 & kLanes) + (c >> 8 & kLanes) + (d >> 8 & kLanes) + kRound) >> 2 & kLanes;
  return even | odd << 8;
}

// Four texels of a level below from eight of each of two rows above:
// (a + b + c + d + 2) / 4 per byte from rounding averages of pairs,
// avg(avg(a, b), avg(c, d)), less 1 where both the outer average's halves
// differ in their lowest bit and one of the pairs was odd.
__m128i AverageFour(const UINT8* r0, const UINT8* r1) {
  const __m128 a0 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0)));
  const __m128 a1 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 16)));
  const __m128 c0 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1)));
  const __m128 c1 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 16)));
  const __m128i a = _mm_castps_si128(_mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i b = _mm_castps_si128(_mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i c = _mm_castps_si128(_mm_shuffle_ps(c0, c1, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i d = _mm_castps_si128(_mm_shuffle_ps(c0, c1, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i x = _mm_avg_epu8(a, b), y = _mm_avg_epu8(c, d);
  const __m128i odd = _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
  const __m128i fix = _mm_and_si128(_mm_and_si128(_mm_xor_si128(x, y), odd), _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(x, y), fix);
}

// The processor runs 256-bit integer vector code (AVX2, its registers kept
// by the system): texel rows then go eight texels at a time.
bool WideTexelRows() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide;
}

// Texels of a level below, four at a time, from the 2 x 2 blocks of two
// rows above; the count written (n less its rest of 4).
INT32 AverageRowFour(UINT8* out, const UINT8* r0, const UINT8* r1, INT32 n) {
  INT32 x = 0;
  for (; x + 4 <= n; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), AverageFour(r0 + 8 * x, r1 + 8 * x));
  return x;
}

// Eight texels of a level below from sixteen of each of two rows above (a0
// and a1 the upper row's halves, c0 and c1 the lower's), as AverageFour
// does four: the pair shuffles work within each 128-bit half, so the
// results come as texels 0, 1, 4, 5 | 2, 3, 6, 7 and one permutation of
// 64-bit pairs orders them.
__attribute__((target("avx2"))) inline __m256i AverageEight(__m256i upper0, __m256i upper1, __m256i lower0,
                                                            __m256i lower1) {
  const __m256 a0 = _mm256_castsi256_ps(upper0), a1 = _mm256_castsi256_ps(upper1);
  const __m256 c0 = _mm256_castsi256_ps(lower0), c1 = _mm256_castsi256_ps(lower1);
  const __m256i a = _mm256_castps_si256(_mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i b = _mm256_castps_si256(_mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m256i c = _mm256_castps_si256(_mm256_shuffle_ps(c0, c1, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i d = _mm256_castps_si256(_mm256_shuffle_ps(c0, c1, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m256i h = _mm256_avg_epu8(a, b), v = _mm256_avg_epu8(c, d);
  const __m256i odd = _mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
  const __m256i fix = _mm256_and_si256(_mm256_and_si256(_mm256_xor_si256(h, v), odd), _mm256_set1_epi8(1));
  return _mm256_permute4x64_epi64(_mm256_sub_epi8(_mm256_avg_epu8(h, v), fix), _MM_SHUFFLE(3, 1, 2, 0));
}

__attribute__((target("avx2"))) inline __m256i LoadEight(const UINT8* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline void StoreEight(UINT8* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// AverageRowFour eight texels at a time, the rest four at a time.
__attribute__((target("avx2"))) INT32 AverageRowEight(UINT8* out, const UINT8* r0, const UINT8* r1, INT32 n) {
  INT32 x = 0;
  for (; x + 8 <= n; x += 8)
    StoreEight(out + 4 * x, AverageEight(LoadEight(r0 + 8 * x), LoadEight(r0 + 8 * x + 32),
                                         LoadEight(r1 + 8 * x), LoadEight(r1 + 8 * x + 32)));
  return x + AverageRowFour(out + 4 * x, r0 + 8 * x, r1 + 8 * x, n - x);
}

// Two rows of an opaque map (m0, m1) into the top level (t0, t1) with their
// alpha byte 0 and at once into a row of the level below (out), from the
// texels in hand: sixteen texels a row and eight below at a time, up to n
// below; the count below written (n less its rest of 8).
__attribute__((target("avx2"))) INT32 CopyAndAverageEight(UINT8* t0, UINT8* t1, UINT8* out, const UINT8* m0,
                                                          const UINT8* m1, INT32 n) {
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  INT32 x = 0;
  for (; x + 8 <= n; x += 8) {
    const INT32 at = 8 * x;
    const __m256i a0 = _mm256_and_si256(LoadEight(m0 + at), rgb),
                  a1 = _mm256_and_si256(LoadEight(m0 + at + 32), rgb);
    const __m256i c0 = _mm256_and_si256(LoadEight(m1 + at), rgb),
                  c1 = _mm256_and_si256(LoadEight(m1 + at + 32), rgb);
    StoreEight(t0 + at, a0);
    StoreEight(t0 + at + 32, a1);
    StoreEight(t1 + at, c0);
    StoreEight(t1 + at + 32, c1);
    StoreEight(out + 4 * x, AverageEight(a0, a1, c0, c1));
  }
  return x;
}

// Row y of the locked level below from column x on: each texel the rounded
// average, byte by byte, of the 2 x 2 texels of the level above that it
// covers (the last row or column repeated where the level above has only
// one).
void AverageRow(const DDSURFACEDESC2& above, const DDSURFACEDESC2& below, INT32 y, INT32 x) {
  const auto* from = static_cast<const UINT8*>(above.lpSurface);
  const INT32 aw = static_cast<INT32>(above.dwWidth), ah = static_cast<INT32>(above.dwHeight);
  const INT32 bw = static_cast<INT32>(below.dwWidth);
  const INT32 y0 = std::min(2 * y, ah - 1), y1 = std::min(2 * y + 1, ah - 1);
  const UINT8* r0 = from + static_cast<int64_t>(y0) * above.lPitch;
  const UINT8* r1 = from + static_cast<int64_t>(y1) * above.lPitch;
  UINT8* out = static_cast<UINT8*>(below.lpSurface) + static_cast<int64_t>(y) * below.lPitch;
  // Texels whose 2 x 2 block lies wholly in the level above go in vectors.
  const INT32 whole = std::min(bw, aw / 2);
  if (x < whole) {
    const auto averageRow = WideTexelRows() ? AverageRowEight : AverageRowFour;
    x += averageRow(out + 4 * x, r0 + 8 * x, r1 + 8 * x, whole - x);
  }
  for (; x < bw; ++x) {
    const INT32 x0 = std::min(2 * x, aw - 1) * 4, x1 = std::min(2 * x + 1, aw - 1) * 4;
    DxWriteTexel(out + 4 * x, AverageTexels(DxReadTexel(r0 + x0), DxReadTexel(r0 + x1), DxReadTexel(r1 + x0),
                                            DxReadTexel(r1 + x1)));
  }
}

// Every row of the locked level below from the level above.
void AverageLevel(const DDSURFACEDESC2& above, const DDSURFACEDESC2& below) {
  for (INT32 y = 0; y < static_cast<INT32>(below.dwHeight); ++y) AverageRow(above, below, y, 0);
}

// A row of an opaque map's texels with their alpha byte 0, four at once.
void CopyOpaqueRow(UINT8* to, const UINT8* from, INT32 n) {
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  INT32 x = 0;
  for (; x + 4 <= n; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x),
                     _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x)), rgb));
  for (; x < n; ++x) DxWriteTexel(to + 4 * x, DxReadTexel(from + 4 * x) & 0x00FFFFFFu);
}

// The same eight at once, the rest as above.
__attribute__((target("avx2"))) void CopyOpaqueRowEight(UINT8* to, const UINT8* from, INT32 n) {
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  INT32 x = 0;
  for (; x + 8 <= n; x += 8)
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(to + 4 * x),
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 4 * x)), rgb));
  CopyOpaqueRow(to + 4 * x, from + 4 * x, n - x);
}

// The levels below a locked level (`levels` of them from it down, itself
// included), each from the one above; unlocks and lets go of the given
// level. FALSE when a level could not be had.
BOOL AverageChain(IDirectDrawSurface4* level, DDSURFACEDESC2 above, UINT32 levels) {
  BOOL done = TRUE;
  for (UINT32 i = 1; i < levels; ++i) {
    IDirectDrawSurface4* next = NextLevel(level);
    DDSURFACEDESC2 below{};
    below.dwSize = sizeof below;
    if (!next || next->Lock(nullptr, &below, 0, 0) < 0) {
      if (next) next->Release();
      done = FALSE;
      break;
    }
    AverageLevel(above, below);
    level->Unlock(nullptr);
    level->Release();
    level = next;
    above = below;
  }
  level->Unlock(nullptr);
  level->Release();
  return done;
}

// A row of a map's texels with the plane's bytes as their alpha, four at
// once.
void CopyAlphaRow(UINT8* to, const UINT8* from, const UINT8* plane, INT32 n) {
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF), zero = _mm_setzero_si128();
  INT32 x = 0;
  for (; x + 4 <= n; x += 4) {
    UINT32 four;
    std::memcpy(&four, plane + x, 4);
    const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    const __m128i alpha = _mm_slli_epi32(_mm_unpacklo_epi16(bytes, zero), 24);
    const __m128i colour =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x)), rgb);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), _mm_or_si128(colour, alpha));
  }
  for (; x < n; ++x)
    DxWriteTexel(to + 4 * x, (DxReadTexel(from + 4 * x) & 0x00FFFFFFu) | static_cast<UINT32>(plane[x]) << 24);
}

// Whether a locked description announces a mip chain below it.
bool HasLevels(const DDSURFACEDESC2& desc) {
  return (desc.dwFlags & DDSD_MIPMAPCOUNT) && desc.dwMipMapCount > 1;
}

// The light textures' side for a view side: the smallest power of two not
// below it, at most 256.
INT32 LightSide(REAL viewSide) {
  INT32 side = 1;
  while (side < kDxLightSideLimit && static_cast<REAL>(side) < viewSide) side *= 2;
  return side;
}

// A map whose plane holds heights becomes the height differences the bump
// passes read, once.
void ConvertBumps(rnTexMap* map) {
  if ((map->Flags() & txHasBump) && !(map->Flags() & txBumpConverted) && map->FittingAlphaPlane()) {
    SoftRenderDevice::ConvertBumpMap(nullptr, map);
    map->SetFlags(map->Flags() | txBumpConverted);
  }
}

// Stage 0's filters for the render flags, the first of them set (point,
// bilinear, and with mip levels also trilinear and anisotropic), whatever
// stage a texture is bound to. The render states go first: they set stage
// 0's filters too, which the stage states then refine.
void SetFilters(IDirect3DDevice3* device, UINT32 flags, bool withMipLevels) {
  if (flags & rlFlags_TEXFILTER_POINT) {
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_NEAREST);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  } else if (flags & rlFlags_TEXFILTER_BILINEAR) {
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  } else if (!withMipLevels) {
    return;
  } else if (flags & rlFlags_TEXFILTER_TRILINEAR) {
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEARMIPLINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  } else if (flags & rlFlags_TEXFILTER_ANISOTROPIC) {
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEARMIPLINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_ANISOTROPIC);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_ANISOTROPIC);
    device->SetTextureStageState(0, D3DTSS_MAXANISOTROPY, 4);
  }
}

}  // namespace

INT32 D3DRenderDevice::Log2Capped(UINT32 n) {
  INT32 bit = 0;
  while (bit < 10 && (n >> (bit + 1)) != 0) ++bit;
  return bit;
}

INT32 D3DRenderDevice::TextureSide(INT32 side) {
  INT32 t = 1 << Log2Capped(side > 0 ? static_cast<UINT32>(side) : 0u);
  if (t < side) t *= 2;
  return t;
}

HRESULT D3DRenderDevice::CreateTexture(Dx* self, rnTexMap* map, BOOL dynamic) {
  DDrawScreen* screen = self->screen;
  if (!screen) return 0;
  if (!map || !screen->device) return kDxFailed;
  if (map->Flags() & txConverted) return kDxFailed;
  // Only 32-bit maps are converted; other depths get no texture.
  if (!TexelsOf(map)) return kDxFailed;

  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (WantsMipChain(self->renderFlags) ? kDxMipCaps : 0u);
  desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE | (dynamic ? DDSCAPS2_HINTDYNAMIC : 0u);
  desc.dwHeight = static_cast<UINT32>(TextureSide(map->txHeight));
  desc.dwWidth = static_cast<UINT32>(TextureSide(map->txWidth));
  // A map without a plane (or with one that does not fit it) keeps none of
  // the flags whose content lives there.
  if (!map->FittingAlphaPlane()) map->SetFlags(map->Flags() & static_cast<UINT8>(~kDxPlaneFlags));
  desc.ddpfPixelFormat = self->textureFormats[DxHasAlpha(map) ? 1 : 0];

  IDirectDrawSurface4* surface = nullptr;
  HRESULT r = MakeSurface(screen, &desc, &surface);
  if (r < 0) return r;
  DDSURFACEDESC2 locked{};
  locked.dwSize = sizeof locked;
  if (surface->Lock(nullptr, &locked, 0, 0) < 0) {
    r = kDxFailed;
  } else {
    if (!ConvertTexels(self, map, surface, &locked, dynamic, texel_tables::kLevelNone,
                       texel_tables::kLevelNone))
      r = kDxFailed;
    surface->Unlock(nullptr);
  }
  if (r < 0) {
    surface->Release();
    return r;
  }
  if (!dynamic) {
    DDCOLORKEY key = DxHasAlpha(map) ? kDxAlphaKey : kDxOpaqueKey;
    surface->SetColorKey(DDCKEY_SRCBLT, &key);
  }
  IDirect3DTexture2* texture = TextureOf(surface);
  if (!texture) {
    surface->Release();
    return kDxFailed;
  }
  const INT32 index = RegisterTexture(self, texture, surface, map);
  if (index < 0) {
    texture->Release();
    surface->Release();
    return kDxFailed;
  }
  // A texture made with its mip chain needs no second making when it is
  // bound for trilinear or anisotropic filtering.
  self->textures[index].mipChain = (desc.ddsCaps.dwCaps & DDSCAPS_MIPMAP) ? 1u : 0u;
  map->SetFlags(map->Flags() | txConverted);
  map->txRef = ptr32<void>::FromWord(static_cast<UINT32>(index));
  return r;
}

INT32 D3DRenderDevice::RegisterTexture(Dx* self, IDirect3DTexture2* texture, IDirectDrawSurface4* surface,
                                       rnTexMap* map) {
  if (!self->textures) return -1;
  for (;;) {
    for (INT32 i = 0; i < self->textureCapacity; ++i) {
      D3DTextureEntry& entry = self->textures[i];
      if (entry.inUse) continue;
      entry = D3DTextureEntry{};
      entry.inUse = 1;
      entry.texture = DxHandleOf(texture);
      entry.surface = DxHandleOf(surface);
      entry.map = map;
      entry.alphaLevel = texel_tables::kLevelNone;
      entry.tintLevel = texel_tables::kLevelNone;
      return i;
    }
    // Every entry is in use: the table grows by 32 entries.
    const INT32 capacity = self->textureCapacity + 32;
    const uint64_t bytes = static_cast<uint64_t>(capacity) * sizeof(D3DTextureEntry);
    auto* grown = static_cast<D3DTextureEntry*>(PoolAllocOrNone(self->pool, bytes, kDxTextureTableTag));
    if (!grown) return -1;
    std::memset(static_cast<void*>(grown), 0, bytes);
    std::memcpy(static_cast<void*>(grown), self->textures.get(),
                static_cast<size_t>(self->textureCapacity) * sizeof(D3DTextureEntry));
    FreeComponentBlock(self->textures.get());
    self->textures = grown;
    self->textureCapacity = capacity;
  }
}

BOOL D3DRenderDevice::ConvertTexels(Dx* self, rnTexMap* map, IDirectDrawSurface4* surface,
                                    DDSURFACEDESC2* desc, BOOL dynamic, INT32 alphaLevel, INT32 tintLevel) {
  const UINT8* texels = map ? TexelsOf(map) : nullptr;
  if (!texels || !desc || !desc->lpSurface) return FALSE;
  const INT32 width = std::min(static_cast<INT32>(desc->dwWidth), static_cast<INT32>(map->txWidth));
  const INT32 height = std::min(static_cast<INT32>(desc->dwHeight), static_cast<INT32>(map->txHeight));
  const UINT8* plane = map->FittingAlphaPlane();
  const UINT8 flags = map->Flags();
  const bool grey = plane && (flags & txHasGreyScale);
  const bool withAlpha = plane && (flags & (txHasAlphaComp | txHasAlphaTint));
  const bool mask = self->maskMode != 0;
  auto* out = static_cast<UINT8*>(desc->lPitch > 0 ? desc->lpSurface : nullptr);
  if (!out) return FALSE;
  // Unchanged levels leave the colours as they are: opaque maps and maps
  // with alpha outside mask mode then only take their alpha byte.
  const bool unchanged = alphaLevel == texel_tables::kLevelNone && tintLevel == texel_tables::kLevelNone &&
                         !grey && !(withAlpha && mask);
  UINT8 alpha[256], tint[256];
  if (!unchanged) {
    texel_tables::AlphaTable(alpha, alphaLevel);
    texel_tables::TintTable(tint, tintLevel, dynamic);
  }
  const auto copyOpaque = WideTexelRows() ? CopyOpaqueRowEight : CopyOpaqueRow;
  const INT32 topWidth = static_cast<INT32>(desc->dwWidth), topHeight = static_cast<INT32>(desc->dwHeight);
  bool noLevels = false;

  // An opaque map that fills a texture with levels goes with the second
  // level: each pair of its rows is copied and averaged from the texels in
  // hand, and the levels below follow from the second.
  if (unchanged && !withAlpha && WideTexelRows() && HasLevels(*desc) && width == topWidth &&
      height == topHeight && height >= 2 && height % 2 == 0) {
    IDirectDrawSurface4* second = NextLevel(surface);
    DDSURFACEDESC2 below{};
    below.dwSize = sizeof below;
    if (second && second->Lock(nullptr, &below, 0, 0) >= 0) {
      for (INT32 y = 0; y < static_cast<INT32>(below.dwHeight); ++y) {
        const UINT8* m0 = texels + static_cast<int64_t>(2 * y) * map->txRowBytes;
        const UINT8* m1 = m0 + map->txRowBytes;
        UINT8* t0 = out + static_cast<int64_t>(2 * y) * desc->lPitch;
        UINT8* t1 = t0 + desc->lPitch;
        UINT8* row = static_cast<UINT8*>(below.lpSurface) + static_cast<int64_t>(y) * below.lPitch;
        const INT32 done =
            CopyAndAverageEight(t0, t1, row, m0, m1, std::min<INT32>(below.dwWidth, width / 2));
        copyOpaque(t0 + 8 * done, m0 + 8 * done, width - 2 * done);
        copyOpaque(t1 + 8 * done, m1 + 8 * done, width - 2 * done);
        AverageRow(*desc, below, y, done);
      }
      return AverageChain(second, below, desc->dwMipMapCount - 1);
    }
    // Without its second level the texture keeps its top level alone.
    if (second) second->Release();
    noLevels = true;
  }

  // The colour channels of a texel through the tint table.
  auto tinted = [&tint](UINT32 t) {
    return static_cast<UINT32>(tint[t >> 16 & 0xFF]) << 16 | static_cast<UINT32>(tint[t >> 8 & 0xFF]) << 8 |
           tint[t & 0xFF];
  };
  for (INT32 y = 0; y < height; ++y) {
    const UINT8* row = texels + static_cast<int64_t>(y) * map->txRowBytes;
    const UINT8* planeRow = plane ? plane + static_cast<int64_t>(y) * map->txWidth : nullptr;
    UINT8* to = out + static_cast<int64_t>(y) * desc->lPitch;
    if (unchanged && !withAlpha) {
      copyOpaque(to, row, width);
    } else if (unchanged) {
      CopyAlphaRow(to, row, planeRow, width);
    } else if (grey) {
      // The plane's grey value in each colour channel.
      for (INT32 x = 0; x < width; ++x) DxWriteTexel(to + 4 * x, tint[planeRow[x]] * 0x010101u);
    } else if (withAlpha && mask) {
      // Texels without colour become the masked texel.
      for (INT32 x = 0; x < width; ++x) {
        const UINT32 t = DxReadTexel(row + 4 * x);
        DxWriteTexel(to + 4 * x, (t & kDxMaskColorBits) == 0
                                     ? kDxMaskedTexel
                                     : static_cast<UINT32>(alpha[planeRow[x]]) << 24 | tinted(t));
      }
    } else if (withAlpha) {
      for (INT32 x = 0; x < width; ++x)
        DxWriteTexel(to + 4 * x,
                     static_cast<UINT32>(alpha[planeRow[x]]) << 24 | tinted(DxReadTexel(row + 4 * x)));
    } else {
      for (INT32 x = 0; x < width; ++x) DxWriteTexel(to + 4 * x, tinted(DxReadTexel(row + 4 * x)));
    }
  }
  if (!HasLevels(*desc)) return TRUE;
  if (noLevels) return FALSE;

  // The mip chain: each level the rounded 2 x 2 average of the one above.
  IDirectDrawSurface4* next = NextLevel(surface);
  DDSURFACEDESC2 below{};
  below.dwSize = sizeof below;
  if (!next || next->Lock(nullptr, &below, 0, 0) < 0) {
    if (next) next->Release();
    return FALSE;
  }
  AverageLevel(*desc, below);
  return AverageChain(next, below, desc->dwMipMapCount - 1);
}

HRESULT D3DRenderDevice::BindTexture(Dx* self, rnTexMap* map, BOOL dynamic, BOOL alphaWanted, BOOL tintWanted,
                                     UINT32 stage) {
  DDrawScreen* screen = self->screen;
  if (!screen || !screen->device) return 0;
  IDirect3DDevice3* device = screen->device;
  if (!map || !self->textures) return kDxFailed;
  if (map->Flags() & txConverted) {
    const INT32 index = IndexOf(map);
    const bool inTable = index >= 2 && index < self->textureCapacity;
    const D3DTextureEntry* entry = inTable ? &self->textures[index] : nullptr;
    if (entry && entry->inUse && entry->map.get() != map) {
      // Another map took the entry after this one was unbound: this map
      // gets a texture of its own.
      map->SetFlags(map->Flags() & ~txConverted);
    } else if (!entry || !entry->inUse || !entry->surface) {
      // The texture went (UnBindMap): made again on the next bind.
      map->SetFlags(map->Flags() & ~txConverted);
      return kDxFailed;
    }
  }
  if (!(map->Flags() & txConverted)) {
    const HRESULT made = CreateTexture(self, map, dynamic);
    if (!(map->Flags() & txConverted)) return made < 0 ? made : kDxFailed;
  }
  INT32 index = IndexOf(map);
  // Filtering across levels needs the chain a texture made without one
  // lacks: it is made again, once, before its levels are looked at.
  if (WantsMipChain(self->renderFlags) && !self->textures[index].mipChain) {
    ReleaseMapEntry(self, index, nullptr);
    if (!(map->Flags() & txConverted) && CreateTexture(self, map, dynamic) >= 0 &&
        (map->Flags() & txConverted))
      self->textures[IndexOf(map)].mipChain = 1;
    index = IndexOf(map);
    if (!(map->Flags() & txConverted) || !EntryOf(self, map)) return kDxFailed;
  }

  D3DTextureEntry& entry = self->textures[index];
  const INT32 c = self->lineColor.alpha;
  const INT32 alphaLevel = alphaWanted ? c : texel_tables::kLevelNone;
  const INT32 tintLevel = tintWanted ? c : texel_tables::kLevelNone;
  if ((map->Flags() & txUpdate) || entry.alphaLevel != alphaLevel || entry.tintLevel != tintLevel) {
    IDirectDrawSurface4* surface = DxObjectOf<IDirectDrawSurface4>(entry.surface);
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof locked;
    if (surface && surface->Lock(nullptr, &locked, 0, 0) >= 0) {
      ConvertTexels(self, map, surface, &locked, dynamic, alphaLevel, tintLevel);
      surface->Unlock(nullptr);
      entry.alphaLevel = static_cast<UINT8>(alphaLevel);
      entry.tintLevel = static_cast<UINT8>(tintLevel);
    }
  }

  SetFilters(device, self->renderFlags, true);
  return device->SetTexture(stage, EntryTexture(self, index));
}

HRESULT D3DRenderDevice::BindLightTexture(Dx* self, BOOL alpha, UINT32 stage) {
  DDrawScreen* screen = self->screen;
  if (!screen || !screen->device) return kDxFailed;
  IDirect3DDevice3* device = screen->device;
  SetFilters(device, self->renderFlags, false);
  IDirect3DTexture2* texture = EntryTexture(self, alpha ? kDxAlphaLight : kDxOpaqueLight);
  if (!texture) return kDxFailed;
  return device->SetTexture(stage, texture);
}

HRESULT D3DRenderDevice::CreateLightTexture(Dx* self, rnTexMap* map, BOOL alpha) {
  DDrawScreen* screen = self->screen;
  const INT32 index = alpha ? kDxAlphaLight : kDxOpaqueLight;
  if (!screen || !screen->device || !self->textures || !map || !(map->Flags() & txConverted) ||
      self->textures[index].texture)
    return kDxFailed;
  ConvertBumps(map);
  const INT32 width = LightSide(self->bottom), height = LightSide(self->right);
  if (!self->lightBuffer) {
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2u;
    self->lightBuffer = static_cast<UINT16*>(PoolAllocOrNone(self->pool, bytes, 0));
    if (!self->lightBuffer) return kDxFailed;
    self->lightTextureSize[0] = width;
    self->lightTextureSize[1] = height;
  }
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_HINTDYNAMIC;
  desc.dwWidth = static_cast<UINT32>(width);
  desc.dwHeight = static_cast<UINT32>(height);
  desc.ddpfPixelFormat = self->textureFormats[alpha ? 1 : 0];
  IDirectDrawSurface4* surface = nullptr;
  const HRESULT r = MakeSurface(screen, &desc, &surface);
  if (r < 0) return r;
  DDCOLORKEY key = kDxLightKey;
  surface->SetColorKey(DDCKEY_SRCBLT, &key);
  IDirect3DTexture2* texture = TextureOf(surface);
  if (!texture) {
    surface->Release();
    return kDxFailed;
  }
  D3DTextureEntry& entry = self->textures[index];
  entry.texture = DxHandleOf(texture);
  entry.surface = DxHandleOf(surface);
  entry.inUse = 1;
  return r;
}

HRESULT D3DRenderDevice::UploadLitMap(Dx* self, rnTexMap* map, const mdMaterialAttrs* attrs) {
  D3DTextureEntry* entry = map && attrs && (map->Flags() & txConverted) ? EntryOf(self, map) : nullptr;
  IDirectDrawSurface4* surface = entry ? DxObjectOf<IDirectDrawSurface4>(entry->surface) : nullptr;
  const INT32 bytesPerTexel = map ? map->txDepth / 8 : 0;
  if (!surface || (bytesPerTexel != 1 && bytesPerTexel != 2 && bytesPerTexel != 4) ||
      !map->PixelRowsFit(bytesPerTexel))
    return kDxFailed;
  const auto* shades = static_cast<const UINT8*>(rnTexMap::GetDataPtr(map));
  if (!shades) return kDxFailed;
  // The ramp colour of the shade value at top-level texel (x, y); black
  // outside the map.
  const INT32 mapWidth = map->txWidth, mapHeight = map->txHeight;
  auto colour = [&](INT32 x, INT32 y) -> UINT32 {
    if (x >= mapWidth || y >= mapHeight) return 0;
    const ctIndexColor& c =
        attrs->ramp[shades[static_cast<int64_t>(y) * map->txRowBytes + x * bytesPerTexel]];
    return static_cast<UINT32>(c.red) << 16 | static_cast<UINT32>(c.green) << 8 | c.blue;
  };
  DDSURFACEDESC2 top{};
  top.dwSize = sizeof top;
  if (surface->Lock(nullptr, &top, DDLOCK_WRITEONLY, 0) < 0) return kDxFailed;
  const INT32 width = std::min(static_cast<INT32>(top.dwWidth), mapWidth);
  const INT32 height = std::min(static_cast<INT32>(top.dwHeight), mapHeight);
  for (INT32 y = 0; y < height; ++y) {
    auto* row = static_cast<UINT8*>(top.lpSurface) + static_cast<int64_t>(y) * top.lPitch;
    for (INT32 x = 0; x < width; ++x) DxWriteTexel(row + 4 * x, colour(x, y));
  }
  surface->Unlock(nullptr);
  if (!HasLevels(top)) return S_OK;

  // Level i: each texel the average of the 2^i x 2^i top-level colours it
  // covers, channel by channel.
  const INT32 topWidth = static_cast<INT32>(top.dwWidth), topHeight = static_cast<INT32>(top.dwHeight);
  IDirectDrawSurface4* level = surface;
  level->AddRef();
  HRESULT r = S_OK;
  for (UINT32 i = 1; i < top.dwMipMapCount && i < 16; ++i) {
    IDirectDrawSurface4* next = NextLevel(level);
    level->Release();
    level = next;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    if (!level || level->Lock(nullptr, &d, DDLOCK_WRITEONLY, 0) < 0) {
      r = kDxFailed;
      break;
    }
    const INT32 block = 1 << i;
    for (INT32 y = 0; y < static_cast<INT32>(d.dwHeight); ++y) {
      auto* row = static_cast<UINT8*>(d.lpSurface) + static_cast<int64_t>(y) * d.lPitch;
      for (INT32 x = 0; x < static_cast<INT32>(d.dwWidth); ++x) {
        UINT32 red = 0, green = 0, blue = 0;
        for (INT32 v = y * block; v < std::min((y + 1) * block, topHeight); ++v)
          for (INT32 u = x * block; u < std::min((x + 1) * block, topWidth); ++u) {
            const UINT32 c = colour(u, v);
            red += c >> 16 & 0xFF;
            green += c >> 8 & 0xFF;
            blue += c & 0xFF;
          }
        const UINT32 s = 2 * i;
        DxWriteTexel(row + 4 * x, (red >> s) << 16 | (green >> s) << 8 | (blue >> s));
      }
    }
    level->Unlock(nullptr);
  }
  if (level) level->Release();
  return r;
}

void D3DRenderDevice::ReleaseEntry(Dx* self, INT32 index) {
  if (!self->textures || index < 0 || index >= self->textureCapacity) return;
  D3DTextureEntry& entry = self->textures[index];
  if (!entry.inUse) return;
  DxRelease<IDirectDrawSurface4>(entry.surface);
  DxRelease<IDirect3DTexture2>(entry.texture);
  entry.inUse = 0;
}

void D3DRenderDevice::ReleaseMapEntry(Dx* self, INT32 index, Pool* pool) {
  if (!self->textures || index < 0 || index >= self->textureCapacity) return;
  D3DTextureEntry& entry = self->textures[index];
  rnTexMap* map = entry.map;
  if (!entry.inUse || !LiveTexMap(PoolOf(self), map)) return;
  if (pool && PoolOf(map) != pool) return;
  entry.inUse = 0;
  DxRelease<IDirectDrawSurface4>(entry.surface);
  DxRelease<IDirect3DTexture2>(entry.texture);
  // A live block at the map's address may be a new map in a freed one's
  // place: only a map whose reference names this entry is changed.
  if ((map->Flags() & txConverted) && IndexOf(map) == index) {
    map->txRef = nullptr;
    map->SetFlags(map->Flags() & ~txConverted);
  }
}

IDirect3DTexture2* D3DRenderDevice::EntryTexture(const Dx* self, INT32 index) {
  if (!self->textures || index < 0 || index >= self->textureCapacity) return nullptr;
  const D3DTextureEntry& entry = self->textures[index];
  return entry.inUse ? DxObjectOf<IDirect3DTexture2>(entry.texture) : nullptr;
}

IDirectDrawSurface4* D3DRenderDevice::EntrySurface(const Dx* self, INT32 index) {
  if (!self->textures || index < 0 || index >= self->textureCapacity) return nullptr;
  const D3DTextureEntry& entry = self->textures[index];
  return entry.inUse ? DxObjectOf<IDirectDrawSurface4>(entry.surface) : nullptr;
}

void D3DRenderDevice::BindMap(rnRender* render, void* mapH) {
  auto* map = static_cast<rnTexMap*>(mapH);
  if (!LiveTexMap(PoolOf(Of(render)), map)) return;
  // A map with no texture yet takes its plane from its texels' high bytes
  // when it has none; txConverted names this device's texture, so the
  // flag the taking sets goes again.
  if (!(map->Flags() & txConverted)) {
    TakeAlphaPlane(map);
    map->SetFlags(map->Flags() & ~txConverted);
  }
  ConvertBumps(map);
}

void D3DRenderDevice::UnBindMap(rnRender* render, void* mapH) {
  Dx* self = Of(render);
  auto* map = static_cast<rnTexMap*>(mapH);
  if (!LiveTexMap(PoolOf(self), map) || !(map->Flags() & txConverted)) return;
  // Only the map's own entry: one another map took since is left alone.
  if (EntryOf(self, map)) ReleaseEntry(self, IndexOf(map));
}

void D3DRenderDevice::UnLoadMaps(rnRender* render, Pool* pool) {
  Dx* self = Of(render);
  for (INT32 i = 2; i < self->textureCapacity; ++i) ReleaseMapEntry(self, i, pool);
}

void D3DRenderDevice::SetBumpScale(rnRender* render, REAL scale) {
  Dx* self = Of(render);
  if (scale == self->bumpScale) return;
  self->bumpScale = scale;
  BuildBumpTable(&self->bumpOffsets[0][0][0], scale);
}

void D3DRenderDevice::LightUpdateMap(rnRender* render, void* mapH, const mdMaterialAttrs* attrs,
                                     const REAL* pos) {
  Dx* self = Of(render);
  auto* map = static_cast<rnTexMap*>(mapH);
  rnLightList* list = self->lightList;
  if (!list || !attrs || !pos || !LiveTexMap(PoolOf(self), map)) return;
  ShadeSphereMap(list, map, attrs, pos, FALSE);
  // The ramp's colours go into the map's texture. A map without one (its
  // first frame, or after its texture went) takes it now: made at its first
  // bind instead, the texture would hold the shade values as colours.
  if ((map->Flags() & txConverted) && !EntryOf(self, map)) map->SetFlags(map->Flags() & ~txConverted);
  if (!(map->Flags() & txConverted)) CreateTexture(self, map, TRUE);
  UploadLitMap(self, map, attrs);
}
