// PICT pictures (QuickDraw version 2, numbers big-endian): the reader of a
// picture's first bitmap (size, depth, colour table, pixels) and the writer
// of 8-, 24- and 32-bit pictures as one bitmap opcode, both over PackBits
// rows. A file starts with a 512-byte block that PICT readers ignore; this
// system keeps the caller's extra block (a texture map's comment) there.
//
// Files are outside input: every skip is bounded by the stream's length, so
// the opcode walk always advances and ends at the stream's end; every row is
// unpacked into a buffer of its own and decoded to the colours it holds (a
// layout the reader cannot decode is refused, never copied as stored), and
// at most the caller's width of pixels is stored per row. Scratch rows are
// native buffers: no engine data refers to them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/files/fiFile.h"
#include "core/picture/Picture.h"

namespace {

constexpr INT32 kPictMaxSide = 32767;      // sides are INT16
constexpr INT32 kPictMaxRowBytes = 32764;  // row bytes are INT16
constexpr INT32 kPictPixMapBytes = 46;
constexpr UINT32 kPictResolution = 0x00480000;  // 72 dots per inch, 16.16 fixed point
constexpr UINT32 kPictVersion2 = 0x02FF;

// Opcodes the reader and writer name.
enum : UINT32 {
  pictOpClip = 0x0001,
  pictOpVersion = 0x0011,
  pictOpBitsRgn = 0x0091,
  pictOpPackBitsRect = 0x0098,
  pictOpPackBitsRgn = 0x0099,
  pictOpDirectBitsRect = 0x009A,
  pictOpDirectBitsRgn = 0x009B,
  pictOpEnd = 0x00FF,
  pictOpHeader = 0x0C00,
};

bool PictSideOk(INT32 side) { return side >= 1 && side <= kPictMaxSide; }

UINT32 PictBe16(const UINT8* p) { return static_cast<UINT32>(p[0] << 8 | p[1]); }
INT32 PictBeI16(const UINT8* p) { return static_cast<INT16>(PictBe16(p)); }

// A stream read from its position at the start of the picture's 512-byte
// block; offsets count from there, so the walk's even offsets are even from
// the picture's start. Reads end where the stream's reads fail; skips and
// seeks stay within the stream's length, so no count from the file moves
// the position past the end or back.
struct PictIn {
  fiFile* stream;
  int64_t start;
  int64_t end;
  int64_t at = 0;

  explicit PictIn(fiFile* s) : stream(s), start(s->vtbl->Tell(s)), end(s->vtbl->GetLength(s)) {}

