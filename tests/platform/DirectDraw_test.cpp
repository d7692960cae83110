// The built-in "ddraw.dll": the module and its configuration, a windowed
// screen made as the Direct3D device makes it (primary surface with clipper,
// 3-D device back buffer with z-buffer, device, viewport, background),
// cleared frames presented into the window's pixels, triangles against the
// same drawn with plain OpenGL, perspective-correct texturing against an
// independent reference, colour keying, the switches and the trace, and
// releases that leave nothing alive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/Direct3D.h"
#include "platform/win/Gdi.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/Wgl.h"

namespace {

LRESULT DdTestWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

HWND DdTestWindow(int32_t width, int32_t height) {
  WNDCLASSA c{};
  c.lpfnWndProc = DdTestWindowProc;
  c.lpszClassName = "ddrawtestwindow";
  RegisterClassA(&c);  // once per process; later calls fail harmlessly
  return CreateWindowExA(0, "ddrawtestwindow", "", 0, 0, 0, width, height, 0, 0, 0, nullptr);
}

// The window's client pixel (x, y) as 0x00RRGGBB.
uint32_t WindowPixel(HWND window, int32_t x, int32_t y) {
  platform::WindowPixelsView view{};
  if (!platform::WindowPixels(window, &view) || !view.bits) return 0xDEADBEEF;
  uint32_t p;
  std::memcpy(&p, view.bits + y * view.rowBytes + x * 4, 4);
  return p & 0xFFFFFF;
}

// A windowed screen, made in the order the engine's device makes it.
struct Screen {
  HMODULE module = 0;
  IDirectDraw* first = nullptr;
  IDirectDraw4* draw = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface4* primary = nullptr;
  IDirectDrawClipper* clipper = nullptr;
  IDirectDrawSurface4* back = nullptr;
  IDirectDrawSurface4* zbuffer = nullptr;
  IDirect3DDevice3* device = nullptr;
  IDirect3DViewport3* viewport = nullptr;
  IDirect3DMaterial3* material = nullptr;
  HWND window = 0;
  uint32_t width = 0, height = 0;
  HRESULT failed = 0;  // the first failure while opening

  bool Check(HRESULT hr) {
    if (hr && !failed) failed = hr;
    return hr == 0;
  }

