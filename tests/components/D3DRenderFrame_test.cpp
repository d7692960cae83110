// The Direct3D device's frames on the "ddraw" stand-in: the screen's blend
// of a pass into the accumulation surface (each depth and routine set, the
// tails that the SIMD routines leave, weight 0), and refined frames: the
// passes and their offsets, one walk of the world with the later passes
// replayed from records, sprites drawn unshifted, interruption by an arrow
// key, the plain frame without sub-pixel accuracy, a record that cannot be
// made, an error raised while drawing, and replays that use the device's
// current texture table.
#include "components/directrender/D3DRenderFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/ComponentEntry.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/piCom.h"
#include "core/scene/geometry/Geometry.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/Direct3D.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "support/FaultInjector.h"
#include "tests/components/D3DTestDevice.h"

// A namespace of its own: the test files share units in the unity build.
namespace d3d_frame_test {

using Dx = D3DRenderDevice;

UINT32 WindowPixel(HWND window, INT32 x, INT32 y) {
  platform::WindowPixelsView v{};
  if (!platform::WindowPixels(window, &v)) return 0xDEADBEEF;
  UINT32 p = 0;
  std::memcpy(&p, v.bits + static_cast<size_t>(y) * v.rowBytes + 4 * x, 4);
  return p & 0xFFFFFF;
}

// d + floor(c (e - d) / 256), c = trunc(w x 255): typed from the blend's
// formula, the division rounding towards minus infinity.
INT32 Toward(INT32 d, INT32 e, float w) {
  const INT32 c = static_cast<INT32>(w * 255.0f);
  const INT32 p = c * (e - d);
  const INT32 q = p >= 0 ? p / 256 : -((-p + 255) / 256);
  return d + q;
}

UINT32 BlendRgb(UINT32 acc, UINT32 pass, float w) {
  UINT32 out = 0;
  for (INT32 shift = 0; shift < 24; shift += 8)
    out |= static_cast<UINT32>(Toward((acc >> shift) & 0xFF, (pass >> shift) & 0xFF, w)) << shift;
  return out;
}

// The offsets and weights of the passes, typed from the table of the
// anti-aliasing passes.
struct PassEntry {
  float x, y, weight;
};
const PassEntry kHigh[9] = {
    {-0.5625f, -0.5625f, 1.0f},       {0.0f, -0.5625f, 0.6f},   {0.5625f, -0.5625f, 0.2857143f},
    {-0.5625f, 0.0f, 0.3f},           {0.0f, 0.0f, 0.4117647f}, {0.5625f, 0.0f, 0.15f},
    {-0.5625f, 0.5625f, 0.09090909f}, {0.0f, 0.5625f, 0.12f},   {0.5625f, 0.5625f, 0.074074075f}};
const PassEntry kMedium[5] = {{-0.29165f, -0.5833f, 1.0f},
                              {0.5833f, -0.29165f, 0.5f},
                              {0.29165f, 0.5833f, 0.33333334f},
                              {-0.5833f, 0.29165f, 0.25f},
                              {0.0f, 0.0f, 0.25925925f}};

// The colour the test's routine draws in pass i.
UINT32 PassColour(INT32 i) {
  return static_cast<UINT32>((30 + 25 * i) << 16 | (250 - 20 * i) << 8 | (7 + 13 * i));
}

// What the test's routine saw at each flush: the first vertex's x and y,
// and the texture table.
struct Flush {
  float x, y;
  D3DTextureEntry* textures;
};
std::vector<Flush> g_flushes;
// What the test's sprite operation saw: point, style, map and jitter.
struct SpriteCall {
  REAL point[3];
  INT32 style;
  void* map;
};
std::vector<SpriteCall> g_sprites;
// The flush at which the test's routine presses the up arrow key.
INT32 g_pressAtFlush = 1000;
// The right edge of the quad the first pass draws.
float g_quadRight = 12.0f;

// A triangle routine standing in for the drawing's: at a flush it draws the
// batch (plain vertices) in the colour of the pass, counted by its flushes.
HRESULT TestRoutine(Dx* self, const REAL* a, const REAL*, const REAL*, INT32) {
  if (a || !self->batchFlush || self->batchCount < 1) return 0;
  auto* v = reinterpret_cast<REAL*>(self->batch);
  const INT32 n = self->batchCount * 3;
  g_flushes.push_back(Flush{v[0], v[1], self->textures.get()});
  if (static_cast<INT32>(g_flushes.size()) - 1 == g_pressAtFlush) platform::InputSetKey(0x26, true);
  const UINT32 colour = PassColour(static_cast<INT32>(g_flushes.size()) - 1);
  for (INT32 i = 0; i < n; ++i) std::memcpy(&v[i * 5 + 4], &colour, 4);
  IDirect3DDevice3* device = self->screen->device;
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  const HRESULT r = device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, v,
                                          static_cast<uint32_t>(n), D3DDP_WAIT);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  self->batchCount = 0;
  self->batchNext = self->batch;
  return r;
}

