// Texture map pixel operations, drawing and display: the nine byte rules
// against a table computed from their formulas (pixelop_reference.py), the
// clipping of DoPixelOp, the depths it refuses, CopyToAlpha, device maps and
// the drawing operations forwarded to a recording drawing device, and the
// DIB descriptions StretchBlt and StretchAlpha hand to the GDI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnPortSvc.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/Gdi.h"
#include "support/RecordingDrawDevice.h"

namespace {

struct TexPixOpCase {
  INT32 op;
  ctColor scaler;
  bool srcPlane;
  bool dstPlane;
  UINT32 dst[16];
  UINT8 dstPlaneAfter[16];
  UINT8 srcPlaneAfter[16];
};
struct TexPixOp16Case {
  INT32 op;
  ctColor scaler;
  UINT16 dst[16];
};
#include "PixelOpReference.inc"

INT32 TexPixPlayerAppType(spInstance*) { return appPlayer; }

// The base host's table answering a player's application type.
const spInstanceMethods* TexPixPlayerHostMethods() {
  static const spInstanceMethods* table = [] {
    spInstanceMethods m = *spInstance::Methods();
    m.GetAppType = TexPixPlayerAppType;
    return MakeStaticTable(m);
  }();
  return table;
}

// What StretchDIBits was handed: the call and a copy of the description
// with up to 256 colour entries.
struct TexPixStretchCall {
  platform::GdiStretchDIBitsCall call;
  BITMAPINFOHEADER header;
  UINT32 colors[256];
};
std::vector<TexPixStretchCall> g_texPixStretchCalls;
void TexPixKeepStretchCall(const platform::GdiStretchDIBitsCall& call) {
  TexPixStretchCall kept{};
  kept.call = call;
  kept.header = call.info->bmiHeader;
  const size_t entries = call.info->bmiHeader.biBitCount == 8 ? 256 : 3;
  std::memcpy(kept.colors, reinterpret_cast<const UINT8*>(call.info) + sizeof(BITMAPINFOHEADER), 4 * entries);
  g_texPixStretchCalls.push_back(kept);
}

class TexPixels : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    g_texPixStretchCalls.clear();
  }
  void TearDown() override {
    platform::GdiSetStretchDIBitsProbe(nullptr);
    for (rnTexMap* map : maps_) {
      if (map->HasDevice()) {
        rnPort* port = *reinterpret_cast<ptr32<rnPort>*>(map->Data());
        port->vtbl->Release(port);
      }
      map->Ops()->Release(map);
    }
    for (rnPort* port : ports_) port->vtbl->Release(port);
    pool_->vtbl->Release(pool_);
    host_->vtbl = spInstance::Methods();
    host_->vtbl->Release(host_);
  }

  // A cleared map of plain pixels with the flags.
  rnTexMap* Map(INT32 width, INT32 height, INT32 bits, UINT8 flags = 0) {
    rnTexMap* map = NewTexMap(pool_, width, height, bits);
    std::memset(map->Data(), 0, static_cast<size_t>(map->txRowBytes) * static_cast<size_t>(height));
    map->SetFlags(flags);
    maps_.push_back(map);
    return map;
  }
  static UINT32* Row32(rnTexMap* map, INT32 y) {
    return reinterpret_cast<UINT32*>(static_cast<UINT8*>(rnTexMap::GetDataPtr(map)) + y * map->txRowBytes);
  }
  static UINT16* Row16(rnTexMap* map, INT32 y) {
    return reinterpret_cast<UINT16*>(static_cast<UINT8*>(rnTexMap::GetDataPtr(map)) + y * map->txRowBytes);
  }
  // A port of the render port service and its drawing device, to draw on.
  rnPort* Port(INT32 width, INT32 height) {
    rnPortSvc* svc = host_->GetRnPort();
    const INT32 bounds[4] = {0, 0, width, height};
    rnPort* port = svc->Ops()->CreatePort(svc, pool_, bounds, 4, 0, nullptr);
    ports_.push_back(port);
    return port;
  }
  static UINT32 PortPixel(rnPort* port, INT32 x, INT32 y) {
    port->vtbl->LockPixels(port);
    UINT32 p = reinterpret_cast<const UINT32*>(port->pixels + y * port->rowBytes)[x];
    port->vtbl->UnlockPixels(port);
    return p;
  }
  void BecomePlayer() { host_->vtbl = TexPixPlayerHostMethods(); }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  std::vector<rnTexMap*> maps_;
  std::vector<rnPort*> ports_;
};