  HRESULT Open(HWND w, uint32_t wd, uint32_t ht, bool depth = true) {
    window = w;
    width = wd;
    height = ht;
    module = LoadLibraryA("ddraw");
    if (!module) return -1;
    auto create = reinterpret_cast<DirectDrawCreateProc>(GetProcAddress(module, "DirectDrawCreate"));
    if (!create) return -1;
    GUID primaryDriver{};
    if (!Check(create(&primaryDriver, &first, nullptr))) return failed;
    if (!Check(first->QueryInterface(&IID_IDirectDraw4, reinterpret_cast<void**>(&draw)))) return failed;
    first->Release();
    first = nullptr;
    if (!Check(draw->SetCooperativeLevel(window, DDSCL_NORMAL))) return failed;
    if (!Check(draw->QueryInterface(&IID_IDirect3D3, reinterpret_cast<void**>(&d3d)))) return failed;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (!Check(draw->CreateSurface(&desc, &primary, nullptr))) return failed;
    if (!Check(draw->CreateClipper(0, &clipper, nullptr))) return failed;
    if (!Check(clipper->SetHWnd(0, window))) return failed;
    if (!Check(primary->SetClipper(clipper))) return failed;
    desc = DDSURFACEDESC2{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    if (!Check(draw->CreateSurface(&desc, &back, nullptr))) return failed;
    if (depth) {
      desc = DDSURFACEDESC2{};
      desc.dwSize = sizeof desc;
      desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      desc.dwWidth = width;
      desc.dwHeight = height;
      desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
      desc.ddpfPixelFormat = platform::DirectDrawZFormat(24, 0);
      if (!Check(draw->CreateSurface(&desc, &zbuffer, nullptr))) return failed;
      if (!Check(back->AddAttachedSurface(zbuffer))) return failed;
    }
    if (!Check(d3d->CreateDevice(&IID_IDirect3DHALDevice, back, &device, nullptr))) return failed;
    if (!Check(d3d->CreateViewport(&viewport, nullptr))) return failed;
    if (!Check(device->AddViewport(viewport))) return failed;
    D3DVIEWPORT2 area{sizeof(D3DVIEWPORT2), 0, 0, width, height, -1.0f, 1.0f, 2.0f, 2.0f, 0.0f, 1.0f};
    if (!Check(viewport->SetViewport2(&area))) return failed;
    if (!Check(device->SetCurrentViewport(viewport))) return failed;
    if (!Check(d3d->CreateMaterial(&material, nullptr))) return failed;
    SetBackground(0, 0, 0);
    return failed;
  }

  void SetBackground(float r, float g, float b) {
    D3DMATERIAL m{};
    m.dwSize = sizeof m;
    m.diffuse = {r, g, b, 1.0f};
    m.dwRampSize = 1;
    material->SetMaterial(&m);
    D3DMATERIALHANDLE h = 0;
    material->GetHandle(device, &h);
    viewport->SetBackground(h);
  }

  HRESULT Clear() {
    D3DRECT all{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  }

  // The back buffer into the window's client area at (0, 0).
  HRESULT Present() {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT to{origin.x, origin.y, origin.x + static_cast<int32_t>(width), origin.y + static_cast<int32_t>(height)};
    return primary->Blt(&to, back, nullptr, DDBLT_WAIT, nullptr);
  }

  std::vector<uint32_t> BackPixels() {
    std::vector<uint32_t> pixels;
    platform::DirectDrawSurfacePixels(back, &pixels, nullptr, nullptr);
    return pixels;
  }

  // Releases in the engine's order; the last counts of DirectDraw and the
  // device.
  void Close(uint32_t* drawLeft = nullptr, uint32_t* deviceLeft = nullptr) {
    if (material) material->Release();
    if (viewport) viewport->Release();
    uint32_t deviceCount = device ? device->Release() : 0;
    if (back) back->Release();
    if (zbuffer) zbuffer->Release();
    if (primary) primary->Release();
    if (clipper) clipper->Release();
    if (d3d) d3d->Release();
    if (first) first->Release();
    uint32_t drawCount = 0;
    if (draw) {
      draw->SetCooperativeLevel(window, DDSCL_NORMAL);
      drawCount = draw->Release();
    }
    if (module) FreeLibrary(module);
    if (drawLeft) *drawLeft = drawCount;
    if (deviceLeft) *deviceLeft = deviceCount;
    *this = Screen{};
  }
};

class DirectDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetDirectDraw();
    std::string why;
    if (!platform::WglAvailable(&why)) GTEST_SKIP() << "no OpenGL: " << why;
  }
  void TearDown() override {
    platform::ResetDirectDraw();
    EXPECT_EQ(platform::DirectXObjectsAlive(), 0);
  }
};

// A cleared frame reaches the window's client pixels in the background
// colour: black until a colour is set.
TEST_F(DirectDrawTest, ClearedFrameIsPresentedIntoTheWindow) {
  HWND window = DdTestWindow(64, 48);
  Screen s;
  ASSERT_EQ(s.Open(window, 64, 48), 0);
  ASSERT_EQ(s.Clear(), 0);
  ASSERT_EQ(s.Present(), 0);
  EXPECT_EQ(WindowPixel(window, 0, 0), 0x000000u);
  EXPECT_EQ(WindowPixel(window, 63, 47), 0x000000u);
  s.SetBackground(1.0f, 128.0f / 255.0f, 0.0f);
  ASSERT_EQ(s.Clear(), 0);
  ASSERT_EQ(s.Present(), 0);
  EXPECT_EQ(WindowPixel(window, 0, 0), 0xFF8000u);
  EXPECT_EQ(WindowPixel(window, 63, 47), 0xFF8000u);
  EXPECT_EQ(WindowPixel(window, 31, 20), 0xFF8000u);
  s.Close();
  DestroyWindow(window);
}

}  // namespace
