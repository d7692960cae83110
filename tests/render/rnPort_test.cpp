// Pixel ports of the render port service: the DIB section CreatePort
// describes, pixels from a source, filling, clearing, lines and blits against
// pixel buffers worked out by hand, the lock, the drawing device's
// references, what a released or failed port leaves behind, and the window
// update flag.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "core/picture/PngWriter.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnPortSvc.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"
#include "support/EngineProbes.h"
#include "support/TestHost.h"
#include "support/TestPictures.h"
#include "support/TestWinSvc.h"

namespace {

// A whole host with the test window-system service and a pool for ports.
class RenderPort : public testing::Test {
 protected:
  // The baselines for GDI objects and tagged blocks are taken last, after the services exist. What
  // the host itself allocates then never counts as a leak of a test.
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    void* win = nullptr;
    ASSERT_EQ(CreateTestWinSvc(host_, &win), 0);
    host_->SetService(spSvcOSWIN, win);
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    svc_ = host_->GetRnPort();
    ASSERT_NE(svc_, nullptr);
    // The list of shown boxes is not part of the fixture, so boxes from an earlier test must be
    // dropped here.
    platform::ClearMessageBoxes();
    gdiBefore_ = platform::GdiLiveObjects();
    for (UINT32 tag : kTags) blocksBefore_.push_back(LiveBlocksTagged(mm, tag));
  }
  // The pool came from the host's memory manager, so it goes before the host. Tests release their
  // ports themselves, because ExpectNothingLeft runs before this.
  void TearDown() override {
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  // Makes a DIB port out of the fixture's pool. Bounds are left, top, right, bottom with the
  // origin at 0, so width and height serve as right and bottom. With the default arguments there
  // are no source pixels and the port starts clear.
  rnPort* Make(INT32 width, INT32 height, INT32 bytesPerPixel, INT32 sourceRowBytes = 0,
               const void* source = nullptr) {
    const INT32 bounds[4] = {0, 0, width, height};
    return svc_->Ops()->CreatePort(svc_, pool_, bounds, bytesPerPixel, sourceRowBytes, source);
  }
  // Makes a port that keeps its pixels in a memory block of its own, with no DIB holder and no
  // drawing device. It takes the host where CreatePort takes a pool.
  rnPort* MakeOnBits(INT32 width, INT32 height, INT32 bytesPerPixel, INT32 rowBytes, const void* source) {
    const INT32 bounds[4] = {0, 0, width, height};
    return svc_->Ops()->CreatePortOnBits(svc_, host_, bounds, bytesPerPixel, rowBytes, source);
  }

  // The port's pixels, row by row, each widened to a word.
  static std::vector<UINT32> Pixels(rnPort* port) {
    // The lock must come first: a DIB port's pixel pointer is null until then. Rows are stepped by
    // rowBytes, which skips padding, and the loop stops at bounds[3], so the DIB's extra row is
    // left out. 16-bit pixels are widened as they are, without turning them into 32-bit colours.
    port->vtbl->LockPixels(port);
    std::vector<UINT32> out;
    for (INT32 y = 0; y < port->bounds[3]; ++y) {
      const UINT8* row = port->pixels + y * port->rowBytes;
      for (INT32 x = 0; x < port->bounds[2]; ++x)
        out.push_back(port->bytesPerPixel == 4 ? reinterpret_cast<const UINT32*>(row)[x]
                                               : reinterpret_cast<const UINT16*>(row)[x]);
    }
    port->vtbl->UnlockPixels(port);
    return out;
  }

  // The live blocks of the port's tags and GDI objects are what they were
  // before the test.
  void ExpectNothingLeft() const {
    // Call this after the test has released its ports. Counts are compared with those from SetUp
    // rather than with 0, since the host may hold blocks of the same tags.
    mmSys* mm = host_->GetMmSys();
    for (size_t i = 0; i < std::size(kTags); ++i)
      EXPECT_EQ(LiveBlocksTagged(mm, kTags[i]), blocksBefore_[i]) << "tag " << i;
    EXPECT_EQ(platform::GdiLiveObjects(), gdiBefore_);
  }

  // Writes the port as a picture for a person to look at.
  static void SavePicture(rnPort* port, const std::string& name) {
    std::vector<UINT32> pixels = Pixels(port);
    // The pixels are converted in a copy, so the port itself is not changed by saving it.
    for (UINT32& p : pixels) p = platform::GdiPixelTo32(p, 8 * port->bytesPerPixel);
    SaveTestPicture("kemra-render", name, port->bounds[2], port->bounds[3], pixels);
  }

  static constexpr UINT32 kTags[] = {kPortTag, kDibHolderTag, kDibDescriptionTag, kDrawDeviceTag,
                                     kPortPixelsTag};
  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  rnPortSvc* svc_ = nullptr;
  uint32_t gdiBefore_ = 0;
  // Holds one count for each entry of kTags, in the same order. The fixture is made anew for each
  // test, so the list starts empty.
  std::vector<INT32> blocksBefore_;
};

// A picture typed as rows of characters: '#' is ink, '.' is paper.
std::vector<UINT32> PortGrid(std::initializer_list<const char*> rows, UINT32 ink, UINT32 paper = 0) {
  // The rows are joined without any separator, as Pixels does it. Each string must therefore be as
  // long as the port is wide, or the later rows shift.
  std::vector<UINT32> out;
  for (const char* row : rows)
    for (const char* c = row; *c; ++c) out.push_back(*c == '#' ? ink : paper);
  return out;
}

// The probe is a plain function without a context argument, so what it sees has to go into a
// global. The test clears the list before each port.
std::vector<BITMAPINFO> g_portDescriptions;
// Keeps a copy of the description, so the test does not depend on the pointer after the call.
void KeepPortDescription(const BITMAPINFO* info) { g_portDescriptions.push_back(*info); }

// The probe catches the description handed over for the section, and the fake GDI then tells what
// was made of it, so both ends are compared with the same case.
TEST_F(RenderPort, DescribesATopDownDibOneRowTallerThanThePort) {
  struct Case {
    INT32 width, bytesPerPixel, rowBytes;
  };
  // Rows are rounded up to a multiple of 4 bytes: 3 pixels of 2 bytes are 6 bytes and take 8, and
  // 5 pixels are 10 bytes and take 12.
  const Case cases[] = {
      // width  depth  row bytes
      {1, 4, 4}, {2, 4, 8}, {3, 4, 12}, {4, 4, 16}, {5, 4, 20},
      {1, 2, 4}, {2, 2, 4}, {3, 2, 8},  {4, 2, 8},  {5, 2, 12},
  };
  SetDibDescriptionProbe(KeepPortDescription);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x 3, " << c.bytesPerPixel << " bytes");
    g_portDescriptions.clear();
    rnPort* port = Make(c.width, 3, c.bytesPerPixel);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->rowBytes, c.rowBytes);
    ASSERT_EQ(g_portDescriptions.size(), 1u);
    const BITMAPINFOHEADER& h = g_portDescriptions[0].bmiHeader;
    const bool deep = c.bytesPerPixel == 4;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    // A negative height means top-down rows in a Windows DIB. The 4 is the port's 3 rows plus the
    // extra one.
    EXPECT_EQ(h.biHeight, -4);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, deep ? 32 : 16);
    EXPECT_EQ(h.biCompression, deep ? BI_BITFIELDS : BI_RGB);
    // The image size counts the port's 3 rows without the extra one: 5 deep pixels give 20 * 3 =
    // 60.
    EXPECT_EQ(h.biSizeImage, static_cast<UINT32>(c.rowBytes * 3));
    EXPECT_EQ(h.biXPelsPerMeter, 400);
    EXPECT_EQ(h.biYPelsPerMeter, 400);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, 0u);
    // BI_BITFIELDS needs the three channel masks. BI_RGB at 16 bits means 5-5-5 by definition, so
    // there the masks stay 0.
    const UINT32 masks[3] = {deep ? 0xFF0000u : 0u, deep ? 0xFF00u : 0u, deep ? 0xFFu : 0u};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_portDescriptions[0].bmiColors[i], masks[i]) << i;

    // The section the context holds: its pixels are the holder's.
    platform::GdiBitmapView view{};
    // Goes from the holder's device context to the bitmap selected into it, which proves that GDI
    // drawing and the port's pixels reach the same memory.
    ASSERT_TRUE(platform::GdiBitmap(platform::GdiSelectedBitmap(port->holder->dc), &view));
    EXPECT_EQ(view.bits, port->holder->bits.get());
    EXPECT_EQ(view.width, c.width);
    EXPECT_EQ(view.height, 4);
    EXPECT_TRUE(view.topDown);
    EXPECT_EQ(view.rowBytes, c.rowBytes);
    EXPECT_EQ(view.bitsPerPixel, 8 * c.bytesPerPixel);
    EXPECT_EQ(port->pixels.get(), nullptr);  // set by the first lock
    port->vtbl->Release(port);
  }
  // The probe would outlive this test, so it is taken out again.
  SetDibDescriptionProbe(nullptr);
  ExpectNothingLeft();
}

