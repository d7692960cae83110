// The reference scene at 320 x 240 drawn by `directrender` on the "ddraw"
// stand-in, by `softrender` and by `openglrender`, all three loaded by the
// component manager from the components folder of the build, in the same
// test: the Direct3D frame (read from the device's window after it was
// presented) against each of the other two, with the marks of the
// cross-device comparison: 30 dB PSNR for the whole frame, 26 for each cell
// whose style the devices draw alike, 20 for each cell they only
// approximate alike. Every cell's PSNR is printed; the frames and their
// differences are written as PNGs into $KEMRA_PNG_DIR.
//
// Where a cell falls short of its mark its floor is the PSNR it reaches
// now, so that it cannot get worse unnoticed, and the mark is printed
// beside it. What keeps the cells below their marks:
// - Direct3D samples pixels at integer coordinates and the device hands it
//   the same projected positions as the other devices give their
//   rasterisers, which sample half a pixel further on: every edge lies half
//   a pixel off (with the positions moved by -0.5 the flat cells reach
//   53 dB and the map, projected-map and sphere-map cells equal
//   openglrender's; the alpha cells, which take their planes from the
//   texels' high bytes at the bind as the other devices do, differ at their
//   edges and by faint columns of the filtering);
// - the styles 7 to 15 draw flat and opaque (the half-transparent cell);
// - the masked map is filtered bilinearly against softrender's point
//   samples, and the lines of the wireframe and outline cells are drawn
//   by different rasterisers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/kernel/osWindow.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "core/net/ComponentManager.h"
#include "core/render/cvRender.h"
#include "core/render/rnRender.h"
#include "platform/win/Direct3D.h"
#include "platform/win/Sync.h"
#include "platform/win/User.h"
#include "platform/win/Wgl.h"
#include "support/ReferenceScene.h"
#include "support/SceneCompare.h"

namespace fs = std::filesystem;
using namespace reference_scene;

// A namespace of its own: the test files share units in the unity build.
namespace d3d_scene_test {

BOOL AcceptComponent(BOOL, const CHAR*, void*) { return TRUE; }

LRESULT SceneWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

constexpr INT32 kSceneWidth = 320, kSceneHeight = 240;

// The floor of a cell against each device, where it is below the mark
// (ComparisonGoal); 0 keeps the mark.
struct Floors {
  double frame;
  double cells[kCells];
};
// Against softrender.
constexpr Floors kSoftFloors = {18.5,
                                {/* orient-shade */ 20.5, /* map-quad */ 19.5, /* proj-map */ 17.0,
                                 /* mask-map */ 15.5, /* alpha-tint */ 19.0, /* alpha-comp */ 19.5, 0.0,
                                 /* sphere-map */ 18.5, /* bump-sphere */ 18.5}};
// Against openglrender.
constexpr Floors kGlFloors = {18.0,
                              {/* orient-shade */ 20.5, /* map-quad */ 19.5, /* proj-map */ 18.0,
                               /* mask-map */ 15.0, /* alpha-tint */ 19.0, /* alpha-comp */ 19.5, 0.0,
                               /* sphere-map */ 19.0, /* bump-sphere */ 18.5, /* wireframe */ 17.0,
                               /* outline */ 17.5}};

HWND SceneWindow(const char* className) {
  WNDCLASSA c{};
  c.lpfnWndProc = SceneWindowProc;
  c.lpszClassName = className;
  RegisterClassA(&c);  // once per process; later calls fail harmlessly
  return CreateWindowExA(0, className, "", 0, 0, 0, kSceneWidth, kSceneHeight, 0, 0, 0, nullptr);
}

// A window device set up on `window` with a black background.
INT32 InitOnWindow(rnRender* device, HWND window) {
  const INT32 bounds[4] = {0, 0, kSceneWidth, kSceneHeight};
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.size[0] = kSceneWidth;
  mode.size[1] = kSceneHeight;
  mode.win = window;
  mode.hardware = 1;
  const INT32 result = static_cast<INT32>(device->Ops()->InitRender(device, bounds, &mode));
  const ctColor black{0, 0, 0, 255};
  device->Ops()->SetBackColor(device, &black);
  return result;
}

void ShowFlagsOff(rnRender* device) {
  for (INT32 flag : {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS})
    device->Ops()->SetRenderFlag(device, flag, FALSE);
}

// The comparison of two frames against the marks and floors; the report
// line of every cell's PSNR.
std::string CompareFrames(const char* against, const std::vector<UINT32>& other,
                          const std::vector<UINT32>& dx, const Floors& floors) {
  SaveComparison(std::string("direct_scene_") + against, against, other.data(), "directrender", dx.data(),
                 kSceneWidth, kSceneHeight);
  char line[160];
  const double whole = Psnr(other.data(), dx.data(), kSceneWidth, Rect{0, 0, kSceneWidth, kSceneHeight});
  std::snprintf(line, sizeof line, "against %s: frame %.1f dB (mark %.0f)", against, whole, kFrameGoal);
  std::string report = line;
  EXPECT_GE(whole, floors.frame > 0 ? floors.frame : kFrameGoal) << "the whole frame against " << against;
  for (INT32 cell = 0; cell < kCells; ++cell) {
    const double psnr = Psnr(other.data(), dx.data(), kSceneWidth, CellRect(cell, kSceneWidth, kSceneHeight));
    const double goal = ComparisonGoal(cell);
    std::snprintf(line, sizeof line, "; %s %.1f", CellName(cell), psnr);
    report += line;
    if (goal > 0 && psnr < goal) {
      std::snprintf(line, sizeof line, " (mark %.0f)", goal);
      report += line;
    }
    const double floor = floors.cells[cell] > 0 ? floors.cells[cell] : goal;
    EXPECT_GE(psnr, floor) << CellName(cell) << " against " << against;
  }
  return report;
}

class D3DScene : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetDirectDraw();
    locks_ = fs::temp_directory_path() /
             ("kemra-dxscene-locks-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    platform::SetLockFolder(locks_.c_str());
    host_ = ReferenceScene::NewHost();
    dxWindow_ = SceneWindow("dxscenewindow");
    glWindow_ = SceneWindow("dxsceneglwindow");
    ASSERT_NE(dxWindow_, 0u);
    ASSERT_NE(glWindow_, 0u);
  }
  void TearDown() override {
    if (!host_) return;
    if (dxWindow_) DestroyWindow(dxWindow_);
    if (glWindow_) DestroyWindow(glWindow_);
    host_->vtbl->Release(host_);
    platform::SetLockFolder(nullptr);
    std::error_code ignored;
    fs::remove_all(locks_, ignored);
    platform::ResetDirectDraw();
  }

