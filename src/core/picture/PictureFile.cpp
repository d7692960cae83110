// Picture files: the entries that probe, read and write a named picture
// file (trying PICT, BMP, TGA and JPEG in turn), and the BMP and TGA readers
// and writers and the JPEG file entries over an engine stream. PICT lives in
// Pict.cpp, the JPEG codec itself in TexCodec.cpp.
//
// Picture files are outside input. Every reader refuses a picture whose
// sides lie outside 1..32767 or whose 32-bit rows would pass 32764 bytes
// (no texture map can hold it), copies at most the caller's width into each
// destination row and never reads past what a header promised.
#include <cstddef>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "core/picture/TexCodec.h"

namespace {

constexpr UINT32 kPictureScratchTag = FourCC("PfBf");  // row and stream buffers of the readers and writers

constexpr INT32 kPictureMaxSide = 32767;      // sides are INT16
constexpr INT32 kPictureMaxRowBytes = 32764;  // the largest row of a texture map

// The JPEG quality of written JPEG files. The host keeps no quality setting
// of its own; this is the authoring preference's default.
constexpr INT32 kPictureJpegQuality = 100;

constexpr INT32 kPictureBmpFileHeaderBytes = 14;
constexpr INT32 kPictureBmpInfoBytes = 40;
constexpr INT32 kPictureBmpTableBytes = 1024;  // 256 entries B, G, R, 0
constexpr INT32 kPictureTgaHeaderBytes = 18;
constexpr INT32 kPictureTgaFooterBytes = 26;
// Footer bytes 8 to 25: 17 characters and the 0 byte.
constexpr CHAR kPictureTgaSignature[] = "TRUEVISION-XFILE.";

// --- Sizes ----------------------------------------------------------------

// A picture's sides as a texture map must hold them: both in 1..32767 and a
// row of 32-bit pixels within 32764 bytes.
bool PictureSizeFits(int64_t width, int64_t height) {
  return width >= 1 && width <= kPictureMaxSide && height >= 1 && height <= kPictureMaxSide &&
         width * 4 <= kPictureMaxRowBytes;
}

// A caller's buffer: some rows, each wide enough for `width` pixels of
// bytesPerPixel bytes.
bool PictureBufferFits(const void* pixels, INT32 width, INT32 height, INT32 stride, INT32 bytesPerPixel) {
  return pixels && width > 0 && height > 0 && static_cast<int64_t>(width) * bytesPerPixel <= stride;
}

UINT8* PictureRow(void* pixels, INT32 stride, INT32 row) {
  return static_cast<UINT8*>(pixels) + static_cast<ptrdiff_t>(stride) * row;
}

const UINT8* PictureRow(const void* pixels, INT32 stride, INT32 row) {
  return static_cast<const UINT8*>(pixels) + static_cast<ptrdiff_t>(stride) * row;
}

// --- Bytes ----------------------------------------------------------------

UINT32 PictureLe16(const UINT8* p) { return static_cast<UINT32>(p[0] | p[1] << 8); }
UINT32 PictureLe32(const UINT8* p) {
  return static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
         static_cast<UINT32>(p[3]) << 24;
}
void PicturePut16(UINT8* p, UINT32 v) {
  p[0] = static_cast<UINT8>(v);
  p[1] = static_cast<UINT8>(v >> 8);
}
void PicturePut32(UINT8* p, UINT32 v) {
  PicturePut16(p, v);
  PicturePut16(p + 2, v >> 16);
}

// --- Streams --------------------------------------------------------------

bool PictureRead(fiFile* s, void* buffer, INT32 n) {
  INT32 done = 0;
  return n == 0 || (s->vtbl->Read(s, buffer, n, &done) && done == n);
}
bool PictureWrite(fiFile* s, const void* buffer, INT32 n) {
  return n == 0 || s->vtbl->Write(s, buffer, n, nullptr);
}
bool PictureSeek(fiFile* s, int64_t position) {
  return position >= 0 && position <= 0x7FFFFFFF && s->vtbl->Seek(s, static_cast<INT32>(position));
}
bool PictureSkip(fiFile* s, int64_t n) { return n == 0 || PictureSeek(s, s->vtbl->Tell(s) + n); }

// A temporary block of the stream's pool, released on every path, also when
// an exhausted memory manager's error passes through to the caller's frame.
class PictureScratch {
 public:
  PictureScratch() = default;
  PictureScratch(const void* owner, int64_t bytes) { Allocate(owner, bytes); }
  ~PictureScratch() {
    if (data_) pool_->vtbl->ReleaseBlock(pool_, data_);
  }
  // Null when bytes is out of range or the pool has no room (the memory
  // manager's error reaches the caller's frame).
  UINT8* Allocate(const void* owner, int64_t bytes) {
    pool_ = PoolOf(owner);
    if (bytes >= 0 && bytes <= 0x7FFFFFFF)
      data_ = static_cast<UINT8*>(
          AllocOrRaise(pool_, static_cast<UINT32>(bytes ? bytes : 1), kPictureScratchTag));
    return data_;
  }
  PictureScratch(const PictureScratch&) = delete;
  PictureScratch& operator=(const PictureScratch&) = delete;
  UINT8* get() const { return data_; }