// The sprite operation as the drawing's: records the sprite while
// recording, and logs what it was asked to draw.
void TestRenderSprite(rnRender* render, void* map, const REAL* point, INT32 style) {
  Dx* self = Dx::Of(render);
  g_sprites.push_back(SpriteCall{{point[0], point[1], point[2]}, style, map});
  D3DFrame::RecordSprite(self, map, point, style);
}

// The device's table with the test's sprite operation.
const D3DRenderDeviceMethods* TestMethods() {
  static const D3DRenderDeviceMethods* table = [] {
    D3DRenderDeviceMethods m = *D3DRenderMethods();
    m.RenderSprite = TestRenderSprite;
    return MakeStaticTable(m);
  }();
  return table;
}

// The first pass's drawing: a quad over columns 0 to 12 at the pass's
// offset, as BatchVertex places it, flushed through the recorder; and a
// sprite.
void DrawQuadAndSpriteExpecting(Dx* self, BOOL recorded) {
  const float x0 = 0.0f + self->jitter[0], x1 = g_quadRight + self->jitter[0];
  const float y0 = 0.0f + self->jitter[1], y1 = 16.0f + self->jitter[1];
  const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
  auto* v = reinterpret_cast<REAL*>(self->batch);
  for (INT32 i = 0; i < 6; ++i) {
    const REAL vertex[4] = {corners[i][0], corners[i][1], 0.5f, 1.0f};
    std::memcpy(&v[i * 5], vertex, sizeof vertex);
    std::memset(&v[i * 5 + 4], 0, 4);
  }
  self->batchCount = 2;
  self->batchNext = self->batch + 6 * 5 * 4;
  EXPECT_EQ(D3DFrame::RecordBatch(self, FALSE, 3, 5, TestRoutine), recorded);
  self->batchFlush = TRUE;
  TestRoutine(self, nullptr, nullptr, nullptr, 0);
  const REAL point[3] = {1.0f, 2.0f, 30.0f};
  self->Ops()->RenderSprite(self, self, point, 3);
}
void DrawQuadAndSprite(Dx* self) { DrawQuadAndSpriteExpecting(self, TRUE); }

class D3DRenderFrame : public D3DDeviceTest {
 protected:
  void SetUp() override {
    D3DDeviceTest::SetUp();
    platform::InputReset();
    g_pressAtFlush = 1000;
    g_quadRight = 12.0f;
    g_flushes.clear();
    g_sprites.clear();
    world_ = static_cast<Geometry*>(pool_->vtbl->Alloc(pool_, sizeof(Geometry), 0));
    std::memset(static_cast<void*>(world_), 0, sizeof(Geometry));
    world_->wireColor = ctColor{1, 2, 3, 4};
  }
  void TearDown() override {
    if (host_) FreeComponentBlock(world_);
    D3DDeviceTest::TearDown();
    platform::InputReset();
  }