// Source rows wider or narrower than the port's: each row gets what fits.
TEST_F(RenderPort, CopiesWhatFitsOfEachSourceRow) {
  std::vector<UINT32> source(6 * 3);
  // The pixels are all different, 0x00100055 for the first and 0x01000055 for the sixteenth, so
  // one taken from a wrong row or column shows up.
  for (size_t i = 0; i < source.size(); ++i) source[i] = 0x00100000u * static_cast<UINT32>(i + 1) + 0x55;
  struct Case {
    INT32 sourceRowBytes;
    std::vector<UINT32> expected;
  };
  const Case cases[] = {
      {24,                                               // six pixels a row, four fit
       {0x00100055, 0x00200055, 0x00300055, 0x00400055,  //
        0x00700055, 0x00800055, 0x00900055, 0x00A00055,  //
        0x00D00055, 0x00E00055, 0x00F00055, 0x01000055}},
      {16,                                               // as wide as the port
       {0x00100055, 0x00200055, 0x00300055, 0x00400055,  //
        0x00500055, 0x00600055, 0x00700055, 0x00800055,  //
        0x00900055, 0x00A00055, 0x00B00055, 0x00C00055}},
      {8,                              // two pixels a row; the rest stays clear
       {0x00100055, 0x00200055, 0, 0,  //
        0x00300055, 0x00400055, 0, 0,  //
        0x00500055, 0x00600055, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sourceRowBytes);
    // The same 72 bytes are read with three row lengths. With 24 all of them belong to the source;
    // with 8 just the first 24 bytes do.
    rnPort* port = Make(4, 3, 4, c.sourceRowBytes, source.data());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(Pixels(port), c.expected);
    // The DIB's extra row stays clear.
    const UINT8* extra = port->holder->bits + 3 * port->rowBytes;
    // The fourth row starts 3 * rowBytes into the section and is 4 pixels of 4 bytes long. It must
    // be read before the release, which frees the section.
    EXPECT_EQ(std::vector<UINT8>(extra, extra + port->rowBytes), std::vector<UINT8>(16, 0));
    port->vtbl->Release(port);
  }
  ExpectNothingLeft();
}

// Both depths from source pixels, then fills partly and wholly outside, a
// clear, and lines: horizontal, vertical and at 45 degrees, their end points
// not drawn.
TEST_F(RenderPort, FillsClearsAndDrawsLinesOnBothDepths) {
  struct Case {
    const char* name;
    INT32 bytesPerPixel;
    std::vector<UINT32> source;  // 4 x 3, typed as the port's pixels
    UINT32 fillColor;
    UINT32 filled;   // what a filled pixel holds
    UINT32 lineInk;  // ctColor (0x12, 0x34, 0x56) as a pixel of the depth
  };
  const Case cases[] = {
      {"deep",
       4,
       {0x00010101, 0x00020202, 0x00030303, 0x00040404,  //
        0x00050505, 0x00060606, 0x00070707, 0x00080808,  //
        0x00090909, 0x000A0A0A, 0x000B0B0B, 0x000C0C0C},
       0xAB123456,
       0xAB123456,
       0x00123456},
      // 5-5-5: red bits 10-14, green 5-9, blue 0-4; (0x12, 0x34, 0x56)
      // keeps the top 5 bits of each: 2, 6, 10.
      {"shallow",
       2,
       {0x0001, 0x0002, 0x0003, 0x0004,  //
        0x0005, 0x0006, 0x0007, 0x0008,  //
        0x0009, 0x000A, 0x000B, 0x000C},
       0xABCD1234,
       0x1234,
       0x08CA},
  };
  const ctColor ink{0x12, 0x34, 0x56, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const INT32 sourceRowBytes = 4 * c.bytesPerPixel;  // rows of 4 pixels, packed
    std::vector<UINT8> source(static_cast<size_t>(sourceRowBytes) * 3);
    // Copies the low bytes of each word, so for the shallow case the 2 bytes holding the value go
    // in and the empty upper half is dropped.
    for (size_t i = 0; i < c.source.size(); ++i)
      std::memcpy(&source[i * c.bytesPerPixel], &c.source[i], c.bytesPerPixel);  // little-endian
    rnPort* port = Make(4, 3, c.bytesPerPixel, sourceRowBytes, source.data());
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(Pixels(port), c.source);

    // Clipped to the 4 x 3 port this leaves columns 0 and 1 of rows 1 and 2, which are pixels 4,
    // 5, 8 and 9.
    const INT32 partly[4] = {-1, 1, 2, 5};
    // A deep port stores the colour word whole, its top byte included. A shallow one keeps the low
    // 16 bits, so 0xABCD1234 is stored as 0x1234.
    port->vtbl->FillRect(port, c.fillColor, partly);
    std::vector<UINT32> expected = c.source;
    for (int i : {4, 5, 8, 9}) expected[i] = c.filled;
    EXPECT_EQ(Pixels(port), expected);
    const INT32 outside[][4] = {{4, 0, 9, 3}, {-5, -5, 4, 0}, {2, 2, 2, 3}};  // right of, above, empty
    // The colour differs from everything in the port, so a single stray pixel would break the
    // comparison below.
    for (const INT32* rect : outside) port->vtbl->FillRect(port, 0xFFFFFFFF, rect);
    EXPECT_EQ(Pixels(port), expected);

    port->vtbl->Clear(port);
    EXPECT_EQ(Pixels(port), std::vector<UINT32>(12, 0));

    struct Line {
      INT32 from[2], to[2];
      std::initializer_list<const char*> drawn;
    };
    const Line lines[] = {
        {{0, 1}, {3, 1}, {"....", "###.", "...."}},  // horizontal
        {{2, 0}, {2, 2}, {"..#.", "..#.", "...."}},  // vertical
        {{0, 0}, {2, 2}, {"#...", ".#..", "...."}},  // 45 degrees down
        {{3, 0}, {1, 2}, {"...#", "..#.", "...."}},  // 45 degrees the other way
    };
    for (const Line& l : lines) {
      // Clears between lines so that each drawing is compared on its own. The picture saved
      // afterwards therefore shows the last line alone.
      port->vtbl->Clear(port);
      port->vtbl->DrawLine(port, l.from, l.to, &ink);
      // DrawLine takes a ctColor and has to pack it for the port's depth, unlike FillRect, which
      // takes a ready pixel.
      EXPECT_EQ(Pixels(port), PortGrid(l.drawn, c.lineInk))
          << l.from[0] << "," << l.from[1] << " to " << l.to[0] << "," << l.to[1];
    }
    SavePicture(port, std::string("port_line_") + c.name);
    port->vtbl->Release(port);
  }
  ExpectNothingLeft();
}

// GDI of the Windows 95 family takes 16-bit coordinates only.
TEST_F(RenderPort, LinesBeyondSixteenBitsAreNotDrawnOnWindows95And98) {
  struct Case {
    INT32 os;
    std::initializer_list<const char*> drawn;
  };
  const Case cases[] = {
      {spOSWin95, {"....", "....", "...."}},
      {spOSWin98, {"....", "....", "...."}},
      {spOSWin2000, {"....", "####", "...."}},  // clipped to the port
  };
  // The system information belongs to the host and is changed in place. DrawLine has to look at it
  // on each call, since the port was made before the change.
  spSysInfo* info = host_->GetSysInfo();
  const INT32 os = info->os;
  const ctColor white{0xFF, 0xFF, 0xFF, 0};
  rnPort* port = Make(4, 3, 4);
  ASSERT_NE(port, nullptr);
  const INT32 from[2] = {0, 1};
  // 40000 is above 32767, the largest 16-bit signed coordinate. On Windows 2000 the end lies far
  // outside the port, so all four columns of row 1 are drawn.
  const INT32 to[2] = {40000, 1};
  for (const Case& c : cases) {
    info->os = c.os;
    port->vtbl->Clear(port);
    port->vtbl->DrawLine(port, from, to, &white);
    EXPECT_EQ(Pixels(port), PortGrid(c.drawn, 0x00FFFFFF)) << "os " << c.os;
  }
  // Puts the real system back before the port and the host are released.
  info->os = os;
  port->vtbl->Release(port);
}

// A 2 x 2 area stretched onto 4 x 4 of another port's drawing device gives
// 2 x 2 blocks; 16-bit pixels widen each 5-bit channel by repeating its top
// bits (v << 3 | v >> 2).
TEST_F(RenderPort, BlitStretchesOntoAnotherPortsDevice) {
  struct Case {
    INT32 bytesPerPixel;
    std::vector<UINT32> source;  // 2 x 2
    std::vector<UINT32> wide;    // the same as 32-bit pixels
  };
  const Case cases[] = {
      {4, {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC}, {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC}},
      // red 31; blue 31; green 16 -> 0x84; all three 20 -> 0xA5
      {2, {0x7C00, 0x001F, 0x0200, 0x5294}, {0x00FF0000, 0x000000FF, 0x00008400, 0x00A5A5A5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesPerPixel);
    std::vector<UINT8> bytes(4 * static_cast<size_t>(c.bytesPerPixel));
    // Packs the four pixels without gaps. The source row is 2 * bytesPerPixel, which is 4 bytes
    // for the shallow case and needs no padding.
    for (size_t i = 0; i < 4; ++i) std::memcpy(&bytes[i * c.bytesPerPixel], &c.source[i], c.bytesPerPixel);
    rnPort* source = Make(2, 2, c.bytesPerPixel, 2 * c.bytesPerPixel, bytes.data());
    rnPort* target = Make(4, 4, 4);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    const INT32 from[4] = {0, 0, 2, 2};
    const INT32 onto[4] = {0, 0, 4, 4};
    // The source port does the copying. The target is known to it only as a drawing device, so
    // this goes through GDI and not through the pixel pointers.
    source->vtbl->Blit(source, target->vtbl->GetDrawDevice(target), from, onto);
    // Names the source pixels in reading order, so that the expected rows below read as a picture:
    // a and b on top, d and e underneath.
    const UINT32 a = c.wide[0], b = c.wide[1], d = c.wide[2], e = c.wide[3];
    EXPECT_EQ(Pixels(target), (std::vector<UINT32>{a, a, b, b, a, a, b, b, d, d, e, e, d, d, e, e}));
    SavePicture(target, "port_blit_" + std::to_string(8 * c.bytesPerPixel));
    source->vtbl->Release(source);
    target->vtbl->Release(target);
  }

  // Without a device, a device context or a holder nothing is copied.
  const UINT32 own[4] = {1, 2, 3, 4};
  // A memory port has no holder and so no context to copy from. Its pixels are not 0, which would
  // show in the clear target if anything got through.
  rnPort* memory = MakeOnBits(2, 2, 4, 8, own);
  rnPort* target = Make(4, 4, 4);
  const INT32 from[4] = {0, 0, 2, 2};
  const INT32 onto[4] = {0, 0, 4, 4};
  memory->vtbl->Blit(memory, target->vtbl->GetDrawDevice(target), from, onto);
  // Here the source is fine and the device is missing, the other half of the check.
  target->vtbl->Blit(target, nullptr, from, onto);
  EXPECT_EQ(Pixels(target), std::vector<UINT32>(16, 0));
  memory->vtbl->Release(memory);
  target->vtbl->Release(target);
  ExpectNothingLeft();
}

// A DIB port's pixel pointer survives its unlock (the lock count is lowered
// only when the context goes); an own-pixels port answers its block; a port
// with neither and no pointer raises 4.
TEST_F(RenderPort, LockAndUnlockByKindOfPort) {
  // Covers the four states a port can be in: with a holder, with its own block, with neither, and
  // with just a pixel pointer.
  rnPort* dib = Make(4, 3, 4);
  const UINT32 own[6] = {1, 2, 3, 4, 5, 6};
  rnPort* memory = MakeOnBits(3, 2, 2, 8, own);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(memory, nullptr);
  // Rows are 8 bytes although 3 pixels need 6, and the padding is copied along: 8 * 2 = 16 bytes.
  EXPECT_EQ(std::memcmp(memory->ownPixels.get(), own, 16), 0);  // row bytes x bottom copied
  // The service makes no port without pixels, so this one is put together by hand: a zeroed block
  // with the method table set. The port's tag and pool let the ordinary Release free it and the
  // leak check count it.
  rnPort* bare = static_cast<rnPort*>(AllocOrRaise(pool_, sizeof(rnPort), kPortTag));
  std::memset(static_cast<void*>(bare), 0, sizeof(rnPort));
  bare->vtbl = rnPort::Methods();
  UINT32 somewhere = 0;
  rnPort* pointed = static_cast<rnPort*>(AllocOrRaise(pool_, sizeof(rnPort), kPortTag));
  std::memset(static_cast<void*>(pointed), 0, sizeof(rnPort));
  pointed->vtbl = rnPort::Methods();
  // Points at a local variable. The pointer alone is enough for the lock to succeed, without a
  // holder or a block.
  pointed->pixels = reinterpret_cast<UINT8*>(&somewhere);

  struct Case {
    const char* name;
    rnPort* port;
    const UINT8* locked;  // the pointer after the lock and after the unlock
    INT32 raised;         // by the lock and by the unlock
  };
  const Case cases[] = {
      {"DIB", dib, dib->holder->bits, exErrNone},
      {"own pixels", memory, static_cast<UINT8*>(memory->ownPixels.get()), exErrNone},
      {"neither", bare, nullptr, exErrInvalidParam},
      {"neither, with a pointer", pointed, reinterpret_cast<UINT8*>(&somewhere), exErrNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer is compared after the lock and again after the unlock, since the unlock must
    // leave it alone for all four kinds.
    EXPECT_EQ(RaisedCode([&] { c.port->vtbl->LockPixels(c.port); }), c.raised);
    EXPECT_EQ(c.port->pixels.get(), c.locked);
    EXPECT_EQ(RaisedCode([&] { c.port->vtbl->UnlockPixels(c.port); }), c.raised);
    EXPECT_EQ(c.port->pixels.get(), c.locked);
  }
  // The lock is still counted after the unlock, so the releases below also test that a port with a
  // standing lock count goes away entirely.
  EXPECT_GT(dib->holder->lockCount, 0);
  // Filling a port whose lock raised touches nothing.
  const INT32 all[4] = {0, 0, 4, 3};
  // The bounds of this port are all 0, so there is nothing to fill, and yet the error comes: an
  // empty area does not skip the lock.
  EXPECT_EQ(RaisedCode([&] { bare->vtbl->FillRect(bare, 1, all); }), exErrInvalidParam);

  // The pointer to the local variable is taken out so that the release does not meet it.
  pointed->pixels = nullptr;
  for (rnPort* p : {dib, memory, bare, pointed}) p->vtbl->Release(p);
  ExpectNothingLeft();
}

// The pairs are row bytes and height. The last pair is positive, but its product does not fit in
// 32 bits, and it is refused with the same code.
TEST_F(RenderPort, CreatePortOnBitsRefusesSizesThatAreNotPositive) {
  const INT32 cases[][2] = {{0, 3}, {-8, 3}, {8, 0}, {8, -1}, {INT32_MAX, INT32_MAX}};
  for (const auto& c : cases) {
    const INT32 bounds[4] = {0, 0, 2, c[1]};
    EXPECT_EQ(RaisedCode([&] { svc_->Ops()->CreatePortOnBits(svc_, host_, bounds, 4, c[0], nullptr); }),
              exErrInvalidParam)
        << c[0] << " x " << c[1];
  }
  ExpectNothingLeft();
}

TEST_F(RenderPort, AcquireDrawDeviceZeroesThePositionAndAddsAReference) {
  rnPort* port = Make(4, 3, 4);
  ASSERT_NE(port, nullptr);
  osDevice* device = port->vtbl->GetDrawDevice(port);
  ASSERT_NE(device, nullptr);
  // Drawing through the device lands in the port's own section, because both use one device
  // context.
  EXPECT_EQ(device->dc, port->holder->dc);
  EXPECT_EQ(device->reserved[0], 0u);
  EXPECT_EQ(device->reserved[1], 0u);
  EXPECT_EQ(BlockHeader(device)->tag, kDrawDeviceTag);
  INT32 x = 7, y = 9;
  // Returns the same device GetDrawDevice gave, not a new one. The 7 and 9 set before make sure
  // the zeroes are really written.
  EXPECT_EQ(port->vtbl->AcquireDrawDevice(port, &x, &y), device);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // One reference is the port's own and the other is the one just taken. ReleaseDrawDevice gives
  // back the second and leaves the port's.
  EXPECT_EQ(BlockHeader(device)->refCount, 2);
  port->vtbl->ReleaseDrawDevice(port);
  EXPECT_EQ(BlockHeader(device)->refCount, 1);

  const UINT32 own[4] = {};
  rnPort* memory = MakeOnBits(2, 2, 4, 8, own);
  x = 7, y = 9;
  // The position is zeroed even when there is no device to hand out, so a caller may use it
  // without looking at the result.
  EXPECT_EQ(memory->vtbl->AcquireDrawDevice(memory, &x, &y), nullptr);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(memory->vtbl->GetDrawDevice(memory), nullptr);
  memory->vtbl->ReleaseDrawDevice(memory);  // nothing to release
  memory->vtbl->Release(memory);
  port->vtbl->Release(port);
  ExpectNothingLeft();
}

// Lines, references and locks leave no GDI object and no block behind once
// the last reference goes.
TEST_F(RenderPort, LastReleaseLeavesNoGdiObjectAndNoBlock) {
  rnPort* port = Make(64, 48, 4);
  ASSERT_NE(port, nullptr);
  // Repeats the call 200 times so that an object left behind by a line would add up in the GDI
  // count. The end points stay inside the 64 x 48 port, and i stays below 256, so the colour bytes
  // do not wrap.
  for (INT32 i = 0; i < 200; ++i) {
    const INT32 from[2] = {i % 64, 0};
    const INT32 to[2] = {63 - i % 64, 47};
    const ctColor color{static_cast<UINT8>(i), 0x80, static_cast<UINT8>(255 - i), 0};
    port->vtbl->DrawLine(port, from, to, &color);
  }
  SavePicture(port, "port_many_lines");
  EXPECT_EQ(port->vtbl->AddRef(port), 2u);
  // This lock is left without an unlock on purpose: the last release has to cope with it.
  port->vtbl->LockPixels(port);
  // Null is allowed for both position pointers. The reference is given back through the device
  // itself this time, not through the port.
  osDevice* device = port->vtbl->AcquireDrawDevice(port, nullptr, nullptr);
  device->vtbl->Release(device);
  EXPECT_EQ(port->vtbl->Release(port), 1u);
  EXPECT_NE(port->holder.get(), nullptr);  // one reference left: nothing is let go yet
  // Release returns the references still left, so 0 means this call was the one that freed the
  // port.
  EXPECT_EQ(port->vtbl->Release(port), 0u);
  ExpectNothingLeft();
}

// Without a device context the port raises the same code as without a section, but shows no
// message box.
TEST_F(RenderPort, NoDeviceContextRaises14AndLeavesNothing) {
  platform::GdiFailNextDC(0);
  EXPECT_EQ(RaisedCode([&] { Make(4, 3, 4); }), exErrNoBackport);
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  ExpectNothingLeft();
}

// A DIB section that cannot be made, by the system's answer or by a size a
// picture or texture file brought: one box with the system's error, then 14.
TEST_F(RenderPort, NoDibSectionShowsTheErrorThenRaises14AndLeavesNothing) {
  struct Case {
    INT32 width, height, bytesPerPixel;
    bool systemFails;
  };
  const Case cases[] = {
      {4, 3, 4, true},                   // the system answers last error 8
      {0, 3, 4, false},                  // not positive
      {-4, 3, 4, false},                 //
      {4, 0, 2, false},                  //
      {4, -3, 2, false},                 //
      {4, 3, 3, false},                  // 24 bits
      {4, 3, 1, false},                  // 8 bits
      {4, 3, 8194, false},               // 16 bits once cut to a 16-bit word
      {100000, 100000, 4, false},        // 40 GB
      {INT32_MAX, INT32_MAX, 4, false},  // beyond 32-bit arithmetic
      {INT32_MAX, 1, 2, false},          //
      {1, INT32_MAX, 4, false},          // minus (height + 1) wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bytesPerPixel << " bytes");
    // Boxes are cleared for each case, so the count of 1 below belongs to this case alone.
    platform::ClearMessageBoxes();
    // Only the first case lets the system fail. The others must be turned down for their numbers:
    // 8194 * 8 is 65552, which cut to 16 bits is 16 and would pass for a valid depth.
    if (c.systemFails) platform::GdiFailNextDIB(8);
    EXPECT_EQ(RaisedCode([&] { Make(c.width, c.height, c.bytesPerPixel); }), exErrNoBackport);
    ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
    const platform::MessageBoxShown& box = platform::MessageBoxesShown()[0];
    // The text is the same for all cases: a refused size reports error 8, just as the system's own
    // failure does.
    EXPECT_EQ(box.text, "CreateDIBSection errored = 0x8");
    EXPECT_EQ(box.caption, "Error");
    osWinSvc* win = host_->GetOsWin();
    EXPECT_EQ(box.owner, win->Ops()->GetFrameWindow(win));
    // Checked inside the loop, so a context or block left by one failing size is pinned to that
    // case.
    ExpectNothingLeft();
  }
}

// Keeps the calls in order and with their host, because the test checks which host was reached as
// well as the value. It is global because the hook takes a plain function.
std::vector<std::pair<spInstance*, BOOL>> g_portFlags;
void RecordPortFlag(spInstance* host, BOOL set) { g_portFlags.emplace_back(host, set); }

TEST_F(RenderPort, WindowFlagReachesTheHostsWindowSystemService) {
  g_portFlags.clear();
  SetWindowFlagHook(RecordPortFlag);
  void* block = AllocOrRaise(pool_, 4, 0);
  // The clear comes first and the set second, so the record must read FALSE, then TRUE.
  svc_->Ops()->ClearWindowFlag(svc_, block);
  svc_->Ops()->SetWindowFlag(svc_, 3);  // the screen mode does not matter
  EXPECT_EQ(g_portFlags, (std::vector<std::pair<spInstance*, BOOL>>{{host_, FALSE}, {host_, TRUE}}));

  // A host without the service has no flag.
  g_portFlags.clear();
  // The service is remembered and put back after the calls, so TearDown releases the host in the
  // state SetUp left it in.
  void* win = host_->GetOsWin();
  host_->SetService(spSvcOSWIN, nullptr);
  svc_->Ops()->ClearWindowFlag(svc_, block);
  svc_->Ops()->SetWindowFlag(svc_, 0);
  host_->SetService(spSvcOSWIN, win);
  EXPECT_TRUE(g_portFlags.empty());
  SetWindowFlagHook(nullptr);
  pool_->vtbl->ReleaseBlock(pool_, block);
}

// The unused service operations answer nothing and 0.
TEST_F(RenderPort, UnusedServiceOperationsDoNothing) {
  // Neither call has anything to report, so the test is that they return at all and that the
  // second gives 0.
  const rnPortSvcMethods* svc = svc_->Ops();
  svc->Unused1(svc_);
  EXPECT_EQ(svc->Unused2(svc_), 0);
}

// ---- Copies, blends and halving between ports ----------------------------

enum PortOp { kPortCopy, kPortTransparent, kPortBlend, kPortHalve, kPortTiled };
// The cases in the included file fill these fields by position, so the order here must match
// theirs, and the include must follow this type. Source and target are typed without padding. The
// expected pixels are the whole target, so pixels outside the rectangle are checked as well.
struct PortOpCase {
  const char* name;
  PortOp op;
  INT32 arg;  // the blend's kind or the halving factor
  INT32 point[2];
  INT32 rect[4];
  INT32 sourceWidth, sourceHeight, sourceBytes;
  std::vector<UINT32> source;
  INT32 targetWidth, targetHeight, targetBytes;
  std::vector<UINT32> target;
  std::vector<UINT32> expected;
};
#include "render/PortOpsReference.inc"

// Pixels as a port of that depth stores them, rows rowBytes apart.
std::vector<UINT8> PortBytes(const std::vector<UINT32>& pixels, INT32 width, INT32 bytesPerPixel,
                             INT32 rowBytes) {
  // The height is not passed in but follows from the pixel count: 12 pixels at width 4 are 3 rows.
  const size_t rows = pixels.size() / static_cast<size_t>(width);
  // Padding is filled with 0xEE, so an operation that takes padding for pixels gives a visibly
  // wrong result instead of a harmless 0.
  std::vector<UINT8> out(rows * static_cast<size_t>(rowBytes), 0xEE);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t y = i / static_cast<size_t>(width), x = i % static_cast<size_t>(width);
    std::memcpy(&out[y * static_cast<size_t>(rowBytes) + x * static_cast<size_t>(bytesPerPixel)], &pixels[i],
                static_cast<size_t>(bytesPerPixel));
  }
  return out;
}

// Every case twice: a memory source (rows padded past the pixels) onto a
// DIB port, and a DIB source onto a memory port.
TEST_F(RenderPort, CopiesBlendsAndHalvesAsTheFormulasSay) {
  for (const PortOpCase& c : kPortOpCases) {
    for (bool memorySource : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (memorySource ? ", memory onto DIB" : ", DIB onto memory"));
      // The source has 4 bytes more per row than its pixels need. The target row is rounded up to
      // a multiple of 4, as a DIB row is: 3 pixels of 2 bytes are 6, and (6 + 3) & ~3 is 8.
      const INT32 sourceRow = c.sourceWidth * c.sourceBytes + 4,
                  targetRow = (c.targetWidth * c.targetBytes + 3) & ~3;
      const std::vector<UINT8> source = PortBytes(c.source, c.sourceWidth, c.sourceBytes, sourceRow);
      const std::vector<UINT8> target = PortBytes(c.target, c.targetWidth, c.targetBytes, targetRow);
      // The two kinds of port swap roles, so an operation that locks or steps through just one of
      // them correctly fails in one of the two passes.
      rnPort* from = memorySource
                         ? MakeOnBits(c.sourceWidth, c.sourceHeight, c.sourceBytes, sourceRow, source.data())
                         : Make(c.sourceWidth, c.sourceHeight, c.sourceBytes, sourceRow, source.data());
      rnPort* to = memorySource
                       ? Make(c.targetWidth, c.targetHeight, c.targetBytes, targetRow, target.data())
                       : MakeOnBits(c.targetWidth, c.targetHeight, c.targetBytes, targetRow, target.data());
      ASSERT_NE(from, nullptr);
      ASSERT_NE(to, nullptr);
      // Each operation is called on the source and gets the target as an argument.
      switch (c.op) {
        case kPortCopy:
          from->vtbl->CopyRect(from, to, c.point, c.rect);
          break;
        case kPortTransparent:
          from->vtbl->CopyRectTransparent(from, to, c.point, c.rect);
          break;
        case kPortBlend:
          from->vtbl->BlendRect(from, to, c.point, c.rect, c.arg);
          break;
        case kPortHalve:
          // The factor is stored as an integer in the case and passed as a REAL.
          from->vtbl->HalveRect(from, to, c.point, c.rect, static_cast<REAL>(c.arg));
          break;
        case kPortTiled:
          from->vtbl->CopyTiled(from, to, c.point, c.rect);
          break;
      }
      EXPECT_EQ(Pixels(to), c.expected);
      from->vtbl->Release(from);
      to->vtbl->Release(to);
    }
  }
  ExpectNothingLeft();
}

TEST_F(RenderPort, HalfBlendOfWhiteOverBlackIsMidGrey) {
  const UINT32 white = 0x00FFFFFF, black = 0;
  rnPort* from = MakeOnBits(1, 1, 4, 4, &white);
  rnPort* to = MakeOnBits(1, 1, 4, 4, &black);
  const INT32 point[2] = {0, 0}, rect[4] = {0, 0, 1, 1};
  // Kind 2 takes half: 255 / 2 is 127.5 and is cut to 127, which is 0x7F in the three colour
  // channels. The top byte stays 0.
  from->vtbl->BlendRect(from, to, point, rect, 2);
  EXPECT_EQ(Pixels(to), std::vector<UINT32>{0x007F7F7F});
  from->vtbl->Release(from);
  to->vtbl->Release(to);
}

TEST_F(RenderPort, GetPixelReadsFourBytePortsInside) {
  const UINT32 pixels[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
  rnPort* deep = MakeOnBits(2, 2, 4, 8, pixels);
  // Uses the first 8 bytes of the same array as two rows of two 16-bit pixels.
  rnPort* shallow = MakeOnBits(2, 2, 2, 4, pixels);
  struct Case {
    rnPort* port;
    INT32 x, y;
    ctColor expected;
  };
  // The colour the caller passes in must come back unchanged when nothing is read, so it is a
  // value that none of the pixels has.
  const ctColor passed{1, 2, 3, 4};
  // The top byte of a pixel goes to the fourth field: 0x55667788 gives 0x66, 0x77, 0x88 and then
  // 0x55. Column 2 is the first one outside a port two pixels wide.
  const Case cases[] = {
      {deep, 1, 0, {0x66, 0x77, 0x88, 0x55}},
      {deep, 0, 1, {0xAA, 0xBB, 0xCC, 0x99}},
      {deep, 2, 0, passed},
      {deep, 0, -1, passed},
      {deep, INT32_MIN, INT32_MAX, passed},
      {shallow, 0, 0, passed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.port->bytesPerPixel << " bytes at " << c.x << ", " << c.y);
    // Set again for each case, so a colour read earlier cannot pass for an untouched one.
    ctColor color = passed;
    const INT32 point[2] = {c.x, c.y};
    c.port->vtbl->GetPixel(c.port, point, &color);
    EXPECT_EQ(std::memcmp(&color, &c.expected, 4), 0);
  }
  deep->vtbl->Release(deep);
  shallow->vtbl->Release(shallow);
}

TEST_F(RenderPort, MapColorPacksByDepth) {
  const UINT32 pixel = 0;
  rnPort* deep = MakeOnBits(1, 1, 4, 4, &pixel);
  rnPort* shallow = MakeOnBits(1, 1, 2, 4, &pixel);
  const ctColor color{0xFF, 0x80, 0x0F, 0x7F};
  // The fourth field, 0x7F here, is dropped and the top byte of the pixel is 0.
  EXPECT_EQ(deep->vtbl->MapColor(deep, &color), 0x00FF800Fu);
  // Each channel keeps its top 5 bits: 0xFF gives 0x1F, 0x80 gives 0x10 and 0x0F gives 1, together
  // 0x7E01.
  EXPECT_EQ(shallow->vtbl->MapColor(shallow, &color), (0x1Fu << 10) | (0x10u << 5) | 0x01u);
  deep->vtbl->Release(deep);
  shallow->vtbl->Release(shallow);
}

TEST_F(RenderPort, DuplicatesKeepSizeDepthAndPixels) {
  const UINT32 pixels[6] = {1, 2, 3, 4, 5, 6};
  rnPort* dib = Make(3, 2, 4, 12, pixels);
  rnPort* memory = MakeOnBits(3, 2, 4, 12, pixels);
  const std::vector<UINT32> expected(std::begin(pixels), std::end(pixels));
  struct Case {
    const char* name;
    rnPort* port;
    BOOL asMemory;
    bool dibResult, sharesBlock;
  };
  // Asking for memory gives a port without a holder and with separate pixels, whatever the
  // original was. Otherwise the kind is kept, and a memory port then shares its block.
  const Case cases[] = {
      {"DIB port", dib, FALSE, true, false},
      {"DIB port as memory", dib, TRUE, false, false},
      {"memory port", memory, FALSE, false, true},
      {"memory port as memory", memory, TRUE, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rnPort* copy = c.port->vtbl->Duplicate(c.port, c.asMemory);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, c.port);
    EXPECT_EQ(std::memcmp(copy->bounds, c.port->bounds, sizeof copy->bounds), 0);
    EXPECT_EQ(copy->rowBytes, 12);
    EXPECT_EQ(copy->bytesPerPixel, 4);
    EXPECT_EQ(copy->holder != nullptr, c.dibResult);
    EXPECT_EQ(Pixels(copy), expected);
    if (c.sharesBlock) {
      EXPECT_EQ(copy->ownPixels.get(), c.port->ownPixels.get());
      // Sharing is done by reference: the block counts the original and the copy. Drawing on one
      // of the two therefore shows in the other.
      EXPECT_EQ(BlockHeader(c.port->ownPixels.get())->refCount, 2);
    } else {
      // Its own pixels: drawing on the copy leaves the original.
      const INT32 rect[4] = {0, 0, 3, 2};
      // The value 9 occurs nowhere in the original, so pixels written through to it would be
      // noticed.
      copy->vtbl->FillRect(copy, 9, rect);
      EXPECT_EQ(Pixels(c.port), expected);
    }
    copy->vtbl->Release(copy);
  }
  // The copies are gone by now, so the shared block is back to its one owner.
  EXPECT_EQ(BlockHeader(memory->ownPixels.get())->refCount, 1);
  dib->vtbl->Release(dib);
  memory->vtbl->Release(memory);
  ExpectNothingLeft();
}

TEST_F(RenderPort, DuplicateThatRaisesLeavesNothing) {
  rnPort* dib = Make(3, 2, 4);
  // Armed after the original is made, because the next section asked for is the one that fails.
  platform::GdiFailNextDIB(8);
  rnPort* copy = nullptr;
  EXPECT_EQ(RaisedCode([&] { copy = dib->vtbl->Duplicate(dib, FALSE); }), exErrNoBackport);
  // The error leaves Duplicate before the assignment, so the variable keeps its null.
  EXPECT_EQ(copy, nullptr);
  dib->vtbl->Release(dib);
  ExpectNothingLeft();
}

TEST_F(RenderPort, SurfacePortDrawsOnTheMapsTexelsAndHoldsIt) {
  rnTexMap* map = NewTexMap(pool_, 5, 3, 32);
  ASSERT_NE(map, nullptr);
  rnPort* port = svc_->Ops()->CreatePortForSurface(svc_, host_, map);
  ASSERT_NE(port, nullptr);
  const INT32 bounds[4] = {0, 0, 5, 3};
  EXPECT_EQ(std::memcmp(port->bounds, bounds, sizeof bounds), 0);
  // The port takes over the row length of the map, which need not be 5 * 4 bytes, so the texel
  // below is found through txRowBytes.
  EXPECT_EQ(port->rowBytes, map->txRowBytes);
  EXPECT_EQ(port->bytesPerPixel, 4);
  // The port holds a reference to the map in addition to the test's own, which keeps the texels
  // alive while it can draw on them.
  EXPECT_EQ(BlockHeader(map)->refCount, 2);
  const INT32 rect[4] = {1, 1, 2, 2};
  // The rectangle is the single pixel at column 1, row 1. It is read back from the map and not
  // through the port, which proves that there is no copy in between.
  port->vtbl->FillRect(port, 0x00ABCDEF, rect);
  const auto* texels = static_cast<const UINT32*>(rnTexMap::GetDataPtr(map));
  EXPECT_EQ(texels[map->txRowBytes / 4 + 1], 0x00ABCDEFu);
  // A duplicate holds the map too; the map outlives its owner's release.
  rnPort* copy = port->vtbl->Duplicate(port, FALSE);
  EXPECT_EQ(BlockHeader(map)->refCount, 3);
  map->vtbl->Release(map);
  port->vtbl->Release(port);
  // The test's and the first port's references are gone, and the copy's remains.
  EXPECT_EQ(BlockHeader(map)->refCount, 1);
  // Index 6 is row 1, column 1 of a port 5 pixels wide: 1 * 5 + 1.
  EXPECT_EQ(Pixels(copy)[6], 0x00ABCDEFu);
  copy->vtbl->Release(copy);
  ExpectNothingLeft();
}

TEST_F(RenderPort, SurfacePortRefusesMapsWithoutPlainTexels) {
  struct Case {
    const char* name;
    INT32 bits;
    INT8 type;
    INT16 rowBytes;  // 0: as made
  };
  // The first case is the one that succeeds, so the refusals below are seen to come from depth,
  // type or row length.
  const Case cases[] = {
      {"16 bits", 16, txRGB, 0},
      {"8 bits", 8, txRGB, 0},
      {"JPEG", 32, txJPEG, 0},
      {"wavelet", 32, txWAVE, 0},
      {"rows past the block", 32, txRGB, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rnTexMap* map = NewTexMap(pool_, 4, 4, c.bits);
    ASSERT_NE(map, nullptr);
    // The type and row length are altered after the map is made, so its block is still the size
    // for plain 4 x 4 texels. With rows of 400 bytes, where 4 pixels of 4 bytes need 16, drawing
    // would run past it.
    map->txType = c.type;
    if (c.rowBytes) map->txRowBytes = c.rowBytes;
    rnPort* port = nullptr;
    const bool plain = c.bits == 16 && c.type == txRGB && !c.rowBytes;
    EXPECT_EQ(RaisedCode([&] { port = svc_->Ops()->CreatePortForSurface(svc_, host_, map); }),
              plain ? exErrNone : exErrInvalidParam);
    // A refused map gives no port, and its release below is the test's own: the failed call must
    // not have taken it over.
    EXPECT_EQ(port != nullptr, plain);
    if (port) {
      EXPECT_EQ(port->bytesPerPixel, 2);
      port->vtbl->Release(port);
    }
    map->vtbl->Release(map);
  }
  ExpectNothingLeft();
}

TEST_F(RenderPort, ReadPicturePortReadsAFilesPixels) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / "kemra-render-picture";
  fs::create_directories(dir);
  const UINT32 pixels[6] = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0x00DDEEFF, 0x00010203};
  const std::string bmp = (dir / "three.bmp").string();
  ASSERT_TRUE(WritePictureFile(host_, bmp.c_str(), 32, 24, pixels, 3, 2, 12, nullptr));
  rnPort* port = svc_->Ops()->ReadPicturePort(svc_, host_, bmp.c_str());
  ASSERT_NE(port, nullptr);
  // The pixels are read into a DIB port, so it has a drawing device and can be blitted.
  EXPECT_NE(port->holder, nullptr);
  EXPECT_EQ(port->bytesPerPixel, 4);
  EXPECT_EQ(Pixels(port), std::vector<UINT32>(std::begin(pixels), std::end(pixels)));
  port->vtbl->Release(port);

  // A file of no known kind gives none and raises nothing.
  const std::string text = (dir / "note.bmp").string();
  {
    // The name ends in .bmp but the content is plain text, so the kind has to be told from the
    // content.
    std::FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("not a picture at all", f);
    std::fclose(f);
  }
  // The variable still holds the released port from above. A null afterwards shows that the call
  // returned and answered null.
  EXPECT_EQ(RaisedCode([&] { port = svc_->Ops()->ReadPicturePort(svc_, host_, text.c_str()); }), exErrNone);
  EXPECT_EQ(port, nullptr);

  // A picture whose pixels cannot be read: 13 with the file's name.
  const std::string cut = (dir / "cut.bmp").string();
  fs::copy_file(bmp, cut, fs::copy_options::overwrite_existing);
  // Takes off the last 4 bytes. The header stays whole, so the file is still known as a picture
  // and fails later, while its pixels are read.
  fs::resize_file(cut, fs::file_size(cut) - 4);
  // Set to null first, so the last check shows that nothing was assigned when the error was
  // raised.
  port = nullptr;
  const auto [code, message] =
      RaisedWithMessage([&] { port = svc_->Ops()->ReadPicturePort(svc_, host_, cut.c_str()); });
  EXPECT_EQ(code, exErrFileMissing);
  EXPECT_EQ(message, cut);
  EXPECT_EQ(port, nullptr);
  // Covers the failed read as well: the port begun for the cut file must be gone, with its section
  // and blocks.
  ExpectNothingLeft();
}

}  // namespace
