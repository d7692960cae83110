// kdump on BMP, TGA and JPEG pictures and bitmap resources (.dib: the info
// header, and whether the drawing stand-in decodes it): the headers as stored (BMP file and
// info headers; the TGA header, image ID and footer; the JPEG marker walk
// with the frame's sides and components), then what the engine's readers
// make of the file (depth, sides, whether its pixels read). With --png OUT
// the pixels the engine reads (any picture it reads, PICT too) are written
// to OUT as an RGBA PNG, so a decode can be compared with another program's.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "core/picture/PngWriter.h"
#include "kdump.h"
#include "platform/Paths.h"
#include "platform/win/Gdi.h"

namespace {

using Bytes = std::vector<UINT8>;

UINT32 KdPictureLe16(const Bytes& b, size_t at) { return static_cast<UINT32>(b[at] | b[at + 1] << 8); }
UINT32 KdPictureBe16(const Bytes& b, size_t at) { return static_cast<UINT32>(b[at] << 8 | b[at + 1]); }

constexpr char kKdPictureTgaSignature[] =
    "TRUEVISION-XFILE.";  // and its 0 byte: the last 18 bytes of a TGA 2.0 file

bool KdPictureIsBmp(const Bytes& b) { return b.size() >= 54 && b[0] == 'B' && b[1] == 'M'; }
bool KdPictureIsJpeg(const Bytes& b) { return b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }
bool KdPictureIsTga(const Bytes& b) {
  return b.size() >= 18 + 26 && std::memcmp(b.data() + b.size() - sizeof kKdPictureTgaSignature,
                                            kKdPictureTgaSignature, sizeof kKdPictureTgaSignature) == 0;
}

void KdPicturePrintBmp(const Bytes& b) {
  const INT32 height = static_cast<INT32>(WordAt(b, 22));
  std::printf("BMP picture: %zu bytes\n", b.size());
  std::printf("  file size      %u\n  data offset    %u\n", WordAt(b, 2), WordAt(b, 10));
  std::printf("  info size      %u\n  width          %d\n", WordAt(b, 14), static_cast<INT32>(WordAt(b, 18)));
  std::printf("  height         %d (rows %s)\n", height, height < 0 ? "top to bottom" : "bottom to top");
  std::printf("  planes         %u\n  bits           %u\n", KdPictureLe16(b, 26), KdPictureLe16(b, 28));
  std::printf("  compression    %u\n  image size     %u\n", WordAt(b, 30), WordAt(b, 34));
  std::printf("  pixels/metre   %d x %d\n", static_cast<INT32>(WordAt(b, 38)),
              static_cast<INT32>(WordAt(b, 42)));
  std::printf("  colours used   %u\n  important      %u\n", WordAt(b, 46), WordAt(b, 50));
}

void KdPicturePrintTga(const Bytes& b) {
  static const char* const kTypes[] = {"no image", "colour-mapped", "true colour", "grey"};
  const UINT32 type = b[2];
  const char* typeName = type <= 3    ? kTypes[type]
                         : type == 9  ? "run-length colour-mapped"
                         : type == 10 ? "run-length true colour"
                         : type == 11 ? "run-length grey"
                                      : "unknown";
  std::printf("TGA picture: %zu bytes\n", b.size());
  std::printf("  id length      %u\n", b[0]);
  std::printf("  colour map     type %u, first %u, length %u, entry %u bits\n", b[1], KdPictureLe16(b, 3),
              KdPictureLe16(b, 5), b[7]);
  std::printf("  image type     %u (%s)\n", type, typeName);
  std::printf("  origin         %u, %u\n  width          %u\n  height         %u\n", KdPictureLe16(b, 8),
              KdPictureLe16(b, 10), KdPictureLe16(b, 12), KdPictureLe16(b, 14));
  std::printf("  pixel depth    %u\n", b[16]);
  std::printf("  descriptor     0x%02X (%s%s)\n", b[17], b[17] & 0x20 ? "top to bottom" : "bottom to top",
              b[17] & 0x10 ? ", right to left" : "");
  std::string id;
  for (size_t i = 0; i < b[0] && 18 + i < b.size() && b[18 + i]; ++i) {
    const char c = static_cast<char>(b[18 + i]);
    id += c >= 0x20 && c < 0x7F ? c : '.';
  }
  std::printf("  image id       \"%s\"\n", id.c_str());
  const size_t footer = b.size() - 26;
  std::printf("  footer         extension %u, developer %u, \"%s\"\n", WordAt(b, footer),
              WordAt(b, footer + 4), kKdPictureTgaSignature);
}

// The markers up to the end of the file: each with its offset and length;
// the frame header's precision, sides and components; the entropy-coded
// data after a scan header runs to the next marker that is not a restart.
void KdPicturePrintJpeg(const Bytes& b) {
  std::printf("JPEG picture: %zu bytes\n", b.size());
  size_t at = 0;
  while (at + 2 <= b.size()) {
    if (b[at] != 0xFF) {
      std::printf("  @%zu no marker\n", at);
      return;
    }
    const UINT32 m = b[at + 1];
    if (m == 0xD8 || m == 0xD9 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
      std::printf("  @%zu %s\n", at, m == 0xD8 ? "SOI" : m == 0xD9 ? "EOI" : m == 0x01 ? "TEM" : "RST");
      at += 2;
      if (m == 0xD9) return;
      continue;
    }
    if (m == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (at + 4 > b.size()) break;
    const UINT32 length = KdPictureBe16(b, at + 2);
    const size_t end = at + 2 + length;
    if (length < 2 || end > b.size()) {
      std::printf("  @%zu marker 0x%02X, %u bytes: past the end\n", at, m, length);
      return;
    }
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC && length >= 8) {
      std::printf("  @%zu SOF%u %u bytes: %u bits, %u x %u, %u components\n", at, m - 0xC0, length, b[at + 4],
                  KdPictureBe16(b, at + 7), KdPictureBe16(b, at + 5), b[at + 9]);
    } else if (m >= 0xE0 && m <= 0xEF) {
      std::string id;
      for (size_t i = at + 4; i < end && b[i] && id.size() < 16; ++i)
        id += b[i] >= 0x20 && b[i] < 0x7F ? static_cast<char>(b[i]) : '.';
      std::printf("  @%zu APP%u %u bytes \"%s\"\n", at, m - 0xE0, length, id.c_str());
    } else {
      const char* name = m == 0xC4   ? "DHT"
                         : m == 0xDB ? "DQT"
                         : m == 0xDD ? "DRI"
                         : m == 0xDA ? "SOS"
                         : m == 0xFE ? "COM"
                                     : "marker";
      std::printf("  @%zu %s 0x%02X %u bytes\n", at, name, m, length);
    }
    at = end;
    if (m == 0xDA) {
      size_t next = at;
      while (next + 1 < b.size() &&
             !(b[next] == 0xFF && b[next + 1] != 0 && (b[next + 1] < 0xD0 || b[next + 1] > 0xD7)))
        ++next;
      std::printf("  @%zu entropy-coded data, %zu bytes\n", at, next - at);
      at = next;
    }
  }
  std::printf("  @%zu end of file\n", at);
}

}  // namespace

