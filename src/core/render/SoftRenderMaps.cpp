// The software device's texture binding: before a map is drawn its side
// plane (one byte a texel: alpha, grey, height or a shade-tile selector) is
// taken from the texels' top bytes, a height plane becomes packed bump
// normals, and for filtered drawing a chain of box-filtered smaller levels
// is built in a texture node of the device's own list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/math/fxRoutines.h"
#include "core/render/SoftRenderMesh.h"
#include "core/texture/rnTexMap.h"

namespace {

Pool* DevicePool(SoftRenderDevice* self) { return PoolOf(self); }

// Side planes are made in the map's own pool, so that they go with the map
// when its pool is unloaded (the device's pool would keep them for good).
Pool* PlanePool(rnTexMap* map) { return PoolOf(map); }

// Gives back the map's reference to a side plane (planes are shared by
// copies of a map, each holding a reference).
void ReleasePlane(void* plane) {
  if (!plane) return;
  Pool* owner = PoolOf(plane);
  owner->vtbl->ReleaseBlock(owner, plane);
}

// Whether the device can read the map's texels as 32-bit rows.
bool Texels32(rnTexMap* map) {
  return map->txType == txRGB && map->txDepth == 32 && map->txWidth > 0 && map->txHeight > 0 &&
         rnTexMap::GetDataPtr(map) && map->PixelRowsFit(4);
}

const UINT32* TexelRow(rnTexMap* map, INT32 y) {
  return reinterpret_cast<const UINT32*>(static_cast<const UINT8*>(rnTexMap::GetDataPtr(map)) +
                                         static_cast<int64_t>(y) * static_cast<UINT16>(map->txRowBytes));
}

// Whether the map's side plane holds width x height bytes.
bool PlaneFits(rnTexMap* map) {
  const UINT8* plane = map->txAlphaRef;
  return plane && InHeapSegments(plane) &&
         int64_t{BlockHeader(plane)->size} >= int64_t{map->txWidth} * map->txHeight;
}

// The average of two texels, byte by byte, each halved first.
inline UINT32 HalfPair(UINT32 a, UINT32 b) {
  return ((((a >> 1) & 0x7F7F7F7Fu) + ((b >> 1) & 0x7F7F7F7Fu)) >> 1) & 0x7F7F7F7Fu;
}

}  // namespace

uint64_t TexNodeLevelBytes(INT32 width, INT32 height) {
  if (width < 2 || height < 2) return 0;
  // The first level is the largest and lies highest: it ends at word
  // w x h / 2 + w x h.
  const uint64_t w = static_cast<uint64_t>(width / 2), h = static_cast<uint64_t>(height / 2);
  return 4u * (w * h / 2u + w * h);
}

BOOL SoftLiveMap(SoftRenderDevice* self, const void* map) { return LiveTexMap(DevicePool(self), map); }

rnTexNode* SoftMapNode(SoftRenderDevice* self, rnTexMap* map) {
  void* ref = map ? map->txRef.get() : nullptr;
  if (!ref) return nullptr;
  for (rnTexNode* node = static_cast<rnTexNode*>(self->textureList.get()); node; node = node->next)
    if (node == ref) return node->map.get() == map ? node : nullptr;
  return nullptr;
}

void SoftRenderDevice::ExtractSidePlane(SoftRenderDevice*, rnTexMap* map) {
  if (!Texels32(map)) return;
  const INT32 width = map->txWidth, height = map->txHeight;
  auto* plane = static_cast<UINT8*>(
      PoolAllocOrNone(PlanePool(map), uint64_t(width) * uint64_t(height), kTexAlphaPlaneTag));
  if (!plane) return;
  for (INT32 y = 0; y < height; ++y) {
    const UINT32* row = TexelRow(map, y);
    UINT8* out = plane + static_cast<int64_t>(y) * width;
    for (INT32 x = 0; x < width; ++x) out[x] = static_cast<UINT8>(row[x] >> 24);
  }
  void* old = map->txAlphaRef.get();
  map->txAlphaRef = plane;
  ReleasePlane(old);
}

void SoftRenderDevice::ConvertBumpMap(SoftRenderDevice*, rnTexMap* map) {
  if (!PlaneFits(map)) return;
  const INT32 width = map->txWidth, height = map->txHeight;
  if (width <= 0 || height <= 0) return;
  auto* plane = static_cast<UINT8*>(
      PoolAllocOrNone(PlanePool(map), uint64_t(width) * uint64_t(height), kTexAlphaPlaneTag));
  if (!plane) return;
  const UINT8* heights = map->txAlphaRef;
  for (INT32 y = 0; y < height; ++y) {
    const UINT8* row = heights + static_cast<int64_t>(y) * width;
    for (INT32 x = 0; x < width; ++x) {
      const INT32 h = row[x];
      const REAL dx = static_cast<REAL>(h - row[x + 1 < width ? x + 1 : 0]);
      // The last row looks up; a map of one row has no slope along t.
      REAL dy = 0.0f;
      if (y + 1 < height)
        dy = static_cast<REAL>(row[x + width] - h);
      else if (y > 0)
        dy = static_cast<REAL>(h - row[x - width]);
      // U = (0, 64, dx), V = (64, 0, dy): N = U x V.
      REAL n[3] = {64.0f * dy, dx * 64.0f, -4096.0f};
      const REAL len = fxRoutines.magnitude(n);
      n[0] = std::clamp(n[0] / len, -0.5f, 0.5f);
      n[1] = std::clamp(n[1] / len, -0.5f, 0.5f);
      const INT32 bx = static_cast<INT32>((n[0] + 0.5f) * 15.0f);
      const INT32 by = static_cast<INT32>((n[1] + 0.5f) * 15.0f);
      plane[static_cast<int64_t>(y) * width + x] = static_cast<UINT8>(by * 16 + bx);
    }
  }
  void* old = map->txAlphaRef.get();
  map->txAlphaRef = plane;
  ReleasePlane(old);
}

