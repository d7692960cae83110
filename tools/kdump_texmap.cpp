// kdump's listing of a texture map block of a pool image, from the image's
// own bytes: the header fields by name, where the chain and the alpha plane
// point (as bind positions), the palette's first entries, and whether the
// header describes the block as loading requires.
#include <cstdio>
#include <string>
#include <vector>

#include "core/texture/rnTexMap.h"
#include "kdump.h"

namespace {

// Describes one texture map block from its raw bytes, reading header fields at fixed offsets and
// turning type, flags and saved pointers into text. DumpTextureMap first makes sure the block
// holds the whole header, then adds what the type calls for: the first palette entries, or the
// wavelet header through DumpWaveletBlobHeader. Values outside the known types print as "unknown"
// rather than ending the listing.
const char* KdTexTypeName(INT32 type) {
  static const char* const kNames[] = {"RGB", "grayscale", "palette", "JPEG", "wavelet"};
  return type >= 0 && type < 5 ? kNames[type] : "unknown";
}

std::string KdTexFlagNames(UINT8 flags) {
  static const struct {
    UINT8 bit;
    const char* name;
  } kNames[] = {{txUpdate, "update"},
                {txConverted, "converted"},
                {txHasBump, "bump"},
                {txHasAlphaComp, "alphacomp"},
                {txHasAlphaTint, "alphatint"},
                {txHasGreyScale, "greyscale"},
                {txBumpConverted, "bumpconverted"},
                {txHasShadeMap, "shademap"}};
  std::string text;
  for (const auto& n : kNames) {
    if (!(flags & n.bit)) continue;
    if (!text.empty()) text += ' ';
    text += n.name;
  }
  return text.empty() ? "none" : text;
}

// A saved pointer word: the bind position of its target in bits 16..31.
std::string KdChainTarget(UINT32 word) {
  // A zero word means no target, so the first block shows as "#1" only if its word has low bits
  // set; 0x00020000 gives "#3".
  if (!word) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "#%u", (word >> 16) + 1);
  return text;
}

// Sign-extends the little-endian half word, so FF FF reads as -1; the palette listing casts back
// to unsigned to print its entries.
INT32 KdHalf(const std::vector<UINT8>& b, size_t at) { return static_cast<INT16>(b[at] | b[at + 1] << 8); }

}  // namespace

void DumpTextureMap(const std::vector<UINT8>& image, size_t data, UINT32 size) {
  if (size < kTexMapHeaderSize) {
    std::printf("    map: %u bytes, shorter than the 28-byte header\n", size);
    return;
  }
  const INT32 type = static_cast<INT8>(image[data + 8]);
  const UINT8 flags = image[data + 9];
  const INT32 depth = static_cast<INT8>(image[data + 10]);
  const INT32 colors = image[data + 11];
  const INT32 width = KdHalf(image, data + 12), height = KdHalf(image, data + 14);
  const INT32 rowBytes = KdHalf(image, data + 16);
  std::printf("    map: %s, %d bits, %d x %d, row bytes %d, shifts %d %d\n", KdTexTypeName(type), depth,
              width, height, rowBytes, static_cast<INT8>(image[data + 18]),
              static_cast<INT8>(image[data + 19]));
  std::printf("    flags 0x%02X (%s), next %s, alpha plane %s, %u data bytes\n", flags,
              KdTexFlagNames(flags).c_str(), KdChainTarget(WordAt(image, data + 4)).c_str(),
              KdChainTarget(WordAt(image, data + 24)).c_str(), size - kTexMapHeaderSize);
  if (type == txPalette) {
    // The count is a single byte and cannot hold 256, so 0 at 8 bits stands for a full palette.
    const INT32 entries = (depth == 8 && colors == 0) ? 256 : colors;
    std::printf("    palette %d entries:", entries);
    // Each entry must end inside the block: with a size of 32, entries 0 and 1 end at 30 and 32
    // and are printed, while entry 2 would end at 34.
    for (INT32 i = 0; i < entries && i < 8 && 28u + 2u * (i + 1) <= size; ++i)
      std::printf(" 0x%04X", static_cast<UINT16>(KdHalf(image, data + 28 + 2 * i)));
    std::printf(entries > 8 ? " ...\n" : "\n");
  }
  if (type == txWAVE)
    DumpWaveletBlobHeader(std::vector<UINT8>(image.begin() + static_cast<ptrdiff_t>(data + kTexMapHeaderSize),
                                             image.begin() + static_cast<ptrdiff_t>(data + size)));
  // The size is compared first, so the word at offset 32, beyond the 28-byte header, is read only
  // in a block of exactly that size.
  if (size == kTexDeviceBlockSize && WordAt(image, data + 32) == kTexDeviceMagic)
    std::printf("    the last word reads 'DEVC': from a file it is pixel data, never a device\n");
}
