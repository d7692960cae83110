// The OpenGL device's textures: every engine texture map it draws with is
// kept as an OpenGL texture in a slot of the device's table (slots 2 to 255;
// the map's txRef holds the slot number). Preparing a map takes a slot and
// uploads the map's texels, converted to RGBA with the material's alpha and
// tint levels (GlTexels.h); binding re-uploads when the levels or the map
// changed, rebuilds without mipmaps when filtering needs them, and sets the
// filters of the render flags. Textures go by pool (UnLoadMaps).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "components/ComponentEntry.h"
#include "components/openglrender/GlDeviceHelpers.h"
#include "components/openglrender/GlTexels.h"
#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/render/rnInfoBuffer.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"

namespace {

using D = OpenGLRenderDevice;

// The flags whose content lives in the alpha plane: a map without a plane
// loses them when it is prepared.
constexpr UINT8 kPlaneFlags = txHasBump | txHasAlpha | txHasShadeMap;
// The tag of a slot's converted texels.
constexpr UINT32 kGlTexelsTag = FourCC("rGlT");
// The anisotropy the device asks for when anisotropic filtering is on.
constexpr GLfloat kGlAnisotropy = 2.0f;

// The texture filter the render flags ask for: the lowest of the four bits
// wins, so that upload and bind agree when more than one is set.
enum class GlFilter { kNone, kPoint, kBilinear, kTrilinear, kAnisotropic };

GlFilter FilterOf(UINT32 flags) {
  if (flags & rlFlags_TEXFILTER_POINT) return GlFilter::kPoint;
  if (flags & rlFlags_TEXFILTER_BILINEAR) return GlFilter::kBilinear;
  if (flags & rlFlags_TEXFILTER_TRILINEAR) return GlFilter::kTrilinear;
  if (flags & rlFlags_TEXFILTER_ANISOTROPIC) return GlFilter::kAnisotropic;
  return GlFilter::kNone;
}

// Whether a texture for these flags is one level (point and bilinear
// filtering) rather than a mipmap chain.
bool OneLevel(UINT32 flags) {
  const GlFilter f = FilterOf(flags);
  return f == GlFilter::kPoint || f == GlFilter::kBilinear;
}

bool NeedsMipmaps(UINT32 flags) {
  const GlFilter f = FilterOf(flags);
  return f == GlFilter::kTrilinear || f == GlFilter::kAnisotropic;
}

// The slot number the map's txRef holds (0 when it names no map slot).
INT32 SlotNumberOf(const rnTexMap* map) {
  const UINT32 n = map->txRef.word();
  return n >= static_cast<UINT32>(kGlFirstMapSlot) && n < static_cast<UINT32>(kGlTextureSlots)
             ? static_cast<INT32>(n)
             : 0;
}

// The map's slot: the one its txRef names when that slot is in use for it.
OpenGLTextureSlot* SlotOf(D* self, rnTexMap* map) {
  const INT32 n = SlotNumberOf(map);
  if (n == 0) return nullptr;
  OpenGLTextureSlot& slot = self->slots[n];
  return slot.inUse && slot.map.get() == map ? &slot : nullptr;
}

// A block of the device's pool, or none when the pool refuses it (nothing
// raised reaches the caller).
void* TryAlloc(D* self, uint64_t size) { return PoolAllocOrNone(PoolOf(self), size, kGlTexelsTag); }

// The slot's texel block, holding at least size bytes (kept from an
// earlier upload when it is large enough); none when memory runs out.
UINT8* SlotTexels(D* self, OpenGLTextureSlot* slot, uint64_t size) {
  UINT8* data = slot->data;
  if (data && BlockHeader(data)->size >= size) return data;
  FreeComponentBlock(data);
  slot->data = static_cast<UINT8*>(TryAlloc(self, size));
  return slot->data;
}

// Errors OpenGL recorded before this upload belong to others.
void DrainErrors() {
  for (INT32 i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

GLint MaxTextureSize() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size > 0 ? size : 1024;
}

// Loads width x height RGBA texels as the bound texture's one level, scaled
// up to powers of two first when a side is not one. FALSE when the scaled
// copy cannot be had.
bool LoadOneLevel(D* self, const UINT8* rgba, INT32 width, INT32 height) {
  const INT32 w = GlNextPowerOfTwo(width), h = GlNextPowerOfTwo(height);
  if (w == width && h == height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
  }
  void* scaled = TryAlloc(self, uint64_t(w) * uint64_t(h) * 4u);
  if (!scaled) return false;
  gluScaleImage(GL_RGBA, width, height, GL_UNSIGNED_BYTE, rgba, w, h, GL_UNSIGNED_BYTE, scaled);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, scaled);
  FreeComponentBlock(scaled);
  return true;
}

}  // namespace

