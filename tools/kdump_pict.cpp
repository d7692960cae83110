// kdump on PICT pictures: the comment of the 512-byte block, the frame, the
// opcode walk as the engine's reader measures it (offset, opcode, data
// bytes) up to the first bitmap, that bitmap's pixel map record, colour
// table, rectangles and region, and then what the engine's reader makes of
// the picture through a memory stream (its depth and size, whether its
// pixels read). A walk that leaves the file or meets an opcode the reader
// refuses ends with error 12.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "kdump.h"

namespace {

using Bytes = std::vector<UINT8>;

// A read position over the file's bytes. Numbers are stored high byte first, and offsets count
// from `at`. The readers neither advance `at` nor check bounds, so call Has for the whole span
// first.
struct PictCursor {
  const Bytes& b;
  size_t at;

  // Comparing `at` with the size first keeps the subtraction from wrapping when `at` is past the
  // end.
  bool Has(size_t n) const { return at <= b.size() && n <= b.size() - at; }
  UINT32 U16(size_t offset) const { return static_cast<UINT32>(b[at + offset] << 8 | b[at + offset + 1]); }
  // The cast to INT16 restores the sign: 0xFFFE reads as -2.
  INT32 I16(size_t offset) const { return static_cast<INT16>(U16(offset)); }
  UINT32 U32(size_t offset) const { return U16(offset) << 16 | U16(offset + 2); }
};

// Unnamed opcodes give an empty string, not null, so callers can test the first character to
// decide whether a separator is printed.
const char* PictOpcodeName(UINT32 op) {
  switch (op) {
    case 0x0000:
      return "NOP";
    case 0x0001:
      return "clip region";
    case 0x0011:
      return "version";
    case 0x001A:
      return "RGB foreground";
    case 0x001B:
      return "RGB background";
    case 0x0090:
      return "BitsRect";
    case 0x0091:
      return "BitsRgn";
    case 0x0098:
      return "PackBitsRect";
    case 0x0099:
      return "PackBitsRgn";
    case 0x009A:
      return "DirectBitsRect";
    case 0x009B:
      return "DirectBitsRgn";
    case 0x00A0:
      return "short comment";
    case 0x00A1:
      return "long comment";
    case 0x00FF:
      return "end of picture";
    case 0x0C00:
      return "header";
    default:
      return "";
  }
}

// The data bytes of an opcode the walk passes, or -1 when it leaves the file.
int64_t PictDataBytes(const PictCursor& c, PictOpcodeData d) {
  // For the counted kinds this is the fixed part before the count. With 2 fixed bytes and a count
  // word of 10, the result is 2 + 2 + 10 = 14.
  int64_t n = d.bytes;
  switch (d.kind) {
    case pictFixed:
      return c.Has(n) ? n : -1;
    case pictByteCount:
      if (!c.Has(n + 1)) return -1;
      n += 1 + c.b[c.at + n];
      break;
    case pictWordCount:
      if (!c.Has(n + 2)) return -1;
      n += 2 + c.U16(n);
      break;
    case pictLongCount:
      if (!c.Has(n + 4)) return -1;
      // The sum is made in 64 bits, so a count near 0xFFFFFFFF cannot wrap to a small length.
      n += 4 + static_cast<int64_t>(c.U32(n));
      break;
    case pictSized:
      // Here the size word counts itself, so a value below 2 is impossible, and the total replaces
      // d.bytes.
      if (!c.Has(2) || c.U16(0) < 2) return -1;
      n = c.U16(0);
      break;
    default:
      return -1;
  }
  // The checks above cover only the count fields; this one covers the data they announce.
  return c.Has(static_cast<size_t>(n)) ? n : -1;
}

// Prints the walk and the first bitmap's headers; false when the walk fails.
bool PrintPictWalk(const Bytes& b) {
  PictCursor c{b, 0};
  // 14 bytes are the size word, four frame words and four version bytes, so the fixed reads up to
  // offset 526 need no further check.
  if (!c.Has(512 + 14)) return false;
  std::string comment;
  for (size_t i = 0; i < 512 && b[i]; ++i)
    comment += b[i] >= 0x20 && b[i] < 0x7F ? static_cast<char>(b[i]) : '.';
  std::printf("PICT picture: %zu bytes\n  comment \"%s\"\n", b.size(), comment.c_str());
  c.at = 512;
  // The frame is stored as top, left, bottom, right: 0 0 100 200 prints as 200 x 100.
  std::printf("  picture size %u, frame %d %d %d %d (%d x %d)\n", c.U16(0), c.I16(2), c.I16(4), c.I16(6),
              c.I16(8), c.I16(8) - c.I16(4), c.I16(6) - c.I16(2));
  c.at = 522;
  if (c.U16(0) != 0x0011 || c.U16(2) != 0x02FF) {
    std::printf("  @522 %02X %02X %02X %02X: no version 2 opcode\n", b[522], b[523], b[524], b[525]);
    return false;
  }
  std::printf("  @522 0x0011 version 2\n");
  c.at = 526;
  UINT32 op = 0;
  for (;;) {
    // Opcodes start on even offsets, so data ending at 531 is followed by a pad byte and the next
    // opcode is at 532.
    c.at += c.at & 1;
    if (!c.Has(2)) {
      std::printf("  @%zu the file ends\n", c.at);
      return false;
    }
    op = c.U16(0);
    const size_t at = c.at;
    c.at += 2;
    const PictOpcodeData d = PictOpcode(op);
    if (d.kind == pictBitmap) {
      std::printf("  @%zu 0x%04X %s\n", at, op, PictOpcodeName(op));
      break;
    }
    // Both kinds stop the walk, since no bitmap headers can follow to be printed.
    if (d.kind == pictEnd || d.kind == pictRefused) {
      std::printf("  @%zu 0x%04X %s%srefused before a bitmap\n", at, op, PictOpcodeName(op),
                  *PictOpcodeName(op) ? ": " : "");
      return false;
    }
    const int64_t n = PictDataBytes(c, d);
    if (n < 0) {
      std::printf("  @%zu 0x%04X %s%sdata leaves the file\n", at, op, PictOpcodeName(op),
                  *PictOpcodeName(op) ? ": " : "");
      return false;
    }
    std::printf("  @%zu 0x%04X %s%s%lld bytes\n", at, op, PictOpcodeName(op), *PictOpcodeName(op) ? ", " : "",
                static_cast<long long>(n));
    c.at += static_cast<size_t>(n);
  }
  // The direct forms carry a base address before the pixel map and no colour table after it.
  const bool direct = op == 0x009A || op == 0x009B;
  if (direct) {
    if (!c.Has(4)) return false;
    std::printf("  base address 0x%08X\n", c.U32(0));
    c.at += 4;
  }
  if (!c.Has(46)) return false;
  std::printf("  pixel map @%zu\n", c.at);
  // The top bit is a flag, not part of the width: 0x8050 prints as rowBytes 80 with the flag.
  std::printf("    rowBytes %u%s\n", c.U16(0) & 0x7FFF, c.U16(0) & 0x8000 ? " (pixel map flag)" : "");
  std::printf("    bounds %d %d %d %d (%d x %d)\n", c.I16(2), c.I16(4), c.I16(6), c.I16(8),
              c.I16(8) - c.I16(4), c.I16(6) - c.I16(2));
  std::printf("    version %d, packType %d, packSize %u\n", c.I16(10), c.I16(12), c.U32(14));
  std::printf("    hRes 0x%08X, vRes 0x%08X\n", c.U32(18), c.U32(22));
  std::printf("    pixelType %d, pixelSize %d, cmpCount %d, cmpSize %d\n", c.I16(26), c.I16(28), c.I16(30),
              c.I16(32));
  std::printf("    planeBytes %u, pmTable %u, reserved %u\n", c.U32(34), c.U32(38), c.U32(42));
  c.at += 46;
  if (!direct) {
    if (!c.Has(8)) return false;
    // The table stores its entry count less one: 255 means 256 entries. The sum is 32-bit, so
    // 0xFFFF gives 65536.
    const UINT32 entries = c.U16(6) + 1;
    std::printf("  colour table: seed %u, flags 0x%04X, %u entries\n", c.U32(0), c.U16(4), entries);
    c.at += 8;
    // A table cut short by the end of the file stops the loop early; the check for 18 bytes below
    // then fails too, and the walk returns false.
    for (UINT32 i = 0; i < entries && c.Has(8); ++i, c.at += 8)
      std::printf("    %3u value %u rgb %04X %04X %04X\n", i, c.U16(0), c.U16(2), c.U16(4), c.U16(6));
  }
  // Two rectangles of 8 bytes each and the mode word.
  if (!c.Has(18)) return false;
  std::printf("  source %d %d %d %d, destination %d %d %d %d, mode %u\n", c.I16(0), c.I16(2), c.I16(4),
              c.I16(6), c.I16(8), c.I16(10), c.I16(12), c.I16(14), c.U16(16));
  c.at += 18;
  if (op == 0x0091 || op == 0x0099 || op == 0x009B) {
    if (!c.Has(2)) return false;
    std::printf("  region %u bytes\n", c.U16(0));
    // The region's size word includes its own two bytes, so it is the full step to the pixel data.
    c.at += c.U16(0);
  }
  std::printf("  pixel data @%zu\n", c.at);
  return true;
}

// What the engine's reader answers for the picture in a memory stream.
int PrintPictRead(const Bytes& b) {
  spInstance* host = NewDumpHost();
  if (!host) return Fail(exErrOutOfMemory);
  mmLow* low = host->GetMmLow();
  fiSys* fi = host->GetFiSys();
  // Stays in force if the handle, the stream or the picture information cannot be had.
  int code = exErrFileCorrupt;
  const mmLowHandle handle = low->vtbl->AllocHandle(low, static_cast<UINT32>(b.size()), FALSE);
  if (handle) {
    std::memcpy(low->vtbl->LockHandle(low, handle), b.data(), b.size());
    low->vtbl->UnlockHandle(low, handle);
    fiFile* s = fi->Ops()->OpenMemoryStream(fi, handle, static_cast<INT32>(b.size()), fiModeRead);
    INT32 depth = 0, width = 0, height = 0;
    // The limit is 67,108,864 pixels, or 256 MiB at 4 bytes each; 8192 x 8192 is still read. The
    // product is taken in 64 bits so that large sides cannot overflow it. A picture over the limit
    // counts as success, because its headers were understood.
    if (s && ReadPictInfo(s, &depth, &width, &height) && static_cast<int64_t>(width) * height > (1 << 26)) {
      std::printf("engine: depth %d, %d x %d, pixels not read here (too many)\n", depth, width, height);
      code = exErrNone;
    } else if (s && ReadPictInfo(s, &depth, &width, &height)) {
      // The output rows are 4 bytes per pixel with no padding, whatever depth the picture has.
      const size_t stride = static_cast<size_t>(width) * 4;
      std::vector<UINT8> pixels(stride * static_cast<size_t>(height));
      CHAR extra[kPictCommentBytes];
      const BOOL read = ReadPictPixels(s, pixels.data(), width, height, static_cast<INT32>(stride), extra);
      std::printf("engine: depth %d, %d x %d, pixels %s\n", depth, width, height, read ? "read" : "not read");
      code = read ? exErrNone : exErrFileCorrupt;
    }
    // Teardown runs in reverse order of creation: the stream, the handle under it, then the host
    // that supplied both systems.
    if (s) s->vtbl->Release(s);
    low->vtbl->FreeHandle(low, handle);
  }
  host->vtbl->Release(host);
  return code ? Fail(code) : 0;
}

}  // namespace

int DumpPict(const std::vector<UINT8>& bytes) {
  // The walk's result is dropped on purpose: the exit code comes from the engine's reader alone,
  // which still runs when the walk stops early.
  PrintPictWalk(bytes);
  return PrintPictRead(bytes);
}

bool IsPictFileBytes(const std::vector<UINT8>& bytes) {
  // After the 512-byte block, the picture size and the frame: the version
  // opcode 0x0011 with version 2 (0x02FF), or the version-1 opcode 0x11 0x01.
  if (bytes.size() < 526) return false;
  // 522 is the 512-byte block plus 2 size bytes and 8 frame bytes. Version 1 files pass this test
  // although PrintPictWalk lists only version 2.
  const UINT8* v = bytes.data() + 522;
  return (v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF) || (v[0] == 0x11 && v[1] == 0x01);
}
