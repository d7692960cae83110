// The material fixtures made by ImageMagick (tests/data/mesh/make_pictures.sh)
// read through the engine's picture entries: each file's depth and sides,
// and every pixel against the wall the script drew (grey mortar, bricks of
// one colour per file, in courses of 16 x 8 pixels), the uneven alpha running
// from 0 at the left to 255 at the right. (The readers give the pictures
// without alpha an alpha byte of 0.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "platform/Paths.h"

namespace {

constexpr UINT32 kMortar = 0xB8B4A8;

// Whether pixel (x, y) lies on a brick of a wall whose courses are moved
// down by shift pixels: bricks of 14 x 6 pixels starting 1 pixel into each
// 16 x 8 cell, every other course half a brick along.
bool OnBrick(INT32 x, INT32 y, INT32 shift) {
  const INT32 row = (y - shift + 8) / 8 - 1;  // the course, -1 above the first
  const INT32 cy = y - (row * 8 + shift);
  const INT32 cx = (x + ((row & 1) ? 8 : 0)) % 16;
  return cy >= 1 && cy <= 6 && cx >= 1 && cx <= 14;
}

struct MeshPicture {
  const char* file;
  INT32 depth, width, height;
  INT32 shift;   // the courses' offset
  UINT32 brick;  // 0xRRGGBB
  bool alphaRamp;
};

const MeshPicture kMeshPictures[] = {
    // file              depth width height shift brick     alpha ramp
    {"brick001.bmp", 24, 32, 32, 0, 0xA0402A, false},   {"brick002.bmp", 24, 32, 32, 4, 0xC87830, false},
    {"brick003.bmp", 24, 32, 32, 8, 0x6A3A28, false},   {"wall100x64.tga", 24, 100, 64, 2, 0xA0402A, false},
    {"brick_alpha.tga", 32, 32, 32, 0, 0xA0402A, true}, {"brick.pic", 32, 32, 32, 0, 0xA0402A, false},
};

TEST(MeshPictures, ReadThroughTheEngineAsImageMagickDrewThem) {
  spInstance* host = spInstance::Create();
  ASSERT_TRUE(host->Init());
  for (const MeshPicture& p : kMeshPictures) {
    SCOPED_TRACE(p.file);
    const std::string path = platform::EnginePath((std::string(KEMRA_TEST_DATA "/mesh/") + p.file).c_str());
    INT32 depth = 0, width = 0, height = 0;
    ASSERT_TRUE(GetPictureFileInfo(host, path.c_str(), &depth, &width, &height));
    EXPECT_EQ(depth, p.depth);
    ASSERT_EQ(width, p.width);
    ASSERT_EQ(height, p.height);
    std::vector<UINT32> pixels(static_cast<size_t>(width * height));
    ASSERT_TRUE(ReadPictureFile(host, path.c_str(), pixels.data(), width, height, width * 4, nullptr));
    INT32 wrong = 0;
    for (INT32 y = 0; y < height; ++y)
      for (INT32 x = 0; x < width; ++x) {
        const UINT32 pixel = pixels[static_cast<size_t>(y * width + x)];
        const UINT32 colour = OnBrick(x, y, p.shift) ? p.brick : kMortar;
        if ((pixel & 0xFFFFFF) != colour) ++wrong;
        const INT32 alpha = static_cast<INT32>(pixel >> 24);
        if (p.alphaRamp && std::abs(alpha - (x * 255 + 15) / 31) > 1) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
  host->vtbl->Release(host);
}

}  // namespace