constexpr INT32 kTexPixAll16[4] = {0, 0, 16, 1};
constexpr INT32 kTexPixOrigin[2] = {0, 0};

TEST_F(TexPixels, EachRuleMatchesItsFormulas) {
  for (size_t i = 0; i < std::size(kPixelOpCases); ++i) {
    const TexPixOpCase& c = kPixelOpCases[i];
    SCOPED_TRACE(testing::Message() << "case " << i << " op " << c.op << " planes " << c.srcPlane
                                    << c.dstPlane);
    rnTexMap* src = Map(16, 1, 32, c.srcPlane ? txHasAlphaTint : 0);
    rnTexMap* dst = Map(16, 1, 32, c.dstPlane ? txHasAlphaComp : 0);
    std::memcpy(Row32(src, 0), kRefSource, sizeof kRefSource);
    std::memcpy(Row32(dst, 0), kRefDest, sizeof kRefDest);
    rnTexMap::DoPixelOp(dst, c.op, src, &c.scaler, kTexPixAll16, kTexPixOrigin);
    EXPECT_EQ(std::vector<UINT32>(Row32(dst, 0), Row32(dst, 0) + 16), std::vector<UINT32>(c.dst, c.dst + 16));
    ASSERT_EQ(dst->txAlphaRef != nullptr, c.dstPlane);
    ASSERT_EQ(src->txAlphaRef != nullptr, c.srcPlane);
    if (c.dstPlane) {
      EXPECT_EQ(std::vector<UINT8>(dst->txAlphaRef.get(), dst->txAlphaRef.get() + 16),
                std::vector<UINT8>(c.dstPlaneAfter, c.dstPlaneAfter + 16));
    }
    if (c.srcPlane) {
      EXPECT_EQ(std::vector<UINT8>(src->txAlphaRef.get(), src->txAlphaRef.get() + 16),
                std::vector<UINT8>(c.srcPlaneAfter, c.srcPlaneAfter + 16));
    }
    EXPECT_EQ(dst->Flags() & (txUpdate | txConverted), txUpdate | txConverted);
    EXPECT_EQ(src->Flags() & txConverted, txConverted);
  }
}

TEST_F(TexPixels, SixteenBitRulesWorkOnWidenedColours) {
  for (const TexPixOp16Case& c : kPixelOp16Cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " scaler red " << int{c.scaler.red});
    rnTexMap* src = Map(16, 1, 16);
    rnTexMap* dst = Map(16, 1, 16);
    std::memcpy(Row16(src, 0), kRefSource16, sizeof kRefSource16);
    std::memcpy(Row16(dst, 0), kRefDest16, sizeof kRefDest16);
    rnTexMap::DoPixelOp(dst, c.op, src, &c.scaler, kTexPixAll16, kTexPixOrigin);
    EXPECT_EQ(std::vector<UINT16>(Row16(dst, 0), Row16(dst, 0) + 16), std::vector<UINT16>(c.dst, c.dst + 16));
  }
}

// The named cases, readable on their own: a scaler byte of 1 copies, 255
// gives (256 - s) modulo 256, and txAdd saturates.
TEST_F(TexPixels, CopyScalersAndSaturatingAdd) {
  struct Case {
    INT32 op;
    ctColor scaler;
    UINT32 src, dst, expected;
  } const cases[] = {
      {txCopy, {1, 1, 1, 1}, 0x00123456, 0x00FFFFFF, 0x00123456},
      {txCopy, {255, 255, 255, 255}, 0x00010280, 0x00000000, 0x00FFFE80},
      {txAdd, {255, 255, 255, 255}, 0x00FFFFFF, 0x00808080, 0x00FFFFFF},
      {9, {1, 1, 1, 1}, 0x00ABCDEF, 0, 0x00ABCDEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op);
    rnTexMap* src = Map(1, 1, 32);
    rnTexMap* dst = Map(1, 1, 32);
    *Row32(src, 0) = c.src;
    *Row32(dst, 0) = c.dst;
    const INT32 bounds[4] = {0, 0, 1, 1};
    rnTexMap::DoPixelOp(dst, c.op, src, &c.scaler, bounds, kTexPixOrigin);
    EXPECT_EQ(*Row32(dst, 0), c.expected);
  }
}