  bool Read(void* buffer, int64_t n) {
    if (n < 0 || n > 0x7FFFFFFF) return false;
    if (n && !stream->vtbl->Read(stream, buffer, static_cast<INT32>(n), nullptr)) return false;
    at += n;
    return true;
  }
  bool SeekTo(int64_t offset) {
    if (offset < 0 || offset > end - start) return false;
    at = offset;
    return stream->vtbl->Seek(stream, static_cast<INT32>(start + at));
  }
  bool Skip(int64_t n) { return n >= 0 && SeekTo(at + n); }
  bool Align() { return (at & 1) == 0 || Skip(1); }
  bool U8(UINT32* v) {
    UINT8 b;
    if (!Read(&b, 1)) return false;
    *v = b;
    return true;
  }
  bool U16(UINT32* v) {
    UINT8 b[2];
    if (!Read(b, 2)) return false;
    *v = PictBe16(b);
    return true;
  }
  bool U32(UINT32* v) {
    UINT8 b[4];
    if (!Read(b, 4)) return false;
    *v = PictBe16(b) << 16 | PictBe16(b + 2);
    return true;
  }
};

// Skips the data of an opcode the walk passes over; false for the end of
// the picture, a refused opcode or data that leaves the stream.
bool PictSkipData(PictIn& in, PictOpcodeData d) {
  UINT32 n = 0;
  switch (d.kind) {
    case pictFixed:
      return in.Skip(d.bytes);
    case pictByteCount:
      return in.Skip(d.bytes) && in.U8(&n) && in.Skip(n);
    case pictWordCount:
      return in.Skip(d.bytes) && in.U16(&n) && in.Skip(n);
    case pictLongCount:
      return in.Skip(d.bytes) && in.U32(&n) && in.Skip(n);
    case pictSized:  // the size word counts itself
      return in.U16(&n) && n >= 2 && in.Skip(n - 2);
    default:
      return false;
  }
}

// The pixel map record's fields the reader uses.
struct PictPixMap {
  INT32 rowBytes;  // without the pixel-map flag
  INT32 width, height;
  INT32 packType;
  INT32 pixelSize;
  INT32 cmpCount;
};

PictPixMap PictParsePixMap(const UINT8* pm) {
  PictPixMap m;
  m.rowBytes = static_cast<INT32>(PictBe16(pm) & 0x7FFF);
  m.height = PictBeI16(pm + 6) - PictBeI16(pm + 2);
  m.width = PictBeI16(pm + 8) - PictBeI16(pm + 4);
  m.packType = PictBeI16(pm + 12);
  m.pixelSize = PictBeI16(pm + 28);
  m.cmpCount = PictBeI16(pm + 30);
  return m;
}

bool PictPixelSizeOk(INT32 size) {
  return size == 1 || size == 2 || size == 4 || size == 8 || size == 16 || size == 24 || size == 32;
}

// Whether the reader can turn the pixel map's rows into colours. Indexed
// pixels (1 to 8 bits) need the colour table that only the indexed opcodes
// carry; pack type 3 packs 16-bit pixels and pack type 4 the component runs
// of 24- or 32-bit ones, so either with another pixel size is damage.
bool PictLayoutDecodes(const PictPixMap& m, bool direct, bool packed) {
  if (!PictPixelSizeOk(m.pixelSize) || (direct && m.pixelSize <= 8)) return false;
  if (packed && m.packType == 3) return m.pixelSize == 16;
  if (packed && m.packType == 4) return m.pixelSize == 24 || m.pixelSize == 32;
  return true;
}

// The stored bytes of `cols` pixels of `pixelSize` bits.
INT32 PictRowBytes(INT32 cols, INT32 pixelSize) { return (cols * pixelSize + 7) / 8; }

// Turns the stored bytes of one row (`from`, at least PictRowBytes bytes)
// into cols 32-bit pixels (B, G, R, A) at `to`, which must not overlap it:
// - 1, 2, 4 and 8 bits: indices, the leftmost pixel in the high bits of its
//   byte, through the colour table to (B, G, R, 0);
// - 16 bits: big-endian x1555 words, each 5-bit component in the high bits
//   of its byte, alpha 0;
// - 24 and 32 bits: the bytes of each pixel as stored (the writer stores
//   such pixels in memory order), 24-bit ones with alpha 0.
void PictDecodeRow(const UINT8* from, INT32 pixelSize, const PicturePalette& table, UINT8* to, INT32 cols) {
  for (INT32 x = 0; x < cols; ++x) {
    UINT8* p = to + 4 * x;
    if (pixelSize <= 8) {
      const INT32 bit = x * pixelSize;
      const UINT32 index = (from[bit / 8] >> (8 - pixelSize - bit % 8)) & ((1u << pixelSize) - 1);
      const UINT8* e = table.entries[index];
      p[0] = e[2];
      p[1] = e[1];
      p[2] = e[0];
      p[3] = 0;
    } else if (pixelSize == 16) {
      const UINT32 v = PictBe16(from + 2 * x);
      p[0] = static_cast<UINT8>((v << 3) & 0xF8);
      p[1] = static_cast<UINT8>((v >> 2) & 0xF8);
      p[2] = static_cast<UINT8>((v >> 7) & 0xF8);
      p[3] = 0;
    } else if (pixelSize == 24) {
      std::memcpy(p, from + 3 * x, 3);
      p[3] = 0;
    } else {
      std::memcpy(p, from + 4 * x, 4);
    }
  }
}

void PictZeroTail(UINT8* row, INT32 from, INT32 stride) {
  if (from < stride) std::memset(row + from, 0, static_cast<size_t>(stride - from));
}

// Rows stored as PackBits data, each after its byte count. The stored row
// is unpacked into a buffer of its own, then decoded into the caller's row.
bool PictReadPackedRows(PictIn& in, const PictPixMap& m, const PicturePalette& table, UINT8* pixels,
                        INT32 cols, INT32 rows, INT32 stride) {
  if (m.packType == 4 && m.cmpCount != 3 && m.cmpCount != 4) return false;
  const INT32 runs = m.packType == 4 ? m.cmpCount * m.width : 0;  // component runs of the picture's width
  // 16-bit pixels are packed as whole words (pack type 3, and pack type 0,
  // whose packing of 16-bit pixels is that of pack type 3).
  const bool words = m.pixelSize == 16;
  const bool wordCount = m.rowBytes >= 251;
  std::vector<UINT8> packed(wordCount ? 0xFFFF : 0xFF);
  std::vector<UINT8> row(static_cast<size_t>(std::max({stride, m.rowBytes, runs})));
  const INT32 room = static_cast<INT32>(row.size());
  for (INT32 r = 0; r < rows; ++r) {
    UINT32 count = 0;
    if (!(wordCount ? in.U16(&count) : in.U8(&count)) || !in.Read(packed.data(), count)) return false;
    const INT32 length = static_cast<INT32>(count);
    UINT8* out = pixels + static_cast<size_t>(r) * static_cast<size_t>(stride);
    if (m.packType == 4) {
      UnpackBits(packed.data(), length, runs, row.data(), room);
      const UINT8* alpha = m.cmpCount == 4 ? row.data() : nullptr;
      const UINT8* red = row.data() + (m.cmpCount - 3) * m.width;
      const UINT8* green = red + m.width;
      const UINT8* blue = green + m.width;
      for (INT32 x = 0; x < cols; ++x) {
        UINT8* p = out + 4 * x;
        p[0] = blue[x];
        p[1] = green[x];
        p[2] = red[x];
        p[3] = alpha ? alpha[x] : 0;
      }
    } else {
      if (words)
        UnpackWords(packed.data(), length, m.rowBytes, row.data(), room);
      else
        UnpackBits(packed.data(), length, m.rowBytes, row.data(), room);
      PictDecodeRow(row.data(), m.pixelSize, table, out, cols);
    }
    PictZeroTail(out, 4 * cols, stride);
  }
  return true;
}

// Rows stored as they are, rowBytes apart from the start of the pixel data;
// a row shorter than the pixels wanted reads as zeros past its end.
bool PictReadPlainRows(PictIn& in, const PictPixMap& m, const PicturePalette& table, UINT8* pixels,
                       INT32 cols, INT32 rows, INT32 stride) {
  const int64_t dataStart = in.at;
  const INT32 need = PictRowBytes(cols, m.pixelSize);  // at most 4 x width <= stride
  const INT32 n = std::min(need, m.rowBytes);
  std::vector<UINT8> row(static_cast<size_t>(need), 0);
  for (INT32 r = 0; r < rows; ++r) {
    UINT8* out = pixels + static_cast<size_t>(r) * static_cast<size_t>(stride);
    if (!in.SeekTo(dataStart + static_cast<int64_t>(r) * m.rowBytes) || !in.Read(row.data(), n)) return false;
    PictDecodeRow(row.data(), m.pixelSize, table, out, cols);
    PictZeroTail(out, 4 * cols, stride);
  }
  return true;
}

// The PICT writer's output: counts its offset for the even padding and
// remembers whether every write succeeded.
struct PictOut {
  fiFile* stream;
  int64_t at = 0;
  bool ok = true;

