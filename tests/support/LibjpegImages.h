// libjpeg's own encoder and decoder over memory, for tests, seeds and
// benchmarks that compare the engine's JPEG paths with the library used
// directly: a picture of 8-bit samples (grey or R, G, B), a smooth test
// pattern with some detail, a baseline or progressive stream of it, and a
// stream decoded to R, G, B. Only for well-formed streams: the library's
// standard error handler ends the process.
#pragma once

#include <cstdlib>
#include <vector>

#include "core/picture/JpegLib.h"

struct LibjpegPicture {
  int width = 0;
  int height = 0;
  int components = 3;          // 1 (grey) or 3 (R, G, B)
  std::vector<UINT8> samples;  // rows of width × components bytes
};

// Colour ramps across and down with a fine checker on top, so that every
// block of the stream holds detail.
inline LibjpegPicture LibjpegTestPattern(int width, int height, int components) {
  LibjpegPicture p{width, height, components, {}};
  p.samples.resize(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      UINT8* s = &p.samples[(static_cast<size_t>(y) * width + x) * components];
      const int check = ((x / 3 + y / 3) & 1) * 24;
      s[0] = static_cast<UINT8>((x * 255 / (width > 1 ? width - 1 : 1) + check) & 0xFF);
      if (components == 3) {
        s[1] = static_cast<UINT8>((y * 255 / (height > 1 ? height - 1 : 1)) & 0xFF);
        s[2] = static_cast<UINT8>(((x ^ y) * 4 + check) & 0xFF);
      }
    }
  return p;
}

// How a stream is coded beyond its quality: the first component's sampling
// factors (0 keeps the library's default), and the stream's colour space
// (R, G, B input written as grey, or kept as R, G, B rather than Y, Cb, Cr).
struct LibjpegForm {
  int hSample = 0;
  int vSample = 0;
  bool grey = false;
  bool rgbSpace = false;
};

inline std::vector<UINT8> LibjpegEncode(const LibjpegPicture& p, int quality, bool progressive,
                                        const LibjpegForm& form = {}) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = p.components;
  c.in_color_space = p.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  if (form.grey) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
  if (form.rgbSpace) jpeg_set_colorspace(&c, JCS_RGB);
  if (form.hSample && !form.grey && !form.rgbSpace) {
    c.comp_info[0].h_samp_factor = form.hSample;
    c.comp_info[0].v_samp_factor = form.vSample;
  }
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  const size_t rowBytes = static_cast<size_t>(p.width) * p.components;
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<UINT8*>(p.samples.data()) + rowBytes * c.next_scanline;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<UINT8> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

inline LibjpegPicture LibjpegDecodeRgb(const std::vector<UINT8>& stream) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, const_cast<UINT8*>(stream.data()), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  LibjpegPicture p{static_cast<int>(d.output_width), static_cast<int>(d.output_height), 3, {}};
  const size_t rowBytes = static_cast<size_t>(p.width) * 3;
  p.samples.resize(rowBytes * p.height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = p.samples.data() + rowBytes * d.output_scanline;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return p;
}
