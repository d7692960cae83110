// Writes the seed inputs of picture_fuzz (and the files kdump's tests read)
// into the folder given: pictures from the engine's own writers (BMP at 8,
// 16, 24 and 32 bits, a bare bitmap as a memory stream holds it, TGA, PICT),
// hand-made variants (a top-down BMP, run-length TGAs at 24 and 32 bits),
// a baseline JPEG from libjpeg itself, and the writer's BMPs without their
// file header as bitmap resources (.dib, the seeds of dib_fuzz).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "SeedUsage.h"
#include "core/files/fiFile.h"
#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "engine/EngineConfiguration.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"

// picture_seeds_jpeg.cpp: libjpeg's headers and the engine's cannot meet
// in one file (both define INT32, TRUE and FALSE).
std::vector<uint8_t> LibjpegBaseline(const std::vector<uint32_t>& pixels, int width, int height);

namespace {

using Bytes = std::vector<UINT8>;

void Save(const std::string& folder, const char* name, const Bytes& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A small picture with a gradient, a few hard edges and varying alpha.
std::vector<UINT32> PictureSeedPixels(INT32 width, INT32 height) {
  std::vector<UINT32> p(static_cast<size_t>(width * height));
  for (INT32 y = 0; y < height; ++y)
    for (INT32 x = 0; x < width; ++x) {
      const UINT32 r = static_cast<UINT32>(x * 255 / width), g = static_cast<UINT32>(y * 255 / height);
      const UINT32 b = (x / 4 + y / 4) % 2 ? 200 : 40;
      p[static_cast<size_t>(y * width + x)] =
          static_cast<UINT32>((x + y) * 8 & 0xFF) << 24 | r << 16 | g << 8 | b;
    }
  return p;
}

// A run-length TGA, top-down or not: runs and raw packets in turn, one run
// crossing from each row into the next.
Bytes PictureSeedRunLengthTga(INT32 width, INT32 height, UINT32 depth, bool topDown) {
  Bytes b = {0,
             0,
             10,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             UINT8(width),
             UINT8(width >> 8),
             UINT8(height),
             UINT8(height >> 8),
             UINT8(depth),
             UINT8(topDown ? 0x20 : 0)};
  const INT32 bytes = static_cast<INT32>(depth / 8);
  INT32 left = width * height;
  for (INT32 n = 0; left > 0; ++n) {
    const INT32 count = left < 5 + n % 7 ? left : 5 + n % 7;
    if (n % 2) {
      b.push_back(static_cast<UINT8>(0x80 | (count - 1)));
      for (INT32 i = 0; i < bytes; ++i) b.push_back(static_cast<UINT8>(40 * n + i));
    } else {
      b.push_back(static_cast<UINT8>(count - 1));
      for (INT32 p = 0; p < count; ++p)
        for (INT32 i = 0; i < bytes; ++i) b.push_back(static_cast<UINT8>(p * 30 + i * 70));
    }
    left -= count;
  }
  const UINT8 footer[26] = {0,   0,   0,   0,   0,   0,   0,   0,   'T', 'R', 'U', 'E', 'V',
                            'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
  b.insert(b.end(), footer, footer + sizeof footer);
  return b;
}

int MakePictureSeeds(const std::string& folder) {
  spInstance* host = spInstance::Create();
  if (!host || !host->Init()) return 1;
  fiSys* fi = host->GetFiSys();
  auto path = [&](const char* name) { return platform::EnginePath((folder + "/" + name).c_str()); };
  const INT32 w = 21, h = 13;
  const std::vector<UINT32> pixels = PictureSeedPixels(w, h);
  CHAR extra[512] = "alphatint";
  int failures = 0;
  auto check = [&](BOOL ok, const char* name) {
    if (!ok) {
      std::fprintf(stderr, "picture_seeds: %s not written\n", name);
      ++failures;
    }
  };
  check(WritePictureFile(host, path("bmp32.bmp").c_str(), 32, 32, pixels.data(), w, h, w * 4, extra),
        "bmp32");
  check(WritePictureFile(host, path("bmp24.bmp").c_str(), 32, 24, pixels.data(), w, h, w * 4, extra),
        "bmp24");
  check(WritePictureFile(host, path("tga32.tga").c_str(), 32, 32, pixels.data(), w, h, w * 4, extra),
        "tga32");
  // PICT and the engine's JPEG come from the neighbouring writers: kept
  // when they answer.
  for (const char* name : {"pict32.pic", "engine.jpg"})
    if (!WritePictureFile(host, path(name).c_str(), 32, 32, pixels.data(), w, h, w * 4, extra))
      std::remove((folder + "/" + name).c_str());

  // 8 and 16 bits through WriteBmp: a palette picture, and 15-bit pixels.
  PicturePalette palette{};
  palette.count = 256;
  for (INT32 i = 0; i < 256; ++i) {
    palette.entries[i][0] = static_cast<UINT8>(i);
    palette.entries[i][1] = static_cast<UINT8>(255 - i);
    palette.entries[i][2] = static_cast<UINT8>(i * 7);
  }
  std::vector<UINT8> indices(static_cast<size_t>(24 * h));
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<UINT8>(i * 13);
  std::vector<UINT16> words(static_cast<size_t>(22 * h));
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<UINT16>(i * 331);
  struct Written {
    const char* name;
    const void* source;
    const PicturePalette* palette;
    INT32 bits, stride;
  } const written[] = {{"bmp8.bmp", indices.data(), &palette, 8, 24},
                       {"bmp16.bmp", words.data(), nullptr, 16, 44}};
  for (const Written& x : written) {
    fiFile* s = fi->Ops()->OpenFile(fi, path(x.name).c_str(), fiModeWrite, 0);
    check(s && WriteBmp(s, x.source, x.palette, x.bits, x.bits, w, h, x.stride), x.name);
    if (s) s->vtbl->Release(s);
  }

  // Hand-made variants.
  Bytes bmp = Load(folder + "/bmp24.bmp");
  if (bmp.size() > 26) {
    const INT32 negative = -h;
    std::memcpy(bmp.data() + 22, &negative, 4);
    Save(folder, "bmp24_topdown.bmp", bmp);
    bmp.erase(bmp.begin(), bmp.begin() + 14);
    Save(folder, "bmp24_bare.bin", bmp);  // a bitmap as a memory stream holds it
  }
  // Bitmap resources (dib_fuzz, kdump): the writer's bitmaps without their
  // file header.
  for (const char* name : {"bmp8", "bmp24", "bmp32"}) {
    Bytes file = Load(folder + "/" + name + ".bmp");
    if (file.size() <= 14) continue;
    file.erase(file.begin(), file.begin() + 14);
    Save(folder, (std::string("dib") + (name + 3) + ".dib").c_str(), file);
  }
  Save(folder, "tga24_rle.tga", PictureSeedRunLengthTga(w, h, 24, false));
  Save(folder, "tga32_rle_topdown.tga", PictureSeedRunLengthTga(w, h, 32, true));
  Save(folder, "libjpeg.jpg", LibjpegBaseline(pixels, w, h));
  host->vtbl->Release(host);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "picture_seeds", "FOLDER", argc == 2); end >= 0) return end;
  const std::string folder = argv[1];
  InstallEngineConfiguration();  // the program's composition root
  return platform::RunOnLowStack([&] { return MakePictureSeeds(folder); });
}
