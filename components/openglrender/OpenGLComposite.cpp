// The compositing step (OpenGLComposite.h): the device's buffers and map
// 1's copy around the rasteriser of GlCompositeRaster.cpp, and the upload.
#include "components/openglrender/OpenGLComposite.h"

#include <cstring>

#include "components/ComponentEntry.h"
#include "components/openglrender/GlDeviceHelpers.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/texture/rnTexMap.h"

namespace {

using D = OpenGLRenderDevice;

// The tags of the compositing buffer, its mask and map 1's copy.
constexpr UINT32 kCompositeBufferTag = FourCC("rGlB");
constexpr UINT32 kCompositeMaskTag = FourCC("rGlM");
constexpr UINT32 kCompositeSourceTag = FourCC("rGlS");

// Frees map 1's copy when the composite ends, however it ends: the copy
// lives in the device's word, so that a copy an engine error left behind is
// also freed by the next composite and by Release.
struct CompositeSourceCopy {
  explicit CompositeSourceCopy(D* self) : self_(self) { Free(); }
  ~CompositeSourceCopy() { Free(); }
  void Free() {
    FreeComponentBlock(self_->compositeSource.get());
    self_->compositeSource = nullptr;
  }
  D* self_;
};

// The colours of a light map as its texture holds them: the device's
// LightUpdateMap leaves the map's texels the shade values and puts the
// ramp's colours into the slot's RGBA texels, which are what the sphere
// styles show. Null for any other map.
const UINT8* CompositeRampTexels(const D* self, const rnTexMap* map, const GlTexelSource& source) {
  const UINT32 n = map->txRef.word();
  if (n < static_cast<UINT32>(kGlFirstMapSlot) || n >= static_cast<UINT32>(kGlTextureSlots)) return nullptr;
  const OpenGLTextureSlot& slot = self->slots[n];
  if (!slot.inUse || slot.map.get() != map || !slot.rampTexels || !slot.data) return nullptr;
  const uint64_t bytes = uint64_t(source.width) * uint64_t(source.height) * 4u;
  return BlockHeader(slot.data.get())->size >= bytes ? slot.data.get() : nullptr;
}

// Loads the buffer into the device's first texture name: in place when the
// name is a texture already, else created with it. A texture of one level
// filters linearly, so that it is complete without mipmaps.
void UploadComposite(D* self, const UINT8* buffer) {
  const GLuint name = self->TextureName(kGlCompositeTexture);
  if (!name) return;
  GlMakeCurrent(self);
  const bool exists = glIsTexture(name) != GL_FALSE;
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (exists) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kGlCompositeSide, kGlCompositeSide, GL_RGBA, GL_UNSIGNED_BYTE,
                    buffer);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kGlCompositeSide, kGlCompositeSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 buffer);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
}

}  // namespace

BOOL Composite(OpenGLRenderDevice* self, rnTexMap* map0, rnTexMap* map1, GlCompositeVertex* vertices,
               INT32 count) {
  if (!self) return FALSE;
  if (!vertices || count < 0) count = 0;
  Pool* pool = PoolOf(self);

  // 1. Map 1's texels as RGBA.
  CompositeSourceCopy copy(self);
  GlTexelSource source1{};
  if (map1 && GlTexelSourceOf(map1, &source1) && source1.width > 0 && source1.height > 0) {
    self->compositeSource = static_cast<UINT8*>(
        PoolAllocOrNone(pool, uint64_t(source1.width) * uint64_t(source1.height) * 4u, kCompositeSourceTag));
    if (UINT8* rgba = self->compositeSource) {
      if (const UINT8* ramp = CompositeRampTexels(self, map1, source1))
        std::memcpy(rgba, ramp, uint64_t(source1.width) * uint64_t(source1.height) * 4u);
      else
        GlCompositeCopyMap(source1, reinterpret_cast<UINT32*>(rgba));
    }
  }

  // 2. The buffer, map 0's bump conversion, the mask. Buffers made now
  // start empty even without a batch begin before them.
  if (!self->compositeBuffer) {
    self->compositeBuffer =
        static_cast<UINT8*>(PoolAllocOrNone(pool, uint64_t{kGlCompositePixels} * 4u, kCompositeBufferTag));
    self->state |= glsCompositeNew;
  }
  if (map0 && (map0->Flags() & txHasBump) && !(map0->Flags() & txBumpConverted)) D::BindMap(self, map0);
  if (!self->compositeMask) {
    self->compositeMask =
        static_cast<UINT8*>(PoolAllocOrNone(pool, uint64_t{kGlCompositePixels} * 2u, kCompositeMaskTag));
    self->state |= glsCompositeNew;
  }

  BOOL drawn = FALSE;
  auto* buffer = reinterpret_cast<UINT32*>(self->compositeBuffer.get());
  auto* mask = reinterpret_cast<UINT16*>(self->compositeMask.get());
  GlTexelSource source0{};
  if (buffer && mask) {
    GlCompositeTarget target{buffer,  mask, self->width, self->height, {},
                             nullptr, 0,    0,           nullptr,      self->maskMode};
    // 3. The first composite after a batch begin starts from an empty buffer.
    if (self->state & glsCompositeNew) {
      GlCompositeClear(target);
      self->state &= ~UINT32{glsCompositeNew};
    }
    // 4. Every triangle (map 0 read after its bump conversion, which
    // replaces its plane).
    if (self->compositeSource && map0 && GlTexelSourceOf(map0, &source0)) {
      target.map0 = source0;
      target.map1 = reinterpret_cast<const UINT32*>(self->compositeSource.get());
      target.map1Width = source1.width;
      target.map1Height = source1.height;
      target.bump = &self->bumpOffsets[0][0][0];
      const REAL* v = reinterpret_cast<const REAL*>(vertices);
      for (INT32 i = 0; i + 3 <= count; i += 3)
        GlCompositeTriangle(target, v + i * kGlCompositeFloats, v + (i + 1) * kGlCompositeFloats,
                            v + (i + 2) * kGlCompositeFloats);
      drawn = TRUE;
    }
  }
  copy.Free();

  // 5. and 6. Gap filling and the upload (nothing without both buffers).
  if (buffer && mask) {
    GlCompositeFillGaps(buffer);
    UploadComposite(self, reinterpret_cast<const UINT8*>(buffer));
  }

  // The coordinates the compositing texture is drawn at.
  const REAL width = self->width > 0 ? REAL(self->width) : 1.0f;
  const REAL height = self->height > 0 ? REAL(self->height) : 1.0f;
  for (INT32 i = 0; i < count; ++i) {
    GlCompositeVertex& v = vertices[i];
    v.w = 1.0f;
    v.s0 = v.x / width;
    v.t0 = v.y / height;
  }
  return drawn;
}