// Clipping at the destination's left edge keeps the source corner: column 0
// receives source column 0, and width - 10 columns are drawn.
TEST_F(TexPixels, NegativeDestinationPointDrawsFromTheSourceEdge) {
  rnTexMap* src = Map(20, 2, 32);
  rnTexMap* dst = Map(20, 2, 32);
  for (INT32 y = 0; y < 2; ++y)
    for (INT32 x = 0; x < 20; ++x) Row32(src, y)[x] = static_cast<UINT32>(0x100 * y + x + 1);
  const ctColor one{1, 1, 1, 1};
  const INT32 bounds[4] = {0, 0, 20, 2};
  const INT32 at[2] = {-10, 0};
  rnTexMap::DoPixelOp(dst, txCopy, src, &one, bounds, at);
  for (INT32 y = 0; y < 2; ++y)
    for (INT32 x = 0; x < 20; ++x)
      EXPECT_EQ(Row32(dst, y)[x], x < 10 ? static_cast<UINT32>(0x100 * y + x + 1) : 0u) << x << "," << y;
}

// What DoPixelOp refuses changes no pixel and still marks the destination
// updated: maps of two depths, a 16-bit run of 1024 pixels (1023 is drawn),
// depths other than 16 and 32, an area clipped away, a missing source.
TEST_F(TexPixels, RefusedOperationsOnlySetUpdate) {
  const ctColor red{255, 0, 0, 0};
  struct Case {
    const char* name;
    INT32 dstBits, srcBits, width, boundsRight, boundsLeft;
    bool drawn;
  } const cases[] = {
      {"16 onto 32", 32, 16, 4, 4, 0, false},
      {"32 onto 16", 16, 32, 4, 4, 0, false},
      {"16-bit, 1023 pixels", 16, 16, 1024, 1023, 0, true},
      {"16-bit, 1024 pixels", 16, 16, 1024, 1024, 0, false},
      {"32-bit, 1024 pixels", 32, 32, 1024, 1024, 0, true},
      {"8-bit", 8, 8, 4, 4, 0, false},
      {"clipped away", 32, 32, 4, 9, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rnTexMap* dst = Map(c.width, 1, c.dstBits);
    rnTexMap* src = Map(c.width, 1, c.srcBits);
    const INT32 bounds[4] = {c.boundsLeft, 0, c.boundsRight, 1};
    rnTexMap::DoPixelOp(dst, txClear, src, &red, bounds, kTexPixOrigin);
    EXPECT_TRUE(dst->Flags() & txUpdate);
    const auto* bytes = static_cast<const UINT8*>(rnTexMap::GetDataPtr(dst));
    const bool changed = std::any_of(bytes, bytes + dst->txRowBytes, [](UINT8 b) { return b != 0; });
    EXPECT_EQ(changed, c.drawn);
    if (c.drawn && c.dstBits == 16) {
      EXPECT_EQ(Row16(dst, 0)[c.boundsRight - 1], 0x7C00);
      if (c.boundsRight < c.width) {
        EXPECT_EQ(Row16(dst, 0)[c.boundsRight], 0);
      }
    }
  }
  rnTexMap* dst = Map(2, 1, 32);
  rnTexMap::DoPixelOp(dst, txClear, nullptr, &red, kTexPixAll16, kTexPixOrigin);
  EXPECT_TRUE(dst->Flags() & txUpdate);
  EXPECT_EQ(*Row32(dst, 0), 0u);
}

// A map with a content flag takes its plane from the pixels' alpha bytes
// once; CopyToAlpha turns white into 255 and black into 249 there. A map
// without content flags has no plane and stays as it is.
TEST_F(TexPixels, CopyToAlphaFromColours) {
  rnTexMap* map = Map(3, 1, 32, txHasAlphaTint);
  Row32(map, 0)[0] = 0x12FFFFFF;
  Row32(map, 0)[1] = 0x34000000;
  Row32(map, 0)[2] = 0x56808080;
  const INT32 bounds[4] = {0, 0, 2, 1};
  rnTexMap::CopyToAlpha(map, bounds);
  ASSERT_NE(map->txAlphaRef, nullptr);
  EXPECT_EQ(BlockHeader(map->txAlphaRef.get())->size, 3u);
  EXPECT_EQ(map->txAlphaRef.get()[0], 255);
  EXPECT_EQ(map->txAlphaRef.get()[1], 249);
  EXPECT_EQ(map->txAlphaRef.get()[2], 0x56);  // outside bounds: the pixel's own alpha
  EXPECT_EQ(Row32(map, 0)[0], 0x12FFFFFFu);
  EXPECT_EQ(map->Flags() & (txConverted | txUpdate), txConverted | txUpdate);

  rnTexMap* plain = Map(1, 1, 32);
  *Row32(plain, 0) = 0x00FFFFFF;
  rnTexMap::CopyToAlpha(plain, bounds);
  EXPECT_EQ(plain->txAlphaRef, nullptr);
  EXPECT_EQ(*Row32(plain, 0), 0x00FFFFFFu);
}

// The authoring configuration makes no device; a player's turns the map into
// a 36-byte device map over a port that holds its pixels.
TEST_F(TexPixels, CreateDeviceByConfiguration) {
  rnTexMap* map = Map(3, 2, 32);
  Row32(map, 1)[2] = 0x00ABCDEF;
  EXPECT_FALSE(rnTexMap::CreateDevice(map));
  EXPECT_FALSE(map->HasDevice());
  EXPECT_EQ(map->GetDevice(), nullptr);
  EXPECT_EQ(rnTexMap::GetDataPtr(map), map->Data());

  BecomePlayer();
  ASSERT_TRUE(rnTexMap::CreateDevice(map));
  EXPECT_TRUE(map->HasDevice());
  EXPECT_EQ(BlockHeader(map)->size, kTexDeviceBlockSize);
  rnPort* port = *reinterpret_cast<ptr32<rnPort>*>(map->Data());
  EXPECT_EQ(reinterpret_cast<const UINT32*>(map->Data())[1], kTexDeviceMagic);
  EXPECT_EQ(map->txRowBytes, port->rowBytes);
  EXPECT_NE(map->GetDevice(), nullptr);
  EXPECT_EQ(Row32(map, 1)[2], 0x00ABCDEFu);  // the port's pixels
  EXPECT_NE(rnTexMap::GetDataPtr(map), map->Data());
  EXPECT_TRUE(rnTexMap::CreateDevice(map));  // already one

  // Pixel operations reach the port's pixels.
  rnTexMap* src = Map(3, 2, 32);
  Row32(src, 0)[0] = 0x00010203;
  const ctColor one{1, 1, 1, 1};
  const INT32 bounds[4] = {0, 0, 1, 1};
  rnTexMap::DoPixelOp(map, txCopy, src, &one, bounds, kTexPixOrigin);
  EXPECT_EQ(Row32(map, 0)[0], 0x00010203u);

  // Maps that cannot become one: compressed pixels, a block too small for
  // the device's words.
  rnTexMap* palette = NewIndexedTexMap(pool_, 8, 8, 4);
  maps_.push_back(palette);
  EXPECT_FALSE(rnTexMap::CreateDevice(palette));
  rnTexMap* tiny = Map(1, 1, 32);
  EXPECT_FALSE(rnTexMap::CreateDevice(tiny));
  EXPECT_EQ(BlockHeader(tiny)->size, kTexMapHeaderSize + 4);
}

// Text drawn through a device map's drawing device changes its texels and
// marks them changed.
TEST_F(TexPixels, TextStringDrawsIntoTheTexels) {
  rnTexMap* map = Map(48, 16, 32);
  BecomePlayer();
  ASSERT_TRUE(rnTexMap::CreateDevice(map));
  const std::vector<UINT32> before(Row32(map, 0), Row32(map, 0) + 48 * 16);
  map->SetFlags(0);
  const ctColor white{255, 255, 255, 0};
  rnTexMap::ForeColor(map, &white, nullptr);
  rnTexMap::TextFont(map, 1, 1, 9);
  rnTexMap::MoveTo(map, 2, 12);
  EXPECT_EQ(map->Flags() & txUpdate, 0) << "setting up draws nothing";
  rnTexMap::TextString(map, "Hi!");
  EXPECT_NE(map->Flags() & txUpdate, 0);
  INT32 changed = 0;
  for (INT32 y = 0; y < 16; ++y)
    for (INT32 x = 0; x < 48; ++x) changed += Row32(map, y)[x] != before[static_cast<size_t>(y * 48 + x)];
  EXPECT_GT(changed, 10);
  INT32 x = 0;
  rnTexMap::GetPos(map, &x, nullptr);
  EXPECT_EQ(static_cast<UINT32>(x), 2 + rnTexMap::TextWidth(map, "Hi!", 3));
}

// A 36-byte block with the device word whose port is not one the port
// service made for this map is no device map: a block of the pool that is
// no port, a port made up inside a block's data, a real heap block tagged
// and filled as a port over a real holder (what a pool image can hold), a
// real port of the service made for something else. The map's own device
// port, made by CreateDevice, is one; the map's last release releases it.
TEST_F(TexPixels, ForgedDeviceWordsAreNoDevice) {
  rnTexMap* map = Map(2, 1, 32);  // 28 + 8 bytes: the size of a device map
  ASSERT_EQ(BlockHeader(map)->size, kTexDeviceBlockSize);
  auto* words = reinterpret_cast<UINT32*>(map->Data());
  words[1] = kTexDeviceMagic;
  void* other = pool_->vtbl->Alloc(pool_, sizeof(rnPort), 0);
  auto* fake = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, 200, 0));
  std::memset(fake, 0, 200);
  auto* header = reinterpret_cast<mmBlockHeader*>(fake + 20);
  *header = *BlockHeader(other);
  header->tag = kPortTag;
  header->size = sizeof(rnPort);
  auto* inside = reinterpret_cast<rnPort*>(fake + 40);
  inside->vtbl = rnPort::Methods();
  rnPort* real = Port(2, 1);
  inside->holder = real->holder;
  auto* raw = static_cast<rnPort*>(pool_->vtbl->Alloc(pool_, sizeof(rnPort), kPortTag));
  std::memcpy(static_cast<void*>(raw), real, sizeof(rnPort));
  for (void* port : {static_cast<void*>(nullptr), other, static_cast<void*>(inside), static_cast<void*>(raw),
                     static_cast<void*>(real)}) {
    words[0] = static_cast<UINT32>(reinterpret_cast<uintptr_t>(port));
    EXPECT_FALSE(map->HasDevice());
    EXPECT_EQ(rnTexMap::GetDataPtr(map), map->Data());
    rnTexMap::TextString(map, "x");
    EXPECT_FALSE(map->Flags() & txUpdate);
  }
  words[0] = 0;
  pool_->vtbl->ReleaseBlock(pool_, other);
  pool_->vtbl->ReleaseBlock(pool_, fake);
  pool_->vtbl->ReleaseBlock(pool_, raw);

  auto liveBlocks = [&] {
    INT32 n = 0;
    mmBlockWalker walk(pool_->heap);
    while (mmBlockHeader* h = walk.Next()) n += h->refCount && h->pool.get() == pool_;
    return n;
  };
  BecomePlayer();
  const INT32 before = liveBlocks();
  rnTexMap* device = NewTexMap(pool_, 2, 1, 32);
  ASSERT_TRUE(rnTexMap::CreateDevice(device));
  EXPECT_TRUE(device->HasDevice());
  EXPECT_GT(liveBlocks(), before + 1);
  device->vtbl->Release(device);
  EXPECT_EQ(liveBlocks(), before) << "the device map's port and holder went with it";
}

