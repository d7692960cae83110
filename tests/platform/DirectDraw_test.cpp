// The built-in "ddraw.dll": the module and its configuration, a windowed
// screen made as the Direct3D device makes it (primary surface with clipper,
// 3-D device back buffer with z-buffer, device, viewport, background),
// cleared frames presented into the window's pixels, triangles against the
// same drawn with plain OpenGL, perspective-correct texturing against an
// independent reference, colour keying, the switches and the trace, and
// releases that leave nothing alive.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "platform/win/Wgl.h"
#include "platform/win/WindowPlace.h"
#include "support/MesaReference.h"

namespace {

// Answers 0 to every message, so nothing in the procedure draws over the pixels the tests read.
LRESULT DdTestWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// The tests read client pixels up to width - 1 and height - 1, so they rely on this style giving a
// client area of the full size passed in.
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
  // The marker cannot be mistaken for a colour: real results have their top byte masked off, so
  // they never exceed 0xFFFFFF.
  if (!platform::WindowPixels(window, &view) || !view.bits) return 0xDEADBEEF;
  uint32_t p;
  // Rows lie rowBytes apart with 4 bytes to the pixel. Copying the bytes avoids reading a 32-bit
  // value through a pointer that may not be aligned for it.
  std::memcpy(&p, view.bits + y * view.rowBytes + x * 4, 4);
  return p & 0xFFFFFF;
}

// A windowed screen, made in the order the engine's device makes it.
struct Screen {
  // Each pointer below holds one reference, or is null when it was not made. Close depends on that
  // to release a screen whose Open stopped halfway.
  HMODULE module = 0;
  // Held only until the IDirectDraw4 interface has been queried. It is still set at Close only
  // when that query failed.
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

  // Tells whether to go on and keeps the first non-zero result. Later failures do not replace it,
  // so Open reports the step that really stopped it.
  bool Check(HRESULT hr) {
    if (hr && !failed) failed = hr;
    return hr == 0;
  }

  // Stops at the first step that fails and leaves what was made so far in the members, so Close
  // must follow a failed Open too. A missing module or export answers -1 without touching failed;
  // every other failure goes through Check. With depth false no z-buffer is made or attached.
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
    // The queried interface keeps the object alive from here. Setting the pointer to null stops
    // Close from releasing this reference a second time.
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
    // Cleared before reuse, so that the flags and caps of the primary surface do not carry over
    // into the back buffer's description.
    desc = DDSURFACEDESC2{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    // DDSCAPS_3DDEVICE is what allows CreateDevice below to take this surface as its render
    // target.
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
      // The z-buffer has to be attached before CreateDevice, since the device takes its depth
      // buffer from the surface it renders to.
      if (!Check(back->AddAttachedSurface(zbuffer))) return failed;
    }
    if (!Check(d3d->CreateDevice(&IID_IDirect3DHALDevice, back, &device, nullptr))) return failed;
    if (!Check(d3d->CreateViewport(&viewport, nullptr))) return failed;
    if (!Check(device->AddViewport(viewport))) return failed;
    // The area covers the whole target, with a clip volume of x from -1 to 1, y from 1 down to -1
    // and z from 0 to 1. The vertices in these tests are already in screen pixels.
    D3DVIEWPORT2 area{sizeof(D3DVIEWPORT2), 0, 0, width, height, -1.0f, 1.0f, 2.0f, 2.0f, 0.0f, 1.0f};
    if (!Check(viewport->SetViewport2(&area))) return failed;
    // A viewport can be made current only after it has been added to the device, hence the order
    // of these two steps.
    if (!Check(device->SetCurrentViewport(viewport))) return failed;
    if (!Check(d3d->CreateMaterial(&material, nullptr))) return failed;
    // Comes last because it goes through the material, the device and the viewport, all made
    // above.
    SetBackground(0, 0, 0);
    return failed;
  }

  // The colour takes a detour: it is the diffuse colour of the material, the material gives a
  // handle for this device, and the viewport takes the handle as its background. Nothing changes
  // on the surface until the next Clear. Channels run from 0 to 1, so 128/255 gives the byte 0x80.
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

  // One rectangle over the whole target. Depth is cleared together with colour, so what one case
  // drew cannot hide the quad of the next.
  HRESULT Clear() {
    D3DRECT all{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  }

  // The back buffer into the window's client area at (0, 0).
  HRESULT Present() {
    // A blit to the primary surface is in screen coordinates, so the client origin is converted
    // first. For a window that does not stand at the screen's corner, (0, 0) would be a place
    // outside its client area.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT to{origin.x, origin.y, origin.x + static_cast<int32_t>(width),
            origin.y + static_cast<int32_t>(height)};
    return primary->Blt(&to, back, nullptr, DDBLT_WAIT, nullptr);
  }

  // Pixels come row by row without padding, so (x, y) is at index y * width + x, and as
  // 0x00RRGGBB: a white vertex colour of 0xFFFFFFFF is compared as 0xFFFFFF.
  std::vector<uint32_t> BackPixels() {
    std::vector<uint32_t> pixels;
    platform::DirectDrawSurfacePixels(back, &pixels, nullptr, nullptr);
    return pixels;
  }

  // Releases in the engine's order; the last counts of DirectDraw and the
  // device.
  void Close(uint32_t* drawLeft = nullptr, uint32_t* deviceLeft = nullptr) {
    // Each release is guarded by a null check, so this also cleans up after an Open that failed at
    // any step. The window is not destroyed here; that stays with the caller.
    if (material) material->Release();
    if (viewport) viewport->Release();
    // Release answers the references left. 0 means the device is gone, or was never made; 1 means
    // that someone else still holds it.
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
    // The module goes after the interfaces that came from it have been released.
    if (module) FreeLibrary(module);
    // The counts are handed out before the members are reset. After the reset the same Screen can
    // be opened again, and a second Close does nothing to the old objects.
    if (drawLeft) *drawLeft = drawCount;
    if (deviceLeft) *deviceLeft = deviceCount;
    *this = Screen{};
  }
};

// Resets the DirectDraw state before and after each test, so that a configuration, a queued
// failure or lost surfaces do not reach the next one. After the test body, no DirectX object may
// be alive and the number of OpenGL contexts must be what it was before.
class DirectDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetDirectDraw();
    // Counted before the check that may skip the test: googletest runs TearDown after a skip in
    // SetUp too, and the comparison there needs this value.
    contexts_ = platform::WglLiveContexts();
    std::string why;
    if (!platform::WglAvailable(&why)) GTEST_SKIP() << "no OpenGL: " << why;
  }
  void TearDown() override {
    platform::ResetDirectDraw();
    // Nothing of the stand-in is left, its OpenGL context included.
    EXPECT_EQ(platform::DirectXObjectsAlive(), 0);
    EXPECT_EQ(platform::WglLiveContexts(), contexts_);
  }
  uint32_t contexts_ = 0;
};

// A cleared frame reaches the window's client pixels in the background
// colour: black until a colour is set.
TEST_F(DirectDrawTest, ClearedFrameIsPresentedIntoTheWindow) {
  HWND window = DdTestWindow(64, 48);
  Screen s;
  ASSERT_EQ(s.Open(window, 64, 48), 0);
  ASSERT_EQ(s.Clear(), 0);
  ASSERT_EQ(s.Present(), 0);
  // Two opposite corners are read, so a frame that was shifted or too small would not pass once
  // the colour is set.
  EXPECT_EQ(WindowPixel(window, 0, 0), 0x000000u);
  EXPECT_EQ(WindowPixel(window, 63, 47), 0x000000u);
  s.SetBackground(1.0f, 128.0f / 255.0f, 0.0f);
  ASSERT_EQ(s.Clear(), 0);
  ASSERT_EQ(s.Present(), 0);
  // 1.0 gives 0xFF, 128/255 gives 0x80 and 0 gives 0x00, so the pixel is 0xFF8000 exactly, without
  // a tolerance.
  EXPECT_EQ(WindowPixel(window, 0, 0), 0xFF8000u);
  EXPECT_EQ(WindowPixel(window, 63, 47), 0xFF8000u);
  EXPECT_EQ(WindowPixel(window, 31, 20), 0xFF8000u);
  s.Close();
  DestroyWindow(window);
}

// ---- Drawing helpers ------------------------------------------------------------