  // A device with the test's sprite operation on a window of the size with
  // the host's view, set up with the global anti-aliasing value.
  Dx* MakeDevice(INT32 width, INT32 height, INT32 globalAA) {
    Dx* d = D3DDeviceTest::MakeDevice(width, height);
    d->vtbl = TestMethods();
    const INT32 bounds[4] = {0, 0, width_, height_};
    mode_ = rnScreenMode{};
    mode_.structSize = sizeof mode_;
    mode_.size[0] = width_;
    mode_.size[1] = height_;
    mode_.win = hwnd_;
    mode_.hardware = 1;
    mode_.globalAA = globalAA;
    EXPECT_EQ(d->Ops()->InitRender(d, bounds, &mode_), 0u);
    return d;
  }
  void Display(Dx* device) { D3DDeviceTest::Display(device, FALSE); }
  void Reset() {
    view_.reset();
    window_.reset();
    DestroyWindow(hwnd_);
    hwnd_ = 0;
    g_flushes.clear();
    g_sprites.clear();
  }

  Geometry* world_ = nullptr;
};

// --- The screen's blend ---------------------------------------------------------

// A system-memory surface of the format, its pixels from `pixel` (x, y).
template <class Pixel>
IDirectDrawSurface4* MakeSurface(IDirectDraw4* dd, const DDPIXELFORMAT& format, INT32 width, INT32 height,
                                 Pixel pixel) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = static_cast<uint32_t>(width);
  desc.dwHeight = static_cast<uint32_t>(height);
  desc.ddpfPixelFormat = format;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface4* s = nullptr;
  EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
  DDSURFACEDESC2 locked{};
  locked.dwSize = sizeof locked;
  EXPECT_EQ(s->Lock(nullptr, &locked, DDLOCK_WAIT, 0), DD_OK);
  const INT32 bytes = static_cast<INT32>(format.dwRGBBitCount / 8);
  for (INT32 y = 0; y < height; ++y)
    for (INT32 x = 0; x < width; ++x) {
      const UINT32 p = pixel(x, y);
      std::memcpy(static_cast<UINT8*>(locked.lpSurface) + y * locked.lPitch + x * bytes, &p, bytes);
    }
  s->Unlock(nullptr);
  return s;
}

// The surface's pixels, row by row.
std::vector<UINT32> SurfacePixels(IDirectDrawSurface4* s) {
  DDSURFACEDESC2 locked{};
  locked.dwSize = sizeof locked;
  std::vector<UINT32> out;
  if (s->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_READONLY, 0) != DD_OK) return out;
  const INT32 bytes = static_cast<INT32>(locked.ddpfPixelFormat.dwRGBBitCount / 8);
  for (UINT32 y = 0; y < locked.dwHeight; ++y)
    for (UINT32 x = 0; x < locked.dwWidth; ++x) {
      UINT32 p = 0;
      std::memcpy(&p, static_cast<UINT8*>(locked.lpSurface) + y * locked.lPitch + x * bytes, bytes);
      out.push_back(p);
    }
  s->Unlock(nullptr);
  return out;
}