// Every drawing operation calls the device's slot of its name with its
// arguments and answers its result; those that draw set txUpdate. Without
// a device nothing is called and the answers are 0.
TEST_F(TexPixels, DrawingOperationsForwardToTheDevice) {
  struct Case {
    const char* call;
    bool setsUpdate;
    std::function<INT32(rnTexMap*)> run;
    INT32 answer;
  };
  ctColor color{1, 2, 3, 4}, old{};
  INT32 x = 0, y = 0, a = 0, b = 0, c = 0;
  CHAR limited[] = "abc";
  const INT32 rect[4] = {0, 0, 2, 2};
  const std::vector<Case> cases = {
      {"ForeColor((1,2,3,4))", false,
       [&](rnTexMap* m) {
         rnTexMap::ForeColor(m, &color, &old);
         return 0;
       },
       0},
      {"BackColor((1,2,3,4))", false,
       [&](rnTexMap* m) {
         rnTexMap::BackColor(m, &color, &old);
         return 0;
       },
       0},
      {"GetPos()", false,
       [&](rnTexMap* m) {
         rnTexMap::GetPos(m, &x, &y);
         return x + y;
       },
       0},
      {"MoveTo(4, 5)", false,
       [&](rnTexMap* m) {
         rnTexMap::MoveTo(m, 4, 5);
         return 0;
       },
       0},
      {"DrawMode(2)", false, [&](rnTexMap* m) { return rnTexMap::DrawMode(m, 2); }, 1},
      {"TextString(\"hello\")", true,
       [&](rnTexMap* m) {
         rnTexMap::TextString(m, "hello");
         return 0;
       },
       0},
      {"TextOut(\"hel\")", false,
       [&](rnTexMap* m) {
         rnTexMap::TextOut(m, "hello", 3);
         return 0;
       },
       0},
      {"TextWidth(\"hello\")", false,
       [&](rnTexMap* m) { return static_cast<INT32>(rnTexMap::TextWidth(m, "hello", 5)); }, 30},
      {"TextMetrics()", false,
       [&](rnTexMap* m) {
         rnTexMap::TextMetrics(m, &a, &b, &c);
         return 0;
       },
       0},
      {"TextFont(1, 0, 12)", false,
       [&](rnTexMap* m) {
         rnTexMap::TextFont(m, 1, 0, 12);
         return 0;
       },
       0},
      {"TextFontByName(\"Arial\", 0, 9)", false,
       [&](rnTexMap* m) {
         rnTexMap::TextFontByName(m, "Arial", 0, 9);
         return 0;
       },
       0},
      {"TextLimit(40)", true,
       [&](rnTexMap* m) {
         rnTexMap::TextLimit(m, 40, limited);
         return 0;
       },
       0},
      {"LineTo(1, 1)", true,
       [&](rnTexMap* m) {
         rnTexMap::LineTo(m, 1, 1);
         return 0;
       },
       0},
      {"FrameRect([0 0 2 2])", true,
       [&](rnTexMap* m) {
         rnTexMap::FrameRect(m, rect);
         return 0;
       },
       0},
      {"EraseRect([0 0 2 2])", true,
       [&](rnTexMap* m) {
         rnTexMap::EraseRect(m, rect);
         return 0;
       },
       0},
      {"PaintRect([0 0 2 2], (1,2,3,4))", true,
       [&](rnTexMap* m) {
         rnTexMap::PaintRect(m, rect, &color);
         return 0;
       },
       0},
  };
  rnTexMap* plain = Map(4, 4, 32);
  BecomePlayer();
  rnTexMap* map = Map(4, 4, 32);
  ASSERT_TRUE(rnTexMap::CreateDevice(map));
  // The port's own device is set aside for a recording one while the cases run.
  rnPort* port = *reinterpret_cast<ptr32<rnPort>*>(map->Data());
  RecordingDrawDevice recorder(pool_);
  osDevice* own = port->holder->device;
  port->holder->device = recorder.device();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    recorder.ClearLog();
    EXPECT_EQ(k.run(plain), 0);
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_FALSE(plain->Flags() & txUpdate);
    map->SetFlags(0);
    EXPECT_EQ(k.run(map), k.answer);
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{k.call});
    EXPECT_EQ((map->Flags() & txUpdate) != 0, k.setsUpdate);
  }
  port->holder->device = own;
}