// Vertices of the five formats.
struct PlainVertex {  // 0x44
  // The members follow the fixed order of a flexible vertex format. Here x and y are screen
  // pixels, z is the depth from 0 to 1 and rhw the reciprocal of w. Format 0x44 is 0x04 for such a
  // position plus 0x40 for the diffuse colour.
  float x, y, z, rhw;
  uint32_t diffuse;
};
// 0x144 adds 0x100, one set of texture coordinates, which comes after the colours.
struct TexVertex {  // 0x144
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
// 0x1C4 adds 0x80 for the specular colour. It must stand directly after the diffuse one, or the
// two would be read the wrong way round.
struct SpecularVertex {  // 0x1C4
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
// 0x204 is a position and two coordinate sets without a colour: u, v are set 0 and s, t are set 1.
struct TwoSetVertex {  // 0x204
  float x, y, z, rhw;
  float u, v, s, t;
};
struct DiffuseTwoSetVertex {  // 0x244
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v, s, t;
};
// The distance between vertices follows from the format code alone, so the structs may have no
// padding. For example, the specular vertex has 4 + 2 + 2 members of 4 bytes, 32 in all.
static_assert(sizeof(PlainVertex) == 20 && sizeof(TexVertex) == 28 && sizeof(SpecularVertex) == 32 &&
              sizeof(TwoSetVertex) == 32 && sizeof(DiffuseTwoSetVertex) == 36);

// A texture surface with its mip levels, and its texture interface.
struct Texture {
  // The surface and its texture interface each hold a reference, and both have to be released.
  IDirectDrawSurface4* surface = nullptr;
  IDirect3DTexture2* texture = nullptr;
  // The pointers become null, so a second call does nothing. A texture still set on a device lives
  // on until the device lets go of it.
  void Release() {
    if (texture) texture->Release();
    if (surface) surface->Release();
    texture = nullptr;
    surface = nullptr;
  }
};

// Gives a Texture with null pointers when the surface cannot be created, so callers check
// t.texture before use. The caller has to release it before closing the screen.
Texture MakeTexture(Screen& s, uint32_t w, uint32_t h, const DDPIXELFORMAT& format, bool mipmaps = false) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
  desc.dwWidth = w;
  desc.dwHeight = h;
  desc.ddpfPixelFormat = format;
  // With mipmaps the surface is complex and its smaller levels are made along with it. No level
  // count is given, and the chain then runs down to 1 x 1: four levels for an 8 x 8 texture.
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (mipmaps ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
  desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
  Texture t;
  if (s.draw->CreateSurface(&desc, &t.surface, nullptr) == 0)
    t.surface->QueryInterface(&IID_IDirect3DTexture2, reinterpret_cast<void**>(&t.texture));
  return t;
}

// Fills a level with pixel(x, y) in its own format; answers the Lock result.
template <class F>
HRESULT FillLevel(IDirectDrawSurface4* level, F pixel) {
  // Calls pixel(x, y) for each texel of one level. The value must already be encoded in the
  // level's format, because nothing is converted here.
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  HRESULT hr = level->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, 0);
  if (hr) return hr;
  const uint32_t bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
  for (uint32_t y = 0; y < desc.dwHeight; ++y)
    for (uint32_t x = 0; x < desc.dwWidth; ++x) {
      const uint32_t p = pixel(x, y);
      // Rows advance by lPitch, which need not equal width * bytes. Only the low bytes of the
      // value are copied: for a 16-bit format, 0xF800 is stored as 00 F8 on a little-endian
      // machine.
      std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * bytes, &p, bytes);
    }
  // The result of Unlock is passed on, because the new texels are uploaded there and not while
  // they are written.
  return level->Unlock(nullptr);
}

// A quad (strip: top-left, top-right, bottom-left, bottom-right) of the
// textured format over [x0, x1] x [y0, y1] at depth z.
std::vector<TexVertex> Quad(float x0, float y0, float x1, float y1, float z, uint32_t diffuse = 0xFFFFFFFF) {
  // The corner order suits D3DPT_TRIANGLESTRIP only. The texture spans the quad once, and an rhw
  // of 1 at all corners leaves out any perspective. Pixel centres are at whole coordinates, so a
  // quad from 0 to 8 fills pixels 0 to 7.
  return {{x0, y0, z, 1, diffuse, 0, 0},
          {x1, y0, z, 1, diffuse, 1, 0},
          {x0, y1, z, 1, diffuse, 0, 1},
          {x1, y1, z, 1, diffuse, 1, 1}};
}

// The stage-0 states the engine's device starts with: texture selected.
void SelectTexture(IDirect3DDevice3* d) {
  // SELECTARG1 passes the texture through and ignores the vertex colour. Culling is switched off
  // here too, so the winding of a test's quad does not matter.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
}

// Draws the vertices in a scene of their own. The format code has to describe V, which nothing
// checks, and all vertices go into a single primitive call.
template <class V>
HRESULT Draw(IDirect3DDevice3* d, uint32_t type, uint32_t format, std::vector<V> vertices) {
  HRESULT hr = d->BeginScene();
  if (hr) return hr;
  hr = d->DrawPrimitive(type, format, vertices.data(), static_cast<uint32_t>(vertices.size()), D3DDP_WAIT);
  // The scene is ended even when drawing failed, or the next BeginScene would find it still open.
  // The drawing error wins over the one from EndScene.
  HRESULT end = d->EndScene();
  return hr ? hr : end;
}

// Compares red, green and blue one by one and ignores the top byte. The tolerance is inclusive:
// with 1, 0x7F matches 0x80 but 0x7E does not.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", v);
  return text;
}

// The arguments are the bit count and then the red, green, blue and alpha masks; a zero alpha mask
// means a format without alpha. In A1R5G5B5, for example, 0xFC00 is the alpha bit 0x8000 plus all
// five red bits 0x7C00.
const DDPIXELFORMAT kArgb8888 = platform::DirectDrawRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
const DDPIXELFORMAT kRgb565 = platform::DirectDrawRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
const DDPIXELFORMAT kArgb1555 = platform::DirectDrawRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
const DDPIXELFORMAT kArgb4444 = platform::DirectDrawRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);

// ---- The module -------------------------------------------------------------------

BOOL DdCollectDrivers(GUID* guid, char* description, char* name, void* context, HMONITOR monitor) {
  // Writes a driver as one string: a plus when it has an identifier, a minus when the pointer is
  // null, then description, name and monitor, as in "+Second/second/8". Returning TRUE asks for
  // the next driver.
  auto* names = static_cast<std::vector<std::string>*>(context);
  names->push_back(std::string(guid ? "+" : "-") + description + "/" + name + "/" + std::to_string(monitor));
  return TRUE;
}

// Calls a device hardware when its hardware description has flags. A question mark is added unless
// the software description gives its size as 252, and "hal" when the identifier is that of the HAL
// device, so one string checks all three.
HRESULT DdCollectDevices(GUID* guid, char* description, char*, D3DDEVICEDESC* hw, D3DDEVICEDESC* sw,
                         void* context) {
  auto* names = static_cast<std::vector<std::string>*>(context);
  names->push_back(std::string(description) + (hw->dwFlags ? " hw" : " sw") + (sw->dwSize == 252 ? "" : "?") +
                   (*guid == IID_IDirect3DHALDevice ? " hal" : ""));
  return D3DENUMRET_OK;
}

HRESULT DdCollectFormats(DDPIXELFORMAT* f, void* context) {
  static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
  return D3DENUMRET_OK;
}

// Keeps width, height and depth, as in "640x480x16". The refresh rate is left out, so the test
// does not check it here.
HRESULT DdCollectModes(DDSURFACEDESC2* d, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(
      std::to_string(d->dwWidth) + "x" + std::to_string(d->dwHeight) + "x" +
      std::to_string(d->ddpfPixelFormat.dwRGBBitCount));
  return DDENUMRET_OK;
}

