// The libjpeg half of picture_seeds: a baseline JPEG (quality 75, RGB)
// through libjpeg's own memory destination, from 32-bit pixels 0xAARRGGBB.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

std::vector<uint8_t> LibjpegBaseline(const std::vector<uint32_t>& pixels, int width, int height) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The standard handler prints the message and exits the process on a fatal error, so no call
  // below checks for failure.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null, libjpeg allocates the buffer itself; out and size are final only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Reads in_color_space, so that is set first; it also resets the quality, so that comes after.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width * 3));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixels[static_cast<size_t>(y * width + x)];
      // Alpha is dropped: 0xFF102030 becomes the bytes 10 20 30 in hex.
      row[static_cast<size_t>(3 * x)] = static_cast<uint8_t>(v >> 16);
      row[static_cast<size_t>(3 * x + 1)] = static_cast<uint8_t>(v >> 8);
      row[static_cast<size_t>(3 * x + 2)] = static_cast<uint8_t>(v);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  // Destroying the compressor leaves this buffer to the caller.
  std::free(out);
  return bytes;
}
