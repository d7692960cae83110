// The span blenders and the texture transfer against the numpy reference
// (tests/tools/paint_reference.py, worked out from the painting rules): one
// table of blender cases on one-pixel ports, and the texels a painted quad
// leaves in a 16 x 16 map in the full-colour, green and alpha transfers,
// whose fixture also holds a seam, another object's pixel, unpainted
// pixels and a texel index past the map. The styles that transfer nothing
// leave the map alone.
#include "frame/TexPaint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "core/texture/rnTexMap.h"
#include "platform/LowMemory.h"
#include "support/RasterDevice.h"

namespace {

// A 32-bit port of width x height pixels in low memory, its pixels its own.
struct TestPort {
  rnPort* port = nullptr;
  TestPort(INT32 width, INT32 height, UINT32 fill) {
    port = static_cast<rnPort*>(platform::LowAlloc(sizeof(rnPort)));
    std::memset(static_cast<void*>(port), 0, sizeof(rnPort));
    port->vtbl = rnPort::Methods();
    port->bounds[2] = width;
    port->bounds[3] = height;
    port->rowBytes = width * 4;
    port->bytesPerPixel = 4;
    auto* pixels = static_cast<UINT32*>(platform::LowAlloc(static_cast<size_t>(width * height) * 4));
    for (INT32 i = 0; i < width * height; ++i) pixels[i] = fill;
    port->ownPixels = pixels;
  }
  ~TestPort() {
    platform::LowFree(port->ownPixels.get());
    platform::LowFree(port);
  }
  UINT32& at(INT32 x, INT32 y) {
    return static_cast<UINT32*>(port->ownPixels.get())[y * port->bounds[2] + x];
  }
};

enum Blender { kImage, kAlpha, kColour };

struct BlendCase {
  Blender blender;
  UINT32 brush, source, destination;
  INT32 opacity;
  ctColor colour;  // red, green, blue, alpha (the opacity)
  UINT32 expected;
};

// clang-format off
const BlendCase kBlendCases[] = {
    // blender  brush       source      destination opacity colour          expected
    {kImage,  0xFF102030, 0x80405060, 0xFF405060, 255, {0, 0, 0, 0}, 0x80405060},
    {kImage,  0x00102030, 0x80405060, 0xFF405060,   0, {0, 0, 0, 0}, 0x00102030},
    {kImage,  0xFF102030, 0x80405060, 0xFF405060, 128, {0, 0, 0, 0}, 0xFF405060},
    {kImage,  0x40102030, 0xFF405060, 0xFF405060, 200, {0, 0, 0, 0}, 0x40233343},
    {kImage,  0x4DA0B0C0, 0xFF000000, 0xFF000000, 255, {0, 0, 0, 0}, 0x4D6F7A85},
    {kAlpha,  0xFF102030, 0xFFC0D0E0, 0xFF405060, 255, {0, 0, 0, 0}, 0xFF405060},
    {kAlpha,  0x00102030, 0xFFC0D0E0, 0xFF405060, 255, {0, 0, 0, 0}, 0x00BFCFDF},
    {kAlpha,  0x64102030, 0xFFC0D0E0, 0x1E405060,  77, {0, 0, 0, 0}, 0x00576777},
    {kColour, 0xFF102030, 0xFF405060, 0xFF405060,   0, {200, 50, 10, 180}, 0xFF405060},
    {kColour, 0x64102030, 0xFF405060, 0xFF405060,   0, {200, 50, 10, 180}, 0x647A423A},
    {kColour, 0x00000000, 0xFF405060, 0xFF405060,   0, {255, 0, 0, 255}, 0x00FF0000},
    {kColour, 0xC8000000, 0x1E405060, 0x1E405060,   0, {0, 0, 255, 90}, 0x003B496B},
};
// clang-format on

TEST(TexPaintTest, BlendersMatchTheReference) {
  const INT32 origin[2] = {0, 0};
  for (const BlendCase& c : kBlendCases) {
    SCOPED_TRACE(testing::Message() << c.blender << " brush " << std::hex << c.brush << " dst "
                                    << c.destination);
    TestPort brush(1, 1, c.brush), source(1, 1, c.source), destination(1, 1, c.destination);
    switch (c.blender) {
      case kImage:
        BlendImageSpan(brush.port, 1, 1, origin, source.port, origin, destination.port, origin, c.opacity);
        break;
      case kAlpha:
        BlendAlphaSpan(brush.port, c.opacity, 1, 1, origin, source.port, origin, destination.port, origin);
        break;
      case kColour:
        BlendColorSpan(brush.port, &c.colour, 1, 1, origin, source.port, origin, destination.port, origin);
        break;
    }
    EXPECT_EQ(destination.at(0, 0), c.expected);
  }
}

// The brush's origin and the ports' bounds clip the work rectangle: a 3 x 3
// brush put with its centre on the destination's corner pixel touches that
// pixel's 2 x 2 corner only, each through the brush pixel above it.
TEST(TexPaintTest, TheWorkRectangleIsClippedToEveryPort) {
  TestPort brush(3, 3, 0x00000000);
  TestPort destination(2, 2, 0xFF404040);
  TestPort source(4, 4, 0xFF808080);
  for (INT32 y = 0; y < 3; ++y)
    for (INT32 x = 0; x < 3; ++x) brush.at(x, y) = static_cast<UINT32>(x + 3 * y) << 24;  // alpha 0 ... 8
  const INT32 brushOrigin[2] = {0, 0};
  const INT32 sourceOrigin[2] = {1, 1};
  const INT32 destinationOrigin[2] = {-1, -1};
  BlendAlphaSpan(brush.port, 255, 3, 3, brushOrigin, source.port, sourceOrigin, destination.port,
                 destinationOrigin);
  for (INT32 y = 0; y < 2; ++y) {
    for (INT32 x = 0; x < 2; ++x) {
      // Brush pixel (x + 1, y + 1): w = ((255 - a) 255) >> 8 of the source's grey.
      const UINT32 a = static_cast<UINT32>((x + 1) + 3 * (y + 1));
      const UINT32 w = ((255 - a) * 255) >> 8;
      const UINT32 ws = w > 255 - w ? w + 1 : w, wd = w > 255 - w ? 255 - w : 256 - w;
      const UINT32 grey = (0x80 * ws + 0x40 * wd) >> 8;
      EXPECT_EQ(destination.at(x, y), a << 24 | grey << 16 | grey << 8 | grey) << x << "," << y;
    }
  }
}

// The fixture of paint_reference.py: an 8 x 8 view of object 5 over a
// 16 x 16 map.
class TexTransferTest : public testing::Test {
 protected:
  static constexpr INT32 kObject = 5;
  void SetUp() override {
    ASSERT_TRUE(raster_.Open(8, 8, false));
    raster_.FillFrame(0);
    rnInfoCell* cells = raster_.cells<rnInfoCell>();
    const INT32 pitch = raster_.pitch();
    for (INT32 i = 0; i < pitch * 8; ++i) cells[i].info = 0;
    for (INT32 y = 1; y < 7; ++y) {
      for (INT32 x = 1; x < 7; ++x) {
        const UINT32 s = x <= 3 ? x : 2 * x - 3;
        const UINT32 t = y <= 3 ? y : 2 * y - 3;
        cells[y * pitch + x].info = kObject << 20 | (t << 4 | s);
        const UINT32 alpha = (x + y) % 5 == 0 ? 255 : 100;
        raster_.pixels()[y * pitch + x] = alpha << 24 | static_cast<UINT32>(17 * x + 3 * y) << 16 |
                                          static_cast<UINT32>(11 * y + 5) << 8 |
                                          (static_cast<UINT32>(23 * x + 7 * y) & 0xFF);
      }
    }
    cells[6 * pitch + 6].info = kObject << 20 | (1 << 4 | 15);  // across the map: a seam
    cells[7 * pitch + 7].info = 3 << 20 | 1;                    // another object
    raster_.pixels()[7 * pitch + 7] = 0x10FFFFFF;
    cells[0 * pitch + 3].info = kObject << 20 | (16 * 16 + 3);  // past the map
    raster_.pixels()[0 * pitch + 3] = 0x10FFFFFF;
    map_ = NewTexMap(raster_.pool(), 16, 16, 32);
    ASSERT_NE(map_, nullptr);
    for (UINT32 i = 0; i < 256; ++i) Texel(static_cast<INT32>(i)) = StartTexel(i);
    map_->SetFlags(0xFF);
  }
  void TearDown() override {
    if (map_) map_->vtbl->Release(map_);
  }
  static UINT32 StartTexel(UINT32 i) {
    return 0xFF000000 | (i * 7 & 0xFF) << 16 | (i * 3 & 0xFF) << 8 | ((255 - i) & 0xFF);
  }
  UINT32& Texel(INT32 i) {
    auto* data = static_cast<UINT8*>(map_->Ops()->GetDataPtr(map_));
    return *reinterpret_cast<UINT32*>(data + (i / 16) * map_->txRowBytes + (i % 16) * 4);
  }
  void Transfer(INT32 style) {
    raster_.device()->renderStyle = style;
    const INT32 bounds[4] = {0, 0, 8, 8};
    CompositeTexMap(raster_.device(), map_, bounds, kObject);
  }
  // The map's texels against the start map with the reference's changes.
  void ExpectTexels(const std::map<INT32, UINT32>& changed) {
    for (INT32 i = 0; i < 256; ++i) {
      auto found = changed.find(i);
      EXPECT_EQ(Texel(i), found == changed.end() ? StartTexel(static_cast<UINT32>(i)) : found->second)
          << "texel " << i;
    }
  }