// "ddraw" loads by name as a built-in module; a test makes it absent or
// drops an export; the enumeration and every query answer the configured
// table.
TEST_F(DirectDrawTest, ModuleAnswersTheConfiguredTable) {
  // Adds a second driver that differs from the default one in every point asked about below:
  // identifier, monitor, free video memory and a device that works in software.
  platform::DirectDrawConfig config = platform::DefaultDirectDrawConfig();
  platform::DirectDrawDriverConfig second = config.drivers[0];
  second.hasGuid = true;
  second.guid = GUID{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  second.description = "Second";
  second.name = "second";
  second.monitor = 8;
  second.videoMemoryFree = 1u << 20;
  // A hardware description with no flags marks the device as software only. The full capabilities
  // go into the software description instead, where FindDevice is expected to report them.
  second.devices[0].hardware = D3DDEVICEDESC{};
  second.devices[0].hardware.dwSize = sizeof(D3DDEVICEDESC);
  second.devices[0].software = platform::DefaultHardwareDeviceDesc();
  second.devices[0].guid = IID_IDirect3DRGBDevice;
  second.devices[0].description = "RGB Emulation";
  config.drivers.push_back(second);
  config.modes = {{640, 480, 16, 60}, {800, 600, 32, 75}, {320, 200, 8, 70}};
  platform::SetDirectDrawConfig(config);

  // Loaded in upper case and with its extension, where the other tests say "ddraw": both spellings
  // have to reach the built-in module.
  HMODULE m = LoadLibraryA("DDRAW.DLL");
  ASSERT_NE(m, 0u);
  auto enumerate = reinterpret_cast<DirectDrawEnumerateExAProc>(GetProcAddress(m, "DirectDrawEnumerateExA"));
  auto create = reinterpret_cast<DirectDrawCreateProc>(GetProcAddress(m, "DirectDrawCreate"));
  ASSERT_TRUE(enumerate && create);
  std::vector<std::string> drivers;
  EXPECT_EQ(
      enumerate(DdCollectDrivers, &drivers,
                DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES),
      DD_OK);
  EXPECT_EQ(drivers, (std::vector<std::string>{"-Display/display/0", "+Second/second/8"}));

  // The secondary driver by its identifier.
  IDirectDraw* first = nullptr;
  // An identifier that no configured driver has is refused; there is no falling back to the
  // primary driver.
  GUID unknown{9, 9, 9, {}};
  EXPECT_EQ(create(&unknown, &first, nullptr), DDERR_INVALIDPARAMS);
  ASSERT_EQ(create(&second.guid, &first, nullptr), DD_OK);
  IDirectDraw4* draw = nullptr;
  IDirect3D3* d3d = nullptr;
  ASSERT_EQ(first->QueryInterface(&IID_IDirectDraw4, reinterpret_cast<void**>(&draw)), DD_OK);
  // One reference is left: the IDirectDraw4 interface counts on the same object as the first one.
  EXPECT_EQ(first->Release(), 1u);
  ASSERT_EQ(draw->QueryInterface(&IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), DD_OK);
  uint32_t total = 0, free = 0;
  DDSCAPS2 caps{DDSCAPS_VIDEOMEMORY, 0, 0, 0};
  EXPECT_EQ(draw->GetAvailableVidMem(&caps, &total, &free), DD_OK);
  // 1u << 20 is the 1 MiB given to the second driver, so the answer comes from the driver chosen
  // and not from the default one.
  EXPECT_EQ(free, 1u << 20);
  DDCAPS hw{}, hel{};
  hw.dwSize = hel.dwSize = sizeof(DDCAPS);
  EXPECT_EQ(draw->GetCaps(&hw, &hel), DD_OK);
  EXPECT_NE(hw.dwCaps2 & DDCAPS2_CANRENDERWINDOWED, 0u);
  std::vector<std::string> devices;
  EXPECT_EQ(d3d->EnumDevices(DdCollectDevices, &devices), D3D_OK);
  // No "hal" and no question mark: the identifier was replaced by the RGB device's, and the
  // software description has its proper size.
  EXPECT_EQ(devices, (std::vector<std::string>{"RGB Emulation sw"}));
  std::vector<std::string> modes;
  EXPECT_EQ(draw->EnumDisplayModes(0, nullptr, &modes, DdCollectModes), DD_OK);
  EXPECT_EQ(modes, (std::vector<std::string>{"640x480x16", "800x600x32", "320x200x8"}));
  DDSURFACEDESC2 mode{};
  mode.dwSize = sizeof mode;
  // The current mode is the desktop's, 1024 wide and 32 bits deep. It is not among the three
  // configured modes, so setting that list does not change it.
  EXPECT_EQ(draw->GetDisplayMode(&mode), DD_OK);
  EXPECT_EQ(mode.dwWidth, 1024u);
  EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 32u);
  std::vector<DDPIXELFORMAT> zformats;
  EXPECT_EQ(d3d->EnumZBufferFormats(&IID_IDirect3DRGBDevice, DdCollectFormats, &zformats), D3D_OK);
  // The plain 24-bit depth format comes before the one with stencil bits.
  ASSERT_EQ(zformats.size(), 2u);
  EXPECT_EQ(zformats[0].dwFlags, DDPF_ZBUFFER);
  EXPECT_EQ(zformats[0].dwRGBBitCount, 24u);
  EXPECT_EQ(zformats[1].dwFlags, DDPF_ZBUFFER | DDPF_STENCILBUFFER);
  // Searches by identifier alone. The second driver offers just the RGB device, so that one is
  // found with its software capabilities, and the HAL device is not found although the first
  // driver has it.
  D3DFINDDEVICESEARCH search{};
  search.dwSize = sizeof search;
  search.dwFlags = D3DFDS_GUID;
  search.guid = IID_IDirect3DRGBDevice;
  D3DFINDDEVICERESULT found{};
  found.dwSize = sizeof found;
  EXPECT_EQ(d3d->FindDevice(&search, &found), D3D_OK);
  EXPECT_EQ(found.ddHwDesc.dwFlags, 0u);
  EXPECT_EQ(found.ddSwDesc.dwDevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX, D3DDEVCAPS_DRAWPRIMTLVERTEX);
  search.guid = IID_IDirect3DHALDevice;
  EXPECT_EQ(d3d->FindDevice(&search, &found), DDERR_NOTFOUND);
  // The Direct3D interface shares the count of DirectDraw as well: releasing it leaves one
  // reference, and the next line drops the last.
  EXPECT_EQ(d3d->Release(), 1u);
  EXPECT_EQ(draw->Release(), 0u);

  // A dropped export affects only the name given, and at once, in a module that is already loaded.
  platform::SetDirectDrawExportMissing("DirectDrawEnumerateExA", true);
  EXPECT_EQ(GetProcAddress(m, "DirectDrawEnumerateExA"), nullptr);
  EXPECT_NE(GetProcAddress(m, "DirectDrawCreate"), nullptr);
  FreeLibrary(m);
  // Set after the handle was freed; from here on the load itself fails with 0.
  platform::SetDirectDrawAbsent(true);
  EXPECT_EQ(LoadLibraryA("ddraw"), 0u);
}

// The default table: one primary driver, one hardware device, A8R8G8B8
// first among the texture formats, a 24-bit z-buffer.
TEST_F(DirectDrawTest, DefaultTableHasOneHardwareDevice) {
  const platform::DirectDrawConfig c = platform::DefaultDirectDrawConfig();
  ASSERT_EQ(c.drivers.size(), 1u);
  EXPECT_FALSE(c.drivers[0].hasGuid);
  EXPECT_GE(c.drivers[0].videoMemoryFree, 4194304u);
  EXPECT_NE(c.drivers[0].hardware.dwCaps2 & DDCAPS2_CANRENDERWINDOWED, 0u);
  ASSERT_EQ(c.drivers[0].devices.size(), 1u);
  const platform::DirectDrawDeviceConfig& d = c.drivers[0].devices[0];
  EXPECT_EQ(d.guid, IID_IDirect3DHALDevice);
  const D3DDEVICEDESC& h = d.hardware;
  EXPECT_NE(h.dwFlags, 0u);
  // What both device filters ask.
  EXPECT_EQ(h.dwDeviceRenderBitDepth & (DDBD_16 | DDBD_32), DDBD_16 | DDBD_32);
  // Masking and then comparing with the same mask requires every bit of it. A test for non-zero
  // would be content with one of them.
  EXPECT_EQ(h.dpcTriCaps.dwSrcBlendCaps & 0x110, 0x110u);
  EXPECT_EQ(h.dpcTriCaps.dwDestBlendCaps & 0x25, 0x25u);
  EXPECT_EQ(h.dpcTriCaps.dwSrcBlendCaps & D3DPBLENDCAPS_ONE, D3DPBLENDCAPS_ONE);
  EXPECT_EQ(h.dwDevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX, D3DDEVCAPS_DRAWPRIMTLVERTEX);
  EXPECT_NE(h.dwFVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK, 0u);
  EXPECT_EQ(d.textureFormats[0].dwRGBAlphaBitMask, 0xFF000000u);
  EXPECT_EQ(d.textureFormats[0].dwRBitMask, 0xFF0000u);
  EXPECT_EQ(d.zbufferFormats[0].dwRGBBitCount, 24u);
  EXPECT_EQ(c.desktop.bits, 32u);
}

// ---- Drawing against references ------------------------------------------------------

