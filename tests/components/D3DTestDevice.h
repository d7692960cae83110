// The Direct3D device's tests: a host with the services the device asks
// for, a window (with the host's view on it, unless asked not to), a device
// block as the library makes it, its InitRender on the "ddraw" stand-in,
// and the check that its release leaves no block and no stand-in object.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "components/directrender/D3DRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/render/DisplayProbe.h"
#include "platform/win/Direct3D.h"
#include "platform/win/User.h"
#include "support/EngineProbes.h"
#include "support/TestHost.h"
#include "support/TestOsWindow.h"
#include "support/TestView.h"
#include "support/TestWinSvc.h"

namespace d3d_test {

using Dx = D3DRenderDevice;
using platform::DirectDrawCall;

inline LRESULT DxTestWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

inline HWND DxTestWindow(int32_t width, int32_t height) {
  WNDCLASSA c{};
  c.lpfnWndProc = DxTestWindowProc;
  c.lpszClassName = "dxtestwindow";
  RegisterClassA(&c);  // once per process; later calls fail harmlessly
  return CreateWindowExA(0, "dxtestwindow", "", 0, 0, 0, width, height, 0, 0, 0, nullptr);
}

// The calls of the trace with this name.
inline std::vector<DirectDrawCall> Named(const std::vector<DirectDrawCall>& trace, const char* name) {
  std::vector<DirectDrawCall> out;
  for (const DirectDrawCall& c : trace)
    if (c.name == name) out.push_back(c);
  return out;
}

}  // namespace d3d_test

class D3DDeviceTest : public testing::Test {
 protected:
  using Dx = D3DRenderDevice;
  void SetUp() override {
    platform::ResetDirectDraw();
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
    pool_ = host_->pool;
  }
  void TearDown() override {
    if (!host_) return;
    view_.reset();
    window_.reset();
    if (hwnd_) DestroyWindow(hwnd_);
    host_->vtbl->Release(host_);
    DisplayProbeClear();
    platform::ResetDirectDraw();
  }

  // A window of the size and, unless asked not to, the host's view on it;
  // then a device as the library makes it.
  Dx* MakeDevice(INT32 width, INT32 height, bool withView = true) {
    width_ = width;
    height_ = height;
    hwnd_ = d3d_test::DxTestWindow(width, height);
    EXPECT_NE(hwnd_, 0u);
    if (withView) {
      window_ = std::make_unique<TestOsWindow>(pool_, nullptr);
      window_->window()->window = hwnd_;
      view_ = std::make_unique<TestView>(host_, pool_);
      view_->view()->SetWindow(window_->window());
    }
    blocksBefore_ = LiveBlockCount(mm_);
    auto* d = static_cast<Dx*>(pool_->vtbl->Alloc(pool_, sizeof(Dx), 0));
    std::memset(static_cast<void*>(d), 0, sizeof(Dx));
    d->vtbl = D3DRenderMethods();
    d->refCount = 1;
    return d;
  }
  UINT32 Init(Dx* device, BOOL hardware = 1, BOOL fullscreen = 0) {
    const INT32 bounds[4] = {0, 0, width_, height_};
    mode_ = rnScreenMode{};
    mode_.structSize = sizeof mode_;
    mode_.size[0] = width_;
    mode_.size[1] = height_;
    mode_.win = hwnd_;
    mode_.hardware = hardware;
    mode_.fullscreen = fullscreen;
    return device->Ops()->InitRender(device, bounds, &mode_);
  }
  static void SetBack(Dx* device, UINT32 rgb) {
    const ctColor c{static_cast<UINT8>(rgb >> 16), static_cast<UINT8>(rgb >> 8), static_cast<UINT8>(rgb), 0};
    device->Ops()->SetBackColor(device, &c);
  }
  void Display(Dx* device, BOOL overlay = TRUE) {
    const INT32 bounds[4] = {0, 0, width_, height_};
    device->Ops()->DisplayRender(device, nullptr, bounds, TRUE, overlay);
  }
  // The device goes and leaves nothing: no block and no stand-in object.
  void ReleaseAndCheck(Dx* device) {
    EXPECT_EQ(device->vtbl->Release(device), 0u);
    EXPECT_EQ(LiveBlockCount(mm_), blocksBefore_);
    EXPECT_EQ(platform::DirectXObjectsAlive(), 0);
  }
  std::vector<UINT32> BackBuffer(Dx* device) {
    std::vector<UINT32> pixels;
    UINT32 w = 0, h = 0;
    EXPECT_TRUE(platform::DirectDrawSurfacePixels(device->screen->backBuffer, &pixels, &w, &h));
    EXPECT_EQ(w, static_cast<UINT32>(width_));
    return pixels;
  }

  spInstance* host_ = nullptr;
  mmSys* mm_ = nullptr;
  Pool* pool_ = nullptr;
  HWND hwnd_ = 0;
  INT32 width_ = 0, height_ = 0;
  rnScreenMode mode_{};
  INT32 blocksBefore_ = 0;
  std::unique_ptr<TestOsWindow> window_;
  std::unique_ptr<TestView> view_;
};
