// The render device's light list and the shading of sphere-map light maps.
// Every texel's normal comes from a direction table made once per list and
// every light's specular power from a 256-entry table, so the texel loop
// only takes dot products, adds and clamps. This file is compiled without
// contraction into fused multiply-adds: the maps are byte-exact results of
// single-precision arithmetic in the written order.
#include "core/texture/rnLightList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/render/mdLightAttributes.h"
#include "core/texture/rnTexMap.h"

namespace {

// SphereMapCoords: (c, k) by mode.
constexpr REAL kCoordsC0 = 1.125f, kCoordsK0 = 0.44444445f;
constexpr REAL kCoordsC1 = 1.25f, kCoordsK1 = 0.4f;
// SphereMapDirection: (k, c) by mode. Not the exact inverse of the above.
constexpr REAL kDirK0 = 2.1f, kDirC0 = 1.05f;
constexpr REAL kDirK1 = 2.5f, kDirC1 = 1.25f;
// Below this a falloff distance, a diffuse or a specular factor counts as 0.
constexpr REAL kLightEpsilon = 0.00001f;

// A float truncated towards 0 into an INT32, saturating at the range's ends;
// NaN gives 0.
INT32 LightListTrunc(REAL f) {
  if (!(f == f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<INT32>(f);
}

UINT8 LightListClampByte(int64_t v) { return static_cast<UINT8>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The depths the shading handles: 8, 16 and 32 bits per texel.
bool LightListDepthShaded(const rnTexMap* map) {
  return map->txDepth == 8 || map->txDepth == 16 || map->txDepth == 32;
}

void LightListFreeBlock(void* block) {
  if (block) PoolOf(block)->vtbl->ReleaseBlock(PoolOf(block), block);
}

// Every byte of the map's pixel memory becomes ka x 255, clamped to 0..255.
void FillSphereMapAmbient(rnTexMap* map, UINT8* pixels, REAL ka) {
  const UINT8 level = LightListClampByte(LightListTrunc(ka * 255.0f));
  std::memset(pixels, level, static_cast<size_t>(map->txHeight) * static_cast<UINT16>(map->txRowBytes));
}

// One light as the texel loop applies it: its direction towards the shaded
// point, the half vector, the scaled diffuse factor and the highlight table.
struct SphereMapLight {
  REAL dir[3];
  REAL half[3];
  REAL kd;
  INT32 highlight[256];
};

// Prepares one light; false when it adds nothing (a diffuse or specular
// factor of 0).
bool PrepareSphereMapLight(const rnLightRecord* light, REAL kd, REAL ks, REAL roughness, const REAL pos[3],
                           SphereMapLight* out) {
  // The direction from the light towards pos; a light nearer than 1 unit
  // shines along its own direction.
  const REAL l[3] = {light->pos[0] - pos[0], light->pos[1] - pos[1], light->pos[2] - pos[2]};
  const REAL d = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  REAL* dir = out->dir;
  if (d > 1.0f) {
    const REAL s = -1.0f / d;
    dir[0] = l[0] * s;
    dir[1] = l[1] * s;
    dir[2] = l[2] * s;
  } else {
    dir[0] = light->dir[0];
    dir[1] = light->dir[1];
    dir[2] = light->dir[2];
  }

  if (light->flags & rnlFalloff) {
    REAL f = d;
    if (light->flags & rnlFalloffBeyond) f = f - light->noFalloff;
    if (f > kLightEpsilon) {
      REAL a = f * light->falloff;
      if (a > 1.0f) a = 1.0f;
      kd = kd * (1.0f - a);
      ks = ks * (1.0f - a);
    }
  }
  const REAL kdScaled = kd * 255.0f * light->brightness;
  const REAL ksScaled = ks * 255.0f * light->brightness;
  out->kd = kdScaled;

  // Highlight by 256 × H·n; 32-bit entries, so a bright light saturates
  // instead of wrapping.
  for (INT32 i = 0; i < 256; ++i)
    out->highlight[i] = LightListTrunc(std::pow(static_cast<REAL>(i) / 256.0f, roughness) * ksScaled);

  // The half vector between the light and the viewer (0, 0, 1).
  REAL* h = out->half;
  h[0] = dir[0];
  h[1] = dir[1];
  h[2] = dir[2] + 1.0f;
  const REAL hs = 1.0f / std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
  h[0] = h[0] * hs;
  h[1] = h[1] * hs;
  h[2] = h[2] * hs;

  return !(kdScaled <= kLightEpsilon || ksScaled <= kLightEpsilon);
}

// One light's brightness added to the index byte of each of count texels
// (bytesPerTexel apart), texel k taking the direction dirs[3 k].
void ShadeSphereMapRow(const SphereMapLight& light, const REAL* dirs, INT32 count, UINT8* texel,
                       INT32 bytesPerTexel) {
  const REAL* dir = light.dir;
  const REAL* h = light.half;
  for (INT32 u = 0; u < count; ++u, texel += bytesPerTexel) {
    const REAL* n = dirs + 3 * u;
    int64_t value = *texel;
    const REAL dn = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
    if (dn > 0.0f) value += LightListTrunc(dn * light.kd);
    const REAL hn = h[0] * n[0] + h[1] * n[1] + h[2] * n[2];
    if (hn > 0.0f) {
      const INT32 i = LightListTrunc(256.0f * hn);
      value += light.highlight[i < 255 ? i : 255];
    }
    *texel = LightListClampByte(value);
  }
}

// The lights added to every texel of a width x height map. Texel (u, v)
// takes the direction of its own sphere coordinate, SphereMapDirection(u /
// width, v / height), the coordinate at which the fillers begin to read it:
// of a 128 x 128 map the table's entry v x 128 + u. A size that divides 128
// reads the same directions from the table (entry (v x 128 / height) x 128
// + u x 128 / width); any other size has each row's directions made once
// for all the lights.
void ShadeSphereMapLights(const std::vector<SphereMapLight>& lights, const REAL* table, rnTexMap* map,
                          UINT8* pixels) {
  const INT32 bytesPerTexel = map->txDepth / 8;
  const INT32 width = map->txWidth, height = map->txHeight, rowBytes = static_cast<UINT16>(map->txRowBytes);
  if (lights.empty() || width <= 0 || height <= 0) return;
  const bool fromTable = kSphereMapSide % width == 0 && kSphereMapSide % height == 0;
  const INT32 columnStep = fromTable ? kSphereMapSide / width : 1;
  std::vector<REAL> rowDirs(3 * static_cast<size_t>(width));
  for (INT32 v = 0; v < height; ++v) {
    if (fromTable) {
      const REAL* tableRow = table + 3 * kSphereMapSide * (v * (kSphereMapSide / height));
      for (INT32 u = 0; u < width; ++u) std::copy_n(tableRow + 3 * columnStep * u, 3, rowDirs.data() + 3 * u);
    } else {
      const REAL t = static_cast<REAL>(v) / static_cast<REAL>(height);
      for (INT32 u = 0; u < width; ++u)
        SphereMapDirection(static_cast<REAL>(u) / static_cast<REAL>(width), t, rowDirs.data() + 3 * u, FALSE);
    }
    UINT8* row = pixels + static_cast<size_t>(v) * rowBytes;
    for (const SphereMapLight& light : lights)
      ShadeSphereMapRow(light, rowDirs.data(), width, row, bytesPerTexel);
  }
}

// The index in each texel's first byte becomes the ramp's colour: B, G, R
// of a 32-bit texel (its fourth byte kept), a 5-5-5 colour of a 16-bit one.
void ApplySphereMapRamp(rnTexMap* map, UINT8* pixels, const ctIndexColor* ramp) {
  const INT32 width = map->txWidth, height = map->txHeight, rowBytes = static_cast<UINT16>(map->txRowBytes);
  for (INT32 v = 0; v < height; ++v) {
    UINT8* row = pixels + static_cast<size_t>(v) * rowBytes;
    if (map->txDepth == 32) {
      for (INT32 u = 0; u < width; ++u) {
        UINT8* texel = row + 4 * u;
        const ctIndexColor& c = ramp[texel[0]];
        texel[0] = c.blue;
        texel[1] = c.green;
        texel[2] = c.red;
      }
    } else if (map->txDepth == 16) {
      for (INT32 u = 0; u < width; ++u) {
        UINT8* texel = row + 2 * u;
        const ctIndexColor& c = ramp[texel[0]];
        const UINT16 color = static_cast<UINT16>((c.red >> 3) << 10 | (c.green >> 3) << 5 | (c.blue >> 3));
        std::memcpy(texel, &color, sizeof color);
      }
    }
  }
}

}  // namespace

rnLightRecord LightRecordOf(const mdLightAttributes* attrs, const fxMat4* mat, BOOL pixelShading) {
  rnLightRecord r{};
  const bool pixel = pixelShading != FALSE;
  if (attrs->shadeNormals) r.flags |= rnlShadeNormals;
  if (attrs->shadeFalloff) r.flags |= pixel ? rnlFalloff2 : rnlFalloff;
  if (attrs->shadeSpotlight) r.flags |= pixel ? rnlSpot2 : rnlSpot;
  const bool level = attrs->shadeFalloff && attrs->noFalloffDist > kLightEpsilon;
  if (level) r.flags |= pixel ? rnlFalloffBeyond2 : rnlFalloffBeyond;
  const REAL* m = &mat->mXX;
  const REAL s = 72.0f * std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  const REAL n = s * attrs->noFalloffDist;
  REAL range = s * attrs->falloffDist;
  if (level) range -= n;
  constexpr REAL kDegrees = 3.14159265358979f / 180.0f;
  r.brightness = attrs->brightness;
  r.falloff = 1.0f / range;
  r.noFalloff = n;
  r.spotCos = std::sin((90.0f - std::fabs(attrs->SpotAngle) / 2.0f) * kDegrees);
  r.spotSin = std::sin(std::fabs(attrs->SpotFalloffAngle) * kDegrees);
  r.spotInvSin = 1.0f / r.spotSin;
  const REAL dir[3] = {m[6], m[7], m[8]};
  const REAL len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  for (INT32 i = 0; i < 3; ++i) {
    r.dir[i] = len > 0.0f ? dir[i] / len : 0.0f;
    r.pos[i] = m[9 + i];
  }
  return r;
}

rnLightList* NewLightList(Pool* pool) {
  spInstance* host = HostOfPool(pool);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* arrays = classes ? classes->Ops()->FindClassByName(classes, "uArray") : nullptr;
  // Only an array class's descriptor has NewArray in its table.
  if (!arrays || !(arrays->flags & spfVariable)) return nullptr;
  auto* list = static_cast<rnLightList*>(AllocOrRaise(pool, sizeof(rnLightList), kLightListTag));
  if (!list) return nullptr;
  std::memset(static_cast<void*>(list), 0, sizeof(rnLightList));
  uArray* lights = nullptr;
  exTRY {
    lights = NewArray(arrays, pool, kLightListRoom, sizeof(rnLightRecord), 0);
    exPopTry(FALSE);
  }
  exCATCH {
    LightListFreeBlock(list);
    exRethrow();
    return nullptr;
  }
  exEND
  if (!lights) {
    LightListFreeBlock(list);
    return nullptr;
  }
  list->lights = lights;
  return list;
}

void FreeLightList(rnLightList* list) {
  if (!list) return;
  if (uArray* lights = list->lights) lights->vtbl->Release(lights);
  LightListFreeBlock(list->dirs.get());
  LightListFreeBlock(list);
}

void ClearLightList(rnLightList* list) {
  if (!list) return;
  list->countTaken = FALSE;
  list->takenCount = 0;
  if (uArray* lights = list->lights) lights->Ops()->Clear(lights);
}

void ShadeSphereMap(rnLightList* list, rnTexMap* map, const mdMaterialAttrs* attrs, const REAL pos[3],
                    BOOL convert) {
  if (!list || !attrs) return;
  if (!list->dirs) {
    auto* table = static_cast<REAL*>(AllocOrRaise(PoolOf(list), kSphereMapDirBytes, kLightDirTag));
    if (!table) return;
    REAL* entry = table;
    for (INT32 v = 0; v < kSphereMapSide; ++v)
      for (INT32 u = 0; u < kSphereMapSide; ++u, entry += 3)
        SphereMapDirection(static_cast<REAL>(u) / kSphereMapSide, static_cast<REAL>(v) / kSphereMapSide,
                           entry, FALSE);
    list->dirs = table;
  }
  uArray* lights = list->lights;
  if (!list->countTaken) {
    list->countTaken = TRUE;
    list->takenCount = lights ? lights->GetNumElements() : 0;
  }

  if (!map || !LightListDepthShaded(map) || !map->PixelRowsFit(map->txDepth / 8)) return;
  auto* pixels = static_cast<UINT8*>(rnTexMap::GetDataPtr(map));
  if (!pixels) return;
  const mdMaterialAttrs* a = attrs;

  FillSphereMapAmbient(map, pixels, a->ka);
  // Records the array no longer holds (emptied other than by a clear) are
  // not read.
  const INT32 count = lights ? std::min(list->takenCount, lights->GetNumElements()) : 0;
  std::vector<SphereMapLight> prepared;
  prepared.reserve(static_cast<size_t>(std::max(count, 0)));
  for (INT32 i = 0; i < count; ++i) {
    const auto* light = static_cast<const rnLightRecord*>(lights->Ops()->GetElemPtr(lights, i));
    SphereMapLight made;
    if (PrepareSphereMapLight(light, a->kd, a->ks, a->roughness, pos, &made)) prepared.push_back(made);
  }
  ShadeSphereMapLights(prepared, list->dirs, map, pixels);
  if (convert) ApplySphereMapRamp(map, pixels, a->ramp);
}

void SphereMapCoords(const REAL dir[3], REAL out[2], BOOL mode) {
  const REAL c = mode ? kCoordsC1 : kCoordsC0;
  const REAL k = mode ? kCoordsK1 : kCoordsK0;
  out[0] = (c - dir[0]) * k;
  out[1] = (dir[1] + c) * k;
}

void SphereMapDirection(REAL u, REAL v, REAL out[3], BOOL mode) {
  const REAL k = mode ? kDirK1 : kDirK0;
  const REAL c = mode ? kDirC1 : kDirC0;
  const REAL x = -(u * k - c);
  const REAL y = v * k - c;
  const REAL r = 1.0f - x * x - y * y;
  out[0] = x;
  out[1] = y;
  out[2] = r > 0.0f ? std::sqrt(r) : 0.0f;
}