// Flat triangles of the plain format, at several reciprocal depths and
// overlapping in depth, match the same triangles drawn by plain OpenGL
// (Mesa, its own context) with pixel centres on integer coordinates: the
// reference gets x + 0.5, y + 0.5.
TEST_F(DirectDrawTest, TrianglesMatchPlainOpenGl) {
  // Only z differs between the corners of a triangle; rhw and colour hold for all three. With one
  // colour per triangle, rhw must not change the picture.
  constexpr int kW = 64, kH = 48;
  struct Tri {
    float x[3], y[3], z[3], rhw;
    uint32_t color;
  };
  // The second triangle slopes in depth from 0.25 to 0.75 and so can pass through the first at
  // 0.5. The third runs from x = -5 to 70 and must be cut at both sides of the 64-pixel target.
  // The fourth, at 0.1, is the nearest.
  const Tri tris[] = {
      {{2.25f, 60.5f, 10.75f}, {3.5f, 9.25f, 44.0f}, {0.5f, 0.5f, 0.5f}, 1.0f, 0xFFC03010},
      {{30.0f, 50.0f, 8.5f}, {2.0f, 40.25f, 30.75f}, {0.25f, 0.75f, 0.40f}, 0.5f, 0xFF20E040},
      {{-5.0f, 70.0f, 33.5f}, {20.5f, 22.5f, 47.75f}, {0.3f, 0.3f, 0.3f}, 2.0f, 0xFF1060F0},
      {{40.5f, 63.0f, 52.25f}, {30.0f, 31.5f, 47.0f}, {0.1f, 0.1f, 0.1f}, 0.125f, 0xFFFFFFFF},
  };
  HWND window = DdTestWindow(kW, kH);
  Screen s;
  ASSERT_EQ(s.Open(window, kW, kH), 0);
  ASSERT_EQ(s.Clear(), 0);
  // The triangles do not all wind the same way, so culling has to be off.
  s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  s.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  s.device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  s.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  s.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  std::vector<PlainVertex> list;
  for (const Tri& t : tris)
    for (int i = 0; i < 3; ++i) list.push_back({t.x[i], t.y[i], t.z[i], t.rhw, t.color});
  ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX_PLAIN, list), D3D_OK);
  std::vector<uint32_t> ours = s.BackPixels();
  // The pixels are already copied, so the device and its context can go before the reference opens
  // its own.
  s.Close();
  DestroyWindow(window);

  std::string why;
  auto mesa = MesaReference::Open(kW, kH, &why);
  ASSERT_TRUE(mesa) << why;
  mesa->SetDepthRange(0.0f, 1.0f);
  mesa->Clear(0xFF000000, 1.0f);
  std::vector<MesaTriangle> reference;
  for (const Tri& t : tris) {
    MesaTriangle m{};
    // The reference takes no rhw, since the position is already divided.
    for (int i = 0; i < 3; ++i) m.v[i] = {t.x[i] + 0.5f, t.y[i] + 0.5f, t.z[i]};
    m.color = t.color;
    reference.push_back(m);
  }
  mesa->DrawTriangles(reference);
  std::vector<uint32_t> theirs = mesa->ReadColor();
  ASSERT_EQ(ours.size(), theirs.size());
  // Counts the pixels that are not black in the reference. More than 64 * 48 / 3 = 1024 are
  // required, so two empty pictures cannot pass as equal.
  int covered = 0, differing = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if ((theirs[i] & 0xFFFFFF) != 0) ++covered;
    // One step per channel is allowed for rounding. Every differing pixel is counted, but only the
    // first four are printed.
    if (!Near(ours[i], theirs[i] & 0xFFFFFF, 1)) {
      if (++differing < 5)
        ADD_FAILURE() << "pixel " << i % kW << ", " << i / kW << ": " << Hex(ours[i]) << " vs "
                      << Hex(theirs[i] & 0xFFFFFF);
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(covered, kW * kH / 3);
}

// A triangle clockwise on the screen is culled by D3DCULL_CW and drawn
// under D3DCULL_CCW and D3DCULL_NONE.
TEST_F(DirectDrawTest, CullModesFollowScreenWinding) {
  HWND window = DdTestWindow(16, 16);
  Screen s;
  ASSERT_EQ(s.Open(window, 16, 16), 0);
  s.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  s.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  // (0, 0) → (15, 0) → (0, 15): clockwise with y running down.
  const std::vector<PlainVertex> clockwise = {
      {0, 0, 0.5f, 1, 0xFFFFFFFF}, {15, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 15, 0.5f, 1, 0xFFFFFFFF}};
  // Swapping the last two corners turns the winding round while the triangle covers the same
  // pixels.
  const std::vector<PlainVertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
  const struct {
    uint32_t cull;
    bool clockwiseDrawn, counterDrawn;
  } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
  for (const auto& c : cases) {
    s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
    for (int which = 0; which < 2; ++which) {
      // Cleared before each draw, or a culled triangle would seem drawn because of the white pixel
      // left by the one before.
      ASSERT_EQ(s.Clear(), 0);
      ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX_PLAIN, which ? counter : clockwise),
                D3D_OK);
      // Pixel (2, 2) lies well inside the triangle, whose long side runs along x + y = 15, so the
      // rules for edges play no part.
      const bool drawn = s.BackPixels()[2 * 16 + 2] == 0xFFFFFF;
      EXPECT_EQ(drawn, which ? c.counterDrawn : c.clockwiseDrawn)
          << "cull " << c.cull << " winding " << which;
    }
  }
  s.Close();
  DestroyWindow(window);
}

// The tilted quad of ddraw_perspective_reference.py: texel (i, j) of the
// 16 x 16 texture is red 16i + 8, green 16j + 8, blue (7i + 3j) mod 16 x 16.
uint32_t PerspectiveTexel(uint32_t i, uint32_t j) {
  // Texel (1, 2) is red 24, green 40 and blue (7 + 6) mod 16 * 16 = 208, that is 0xFF1828D0.
  // Neighbouring texels differ by 16 in red or green, far more than the tolerance of 1, so
  // sampling the wrong one shows.
  return 0xFF000000u | (16 * i + 8) << 16 | (16 * j + 8) << 8 | ((7 * i + 3 * j) % 16) * 16;
}

// A tilted textured quad (its far edge at a quarter of the near edge's
// reciprocal depth) matches the reference of perspective-correct point
// sampling computed by tests/platform/ddraw_perspective_reference.py from
// the rule (u·rhw and rhw interpolated linearly on the screen, their ratio
// sampled): every pixel the reference decides (away from edges and texel
// borders) within 1 per channel; an affine mapping would miss most.
TEST_F(DirectDrawTest, TiltedQuadIsPerspectiveCorrect) {
  constexpr int kW = 64, kH = 64;
  // The data file is found from the path this source was compiled under, so the source tree must
  // still be there when the test runs.
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../data/platform/ddraw-perspective-quad.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::vector<std::string> expected;
  for (std::string token; in >> token;) expected.push_back(token);
  // One entry per pixel, row by row, 4096 in all. An entry is a hexadecimal colour, or "-" where
  // the reference does not decide.
  ASSERT_EQ(expected.size(), static_cast<size_t>(kW * kH));

  HWND window = DdTestWindow(kW, kH);
  Screen s;
  ASSERT_EQ(s.Open(window, kW, kH), 0);
  s.SetBackground(0, 0, 0);
  ASSERT_EQ(s.Clear(), 0);
  Texture t = MakeTexture(s, 16, 16, kArgb8888);
  ASSERT_TRUE(t.texture);
  ASSERT_EQ(FillLevel(t.surface, [](uint32_t x, uint32_t y) { return PerspectiveTexel(x, y); }), DD_OK);
  SelectTexture(s.device);
  // Point sampling without mip levels makes each pixel exactly one texel, so it can be compared
  // with a listed colour.
  s.device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  s.device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  s.device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
  ASSERT_EQ(s.device->SetTexture(0, t.texture), D3D_OK);
  // The same numbers as the script's.
  const std::vector<TexVertex> quad = {{20.0f, 6.0f, 0.8f, 0.25f, 0xFFFFFFFF, 0.0f, 0.0f},
                                       {44.0f, 6.0f, 0.8f, 0.25f, 0xFFFFFFFF, 1.0f, 0.0f},
                                       {2.0f, 58.0f, 0.2f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f},
                                       {62.0f, 58.0f, 0.2f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f}};
  // Halfway down the left edge v * rhw is (0 + 1) / 2 = 0.5 and rhw is (0.25 + 1) / 2 = 0.625, so
  // v is 0.8 and the texel row is 12. An affine mapping would give v = 0.5 and row 8.
  ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX_TEX1, quad), D3D_OK);
  std::vector<uint32_t> ours = s.BackPixels();
  // Taken off the device first, so that the release that follows drops the last reference.
  s.device->SetTexture(0, nullptr);
  t.Release();
  s.Close();
  DestroyWindow(window);

  int decided = 0, differing = 0;
  for (int i = 0; i < kW * kH; ++i) {
    if (expected[i] == "-") continue;
    ++decided;
    const uint32_t want = static_cast<uint32_t>(std::stoul(expected[i], nullptr, 16));
    if (!Near(ours[i], want, 1) && ++differing < 5)
      ADD_FAILURE() << "pixel " << i % kW << ", " << i / kW << ": " << Hex(ours[i]) << " vs " << Hex(want);
  }
  EXPECT_EQ(differing, 0);
  // Guards against a reference file that decides hardly any pixel, with which the comparison above
  // would prove little.
  EXPECT_GT(decided, 1200);
}

