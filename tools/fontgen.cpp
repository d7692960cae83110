// fontgen FONT_FOLDER OUT: renders the drawing stand-in's fonts into one
// table at build time, so that text metrics and pixels are fixed and tests
// are deterministic. Faces (from the DejaVu family): Sans, Sans Bold, Serif,
// Serif Bold, Sans Mono, Sans Mono Bold. Every pixel height from 6 to 64
// (FreeType's pixel size, the em height), hinted for one bit per pixel;
// characters 32 to 255 of code page 1252, each glyph cropped to its ink.
//
// Table (little-endian):
//   "KFNT", version 1, face count, first height, last height, first
//   character, character count (u32 each);
//   one u32 offset per face and height (faces outer) to its size record;
//   size record: ascent, descent, external leading (i16 each), 0 (i16), then
//   per character: advance, left, top (i16: the ink's left column from the
//   pen, its top row as pixels above the baseline), width, height (u16), bit
//   offset (u32) into the glyph bits;
//   the glyph bits' start (u32), then the bits: row after row, width bits
//   each, most significant bit first, every glyph starting on a byte.
// The file holds the table as it stands: the platform library carries it in
// its read-only data and reads it in place, so a program touches only the
// pages of the sizes it draws with (inflating the whole table, 6 MB, cost
// every program that drew a line of text a good part of its start-up).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "generic/ProgramInfo.h"

namespace {

constexpr int kFirstHeight = 6, kLastHeight = 64, kFirstChar = 32, kCharCount = 224;
const char* const kFaces[] = {"DejaVuSans.ttf",       "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf",
                              "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf",  "DejaVuSansMono-Bold.ttf"};

// Code page 1252's characters 0x80 to 0x9F; 0 where it has none (those
// take the face's missing-glyph box through U+0081 and the like).
const uint16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t Unicode1252(int c) {
  if (c >= 0x80 && c < 0xA0) return kHigh1252[c - 0x80] ? kHigh1252[c - 0x80] : static_cast<uint32_t>(c);
  return static_cast<uint32_t>(c);
}

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

int Ceil26(long v) { return static_cast<int>((v + 63) >> 6); }

}  // namespace

constexpr const char* kFontgenUsage =
    "usage: fontgen FONT_FOLDER OUT\n       fontgen --help | -h | --version\n";

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "fontgen", kFontgenUsage)) return 0;
  if (argc != 3) {
    std::fputs(kFontgenUsage, stderr);
    return 2;
  }
  FT_Library library;
  if (FT_Init_FreeType(&library)) return 1;
  const int faces = static_cast<int>(sizeof kFaces / sizeof kFaces[0]);
  std::vector<uint8_t> records, bits;
  std::vector<uint32_t> offsets;
  for (int f = 0; f < faces; ++f) {
    const std::string path = std::string(argv[1]) + "/" + kFaces[f];
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), 0, &face)) {
      std::fprintf(stderr, "fontgen: cannot open %s\n", path.c_str());
      return 1;
    }
    for (int h = kFirstHeight; h <= kLastHeight; ++h) {
      if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(h))) return 1;
      offsets.push_back(static_cast<uint32_t>(records.size()));
      const FT_Size_Metrics& m = face->size->metrics;
      const int ascent = Ceil26(m.ascender), descent = Ceil26(-m.descender);
      const int lineHeight = Ceil26(m.height);
      Put16(records, ascent);
      Put16(records, descent);
      Put16(records, lineHeight > ascent + descent ? lineHeight - ascent - descent : 0);
      Put16(records, 0);
      for (int c = kFirstChar; c < kFirstChar + kCharCount; ++c) {
        const FT_UInt index = FT_Get_Char_Index(face, Unicode1252(c));
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO)) {
          std::fprintf(stderr, "fontgen: %s has no glyph for %d\n", kFaces[f], c);
          return 1;
        }
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        auto ink = [&b](int x, int y) { return (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1; };
        int x0 = static_cast<int>(b.width), x1 = -1, y0 = static_cast<int>(b.rows), y1 = -1;
        for (int y = 0; y < static_cast<int>(b.rows); ++y)
          for (int x = 0; x < static_cast<int>(b.width); ++x)
            if (ink(x, y)) {
              x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        const int width = x1 < 0 ? 0 : x1 - x0 + 1, rows = y1 < 0 ? 0 : y1 - y0 + 1;
        Put16(records, static_cast<int>((g->advance.x + 32) >> 6));
        Put16(records, width ? g->bitmap_left + x0 : 0);
        Put16(records, rows ? g->bitmap_top - y0 : 0);
        Put16(records, width);
        Put16(records, rows);
        Put32(records, static_cast<uint32_t>(bits.size() * 8));
        std::vector<uint8_t> glyph((static_cast<size_t>(width) * rows + 7) / 8, 0);
        size_t n = 0;
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < width; ++x, ++n)
            if (ink(x0 + x, y0 + y)) glyph[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
        bits.insert(bits.end(), glyph.begin(), glyph.end());
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);

  std::vector<uint8_t> out;
  out.insert(out.end(), {'K', 'F', 'N', 'T'});
  for (uint32_t v : {1u, static_cast<uint32_t>(faces), static_cast<uint32_t>(kFirstHeight),
                     static_cast<uint32_t>(kLastHeight), static_cast<uint32_t>(kFirstChar),
                     static_cast<uint32_t>(kCharCount)})
    Put32(out, v);
  const size_t table = out.size();
  out.resize(out.size() + 4 * offsets.size());
  const size_t recordsAt = out.size();
  for (size_t i = 0; i < offsets.size(); ++i)
    Set32(out, table + 4 * i, static_cast<uint32_t>(recordsAt + offsets[i]));
  out.insert(out.end(), records.begin(), records.end());
  // The glyph bits' start, then the bits; bit offsets count from there.
  const size_t bitsAt = out.size() + 4;
  Put32(out, static_cast<uint32_t>(bitsAt));
  out.insert(out.end(), bits.begin(), bits.end());

  std::FILE* file = std::fopen(argv[2], "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file)) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