  void Bytes(const void* p, INT32 n) {
    if (ok && n > 0) ok = stream->vtbl->Write(stream, p, n, nullptr) != FALSE;
    at += n;
  }
  void U8(UINT32 v) {
    const UINT8 b = static_cast<UINT8>(v);
    Bytes(&b, 1);
  }
  void U16(UINT32 v) {
    const UINT8 b[2] = {static_cast<UINT8>(v >> 8), static_cast<UINT8>(v)};
    Bytes(b, 2);
  }
  void U32(UINT32 v) {
    U16(v >> 16);
    U16(v);
  }
  void Zeros(INT32 n) {
    static const UINT8 zeros[16] = {};
    for (; n > 0; n -= 16) Bytes(zeros, std::min(n, 16));
  }
  // top, left, bottom, right
  void Rect(INT32 height, INT32 width) {
    U16(0);
    U16(0);
    U16(static_cast<UINT32>(height));
    U16(static_cast<UINT32>(width));
  }
};

}  // namespace

PictOpcodeData PictOpcode(UINT32 op) {
  // The fixed data lengths of opcodes 0x0000 to 0x002F; -1 marks the
  // opcodes measured otherwise (below).
  static const INT8 kFixed[0x30] = {
      //   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
      0, -1, 8,  2,  1,  2,  4,  4,  2,  8,  8,  4,  4,  2,  4,  4,   // 0x00
      8, 2,  -1, -1, -1, 2,  2,  0,  0,  0,  6,  6,  0,  6,  0,  6,   // 0x10
      8, 4,  6,  2,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // 0x20
  };
  if (op == pictOpHeader) return {pictFixed, 24};
  if (op > pictOpEnd) return {pictRefused, 0};
  if (op < 0x30 && kFixed[op] >= 0) return {pictFixed, kFixed[op]};
  if (op == pictOpEnd) return {pictEnd, 0};
  if (op >= 0x12 && op <= 0x14) return {pictRefused, 0};    // pixel patterns
  if (op == 0x28) return {pictByteCount, 4};                // long text: point, count, text
  if (op == 0x29 || op == 0x2A) return {pictByteCount, 1};  // one offset, count, text
  if (op == 0x2B) return {pictByteCount, 2};                // two offsets, count, text
  if (op == pictOpClip || (op >= 0x70 && op <= 0x77) || (op >= 0x80 && op <= 0x87)) return {pictSized, 0};
  if ((op >= 0x24 && op <= 0x2F) || (op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F) ||
      (op >= 0xA2 && op <= 0xAF))
    return {pictWordCount, 0};
  if (op == 0xA1) return {pictWordCount, 2};  // long comment: kind, length, data
  if (op == 0x90 || op == 0x91 || (op >= 0x98 && op <= 0x9B)) return {pictBitmap, 0};
  if (op >= 0xD0) return {pictLongCount, 0};
  if (op == 0xA0) return {pictFixed, 2};  // short comment: kind
  if (op >= 0xB0) return {pictFixed, 0};  // reserved, no data
  // Rectangles, rounded rectangles, ovals and arcs; the "same" forms have
  // none but the arc's angles.
  const UINT32 shape = op & 0xF8;
  const bool same = (op & 0x08) != 0;
  if (shape == 0x60) return {pictFixed, 12};
  if (shape == 0x68) return {pictFixed, 4};
  return {pictFixed, same ? 0 : 8};  // 0x30 to 0x5F; 0x78 to 0x7F and 0x88 to 0x8F have none
}

