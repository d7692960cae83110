// PNG: signature, IHDR, one IDAT of the filtered rows (filter 0), IEND; each
// chunk is length, type, data and the CRC-32 of type and data, big-endian.
#include "platform/PngFile.h"

#include <zlib.h>

#include <fstream>
#include <vector>

namespace {

// Shifts instead of copying memory, so the byte order holds on any host: 640 (0x280) goes out as
// 00 00 02 80.
void PngPut32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The length counts data alone, so an empty chunk writes 0 and still carries a checksum of its
// four type bytes.
void PngChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  PngPut32(out, static_cast<uint32_t>(data.size()));
  // An index, not a pointer: the inserts below may reallocate out. The checksum starts here, past
  // the length.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
  PngPut32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool platform::WritePngFile(const std::string& path, int32_t width, int32_t height, int32_t channels,
                            const uint8_t* rows, int32_t rowBytes) {
  if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || !rows) return false;
  const size_t line = static_cast<size_t>(width) * static_cast<size_t>(channels);
  std::vector<uint8_t> raw;
  raw.reserve((line + 1) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    const uint8_t* row = rows + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
    raw.insert(raw.end(), row, row + line);
  }
  // The worst-case size goes in; compress replaces it with the size really used, and the resize
  // below cuts the unused tail that would otherwise end up in IDAT.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);

  std::vector<uint8_t> header;
  PngPut32(header, static_cast<uint32_t>(width));
  PngPut32(header, static_cast<uint32_t>(height));
  header.push_back(8);                      // bits per channel
  header.push_back(channels == 4 ? 6 : 2);  // colour type: RGBA or RGB
  header.push_back(0);                      // deflate
  header.push_back(0);                      // adaptive filtering
  header.push_back(0);                      // no interlace

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // PNG demands IHDR first and IEND last.
  PngChunk(file, "IHDR", header);
  PngChunk(file, "IDAT", packed);
  PngChunk(file, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // A failed open also leaves the stream failed, so this one test covers both opening and writing.
  return static_cast<bool>(out);
}