// ---- Colour keying ---------------------------------------------------------------------

// A texture with a source colour key, drawn with colour keying on, leaves
// the keyed texels' pixels (and their depth) as they were; every other
// texel draws, an alpha of 0 included. Off, every texel draws.
TEST_F(DirectDrawTest, ColourKeyingDropsKeyedTexels) {
  struct Case {
    const char* name;
    DDPIXELFORMAT format;
    uint32_t texel;  // in the format
    uint32_t low, high;
    bool keying;
    bool drawn;
    uint32_t colour;  // when drawn
  };
  // The range is checked for each channel: 0xFDFEFE has green and blue inside it but red one too
  // low, so it is drawn. Alpha takes no part: 0xFF000000 is keyed by black, and 0x00123456 is
  // drawn although its alpha is 0.
  const Case cases[] = {
      {"black keyed", kArgb8888, 0x00000000, 0, 0, true, false, 0},
      {"keying off", kArgb8888, 0x00000000, 0, 0, false, true, 0x000000},
      {"white in the range", kArgb8888, 0x00FFFFFF, 0xFEFEFE, 0xFFFFFF, true, false, 0},
      {"range low end", kArgb8888, 0x00FEFEFE, 0xFEFEFE, 0xFFFFFF, true, false, 0},
      {"one channel below", kArgb8888, 0x00FDFEFE, 0xFEFEFE, 0xFFFFFF, true, true, 0xFDFEFE},
      {"alpha 0 not keyed", kArgb8888, 0x00123456, 0, 0, true, true, 0x123456},
      {"alpha ignored by the key", kArgb8888, 0xFF000000, 0, 0, true, false, 0},
      {"565 black keyed", kRgb565, 0x0000, 0, 0, true, false, 0},
      {"565 red drawn", kRgb565, 0xF800, 0, 0, true, true, 0xFF0000},
  };
  HWND window = DdTestWindow(16, 16);
  Screen s;
  ASSERT_EQ(s.Open(window, 16, 16), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own texture, since the format and the key belong to the surface.
    Texture t = MakeTexture(s, 4, 4, c.format);
    ASSERT_TRUE(t.texture);
    ASSERT_EQ(FillLevel(t.surface, [&](uint32_t, uint32_t) { return c.texel; }), DD_OK);
    DDCOLORKEY key{c.low, c.high};
    ASSERT_EQ(t.surface->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // Blue is not the colour of any drawn case, so seeing it means that the quad left the pixel
    // alone.
    s.SetBackground(0, 0, 1.0f);  // blue
    ASSERT_EQ(s.Clear(), 0);
    SelectTexture(s.device);
    s.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    s.device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    s.device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, c.keying ? 1 : 0);
    s.device->SetTexture(0, t.texture);
    // The textured quad is at depth 0.2, nearer than the green one drawn later at 0.6.
    ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX_TEX1, Quad(0, 0, 16, 16, 0.2f)), D3D_OK);
    EXPECT_EQ(s.BackPixels()[8 * 16 + 8], c.drawn ? c.colour : 0x0000FFu);
    // A green quad behind: seen where the key left the depth untouched.
    s.device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0);
    // The second quad takes its colour from the vertices and has no texture, so keying plays no
    // part in it.
    s.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    s.device->SetTexture(0, nullptr);
    // A drawn texel left 0.2 in the z-buffer; 0.6 then fails LESSEQUAL and the colour stays. A
    // keyed texel left the cleared depth, so green passes. This tells a dropped pixel from one
    // that only kept its colour but still wrote depth.
    ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX_TEX1, Quad(0, 0, 16, 16, 0.6f, 0xFF00FF00)),
              D3D_OK);
    EXPECT_EQ(s.BackPixels()[8 * 16 + 8], c.drawn ? c.colour : 0x00FF00u);
    t.Release();
  }
  s.Close();
  DestroyWindow(window);
}

// A source-keyed blit leaves the destination where the source is keyed.
TEST_F(DirectDrawTest, KeyedBlitKeepsTheDestination) {
  HWND window = DdTestWindow(8, 8);
  Screen s;
  ASSERT_EQ(s.Open(window, 8, 8), 0);
  s.SetBackground(1.0f, 0, 0);
  ASSERT_EQ(s.Clear(), 0);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = 8;
  desc.dwHeight = 8;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface4* strip = nullptr;
  ASSERT_EQ(s.draw->CreateSurface(&desc, &strip, nullptr), DD_OK);
  // The left half is black, which is the key set below, and the right half is green.
  ASSERT_EQ(FillLevel(strip, [](uint32_t x, uint32_t) { return x < 4 ? 0x000000u : 0x00FF00u; }), DD_OK);
  DDCOLORKEY key{0, 0};
  ASSERT_EQ(strip->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  // DDBLT_KEYSRC uses the key stored on the source surface; without the flag the black half would
  // be copied too. Null rectangles stand for the whole surfaces, both 8 x 8.
  ASSERT_EQ(s.back->Blt(nullptr, strip, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
  std::vector<uint32_t> pixels = s.BackPixels();
  // Column 2 is keyed and keeps the red background; column 6 takes the strip's green.
  EXPECT_EQ(pixels[2], 0xFF0000u);
  EXPECT_EQ(pixels[6], 0x00FF00u);
  strip->Release();
  s.Close();
  DestroyWindow(window);
}

// ---- Textures -----------------------------------------------------------------------------

// Lock hands out the system copy in the texture's own format; Unlock
// uploads it; 16-bit formats draw their colours widened to 8 bits.
TEST_F(DirectDrawTest, TextureFormatsDrawTheirColours) {
  // In the mixed case 0x8410 holds red 16 of 31, green 32 of 63 and blue 16 of 31. Widened to 8
  // bits that is 132, 130 and 132, or 0x848284. The alpha of 0x80 in the first case has no effect,
  // as blending is not switched on.
  const struct {
    const char* name;
    DDPIXELFORMAT format;
    uint32_t texel;
    uint32_t colour;
  } cases[] = {
      {"A8R8G8B8", kArgb8888, 0x80336699, 0x336699},  {"R5G6B5 red", kRgb565, 0xF800, 0xFF0000},
      {"R5G6B5 green", kRgb565, 0x07E0, 0x00FF00},    {"R5G6B5 mixed", kRgb565, 0x8410, 0x848284},
      {"A1R5G5B5", kArgb1555, 0xFC00, 0xFF0000},      {"A4R4G4B4", kArgb4444, 0xF0F0, 0x00FF00},
      {"A4R4G4B4 grey", kArgb4444, 0xF888, 0x888888},
  };
  HWND window = DdTestWindow(8, 8);
  Screen s;
  ASSERT_EQ(s.Open(window, 8, 8), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Texture t = MakeTexture(s, 4, 4, c.format);
    ASSERT_TRUE(t.texture);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(t.surface->Lock(nullptr, &desc, DDLOCK_WAIT, 0), DD_OK);
    EXPECT_EQ(desc.dwWidth, 4u);
    // The rows are packed here: 4 texels take 8 bytes in a 16-bit format and 16 bytes in a 32-bit
    // one.
    EXPECT_EQ(desc.lPitch, static_cast<int32_t>(4 * c.format.dwRGBBitCount / 8));
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, c.format.dwRBitMask);
    // A second Lock is refused and leaves the first one in force: one Unlock then succeeds and the
    // next finds nothing locked.
    EXPECT_EQ(t.surface->Lock(nullptr, &desc, DDLOCK_WAIT, 0), DDERR_SURFACEBUSY);
    ASSERT_EQ(t.surface->Unlock(nullptr), DD_OK);
    EXPECT_EQ(t.surface->Unlock(nullptr), DDERR_NOTLOCKED);
    ASSERT_EQ(FillLevel(t.surface, [&](uint32_t, uint32_t) { return c.texel; }), DD_OK);
    ASSERT_EQ(s.Clear(), 0);
    SelectTexture(s.device);
    s.device->SetTexture(0, t.texture);
    ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX_TEX1, Quad(0, 0, 8, 8, 0.5f)), D3D_OK);
    EXPECT_TRUE(Near(s.BackPixels()[4 * 8 + 4], c.colour, 1)) << Hex(s.BackPixels()[4 * 8 + 4]);
    s.device->SetTexture(0, nullptr);
    t.Release();
  }
  s.Close();
  DestroyWindow(window);
}