 private:
  Pool* pool_ = nullptr;
  UINT8* data_ = nullptr;
};

// Reads from a stream through a buffer, for the byte-wise run-length decoder.
class PictureByteReader {
 public:
  explicit PictureByteReader(fiFile* s) : s_(s), buffer_(s, kBytes) {}
  bool Next(UINT8* out, INT32 n) {
    for (INT32 i = 0; i < n; ++i) {
      if (at_ == end_) {
        const INT32 left = s_->vtbl->GetLength(s_) - s_->vtbl->Tell(s_);
        const INT32 take = left < kBytes ? left : kBytes;
        if (take <= 0 || !buffer_.get() || !PictureRead(s_, buffer_.get(), take)) return false;
        at_ = 0;
        end_ = take;
      }
      out[i] = buffer_.get()[at_++];
    }
    return true;
  }

 private:
  static constexpr INT32 kBytes = 4096;
  fiFile* s_;
  PictureScratch buffer_;
  INT32 at_ = 0, end_ = 0;
};

// The file service of a host, or null.
fiSys* PictureFiles(spInstance* host) { return host ? host->GetFiSys() : nullptr; }

// A named file opened for reading, released when it goes.
class PictureFileStream {
 public:
  PictureFileStream(spInstance* host, const CHAR* path, INT32 mode, UINT32 typeCode = 0) {
    fiSys* fi = PictureFiles(host);
    if (fi && path) s_ = fi->Ops()->OpenFile(fi, path, mode, static_cast<INT32>(typeCode));
  }
  ~PictureFileStream() {
    if (s_) s_->vtbl->Release(s_);
  }
  PictureFileStream(const PictureFileStream&) = delete;
  PictureFileStream& operator=(const PictureFileStream&) = delete;
  fiFile* get() const { return s_; }
  bool Rewind() const { return s_->vtbl->Seek(s_, 0); }

