// Inflating and reading the built-in font table (layout: tools/fontgen.cpp).
// The table comes from the build, but every offset is still checked once
// when it is inflated, so a damaged table reads as none.
#include "platform/win/GdiFonts.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" const uint8_t kemra_gdi_font_table[];
extern "C" const uint8_t kemra_gdi_font_table_end[];

namespace platform {
namespace {

constexpr uint32_t kFaces = 6, kHeights = kGdiFontLastHeight - kGdiFontFirstHeight + 1;
constexpr uint32_t kFirstChar = 32, kChars = 224;
constexpr uint32_t kHeaderBytes = 28, kSizeHeaderBytes = 8, kGlyphBytes = 14;

uint32_t Read32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t Read16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

struct FontTable {
  std::vector<uint8_t> bytes;
  bool ok = false;
  size_t bitsAt = 0;  // where the glyph bits' start word lies
};

// Where the glyph bits' start word lies: after the last size record.
size_t FontBitsAt(const std::vector<uint8_t>& t) {
  size_t bitsAt = 0;
  for (uint32_t i = 0; i < kFaces * kHeights; ++i)
    bitsAt =
        std::max<size_t>(bitsAt, Read32(&t[kHeaderBytes + 4 * i]) + kSizeHeaderBytes + kChars * kGlyphBytes);
  return bitsAt;
}

// Checks the header, every size record and every glyph's bits.
bool FontTableValid(const std::vector<uint8_t>& t) {
  if (t.size() < kHeaderBytes + 4 * kFaces * kHeights + 4 || std::memcmp(t.data(), "KFNT", 4) != 0)
    return false;
  const uint32_t expect[6] = {1, kFaces, kGdiFontFirstHeight, kGdiFontLastHeight, kFirstChar, kChars};
  for (int i = 0; i < 6; ++i)
    if (Read32(&t[4 + 4 * i]) != expect[i]) return false;
  const uint64_t recordBytes = kSizeHeaderBytes + uint64_t{kChars} * kGlyphBytes;
  uint64_t bitsAt = 0;
  for (uint32_t i = 0; i < kFaces * kHeights; ++i) {
    const uint64_t at = Read32(&t[kHeaderBytes + 4 * i]);
    if (at + recordBytes > t.size()) return false;
    bitsAt = std::max(bitsAt, at + recordBytes);
  }
  if (bitsAt + 4 > t.size() || Read32(&t[bitsAt]) != bitsAt + 4) return false;
  const uint64_t bitCount = (t.size() - bitsAt - 4) * 8;
  for (uint32_t i = 0; i < kFaces * kHeights; ++i) {
    const uint8_t* glyph = &t[Read32(&t[kHeaderBytes + 4 * i]) + kSizeHeaderBytes];
    for (uint32_t c = 0; c < kChars; ++c, glyph += kGlyphBytes) {
      const uint64_t width = static_cast<uint16_t>(Read16(glyph + 6)),
                     height = static_cast<uint16_t>(Read16(glyph + 8));
      if (Read32(glyph + 10) + width * height > bitCount) return false;
    }
  }
  return true;
}

const FontTable& Fonts() {
  static FontTable* table = [] {
    auto* t = new FontTable;
    const uint8_t* blob = kemra_gdi_font_table;
    const size_t size = static_cast<size_t>(kemra_gdi_font_table_end - kemra_gdi_font_table);
    if (size < 8 || std::memcmp(blob, "KFNZ", 4) != 0) return t;
    uLongf length = Read32(blob + 4);
    t->bytes.resize(length);
    if (uncompress(t->bytes.data(), &length, blob + 8, size - 8) != Z_OK || length != t->bytes.size())
      return t;
    t->ok = FontTableValid(t->bytes);
    if (t->ok) t->bitsAt = FontBitsAt(t->bytes);
    return t;
  }();
  return *table;
}

}  // namespace

bool GdiFontFind(int32_t family, bool bold, int32_t pixelHeight, GdiFontSize* out) {
  const FontTable& t = Fonts();
  if (!t.ok || !out) return false;
  const uint32_t face = static_cast<uint32_t>(std::clamp(family, 0, 2)) * 2 + (bold ? 1 : 0);
  const int32_t height = std::clamp(pixelHeight, kGdiFontFirstHeight, kGdiFontLastHeight);
  const uint8_t* record = &t.bytes[Read32(
      &t.bytes[kHeaderBytes + 4 * (face * kHeights + static_cast<uint32_t>(height - kGdiFontFirstHeight))])];
  out->ascent = Read16(record);
  out->descent = Read16(record + 2);
  out->externalLeading = Read16(record + 4);
  out->pixelHeight = height;
  out->glyphs = record + kSizeHeaderBytes;
  out->bits = &t.bytes[t.bitsAt + 4];
  return true;
}

GdiGlyph GdiFontGlyph(const GdiFontSize& size, uint8_t c) {
  const uint8_t* g = size.glyphs + kGlyphBytes * (c < kFirstChar ? 0 : c - kFirstChar);
  GdiGlyph glyph;
  glyph.advance = Read16(g);
  glyph.left = Read16(g + 2);
  glyph.top = Read16(g + 4);
  glyph.width = static_cast<uint16_t>(Read16(g + 6));
  glyph.height = static_cast<uint16_t>(Read16(g + 8));
  glyph.bits = size.bits;
  glyph.first = Read32(g + 10);
  return glyph;
}

}  // namespace platform