BOOL OpenGLRenderDevice::PrepareMap(OpenGLRenderDevice* self, rnTexMap* map, BOOL isSigned) {
  if (!map) return FALSE;
  // A map flagged converted whose txRef names no slot of this device for it
  // (another device's reference, or one left behind) is prepared afresh.
  if ((map->Flags() & txConverted) && SlotOf(self, map)) return TRUE;
  GlTexelSource source{};
  if (!GlTexelSourceOf(map, &source)) return FALSE;
  // The slot comes first: without one the map stays unconverted and is
  // drawn without its texture.
  INT32 n = kGlFirstMapSlot;
  while (n < kGlTextureSlots && self->slots[n].inUse) ++n;
  if (n == kGlTextureSlots) return FALSE;
  UINT8 flags = map->Flags();
  if (!source.plane) flags &= static_cast<UINT8>(~kPlaneFlags);
  OpenGLTextureSlot& slot = self->slots[n];
  FreeComponentBlock(slot.data);
  slot = OpenGLTextureSlot{};
  slot.map = map;
  slot.alphaLevel = kGlLevelNone;
  slot.tintLevel = kGlLevelNone;
  slot.inUse = 1;
  map->txRef = ptr32<void>::FromWord(static_cast<UINT32>(n));
  map->SetFlags(flags | txConverted);
  UploadMap(self, map, isSigned, kGlLevelNone, kGlLevelNone);
  return TRUE;
}

BOOL OpenGLRenderDevice::UploadMap(OpenGLRenderDevice* self, rnTexMap* map, BOOL isSigned, INT32 alphaLevel,
                                   INT32 tintLevel) {
  OpenGLTextureSlot* slot = map ? SlotOf(self, map) : nullptr;
  GlTexelSource source{};
  if (!slot || !GlTexelSourceOf(map, &source)) return FALSE;
  if (!source.plane) source.flags &= static_cast<UINT8>(~kPlaneFlags);
  GlMakeCurrent(self);
  const GLint limit = MaxTextureSize();
  const INT32 width = source.width, height = source.height;
  if (GlNextPowerOfTwo(width) > limit || GlNextPowerOfTwo(height) > limit) return FALSE;
  UINT8* rgba = SlotTexels(self, slot, uint64_t(width) * uint64_t(height) * 4u);
  if (!rgba) return FALSE;
  UINT8 alphaTable[256], tintTable[256];
  GlAlphaTable(alphaTable, alphaLevel);
  GlTintTable(tintTable, tintLevel, isSigned);
  GlConvertTexels(source, isSigned, self->maskMode, alphaTable, tintTable, rgba);
  slot->alphaLevel = static_cast<UINT8>(alphaLevel);
  slot->tintLevel = static_cast<UINT8>(tintLevel);
  slot->rampTexels = 0;

  DrainErrors();
  glBindTexture(GL_TEXTURE_2D, self->TextureName(SlotNumberOf(map)));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (OneLevel(self->renderFlags)) {
    if (!LoadOneLevel(self, rgba, width, height)) return FALSE;
    slot->mipmapped = 0;
  } else {
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    slot->mipmapped = 1;
  }
  return glGetError() == GL_NO_ERROR ? TRUE : FALSE;
}

BOOL OpenGLRenderDevice::BindTexture(OpenGLRenderDevice* self, rnTexMap* map, BOOL isSigned, BOOL useAlpha,
                                     BOOL useTint) {
  if (!map || !PrepareMap(self, map, isSigned)) return FALSE;
  OpenGLTextureSlot* slot = SlotOf(self, map);
  if (!slot) return FALSE;
  const UINT32 flags = self->renderFlags;
  // Filtering across levels needs the chain a one-level texture lacks.
  if (NeedsMipmaps(flags) && !slot->mipmapped) {
    ReleaseSlot(self, SlotNumberOf(map), nullptr);
    if (!PrepareMap(self, map, isSigned) || !(slot = SlotOf(self, map))) return FALSE;
  }
  const INT32 alphaLevel = useAlpha ? self->lineColor.alpha : kGlLevelNone;
  const INT32 tintLevel = useTint ? self->lineColor.alpha : kGlLevelNone;
  if ((map->Flags() & txUpdate) || alphaLevel != slot->alphaLevel || tintLevel != slot->tintLevel) {
    UploadMap(self, map, isSigned, alphaLevel, tintLevel);
    map->SetFlags(map->Flags() & ~txUpdate);
  }
  GlMakeCurrent(self);
  glBindTexture(GL_TEXTURE_2D, self->TextureName(SlotNumberOf(map)));
  switch (FilterOf(flags)) {
    case GlFilter::kPoint:
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      break;
    case GlFilter::kBilinear:
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      break;
    case GlFilter::kTrilinear:
    case GlFilter::kAnisotropic:
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      self->maskMode ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      if (FilterOf(flags) == GlFilter::kAnisotropic && self->anisotropic)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, kGlAnisotropy);
      break;
    case GlFilter::kNone:
      break;
  }
  return TRUE;
}