// StretchBlt describes the map's pixels as a top-down DIB and stretches the
// source rectangle onto the destination one.
TEST_F(TexPixels, StretchBltDescribesThePixels) {
  platform::GdiSetStretchDIBitsProbe(TexPixKeepStretchCall);
  rnPort* screen = Port(8, 8);
  osDevice* device = screen->vtbl->GetDrawDevice(screen);
  rnTexMap* map = Map(3, 2, 32);
  Row32(map, 0)[1] = 0x00112233;
  const INT32 src[4] = {1, 0, 2, 1};
  const INT32 dst[4] = {2, 3, 6, 5};
  rnTexMap::StretchBlt(map, device, src, dst);
  ASSERT_EQ(g_texPixStretchCalls.size(), 1u);
  const TexPixStretchCall& k = g_texPixStretchCalls[0];
  EXPECT_EQ(k.call.dc, device->dc);
  EXPECT_EQ(std::vector<INT32>(k.call.target, k.call.target + 4), (std::vector<INT32>{2, 3, 4, 2}));
  EXPECT_EQ(std::vector<INT32>(k.call.source, k.call.source + 4), (std::vector<INT32>{1, 0, 1, 1}));
  EXPECT_EQ(k.call.bits, rnTexMap::GetDataPtr(map));
  EXPECT_EQ(k.call.usage, DIB_RGB_COLORS);
  EXPECT_EQ(k.call.rop, SRCCOPY);
  EXPECT_EQ(k.call.stretchMode, COLORONCOLOR);
  const BITMAPINFOHEADER& h = k.header;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, -2);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biCompression, BI_BITFIELDS);
  EXPECT_EQ(h.biSizeImage, 24u);
  EXPECT_EQ(h.biXPelsPerMeter, 400);
  EXPECT_EQ(h.biYPelsPerMeter, 400);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(h.biClrImportant, 0u);
  EXPECT_EQ(std::vector<UINT32>(k.colors, k.colors + 3), (std::vector<UINT32>{0xFF0000, 0xFF00, 0xFF}));
  for (INT32 py = 3; py < 5; ++py)
    for (INT32 px = 2; px < 6; ++px)
      EXPECT_EQ(PortPixel(screen, px, py) & 0xFFFFFF, 0x112233u) << px << "," << py;
  EXPECT_EQ(PortPixel(screen, 1, 3), 0u);

  g_texPixStretchCalls.clear();
  rnTexMap* map16 = Map(5, 1, 16);
  rnTexMap::StretchBlt(map16, device, src, dst);
  ASSERT_EQ(g_texPixStretchCalls.size(), 1u);
  EXPECT_EQ(g_texPixStretchCalls[0].header.biBitCount, 16);
  EXPECT_EQ(g_texPixStretchCalls[0].header.biCompression, BI_RGB);
  EXPECT_EQ(g_texPixStretchCalls[0].header.biSizeImage, 12u);
}

