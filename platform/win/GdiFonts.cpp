// Reading the built-in font table in place (layout: tools/fontgen.cpp).
// The table comes from the build, but every offset is still checked before
// it is used: the header and the size records' offsets once, each size's
// glyphs the first time that size is asked for, so a damaged table or size
// reads as none while a program touches only the sizes it draws with.
#include "platform/win/GdiFonts.h"

#include <algorithm>
#include <atomic>
#include <cstring>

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

constexpr uint32_t kSizes = kFaces * kHeights;

// The table in the library's read-only data.
struct FontTable {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  bool ok = false;    // the header and every size record's place check out
  size_t bitsAt = 0;  // where the glyph bits' start word lies
  // Per size: 0 not yet checked, 1 its glyphs lie inside the bits, 2 not.
  std::atomic<uint8_t> sizeChecked[kSizes] = {};
};

uint32_t SizeRecordAt(const FontTable& t, uint32_t index) {
  return Read32(&t.bytes[kHeaderBytes + 4 * index]);
}

// Checks the header and that every size record lies inside the table; sets
// where the glyph bits lie.
bool FontTableValid(FontTable& t) {
  if (t.size < kHeaderBytes + 4 * kSizes + 4 || std::memcmp(t.bytes, "KFNT", 4) != 0) return false;
  const uint32_t expect[6] = {1, kFaces, kGdiFontFirstHeight, kGdiFontLastHeight, kFirstChar, kChars};
  for (int i = 0; i < 6; ++i)
    if (Read32(&t.bytes[4 + 4 * i]) != expect[i]) return false;
  const uint64_t recordBytes = kSizeHeaderBytes + uint64_t{kChars} * kGlyphBytes;
  uint64_t bitsAt = 0;
  for (uint32_t i = 0; i < kSizes; ++i) {
    const uint64_t at = SizeRecordAt(t, i);
    if (at + recordBytes > t.size) return false;
    bitsAt = std::max(bitsAt, at + recordBytes);
  }
  if (bitsAt + 4 > t.size || Read32(&t.bytes[bitsAt]) != bitsAt + 4) return false;
  t.bitsAt = static_cast<size_t>(bitsAt);
  return true;
}

// Whether every glyph of the size lies inside the glyph bits; checked once
// (threads that race both check and find the same).
bool FontSizeValid(FontTable& t, uint32_t index) {
  std::atomic<uint8_t>& checked = t.sizeChecked[index];
  uint8_t state = checked.load(std::memory_order_acquire);
  if (state == 0) {
    const uint64_t bitCount = (t.size - t.bitsAt - 4) * 8;
    const uint8_t* glyph = &t.bytes[SizeRecordAt(t, index) + kSizeHeaderBytes];
    state = 1;
    for (uint32_t c = 0; c < kChars && state == 1; ++c, glyph += kGlyphBytes) {
      const uint64_t width = static_cast<uint16_t>(Read16(glyph + 6)),
                     height = static_cast<uint16_t>(Read16(glyph + 8));
      if (Read32(glyph + 10) + width * height > bitCount) state = 2;
    }
    checked.store(state, std::memory_order_release);
  }
  return state == 1;
}

FontTable& Fonts() {
  static FontTable* table = [] {
    auto* t = new FontTable;
    t->bytes = kemra_gdi_font_table;
    t->size = static_cast<size_t>(kemra_gdi_font_table_end - kemra_gdi_font_table);
    t->ok = FontTableValid(*t);
    return t;
  }();
  return *table;
}

}  // namespace

bool GdiFontFind(int32_t family, bool bold, int32_t pixelHeight, GdiFontSize* out) {
  FontTable& t = Fonts();
  if (!t.ok || !out) return false;
  const uint32_t face = static_cast<uint32_t>(std::clamp(family, 0, 2)) * 2 + (bold ? 1 : 0);
  const int32_t height = std::clamp(pixelHeight, kGdiFontFirstHeight, kGdiFontLastHeight);
  const uint32_t index = face * kHeights + static_cast<uint32_t>(height - kGdiFontFirstHeight);
  if (!FontSizeValid(t, index)) return false;
  const uint8_t* record = &t.bytes[SizeRecordAt(t, index)];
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