  RasterDevice raster_;
  rnTexMap* map_ = nullptr;
};

TEST_F(TexTransferTest, FullColourTransferMatchesTheReference) {
  Transfer(mdMAT_UNUSED1);
  // clang-format off
  ExpectTexels({
      {17, 0xFF14101E}, {18, 0xFF1C1029}, {19, 0xFF321047}, {20, 0xFF3C1054}, {21, 0xFF40115A},
      {23, 0xFF5B1080}, {24, 0xFF5E1082}, {25, 0xFF621188}, {31, 0xFF000000}, {33, 0xFF151722},
      {34, 0xFF1E162D}, {35, 0xFF2C1641}, {37, 0xFF4C1A6E}, {38, 0xFF501A72}, {39, 0xFF59197F},
      {40, 0xFF611A8A}, {41, 0xFF65198F}, {49, 0xFF1C2330}, {50, 0xFF202033}, {51, 0xFF352250},
      {52, 0xFF402660}, {53, 0xFF49246D}, {54, 0xFF512677}, {55, 0xFF5A2383}, {56, 0xFF62268E},
      {57, 0xFF682495}, {65, 0xFF202634}, {66, 0xFF25273C}, {67, 0xFF412762}, {68, 0xFF442665},
      {69, 0xFF4C2671}, {70, 0xFF55267C}, {71, 0xFF5D2687}, {72, 0xFF662693}, {73, 0xFF692798},
      {81, 0xFF232B3A}, {82, 0xFF312E4F}, {83, 0xFF3B2E5D}, {84, 0xFF433067}, {85, 0xFF4C2D73},
      {86, 0xFF54307E}, {87, 0xFF5D2D8A}, {88, 0xFF653095}, {89, 0xFF6B2E9C}, {98, 0xFF343052},
      {99, 0xFF3E3161}, {100, 0xFF47316C}, {101, 0xFF4F3177}, {102, 0xFF583183}, {103, 0xFF60318F},
      {104, 0xFF69319A}, {105, 0xFF6C329F}, {113, 0xFF243C40}, {114, 0xFF313A52}, {115, 0xFF3E3963},
      {116, 0xFF463C6E}, {117, 0xFF4F397A}, {118, 0xFF573C85}, {119, 0xFF603990}, {121, 0xFF7336A9},
      {129, 0xFF263C42}, {130, 0xFF323C54}, {131, 0xFF413C67}, {132, 0xFF4A3C73}, {133, 0xFF523C7F},
      {134, 0xFF5B3C8A}, {135, 0xFF5E3D8F}, {145, 0xFF294148}, {146, 0xFF36415A}, {147, 0xFF474170},
      {149, 0xFF584188}, {151, 0xFF654199},
  });
  // clang-format on
  EXPECT_EQ(map_->Flags(), 0xFF);  // only an alpha transfer clears the conversion flags
}

TEST_F(TexTransferTest, GreenChannelTransferMatchesTheReference) {
  Transfer(mdMAT_UNUSED3);
  // clang-format off
  ExpectTexels({
      {17, 0xFF7710EE}, {18, 0xFF7E10ED}, {19, 0xFF8510EC}, {20, 0xFF8C10EB}, {21, 0xFF9311EA},
      {23, 0xFFA110E8}, {24, 0xFFA810E7}, {25, 0xFFAF11E6}, {31, 0xFFD900E0}, {33, 0xFFE717DE},
      {34, 0xFFEE16DD}, {35, 0xFFF516DC}, {37, 0xFF031ADA}, {38, 0xFF0A1AD9}, {39, 0xFF1119D8},
      {40, 0xFF181AD7}, {41, 0xFF1F19D6}, {49, 0xFF5723CE}, {50, 0xFF5E20CD}, {51, 0xFF6522CC},
      {52, 0xFF6C26CB}, {53, 0xFF7324CA}, {54, 0xFF7A26C9}, {55, 0xFF8123C8}, {56, 0xFF8826C7},
      {57, 0xFF8F24C6}, {65, 0xFFC726BE}, {66, 0xFFCE27BD}, {67, 0xFFD527BC}, {68, 0xFFDC26BB},
      {69, 0xFFE326BA}, {70, 0xFFEA26B9}, {71, 0xFFF126B8}, {72, 0xFFF826B7}, {73, 0xFFFF27B6},
      {81, 0xFF372BAE}, {82, 0xFF3E2EAD}, {83, 0xFF452EAC}, {84, 0xFF4C30AB}, {85, 0xFF532DAA},
      {86, 0xFF5A30A9}, {87, 0xFF612DA8}, {88, 0xFF6830A7}, {89, 0xFF6F2EA6}, {98, 0xFFAE309D},
      {99, 0xFFB5319C}, {100, 0xFFBC319B}, {101, 0xFFC3319A}, {102, 0xFFCA3199}, {103, 0xFFD13198},
      {104, 0xFFD83197}, {105, 0xFFDF3296}, {113, 0xFF173C8E}, {114, 0xFF1E3A8D}, {115, 0xFF25398C},
      {116, 0xFF2C3C8B}, {117, 0xFF33398A}, {118, 0xFF3A3C89}, {119, 0xFF413988}, {121, 0xFF4F3686},
      {129, 0xFF873C7E}, {130, 0xFF8E3C7D}, {131, 0xFF953C7C}, {132, 0xFF9C3C7B}, {133, 0xFFA33C7A},
      {134, 0xFFAA3C79}, {135, 0xFFB13D78}, {145, 0xFFF7416E}, {146, 0xFFFE416D}, {147, 0xFF05416C},
      {149, 0xFF13416A}, {151, 0xFF214168},
  });
  // clang-format on
}

// Channel 3 takes the frame's red byte, and the map is to be converted again.
TEST_F(TexTransferTest, AlphaChannelTransferMatchesTheReferenceAndClearsTheConversionFlags) {
  Transfer(mdMAT_UNUSED5);
  // clang-format off
  ExpectTexels({
      {17, 0x147733EE}, {18, 0x1C7E36ED}, {19, 0x328539EC}, {20, 0x3C8C3CEB}, {21, 0x40933FEA},
      {23, 0x5BA145E8}, {24, 0x5EA848E7}, {25, 0x62AF4BE6}, {31, 0x00D95DE0}, {33, 0x15E763DE},
      {34, 0x1EEE66DD}, {35, 0x2CF569DC}, {37, 0x4C036FDA}, {38, 0x500A72D9}, {39, 0x591175D8},
      {40, 0x611878D7}, {41, 0x651F7BD6}, {49, 0x1C5793CE}, {50, 0x205E96CD}, {51, 0x356599CC},
      {52, 0x406C9CCB}, {53, 0x49739FCA}, {54, 0x517AA2C9}, {55, 0x5A81A5C8}, {56, 0x6288A8C7},
      {57, 0x688FABC6}, {65, 0x20C7C3BE}, {66, 0x25CEC6BD}, {67, 0x41D5C9BC}, {68, 0x44DCCCBB},
      {69, 0x4CE3CFBA}, {70, 0x55EAD2B9}, {71, 0x5DF1D5B8}, {72, 0x66F8D8B7}, {73, 0x69FFDBB6},
      {81, 0x2337F3AE}, {82, 0x313EF6AD}, {83, 0x3B45F9AC}, {84, 0x434CFCAB}, {85, 0x4C53FFAA},
      {86, 0x545A02A9}, {87, 0x5D6105A8}, {88, 0x656808A7}, {89, 0x6B6F0BA6}, {98, 0x34AE269D},
      {99, 0x3EB5299C}, {100, 0x47BC2C9B}, {101, 0x4FC32F9A}, {102, 0x58CA3299}, {103, 0x60D13598},
      {104, 0x69D83897}, {105, 0x6CDF3B96}, {113, 0x2417538E}, {114, 0x311E568D}, {115, 0x3E25598C},
      {116, 0x462C5C8B}, {117, 0x4F335F8A}, {118, 0x573A6289}, {119, 0x60416588}, {121, 0x734F6B86},
      {129, 0x2687837E}, {130, 0x328E867D}, {131, 0x4195897C}, {132, 0x4A9C8C7B}, {133, 0x52A38F7A},
      {134, 0x5BAA9279}, {135, 0x5EB19578}, {145, 0x29F7B36E}, {146, 0x36FEB66D}, {147, 0x4705B96C},
      {149, 0x5813BF6A}, {151, 0x6521C568},
  });
  // clang-format on
  EXPECT_EQ(map_->Flags(), 0xFF & ~(txConverted | txBumpConverted));
}

TEST_F(TexTransferTest, StylesWithoutATransferChangeNothing) {
  for (INT32 style :
       std::vector<INT32>{mdMAT_WIREFRAME, mdMAT_UNUSED6, mdMAT_ORIENTSHADE, kNoStyleOverride}) {
    SCOPED_TRACE(style);
    Transfer(style);
    ExpectTexels({});
  }
}

// Bounds outside the device transfer nothing; bounds that keep out the
// painted rows leave their texels.
TEST_F(TexTransferTest, OnlyPixelsInsideTheBoundsAreTransferred) {
  raster_.device()->renderStyle = mdMAT_UNUSED1;
  const INT32 outside[4] = {20, 20, 40, 40};
  CompositeTexMap(raster_.device(), map_, outside, kObject);
  ExpectTexels({});
  const INT32 topRows[4] = {0, 0, 8, 2};
  CompositeTexMap(raster_.device(), map_, topRows, kObject);
  for (INT32 t = 4; t < 16; ++t)
    for (INT32 s = 0; s < 16; ++s) EXPECT_EQ(Texel(t * 16 + s), StartTexel(static_cast<UINT32>(t * 16 + s)));
}

// More samples than the 7-bit count holds: a 16 x 16 view showing texel 0
// everywhere, blue 0 in its first five rows and 200 below (the reference's
// saturated case). The count stops at 127 and the texel keeps its painted
// flag, so the later rows still reach it; no other texel is touched.
TEST(TexSaturationTest, TheSampleCountStopsAt127AndKeepsThePaintedFlag) {
  RasterDevice raster;
  ASSERT_TRUE(raster.Open(16, 16, false));
  rnInfoCell* cells = raster.cells<rnInfoCell>();
  const INT32 pitch = raster.pitch();
  for (INT32 y = 0; y < 16; ++y) {
    for (INT32 x = 0; x < 16; ++x) {
      cells[y * pitch + x].info = 5u << 20;
      raster.pixels()[y * pitch + x] = 0x10000000u | (y <= 4 ? 0u : 200u);
    }
  }
  rnTexMap* map = NewTexMap(raster.pool(), 16, 16, 32);
  ASSERT_NE(map, nullptr);
  auto* texels = static_cast<UINT32*>(map->Ops()->GetDataPtr(map));
  for (INT32 i = 0; i < 256; ++i) texels[i] = 0xFF123456;
  raster.device()->renderStyle = mdMAT_UNUSED1;
  const INT32 bounds[4] = {0, 0, 16, 16};
  CompositeTexMap(raster.device(), map, bounds, 5);
  EXPECT_EQ(texels[0], 0xFF000049u);  // blue 73
  for (INT32 i = 1; i < 256; ++i) EXPECT_EQ(texels[i], 0xFF123456u) << i;
  map->vtbl->Release(map);
}

}  // namespace