BOOL ReadPict(fiFile* stream, INT32 outputBits, void* pixels, PicturePalette* palette, INT32 width,
              INT32 height, INT32 stride, INT32* depth, INT32* outWidth, INT32* outHeight, CHAR* extra) {
  if (!stream || (outputBits != 0 && outputBits != 8 && outputBits != 32)) return FALSE;
  if (pixels && (outputBits != 32 || !PictSideOk(width) || !PictSideOk(height) || stride / 4 < width))
    return FALSE;
  PictIn in(stream);
  if (in.start < 0 || in.end < in.start) return FALSE;
  // A picture that is not read leaves no comment: the next format tried
  // must not find this file's first bytes there.
  struct ExtraClear {
    CHAR* extra;
    bool keep = false;
    ~ExtraClear() {
      if (extra && !keep) std::memset(extra, 0, kPictCommentBytes);
    }
  } clear{extra};

  if (extra) {
    if (!in.Read(extra, kPictCommentBytes)) return FALSE;
    extra[kPictCommentBytes - 1] = 0;  // the comment is text and ends inside its block
  } else if (!in.Skip(kPictCommentBytes)) {
    return FALSE;
  }
  UINT8 frame[10];  // picture size, top, left, bottom, right
  if (!in.Read(frame, sizeof frame)) return FALSE;
  const INT32 pictureWidth = PictBeI16(frame + 8) - PictBeI16(frame + 4);
  const INT32 pictureHeight = PictBeI16(frame + 6) - PictBeI16(frame + 2);
  if (outWidth) *outWidth = pictureWidth;
  if (outHeight) *outHeight = pictureHeight;
  if (!PictSideOk(pictureWidth) || !PictSideOk(pictureHeight)) return FALSE;
  // Version 1 pictures (the byte opcode 0x11, then the byte 1) are not read.
  UINT32 op = 0, version = 0;
  if (!in.U16(&op) || op != pictOpVersion || !in.U16(&version) || version != kPictVersion2) return FALSE;

  for (;;) {
    if (!in.Align() || !in.U16(&op)) return FALSE;
    const PictOpcodeData d = PictOpcode(op);
    if (d.kind == pictBitmap) break;
    if (!PictSkipData(in, d)) return FALSE;
  }
  const bool direct = op == pictOpDirectBitsRect || op == pictOpDirectBitsRgn;
  const bool region = op == pictOpBitsRgn || op == pictOpPackBitsRgn || op == pictOpDirectBitsRgn;
  UINT8 record[kPictPixMapBytes];
  if ((direct && !in.Skip(4)) || !in.Read(record, sizeof record)) return FALSE;  // base address, pixel map
  const PictPixMap m = PictParsePixMap(record);
  if (depth) *depth = m.pixelSize;
  if (outputBits == 0) {
    clear.keep = true;
    return TRUE;
  }
  if (outputBits == 8 && (m.pixelSize > 23 || direct)) return FALSE;  // no colour table to answer

  PicturePalette own;  // 32-bit output without a record; unset entries are black
  std::memset(&own, 0, sizeof own);
  if (!direct) {
    UINT8 head[8];  // seed, flags, size (entries - 1)
    if (!in.Read(head, sizeof head)) return FALSE;
    const UINT32 size = PictBe16(head + 6);
    if (size > 255) return FALSE;
    PicturePalette* fill = palette ? palette : outputBits == 32 ? &own : nullptr;
    if (fill) {
      fill->count = static_cast<INT32>(size + 1);
      for (UINT32 i = 0; i <= size; ++i) {
        UINT8 e[8];  // value, red, green, blue
        if (!in.Read(e, sizeof e)) return FALSE;
        fill->entries[i][0] = e[2];
        fill->entries[i][1] = e[4];
        fill->entries[i][2] = e[6];
        fill->entries[i][3] = 0;
      }
    } else if (!in.Skip((size + 1) * 8)) {
      return FALSE;
    }
  }
  if (!pixels) {
    clear.keep = true;
    return TRUE;
  }
  UINT32 regionSize = 0;
  if (!in.Skip(18) || (region && !(in.U16(&regionSize) && regionSize >= 2 && in.Skip(regionSize - 2))))
    return FALSE;  // source and destination rectangles, mode; the region counts its size word
  const bool packed = m.rowBytes >= 8 && (m.packType == 0 || m.packType > 2);
  if (!PictSideOk(m.width) || !PictSideOk(m.height) || m.rowBytes < 1 || m.rowBytes > kPictMaxRowBytes ||
      !PictLayoutDecodes(m, direct, packed))
    return FALSE;
  const PicturePalette& table = palette ? *palette : own;
  const INT32 rows = std::min(height, m.height);
  const INT32 cols = std::min(width, m.width);
  UINT8* out = static_cast<UINT8*>(pixels);
  if (!(packed ? PictReadPackedRows(in, m, table, out, cols, rows, stride)
               : PictReadPlainRows(in, m, table, out, cols, rows, stride)))
    return FALSE;
  clear.keep = true;
  return TRUE;
}