// Each depth's channels blend by the formula, on every pixel of every row
// whatever the routine set (the SIMD steps' tails finished by the plain
// routine, 638 pixels among the widths); weight 0 blends nothing.
TEST_F(D3DRenderFrame, AccumulateBlendsEveryPixelOfEachDepth) {
  struct Field {
    INT32 shift, bits;
  };
  struct Depth {
    const char* name;
    DDPIXELFORMAT format;
    std::vector<Field> fields;
    UINT32 pad;     // bits of the accumulation's pixels outside the colour
    UINT32 colour;  // the bits of the colour
  };
  const Depth depths[] = {
      {"32",
       platform::DirectDrawRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0),
       {{0, 8}, {8, 8}, {16, 8}},
       0xFF000000u,
       0xFFFFFF},
      {"24",
       platform::DirectDrawRgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0),
       {{0, 8}, {8, 8}, {16, 8}},
       0,
       0xFFFFFF},
      {"565",
       platform::DirectDrawRgbFormat(16, 0xF800, 0x7E0, 0x1F, 0),
       {{0, 5}, {5, 6}, {11, 5}},
       0,
       0xFFFF},
      {"555",
       platform::DirectDrawRgbFormat(16, 0x7C00, 0x3E0, 0x1F, 0),
       {{0, 5}, {5, 5}, {10, 5}},
       0x8000,
       0x7FFF},
  };
  const UINT32 featureSets[] = {0, 0x100, 0x400};
  const INT32 widths[] = {638, 13, 7};
  const float weights[] = {0.6f, 0.2857143f, 0.0f};
  Dx* d = MakeDevice(32, 8, 2);
  DDrawScreen* screen = d->screen;
  ASSERT_NE(screen->accumulation, nullptr);
  IDirectDrawSurface4* const keptAccumulation = screen->accumulation;
  IDirectDrawSurface4* const keptPass = screen->pass;
  for (const Depth& depth : depths)
    for (UINT32 features : featureSets)
      for (INT32 width : widths)
        for (float w : weights) {
          SCOPED_TRACE(testing::Message()
                       << depth.name << " features " << features << " width " << width << " weight " << w);
          auto accPixel = [&](INT32 x, INT32 y) {
            UINT32 p = depth.pad;
            for (const Field& f : depth.fields)
              p |= static_cast<UINT32>((x * 7 + y * 3 + f.shift) % (1 << f.bits)) << f.shift;
            return p;
          };
          auto passPixel = [&](INT32 x, INT32 y) {
            UINT32 p = 0;
            for (const Field& f : depth.fields)
              p |= static_cast<UINT32>((x * 5 + y * 11 + 3 * f.shift + 1) % (1 << f.bits)) << f.shift;
            return p;
          };
          const INT32 rows = 3;
          screen->accumulation = MakeSurface(screen->directDraw, depth.format, width, rows, accPixel);
          screen->pass = MakeSurface(screen->directDraw, depth.format, width, rows, passPixel);
          screen->ChooseBlendRoutines(features);
          screen->frameAccumulated = FALSE;
          EXPECT_TRUE(screen->Accumulate(w));
          EXPECT_TRUE(screen->frameAccumulated);
          const std::vector<UINT32> pixels = SurfacePixels(screen->accumulation);
          ASSERT_EQ(pixels.size(), static_cast<size_t>(width * rows));
          const bool blends = static_cast<INT32>(w * 255.0f) > 0;
          for (INT32 y = 0; y < rows; ++y)
            for (INT32 x = 0; x < width; ++x) {
              const UINT32 a = accPixel(x, y), e = passPixel(x, y);
              UINT32 want = a;
              if (blends) {
                want = 0;
                for (const Field& f : depth.fields) {
                  const INT32 mask = (1 << f.bits) - 1;
                  want |= static_cast<UINT32>(Toward((a >> f.shift) & mask, (e >> f.shift) & mask, w))
                          << f.shift;
                }
              }
              const UINT32 got = pixels[static_cast<size_t>(y * width + x)];
              if (!blends) {
                ASSERT_EQ(got, a) << "x " << x << " y " << y;
                continue;
              }
              // The SIMD 32-bit routines blend the fourth byte too: the
              // colour is what counts there.
              ASSERT_EQ(got & depth.colour, want & depth.colour) << "x " << x << " y " << y;
              if (depth.colour == 0x7FFF) {
                ASSERT_EQ(got & 0x8000, 0u) << "x " << x;
              }
            }
          screen->accumulation->Release();
          screen->pass->Release();
        }
  screen->accumulation = keptAccumulation;
  screen->pass = keptPass;
  ReleaseAndCheck(d);
}

