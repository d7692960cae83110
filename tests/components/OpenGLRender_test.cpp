// The OpenGL device of `openglrender` on Mesa: set-up on a window, the
// extension check, the overlay strip, refined frames, the WGL failures and
// release. Every expectation about extensions is taken from what the
// context reports, so the tests pass as well when CI hides both extensions
// and withholds the unit entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/ComponentEntry.h"
#include "components/openglrender/ExtensionCheck.h"
#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/render/rnPort.h"
#include "core/scene/geometry/Geometry.h"
#include "platform/Paths.h"
#include "platform/win/Gdi.h"
#include "platform/win/Gl.h"
#include "platform/win/Input.h"
#include "platform/win/Library.h"
#include "platform/win/Sync.h"
#include "platform/win/User.h"
#include "platform/win/Wgl.h"
#include "support/EngineProbes.h"
#include "support/TestHost.h"
#include "support/TestOsWindow.h"
#include "support/TestView.h"
#include "support/TestWinSvc.h"

namespace fs = std::filesystem;

namespace {

LRESULT GlTestWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// The caller owns the window. TearDown destroys whichever one hwnd_ still holds, so a test that
// makes several windows has to destroy each one itself and set hwnd_ back to 0.
HWND GlTestWindow(int32_t width, int32_t height) {
  WNDCLASSA c{};
  c.lpfnWndProc = GlTestWindowProc;
  c.lpszClassName = "gltestwindow";
  RegisterClassA(&c);  // once per process; later calls fail harmlessly
  return CreateWindowExA(0, "gltestwindow", "", 0, 0, 0, width, height, 0, 0, 0, nullptr);
}

// A window pixel as 0x00RRGGBB.
UINT32 WindowPixel(const platform::WindowPixelsView& v, INT32 x, INT32 y) {
  UINT32 p = 0;
  // Rows are rowBytes apart, which need not equal 4 * width, and memcpy reads the pixel without
  // relying on the alignment of bits. x and y must lie inside the view, as nothing checks them
  // here.
  std::memcpy(&p, v.bits + static_cast<size_t>(y) * v.rowBytes + 4 * x, 4);
  return p & 0xFFFFFF;
}

// With KEMRA_TEST_PICTURES naming a folder, the window's pixels go there
// as a PPM picture to look at.
void WritePicture(const platform::WindowPixelsView& v, const char* name) {
  const char* folder = std::getenv("KEMRA_TEST_PICTURES");
  if (!folder || !*folder) return;
  std::ofstream out(fs::path(folder) / name, std::ios::binary);
  // A P6 picture is this short text header followed by raw RGB bytes, top row first, hence the
  // binary mode of the stream.
  out << "P6\n" << v.width << " " << v.height << "\n255\n";
  for (INT32 y = 0; y < v.height; ++y)
    for (INT32 x = 0; x < v.width; ++x) {
      const UINT32 p = WindowPixel(v, x, y);
      // Each cast keeps the low byte of the shifted value, so 0x0AC81E is written as 0A, C8, 1E.
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
}

// Compares red, green and blue one by one and ignores the top byte. With tolerance 1, 0x203040 and
// 0x213040 are near, while 0x203040 and 0x203240 are not, since green differs by 2.
bool Near(UINT32 a, UINT32 b, INT32 tolerance) {
  for (INT32 shift = 0; shift < 24; shift += 8) {
    // Both channels become signed before the subtraction; as unsigned values a small negative
    // difference would wrap to a huge one.
    const INT32 d = static_cast<INT32>((a >> shift) & 0xFF) - static_cast<INT32>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// The names of an extension string.
std::vector<std::string> Names(const char* extensions) {
  std::vector<std::string> names;
  // glGetString returns null on an error, for example without a current context; that counts as an
  // empty list here.
  std::istringstream in(extensions ? extensions : "");
  std::string name;
  while (in >> name) names.push_back(name);
  return names;
}

bool Listed(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A flat rectangle in the device's overlay projection (pixels, y from the
// bottom), drawn straight through OpenGL as a world would.
void FillQuad(float x0, float y0, float x1, float y1, UINT32 rgb) {
  // With texturing off, the colour reaches the frame as given instead of being combined with
  // whatever texture is bound.
  glDisable(GL_TEXTURE_2D);
  glColor4ub(static_cast<GLubyte>(rgb >> 16), static_cast<GLubyte>(rgb >> 8), static_cast<GLubyte>(rgb), 255);
  glBegin(GL_QUADS);
  // Coordinates are pixel edges rather than centres: x from 0 to 12 covers the columns 0 to 11.
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

// Shared ground for the device tests. SetUp builds a host with its services and loads the
// component library; a test then calls MakeDevice, Init, its drawing and Display, reads Pixels,
// and ends with ReleaseAndCheck, which compares against the counts taken before the device
// existed.
class OpenGLRender : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!platform::WglAvailable(&why)) GTEST_SKIP() << "no OpenGL here: " << why;
    // The fixture's address in the folder name keeps it apart from the folder of another fixture
    // alive at the same time in this process. The path stays in a member because TearDown deletes
    // the folder.
    locks_ = fs::temp_directory_path() /
             ("kemra-glcomp-locks-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    platform::SetLockFolder(locks_.c_str());
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    void* win = nullptr;
    ASSERT_EQ(CreateTestWinSvc(host_, &win), 0);
    host_->SetService(spSvcOSWIN, win);
    void* support = nullptr;
    ASSERT_EQ(CreateOsSupSvc(host_, &support), 0);
    host_->SetService(spSvcOSSUP, support);
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mm_ = host_->GetMmSys();
    module_ = LoadLibraryA(
        platform::EnginePath((fs::path(KEMRA_COMPONENTS_FOLDER) / "openglrender.dll").c_str()).c_str());
    ASSERT_NE(module_, 0u);
    // The device is created through the library's exported function, so the tests take the same
    // way in as a program that loads the component.
    create_ = reinterpret_cast<KemraCreateComponentFunc>(GetProcAddress(module_, "KemraCreateComponent"));
    ASSERT_NE(create_, nullptr);
    pool_ = host_->pool;
    // The world the device renders: a geometry block whose wire colour is set.
    world_ = static_cast<Geometry*>(pool_->vtbl->Alloc(pool_, sizeof(Geometry), 0));
    // The block comes straight from the pool and no constructor runs, so it is zeroed by hand. The
    // wire colour set next is what the refined frames test later looks for in outlineColor.
    std::memset(static_cast<void*>(world_), 0, sizeof(Geometry));
    world_->wireColor = ctColor{1, 2, 3, 4};
    // Taken before any window or device exists, so a later comparison is only fair once the test's
    // window is gone too.
    gdiBefore_ = platform::GdiLiveObjects();
    platform::WglClearFailures();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp has skipped; a null host_ then means that nothing
    // was set up.
    if (!host_) return;
    // A failed ASSERT leaves a test early, perhaps with recording on or a failure still armed, and
    // either would carry over into the next test.
    platform::GlRecordStop();
    platform::WglClearFailures();
    // The order matters: the view and the window wrapper were built on the host and its pool, and
    // the world is a block of that pool, so all of them go before the host is released.
    view_.reset();
    window_.reset();
    if (hwnd_) DestroyWindow(hwnd_);
    if (world_) pool_->vtbl->ReleaseBlock(pool_, world_);
    if (module_) FreeLibrary(module_);
    host_->vtbl->Release(host_);
    platform::SetLockFolder(nullptr);
    std::error_code ignored;
    fs::remove_all(locks_, ignored);
  }

  // A window of the size, the host's view on it, and a new device.
  rnRender* MakeDevice(INT32 width, INT32 height) {
    width_ = width;
    height_ = height;
    hwnd_ = GlTestWindow(width, height);
    EXPECT_NE(hwnd_, 0u);
    // The wrapper is given the native handle by hand, and the view is then pointed at the wrapper.
    window_ = std::make_unique<TestOsWindow>(pool_, nullptr);
    window_->window()->window = hwnd_;
    view_ = std::make_unique<TestView>(host_, pool_);
    view_->view()->SetWindow(window_->window());
    // Counted after the window and the view are built and just before the device is created, so a
    // difference in ReleaseAndCheck comes from the device and not from the test's own helpers.
    blocksBefore_ = LiveBlockCount(mm_);
    void* slot = nullptr;
    EXPECT_EQ(create_(host_, &slot), 0);
    return static_cast<rnRender*>(slot);
  }
  UINT32 Init(rnRender* device, INT32 globalAA = 0) {
    const INT32 bounds[4] = {0, 0, width_, height_};
    // Reset on each call, so that bpp and hardware, read by a test afterwards, can only come from
    // this InitRender. The structure is a member for the same reason: the test can look at it
    // after the call.
    mode_ = rnScreenMode{};
    mode_.structSize = sizeof mode_;
    mode_.size[0] = width_;
    mode_.size[1] = height_;
    mode_.win = hwnd_;
    mode_.globalAA = globalAA;
    return device->Ops()->InitRender(device, bounds, &mode_);
  }
  platform::WindowPixelsView Pixels() const {
    platform::WindowPixelsView v{};
    EXPECT_TRUE(platform::WindowPixels(hwnd_, &v));
    return v;
  }
  static void SetBack(rnRender* device, UINT32 rgb) {
    // 0x0AC81E becomes red 10, green 200, blue 30; the fourth field stays 0.
    const ctColor c{static_cast<UINT8>(rgb >> 16), static_cast<UINT8>(rgb >> 8), static_cast<UINT8>(rgb), 0};
    device->Ops()->SetBackColor(device, &c);
  }
  void Display(rnRender* device) {
    const INT32 bounds[4] = {0, 0, width_, height_};
    device->Ops()->DisplayRender(device, nullptr, bounds, TRUE, TRUE);
  }
  // The device goes and leaves nothing: no block, context or GDI object.
  void ReleaseAndCheck(rnRender* device) {
    // A result of 0 means this was the last reference, so the counts below are read after the
    // device is really gone.
    EXPECT_EQ(device->vtbl->Release(device), 0u);
    EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_);
    EXPECT_EQ(platform::WglLiveContexts(), 0u);
    EXPECT_EQ(wglGetCurrentContext(), 0u);
  }

  spInstance* host_ = nullptr;
  mmSys* mm_ = nullptr;
  Pool* pool_ = nullptr;
  HMODULE module_ = 0;
  KemraCreateComponentFunc create_ = nullptr;
  Geometry* world_ = nullptr;
  INT32 blocksBefore_ = 0;
  uint32_t gdiBefore_ = 0;
  fs::path locks_;
  HWND hwnd_ = 0;
  INT32 width_ = 0, height_ = 0;
  rnScreenMode mode_{};
  std::unique_ptr<TestOsWindow> window_;
  std::unique_ptr<TestView> view_;
};

// --- Set-up -------------------------------------------------------------------

TEST_F(OpenGLRender, InitRenderOnAWindowClearsToTheBackColour) {
  rnRender* device = MakeDevice(48, 32);
  ASSERT_NE(device, nullptr);
  auto* gl = OpenGLRenderDevice::Of(device);
  // Pins the size and tag of the device's pool block; a change to the layout of the class shows up
  // here first.
  EXPECT_EQ(BlockHeader(gl)->size, 70120u);
  EXPECT_EQ(BlockHeader(gl)->tag, 89u);
  ASSERT_EQ(Init(device), 0u);
  EXPECT_EQ(mode_.bpp, 4);
  EXPECT_EQ(mode_.hardware, 1);

  // A format with depth, the context current on the window's device context.
  const int32_t format = GetPixelFormat(gl->dc);
  ASSERT_NE(format, 0);
  PIXELFORMATDESCRIPTOR pfd{};
  EXPECT_GT(DescribePixelFormat(gl->dc, format, sizeof pfd, &pfd), 0);
  EXPECT_GE(pfd.cDepthBits, 24);
  // 0x25 combines PFD_DOUBLEBUFFER (0x01), PFD_DRAW_TO_WINDOW (0x04) and PFD_SUPPORT_OPENGL
  // (0x20); all three must be set.
  EXPECT_EQ(pfd.dwFlags & 0x25u, 0x25u);
  EXPECT_EQ(wglGetCurrentContext(), gl->context);
  GLint depthBits = 0;
  // Asks the context as well, since the descriptor only tells what the chosen format promises.
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_GE(depthBits, 24);
  EXPECT_EQ(gl->clientRect.right, 48);
  EXPECT_EQ(gl->clientRect.bottom, 32);

  // The extensions as the context lists them (hidden names are not listed).
  const std::vector<std::string> names = Names(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
  // Both entry points are needed. A context that lists the combine extension but lacks either of
  // them must leave envCombine off, which the second expectation below checks.
  const bool units = wglGetProcAddress("glActiveTextureARB") && wglGetProcAddress("glClientActiveTextureARB");
  EXPECT_EQ(gl->anisotropic != 0, Listed(names, "GL_EXT_texture_filter_anisotropic"));
  EXPECT_EQ(gl->envCombine != 0, Listed(names, "GL_EXT_texture_env_combine") && units);
  if (gl->anisotropic) {
    EXPECT_GE(gl->maxAnisotropy, 2.0f);
  }
  // Names 0 and 1 are the first two of the 256 generated; GL reserves 0.
  EXPECT_NE(gl->TextureName(0), 0u);
  EXPECT_NE(gl->TextureName(1), gl->TextureName(0));

  // A cleared frame reaches the window in the back colour, the view's top
  // row at the window's top.
  SetBack(device, 0x0AC81E);
  device->Ops()->ClearDisplay(device);
  FillQuad(0, 31, 48, 32, 0xFF0000);  // the top row in the overlay projection
  Display(device);
  const platform::WindowPixelsView v = Pixels();
  EXPECT_EQ(WindowPixel(v, 0, 0), 0xFF0000u);
  EXPECT_EQ(WindowPixel(v, 47, 0), 0xFF0000u);
  // Starts at row 1 because row 0 is red. The steps visit rows 1, 6, up to 31 and columns 0, 7, up
  // to 42, so the bottom row is among the samples.
  for (INT32 y = 1; y < 32; y += 5)
    for (INT32 x = 0; x < 48; x += 7) EXPECT_EQ(WindowPixel(v, x, y), 0x0AC81Eu) << x << "," << y;
  ReleaseAndCheck(device);
}

// Checks the string search alone and needs no context, so it is a plain TEST that runs even where
// OpenGL is absent. A simple substring search would wrongly accept the longer names, the prefix
// and the name with a blank.
TEST(OpenGLExtensionCheck, WholeNamesOnly) {
  const char* list = "GL_EXT_texture_env_combine GL_ARB_multitexture GL_EXT_texture_filter_anisotropic";
  struct Case {
    const char* extensions;
    const char* name;
    bool listed;
  };
  // clang-format off
  const Case cases[] = {
      {list, "GL_EXT_texture_env_combine", true},          // at the start
      {list, "GL_ARB_multitexture", true},                 // in the middle
      {list, "GL_EXT_texture_filter_anisotropic", true},   // at the end
      {"GL_EXT_texture_env_combine4 GL_ARB_multitexture", "GL_EXT_texture_env_combine", false},  // a longer name only
      {"GL_ARB_multitexture GL_EXT_texture_env_combine_plus", "GL_EXT_texture_env_combine", false},
      {"XGL_EXT_texture_env_combine", "GL_EXT_texture_env_combine", false},  // a name ending in it
      {list, "", false},                                   // empty
      {list, "GL_ARB_multitexture GL_EXT_texture_env_combine", false},  // with a blank
      {list, "GL_EXT_texture", false},                     // a prefix
      {"", "GL_ARB_multitexture", false},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(GlExtensionListed(c.extensions, c.name), c.listed) << c.extensions << " / " << c.name;
}

// --- The overlay strip --------------------------------------------------------

TEST_F(OpenGLRender, ProgressStripOfAWideViewIs106PixelsOfA128Texture) {
  rnRender* device = MakeDevice(640, 40);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(Init(device), 0u);
  auto* gl = OpenGLRenderDevice::Of(device);
  // With this flag only the left 106 columns of the strip go to the window, though the strip port
  // itself stays 640 pixels wide.
  device->Ops()->SetRenderFlag(device, rlFlags_ONLY_PROGRESS, TRUE);
  SetBack(device, 0x203040);
  device->Ops()->ClearDisplay(device);

  osDevice* oldPort = nullptr;
  osDevice* oldDevice = nullptr;
  // The two old values come back through the pointers and have to be handed to the matching
  // ExitDevice.
  osDevice* drawing = device->Ops()->EnterDevice(device, &oldPort, &oldDevice);
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(oldPort, drawing);
  EXPECT_EQ(oldDevice, drawing);
  // Text into the strip through its device context: white on a red band.
  rnPort* strip = gl->stripPort;
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->bounds[2], 640);
  EXPECT_EQ(strip->bounds[3], 16);
  HDC dc = strip->holder->dc;
  const RECT band{0, 0, 640, 16};
  HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
  FillRect(dc, &band, red);
  DeleteObject(red);
  SetTextColor(dc, RGB(255, 255, 255));
  // A transparent background leaves the red band visible between the letters, so the comparison
  // covers both colours.
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 3, 1, "Kemra 42%", 9);
  // The strip is copied before ExitDevice, row by row because of rowBytes, so the expected pixels
  // do not depend on what ExitDevice does to the port.
  std::vector<UINT32> strip0(16 * 640);
  for (INT32 y = 0; y < 16; ++y)
    std::memcpy(&strip0[static_cast<size_t>(y) * 640],
                strip->pixels.get() + static_cast<size_t>(y) * strip->rowBytes, 640 * 4);

  // Recording spans ExitDevice alone, so the calls examined below are those that put the strip on
  // the frame.
  platform::GlRecordStart();
  device->Ops()->ExitDevice(device, oldPort, oldDevice);
  const std::vector<platform::GlCall> calls = platform::GlRecordTake();
  platform::GlRecordStop();
  // The texture: name 1, 128 x 16; the quad 106 pixels wide at the bottom.
  bool uploaded = false;
  float widest = 0.0f;
  for (const platform::GlCall& c : calls) {
    if (c.name == "glTexImage2D") {
      uploaded = true;
      // Arguments count from 0 in the order of the OpenGL call: 3 and 4 are the width and height
      // of glTexImage2D, and 1 is the name in glBindTexture. 128 is the smallest power of two that
      // holds 106 columns.
      EXPECT_EQ(c.args[3], 128.0);
      EXPECT_EQ(c.args[4], 16.0);
    }
    if (c.name == "glBindTexture") {
      EXPECT_EQ(c.args[1], static_cast<double>(gl->TextureName(1)));
    }
    if (c.name == "glVertex2f") widest = std::max(widest, static_cast<float>(c.args[0]));
  }
  EXPECT_TRUE(uploaded);
  EXPECT_EQ(widest, 106.0f);
  Display(device);

  // Upright in the window's bottom rows, within 1 per channel, as the
  // other devices show the overlays; the rest of the rows is the background.
  const platform::WindowPixelsView v = Pixels();
  WritePicture(v, "opengl-progress-strip.ppm");
  INT32 white = 0;
  for (INT32 y = 0; y < 16; ++y)
    for (INT32 x = 0; x < 106; ++x) {
      const UINT32 expected = strip0[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF;
      // The strip fills the last 16 of 40 rows: its row 0 is window row 24 and its row 15 is
      // window row 39.
      const UINT32 shown = WindowPixel(v, x, 40 - 16 + y);
      EXPECT_TRUE(Near(shown, expected, 1)) << x << "," << y << " " << std::hex << shown << " " << expected;
      // Counts pure white in the source strip, which proves that text was drawn there; without it,
      // a plain red band would pass the comparison too.
      white += expected == 0xFFFFFF;
    }
  EXPECT_GT(white, 20);  // the text is there
  // The first column past the quad. The next checks take the far corner, row 23 just above the
  // strip, and the top of the window.
  EXPECT_EQ(WindowPixel(v, 106, 40 - 16 + 5), 0x203040u);
  EXPECT_EQ(WindowPixel(v, 639, 39), 0x203040u);
  EXPECT_EQ(WindowPixel(v, 10, 40 - 17), 0x203040u);
  EXPECT_EQ(WindowPixel(v, 10, 0), 0x203040u);

  // A full-width strip later grows the texture rather than overrunning it.
  device->Ops()->SetRenderFlag(device, rlFlags_ONLY_PROGRESS, FALSE);
  device->Ops()->EnterDevice(device, &oldPort, &oldDevice);
  platform::GlRecordStart();
  device->Ops()->ExitDevice(device, oldPort, oldDevice);
  bool grown = false;
  for (const platform::GlCall& c : platform::GlRecordTake())
    if (c.name == "glTexImage2D") grown = c.args[3] == 1024.0;
  platform::GlRecordStop();
  EXPECT_TRUE(grown);
  // OpenGL keeps an error until it is read, so this can also catch one raised earlier in the test.
  // It must come before the release, while the context is still current.
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  ReleaseAndCheck(device);
}

// --- Refined frames -----------------------------------------------------------

// The offsets and weights of the passes as typed from the table of the
// anti-aliasing passes.
struct PassEntry {
  // The weight is the share by which the accumulated picture moves towards this pass, not the
  // pass's share of the final picture.
  float x, y, weight;
};
// Multiplied out, the passes end up with 2, 3, 2, 3, 7, 3, 2, 3 and 2 parts of 27: corners 2,
// edges 3, centre 7. The last weight is 2/27, the one before it 3/25, and so on backwards.
const PassEntry kHighPasses[9] = {
    {-0.5625f, -0.5625f, 1.0f},       {0.0f, -0.5625f, 0.6f},   {0.5625f, -0.5625f, 0.2857143f},
    {-0.5625f, 0.0f, 0.3f},           {0.0f, 0.0f, 0.4117647f}, {0.5625f, 0.0f, 0.15f},
    {-0.5625f, 0.5625f, 0.09090909f}, {0.0f, 0.5625f, 0.12f},   {0.5625f, 0.5625f, 0.074074075f}};
// Multiplied out, the four outer passes have 5 parts of 27 each and the centre 7. The first four
// weights, 1, 1/2, 1/3 and 1/4, form a plain running average.
const PassEntry kMediumPasses[5] = {{-0.29165f, -0.5833f, 1.0f},
                                    {0.5833f, -0.29165f, 0.5f},
                                    {0.29165f, 0.5833f, 0.33333334f},
                                    {-0.5833f, 0.29165f, 0.25f},
                                    {0.0f, 0.0f, 0.25925925f}};

// The colour of the left half in pass i.
UINT32 PassColour(INT32 i) {
  // Pass 0 is (30, 250, 7) and pass 8 is (230, 90, 111), so each channel fits a byte for up to
  // nine passes. Red and blue rise while green falls, which makes the blend round in both
  // directions.
  return static_cast<UINT32>((30 + 25 * i) << 16 | (250 - 20 * i) << 8 | (7 + 13 * i));
}

// acc + floor((pass - acc) x trunc(w x 255) / 256), per channel.
UINT32 Blend(UINT32 acc, UINT32 pass, float w) {
  const INT32 c = static_cast<INT32>(w * 255.0f);
  UINT32 out = 0;
  for (INT32 shift = 0; shift < 24; shift += 8) {
    const INT32 a = (acc >> shift) & 0xFF, p = (pass >> shift) & 0xFF;
    INT32 d = (p - a) * c;
    // Integer division in C++ rounds towards zero, so negative values are turned round to get a
    // floor. Green from 250 to 230 at weight 0.5: -20 * 127 = -2540, and -(2795 / 256) = -10 gives
    // 240; plain division would give -9 and 241.
    d = d >= 0 ? d / 256 : -((-d + 255) / 256);
    out |= static_cast<UINT32>(a + d) << shift;
  }
  return out;
}

TEST_F(OpenGLRender, RefinedFramesBlendTheirPasses) {
  struct Case {
    INT32 globalAA;
    INT32 passes;
    INT32 interruptAfter;  // the pass after which the mouse moves, -1 none
  };
  // The third case stops a nine-pass frame after the pass with index 2, so three passes are drawn
  // and the picture is the blend of just those three.
  const Case cases[] = {{1, 5, -1}, {2, 9, -1}, {2, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "globalAA " << c.globalAA << " interrupt " << c.interruptAfter);
    rnRender* device = MakeDevice(24, 16);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(Init(device, c.globalAA), 0u);
    auto* gl = OpenGLRenderDevice::Of(device);
    const UINT32 back = 0x102030;
    SetBack(device, back);
    std::vector<std::pair<float, float>> jitters;
    // A known starting point, so that the move to (9, 5) inside the hook is a real change of
    // position.
    platform::InputMoveCursor(5, 5);
    // Called while the device draws the world, once per pass; the count of jitters noted so far
    // gives the index of the pass. The lambda holds locals by reference, so it is removed below
    // before they go out of scope.
    view_->SetRenderGeomHook([&](Geometry* geom, RenderArgs* args) {
      EXPECT_EQ(geom, world_);
      EXPECT_EQ(args, view_->rargs());
      const INT32 i = static_cast<INT32>(jitters.size());
      jitters.emplace_back(gl->jitter[0], gl->jitter[1]);
      // Fills columns 0 to 11 only. The right half stays in the back colour through all passes,
      // which the checks at columns 12 and 23 rely on.
      FillQuad(0, 0, 12, 16, PassColour(i));
      if (i == c.interruptAfter) platform::InputMoveCursor(9, 5);
    });
    RenderArgs* args = view_->rargs();
    args->motion = TRUE;
    const INT32 before = LiveBlockCount(mm_);
    device->Ops()->PerformUpdateRender(device, world_, args);
    EXPECT_EQ(LiveBlockCount(mm_), before);  // the buffers went
    // 1 is the red of the world's wire colour from SetUp, so the device took its outline colour
    // from the geometry.
    EXPECT_EQ(gl->outlineColor.red, 1);
    // An ASSERT, because the loop below indexes jitters up to this count.
    ASSERT_EQ(static_cast<INT32>(jitters.size()), c.passes);
    const PassEntry* table = c.globalAA == 2 ? kHighPasses : kMediumPasses;
    for (INT32 i = 0; i < c.passes; ++i) {
      EXPECT_FLOAT_EQ(jitters[i].first, table[i].x) << i;
      EXPECT_FLOAT_EQ(jitters[i].second, table[i].y) << i;
    }
    // The device leaves motion set when all passes were drawn and clears it when the mouse cut the
    // frame short.
    EXPECT_EQ(args->motion, c.interruptAfter < 0 ? TRUE : FALSE);
    UINT32 expected = PassColour(0);
    // Starts at 1: the first pass has weight 1 and is the accumulated picture itself. Passing it
    // through Blend would not be exact, since 255/256 falls short of a full step.
    for (INT32 i = 1; i < c.passes; ++i) expected = Blend(expected, PassColour(i), table[i].weight);
    Display(device);
    const platform::WindowPixelsView v = Pixels();
    EXPECT_EQ(WindowPixel(v, 3, 4), expected) << std::hex << WindowPixel(v, 3, 4) << " " << expected;
    EXPECT_EQ(WindowPixel(v, 11, 15), expected);
    EXPECT_EQ(WindowPixel(v, 12, 0), back);
    EXPECT_EQ(WindowPixel(v, 23, 15), back);

    // Without motion the frame is plain: one pass, no offset.
    jitters.clear();
    args->motion = FALSE;
    device->Ops()->PerformUpdateRender(device, world_, args);
    ASSERT_EQ(jitters.size(), 1u);
    EXPECT_EQ(jitters[0], std::make_pair(0.0f, 0.0f));
    Display(device);
    EXPECT_EQ(WindowPixel(Pixels(), 3, 4), PassColour(0));
    view_->SetRenderGeomHook(nullptr);
    ReleaseAndCheck(device);
    // The next round's MakeDevice overwrites these members, so the window is destroyed here, and a
    // zero hwnd_ keeps TearDown from destroying it a second time.
    view_.reset();
    window_.reset();
    DestroyWindow(hwnd_);
    hwnd_ = 0;
  }
}

// --- Failures and release -----------------------------------------------------

TEST_F(OpenGLRender, EachWglFailureFailsInitRenderAndLeavesNothing) {
  // Listed in the order a context is set up, so each later step fails with more already acquired
  // that has to be given back.
  const platform::WglStep steps[] = {platform::WglStep::kChoosePixelFormat,
                                     platform::WglStep::kSetPixelFormat, platform::WglStep::kCreateContext,
                                     platform::WglStep::kMakeCurrent};
  for (platform::WglStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    rnRender* device = MakeDevice(16, 16);
    ASSERT_NE(device, nullptr);
    platform::WglFailNext(step);
    EXPECT_EQ(Init(device), static_cast<UINT32>(-1));
    // A failed InitRender does not free the device; the caller still holds its reference and
    // releases it as after a success.
    ReleaseAndCheck(device);
    view_.reset();
    window_.reset();
    DestroyWindow(hwnd_);
    hwnd_ = 0;
    // Compared only now that the window is gone, because the count in SetUp was taken before any
    // window existed.
    EXPECT_EQ(platform::GdiLiveObjects(), gdiBefore_);
  }
  platform::WglClearFailures();
}

TEST_F(OpenGLRender, WithheldEntryPointsAndHiddenNamesTurnTheExtensionsOff) {
  struct Case {
    bool withhold;
    std::vector<std::string> hidden;
  };
  const Case cases[] = {
      {true, {}},
      {false, {"GL_EXT_texture_env_combine", "GL_EXT_texture_filter_anisotropic"}},
  };
  for (const Case& c : cases) {
    rnRender* device = MakeDevice(16, 16);
    ASSERT_NE(device, nullptr);
    // Both calls return the previous setting, which is put back below, so a run that already hides
    // or withholds something keeps doing so for later tests. They have to come before Init, which
    // is where the device looks for the extensions.
    const bool withheld = platform::WglWithholdProcAddress(c.withhold);
    const std::vector<std::string> hidden = platform::WglHideExtensions(c.hidden);
    EXPECT_EQ(Init(device), 0u);
    auto* gl = OpenGLRenderDevice::Of(device);
    EXPECT_FALSE(gl->envCombine);
    // Anisotropic filtering needs no entry point, so withholding them says nothing about it; it is
    // checked only when its name is hidden.
    if (!c.hidden.empty()) {
      EXPECT_FALSE(gl->anisotropic);
    }
    // The entry point is fetched even when the extension names are hidden, so it is null only in
    // the withheld case.
    EXPECT_EQ(gl->side->activeTexture == nullptr, c.withhold);
    platform::WglWithholdProcAddress(withheld);
    platform::WglHideExtensions(hidden);
    ReleaseAndCheck(device);
    view_.reset();
    window_.reset();
    DestroyWindow(hwnd_);
    hwnd_ = 0;
  }
}

}  // namespace