void OpenGLRenderDevice::ReleaseSlot(OpenGLRenderDevice* self, INT32 n, Pool* pool) {
  if (n < kGlFirstMapSlot || n >= kGlTextureSlots) return;
  OpenGLTextureSlot& slot = self->slots[n];
  if (!slot.inUse) return;
  rnTexMap* map = slot.map;
  // The map's header is read only while it is a live map. A slot whose map
  // is gone is freed by every release: nothing refers to it any more.
  const bool live = LiveTexMap(PoolOf(self), map) != FALSE;
  if (live && pool && PoolOf(map) != pool) return;
  FreeComponentBlock(slot.data);
  GlMakeCurrent(self);
  const GLuint name = self->TextureName(n);
  if (name) glDeleteTextures(1, &name);
  if (live && SlotNumberOf(map) == n) {
    map->txRef = nullptr;
    map->SetFlags(map->Flags() & ~txConverted);
  }
  slot = OpenGLTextureSlot{};
  slot.alphaLevel = kGlLevelNone;
  slot.tintLevel = kGlLevelNone;
}

void OpenGLRenderDevice::BindMap(rnRender* render, void* mapH) {
  D* self = Of(render);
  auto* map = static_cast<rnTexMap*>(mapH);
  if (!LiveTexMap(PoolOf(self), map)) return;
  // A height map becomes the height differences the bump styles read, once.
  if ((map->Flags() & txHasBump) && !(map->Flags() & txBumpConverted) && map->FittingAlphaPlane()) {
    SoftRenderDevice::ConvertBumpMap(nullptr, map);
    map->SetFlags(map->Flags() | txBumpConverted);
  }
}

// The texture stays until its pool goes.
void OpenGLRenderDevice::UnBindMap(rnRender*, void*) {}

void OpenGLRenderDevice::UnLoadMaps(rnRender* render, Pool* pool) {
  for (INT32 n = kGlFirstMapSlot; n < kGlTextureSlots; ++n) ReleaseSlot(Of(render), n, pool);
}

void OpenGLRenderDevice::SetBumpScale(rnRender* render, REAL scale) {
  D* self = Of(render);
  self->bumpScale = scale;
  BuildBumpTable(&self->bumpOffsets[0][0][0], scale);
}

void OpenGLRenderDevice::LightUpdateMap(rnRender* render, void* mapH, const mdMaterialAttrs* attrs,
                                        const REAL* pos) {
  D* self = Of(render);
  auto* map = static_cast<rnTexMap*>(mapH);
  if (!attrs || !pos || !LiveTexMap(PoolOf(self), map)) return;
  if (rnLightList* list = self->lightList) ShadeSphereMap(list, map, attrs, pos, FALSE);
  // The ramp's colours go into the map's texture; a map without one takes a
  // slot first.
  if (!PrepareMap(self, map, FALSE)) return;
  OpenGLTextureSlot* slot = SlotOf(self, map);
  const INT32 bytesPerTexel = map->txDepth / 8;
  if (!slot || (bytesPerTexel != 1 && bytesPerTexel != 2 && bytesPerTexel != 4) ||
      !map->PixelRowsFit(bytesPerTexel))
    return;
  const auto* texels = static_cast<const UINT8*>(rnTexMap::GetDataPtr(map));
  const INT32 width = map->txWidth, height = map->txHeight;
  GlMakeCurrent(self);
  const GLint limit = MaxTextureSize();
  if (GlNextPowerOfTwo(width) > limit || GlNextPowerOfTwo(height) > limit) return;
  UINT8* rgba = texels ? SlotTexels(self, slot, uint64_t(width) * uint64_t(height) * 4u) : nullptr;
  if (!rgba) return;
  for (INT32 y = 0; y < height; ++y) {
    const UINT8* row = texels + static_cast<int64_t>(y) * map->txRowBytes;
    UINT8* out = rgba + static_cast<int64_t>(y) * width * 4;
    for (INT32 x = 0; x < width; ++x, out += 4) {
      const ctIndexColor& c = attrs->ramp[row[x * bytesPerTexel]];
      out[0] = c.red;
      out[1] = c.green;
      out[2] = c.blue;
      out[3] = 255;
    }
  }
  // The map keeps its shade values; its colours live in the slot (the
  // compositing step reads them there).
  slot->rampTexels = 1;
  glBindTexture(GL_TEXTURE_2D, self->TextureName(SlotNumberOf(map)));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Filtering across levels takes the colours' whole chain: a texture of
  // one level would be rebuilt from the map, its shade values, at the bind.
  if (NeedsMipmaps(self->renderFlags)) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    slot->mipmapped = 1;
  } else if (LoadOneLevel(self, rgba, width, height)) {
    slot->mipmapped = 0;
  }
}