// The worked cases: weight 0.6 takes 100 towards 50 to 70 and towards 150 to
// 129, in each of the 32-bit routine sets.
TEST_F(D3DRenderFrame, AccumulateWorkedCases) {
  Dx* d = MakeDevice(8, 2, 2);
  DDrawScreen* screen = d->screen;
  const DDPIXELFORMAT format = platform::DirectDrawRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
  for (UINT32 features : {0u, 0x100u, 0x400u}) {
    for (const auto& [pass, want] : {std::pair<UINT32, UINT32>{50, 70}, {150, 129}}) {
      IDirectDrawSurface4* acc = screen->accumulation;
      IDirectDrawSurface4* ps = screen->pass;
      screen->accumulation =
          MakeSurface(screen->directDraw, format, 8, 2, [](INT32, INT32) { return 0x646464u; });
      const UINT32 passPixel = pass * 0x10101u;  // a local: clang 14 captures no structured binding
      screen->pass = MakeSurface(screen->directDraw, format, 8, 2, [&](INT32, INT32) { return passPixel; });
      screen->ChooseBlendRoutines(features);
      EXPECT_TRUE(screen->Accumulate(0.6f));
      EXPECT_EQ(SurfacePixels(screen->accumulation).back() & 0xFFFFFF, want * 0x10101u) << features;
      screen->accumulation->Release();
      screen->pass->Release();
      screen->accumulation = acc;
      screen->pass = ps;
    }
  }
  ReleaseAndCheck(d);
}

// --- Refined frames --------------------------------------------------------------

// globalAA 2 and 1 with motion: 9 and 5 passes; the world is walked once,
// every later pass replays the first one's batch moved by its offset (pass 4
// of 9 at no offset) and its sprite unshifted; the window shows the blend.
TEST_F(D3DRenderFrame, RefinedFramesReplayTheFirstPass) {
  for (INT32 globalAA : {2, 1}) {
    SCOPED_TRACE(globalAA);
    Dx* d = MakeDevice(24, 16, globalAA);
    const INT32 passes = globalAA == 2 ? 9 : 5;
    const PassEntry* table = globalAA == 2 ? kHigh : kMedium;
    const ctColor back{0x10, 0x20, 0x30, 0};
    d->Ops()->SetBackColor(d, &back);
    INT32 walks = 0;
    view_->SetRenderGeomHook([&](Geometry* geom, RenderArgs* args) {
      EXPECT_EQ(geom, world_);
      EXPECT_EQ(args, view_->rargs());
      ++walks;
      DrawQuadAndSprite(d);
    });
    RenderArgs* args = view_->rargs();
    args->motion = TRUE;
    const INT32 blocks = LiveBlockCount(mm_);
    d->Ops()->PerformUpdateRender(d, world_, args);
    EXPECT_EQ(LiveBlockCount(mm_), blocks);  // the records went
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(args->motion, TRUE);
    EXPECT_EQ(d->outlineColor.red, 1);
    EXPECT_EQ(d->jitter[0], 0.0f);
    EXPECT_FALSE(d->recordingActive);
    ASSERT_EQ(static_cast<INT32>(g_flushes.size()), passes);
    ASSERT_EQ(static_cast<INT32>(g_sprites.size()), passes);
    for (INT32 i = 0; i < passes; ++i) {
      EXPECT_FLOAT_EQ(g_flushes[i].x, table[i].x) << i;
      EXPECT_FLOAT_EQ(g_flushes[i].y, table[i].y) << i;
      EXPECT_EQ(g_sprites[i].point[0], 1.0f);
      EXPECT_EQ(g_sprites[i].point[1], 2.0f);
      EXPECT_EQ(g_sprites[i].point[2], 30.0f);
      EXPECT_EQ(g_sprites[i].style, 3);
      EXPECT_EQ(g_sprites[i].map, d);
    }
    if (globalAA == 2) {
      EXPECT_EQ(g_flushes[4].x, 0.0f);
      EXPECT_EQ(g_flushes[4].y, 0.0f);
    }
    UINT32 expected = PassColour(0);
    for (INT32 i = 1; i < passes; ++i) expected = BlendRgb(expected, PassColour(i), table[i].weight);
    Display(d);
    EXPECT_EQ(WindowPixel(hwnd_, 5, 8), expected) << std::hex << WindowPixel(hwnd_, 5, 8) << " " << expected;
    EXPECT_EQ(WindowPixel(hwnd_, 20, 8), 0x102030u);

    // Without motion: one plain pass at no offset, nothing recorded.
    g_flushes.clear();
    g_sprites.clear();
    args->motion = FALSE;
    d->Ops()->PerformUpdateRender(d, world_, args);
    ASSERT_EQ(g_flushes.size(), 1u);
    EXPECT_EQ(g_flushes[0].x, 0.0f);
    Display(d);
    EXPECT_EQ(WindowPixel(hwnd_, 5, 8), PassColour(0));
    view_->SetRenderGeomHook(nullptr);
    ReleaseAndCheck(d);
    Reset();
  }
}