// A complex mipmapped texture has its levels attached one below the other;
// each level's Unlock uploads that level, and minified drawing with a mip
// filter reads the level the size asks for.
TEST_F(DirectDrawTest, MipLevelsAreAttachedSurfaces) {
  HWND window = DdTestWindow(16, 16);
  Screen s;
  ASSERT_EQ(s.Open(window, 16, 16), 0);
  Texture t = MakeTexture(s, 8, 8, kArgb8888, true);
  ASSERT_TRUE(t.texture);
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  IDirectDrawSurface4* level = t.surface;
  // The loop releases the level it has finished with. The extra reference lets it treat the top
  // level like the others without using up the one held by t.
  level->AddRef();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(level) << i;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(level->Lock(nullptr, &desc, DDLOCK_WAIT, 0), DD_OK);
    // The widths are 8, 4, 2 and 1. The count includes the level itself and those below it, so it
    // falls from 4 to 1.
    EXPECT_EQ(desc.dwWidth, 8u >> i);
    EXPECT_EQ(desc.dwMipMapCount, 4u - i);
    level->Unlock(nullptr);
    ASSERT_EQ(FillLevel(level, [&](uint32_t, uint32_t) { return colours[i]; }), DD_OK);
    DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
    IDirectDrawSurface4* next = nullptr;
    const HRESULT hr = level->GetAttachedSurface(&caps, &next);
    // The 1 x 1 level has nothing below it: the call fails, next stays null and the loop ends
    // without a reference left over.
    EXPECT_EQ(hr, i < 3 ? DD_OK : DDERR_NOTFOUND);
    level->Release();
    level = next;
  }
  SelectTexture(s.device);
  s.device->SetTexture(0, t.texture);
  // Point filtering between levels picks a single one, so the pixel has that level's pure colour
  // and not a mixture.
  s.device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
  const struct {
    float size;
    uint32_t colour;
  } draws[] = {{8, 0xFF0000}, {4, 0x00FF00}, {2, 0x0000FF}, {1, 0xFFFFFF}};
  for (const auto& d : draws) {
    ASSERT_EQ(s.Clear(), 0);
    // A quad of 8 pixels shows 8 texels and reads level 0; one of 4 pixels skips every other texel
    // and reads level 1, and so on down to level 3. Moving it by half a pixel puts its edges
    // between pixel centres, so even the quad of size 1 covers pixel (0, 0).
    ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX_TEX1,
                   Quad(-0.5f, -0.5f, d.size - 0.5f, d.size - 0.5f, 0.5f)),
              D3D_OK);
    EXPECT_EQ(s.BackPixels()[0], d.colour) << "quad of " << d.size;
  }
  s.device->SetTexture(0, nullptr);
  t.Release();
  s.Close();
  DestroyWindow(window);
}

// ---- States -------------------------------------------------------------------------------

// Stage operations, blending and specular map to OpenGL's fixed function.
TEST_F(DirectDrawTest, StatesMapToFixedFunction) {
  struct Case {
    const char* name;
    uint32_t texel, diffuse, specular;
    uint32_t colorOp, arg1, arg2;
    bool blend, specularOn;
    uint32_t expected;
  };
  // Modulate gives 128 * 128 / 255 = 64, or 0x40; the doubled form reaches the same from 64 * 128
  // / 255 * 2. Blending with alpha 0x80 keeps 128 of the first colour and 127 of the other, hence
  // 0x80007F and 0x7F8000. Specular is added on top: 0x40 + 0x20 = 0x60.
  const Case cases[] = {
      {"modulate", 0xFF808080, 0xFF808080, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, false,
       0x404040},
      {"modulate 2x", 0xFF404040, 0xFF808080, 0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, false,
       false, 0x404040},
      {"select diffuse", 0xFFFF0000, 0xFF00FF00, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, false,
       false, 0x00FF00},
      {"blend by texture alpha", 0x80FF0000, 0xFF0000FF, 0, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, false, false, 0x80007F},
      {"source alpha over red", 0xFFFFFFFF, 0x8000FF00, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       true, false, 0x7F8000},
      {"specular added", 0xFFFFFFFF, 0xFF404040, 0xFF202020, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       false, true, 0x606060},
      {"specular off", 0xFFFFFFFF, 0xFF404040, 0xFF202020, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       false, false, 0x404040},
  };
  HWND window = DdTestWindow(8, 8);
  Screen s;
  ASSERT_EQ(s.Open(window, 8, 8), 0);
  Texture t = MakeTexture(s, 2, 2, kArgb8888);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(FillLevel(t.surface, [&](uint32_t, uint32_t) { return c.texel; }), DD_OK);
    // Red is the destination that the blended case mixes with; the other cases cover it
    // completely.
    s.SetBackground(1.0f, 0, 0);
    ASSERT_EQ(s.Clear(), 0);
    s.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    s.device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
    s.device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
    s.device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
    // The stage's alpha comes from the vertex and not from the texture, so the diffuse alpha of
    // 0x80 is what the blending factors see.
    s.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    s.device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    s.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, c.blend);
    s.device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    s.device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    s.device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, c.specularOn);
    s.device->SetTexture(0, t.texture);
    // Quad makes vertices without a specular colour, so its corners are copied into the larger
    // format.
    std::vector<SpecularVertex> quad;
    for (TexVertex v : Quad(0, 0, 8, 8, 0.5f, c.diffuse))
      quad.push_back({v.x, v.y, v.z, v.rhw, c.diffuse, c.specular, v.u, v.v});
    ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX_SPECULAR, quad), D3D_OK);
    EXPECT_TRUE(Near(s.BackPixels()[4 * 8 + 4], c.expected, 2)) << Hex(s.BackPixels()[4 * 8 + 4]);
  }
  s.device->SetTexture(0, nullptr);
  t.Release();
  s.Close();
  DestroyWindow(window);
}

// Two stages: the second modulates the first with its own coordinate set,
// in both two-set formats.
TEST_F(DirectDrawTest, SecondStageUsesItsCoordinateSet) {
  HWND window = DdTestWindow(8, 8);
  Screen s;
  ASSERT_EQ(s.Open(window, 8, 8), 0);
  // Each texture is two texels wide, so the u coordinate alone decides which colour a stage reads.
  Texture a = MakeTexture(s, 2, 1, kArgb8888), b = MakeTexture(s, 2, 1, kArgb8888);
  ASSERT_EQ(FillLevel(a.surface, [](uint32_t x, uint32_t) { return x ? 0xFFFF0000u : 0xFFFFFFFFu; }), DD_OK);
  ASSERT_EQ(FillLevel(b.surface, [](uint32_t x, uint32_t) { return x ? 0xFF808080u : 0xFF00FF00u; }), DD_OK);
  SelectTexture(s.device);
  s.device->SetTexture(0, a.texture);
  s.device->SetTexture(1, b.texture);
  s.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  s.device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // D3DTA_CURRENT is the result of the stage before, so stage 1 multiplies its texture with what
  // stage 0 selected.
  s.device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  s.device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  s.device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  // Without this index both stages would read set 0. The first draw would then be red times grey,
  // 0x800000, and not black.
  s.device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  // Set 0 reads texel 1 of a (red), set 1 texel 0 of b (green): black;
  // with the sets the other way round white × grey.
  const float u0 = 0.75f, u1 = 0.25f;
  std::vector<TwoSetVertex> plain;
  std::vector<DiffuseTwoSetVertex> coloured;
  for (TexVertex v : Quad(0, 0, 8, 8, 0.5f)) {
    // Red times green has no channel in common, which gives black. The coloured format gets the
    // sets swapped, so it reads white from a and grey from b, and the product is 0x808080. Each
    // format thus has its own expected answer.
    plain.push_back({v.x, v.y, v.z, 1, u0, 0.5f, u1, 0.5f});
    coloured.push_back({v.x, v.y, v.z, 1, 0xFFFFFFFF, u1, 0.5f, u0, 0.5f});
  }
  ASSERT_EQ(s.Clear(), 0);
  ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX_TEX2, plain), D3D_OK);
  EXPECT_EQ(s.BackPixels()[4 * 8 + 4], 0x000000u);
  ASSERT_EQ(s.Clear(), 0);
  ASSERT_EQ(Draw(s.device, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX_DIFFUSE_TEX2, coloured), D3D_OK);
  EXPECT_TRUE(Near(s.BackPixels()[4 * 8 + 4], 0x808080, 1)) << Hex(s.BackPixels()[4 * 8 + 4]);
  s.device->SetTexture(0, nullptr);
  s.device->SetTexture(1, nullptr);
  a.Release();
  b.Release();
  s.Close();
  DestroyWindow(window);
}