bool IsPictureFileBytes(const std::vector<UINT8>& bytes) {
  return KdPictureIsBmp(bytes) || KdPictureIsJpeg(bytes) || KdPictureIsTga(bytes);
}

int DumpDib(const std::vector<UINT8>& b) {
  std::printf("bitmap resource (DIB): %zu bytes\n", b.size());
  if (b.size() < 40) {
    std::printf("  too short for its header\n");
    return Fail(exErrFileCorrupt);
  }
  const INT32 height = static_cast<INT32>(WordAt(b, 8));
  std::printf("  header size    %u\n  width          %d\n", WordAt(b, 0), static_cast<INT32>(WordAt(b, 4)));
  std::printf("  height         %d (rows %s)\n", height, height < 0 ? "top to bottom" : "bottom to top");
  std::printf("  planes         %u\n  bits           %u\n", KdPictureLe16(b, 12), KdPictureLe16(b, 14));
  std::printf("  compression    %u\n  image size     %u\n", WordAt(b, 16), WordAt(b, 20));
  std::printf("  pixels/metre   %d x %d\n", static_cast<INT32>(WordAt(b, 24)),
              static_cast<INT32>(WordAt(b, 28)));
  std::printf("  colours used   %u\n  important      %u\n", WordAt(b, 32), WordAt(b, 36));
  HBITMAP bitmap = platform::GdiBitmapFromDib(b.data(), b.size());
  platform::GdiBitmapView view{};
  if (!bitmap || !platform::GdiBitmap(bitmap, &view)) {
    std::printf("decoded: no\n");
    return Fail(exErrFileCorrupt);
  }
  std::printf("decoded: %d x %d, 32 bits\n", view.width, view.height);
  DeleteObject(bitmap);
  return 0;
}

int DumpPicture(const char* path, const std::vector<UINT8>& bytes, const char* pngPath) {
  if (KdPictureIsBmp(bytes))
    KdPicturePrintBmp(bytes);
  else if (KdPictureIsJpeg(bytes))
    KdPicturePrintJpeg(bytes);
  else if (KdPictureIsTga(bytes))
    KdPicturePrintTga(bytes);
  spInstance* host = NewDumpHost();
  if (!host) return Fail(exErrOutOfMemory);
  const std::string enginePath = platform::EnginePath(path);
  INT32 depth = 0, width = 0, height = 0;
  int code = 0;
  if (!GetPictureFileInfo(host, enginePath.c_str(), &depth, &width, &height)) {
    std::printf("engine: not a picture it reads\n");
    code = Fail(exErrFileCorrupt);
  } else {
    std::vector<UINT8> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    CHAR comment[kPictCommentBytes];
    const BOOL read =
        ReadPictureFile(host, enginePath.c_str(), pixels.data(), width, height, width * 4, comment);
    std::printf("engine: depth %d, %d x %d, pixels %s\n", depth, width, height, read ? "read" : "not read");
    if (read && comment[0]) std::printf("engine comment: \"%.*s\"\n", kPictCommentBytes, comment);
    if (!read) {
      code = Fail(exErrFileCorrupt);
    } else if (pngPath) {
      // Bytes B, G, R, A in memory become R, G, B, A. A picture of fewer
      // than 32 bits, and a JPEG (an RGB stream, read as 32-bit pixels with
      // alpha 0), carries no alpha and is written opaque.
      const bool opaque = depth < 32 || KdPictureIsJpeg(bytes);
      for (size_t i = 0; i < pixels.size(); i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        if (opaque) pixels[i + 3] = 255;
      }
      if (WritePng(pngPath, width, height, 4, pixels.data(), width * 4)) {
        std::printf("PNG: %s, %d x %d RGBA\n", pngPath, width, height);
      } else {
        code = Fail(exErrOpenFailed, pngPath);
      }
    }
  }
  host->vtbl->Release(host);
  return code;
}