 private:
  fiFile* s_ = nullptr;
};

// --- BMP ------------------------------------------------------------------

struct PictureBmpHeader {
  INT32 width;
  INT32 height;   // as stored: negative for rows stored top to bottom
  UINT32 planes;  // colour layers
  UINT32 bits;    // bits per pixel
  UINT32 compression;
  INT32 colors;                        // of an 8-bit picture: colours used, 0 counting as 256
  INT32 rows;                          // |height|
  INT32 rowBytes;                      // of a stored row, 4-byte aligned
  UINT8 table[kPictureBmpTableBytes];  // of an 8-bit picture: B, G, R, x
};

// The file header (file streams only), the info header and an 8-bit
// picture's colour table; leaves the stream at the first stored row.
bool PictureReadBmpHeader(fiFile* s, PictureBmpHeader* h) {
  UINT8 b[kPictureBmpInfoBytes];
  UINT32 dataOffset = 0;
  const bool memory = s->vtbl->IsMemory(s);
  if (!memory) {
    if (!PictureRead(s, b, kPictureBmpFileHeaderBytes) || b[0] != 'B' || b[1] != 'M') return false;
    dataOffset = PictureLe32(b + 10);
  }
  if (!PictureRead(s, b, kPictureBmpInfoBytes) || PictureLe32(b) != kPictureBmpInfoBytes) return false;
  h->width = static_cast<INT32>(PictureLe32(b + 4));
  h->height = static_cast<INT32>(PictureLe32(b + 8));
  h->planes = PictureLe16(b + 12);
  h->bits = PictureLe16(b + 14);
  h->compression = PictureLe32(b + 16);
  const UINT32 used = PictureLe32(b + 32);
  // A top-down picture's negative height counts as its height.
  const int64_t rows = h->height < 0 ? -static_cast<int64_t>(h->height) : h->height;
  if (!PictureSizeFits(h->width, rows)) return false;
  h->rows = static_cast<INT32>(rows);
  h->rowBytes = static_cast<INT32>(((static_cast<int64_t>(h->bits) * h->width / 8) + 3) & ~int64_t{3});
  h->colors = 0;
  UINT32 headers = kPictureBmpFileHeaderBytes + kPictureBmpInfoBytes;
  if (h->planes == 1 && h->bits == 8) {
    if (used > 256) return false;
    h->colors = used ? static_cast<INT32>(used) : 256;
    if (!PictureRead(s, h->table, kPictureBmpTableBytes)) return false;
    headers += kPictureBmpTableBytes;
  }
  // Pixel data that starts inside the headers or the colour table can only
  // be damage: those bytes would be read as the first rows.
  return memory || (dataOffset >= headers && PictureSeek(s, dataOffset));
}

// Calls store(destination row, stored row) for each row kept: rows :=
// min(height, stored rows); a top-down picture fills the destination from
// its first row, a bottom-up one from row rows - 1 upward after skipping
// the stored rows below those kept, so the top rows are the ones kept.
template <class Store>
bool PictureReadBmpRows(fiFile* s, const PictureBmpHeader& h, INT32 height, Store store) {
  const INT32 rows = height < h.rows ? height : h.rows;
  PictureScratch row(s, h.rowBytes);
  if (!row.get()) return false;
  const bool topDown = h.height < 0;
  if (!topDown && !PictureSkip(s, static_cast<int64_t>(h.rows - rows) * h.rowBytes)) return false;
  for (INT32 i = 0; i < rows; ++i) {
    if (!PictureRead(s, row.get(), h.rowBytes)) return false;
    store(topDown ? i : rows - 1 - i, row.get());
  }
  return true;
}

void PictureBmpPalette(const PictureBmpHeader& h, PicturePalette* palette) {
  palette->count = h.colors;
  for (INT32 i = 0; i < 256; ++i) {
    palette->entries[i][0] = h.table[4 * i + 2];
    palette->entries[i][1] = h.table[4 * i + 1];
    palette->entries[i][2] = h.table[4 * i];
    palette->entries[i][3] = 0;
  }
}

// --- TGA ------------------------------------------------------------------

struct PictureTgaHeader {
  UINT32 idLength;
  UINT32 imageType;  // 2 true colour, 10 run-length true colour
  INT32 width;
  INT32 height;
  UINT32 depth;       // 24 or 32
  UINT32 descriptor;  // bit 5: rows stored top to bottom
  INT32 start;        // stream position of the header
};

// The 18-byte header and the TGA 2.0 footer at the end of the stream; leaves
// the stream after the header.
bool PictureReadTgaHeader(fiFile* s, PictureTgaHeader* h) {
  UINT8 b[kPictureTgaFooterBytes];
  h->start = s->vtbl->Tell(s);
  const INT32 length = s->vtbl->GetLength(s);
  if (h->start < 0 || length - h->start < kPictureTgaHeaderBytes + kPictureTgaFooterBytes) return false;
  if (!PictureSeek(s, length - kPictureTgaFooterBytes) || !PictureRead(s, b, kPictureTgaFooterBytes) ||
      std::memcmp(b + 8, kPictureTgaSignature, sizeof kPictureTgaSignature) != 0)
    return false;
  if (!PictureSeek(s, h->start) || !PictureRead(s, b, kPictureTgaHeaderBytes)) return false;
  h->idLength = b[0];
  h->imageType = b[2];
  h->width = static_cast<INT32>(PictureLe16(b + 12));
  h->height = static_cast<INT32>(PictureLe16(b + 14));
  h->depth = b[16];
  h->descriptor = b[17];
  return (h->depth == 24 || h->depth == 32) && (h->imageType == 2 || h->imageType == 10) &&
         !(h->descriptor & 0x10) && PictureSizeFits(h->width, h->height);
}

// One TGA pixel (B, G, R or B, G, R, A) as a 32-bit pixel; 24-bit pixels
// get alpha 0.
void PictureTgaStore(UINT8* to, const UINT8* from, UINT32 bytes) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
  to[3] = bytes == 4 ? from[3] : 0;
}