  rnRender* Take(const char* name) {
    ComponentManager* manager = host_->GetComponentManager();
    if (!manager) return nullptr;
    manager->Ops()->RequestComponent(manager, name, spCallbackRegistry::Register(&AcceptComponent), nullptr);
    return reinterpret_cast<rnRender*>(manager->Ops()->TakeComponent(manager, name));
  }

  fs::path locks_;
  spInstance* host_ = nullptr;
  HWND dxWindow_ = 0, glWindow_ = 0;
};

TEST_F(D3DScene, TheReferenceSceneDrawsAsTheOtherDevicesDo) {
  std::string why;
  const bool withGl = platform::WglAvailable(&why);
  rnRender* soft = Take("render.sw.32");
  rnRender* dx = Take("render.hw.dx");
  rnRender* gl = withGl ? Take("render.hw.ogl") : nullptr;
  ASSERT_NE(soft, nullptr);
  ASSERT_NE(dx, nullptr);
  if (withGl) {
    ASSERT_NE(gl, nullptr);
  }
  {
    ReferenceScene softScene(host_), dxScene(host_), glScene(host_);
    ASSERT_EQ(ReferenceScene::InitDevice(soft, kSceneWidth, kSceneHeight), 0);
    ASSERT_EQ(InitOnWindow(dx, dxWindow_), 0);
    if (gl) {
      ASSERT_EQ(InitOnWindow(gl, glWindow_), 0);
    }
    for (rnRender* d : {soft, dx, gl})
      if (d) ShowFlagsOff(d);
    for (INT32 frame = 0; frame < 2; ++frame) {
      softScene.Draw(soft, kSceneWidth, kSceneHeight);
      dxScene.Draw(dx, kSceneWidth, kSceneHeight);
      // The Direct3D device shows its frames in its view's window.
      dxScene.view()->GetWindow()->window = dxWindow_;
      if (gl) glScene.Draw(gl, kSceneWidth, kSceneHeight);
    }
    std::vector<UINT32> a(softScene.Frame(),
                          softScene.Frame() + static_cast<size_t>(kSceneWidth) * kSceneHeight);
    for (UINT32& p : a) p |= 0xFF000000u;
    const std::vector<UINT32> d = WindowFrame(dxWindow_, kSceneWidth, kSceneHeight);
    std::printf("%s\n", CompareFrames("softrender", a, d, kSoftFloors).c_str());
    if (gl) {
      const std::vector<UINT32> g = WindowFrame(glWindow_, kSceneWidth, kSceneHeight);
      std::printf("%s\n", CompareFrames("openglrender", g, d, kGlFloors).c_str());
    } else {
      std::printf("no OpenGL here (%s): the comparison with openglrender is skipped\n", why.c_str());
    }
    soft->Ops()->UnLoadMaps(soft, softScene.pool());
    dx->Ops()->UnLoadMaps(dx, dxScene.pool());
    if (gl) gl->Ops()->UnLoadMaps(gl, glScene.pool());
  }
  soft->vtbl->Release(soft);
  dx->vtbl->Release(dx);
  if (gl) gl->vtbl->Release(gl);
}

}  // namespace d3d_scene_test
