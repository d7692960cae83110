// Writes PICT seed inputs of picture_fuzz into the folder given: pictures
// our writer makes (32 and 24 bits, 8 bits packed and in plain rows, rows
// long enough for 16-bit counts, a two-pixel 24-bit row) and hand-made
// variants (16-bit pixels after an odd long comment, text, a clip region and
// a reserved long opcode; region opcodes with 8- and 32-bit pixels; 1- and
// 2-bit bitmaps in plain rows, a 4-bit one in packed rows; 16-bit pixels in
// plain rows and under pack type 0; 32-bit pixels under pack type 0; 24-bit
// sources in plain and packed rows; a version 1 picture).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SeedUsage.h"
#include "core/picture/Picture.h"
#include "support/ByteStream.h"

namespace {

using Bytes = std::vector<UINT8>;

void Write(const std::string& folder, const char* name, const Bytes& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Written(INT32 sourceBits, INT32 outputBits, INT32 width, INT32 height, const PicturePalette* palette) {
  const INT32 stride = (width * sourceBits / 8 + 3) & ~3;
  Bytes pixels(static_cast<size_t>(stride * height));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<UINT8>(palette ? i / 3 % palette->count : (i / 4) * 9 % 256);
  ByteStream out;
  if (!WritePict(&out, sourceBits, outputBits, pixels.data(), palette, width, height, stride,
                 "txHasAlphaTint"))
    std::fprintf(stderr, "pict_seeds: WritePict failed\n");
  return out.bytes;
}

// A big-endian byte builder for the hand-made pictures.
struct Be {
  Bytes b;
  Be& u8(UINT32 v) {
    b.push_back(static_cast<UINT8>(v));
    return *this;
  }
  Be& u16(UINT32 v) { return u8(v >> 8).u8(v); }
  Be& u32(UINT32 v) { return u16(v >> 16).u16(v); }
  Be& rect(UINT32 height, UINT32 width) { return u16(0).u16(0).u16(height).u16(width); }
  Be& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  Be& pad() { return b.size() & 1 ? u8(0) : *this; }
  // A packed row: its byte count, then its bytes.
  Be& row(const Bytes& packed) { return u8(static_cast<UINT32>(packed.size())).bytes(packed); }
};

// The 512-byte block, the frame and version 2.
Be Start(UINT32 width, UINT32 height) {
  Be p;
  p.bytes(Bytes(512, 0)).u16(0).rect(height, width).u16(0x0011).u16(0x02FF);
  return p;
}

Be& PixMap(Be& p, UINT32 rowBytes, UINT32 width, UINT32 height, UINT32 packType, UINT32 pixelType,
           UINT32 pixelSize, UINT32 cmpCount, UINT32 cmpSize) {
  p.u16(rowBytes | 0x8000).rect(height, width).u16(0).u16(packType).u32(0).u32(0x00480000).u32(0x00480000);
  return p.u16(pixelType).u16(pixelSize).u16(cmpCount).u16(cmpSize).u32(0).u32(0).u32(0);
}

Be& ColourTable(Be& p, UINT32 entries) {
  p.u32(0).u16(0).u16(entries - 1);
  for (UINT32 i = 0; i < entries; ++i) p.u16(i).u16(i * 0x1111).u16(0xFFFF - i * 0x1111).u16(i * 0x0800);
  return p;
}

Be& Rects(Be& p, UINT32 width, UINT32 height) { return p.rect(height, width).rect(height, width).u16(0); }

Be& End(Be& p) { return p.pad().u16(0x00FF); }

Bytes SixteenBit() {
  Be p = Start(4, 2);
  p.u16(0x00A1).u16(100).u16(3).bytes({'a', 'b', 'c'}).pad();
  p.u16(0x001A).u16(0xFFFF).u16(0).u16(0x8000);
  p.u16(0x0028).u32(0).u8(2).bytes({'x', 'y'}).pad();
  p.u16(0x0001).u16(10).rect(2, 4);
  p.u16(0x00D0).u32(2).u16(0x0909);
  p.u16(0x0C00).bytes(Bytes(24, 0));
  p.u16(0x009A).u32(0xFF);
  PixMap(p, 8, 4, 2, 3, 16, 16, 3, 5);
  Rects(p, 4, 2);
  for (UINT8 r = 1; r <= 2; ++r) p.row({0x00, 0x7F, 0xFF, 0xFE, static_cast<UINT8>(0x04 * r), 0x21});
  return End(p).b;
}

Bytes PackBitsRegion() {
  Be p = Start(8, 2);
  p.u16(0x0099);
  PixMap(p, 8, 8, 2, 0, 0, 8, 1, 8);
  ColourTable(p, 4);
  Rects(p, 8, 2);
  p.u16(10).rect(2, 8);  // the region
  p.row({0xFD, 1, 1, 2, 3});
  p.row({0xF9, 3});
  return End(p).b;
}

Bytes OneBitPlain() {
  Be p = Start(12, 3);
  p.u16(0x0090);
  PixMap(p, 2, 12, 3, 0, 0, 1, 1, 1);
  ColourTable(p, 2);
  Rects(p, 12, 3);
  p.u16(0xA5F0).u16(0x5A0F).u16(0xFFFF);
  return End(p).b;
}

// Indexed pixels of 2 bits in plain rows and of 4 bits in packed rows.
Bytes TwoBitPlain() {
  Be p = Start(8, 2);
  p.u16(0x0090);
  PixMap(p, 2, 8, 2, 0, 0, 2, 1, 2);
  ColourTable(p, 4);
  Rects(p, 8, 2);
  p.u16(0x1BE4).u16(0xE41B);
  return End(p).b;
}

Bytes FourBitPacked() {
  Be p = Start(16, 2);
  p.u16(0x0098);
  PixMap(p, 8, 16, 2, 0, 0, 4, 1, 4);
  ColourTable(p, 16);
  Rects(p, 16, 2);
  p.row({0xFD, 0x12, 0xFD, 0x30});
  p.row({0x07, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
  return End(p).b;
}

// 16-bit pixels in plain rows, and packed as words with pack type 0.
Bytes SixteenBitPlain() {
  Be p = Start(2, 2);
  p.u16(0x009A).u32(0xFF);
  PixMap(p, 4, 2, 2, 0, 16, 16, 3, 5);
  Rects(p, 2, 2);
  p.u16(0x7C00).u16(0x001F).u16(0x03E0).u16(0x7FFF);
  return End(p).b;
}

Bytes SixteenBitPackType0() {
  Be p = Start(4, 1);
  p.u16(0x009A).u32(0xFF);
  PixMap(p, 8, 4, 1, 0, 16, 16, 3, 5);
  Rects(p, 4, 1);
  p.row({0x01, 0x7C, 0x00, 0x03, 0xE0, 0xFF, 0x00, 0x1F});
  return End(p).b;
}

Bytes DirectPackType0() {
  Be p = Start(3, 2);
  p.u16(0x009A).u32(0xFF);
  PixMap(p, 12, 3, 2, 0, 16, 32, 3, 8);
  Rects(p, 3, 2);
  for (UINT8 r = 0; r < 2; ++r) p.row({0xF5, static_cast<UINT8>(0x40 * r), 1, 7, 8});
  return End(p).b;
}

Bytes DirectRegionAlpha() {
  Be p = Start(3, 1);
  p.u16(0x009B).u32(0xFF);
  PixMap(p, 12, 3, 1, 4, 16, 32, 4, 8);
  Rects(p, 3, 1);
  p.u16(18).rect(1, 3).u16(0).u16(1).u16(0x7FFF).u16(0x7FFF);  // a region with data
  p.row({0xFE, 0xFF, 0xF7, 0x20, 2, 1, 2, 3});
  return End(p).b;
}

Bytes Version1() {
  Be p;
  p.bytes(Bytes(512, 0)).u16(0).rect(1, 1).u8(0x11).u8(0x01).u8(0xA0).u16(0).u8(0xFF);
  return p.b;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "pict_seeds", "FOLDER", argc == 2); end >= 0) return end;
  const std::string folder = argv[1];
  PicturePalette palette{};
  palette.count = 16;
  for (INT32 i = 0; i < palette.count; ++i) {
    palette.entries[i][0] = static_cast<UINT8>(i * 16);
    palette.entries[i][1] = static_cast<UINT8>(255 - i * 16);
    palette.entries[i][2] = static_cast<UINT8>(i * 5);
  }
  Write(folder, "pict_32.pic", Written(32, 32, 12, 5, nullptr));
  Write(folder, "pict_24_wide.pic", Written(32, 24, 300, 3, nullptr));
  Write(folder, "pict_24_two.pic", Written(32, 24, 2, 2, nullptr));
  Write(folder, "pict_8.pic", Written(8, 8, 16, 4, &palette));
  Write(folder, "pict_8_plain.pic", Written(8, 8, 5, 2, &palette));
  Write(folder, "pict_16_walk.pic", SixteenBit());
  Write(folder, "pict_8_region.pic", PackBitsRegion());
  Write(folder, "pict_1_plain.pic", OneBitPlain());
  Write(folder, "pict_2_plain.pic", TwoBitPlain());
  Write(folder, "pict_4_packed.pic", FourBitPacked());
  Write(folder, "pict_16_plain.pic", SixteenBitPlain());
  Write(folder, "pict_16_packtype0.pic", SixteenBitPackType0());
  Write(folder, "pict_24_plain.pic", Written(24, 24, 2, 2, nullptr));
  Write(folder, "pict_24_packed.pic", Written(24, 32, 5, 3, nullptr));
  Write(folder, "pict_32_packtype0.pic", DirectPackType0());
  Write(folder, "pict_32_region_alpha.pic", DirectRegionAlpha());
  Write(folder, "pict_version1.pic", Version1());
  return 0;
}
