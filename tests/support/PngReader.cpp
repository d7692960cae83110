// Reads the chunks, inflates the IDAT stream and undoes the row filters.
#include "support/PngReader.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Decodes a whole PNG from memory in three passes: the chunk walk collects the size, channel count
// and packed data, zlib inflates that data in one call, and the filter pass rebuilds the rows from
// the top, because a row may refer to the one above. The output image is assigned only after every
// check has passed, so a false return leaves it untouched.
uint32_t PngWord(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a=0, b=3, c=2 the
// estimate is 1; a and c are both 1 away, so a wins.
uint8_t PngPaeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

bool ReadPng(const std::string& path, PngImage* out) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  int32_t width = 0, height = 0, channels = 0;
  std::vector<uint8_t> packed;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = PngWord(&bytes[at]);
    // The loop condition keeps at + 12 within the file, so this subtraction cannot wrap.
    if (length > bytes.size() - at - 12) return false;
    const uint8_t* type = &bytes[at + 4];
    const uint8_t* data = &bytes[at + 8];
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      width = static_cast<int32_t>(PngWord(data));
      height = static_cast<int32_t>(PngWord(data + 4));
      const uint8_t depth = data[8], color = data[9], interlace = data[12];
      channels = color == 0 ? 1 : color == 2 ? 3 : color == 6 ? 4 : 0;
      if (depth != 8 || !channels || interlace || width <= 0 || height <= 0 || width > 1 << 14 ||
          height > 1 << 14)
        return false;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The compressed stream may be split over several chunks, so the pieces are joined before
      // inflating.
      packed.insert(packed.end(), data, data + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  if (!channels) return false;
  const size_t stride = static_cast<size_t>(width) * channels;
  // Each row carries one leading filter byte: a 2 x 2 RGB image inflates to (6 + 1) * 2 = 14
  // bytes.
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(height));
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK || rawSize != raw.size())
    return false;
  std::vector<uint8_t> pixels(stride * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* row = &pixels[y * stride];
    const uint8_t* up = y ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // Neighbours are whole pixels back, not bytes; those outside the image count as 0.
      const int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0, b = up ? up[i] : 0;
      const int c = up && i >= static_cast<size_t>(channels) ? up[i - channels] : 0;
      int v = in[i];
      switch (filter) {
        case 0:
          break;
        case 1:
          v += a;
          break;
        case 2:
          v += b;
          break;
        case 3:
          v += (a + b) / 2;
          break;
        case 4:
          v += PngPaeth(a, b, c);
          break;
        default:
          return false;
      }
      // The sum wraps modulo 256: 200 + 100 is stored as 44.
      row[i] = static_cast<uint8_t>(v);
    }
  }
  out->width = width;
  out->height = height;
  out->rgb.resize(static_cast<size_t>(width) * height * 3);
  // Grey samples are repeated three times; alpha is dropped.
  for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p)
    for (int k = 0; k < 3; ++k) out->rgb[3 * p + k] = pixels[p * channels + (channels == 1 ? 0 : k)];
  return true;
}