BOOL ReadPictInfo(fiFile* stream, INT32* depth, INT32* width, INT32* height) {
  if (!stream) return FALSE;
  const INT32 at = stream->vtbl->Tell(stream);
  const BOOL ok = ReadPict(stream, 0, nullptr, nullptr, 0, 0, 0, depth, width, height, nullptr);
  stream->vtbl->Seek(stream, at);
  return ok;
}

BOOL ReadPictPalette(fiFile* stream, PicturePalette* palette) {
  if (!palette) return FALSE;
  return ReadPict(stream, 8, nullptr, palette, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

BOOL ReadPictPixels(fiFile* stream, void* pixels, INT32 width, INT32 height, INT32 stride, CHAR* extra) {
  if (!pixels) return FALSE;
  return ReadPict(stream, 32, pixels, nullptr, width, height, stride, nullptr, nullptr, nullptr, extra);
}

BOOL WritePict(fiFile* stream, INT32 sourceBits, INT32 outputBits, const void* pixels,
               const PicturePalette* palette, INT32 width, INT32 height, INT32 stride, const CHAR* extra) {
  if (!stream || !pixels || !PictSideOk(width) || !PictSideOk(height)) return FALSE;
  const bool indexed = outputBits == 8;
  if (indexed) {
    // 8-bit output needs 8-bit pixels and a colour table to write.
    if (sourceBits != 8 || !palette || palette->count < 1 || palette->count > 256) return FALSE;
  } else if ((outputBits != 24 && outputBits != 32) || (sourceBits != 24 && sourceBits != 32)) {
    return FALSE;
  }
  const INT32 pixelBytes = sourceBits / 8;
  if (stride / pixelBytes < width) return FALSE;
  INT32 rowBytes = indexed ? (width + 1) & ~1 : outputBits == 24 ? (3 * width + 1) & ~1 : 4 * width;
  // Rows under 8 bytes are stored as the source pixels are; two 32-bit
  // pixels written as 24 bits (row bytes 6) would not fit, so such a row
  // takes 8 bytes and is packed.
  if (rowBytes < 8 && width * pixelBytes > rowBytes) rowBytes = 8;
  if (rowBytes > kPictMaxRowBytes) return FALSE;

  PictOut o{stream};
  CHAR block[kPictCommentBytes] = {};
  if (extra) std::memcpy(block, extra, strnlen(extra, kPictCommentBytes));  // text, within its block
  o.Bytes(block, kPictCommentBytes);
  o.U16(0);  // picture size: not kept
  o.Rect(height, width);
  o.U16(pictOpVersion);
  o.U16(kPictVersion2);
  o.U16(pictOpHeader);
  o.U16(0xFFFE);  // version -2
  o.U16(0);
  o.U32(kPictResolution);
  o.U32(kPictResolution);
  o.Rect(height, width);
  o.U32(0);
  o.U16(pictOpClip);
  o.U16(10);
  o.Rect(height, width);
  if (indexed) {
    o.U16(pictOpPackBitsRect);
  } else {
    o.U16(pictOpDirectBitsRect);
    o.U32(0x000000FF);  // base address
  }
  // The pixel map record.
  o.U16(static_cast<UINT32>(rowBytes) | 0x8000);
  o.Rect(height, width);
  o.U16(0);                // version
  o.U16(indexed ? 0 : 4);  // pack type
  o.U32(0);                // pack size
  o.U32(kPictResolution);
  o.U32(kPictResolution);
  o.U16(indexed ? 0 : 16);  // pixel type: indexed or direct RGB
  o.U16(static_cast<UINT32>(sourceBits));
  const INT32 cmpCount = outputBits / 8;
  o.U16(static_cast<UINT32>(cmpCount));
  o.U16(8);  // component size
  o.U32(0);  // component-run bytes
  o.U32(0);  // colour table handle
  o.U32(0);  // reserved
  if (indexed) {
    o.U32(0);  // seed
    o.U16(0);  // flags
    o.U16(static_cast<UINT32>(palette->count - 1));
    for (INT32 i = 0; i < palette->count; ++i) {
      o.U16(0);
      for (INT32 c = 0; c < 3; ++c) o.U16(palette->entries[i][c] * 257u);
    }
  }
  o.Rect(height, width);  // source
  o.Rect(height, width);  // destination
  o.U16(0);               // transfer mode

  const UINT8* source = static_cast<const UINT8*>(pixels);
  if (rowBytes > 7) {
    const INT32 n = indexed ? width : cmpCount * width;
    std::vector<UINT8> prepared(static_cast<size_t>(n));
    std::vector<UINT8> packed(static_cast<size_t>(n + (n + 127) / 128));
    for (INT32 r = 0; r < height && o.ok; ++r) {
      const UINT8* row = source + static_cast<size_t>(r) * static_cast<size_t>(stride);
      if (indexed) {
        std::memcpy(prepared.data(), row, static_cast<size_t>(width));
      } else {
        // Component runs: (alpha,) red, green, blue, from bytes (3,) 2, 1, 0
        // of each pixel; a 24-bit source has no alpha and gives zeros.
        UINT8* run = prepared.data();
        if (cmpCount == 4) {
          for (INT32 x = 0; x < width; ++x) run[x] = pixelBytes == 4 ? row[4 * x + 3] : 0;
          run += width;
        }
        for (INT32 c = 2; c >= 0; --c, run += width)
          for (INT32 x = 0; x < width; ++x) run[x] = row[pixelBytes * x + c];
      }
      const INT32 length = PackBits(prepared.data(), n, packed.data());
      if (rowBytes < 251)
        o.U8(static_cast<UINT32>(length));
      else
        o.U16(static_cast<UINT32>(length));
      o.Bytes(packed.data(), length);
    }
  } else {
    const INT32 n = width * pixelBytes;
    for (INT32 r = 0; r < height && o.ok; ++r) {
      o.Bytes(source + static_cast<size_t>(r) * static_cast<size_t>(stride), n);
      o.Zeros(rowBytes - n);
    }
  }
  if (o.at & 1) o.U8(0);
  o.U16(pictOpEnd);
  return o.ok ? TRUE : FALSE;
}

INT32 PackBits(const UINT8* row, INT32 length, UINT8* out) {
  if (length <= 0) return 0;
  enum { single, literal, literalPair, repeat } state = single;
  INT32 head = 0;  // the current run's count byte
  INT32 run = 1;   // bytes the current run stands for
  INT32 o = 0;
  auto startSingle = [&](UINT8 b) {
    head = o;
    out[o++] = 0;
    out[o++] = b;
    run = 1;
    state = single;
  };
  auto joinLiteral = [&](UINT8 b) {
    out[o++] = b;
    ++out[head];
    ++run;
  };
  startSingle(row[0]);
  for (INT32 i = 1; i < length; ++i) {
    const UINT8 b = row[i];
    switch (state) {
      case single:
        if (b == out[head + 1]) {
          out[head] = static_cast<UINT8>(-1);
          run = 2;
          state = repeat;
        } else {
          joinLiteral(b);
          state = literal;
        }
        break;
      case repeat:
        if (b == out[head + 1] && run < 128) {
          --out[head];
          ++run;
        } else {
          startSingle(b);
        }
        break;
      case literal:
        if (run == 128) {
          startSingle(b);
        } else {
          if (b == out[o - 1]) state = literalPair;
          joinLiteral(b);
        }
        break;
      case literalPair:
        if (b == out[o - 1]) {
          // The pair leaves the literal run and, with b, makes a repeat run of 3.
          out[head] = static_cast<UINT8>(out[head] - 2);
          o -= 2;
          head = o;
          out[o++] = static_cast<UINT8>(-2);
          out[o++] = b;
          run = 3;
          state = repeat;
        } else if (run == 128) {
          startSingle(b);
        } else {
          joinLiteral(b);
          state = literal;
        }
        break;
    }
  }
  return o;
}

namespace {

// The unpacker over units of `unit` bytes: counts in units, limits in bytes.
BOOL PictUnpack(const UINT8* source, INT32 length, INT32 unpackedBytes, UINT8* destination, INT32 room,
                INT32 unit) {
  if (!destination || room <= 0) return unpackedBytes <= 0;
  const INT32 want = std::max(0, std::min(unpackedBytes, room));
  INT32 in = 0, out = 0;
  while (source && in < length && out < want) {
    const INT32 n = static_cast<INT8>(source[in++]);
    if (n >= 0) {
      const INT32 bytes = std::min({(n + 1) * unit, (length - in) / unit * unit, want - out});
      std::memcpy(destination + out, source + in, static_cast<size_t>(bytes));
      in += (n + 1) * unit;
      out += bytes;
    } else {
      if (length - in < unit) break;
      for (INT32 k = 0; k < 1 - n && out < want; ++k)
        for (INT32 u = 0; u < unit && out < want; ++u) destination[out++] = source[in + u];
      in += unit;
    }
  }
  std::memset(destination + out, 0, static_cast<size_t>(room - out));
  return out == want;
}

}  // namespace

BOOL UnpackBits(const UINT8* source, INT32 length, INT32 unpackedBytes, UINT8* destination, INT32 room) {
  return PictUnpack(source, length, unpackedBytes, destination, room, 1);
}

BOOL UnpackWords(const UINT8* source, INT32 length, INT32 unpackedBytes, UINT8* destination, INT32 room) {
  return PictUnpack(source, length, unpackedBytes, destination, room, 2);
}