// Lines of the plain format draw in the line colour.
TEST_F(DirectDrawTest, LineListDraws) {
  HWND window = DdTestWindow(16, 16);
  Screen s;
  ASSERT_EQ(s.Open(window, 16, 16), 0);
  s.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  s.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  ASSERT_EQ(s.Clear(), 0);
  ASSERT_EQ(Draw(s.device, D3DPT_LINELIST, D3DFVF_TLVERTEX_PLAIN,
                 std::vector<PlainVertex>{{1, 5, 0.5f, 1, 0xFFFFFF00}, {14, 5, 0.5f, 1, 0xFFFFFF00}}),
            D3D_OK);
  std::vector<uint32_t> pixels = s.BackPixels();
  // The middle of the line is in row 5; the rows above and below stay black, so the line is one
  // pixel high.
  EXPECT_EQ(pixels[5 * 16 + 7], 0xFFFF00u);
  EXPECT_EQ(pixels[4 * 16 + 7], 0x000000u);
  EXPECT_EQ(pixels[6 * 16 + 7], 0x000000u);
  s.Close();
  DestroyWindow(window);
}

// ---- Switches ------------------------------------------------------------------------------

// Each call made to fail answers its value where the screen is opened, and
// leaves nothing alive once what was made is released.
TEST_F(DirectDrawTest, EveryCallCanBeMadeToFail) {
  // A made-up failure code. Finding exactly this value shows that Open passed on the forced
  // failure and not one of its own.
  const HRESULT kValue = static_cast<HRESULT>(0x8876ABCDu);
  // The calls stand in the order in which Open makes them. Three surfaces are created through the
  // same method, so caps tells which of them is to fail.
  const struct {
    const char* call;
    uint32_t caps;
  } cases[] = {
      {"DirectDrawCreate", 0},
      {"IDirectDraw::QueryInterface", 0},
      {"IDirectDraw4::SetCooperativeLevel", 0},
      {"QueryInterface(IDirect3D3)", 0},
      {"IDirectDraw4::CreateSurface", DDSCAPS_PRIMARYSURFACE},
      {"IDirectDraw4::CreateClipper", 0},
      {"IDirectDrawClipper::SetHWnd", 0},
      {"IDirectDrawSurface4::SetClipper", 0},
      {"IDirectDraw4::CreateSurface", DDSCAPS_3DDEVICE},
      {"IDirectDraw4::CreateSurface", DDSCAPS_ZBUFFER},
      {"IDirectDrawSurface4::AddAttachedSurface", 0},
      {"IDirect3D3::CreateDevice", 0},
      {"IDirect3D3::CreateViewport", 0},
      {"IDirect3DDevice3::AddViewport", 0},
      {"IDirect3DViewport3::SetViewport2", 0},
      {"IDirect3DDevice3::SetCurrentViewport", 0},
      {"IDirect3D3::CreateMaterial", 0},
  };
  HWND window = DdTestWindow(16, 16);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.caps));
    // Removes the failure of the previous case, which was given no count and would stop Open at
    // the earlier call.
    platform::ResetDirectDraw();
    platform::AddDirectDrawFailure({c.call, kValue, 0, -1, c.caps});
    Screen s;
    EXPECT_EQ(s.Open(window, 16, 16), kValue);
    // What was made before the failing call is released by the null checks in Close, and the count
    // of live objects must be back at 0.
    s.Close();
    EXPECT_EQ(platform::DirectXObjectsAlive(), 0);
  }
  // Skipped calls go through; a failure given a count is used up.
  platform::ResetDirectDraw();
  // Skip one call, then fail one: the primary surface is created and the back buffer is not. The
  // next Open succeeds because the failure is used up.
  platform::AddDirectDrawFailure({"IDirectDraw4::CreateSurface", DDERR_OUTOFVIDEOMEMORY, 1, 1, 0});
  Screen s;
  EXPECT_EQ(s.Open(window, 16, 16), DDERR_OUTOFVIDEOMEMORY);  // the second surface, the back buffer
  s.Close();
  EXPECT_EQ(s.Open(window, 16, 16), 0);
  // Clearing no rectangles is allowed and succeeds. The failure for Clear is added only after this
  // call, so that this call does not use it up.
  EXPECT_EQ(s.viewport->Clear(0, nullptr, D3DCLEAR_TARGET), D3D_OK);
  platform::AddDirectDrawFailure({"IDirect3DViewport3::Clear", DDERR_GENERIC, 0, 1, 0});
  EXPECT_EQ(s.Clear(), DDERR_GENERIC);
  EXPECT_EQ(s.Clear(), D3D_OK);
  s.Close();
  DestroyWindow(window);
}

