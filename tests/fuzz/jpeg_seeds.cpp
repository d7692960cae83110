// Writes JPEG seed inputs for the picture targets into the folder given, all
// made by JpegCompress from one small gradient: a baseline colour stream
// (JFIF, YCbCr), a grey one, the four-component R, G, B, A stream of
// texture maps and its 5-bit form. The sides (24 x 16) are not multiples of
// the 16-pixel coding unit, so partial blocks are in every stream.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SeedUsage.h"
#include "core/picture/TexCodec.h"

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "jpeg_seeds", "FOLDER", argc == 2); end >= 0) return end;
  constexpr INT32 kWidth = 24, kHeight = 16;
  std::vector<UINT8> pixels(kWidth * kHeight * 4);  // B, G, R, A
  for (INT32 y = 0; y < kHeight; ++y)
    for (INT32 x = 0; x < kWidth; ++x) {
      UINT8* p = &pixels[(y * kWidth + x) * 4];
      p[0] = static_cast<UINT8>((x + y) * 6);
      p[1] = static_cast<UINT8>(y * 15);
      p[2] = static_cast<UINT8>(x * 10);
      p[3] = static_cast<UINT8>(255 - x * 10);
    }
  struct Seed {
    const char* name;
    BOOL grayscale, alpha;
    INT32 sampleBits;
  };
  // clang-format off
  const Seed seeds[] = {
      // name              grey   alpha  bits
      {"baseline_rgb.jpg",  FALSE, FALSE, 8},
      {"baseline_grey.jpg", TRUE,  FALSE, 8},
      {"rgba.jpg",          FALSE, TRUE,  8},
      {"rgba_5bit.jpg",     FALSE, TRUE,  5},
  };
  // clang-format on
  for (const Seed& s : seeds) {
    std::vector<UINT8> stream(65536);
    JpegImageRecord rec{};
    rec.data = stream.data();
    rec.dataBytes = static_cast<INT32>(stream.size());
    rec.sampleBits = s.sampleBits;
    rec.scale = TRUE;
    rec.grayscale = s.grayscale;
    rec.alpha = s.alpha;
    rec.image = pixels.data();
    rec.imageBytes = static_cast<INT32>(pixels.size());
    rec.imageBits = 32;
    rec.width = kWidth;
    rec.height = kHeight;
    rec.imageRowBytes = kWidth * 4;
    rec.quality = 75;
    if (!JpegCompress(&rec)) {
      std::fprintf(stderr, "jpeg_seeds: %s not written\n", s.name);
      return 1;
    }
    std::ofstream(std::string(argv[1]) + "/" + s.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), rec.written);
  }
  return 0;
}
