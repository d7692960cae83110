// The Direct3D device of `directrender` on the "ddraw" stand-in: set-up and
// the device state it leaves (the stand-in's trace against the sequence the
// device must issue), cleared frames shown in the window, every screen
// error value from a switch of the stand-in, the device filter's cases, the
// overlay strip, presenting dirty rectangles, lost surfaces, release, and
// the mended steps (library flags of the chosen device, a bounded wait for
// the strip, the texture table freed, one probe list, no view).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/ComponentEntry.h"
#include "components/directrender/D3DRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/render/DisplayProbe.h"
#include "platform/Paths.h"
#include "platform/win/Direct3D.h"
#include "platform/win/Gdi.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"
#include "support/EngineProbes.h"
#include "support/TestHost.h"
#include "support/TestOsWindow.h"
#include "support/TestView.h"
#include "support/TestWinSvc.h"
#include "tests/components/D3DTestDevice.h"

namespace fs = std::filesystem;

namespace {

using Dx = D3DRenderDevice;
using platform::DirectDrawCall;
using platform::DirectDrawConfig;

UINT32 WindowPixel(HWND window, INT32 x, INT32 y) {
  platform::WindowPixelsView v{};
  if (!platform::WindowPixels(window, &v)) return 0xDEADBEEF;
  UINT32 p = 0;
  std::memcpy(&p, v.bits + static_cast<size_t>(y) * v.rowBytes + 4 * x, 4);
  return p & 0xFFFFFF;
}

// With KEMRA_TEST_PICTURES naming a folder, the window's pixels go there as
// a PPM picture to look at.
void WritePicture(HWND window, const char* name) {
  const char* folder = std::getenv("KEMRA_TEST_PICTURES");
  platform::WindowPixelsView v{};
  if (!folder || !*folder || !platform::WindowPixels(window, &v)) return;
  std::ofstream out(fs::path(folder) / name, std::ios::binary);
  out << "P6\n" << v.width << " " << v.height << "\n255\n";
  for (INT32 y = 0; y < v.height; ++y)
    for (INT32 x = 0; x < v.width; ++x) {
      const UINT32 p = WindowPixel(window, x, y);
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
}

using d3d_test::DxTestWindow;
using d3d_test::Named;

class D3DRender : public D3DDeviceTest {};

}  // namespace

namespace {

// The device state after set-up, call by call, as the stand-in saw it.
TEST_F(D3DRender, InitDeviceStateIssuesTheStateSequence) {
  Dx* d = MakeDevice(64, 48);
  ASSERT_EQ(Init(d), 0u);
  EXPECT_EQ(d->readiness, 2);
  EXPECT_EQ(mode_.bpp, 4);
  EXPECT_EQ(mode_.hardware, 1);
  EXPECT_EQ(d->state, static_cast<UINT32>(dxsClearBackground));
  platform::DirectDrawTraceStart();
  ASSERT_EQ(d->DeviceOps()->InitDeviceState(d), S_OK);
  const std::vector<DirectDrawCall> trace = platform::DirectDrawTraceTake();
  platform::DirectDrawTraceStop();
  // Typed from the device's set-up: formats twice, managed textures out,
  // the world transform, eight render states, the ambient light, the
  // stage's filters and operations, the capabilities, the material.
  struct Want {
    const char* name;
    std::vector<double> args;  // the leading numeric arguments compared, when given
  };
  const Want want[] = {
      {"IDirect3DDevice3::EnumTextureFormats", {}},
      {"IDirect3DDevice3::EnumTextureFormats", {}},
      {"IDirect3D3::EvictManagedTextures", {}},
      {"IDirect3DDevice3::SetTransform", {D3DTRANSFORMSTATE_WORLD}},
      {"IDirect3DDevice3::SetRenderState", {D3DRENDERSTATE_ZENABLE, 1}},
      {"IDirect3DDevice3::SetRenderState", {D3DRENDERSTATE_ZWRITEENABLE, 1}},
      {"IDirect3DDevice3::SetRenderState", {D3DRENDERSTATE_ZFUNC, 4}},
      {"IDirect3DDevice3::SetRenderState", {D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1}},
      {"IDirect3DDevice3::SetRenderState", {D3DRENDERSTATE_DITHERENABLE, 1}},
      {"IDirect3DDevice3::SetRenderState", {D3DRENDERSTATE_SPECULARENABLE, 0}},
      {"IDirect3DDevice3::SetRenderState", {D3DRENDERSTATE_ALPHABLENDENABLE, 0}},
      {"IDirect3DDevice3::SetRenderState", {D3DRENDERSTATE_COLORKEYENABLE, 0}},
      {"IDirect3DDevice3::SetLightState", {D3DLIGHTSTATE_AMBIENT, 4294967295.0}},
      {"IDirect3DDevice3::SetTextureStageState", {0, D3DTSS_MINFILTER, 2}},
      {"IDirect3DDevice3::SetTextureStageState", {0, D3DTSS_MAGFILTER, 2}},
      {"IDirect3DDevice3::SetTextureStageState", {0, D3DTSS_MIPFILTER, D3DTFP_LINEAR}},
      {"IDirect3DDevice3::SetTextureStageState", {0, D3DTSS_COLOROP, D3DTOP_SELECTARG1}},
      {"IDirect3DDevice3::SetTextureStageState", {0, D3DTSS_COLORARG1, D3DTA_TEXTURE}},
      {"IDirect3DDevice3::SetTextureStageState", {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}},
      {"IDirect3DDevice3::SetTextureStageState", {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}},
      {"IDirect3DDevice3::SetTextureStageState", {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}},
      {"IDirect3DDevice3::SetTextureStageState", {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE}},
      {"IDirect3DDevice3::GetCaps", {}},
      {"IDirect3D3::CreateMaterial", {}},
      {"IDirect3DMaterial3::SetMaterial", {}},
      {"IDirect3DMaterial3::GetHandle", {}},
      {"IDirect3DViewport3::SetBackground", {}},
  };
  // Reference counting is not part of the sequence.
  std::vector<DirectDrawCall> calls;
  for (const DirectDrawCall& c : trace)
    if (c.name.find("::AddRef") == std::string::npos && c.name.find("::Release") == std::string::npos)
      calls.push_back(c);
  ASSERT_EQ(calls.size(), std::size(want));
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].text);
    EXPECT_EQ(calls[i].name, want[i].name);
    ASSERT_GE(calls[i].args.size(), want[i].args.size());
    for (size_t k = 0; k < want[i].args.size(); ++k) EXPECT_EQ(calls[i].args[k], want[i].args[k]);
  }
  // What the states became on the device.
  IDirect3DDevice3* device = d->screen->device;
  EXPECT_EQ(platform::Direct3DRenderState(device, D3DRENDERSTATE_ZFUNC), D3DCMP_LESSEQUAL);
  EXPECT_EQ(platform::Direct3DLightState(device, D3DLIGHTSTATE_AMBIENT), 0xFFFFFFFFu);
  EXPECT_EQ(platform::Direct3DStageState(device, 0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
  // The capabilities of the default device.
  EXPECT_TRUE(d->anisotropy);
  EXPECT_TRUE(d->linearMip);
  EXPECT_TRUE(d->subPixel);
  EXPECT_TRUE(d->textureFormatFound[0] && d->textureFormatFound[1]);
  EXPECT_EQ(d->textureFormats[1].dwRGBAlphaBitMask, 0xFF000000u);
  ReleaseAndCheck(d);
}

// Black before the first SetBackColor, then that colour; the frame reaches
// the window's pixels only when it is presented.
TEST_F(D3DRender, ClearedFramesShowTheBackColour) {
  Dx* d = MakeDevice(64, 48);
  ASSERT_EQ(Init(d), 0u);
  Display(d);
  EXPECT_EQ(WindowPixel(hwnd_, 0, 0), 0x000000u);
  EXPECT_EQ(WindowPixel(hwnd_, 63, 47), 0x000000u);
  SetBack(d, 0x336699);
  d->Ops()->ClearDisplay(d);
  EXPECT_EQ(WindowPixel(hwnd_, 10, 10), 0x000000u);
  Display(d);
  WritePicture(hwnd_, "d3d_cleared.ppm");
  for (INT32 y : {0, 20, 47})
    for (INT32 x : {0, 31, 63}) EXPECT_EQ(WindowPixel(hwnd_, x, y), 0x336699u) << x << "," << y;
  SetBack(d, 0xFF0000);
  d->Ops()->ClearDisplay(d);
  Display(d);
  EXPECT_EQ(WindowPixel(hwnd_, 5, 5), 0xFF0000u);
  ReleaseAndCheck(d);
}

// In full screen the display takes the default mode and frames flip.
TEST_F(D3DRender, FullScreenFramesFlip) {
  Dx* d = MakeDevice(64, 48);
  ASSERT_EQ(Init(d, 1, 1), 0u);
  EXPECT_TRUE(d->screen->fullScreen);
  EXPECT_EQ(platform::DirectDrawCurrentMode().width, 640u);
  EXPECT_EQ(platform::DirectDrawCurrentMode().bits, 16u);
  SetBack(d, 0x4080C0);
  d->Ops()->ClearDisplay(d);
  platform::DirectDrawTraceStart();
  Display(d);
  EXPECT_EQ(Named(platform::DirectDrawTraceTake(), "IDirectDrawSurface4::Flip").size(), 1u);
  platform::DirectDrawTraceStop();
  EXPECT_EQ(WindowPixel(hwnd_, 2, 2), 0x4080C0u);
  ReleaseAndCheck(d);
}

// Each switch: InitRender answers -1 and the screen answered the value.
TEST_F(D3DRender, ScreenErrorTable) {
  using F = platform::DirectDrawFailure;
  struct Row {
    const char* what;
    std::function<void(DirectDrawConfig&)> config;
    std::vector<F> failures;
    BOOL fullscreen;
    bool noWindow;
    HRESULT value;  // what the screen (or the device state) answered
  };
  const Row rows[] = {
      {"a generic failure reading the display mode",
       nullptr,
       {{"IDirectDraw4::GetDisplayMode", DDERR_GENERIC, 1, 1, 0}},
       0,
       false,
       kScreenFailed},
      {"DirectDraw cannot be made",
       nullptr,
       {{"DirectDrawCreate", DDERR_GENERIC, 1, 1, 0}},
       0,
       false,
       kScreenNoDirectDraw},
      {"the cooperative level refused",
       nullptr,
       {{"IDirectDraw4::SetCooperativeLevel", DDERR_GENERIC, 0, 1, 0}},
       0,
       false,
       kScreenCooperativeLevel},
      {"the device not found",
       nullptr,
       {{"IDirect3D3::FindDevice", DDERR_NOTFOUND, 0, 1, 0}},
       0,
       false,
       kScreenNoDirect3D},
      {"the device cannot be created",
       nullptr,
       {{"IDirect3D3::CreateDevice", DDERR_GENERIC, 0, 1, 0}},
       0,
       false,
       kScreenNoDevice},
      {"no z-buffer format",
       [](DirectDrawConfig& c) { c.drivers[0].devices[0].zbufferFormats.clear(); },
       {},
       0,
       false,
       kScreenNoDepth},
      {"the depth buffer cannot be attached",
       nullptr,
       {{"IDirectDrawSurface4::AddAttachedSurface", DDERR_GENERIC, 0, 1, 0}},
       0,
       false,
       kScreenNoDepth},
      {"the depth buffer cannot be created",
       nullptr,
       {{"IDirectDraw4::CreateSurface", DDERR_GENERIC, 0, 1, DDSCAPS_ZBUFFER}},
       0,
       false,
       kScreenNoDepth},
      {"the viewport cannot be created",
       nullptr,
       {{"IDirect3D3::CreateViewport", DDERR_GENERIC, 0, 1, 0}},
       0,
       false,
       kScreenNoViewport},
      {"the viewport cannot be added",
       nullptr,
       {{"IDirect3DDevice3::AddViewport", DDERR_GENERIC, 0, 1, 0}},
       0,
       false,
       kScreenNoViewport},
      {"the viewport cannot be set",
       nullptr,
       {{"IDirect3DViewport3::SetViewport2", DDERR_GENERIC, 0, 1, 0}},
       0,
       false,
       kScreenNoViewport},
      {"the viewport cannot be made current",
       nullptr,
       {{"IDirect3DDevice3::SetCurrentViewport", DDERR_GENERIC, 0, 1, 0}},
       0,
       false,
       kScreenNoViewport},
      {"the primary surface cannot be created",
       nullptr,
       {{"IDirectDraw4::CreateSurface", DDERR_GENERIC, 0, 1, DDSCAPS_PRIMARYSURFACE}},
       0,
       false,
       kScreenNoPrimary},
      {"the clipper cannot be created",
       nullptr,
       {{"IDirectDraw4::CreateClipper", DDERR_GENERIC, 0, 1, 0}},
       0,
       false,
       kScreenNoClipper},
      {"the display mode cannot be set",
       nullptr,
       {{"IDirectDraw4::SetDisplayMode", DDERR_GENERIC, 0, -1, 0}},
       1,
       false,
       kScreenNoDisplayMode},
      {"the back buffer cannot be created",
       nullptr,
       {{"IDirectDraw4::CreateSurface", DDERR_GENERIC, 0, 1, DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN}},
       0,
       false,
       kScreenNoBuffer},
      {"the overlay strip cannot be created",
       nullptr,
       {{"IDirectDraw4::CreateSurface", DDERR_GENERIC, 0, 1, DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN}},
       0,
       false,
       kScreenNoBuffer},
      {"out of video memory passes through",
       nullptr,
       {{"IDirectDraw4::CreateSurface", DDERR_OUTOFVIDEOMEMORY, 0, 1,
         DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN}},
       0,
       false,
       DDERR_OUTOFVIDEOMEMORY},
      {"no window", nullptr, {}, 0, true, kScreenInvalidArgument},
      {"no A8R8G8B8 texture format",
       [](DirectDrawConfig& c) {
         c.drivers[0].devices[0].textureFormats.erase(c.drivers[0].devices[0].textureFormats.begin());
       },
       {},
       0,
       false,
       kScreenGenericFailure},
      {"no blending of source colour by one",
       [](DirectDrawConfig& c) { c.drivers[0].devices[0].hardware.dpcTriCaps.dwSrcBlendCaps &= ~0x2u; },
       {},
       0,
       false,
       kScreenGenericFailure},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    platform::ResetDirectDraw();
    DirectDrawConfig config = platform::DefaultDirectDrawConfig();
    if (row.config) row.config(config);
    platform::SetDirectDrawConfig(config);
    for (const F& f : row.failures) platform::AddDirectDrawFailure(f);
    Dx* d = MakeDevice(32, 24, false);
    if (row.noWindow) hwnd_ = 0;
    EXPECT_EQ(Init(d, 1, row.fullscreen), static_cast<UINT32>(-1));
    EXPECT_EQ(d->screenResult, row.value);
    ReleaseAndCheck(d);
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = 0;
  }
}

// The values no set-up reaches: a display of 8 bits, a present without a
// primary surface, a release while references are held elsewhere.
TEST_F(D3DRender, ScreenValuesOutsideTheSetUp) {
  // The screen directly over an 8-bit display (the probe would not offer a
  // device for it in a window).
  const HMODULE ddraw = LoadLibraryA("ddraw");
  ASSERT_EQ(DisplayProbeEnumerate(ddraw, [](const GUID*, const D3DDEVICEDESC*) { return S_OK; }), S_OK);
  FreeLibrary(ddraw);
  const DisplayProbeState& probe = DisplayProbeRecords();
  ASSERT_EQ(probe.primaryDriver, 0);
  DirectDrawConfig config = platform::DefaultDirectDrawConfig();
  config.desktop = {1024, 768, 8, 60};
  platform::SetDirectDrawConfig(config);
  hwnd_ = DxTestWindow(32, 24);
  DDrawScreen* screen = DDrawScreen::Create(pool_);
  const DisplayDriverRecord& driver = probe.drivers[0];
  // Without a back buffer the device is made on the primary surface, and
  // the display's depth is what refuses it.
  EXPECT_EQ(screen->Open(LoadLibraryA("ddraw"), hwnd_, RECT{0, 0, 32, 24}, &driver, driver.Chosen(), nullptr,
                         0, 16),
            kScreenPaletted);
  EXPECT_EQ(screen->primary, nullptr);
  EXPECT_EQ(screen->Present(nullptr, FALSE), kScreenPresentWithoutPrimary);
  DDrawScreen::Delete(screen);
  EXPECT_EQ(platform::DirectXObjectsAlive(), 0);

  // A reference held elsewhere outlives the screen's release.
  platform::SetDirectDrawConfig(platform::DefaultDirectDrawConfig());
  screen = DDrawScreen::Create(pool_);
  ASSERT_EQ(screen->Open(LoadLibraryA("ddraw"), hwnd_, RECT{0, 0, 32, 24}, &driver, driver.Chosen(), nullptr,
                         dsfBackBuffer | dsfDepthBuffer, 16),
            S_OK);
  IDirectDraw4* held = screen->directDraw;
  held->AddRef();
  EXPECT_EQ(screen->Destroy(), kScreenStillReferenced);
  EXPECT_EQ(held->Release(), 0u);
  DDrawScreen::Delete(screen);
  EXPECT_EQ(platform::DirectXObjectsAlive(), 0);
}

// The device filter and the mode's requests.
TEST_F(D3DRender, DeviceChoiceCases) {
  struct Row {
    const char* what;
    std::function<void(DirectDrawConfig&)> config;
    BOOL hardware, fullscreen;
    UINT32 result;
  };
  auto software = [](DirectDrawConfig& c) {
    platform::DirectDrawDeviceConfig& dev = c.drivers[0].devices[0];
    dev.guid = IID_IDirect3DRGBDevice;
    dev.software = dev.hardware;
    dev.hardware = D3DDEVICEDESC{};
    dev.hardware.dwSize = sizeof(D3DDEVICEDESC);
  };
  const Row rows[] = {
      {"the default device", nullptr, 1, 0, 0u},
      {"a device rendering only 16-bit targets is rejected",
       [](DirectDrawConfig& c) { c.drivers[0].devices[0].hardware.dwDeviceRenderBitDepth = DDBD_16; }, 0, 0,
       static_cast<UINT32>(-1)},
      {"hardware asked, only a software device", software, 1, 0, static_cast<UINT32>(-1)},
      {"software allowed, a software device", software, 0, 0, 0u},
      {"a window on a driver that cannot render windowed",
       [](DirectDrawConfig& c) { c.drivers[0].hardware.dwCaps2 = 0; }, 1, 0, static_cast<UINT32>(-1)},
      {"full screen on a driver that cannot render windowed",
       [](DirectDrawConfig& c) { c.drivers[0].hardware.dwCaps2 = 0; }, 1, 1, 0u},
      {"no destination blend of zero",
       [](DirectDrawConfig& c) { c.drivers[0].devices[0].hardware.dpcTriCaps.dwDestBlendCaps &= ~0x1u; }, 1,
       0, static_cast<UINT32>(-1)},
      {"the module absent", [](DirectDrawConfig&) { platform::SetDirectDrawAbsent(true); }, 1, 0,
       static_cast<UINT32>(-1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    platform::ResetDirectDraw();
    DirectDrawConfig config = platform::DefaultDirectDrawConfig();
    if (row.config) row.config(config);
    platform::SetDirectDrawConfig(config);
    Dx* d = MakeDevice(32, 24, false);
    EXPECT_EQ(Init(d, row.hardware, row.fullscreen), row.result);
    EXPECT_EQ(d->state & dxsSoftwareAsked, row.hardware ? 0u : static_cast<UINT32>(dxsSoftwareAsked));
    ReleaseAndCheck(d);
    DestroyWindow(hwnd_);
    hwnd_ = 0;
  }
}

// 2-D drawing into the overlay strip lands in the back buffer's bottom rows:
// the whole width, or the first 106 columns while only the progress bar is
// drawn.
TEST_F(D3DRender, OverlayStripGoesToTheBottomRows) {
  Dx* d = MakeDevice(200, 60);
  ASSERT_EQ(Init(d), 0u);
  for (BOOL onlyProgress : {TRUE, FALSE}) {
    SCOPED_TRACE(onlyProgress ? "only progress" : "whole strip");
    SetBack(d, 0x000080);
    d->Ops()->ClearDisplay(d);
    d->Ops()->SetRenderFlag(d, rlFlags_ONLY_PROGRESS, onlyProgress);
    // The strip filled with one colour, as a drawing would.
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00FF8000;
    ASSERT_EQ(d->screen->overlayStrip->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx),
              DD_OK);
    osDevice* port = nullptr;
    osDevice* device = nullptr;
    osDevice* drawing = d->Ops()->EnterDevice(d, &port, &device);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(device, drawing);
    EXPECT_NE(port, nullptr);
    d->Ops()->ExitDevice(d, port, device);
    const std::vector<UINT32> back = BackBuffer(d);
    const INT32 columns = onlyProgress ? 106 : 200;
    for (INT32 y : {0, 43, 44, 59})
      for (INT32 x : {0, 105, 106, 199}) {
        const bool strip = y >= 44 && x < columns;
        EXPECT_EQ(back[static_cast<size_t>(y) * 200 + x], strip ? 0xFF8000u : 0x000080u) << x << "," << y;
      }
  }
  ReleaseAndCheck(d);
}

// Present's clipping of dirty rectangles: the part inside the window is
// shown from the same part of the frame; a rectangle wholly outside shows
// nothing (and restores nothing, even with every surface lost).
TEST_F(D3DRender, PresentClipsDirtyRectangles) {
  Dx* d = MakeDevice(64, 48);
  ASSERT_EQ(Init(d), 0u);
  struct Row {
    const char* what;
    RECT dirty;
    RECT shown;  // in client coordinates; empty: nothing
  };
  const Row rows[] = {
      {"inside", {10, 10, 20, 20}, {10, 10, 20, 20}},
      {"over the left and top edges", {-5, -8, 6, 4}, {0, 0, 6, 4}},
      {"over the right and bottom edges", {60, 40, 80, 90}, {60, 40, 64, 48}},
      {"the whole window and more", {-10, -10, 100, 100}, {0, 0, 64, 48}},
      {"wholly outside", {100, 100, 120, 120}, {0, 0, 0, 0}},
      {"touching the right edge only", {64, 0, 70, 10}, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The window black, the frame white, then the dirty part shown.
    SetBack(d, 0x000000);
    d->Ops()->ClearDisplay(d);
    window_->window()->clip[0] = window_->window()->clip[1] = -1;
    window_->window()->clip[2] = window_->window()->clip[3] = -1;
    Display(d);
    SetBack(d, 0xFFFFFF);
    d->Ops()->ClearDisplay(d);
    window_->window()->clip[0] = row.dirty.left;
    window_->window()->clip[1] = row.dirty.top;
    window_->window()->clip[2] = row.dirty.right;
    window_->window()->clip[3] = row.dirty.bottom;
    platform::DirectDrawTraceStart();
    Display(d);
    const auto trace = platform::DirectDrawTraceTake();
    platform::DirectDrawTraceStop();
    EXPECT_EQ(Named(trace, "IDirectDrawSurface4::Blt").size(), row.shown.right > row.shown.left ? 1u : 0u);
    for (INT32 y = 0; y < 48; y += 3)
      for (INT32 x = 0; x < 64; x += 3) {
        const bool in =
            x >= row.shown.left && x < row.shown.right && y >= row.shown.top && y < row.shown.bottom;
        ASSERT_EQ(WindowPixel(hwnd_, x, y), in ? 0xFFFFFFu : 0u) << x << "," << y;
      }
  }
  // Wholly outside with every surface lost: nothing shown, nothing restored.
  platform::SetDirectDrawSurfacesLost(true);
  platform::DirectDrawTraceStart();
  Display(d);
  EXPECT_TRUE(Named(platform::DirectDrawTraceTake(), "IDirectDrawSurface4::Restore").empty());
  platform::DirectDrawTraceStop();
  platform::SetDirectDrawSurfacesLost(false);
  ReleaseAndCheck(d);
}

// A frame whose present finds the surfaces lost restores them; it is not
// shown, and the next one is.
TEST_F(D3DRender, LostSurfacesAreRestored) {
  Dx* d = MakeDevice(32, 24);
  ASSERT_EQ(Init(d), 0u);
  platform::SetDirectDrawSurfacesLost(true);
  platform::SetDirectDrawSurfacesLost(false);
  EXPECT_EQ(d->screen->backBuffer->IsLost(), DDERR_SURFACELOST);
  SetBack(d, 0x00FF00);
  d->Ops()->ClearDisplay(d);
  platform::DirectDrawTraceStart();
  Display(d);
  const auto trace = platform::DirectDrawTraceTake();
  platform::DirectDrawTraceStop();
  EXPECT_EQ(Named(trace, "IDirectDrawSurface4::Restore").size(), 3u);  // primary, back buffer, depth buffer
  EXPECT_EQ(d->screen->primary->IsLost(), DD_OK);
  EXPECT_EQ(d->screen->backBuffer->IsLost(), DD_OK);
  EXPECT_EQ(d->screen->depthBuffer->IsLost(), DD_OK);
  d->Ops()->ClearDisplay(d);
  Display(d);
  EXPECT_EQ(WindowPixel(hwnd_, 3, 3), 0x00FF00u);
  ReleaseAndCheck(d);
}

// Mended: the library flags come from the chosen device, not from the last
// one the filter examined.
TEST_F(D3DRender, LibraryFlagsDescribeTheChosenDevice) {
  DirectDrawConfig config = platform::DefaultDirectDrawConfig();
  config.drivers[0].devices[0].hardware.dwMaxTextureWidth = 2048;
  platform::DirectDrawDriverConfig second = config.drivers[0];
  second.hasGuid = true;
  second.guid = GUID{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  second.devices[0].hardware.dwMaxTextureWidth = 4096;
  second.devices[0].hardware.wMaxTextureBlendStages = 1;
  config.drivers.push_back(second);
  platform::SetDirectDrawConfig(config);
  Dx* d = MakeDevice(32, 24, false);
  ASSERT_EQ(Init(d), 0u);
  EXPECT_EQ(DisplayProbeRecords().drivers.size(), 2u);
  EXPECT_TRUE(DxLibraryFlags().noDiffuse);
  EXPECT_TRUE(DxLibraryFlags().twoStage);
  ReleaseAndCheck(d);
}

// Mended: EnterDevice waits for a drawing strip a bounded number of times.
TEST_F(D3DRender, EnterDeviceStopsWaitingForAStillDrawingStrip) {
  Dx* d = MakeDevice(32, 24);
  ASSERT_EQ(Init(d), 0u);
  osDevice* port = nullptr;
  osDevice* device = nullptr;
  platform::SetDirectDrawStillDrawing(1000000);
  EXPECT_EQ(d->Ops()->EnterDevice(d, &port, &device), nullptr);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(device, nullptr);
  platform::SetDirectDrawStillDrawing(3);
  osDevice* drawing = d->Ops()->EnterDevice(d, &port, &device);
  ASSERT_NE(drawing, nullptr);
  d->Ops()->ExitDevice(d, port, device);
  platform::SetDirectDrawStillDrawing(0);
  ReleaseAndCheck(d);
}

// Mended: the texture table and everything else InitRender took go with
// the device, after a failed set-up too; and the probe's list is one list.
TEST_F(D3DRender, ReleaseFreesWhatTheSetUpTook) {
  Dx* d = MakeDevice(32, 24, false);
  platform::AddDirectDrawFailure({"IDirect3D3::CreateViewport", DDERR_GENERIC, 0, 1, 0});
  EXPECT_EQ(Init(d), static_cast<UINT32>(-1));
  ASSERT_NE(d->textures.get(), nullptr);
  EXPECT_EQ(BlockHeader(d->textures.get())->tag, kDxTextureTableTag);
  ReleaseAndCheck(d);
  DestroyWindow(hwnd_);
  hwnd_ = 0;

  Dx* a = MakeDevice(32, 24, false);
  const INT32 before = blocksBefore_;
  Dx* b = static_cast<Dx*>(pool_->vtbl->Alloc(pool_, sizeof(Dx), 0));
  std::memset(static_cast<void*>(b), 0, sizeof(Dx));
  b->vtbl = D3DRenderMethods();
  b->refCount = 1;
  ASSERT_EQ(Init(a), 0u);
  ASSERT_EQ(Init(b), 0u);
  EXPECT_EQ(DisplayProbeRecords().drivers.size(), 1u);
  EXPECT_EQ(DisplayProbeRecords().drivers[0].devices.size(), 1u);
  EXPECT_EQ(b->vtbl->Release(b), 0u);
  blocksBefore_ = before;
  ReleaseAndCheck(a);
}

// Mended: without a host view the device shows the whole frame in its own
// window.
TEST_F(D3DRender, DisplayWithoutAViewUsesTheDevicesWindow) {
  Dx* d = MakeDevice(40, 30, false);
  ASSERT_EQ(Init(d), 0u);
  SetBack(d, 0x123456);
  d->Ops()->ClearDisplay(d);
  Display(d);
  EXPECT_EQ(WindowPixel(hwnd_, 0, 0), 0x123456u);
  EXPECT_EQ(WindowPixel(hwnd_, 39, 29), 0x123456u);
  ReleaseAndCheck(d);
}

// The library's own device: tagged 89, its component named "render.hw.dx".
TEST_F(D3DRender, TheLibraryMakesTheDevice) {
  HMODULE module = LoadLibraryA(
      platform::EnginePath((fs::path(KEMRA_COMPONENTS_FOLDER) / "directrender.dll").c_str()).c_str());
  ASSERT_NE(module, 0u);
  auto create = reinterpret_cast<KemraCreateComponentFunc>(GetProcAddress(module, "KemraCreateComponent"));
  ASSERT_NE(create, nullptr);
  const INT32 before = LiveBlockCount(mm_);
  void* slot = nullptr;
  ASSERT_EQ(create(host_, &slot), 0);
  auto* device = static_cast<rnRender*>(slot);
  EXPECT_EQ(BlockHeader(device)->size, kD3DDeviceBytes);
  EXPECT_EQ(BlockHeader(device)->tag, 89u);
  void* component = nullptr;
  ASSERT_EQ(device->vtbl->QueryInterface(device, &IID_IKemraComponent, &component), S_OK);
  auto* c = static_cast<IKemraComponent*>(component);
  CHAR name[64];
  EXPECT_EQ(c->vtbl->GetName(c, name, sizeof name), 0);
  EXPECT_STREQ(name, "render.hw.dx");
  c->vtbl->Release(c);
  EXPECT_EQ(device->vtbl->Release(device), 0u);
  EXPECT_EQ(LiveBlockCount(mm_), before);
  EXPECT_NE(FreeLibrary(module), 0);
}

}  // namespace