// The run-length packets of type 10. A packet may run on into the next row:
// what is left of it is kept for that row.
class PictureTgaRuns {
 public:
  PictureTgaRuns(fiFile* s, UINT32 bytes) : in_(s), bytes_(bytes) {}
  // Decodes one stored row of `width` pixels, storing the first `keep` into
  // out (null: none).
  bool Row(INT32 width, UINT8* out, INT32 keep) {
    for (INT32 x = 0; x < width; ++x) {
      if (left_ == 0) {
        UINT8 h;
        if (!in_.Next(&h, 1)) return false;
        repeat_ = (h & 0x80) != 0;
        left_ = (h & 0x7F) + 1;
        if (repeat_ && !in_.Next(pixel_, static_cast<INT32>(bytes_))) return false;
      }
      if (!repeat_ && !in_.Next(pixel_, static_cast<INT32>(bytes_))) return false;
      --left_;
      if (out && x < keep) PictureTgaStore(out + 4 * x, pixel_, bytes_);
    }
    return true;
  }

 private:
  PictureByteReader in_;
  UINT32 bytes_;
  INT32 left_ = 0;
  bool repeat_ = false;
  UINT8 pixel_[4] = {};
};

// --- JPEG -----------------------------------------------------------------

// The rest of the stream from its position, in a scratch block.
bool PictureJpegReadRest(fiFile* s, PictureScratch* out, INT32* bytes) {
  const INT32 length = s->vtbl->GetLength(s) - s->vtbl->Tell(s);
  *bytes = length;
  return length > 0 && out->Allocate(s, length) && PictureRead(s, out->get(), length);
}

// Asks the codec for the stream's sides.
bool PictureJpegSize(UINT8* data, INT32 bytes, INT32* width, INT32* height) {
  JpegImageRecord rec{};
  rec.data = data;
  rec.dataBytes = bytes;
  if (!JpegDecompress(&rec)) return false;
  *width = rec.width;
  *height = rec.height;
  return PictureSizeFits(rec.width, rec.height);
}

}  // namespace

// --- BMP ------------------------------------------------------------------

BOOL ReadBmpInfo(fiFile* stream, INT32* bits, INT32* width, INT32* height) {
  PictureBmpHeader h;
  if (!stream || !PictureReadBmpHeader(stream, &h)) return FALSE;
  if (bits) *bits = static_cast<INT32>(h.planes * h.bits);
  if (width) *width = h.width;
  if (height) *height = h.rows;
  return TRUE;
}

BOOL ReadBmpPixels(fiFile* stream, void* pixels, PicturePalette* palette, INT32 width, INT32 height,
                   INT32 stride) {
  PictureBmpHeader h;
  if (!stream || !PictureBufferFits(pixels, width, height, stride, 4) || !PictureReadBmpHeader(stream, &h))
    return FALSE;
  const bool supported = h.planes == 1 && (((h.bits == 8 || h.bits == 24) && h.compression == 0) ||
                                           (h.bits == 32 && (h.compression == 0 || h.compression == 3)));
  if (!supported) return FALSE;
  if (palette) {
    if (h.bits == 8)
      PictureBmpPalette(h, palette);
    else
      palette->count = 0;
  }
  const INT32 n = width < h.width ? width : h.width;
  return PictureReadBmpRows(stream, h, height, [&](INT32 y, const UINT8* from) {
    UINT8* to = PictureRow(pixels, stride, y);
    for (INT32 x = 0; x < n; ++x, to += 4) {
      const UINT8* p = h.bits == 8 ? h.table + 4 * from[x] : from + x * static_cast<INT32>(h.bits / 8);
      to[0] = p[0];
      to[1] = p[1];
      to[2] = p[2];
      to[3] = h.bits == 32 ? p[3] : 0;
    }
    std::memset(to, 0, static_cast<size_t>(stride - 4 * n));
  });
}

