// The reference scene drawn by the Direct3D device's drawing beside the
// in-engine software device: every cell shows its object (not only the
// background), and with $KEMRA_PNG_DIR set both frames are written to look
// at. The frame is driven here in the plain way (clear, scene, the view's
// model, end) on the device's own table otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "components/directrender/D3DRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/render/DisplayProbe.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/cvRender.h"
#include "core/texture/rnLightList.h"
#include "platform/win/Direct3D.h"
#include "platform/win/Sync.h"
#include "platform/win/User.h"
#include "support/ReferenceScene.h"

namespace fs = std::filesystem;

namespace d3d_draw_test {

using Dx = D3DRenderDevice;
using namespace reference_scene;

constexpr INT32 kWidth = 320, kHeight = 240;

LRESULT SceneWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// The render arguments' leading fields that a frame fills: the device, the
// record's size, the view bounds and the planes.
struct FrameArgs {
  // PlainFrame casts one parms pointer both to this struct and to RenderArgs, so the order and
  // types of these fields must match the start of that record.
  ptr32<rnRender> renderH;
  INT32 size;
  REAL viewBounds[6];
  rnPlane viewPlanes[4];
};

// One plain frame: the view's model drawn inside a Direct3D scene.
void PlainFrame(rnRender* render, void* model, void* parms) {
  Dx* self = Dx::Of(render);
  spInstance* host = HostOfPool(PoolOf(self));
  cvRender* view = host ? host->GetView() : nullptr;
  // Without a view, a screen or a device nothing is drawn, and parms stays unfilled.
  if (!view || !self->screen || !self->screen->device) return;
  if (auto* args = static_cast<FrameArgs*>(parms)) {
    // The planes and bounds are written before HRenderGeom, which receives the same block as its
    // render arguments.
    render->Ops()->GetViewPlanes(render, args->viewPlanes);
    render->Ops()->GetViewBounds(render, args->viewBounds);
  }
  // Four bytes at offset 232 of the model become the device's outline colour. They are copied
  // before the drawing so that this frame uses them, and a null model keeps the earlier colour.
  if (model) std::memcpy(&self->outlineColor, static_cast<const UINT8*>(model) + 232, 4);
  render->Ops()->ClearDisplay(render);
  // A scene that did not begin must not be ended, so this return skips EndScene and leaves the
  // light list as it was.
  if (self->screen->device->BeginScene() != D3D_OK) return;
  view->Ops()->HRenderGeom(view, static_cast<Geometry*>(model), static_cast<RenderArgs*>(parms));
  self->screen->device->EndScene();
  if ((self->renderFlags & rlFlags_NEED_SHADING) && self->lightList) ClearLightList(self->lightList);
}

TEST(D3DDrawScene, EveryCellOfTheReferenceSceneShowsItsObject) {
  const fs::path locks = fs::temp_directory_path() / "kemra-d3ddrawscene-locks";
  platform::SetLockFolder(locks.c_str());
  platform::ResetDirectDraw();
  spInstance* host = ReferenceScene::NewHost();
  WNDCLASSA c{};
  c.lpfnWndProc = SceneWindowProc;
  c.lpszClassName = "d3ddrawscenewindow";
  RegisterClassA(&c);
  HWND hwnd = CreateWindowExA(0, "d3ddrawscenewindow", "", 0, 0, 0, kWidth, kHeight, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0u);
  Pool* pool = host->pool;
  // A copy of the method table lets this one device take PlainFrame while the shared table stays
  // unchanged. The device points at this local, so it must outlive the Release at the end.
  D3DRenderDeviceMethods table = *D3DRenderMethods();
  table.PerformUpdateRender = PlainFrame;
  auto* d = static_cast<Dx*>(pool->vtbl->Alloc(pool, sizeof(Dx), 0));
  // No constructor runs on the pool's memory: zeroing gives every field its start value, then the
  // table and the single reference are set by hand.
  std::memset(static_cast<void*>(d), 0, sizeof(Dx));
  d->vtbl = &table;
  d->refCount = 1;
  rnRender* soft = nullptr;
  ASSERT_EQ(CreatePlayerSoftwareRenderer(host, &soft), 0);
  {
    // The inner block ends the scenes' lifetime before the devices and the host are released.
    ReferenceScene softScene(host), dxScene(host);
    ASSERT_EQ(ReferenceScene::InitDevice(soft, kWidth, kHeight), 0);
    const INT32 bounds[4] = {0, 0, kWidth, kHeight};
    rnScreenMode mode{};
    mode.structSize = sizeof mode;
    mode.size[0] = kWidth;
    mode.size[1] = kHeight;
    mode.win = hwnd;
    mode.hardware = 1;
    ASSERT_EQ(d->Ops()->InitRender(d, bounds, &mode), 0u);
    // Black makes the background's colour bits zero, which the count of lit pixels below depends
    // on.
    const ctColor black{0, 0, 0, 255};
    d->Ops()->SetBackColor(d, &black);
    for (rnRender* r : {soft, static_cast<rnRender*>(d)})
      for (INT32 flag : {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS})
        r->Ops()->SetRenderFlag(r, flag, FALSE);
    for (INT32 frame = 0; frame < 2; ++frame) {
      softScene.Draw(soft, kWidth, kHeight);
      dxScene.Draw(d, kWidth, kHeight);
    }
    std::vector<UINT32> pixels;
    UINT32 w = 0, h = 0;
    ASSERT_TRUE(platform::DirectDrawSurfacePixels(d->screen->backBuffer, &pixels, &w, &h));
    ASSERT_EQ(w, static_cast<UINT32>(kWidth));
    for (UINT32& p : pixels) p |= 0xFF000000u;
    // The software frame is copied, 320 * 240 = 76800 pixels, so that setting alpha does not alter
    // the scene's own buffer.
    std::vector<UINT32> softFrame(softScene.Frame(),
                                  softScene.Frame() + static_cast<size_t>(kWidth) * kHeight);
    for (UINT32& p : softFrame) p |= 0xFF000000u;
    SaveFramePng("d3d_draw_scene_directrender", pixels.data(), kWidth, kHeight);
    SaveFramePng("d3d_draw_scene_softrender", softFrame.data(), kWidth, kHeight);
    for (INT32 cell = 0; cell < kCells; ++cell) {
      const Rect r = CellRect(cell, kWidth, kHeight);
      INT32 lit = 0;
      for (INT32 y = r.top; y < r.bottom; ++y)
        for (INT32 x = r.left; x < r.right; ++x)
          lit += (pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF) != 0;
      // A cell with 20 lit pixels fails and one with 21 passes; the loop goes on after a failure,
      // so each empty cell is named.
      EXPECT_GT(lit, 20) << CellName(cell);
    }
    // Maps are unloaded while the scenes whose pools are passed here still exist.
    soft->Ops()->UnLoadMaps(soft, softScene.pool());
    d->Ops()->UnLoadMaps(d, dxScene.pool());
  }
  soft->vtbl->Release(soft);
  d->vtbl->Release(d);
  DestroyWindow(hwnd);
  host->vtbl->Release(host);
  DisplayProbeClear();
  platform::ResetDirectDraw();
  platform::SetLockFolder(nullptr);
  // With an error code, remove_all reports a failed deletion there instead of throwing, so
  // leftover lock files cannot fail the test.
  std::error_code ignored;
  fs::remove_all(locks, ignored);
}

}  // namespace d3d_draw_test