// The drawing's own routines record and replay: a quad in the line colour
// drawn once per pass, its inside unchanged by the blend and its right edge
// (x = 100 in the view) smoothed between the background and the colour,
// where the plain frame leaves it one or the other.
TEST_F(D3DRenderFrame, TheDrawingsBatchesAreRecordedAndSmoothed) {
  Dx* d = MakeDevice(240, 240, 2);
  d->Ops()->SetViewProject(d, FALSE, 500.0f);
  d->Ops()->SetViewYon(d, 10000.0f);
  const ctColor colour{200, 100, 50, 255};
  d->Ops()->SetLineColor(d, &colour, nullptr);
  INT32 walks = 0;
  view_->SetRenderGeomHook([&](Geometry*, RenderArgs*) {
    ++walks;
    // View space at z = 0 is the screen's scale: x' = x + 120, y' = 120 - y.
    REAL quad[24] = {-120, 50, 0, 0, -20, 50,  0, 0, -120, -50, 0, 0,
                     -20,  50, 0, 0, -20, -50, 0, 0, -120, -50, 0, 0};
    d->Ops()->RenderPolys(d, mdMAT_TRANSSHADE, quad, 4, 2, nullptr);
  });
  RenderArgs* args = view_->rargs();
  for (BOOL motion : {TRUE, FALSE}) {
    SCOPED_TRACE(motion);
    walks = 0;
    args->motion = motion;
    platform::DirectDrawTraceStart();
    d->Ops()->PerformUpdateRender(d, world_, args);
    const std::vector<platform::DirectDrawCall> trace = platform::DirectDrawTraceTake();
    platform::DirectDrawTraceStop();
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(d3d_test::Named(trace, "IDirect3DDevice3::DrawPrimitive").size(), motion ? 9u : 1u);
    Display(d);
    EXPECT_EQ(WindowPixel(hwnd_, 50, 120), 0xC86432u);
    EXPECT_EQ(WindowPixel(hwnd_, 150, 120), 0u);
    const UINT32 edge = WindowPixel(hwnd_, 100, 120);
    if (motion) {
      EXPECT_GT(edge >> 16, 0u) << std::hex << edge;
      EXPECT_LT(edge >> 16, 200u) << std::hex << edge;
    } else {
      EXPECT_TRUE(edge == 0u || edge == 0xC86432u) << std::hex << edge;
    }
  }
  view_->SetRenderGeomHook(nullptr);
  ReleaseAndCheck(d);
}

// A sprite drawn by the drawing's own RenderSprite in the first pass is
// drawn again, unshifted, in every pass: its edges stay as sharp as in a
// plain frame while the quad's are smoothed.
TEST_F(D3DRenderFrame, SpritesAreDrawnUnshiftedInEveryPass) {
  Dx* d = MakeDevice(240, 240, 2);
  d->vtbl = D3DRenderMethods();
  d->Ops()->SetViewProject(d, FALSE, 500.0f);
  d->Ops()->SetViewYon(d, 10000.0f);
  rnTexMap* map = NewTexMap(pool_, 16, 16, 32);
  ASSERT_NE(map, nullptr);
  for (INT32 y = 0; y < 16; ++y)
    for (INT32 x = 0; x < 16; ++x) {
      const UINT32 texel = 0xFF8040u;
      std::memcpy(map->Data() + y * map->txRowBytes + 4 * x, &texel, 4);
    }
  d->Ops()->BindMap(d, map);
  INT32 sprites = 0;
  view_->SetRenderGeomHook([&](Geometry*, RenderArgs*) {
    ++sprites;
    const REAL point[3] = {0.0f, 0.0f, 0.0f};
    d->Ops()->RenderSprite(d, map, point, 3);
  });
  view_->rargs()->motion = TRUE;
  platform::DirectDrawTraceStart();
  d->Ops()->PerformUpdateRender(d, world_, view_->rargs());
  const std::vector<platform::DirectDrawCall> trace = platform::DirectDrawTraceTake();
  platform::DirectDrawTraceStop();
  EXPECT_EQ(sprites, 1);
  EXPECT_EQ(d3d_test::Named(trace, "IDirect3DDevice3::DrawPrimitive").size(), 9u);
  Display(d);
  // The sprite covers columns 112 to 127 around the view's centre: every
  // pixel is the texel's colour or the background, none a blend.
  for (INT32 x = 108; x < 132; ++x) {
    const UINT32 p = WindowPixel(hwnd_, x, 120);
    EXPECT_TRUE(p == 0xFF8040u || p == 0u) << "column " << x << " " << std::hex << p;
  }
  EXPECT_EQ(WindowPixel(hwnd_, 120, 120), 0xFF8040u);
  view_->SetRenderGeomHook(nullptr);
  d->Ops()->UnBindMap(d, map);
  map->vtbl->Release(map);
  ReleaseAndCheck(d);
}