// StretchAlpha shows a 32-bit map's alpha bytes as an 8-bit grey picture;
// other depths draw nothing.
TEST_F(TexPixels, StretchAlphaDrawsTheAlphaAsGrey) {
  platform::GdiSetStretchDIBitsProbe(TexPixKeepStretchCall);
  rnPort* screen = Port(4, 4);
  osDevice* device = screen->vtbl->GetDrawDevice(screen);
  const INT32 all[4] = {0, 0, 2, 2};
  rnTexMap::StretchAlpha(Map(2, 2, 16), device, all, all);
  EXPECT_TRUE(g_texPixStretchCalls.empty());
  EXPECT_EQ(PortPixel(screen, 0, 0), 0u);

  rnTexMap* map = Map(5, 2, 32);
  Row32(map, 0)[0] = 0x80FFFFFF;
  Row32(map, 1)[1] = 0x40000000;
  rnTexMap::StretchAlpha(map, device, all, all);
  ASSERT_EQ(g_texPixStretchCalls.size(), 1u);
  const TexPixStretchCall& k = g_texPixStretchCalls[0];
  EXPECT_EQ(k.header.biWidth, 5);
  EXPECT_EQ(k.header.biHeight, -2);
  EXPECT_EQ(k.header.biBitCount, 8);
  EXPECT_EQ(k.header.biCompression, BI_RGB);
  EXPECT_EQ(k.header.biSizeImage, 16u);  // rows of 8 bytes
  EXPECT_EQ(k.header.biClrUsed, 256u);
  EXPECT_EQ(k.header.biClrImportant, 256u);
  EXPECT_EQ(k.colors[0], 0u);
  EXPECT_EQ(k.colors[0x41], 0x414141u);
  EXPECT_EQ(k.colors[255], 0xFFFFFFu);
  EXPECT_EQ(PortPixel(screen, 0, 0) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(PortPixel(screen, 1, 1) & 0xFFFFFF, 0x404040u);
  EXPECT_EQ(PortPixel(screen, 1, 0) & 0xFFFFFF, 0u);
}

}  // namespace