BOOL ReadBmpIndexed(fiFile* stream, UINT8* indices, PicturePalette* palette, INT32 width, INT32 height,
                    INT32 stride) {
  PictureBmpHeader h;
  if (!stream || (indices && !PictureBufferFits(indices, width, height, stride, 1)) ||
      !PictureReadBmpHeader(stream, &h))
    return FALSE;
  if (h.planes != 1 || h.bits != 8 || h.compression != 0) return FALSE;
  if (palette) PictureBmpPalette(h, palette);
  if (!indices) return TRUE;
  const INT32 n = width < h.width ? width : h.width;
  return PictureReadBmpRows(stream, h, height, [&](INT32 y, const UINT8* from) {
    UINT8* to = PictureRow(indices, stride, y);
    std::memcpy(to, from, static_cast<size_t>(n));
    std::memset(to + n, 0, static_cast<size_t>(stride - n));
  });
}

// Rows are written bottom-up. Only these pairs of depths are written:
// equal depths (the row's bytes as they are) and 32 to 24 bits; any other
// pair, and 8-bit output without a palette, answers FALSE before a byte is
// written, rather than leave a file whose rows are missing.
BOOL WriteBmp(fiFile* stream, const void* pixels, const PicturePalette* palette, INT32 sourceBits,
              INT32 outputBits, INT32 width, INT32 height, INT32 stride) {
  INT32 headerBytes;
  switch (outputBits) {
    case 8:
      headerBytes = kPictureBmpInfoBytes + kPictureBmpTableBytes;
      break;
    case 16:
      headerBytes = kPictureBmpInfoBytes + 12;
      break;
    case 24:
    case 32:
      headerBytes = kPictureBmpInfoBytes;
      break;
    default:
      return FALSE;
  }
  const bool pairWritten = sourceBits == outputBits || (sourceBits == 32 && outputBits == 24);
  if (!stream || !pairWritten || (outputBits == 8 && !palette)) return FALSE;
  if (!PictureBufferFits(pixels, width, height, stride, sourceBits / 8)) return FALSE;
  const int64_t rowBytes = ((static_cast<int64_t>(outputBits) * width / 8) + 3) & ~int64_t{3};
  const int64_t imageBytes = rowBytes * height;
  if (imageBytes + headerBytes + kPictureBmpFileHeaderBytes > 0x7FFFFFFF) return FALSE;

  UINT8 head[kPictureBmpFileHeaderBytes + kPictureBmpInfoBytes + kPictureBmpTableBytes] = {};
  UINT8* p = head;
  if (!stream->vtbl->IsMemory(stream)) {
    p[0] = 'B';
    p[1] = 'M';
    PicturePut32(p + 2, static_cast<UINT32>(headerBytes + kPictureBmpFileHeaderBytes + imageBytes));
    PicturePut32(p + 10, static_cast<UINT32>(headerBytes + kPictureBmpFileHeaderBytes));
    p += kPictureBmpFileHeaderBytes;
  }
  PicturePut32(p, kPictureBmpInfoBytes);
  PicturePut32(p + 4, static_cast<UINT32>(width));
  PicturePut32(p + 8, static_cast<UINT32>(height));  // positive: bottom-up
  PicturePut16(p + 12, 1);
  PicturePut16(p + 14, static_cast<UINT32>(outputBits));
  PicturePut32(p + 16, outputBits == 16 ? 3 : 0);
  PicturePut32(p + 20, static_cast<UINT32>(imageBytes));
  PicturePut32(p + 24, 400);
  PicturePut32(p + 28, 400);
  UINT8* rest = p + kPictureBmpInfoBytes;
  if (outputBits == 8) {
    for (INT32 i = 0; i < 256; ++i) {
      rest[4 * i] = palette->entries[i][2];
      rest[4 * i + 1] = palette->entries[i][1];
      rest[4 * i + 2] = palette->entries[i][0];
    }
  } else if (outputBits == 16) {
    PicturePut32(rest, 0x7C00);
    PicturePut32(rest + 4, 0x03E0);
    PicturePut32(rest + 8, 0x001F);
  }
  if (!PictureWrite(stream, head, static_cast<INT32>(p - head) + headerBytes)) return FALSE;

  PictureScratch row(stream, rowBytes);
  if (!row.get()) return FALSE;
  for (INT32 y = height - 1; y >= 0; --y) {
    const UINT8* from = PictureRow(pixels, stride, y);
    UINT8* to = row.get();
    std::memset(to, 0, static_cast<size_t>(rowBytes));
    if (sourceBits == outputBits) {
      // The row's own bytes, cut to the stored row when the stride is longer.
      std::memcpy(to, from, static_cast<size_t>(stride < rowBytes ? stride : rowBytes));
    } else {
      for (INT32 x = 0; x < width; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
    }
    if (!PictureWrite(stream, row.get(), static_cast<INT32>(rowBytes))) return FALSE;
  }
  return TRUE;
}

// --- TGA ------------------------------------------------------------------

BOOL ReadTgaInfo(fiFile* stream, INT32* depth, INT32* width, INT32* height) {
  PictureTgaHeader h;
  if (!stream || !PictureReadTgaHeader(stream, &h)) return FALSE;
  if (depth) *depth = static_cast<INT32>(h.depth);
  if (width) *width = h.width;
  if (height) *height = h.height;
  return TRUE;
}

BOOL ReadTgaPixels(fiFile* stream, void* pixels, INT32 width, INT32 height, INT32 stride, CHAR* extra) {
  PictureTgaHeader h;
  if (!stream || !PictureBufferFits(pixels, width, height, stride, 4) || !PictureReadTgaHeader(stream, &h))
    return FALSE;
  // The image ID is the caller's extra block only when it fills all 255 bytes.
  if (h.idLength == static_cast<UINT32>(kTgaCommentBytes) && extra &&
      !PictureRead(stream, extra, kTgaCommentBytes))
    return FALSE;
  if (!PictureSeek(stream, static_cast<int64_t>(h.start) + kPictureTgaHeaderBytes + h.idLength)) return FALSE;

  const UINT32 bytes = h.depth / 8;
  const INT32 keep = width < h.width ? width : h.width;
  const bool topDown = (h.descriptor & 0x20) != 0;
  // Top-down: the destination from its first row. Bottom-up: from row
  // height - 1 upward, after the stored rows below those kept.
  const INT32 rows = height < h.height ? height : h.height;
  const INT32 skipped = topDown ? 0 : h.height - rows;
  auto destination = [&](INT32 i) { return PictureRow(pixels, stride, topDown ? i : height - 1 - i); };

  if (h.imageType == 2) {
    const INT32 storedRow = h.width * static_cast<INT32>(bytes);
    PictureScratch row(stream, storedRow);
    if (!row.get() || !PictureSkip(stream, static_cast<int64_t>(skipped) * storedRow)) return FALSE;
    for (INT32 i = 0; i < rows; ++i) {
      if (!PictureRead(stream, row.get(), storedRow)) return FALSE;
      UINT8* to = destination(i);
      for (INT32 x = 0; x < keep; ++x) PictureTgaStore(to + 4 * x, row.get() + x * bytes, bytes);
      std::memset(to + 4 * keep, 0, static_cast<size_t>(stride - 4 * keep));
    }
    return TRUE;
  }
  PictureTgaRuns runs(stream, bytes);
  for (INT32 i = 0; i < skipped; ++i)
    if (!runs.Row(h.width, nullptr, 0)) return FALSE;
  for (INT32 i = 0; i < rows; ++i) {
    UINT8* to = destination(i);
    if (!runs.Row(h.width, to, keep)) return FALSE;
    std::memset(to + 4 * keep, 0, static_cast<size_t>(stride - 4 * keep));
  }
  return TRUE;
}

BOOL WriteTga(fiFile* stream, INT32 sourceBits, INT32 outputBits, const void* pixels, INT32 width,
              INT32 height, INT32 stride, const CHAR* extra) {
  if (!stream || sourceBits != 32 || outputBits != 32 || width > 0xFFFF || height > 0xFFFF ||
      !PictureBufferFits(pixels, width, height, stride, 4))
    return FALSE;
  UINT8 head[kPictureTgaHeaderBytes + kTgaCommentBytes] = {};
  head[0] = kTgaCommentBytes;  // ID length
  head[2] = 2;                 // uncompressed true colour
  PicturePut16(head + 12, static_cast<UINT32>(width));
  PicturePut16(head + 14, static_cast<UINT32>(height));
  head[16] = 32;
  head[17] = 0x20;  // top-left origin
  // The block holds the caller's text up to its end (a keyword, or empty),
  // the rest zeros: the text may be shorter than the block.
  if (extra) std::memcpy(head + kPictureTgaHeaderBytes, extra, strnlen(extra, kTgaCommentBytes));
  if (!PictureWrite(stream, head, sizeof head)) return FALSE;
  for (INT32 y = 0; y < height; ++y)
    if (!PictureWrite(stream, PictureRow(pixels, stride, y), width * 4)) return FALSE;
  UINT8 footer[kPictureTgaFooterBytes] = {};
  std::memcpy(footer + 8, kPictureTgaSignature, sizeof kPictureTgaSignature);
  return PictureWrite(stream, footer, kPictureTgaFooterBytes);
}

// --- JPEG -----------------------------------------------------------------

BOOL IsJpegFile(fiFile* stream) {
  if (!stream) return FALSE;
  UINT8 b[10];
  const INT32 at = stream->vtbl->Tell(stream);
  const bool read = PictureRead(stream, b, sizeof b);
  stream->vtbl->Seek(stream, at);
  return read && std::memcmp(b + 6, "JFIF", 4) == 0;
}

BOOL GetJpegInfo(fiFile* stream, INT32* depth, INT32* width, INT32* height) {
  PictureScratch data;
  INT32 bytes = 0, w = 0, h = 0;
  if (!stream || !PictureJpegReadRest(stream, &data, &bytes) || !PictureJpegSize(data.get(), bytes, &w, &h))
    return FALSE;
  if (depth) *depth = 32;
  if (width) *width = w;
  if (height) *height = h;
  return TRUE;
}

BOOL ReadJpeg(fiFile* stream, void* pixels, INT32 width, INT32 height, INT32 stride) {
  if (!stream || !PictureBufferFits(pixels, width, height, stride, 4)) return FALSE;
  if (static_cast<int64_t>(height) * stride > 0x7FFFFFFF) return FALSE;
  PictureScratch data;
  INT32 bytes = 0, w = 0, h = 0;
  if (!PictureJpegReadRest(stream, &data, &bytes) || !PictureJpegSize(data.get(), bytes, &w, &h))
    return FALSE;
  // At most `width` pixels of each row and `height` rows: the codec cuts a
  // wider or taller picture to the caller's buffer.
  JpegImageRecord rec{};
  rec.data = data.get();
  rec.dataBytes = bytes;
  rec.sampleBits = 24;  // 8-bit samples
  rec.image = static_cast<UINT8*>(pixels);
  rec.imageBytes = height * stride;
  rec.imageBits = 32;
  rec.width = width;
  rec.height = height;
  rec.imageRowBytes = stride;
  return JpegDecompress(&rec);
}

// A stream that does not fit the buffer of width x height x 3 / 2 + 1024
// bytes is a failed write: nothing is written.
BOOL WriteJpeg(spInstance* host, fiFile* stream, const void* pixels, INT32 width, INT32 height,
               INT32 stride) {
  (void)host;  // the quality is kPictureJpegQuality: the host keeps no setting
  if (!stream || !PictureBufferFits(pixels, width, height, stride, 4) ||
      static_cast<int64_t>(height) * stride > 0x7FFFFFFF)
    return FALSE;
  const int64_t capacity = static_cast<int64_t>(width) * height * 3 / 2 + 1024;
  if (capacity > 0x7FFFFFFF) return FALSE;
  PictureScratch out(stream, capacity);
  if (!out.get()) return FALSE;
  JpegImageRecord rec{};
  rec.data = out.get();
  rec.dataBytes = static_cast<INT32>(capacity);
  rec.sampleBits = 8;
  rec.image = static_cast<UINT8*>(const_cast<void*>(pixels));  // read only: the record serves both directions
  rec.imageBytes = height * stride;
  rec.imageBits = 32;
  rec.width = width;
  rec.height = height;
  rec.imageRowBytes = stride;
  rec.quality = kPictureJpegQuality;
  if (!JpegCompress(&rec) || rec.written <= 0 || rec.written > rec.dataBytes) return FALSE;
  return PictureWrite(stream, out.get(), rec.written);
}

// --- Named files ------------------------------------------------------------

BOOL IsPictureFile(spInstance* host, const CHAR* path) {
  PictureFileStream f(host, path, fiModeRead);
  fiFile* s = f.get();
  if (!s) return FALSE;
  INT32 d, w, h;
  if (ReadPictInfo(s, &d, &w, &h) && PictureSizeFits(w, h)) return TRUE;
  if (f.Rewind() && ReadBmpInfo(s, &d, &w, &h)) return TRUE;
  if (f.Rewind() && ReadTgaInfo(s, &d, &w, &h)) return TRUE;
  return f.Rewind() && IsJpegFile(s);
}

// A top-down BMP answers its height as a positive number, as every reader
// counts it.
BOOL GetPictureFileInfo(spInstance* host, const CHAR* path, INT32* depth, INT32* width, INT32* height) {
  PictureFileStream f(host, path, fiModeRead);
  fiFile* s = f.get();
  if (!s) return FALSE;
  INT32 d = 0, w = 0, h = 0;
  const bool known = ReadPictInfo(s, &d, &w, &h) || (f.Rewind() && ReadBmpInfo(s, &d, &w, &h)) ||
                     (f.Rewind() && ReadTgaInfo(s, &d, &w, &h)) || (f.Rewind() && GetJpegInfo(s, &d, &w, &h));
  // One size rule for every format: a picture answers only sides that a
  // texture map can hold (BMP, TGA and JPEG refuse others as they read
  // their headers; a PICT frame may name up to 32767 x 32767).
  if (!known || !PictureSizeFits(w, h)) return FALSE;
  if (depth) *depth = d;
  if (width) *width = w;
  if (height) *height = h;
  return TRUE;
}

BOOL ReadIndexedPictureFile(spInstance* host, const CHAR* path, PicturePalette* palette) {
  PictureFileStream f(host, path, fiModeRead);
  fiFile* s = f.get();
  if (!s || !palette) return FALSE;
  INT32 d, w, h;
  if (ReadPictInfo(s, &d, &w, &h) && d == 8) return f.Rewind() && ReadPictPalette(s, palette);
  return f.Rewind() && ReadBmpIndexed(s, nullptr, palette, 0, 0, 0);
}

// extra: the caller's 512-byte comment buffer, emptied first; a TGA's
// 255-byte block is ended with a 0 byte after it.
BOOL ReadPictureFile(spInstance* host, const CHAR* path, void* pixels, INT32 width, INT32 height,
                     INT32 stride, CHAR* extra) {
  PictureFileStream f(host, path, fiModeRead);
  fiFile* s = f.get();
  if (!s) return FALSE;
  if (extra) extra[0] = 0;
  if (ReadPictPixels(s, pixels, width, height, stride, extra)) return TRUE;
  if (f.Rewind() && ReadBmpPixels(s, pixels, nullptr, width, height, stride)) return TRUE;
  if (extra) std::memset(extra, 0, kTgaCommentBytes + 1);
  if (f.Rewind() && ReadTgaPixels(s, pixels, width, height, stride, extra)) return TRUE;
  if (extra) extra[0] = 0;
  return f.Rewind() && ReadJpeg(s, pixels, width, height, stride);
}

// The format is named by the character after the path's last dot (for TGA,
// the two characters): b BMP, j JPEG, p PICT, tg TGA, without regard to case.
BOOL WritePictureFile(spInstance* host, const CHAR* path, INT32 sourceBits, INT32 outputBits,
                      const void* pixels, INT32 width, INT32 height, INT32 stride, const CHAR* extra) {
  const CHAR* dot = path ? std::strrchr(path, '.') : nullptr;
  if (!dot) return FALSE;
  enum { kBmp, kJpeg, kPict, kTga } format;
  UINT32 typeCode;
  switch (dot[1] | 0x20) {
    case 'b':
      format = kBmp, typeCode = FourCC(".bmp");
      break;
    case 'j':
      format = kJpeg, typeCode = FourCC(".jpg");
      break;
    case 'p':
      format = kPict, typeCode = FourCC(".pic");
      break;
    case 't':
      if ((dot[2] | 0x20) != 'g') return FALSE;
      format = kTga, typeCode = FourCC(".tga");
      break;
    default:
      return FALSE;
  }
  // Created (or emptied) first, then opened for update.
  {
    PictureFileStream made(host, path, fiModeWrite, typeCode);
    if (!made.get()) return FALSE;
  }
  PictureFileStream f(host, path, fiModeReadWrite, typeCode);
  fiFile* s = f.get();
  if (!s) return FALSE;
  switch (format) {
    case kBmp:
      return WriteBmp(s, pixels, nullptr, sourceBits, outputBits, width, height, stride);
    case kJpeg:
      return sourceBits == 32 && WriteJpeg(host, s, pixels, width, height, stride);
    case kPict:
      return WritePict(s, sourceBits, outputBits, pixels, nullptr, width, height, stride, extra);
    case kTga:
      return WriteTga(s, sourceBits, outputBits, pixels, width, height, stride, extra);
  }
  return FALSE;
}