// Lost surfaces answer DDERR_SURFACELOST until restored; GetDC answers
// "still drawing" as many times as asked.
TEST_F(DirectDrawTest, LostSurfacesAndStillDrawing) {
  HWND window = DdTestWindow(16, 16);
  Screen s;
  ASSERT_EQ(s.Open(window, 16, 16), 0);
  platform::SetDirectDrawSurfacesLost(true);
  EXPECT_EQ(s.Present(), DDERR_SURFACELOST);
  EXPECT_EQ(s.primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(s.back->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(s.Clear(), DDERR_SURFACELOST);
  EXPECT_EQ(s.device->BeginScene(), DDERR_SURFACELOST);
  // Every surface is restored by itself. Clear writes colour and depth, and Present reads the back
  // buffer and writes the primary, so all three must be back before both succeed.
  for (IDirectDrawSurface4* surface : {s.primary, s.back, s.zbuffer}) EXPECT_EQ(surface->Restore(), DD_OK);
  EXPECT_EQ(s.primary->IsLost(), DD_OK);
  EXPECT_EQ(s.Clear(), D3D_OK);
  EXPECT_EQ(s.Present(), DD_OK);
  platform::SetDirectDrawSurfacesLost(false);
  // Only the back buffer is lost this time. The present fails because its source is lost, although
  // the primary is not.
  platform::SetDirectDrawSurfaceLost(s.back);
  EXPECT_EQ(s.Present(), DDERR_SURFACELOST);
  EXPECT_EQ(s.primary->IsLost(), DD_OK);
  s.back->Restore();

  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = 16;
  desc.dwHeight = 4;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface4* strip = nullptr;
  ASSERT_EQ(s.draw->CreateSurface(&desc, &strip, nullptr), DD_OK);
  platform::SetDirectDrawStillDrawing(3);
  HDC dc = 0;
  // Each refused call uses up one of the three answers, so the fourth gets the device context.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(strip->GetDC(&dc), DDERR_WASSTILLDRAWING);
  ASSERT_EQ(strip->GetDC(&dc), DD_OK);
  HDC second = 0;
  // A surface gives out one device context at a time; the first has to be released before another
  // can be had.
  EXPECT_EQ(strip->GetDC(&second), DDERR_DCALREADYCREATED);
  EXPECT_EQ(strip->ReleaseDC(dc), DD_OK);
  strip->Release();
  s.Close();
  DestroyWindow(window);
}

// ---- Surfaces and presenting --------------------------------------------------------------

// A system-memory strip is DIB-section memory drawn through its device
// context; blitted into the back buffer's bottom rows it reaches the
// window with the frame; a blit takes a rectangle of the same size.
TEST_F(DirectDrawTest, SystemStripDrawsThroughGdiAndBlits) {
  HWND window = DdTestWindow(32, 24);
  Screen s;
  ASSERT_EQ(s.Open(window, 32, 24), 0);
  s.SetBackground(0, 0, 1.0f);
  ASSERT_EQ(s.Clear(), 0);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = 32;
  desc.dwHeight = 4;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface4* strip = nullptr;
  ASSERT_EQ(s.draw->CreateSurface(&desc, &strip, nullptr), DD_OK);
  HDC dc = 0;
  ASSERT_EQ(strip->GetDC(&dc), DD_OK);
  // A COLORREF has red in its lowest byte, while the surface has it in bits 16 to 23. This yellow
  // must arrive as 0xFFFF00, so the drawing has to convert it.
  HBRUSH brush = CreateSolidBrush(RGB(255, 255, 0));
  RECT all{0, 0, 32, 4};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // The device context is given back before the blit, since a surface cannot be blitted while its
  // context is out.
  ASSERT_EQ(strip->ReleaseDC(dc), DD_OK);
  // The first 10 columns into the bottom rows.
  RECT to{0, 20, 10, 24}, from{0, 0, 10, 4};
  ASSERT_EQ(s.back->Blt(&to, strip, &from, DDBLT_WAIT, nullptr), DD_OK);
  ASSERT_EQ(s.Present(), DD_OK);
  // Column 5 of row 22 lies in the strip. Column 12 is past the ten columns copied and row 18 is
  // above row 20, so both still show the blue background.
  EXPECT_EQ(WindowPixel(window, 5, 22), 0xFFFF00u);
  EXPECT_EQ(WindowPixel(window, 12, 22), 0x0000FFu);
  EXPECT_EQ(WindowPixel(window, 5, 18), 0x0000FFu);
  // The back buffer read into system memory (the accumulation's way).
  desc.dwHeight = 24;
  IDirectDrawSurface4* copy = nullptr;
  ASSERT_EQ(s.draw->CreateSurface(&desc, &copy, nullptr), DD_OK);
  // The same pixel (5, 22) is read back from a copy in system memory, at 22 rows of lPitch bytes
  // and 5 pixels of 4 bytes.
  ASSERT_EQ(copy->Blt(nullptr, s.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  DDSURFACEDESC2 locked{};
  locked.dwSize = sizeof locked;
  ASSERT_EQ(copy->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_READONLY, 0), DD_OK);
  uint32_t p;
  std::memcpy(&p, static_cast<uint8_t*>(locked.lpSurface) + 22 * locked.lPitch + 5 * 4, 4);
  EXPECT_EQ(p & 0xFFFFFF, 0xFFFF00u);
  copy->Unlock(nullptr);
  copy->Release();
  strip->Release();
  s.Close();
  DestroyWindow(window);
}

// A present to a rectangle of the window: only that part changes; a
// destination outside the window draws nothing.
TEST_F(DirectDrawTest, PresentGoesToTheClientRectangle) {
  HWND window = DdTestWindow(32, 24);
  // Away from the screen's corner, client and screen coordinates differ, so a present that mixed
  // them up would miss the pixels read below.
  SetWindowPos(window, 0, 100, 50, 32, 24, SWP_NOZORDER);
  Screen s;
  ASSERT_EQ(s.Open(window, 32, 24), 0);
  s.SetBackground(0, 1.0f, 0);
  ASSERT_EQ(s.Clear(), 0);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT part{origin.x + 4, origin.y + 4, origin.x + 8, origin.y + 8}, source{4, 4, 8, 8};
  ASSERT_EQ(s.primary->Blt(&part, s.back, &source, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(WindowPixel(window, 5, 5), 0x00FF00u);
  // The rectangle ends before column 8, so column 9 is untouched. It is black because nothing was
  // presented there.
  EXPECT_EQ(WindowPixel(window, 9, 5), 0x000000u);
  RECT outside{origin.x + 100, origin.y + 100, origin.x + 104, origin.y + 104};
  // Falling wholly outside the window is not an error: the clipper leaves nothing to draw and the
  // call succeeds.
  EXPECT_EQ(s.primary->Blt(&outside, s.back, &source, DDBLT_WAIT, nullptr), DD_OK);
  s.Close();
  DestroyWindow(window);
}

// Full screen: a display mode, a flipping primary
// whose attached back buffer Flip shows in the window.
TEST_F(DirectDrawTest, FullScreenFlipShowsTheBackBuffer) {
  HWND window = DdTestWindow(640, 480);
  HMODULE m = LoadLibraryA("ddraw");
  auto create = reinterpret_cast<DirectDrawCreateProc>(GetProcAddress(m, "DirectDrawCreate"));
  IDirectDraw* first = nullptr;
  ASSERT_EQ(create(nullptr, &first, nullptr), DD_OK);
  IDirectDraw4* draw = nullptr;
  ASSERT_EQ(first->QueryInterface(&IID_IDirectDraw4, reinterpret_cast<void**>(&draw)), DD_OK);
  first->Release();
  // The engine keeps the normal level in full screen too.
  ASSERT_EQ(draw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  // A mode that is not in the configured list is refused, and the valid one can still be set
  // afterwards.
  EXPECT_EQ(draw->SetDisplayMode(640, 400, 16, 0, 0), DDERR_INVALIDMODE);
  ASSERT_EQ(draw->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  EXPECT_EQ(platform::DirectDrawCurrentMode().bits, 16u);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  // A complex flipping surface brings its back buffer along. The test fetches it with
  // GetAttachedSurface and does not create it.
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  IDirectDrawSurface4* primary = nullptr;
  ASSERT_EQ(draw->CreateSurface(&desc, &primary, nullptr), DD_OK);
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  IDirectDrawSurface4* back = nullptr;
  ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // The fill colour is given as 0x00RRGGBB although the mode is 16 bits deep, and the window shows
  // it unchanged.
  fx.dwFillColor = 0x00FF00FF;
  ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(WindowPixel(window, 320, 240), 0xFF00FFu);
  // Only the primary surface can flip its chain; the back buffer refuses.
  EXPECT_EQ(back->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
  back->Release();
  primary->Release();
  // The last release of DirectDraw also ends the display mode it had set, as the next check shows.
  EXPECT_EQ(draw->Release(), 0u);
  EXPECT_EQ(platform::DirectDrawCurrentMode().bits, 32u);  // the desktop's again
  FreeLibrary(m);
  DestroyWindow(window);
}

// ---- Trace and release ---------------------------------------------------------------------

// Every call goes into the trace with its arguments and the names of
// states and flags.
TEST_F(DirectDrawTest, TraceNamesCallsAndStates) {
  HWND window = DdTestWindow(16, 16);
  // Started before Open, so that DirectDrawCreate is the first call recorded.
  platform::DirectDrawTraceStart();
  Screen s;
  ASSERT_EQ(s.Open(window, 16, 16), 0);
  s.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  s.device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFFFFFFFF);
  s.device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
  // Taken before Close, so the releases are not among the calls looked at.
  std::vector<platform::DirectDrawCall> calls = platform::DirectDrawTraceTake();
  s.Close();
  platform::DirectDrawTraceStop();
  std::vector<std::string> texts;
  for (const auto& c : calls) texts.push_back(c.text);
  auto has = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(has("IDirect3DDevice3::SetRenderState(D3DRENDERSTATE_ZENABLE, 1)"));
  EXPECT_TRUE(has("IDirect3DDevice3::SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFFFFFFFF)"));
  // The stage state is written by name but its value as a number: D3DTFP_LINEAR appears as 3.
  EXPECT_TRUE(has("IDirect3DDevice3::SetTextureStageState(0, D3DTSS_MIPFILTER, 3)"));
  // The primary surface is described without a size, hence 0 x 0. The result of the call closes
  // the text.
  EXPECT_TRUE(has("IDirectDraw4::CreateSurface(PRIMARYSURFACE, 0 x 0) = 0x0"));
  bool cooperative = false;
  for (const auto& c : calls)
    if (c.name == "IDirectDraw4::SetCooperativeLevel") {
      cooperative = true;
      // Arguments are kept as numbers of type double, the window handle included.
      EXPECT_EQ(c.args, (std::vector<double>{static_cast<double>(window), DDSCL_NORMAL}));
      EXPECT_NE(c.text.find("DDSCL_NORMAL"), std::string::npos);
    }
  EXPECT_TRUE(cooperative);
  EXPECT_EQ(calls.front().name, "DirectDrawCreate");
  DestroyWindow(window);
}

// Released in the engine's order nothing is left; a reference held
// elsewhere keeps DirectDraw or the device alive, and their last Release
// says so.
TEST_F(DirectDrawTest, ReleaseLeavesNothingAlive) {
  HWND window = DdTestWindow(16, 16);
  Screen s;
  ASSERT_EQ(s.Open(window, 16, 16), 0);
  Texture t = MakeTexture(s, 8, 8, kArgb8888, true);
  s.device->SetTexture(0, t.texture);
  t.Release();  // the device holds it
  // The test has dropped its own references, so it is the device's reference that keeps the
  // texture alive.
  EXPECT_GT(platform::DirectXObjectsAlive(platform::DirectXKind::kTexture), 0);
  const uint32_t deviceHandle = platform::DirectXHandleOf(s.device);
  EXPECT_EQ(platform::DirectXObjectAs<IDirect3DDevice3>(deviceHandle, platform::DirectXKind::kDevice),
            s.device);
  // A handle is looked up together with its kind: the device's handle asked for as a surface finds
  // nothing.
  EXPECT_EQ(platform::DirectXObjectOf(deviceHandle, platform::DirectXKind::kSurface), nullptr);
  // Copied because Close resets the members of the screen, and these two are still needed after
  // it.
  IDirect3DDevice3* device = s.device;
  IDirectDraw4* draw = s.draw;
  device->AddRef();
  draw->AddRef();
  // Starts at 9, which is neither expected count, so the checks below show that Close really
  // filled both in.
  uint32_t drawLeft = 9, deviceLeft = 9;
  s.Close(&drawLeft, &deviceLeft);
  EXPECT_EQ(drawLeft, 1u);
  EXPECT_EQ(deviceLeft, 1u);
  EXPECT_GT(platform::DirectXObjectsAlive(), 0);
  // The last release of the device also lets go of the texture it held; after DirectDraw itself
  // nothing may be left.
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(draw->Release(), 0u);
  EXPECT_EQ(platform::DirectXObjectsAlive(), 0);
  // The handle of a destroyed object finds nothing, so an old number cannot lead to a dangling
  // pointer.
  EXPECT_EQ(platform::DirectXObjectOf(deviceHandle, platform::DirectXKind::kDevice), nullptr);
  DestroyWindow(window);
}

}  // namespace
