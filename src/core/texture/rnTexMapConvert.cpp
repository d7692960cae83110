// Texture map conversion and compression: 32-bit maps into their compact
// stored forms (wavelet, JPEG, palette or a plain copy) and back into 16- or
// 32-bit pixels, with the per-thread colour table, palette packing and the
// 16/32-bit and grey conversions under them. Every result is a new block in
// the source map's pool; the source is never changed.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/picture/TexCodec.h"
#include "core/texture/TexPixel.h"
#include "core/texture/rnTexMap.h"

namespace {

constexpr INT32 kTexConvertKeys = 32768;      // 15-bit colour keys
constexpr UINT32 kTexConvertJpegRoom = 8192;  // room beyond the pixels for a JPEG stream
constexpr INT32 kTexConvertMaxColors = 255;   // txColors holds 255 at most (0 means 256)
// The most room a JPEG stream gets when it did not fit the first.
constexpr UINT32 kTexConvertMaxJpegRoom = mmMaxBlockSize - kTexMapHeaderSize;

// Engine error codes raised here.

// The colour table: entry k of a 15-bit key is 0 when the colour is absent,
// else palette index + 1. One per thread, so conversions on different
// threads do not share it, made at a thread's first conversion and kept, never
// allocated per map. (As 64 KB of thread storage it was cleared for every
// thread of every program at the thread's start, converting or not.) Null
// when it cannot be made.
UINT16* TexConvertColorTable() {
  static thread_local std::unique_ptr<UINT16[]> table;
  if (!table) table.reset(new (std::nothrow) UINT16[kTexConvertKeys]);
  return table.get();
}

// Bytes of a map's block after the header (0 for a block smaller than one).
UINT32 TexConvertDataBytes(rnTexMap* map) {
  const UINT32 size = BlockHeader(map)->size;
  return size > kTexMapHeaderSize ? size - kTexMapHeaderSize : 0;
}

// Whether the map's rows (and palette) lie inside its block: positive
// sides, rows at least as wide as width pixels of its depth, rows × height
// within the data. A map that fails this is never read.
bool TexConvertRowsFit(rnTexMap* map, INT32 headBytes) {
  const INT32 w = map->txWidth, h = map->txHeight, depth = map->txDepth;
  if (w <= 0 || h <= 0 || depth <= 0) return false;
  const int64_t minRow = (static_cast<int64_t>(w) * depth + 7) / 8;
  if (map->txRowBytes < minRow) return false;
  return headBytes + static_cast<int64_t>(map->txRowBytes) * h <= TexConvertDataBytes(map);
}

// Pixels of a 32-bit map, row y.
const UINT32* TexConvertRow32(rnTexMap* map, INT32 y) {
  return reinterpret_cast<const UINT32*>(map->Data() + static_cast<INT32>(map->txRowBytes) * y);
}

// The header fields a block copy must not share with its source: its place
// in the source's chain and the render device's binding. The alpha plane is
// shared with one more reference, or cleared when `keepPlane` is false.
void TexConvertDetachCopy(rnTexMap* copy, bool keepPlane) {
  copy->next = nullptr;
  copy->txRef = nullptr;
  UINT8* plane = copy->txAlphaRef;
  if (plane && keepPlane) {
    Pool* owner = PoolOf(plane);
    owner->vtbl->AddRefBlock(owner, plane);
  } else {
    copy->txAlphaRef = nullptr;
  }
}

// A copy of a map's block in its pool, outside any chain and unbound; it
// shares the map's alpha plane (`keepPlane`) or has none, as for a codec
// that writes its stream into it. Raises 1 when the pool has no room.
rnTexMap* TexConvertCopyMap(rnTexMap* map, bool keepPlane = true) {
  Pool* pool = PoolOf(map);
  auto* copy = static_cast<rnTexMap*>(pool->vtbl->CopyBlock(pool, map, pool));
  if (!copy) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  TexConvertDetachCopy(copy, keepPlane);
  return copy;
}

// Gives `to` the plane `from` holds, with a reference of its own.
void TexConvertSharePlane(rnTexMap* to, rnTexMap* from) {
  UINT8* plane = from->txAlphaRef;
  if (plane) {
    Pool* owner = PoolOf(plane);
    owner->vtbl->AddRefBlock(owner, plane);
  }
  to->txAlphaRef = plane;
}

// A new map made by the map descriptor; raises 1 when it answers none.
// `toWrite`: the caller writes every pixel byte (NewTexMapToWrite).
rnTexMap* TexConvertNewMap(Pool* pool, INT32 width, INT32 height, INT32 bits, bool toWrite = false) {
  rnTexMap* map =
      toWrite ? NewTexMapToWrite(pool, width, height, bits) : NewTexMap(pool, width, height, bits);
  if (!map) exTHROW(exErrOutOfMemory);
  return map;
}

void TexConvertReleaseBlock(void* data) {
  if (!data) return;
  Pool* owner = PoolOf(data);
  owner->vtbl->ReleaseBlock(owner, data);
}

// Releases a map made here (with it the reference to its alpha plane).
void TexConvertReleaseMap(rnTexMap* map) {
  if (map) map->Ops()->Release(map);
}

// A width × height plane of the alpha bytes of a 32-bit map, row after row.
void TexConvertFillPlane(rnTexMap* map, UINT8* plane) {
  const INT32 w = map->txWidth, h = map->txHeight;
  for (INT32 y = 0; y < h; ++y) {
    const UINT32* src = TexConvertRow32(map, y);
    UINT8* dst = plane + static_cast<size_t>(y) * w;
    for (INT32 x = 0; x < w; ++x) dst[x] = static_cast<UINT8>(src[x] >> 24);
  }
}

// A compressed form of the map in `copy` (a block copy of it): kept when
// its `length` bytes are fewer than the pixels, as type/depth; else the copy
// is released and null answered.
rnTexMap* TexConvertKeepCompressed(rnTexMap* copy, UINT32 length, UINT32 pixelBytes, TexType type,
                                   INT32 depth) {
  Pool* pool = PoolOf(copy);
  if (length >= pixelBytes) {
    pool->vtbl->ReleaseBlock(pool, copy);
    return nullptr;
  }
  copy = static_cast<rnTexMap*>(pool->vtbl->ResizeBlock(pool, copy, length + kTexMapHeaderSize));
  copy->txType = type;
  copy->txDepth = static_cast<INT8>(depth);
  copy->txAlphaRef = nullptr;
  return copy;
}

// The wavelet attempt: null when the stream is not smaller than the pixels.
rnTexMap* TexConvertWavelet(rnTexMap* self, const rnCompressOptions* options) {
  Pool* pool = PoolOf(self);
  const UINT32 pixelBytes = TexConvertDataBytes(self);
  rnTexMap* copy = TexConvertCopyMap(self, false);
  if (!copy) return nullptr;
  INT32 length = 0;
  exTRY {
    length = WaveletCompress(self->Data(), static_cast<INT32>(pixelBytes), self->txWidth, self->txHeight, 4,
                             copy->Data(), static_cast<INT32>(pixelBytes), options->grayscale,
                             options->jpegQuality);
    exPopTry(FALSE);
  }
  exCATCH {
    pool->vtbl->ReleaseBlock(pool, copy);
    exRethrow();
    return nullptr;
  }
  exEND
  if (length <= 0) length = static_cast<INT32>(pixelBytes);
  return TexConvertKeepCompressed(copy, static_cast<UINT32>(length), pixelBytes, txWAVE, 4);
}

// The JPEG attempt: null when the stream is not smaller than the pixels;
// raises 30 when the codec refuses.
rnTexMap* TexConvertJpeg(rnTexMap* self, const rnCompressOptions* options) {
  Pool* pool = PoolOf(self);
  const UINT32 pixelBytes = TexConvertDataBytes(self);
  rnTexMap* copy = TexConvertCopyMap(self, false);
  if (!copy) return nullptr;
  JpegImageRecord rec{};
  exTRY {
    copy = static_cast<rnTexMap*>(
        pool->vtbl->ResizeBlock(pool, copy, pixelBytes + kTexMapHeaderSize + kTexConvertJpegRoom));
    rec.data = copy->Data();
    rec.dataBytes = static_cast<INT32>(pixelBytes + kTexConvertJpegRoom);
    rec.sampleBits = (options->jpegBits == 5 && options->jpegScale) ? 5 : 8;
    rec.scale = options->jpegScale;
    rec.alpha = self->Flags() & kTexContentFlags;
    rec.grayscale = rec.alpha == 0 ? options->grayscale : FALSE;
    rec.image = self->Data();
    rec.imageBytes = static_cast<INT32>(pixelBytes);
    rec.imageBits = 32;
    rec.width = self->txWidth;
    rec.height = self->txHeight;
    rec.imageRowBytes = self->txRowBytes;
    rec.quality = options->jpegQuality;
    if (!JpegCompress(&rec)) {
      // A stream that does not fit its room fails as a refusal does. One
      // more try with room for any stream tells them apart: a stream that
      // fits only then is not smaller than the pixels, and the next form
      // follows; a second failure is the codec's.
      const UINT32 room = static_cast<UINT32>(std::min<int64_t>(
          4 * static_cast<int64_t>(pixelBytes) + kTexConvertJpegRoom, kTexConvertMaxJpegRoom));
      copy = static_cast<rnTexMap*>(pool->vtbl->ResizeBlock(pool, copy, room + kTexMapHeaderSize));
      rec.data = copy->Data();
      rec.dataBytes = static_cast<INT32>(room);
      if (!JpegCompress(&rec)) exTHROW(exErrJpeg);
      rec.written = static_cast<INT32>(pixelBytes);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    pool->vtbl->ReleaseBlock(pool, copy);
    exRethrow();
    return nullptr;
  }
  exEND
  return TexConvertKeepCompressed(copy, static_cast<UINT32>(rec.written), pixelBytes, txJPEG, rec.sampleBits);
}

// The palette form, or a plain 32-bit copy, with the alpha plane of a map
// with content flags.
rnTexMap* TexConvertPaletteForm(rnTexMap* self, const rnCompressOptions* options, INT32 colors,
                                const UINT16* table) {
  Pool* pool = PoolOf(self);
  UINT8* plane = nullptr;
  rnTexMap* result = nullptr;
  exTRY {
    if (self->Flags() & kTexContentFlags) {
      plane = static_cast<UINT8*>(AllocOrRaise(
          pool, static_cast<UINT32>(self->txWidth) * static_cast<UINT32>(self->txHeight), kTexAlphaPlaneTag));
      if (plane) TexConvertFillPlane(self, plane);
    }
    if (colors <= kTexConvertMaxColors && options->jpegQuality < 10) {
      result = NewIndexedTexMap(pool, self->txWidth, self->txHeight, colors);
      if (!result) exTHROW(exErrOutOfMemory);
      if (result) self->ConvertToPalette(result, table);
    } else {
      result = TexConvertNewMap(pool, self->txWidth, self->txHeight, 32);
      if (result) self->ConvertBits(result);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    TexConvertReleaseMap(result);
    TexConvertReleaseBlock(plane);
    exRethrow();
    return nullptr;
  }
  exEND
  if (!result) {
    TexConvertReleaseBlock(plane);
    return nullptr;
  }
  result->txAlphaRef = plane;
  return result;
}

// Index of pixel x in a row of packed indices at depth bits (first pixel in
// the high bits).
inline UINT32 TexConvertIndexAt(const UINT8* row, INT32 x, INT32 depth) {
  const UINT32 bit = static_cast<UINT32>(x) * depth;
  const UINT32 shift = 8 - depth - (bit & 7);
  return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
}

bool TexConvertPaletteDepth(INT32 depth) { return depth == 1 || depth == 2 || depth == 4 || depth == 8; }

// A list made by `convert` from every map of the list, in order; on an
// error the results so far are disposed and the error passed on.
template <typename Convert>
rnTexMap* TexConvertList(rnTexMap* self, Convert convert) {
  rnTexMap* first = nullptr;
  rnTexMap* last = nullptr;
  exTRY {
    for (rnTexMap* map = self; map; map = map->GetNext()) {
      rnTexMap* result = convert(map);
      if (!result) {
        exTHROW(exErrOutOfMemory);
        break;
      }
      if (last)
        last->next = result;
      else
        first = result;
      last = result;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (first) rnTexMap::DisposeTextureList(first);
    exRethrow();
    return nullptr;
  }
  exEND
  return first;
}

}  // namespace

rnTexMap* rnTexMap::ConvertTextureList(rnTexMap* self, rnCompressOptions* options) {
  // A map ConvertMap does not take (not 32-bit pixels) stays in the list as
  // an exact copy, so a converted list loses no map.
  return TexConvertList(self, [options](rnTexMap* map) {
    rnTexMap* result = ConvertMap(map, options);
    return result ? result : TexConvertCopyMap(map);
  });
}

rnTexMap* rnTexMap::ConvertMap(rnTexMap* self, rnCompressOptions* options) {
  if (self->txType != txRGB || self->txDepth != 32) return nullptr;
  if (!TexConvertRowsFit(self, 0)) {
    exTHROW(exErrFileCorrupt);
    return nullptr;
  }
  UINT16* table = TexConvertColorTable();
  if (!table) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  const INT32 colors = self->GetColorMap(table);
  rnTexMap* result = nullptr;
  const bool powersOfTwo = self->txHShift >= 0 && self->txHShift <= 15 && self->txVShift >= 0 &&
                           self->txVShift <= 15 && self->txWidth == (1 << self->txHShift) &&
                           self->txHeight == (1 << self->txVShift);
  if (options->type == rnCompWAVE && powersOfTwo)
    result = TexConvertWavelet(self, options);
  else if (options->type == rnCompJPEG)
    result = TexConvertJpeg(self, options);
  if (!result && exGetErrorCode() == exErrNone) result = TexConvertPaletteForm(self, options, colors, table);
  if (!result) return nullptr;
  // Content flags and txUpdate kept; txConverted and txBumpConverted cleared.
  result->SetFlags(self->Flags() & 0xBD);
  return result;
}

rnTexMap* rnTexMap::DecompressTextureList(rnTexMap* self, INT32 pixelBits) {
  return TexConvertList(self, [pixelBits](rnTexMap* map) { return map->DecompressMap(pixelBits); });
}

rnTexMap* rnTexMap::DecompressMap(INT32 pixelBits) {
  Pool* pool = PoolOf(this);
  const INT32 w = txWidth, h = txHeight;
  if (w <= 0 || h <= 0) {
    exTHROW(exErrFileCorrupt);
    return nullptr;
  }
  if (txType == txRGB) {
    if (!TexConvertRowsFit(this, 0)) {
      exTHROW(exErrFileCorrupt);
      return nullptr;
    }
    if (pixelBits == txDepth) return TexConvertCopyMap(this);
    rnTexMap* r = TexConvertNewMap(pool, w, h, pixelBits);
    if (!r) return nullptr;
    ConvertBits(r);
    TexConvertSharePlane(r, this);
    r->SetFlags(Flags());
    return r;
  }

  if (txType == txWAVE) {
    rnTexMap* m = TexConvertNewMap(pool, w, h, 32);
    if (!m) return nullptr;
    m->SetFlags(Flags());
    rnTexMap* r = nullptr;
    bool waveletFailed = false;
    exTRY {
      // The destination's own byte count, whatever the source header says.
      const INT32 bytes = static_cast<INT32>(m->txRowBytes) * h;
      if (!WaveletDecompress(Data(), static_cast<INT32>(TexConvertDataBytes(this)), 4, m->Data(), bytes))
        exTHROW(exErrFileCorrupt);
      if (Flags() & kTexContentFlags) m->ExtractAlphaPlane();
      if (pixelBits != 32) {
        r = TexConvertNewMap(pool, w, h, pixelBits);
        m->ConvertBits(r);
        r->txAlphaRef = m->txAlphaRef;
        m->txAlphaRef = nullptr;
        r->SetFlags(Flags());
      }
      exPopTry(FALSE);
    }
    exCATCH {
      TexConvertReleaseMap(r);
      TexConvertReleaseMap(m);
      // The wavelet code's own failure (37) is a corrupt map here.
      if (exCaught_ != exErrWavelet) {
        exRethrow();
        return nullptr;
      }
      exPopTry(FALSE);
      waveletFailed = true;
    }
    exEND
    if (waveletFailed) {
      exTHROW(exErrFileCorrupt);
      return nullptr;
    }
    if (!r) return m;
    TexConvertReleaseMap(m);
    return r;
  }

  // The JPEG decoder writes every pixel byte, clearing what the stream does
  // not reach: a fill of a large map before it, or its memory's clearing,
  // would cost about as much as the decoder's colour conversion.
  rnTexMap* m = TexConvertNewMap(pool, w, h, pixelBits, txType == txJPEG);
  if (!m) return nullptr;
  TexConvertSharePlane(m, this);
  m->SetFlags(Flags());
  if (txType != txJPEG) std::memset(m->Data(), 0, static_cast<size_t>(m->txRowBytes) * h);
  exTRY {
    if (txType == txPalette) {
      ConvertFromPalette(m, pixelBits);
    } else if (txType == txGrayscale) {
      ConvertFromGrayscale(m, pixelBits);
    } else if (txType == txJPEG) {
      JpegImageRecord rec{};
      rec.data = Data();
      rec.dataBytes = static_cast<INT32>(TexConvertDataBytes(this));
      rec.sampleBits = txDepth;
      rec.image = m->Data();
      rec.imageBytes = static_cast<INT32>(m->txRowBytes) * h;
      rec.imageBits = m->txDepth;
      rec.width = w;
      rec.height = h;
      rec.imageRowBytes = m->txRowBytes;
      if (!m->txAlphaRef && (Flags() & kTexContentFlags)) {
        m->txAlphaRef = static_cast<UINT8*>(
            AllocOrRaise(pool, static_cast<UINT32>(w) * static_cast<UINT32>(h), kTexAlphaPlaneTag));
        rec.alpha = 1;
        rec.alphaPlane = m->txAlphaRef;
      }
      if (!JpegDecompressCleared(&rec)) exTHROW(exErrFileCorrupt);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    TexConvertReleaseMap(m);
    exRethrow();
    return nullptr;
  }
  exEND
  return m;
}

INT32 rnTexMap::GetColorMap(UINT16* table) {
  std::memset(table, 0, kTexConvertKeys * sizeof(UINT16));
  INT32 count = 0;
  for (INT32 y = 0; y < txHeight; ++y) {
    const UINT32* row = TexConvertRow32(this, y);
    for (INT32 x = 0; x < txWidth; ++x) {
      UINT16& entry = table[TexColorKey(row[x])];
      if (entry == 0) entry = static_cast<UINT16>(++count);
    }
  }
  return count;
}

void rnTexMap::ConvertToPalette(rnTexMap* dst, const UINT16* table) {
  const INT32 depth = dst->txDepth;
  if (!TexConvertPaletteDepth(depth)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  const INT32 colors = dst->PaletteCount();
  UINT16* palette = dst->GetPalettePtr();
  for (INT32 key = 0; key < kTexConvertKeys; ++key)
    if (table[key] != 0 && table[key] <= colors) palette[table[key] - 1] = static_cast<UINT16>(key);

  UINT8* pixels = dst->Data() + 2 * colors;
  const UINT32 mask = (1u << depth) - 1;
  const INT32 w = std::min(txWidth, dst->txWidth), h = std::min(txHeight, dst->txHeight);
  for (INT32 y = 0; y < h; ++y) {
    const UINT32* src = TexConvertRow32(this, y);
    UINT8* row = pixels + static_cast<INT32>(dst->txRowBytes) * y;
    std::memset(row, 0, dst->txRowBytes);
    for (INT32 x = 0; x < w; ++x) {
      const UINT32 index = (table[TexColorKey(src[x])] - 1u) & mask;
      const UINT32 bit = static_cast<UINT32>(x) * depth;
      row[bit >> 3] |= static_cast<UINT8>(index << (8 - depth - (bit & 7)));
    }
  }
}

void rnTexMap::ConvertBits(rnTexMap* dst) {
  const INT32 h = std::min(txHeight, dst->txHeight);
  const INT32 w = std::min(txWidth, dst->txWidth);
  if (txDepth == 32 && dst->txDepth == 16) {
    for (INT32 y = 0; y < h; ++y) {
      const UINT32* src = TexConvertRow32(this, y);
      auto* out = reinterpret_cast<UINT16*>(dst->Data() + static_cast<INT32>(dst->txRowBytes) * y);
      for (INT32 x = 0; x < w; ++x) out[x] = TexColorKey(src[x]);
    }
  } else if (txDepth == 16 && dst->txDepth == 32) {
    for (INT32 y = 0; y < h; ++y) {
      const auto* src = reinterpret_cast<const UINT16*>(Data() + static_cast<INT32>(txRowBytes) * y);
      auto* out = reinterpret_cast<UINT32*>(dst->Data() + static_cast<INT32>(dst->txRowBytes) * y);
      for (INT32 x = 0; x < w; ++x) out[x] = TexWidenColor(src[x]);
    }
  } else if (txDepth == dst->txDepth) {
    const INT32 bytes = std::min(txRowBytes, dst->txRowBytes);
    for (INT32 y = 0; y < h; ++y)
      std::memcpy(dst->Data() + static_cast<INT32>(dst->txRowBytes) * y,
                  Data() + static_cast<INT32>(txRowBytes) * y, bytes);
  }
}

void rnTexMap::ConvertFromPalette(rnTexMap* dst, INT32 pixelBits) {
  const INT32 depth = txDepth;
  if (!TexConvertPaletteDepth(depth)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  if (pixelBits != 16 && pixelBits != 32) return;
  const INT32 colors = PaletteCount();
  if (!TexConvertRowsFit(this, 2 * colors)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  // The palette as 256 entries at the destination's depth; an index beyond
  // the palette reads 0.
  UINT32 expanded[256] = {};
  const UINT16* palette = GetPalettePtr();
  for (INT32 i = 0; i < colors; ++i) expanded[i] = pixelBits == 32 ? TexWidenColor(palette[i]) : palette[i];

  const UINT8* pixels = Data() + 2 * colors;
  const INT32 w = std::min(txWidth, dst->txWidth), h = std::min(txHeight, dst->txHeight);
  for (INT32 y = 0; y < h; ++y) {
    const UINT8* row = pixels + static_cast<INT32>(txRowBytes) * y;
    UINT8* out = dst->Data() + static_cast<INT32>(dst->txRowBytes) * y;
    for (INT32 x = 0; x < w; ++x) {
      const UINT32 c = expanded[TexConvertIndexAt(row, x, depth)];
      if (pixelBits == 32)
        reinterpret_cast<UINT32*>(out)[x] = c;
      else
        reinterpret_cast<UINT16*>(out)[x] = static_cast<UINT16>(c);
    }
  }
}

void rnTexMap::ConvertFromGrayscale(rnTexMap* dst, INT32 pixelBits) {
  if (pixelBits != 16 && pixelBits != 32) return;
  if (!TexConvertRowsFit(this, 0)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  // A level above 31 keeps its low five bits; 32 bits take the grey of the
  // 16-bit rule (each channel g << 3, alpha 0).
  const INT32 w = std::min(txWidth, dst->txWidth), h = std::min(txHeight, dst->txHeight);
  for (INT32 y = 0; y < h; ++y) {
    const UINT8* row = Data() + static_cast<INT32>(txRowBytes) * y;
    UINT8* out = dst->Data() + static_cast<INT32>(dst->txRowBytes) * y;
    for (INT32 x = 0; x < w; ++x) {
      const UINT16 g = row[x] & 0x1F;
      const UINT16 c = static_cast<UINT16>(g | g << 5 | g << 10);
      if (pixelBits == 32)
        reinterpret_cast<UINT32*>(out)[x] = TexWidenColor(c);
      else
        reinterpret_cast<UINT16*>(out)[x] = c;
    }
  }
}

void rnTexMap::ConvertToGrayscale(rnTexMap* dst, INT32 channel) {
  // Only the four bytes of a 32-bit pixel are channels.
  if (txDepth != 32 || channel < 0 || channel > 3) return;
  const INT32 w = std::min(txWidth, dst->txWidth), h = std::min(txHeight, dst->txHeight);
  for (INT32 y = 0; y < h; ++y) {
    const UINT8* row = Data() + static_cast<INT32>(txRowBytes) * y;
    UINT8* out = dst->Data() + static_cast<INT32>(dst->txRowBytes) * y;
    for (INT32 x = 0; x < w; ++x) out[x] = row[4 * x + channel] >> 3;
  }
}

void rnTexMap::ExtractAlphaPlane() {
  if (txAlphaRef) {
    TexConvertReleaseBlock(txAlphaRef);
    txAlphaRef = nullptr;
  }
  if (txDepth != 32) return;
  Pool* pool = PoolOf(this);
  UINT8* plane = nullptr;
  exTRY {
    plane = static_cast<UINT8*>(
        pool->vtbl->Alloc(pool, static_cast<UINT32>(txWidth) * static_cast<UINT32>(txHeight), 0));
    exPopTry(FALSE);
  }
  exCATCH {
    // No room: the map stays without a plane.
    plane = nullptr;
    exPopTry(FALSE);
  }
  exEND
  if (!plane) return;
  TexConvertFillPlane(this, plane);
  txAlphaRef = plane;
}