// A view 638 pixels wide blended by the SSE2 routines (whole steps of 4
// pixels) blends its last 2 columns as the others.
TEST_F(D3DRenderFrame, A638PixelViewBlendsItsLastColumnsUnderSse2) {
  Dx* d = MakeDevice(638, 8, 2);
  d->screen->ChooseBlendRoutines(0x400);
  ASSERT_EQ(d->screen->blend32, CrossFade32Sse2);
  g_quadRight = 640.0f;
  view_->SetRenderGeomHook([&](Geometry*, RenderArgs*) { DrawQuadAndSprite(d); });
  view_->rargs()->motion = TRUE;
  d->Ops()->PerformUpdateRender(d, world_, view_->rargs());
  ASSERT_EQ(g_flushes.size(), 9u);
  UINT32 expected = PassColour(0);
  for (INT32 i = 1; i < 9; ++i) expected = BlendRgb(expected, PassColour(i), kHigh[i].weight);
  Display(d);
  for (INT32 x : {300, 635, 636, 637}) EXPECT_EQ(WindowPixel(hwnd_, x, 4), expected) << "column " << x;
  view_->SetRenderGeomHook(nullptr);
  ReleaseAndCheck(d);
}

// An arrow key held from the third pass on stops the passes after it and
// clears motion; the window shows the blend of the passes before it (the
// third copied but not blended). Held before the frame, the first pass alone
// runs. Without sub-pixel accuracy, or in full screen, the frame is drawn
// once.
TEST_F(D3DRenderFrame, ArrowKeysStopThePassesWithoutSubPixelAccuracyOnePass) {
  Dx* d = MakeDevice(24, 16, 2);
  view_->SetRenderGeomHook([&](Geometry*, RenderArgs*) { DrawQuadAndSprite(d); });
  RenderArgs* args = view_->rargs();
  struct Case {
    INT32 pressAtFlush;  // -1: held from the start
    size_t passes;
    UINT32 shown;
  };
  const Case cases[] = {{2, 3, BlendRgb(PassColour(0), PassColour(1), kHigh[1].weight)},
                        {-1, 1, PassColour(0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressAtFlush);
    g_flushes.clear();
    g_pressAtFlush = c.pressAtFlush;
    platform::InputSetKey(0x26, c.pressAtFlush < 0);
    args->motion = TRUE;
    d->Ops()->PerformUpdateRender(d, world_, args);
    platform::InputSetKey(0x26, false);
    g_pressAtFlush = 1000;
    EXPECT_EQ(g_flushes.size(), c.passes);
    EXPECT_EQ(args->motion, FALSE);
    Display(d);
    EXPECT_EQ(WindowPixel(hwnd_, 5, 8), c.shown) << std::hex << WindowPixel(hwnd_, 5, 8);
  }

  g_flushes.clear();
  d->subPixel = FALSE;
  args->motion = TRUE;
  d->Ops()->PerformUpdateRender(d, world_, args);
  ASSERT_EQ(g_flushes.size(), 1u);
  EXPECT_EQ(g_flushes[0].x, 0.0f);
  EXPECT_EQ(args->motion, TRUE);

  // In full screen, where the flip never shows the blend: one pass too.
  g_flushes.clear();
  d->subPixel = TRUE;
  d->screen->fullScreen = TRUE;
  d->Ops()->PerformUpdateRender(d, world_, args);
  d->screen->fullScreen = FALSE;
  EXPECT_EQ(g_flushes.size(), 1u);
  view_->SetRenderGeomHook(nullptr);
  ReleaseAndCheck(d);
}

// A record that cannot be made ends the frame after its first pass, as an
// interruption; an error raised while the world draws ends the frame and is
// counted; neither leaves a block behind.
TEST_F(D3DRenderFrame, AFailedRecordOrARaisedErrorEndsTheFrame) {
  Dx* d = MakeDevice(24, 16, 2);
  RenderArgs* args = view_->rargs();
  {
    FaultInjector faults;
    view_->SetRenderGeomHook([&](Geometry*, RenderArgs*) {
      faults.Arm(1);
      DrawQuadAndSpriteExpecting(d, FALSE);
      faults.Disarm();
    });
    args->motion = TRUE;
    const INT32 blocks = LiveBlockCount(mm_);
    d->Ops()->PerformUpdateRender(d, world_, args);
    EXPECT_EQ(LiveBlockCount(mm_), blocks);
    EXPECT_EQ(g_flushes.size(), 1u);
    EXPECT_EQ(args->motion, FALSE);
  }
  g_flushes.clear();
  const INT32 failed = DxFailedFrames();
  view_->SetRenderGeomHook([&](Geometry*, RenderArgs*) {
    DrawQuadAndSprite(d);
    exTHROW(exErrFreeFailed);
  });
  args->motion = TRUE;
  const INT32 blocks = LiveBlockCount(mm_);
  d->Ops()->PerformUpdateRender(d, world_, args);
  EXPECT_EQ(LiveBlockCount(mm_), blocks);
  EXPECT_EQ(DxFailedFrames(), failed + 1);
  EXPECT_EQ(g_flushes.size(), 1u);
  EXPECT_FALSE(d->recordingActive);
  EXPECT_EQ(d->records.get(), nullptr);
  view_->SetRenderGeomHook(nullptr);
  ReleaseAndCheck(d);
}

// A texture table that grows (and moves) during the first pass: the
// replays draw with the device's table, not the one the record saw.
TEST_F(D3DRenderFrame, ReplaysUseTheCurrentTextureTable) {
  Dx* d = MakeDevice(24, 16, 1);
  D3DTextureEntry* before = d->textures;
  D3DTextureEntry* grown = nullptr;
  view_->SetRenderGeomHook([&](Geometry*, RenderArgs*) {
    DrawQuadAndSprite(d);
    const UINT32 bytes = static_cast<UINT32>(d->textureCapacity + 32) * sizeof(D3DTextureEntry);
    grown = static_cast<D3DTextureEntry*>(AllocOrRaise(pool_, bytes, FourCC("FERM")));
    std::memset(static_cast<void*>(grown), 0, bytes);
    std::memcpy(static_cast<void*>(grown), before,
                static_cast<size_t>(d->textureCapacity) * sizeof(D3DTextureEntry));
    FreeComponentBlock(before);
    d->textures = grown;
    d->textureCapacity += 32;
  });
  RenderArgs* args = view_->rargs();
  args->motion = TRUE;
  d->Ops()->PerformUpdateRender(d, world_, args);
  ASSERT_EQ(g_flushes.size(), 5u);
  EXPECT_EQ(g_flushes[0].textures, before);
  for (size_t i = 1; i < g_flushes.size(); ++i) EXPECT_EQ(g_flushes[i].textures, grown) << i;
  EXPECT_EQ(d->textures.get(), grown);
  view_->SetRenderGeomHook(nullptr);
  ReleaseAndCheck(d);
}

}  // namespace d3d_frame_test