void SoftRenderDevice::BuildMapLevels(SoftRenderDevice* self, rnTexMap* map) {
  if (!self->antiAlias || !Texels32(map)) return;
  INT32 width = map->txWidth, height = map->txHeight;
  rnTexNode* node = SoftMapNode(self, map);
  const uint64_t area = TexNodeLevelBytes(width, height);
  if (node && uint64_t{BlockHeader(node)->size} < sizeof(rnTexNode) + area) {
    UnlinkTextureNode(self, node);
    node = nullptr;
  }
  if (!node) {
    // A txRef that is no node of this device for this map is not written
    // through: the map gets a node of its own.
    map->txRef = nullptr;
    node = static_cast<rnTexNode*>(PoolAllocOrNone(DevicePool(self), sizeof(rnTexNode) + area, kTexNodeTag));
    if (!node) return;  // the map stays unreduced
    node->prev = nullptr;
    node->next = static_cast<rnTexNode*>(self->textureList.get());
    if (node->next) node->next->prev = node;
    node->map = map;
    self->textureList = node;
    map->txRef = node;
  }
  if (width < 2) return;
  UINT32* levels = node->Levels();
  const UINT32* src = TexelRow(map, 0);
  int64_t srcPitch = static_cast<UINT16>(map->txRowBytes) / 4;
  while (height / 2 > 0) {
    if (width < 2) break;
    const INT32 w = width / 2, h = height / 2;
    UINT32* dst = levels + static_cast<int64_t>(w) * h / 2;
    for (INT32 y = 0; y < h; ++y) {
      const UINT32* top = src + 2 * y * srcPitch;
      const UINT32* bottom = top + srcPitch;
      UINT32* out = dst + static_cast<int64_t>(y) * w;
      for (INT32 x = 0; x < w; ++x)
        out[x] = HalfPair(top[2 * x], top[2 * x + 1]) + HalfPair(bottom[2 * x], bottom[2 * x + 1]);
    }
    src = dst;
    srcPitch = w;
    width = w;
    height = h;
  }
}

void SoftRenderDevice::UnlinkTextureNode(SoftRenderDevice* self, rnTexNode* node) {
  if (!node) return;
  if (node->prev)
    node->prev->next = node->next;
  else if (self->textureList.get() == node)
    self->textureList = node->next;
  if (node->next) node->next->prev = node->prev;
  rnTexMap* map = node->map;
  // The map may be gone: its header is read only when it is still a live map.
  if (SoftLiveMap(self, map) && map->txRef.get() == node) {
    map->txRef = nullptr;
    map->SetFlags(map->Flags() | txUpdate);
  }
  Pool* pool = PoolOf(node);
  pool->vtbl->ReleaseBlock(pool, node);
}

void SoftRenderDevice::BindMap(rnRender* render, void* mapH) {
  SoftRenderDevice* self = Of(render);
  auto* map = static_cast<rnTexMap*>(mapH);
  if (!map || !SoftLiveMap(self, map)) return;
  constexpr UINT8 kSideFlags = txHasBump | txHasAlphaComp | txHasAlphaTint | txHasGreyScale | txHasShadeMap;
  if (!(map->Flags() & txConverted)) {
    void* old = map->txAlphaRef.get();
    map->txAlphaRef = nullptr;
    ReleasePlane(old);
    if (map->Flags() & kSideFlags) ExtractSidePlane(self, map);
    map->SetFlags(map->Flags() | txUpdate | txConverted);
  }
  if ((map->Flags() & txConverted) && map->txAlphaRef && (map->Flags() & txHasBump) &&
      !(map->Flags() & txBumpConverted)) {
    ConvertBumpMap(self, map);
    map->SetFlags(map->Flags() | txBumpConverted);
  }
  if (map->Flags() & txUpdate) {
    BuildMapLevels(self, map);
    map->SetFlags(map->Flags() & ~txUpdate);
  } else if (map->txRef && !SoftMapNode(self, map)) {
    // A reference this device did not make is not one the fillers read:
    // another device's node, or a word left from elsewhere.
    map->txRef = nullptr;
  }
}

void SoftRenderDevice::UnBindMap(rnRender* render, void* mapH) {
  SoftRenderDevice* self = Of(render);
  auto* map = static_cast<rnTexMap*>(mapH);
  if (!map || !SoftLiveMap(self, map)) return;
  if (rnTexNode* node = SoftMapNode(self, map)) UnlinkTextureNode(self, node);
}

void SoftRenderDevice::UnLoadMaps(rnRender* render, Pool*) {
  SoftRenderDevice* self = Of(render);
  rnTexNode* node = static_cast<rnTexNode*>(self->textureList.get());
  while (node) {
    rnTexNode* next = node->next;
    UnlinkTextureNode(self, node);
    node = next;
  }
  self->textureList = nullptr;
}
