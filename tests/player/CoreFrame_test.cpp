// The core's frame as a host sees it, in process over the recording render
// device whose back port is a real 32-bit port: Paint copies the port's
// pixels into the host's window (a context got and given back when the
// host passes none) or into the host's context, LockFrame hands out the
// port's words, and the view draws through the player's screen, the
// window object on the host's window.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PlayerTestKit.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osWindow.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnPort.h"
#include "core/render/rnPortSvc.h"
#include "platform/win/Gdi.h"
#include "player/PlayerWindow.h"
#include "support/DibContext.h"
#include "support/RecordingRenderDevice.h"

namespace {

// The test picture, worked out apart from any port: a colour per pixel.
UINT32 FramePattern(INT32 x, INT32 y) {
  return static_cast<UINT32>((x * 7) & 0xFF) | static_cast<UINT32>((y * 3) & 0xFF) << 8 |
         static_cast<UINT32>((x ^ y) & 0xFF) << 16;
}

class CoreFrameTest : public playertest::StartedCore {
 protected:
  // The recording device becomes the view's device; its back port is a
  // 32-bit port of the view's size holding the test picture.
  void AttachDevice() {
    CoreBindInstance(player());
    device_ = std::make_unique<RecordingRenderDevice>(player());
    rnPortSvc* ports = player()->GetRnPort();
    ASSERT_NE(ports, nullptr);
    const INT32 bounds[4] = {0, 0, kWidth, kHeight};
    port_ = ports->Ops()->CreatePort(ports, player()->pool.get(), bounds, 4, 0, nullptr);
    ASSERT_NE(port_, nullptr);
    port_->vtbl->LockPixels(port_);
    for (INT32 y = 0; y < kHeight; ++y)
      for (INT32 x = 0; x < kWidth; ++x) {
        const UINT32 c = FramePattern(x, y);
        std::memcpy(port_->pixels.get() + y * port_->rowBytes + x * 4, &c, 4);
      }
    port_->vtbl->UnlockPixels(port_);
    device_->SetAnswer("EnterBackPort", LowWord(port_));
    device_->SetAnswer("GetScreenDepth", 32);
    rnRender* d = device_->device();
    d->vtbl->AddRef(d);
    view()->render = d;  // the view's reference, given back when its model closes
  }
  void TearDown() override {
    if (core_) core_->vtbl->Stop(core_);
    if (port_) port_->vtbl->Release(port_);
    device_.reset();
    StartedCore::TearDown();
  }
  // Every pixel of the view's size in a 32-bit picture equals the pattern.
  static INT32 Mismatches(const UINT8* bits, INT32 rowBytes) {
    INT32 wrong = 0;
    for (INT32 y = 0; y < kHeight; ++y)
      for (INT32 x = 0; x < kWidth; ++x) {
        UINT32 c;
        std::memcpy(&c, bits + y * rowBytes + x * 4, 4);
        if ((c & 0xFFFFFF) != FramePattern(x, y)) ++wrong;
      }
    return wrong;
  }
  size_t Calls(const char* name) const { return device_->Texts(name).size(); }

  std::unique_ptr<RecordingRenderDevice> device_;
  rnPort* port_ = nullptr;
};

TEST_F(CoreFrameTest, PaintCopiesTheBackPortIntoTheHostsWindowOrContext) {
  playertest::HostWindow window(kWidth, kHeight);
  Start(window.handle());
  AttachDevice();

  // No context: the window's is got and given back.
  const UINT32 live = platform::GdiLiveObjects();
  PaintBlock paint{28, 0, 0, kWidth, kHeight, 0, window.handle()};
  EXPECT_EQ(core_->vtbl->Paint(core_, &paint), 0);
  EXPECT_EQ(platform::GdiLiveObjects(), live) << "the context got for the window was released";
  platform::WindowPixelsView pixels{};
  ASSERT_TRUE(platform::WindowPixels(window.handle(), &pixels));
  ASSERT_NE(pixels.bits, nullptr);
  EXPECT_EQ(Mismatches(pixels.bits, pixels.rowBytes), 0);
  EXPECT_EQ(Calls("EnterBackPort"), Calls("ExitBackPort")) << "Paint leaves the back port it entered";

  // A context of the host's: the window is not used (a handle that names
  // nothing would fail), the picture lands in the context's bitmap.
  {
    DibContext context(kWidth, kHeight);
    PaintBlock into{28, 0, 0, kWidth, kHeight, context.dc(), 0x7FFFFFF0u};
    EXPECT_EQ(core_->vtbl->Paint(core_, &into), 0);
    EXPECT_EQ(Mismatches(static_cast<const UINT8*>(context.bits()), kWidth * 4), 0);
  }

  // No back port (a hardware device): nothing is copied.
  device_->SetAnswer("EnterBackPort", 0);
  std::memset(pixels.bits, 0, static_cast<size_t>(pixels.rowBytes) * pixels.height);
  EXPECT_EQ(core_->vtbl->Paint(core_, &paint), 0);
  INT32 painted = 0;
  for (INT32 y = 0; y < kHeight; ++y)
    for (INT32 x = 0; x < kWidth; ++x) painted += pixels.bits[y * pixels.rowBytes + x * 4 + 1] != 0;
  EXPECT_EQ(painted, 0);
}

TEST_F(CoreFrameTest, LockFrameHandsOutThePortsWords) {
  Start();
  AttachDevice();
  FrameLockBlock f{};
  f.size = 28;
  ASSERT_EQ(core_->vtbl->LockFrame(core_, &f), 1);
  EXPECT_EQ(f.bitsPerPixel, 32);
  EXPECT_EQ(f.width, kWidth);
  EXPECT_EQ(f.height, kHeight);
  EXPECT_EQ(f.rowBytes, kWidth * 4);
  EXPECT_EQ(f.port, LowWord(port_));
  ASSERT_NE(f.pixels.get(), nullptr);
  EXPECT_EQ(f.pixels.get(), port_->pixels.get());
  EXPECT_EQ(Mismatches(static_cast<const UINT8*>(f.pixels.get()), f.rowBytes), 0);
  core_->vtbl->UnlockFrame(core_, &f);
  EXPECT_EQ(f.port, 0u);
  EXPECT_EQ(Calls("EnterBackPort"), 1u);
  EXPECT_EQ(Calls("ExitBackPort"), 1u);
  // Twenty-four bytes are enough to be answered.
  f = FrameLockBlock{};
  f.size = 24;
  EXPECT_EQ(core_->vtbl->LockFrame(core_, &f), 1);
  core_->vtbl->UnlockFrame(core_, &f);
}

TEST_F(CoreFrameTest, TheViewDrawsThroughTheScreenOnTheHostsWindow) {
  playertest::HostWindow window(kWidth, kHeight), other(kWidth, kHeight);
  Start(window.handle());
  auto* screen = static_cast<osWindow*>(player()->screen.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(view()->GetWindow(), screen);
  EXPECT_EQ(BlockHeader(screen)->tag, kOsWindowTag);
  EXPECT_EQ(screen->owner, LowWord(player()));
  EXPECT_EQ(screen->window, window.handle());
  EXPECT_EQ(screen->clip[0], -1);

  // Drawing goes into the window's context, which is given back at the end.
  const UINT32 live = platform::GdiLiveObjects();
  osDevice* saved = reinterpret_cast<osDevice*>(1);
  osDevice* device = screen->vtbl->BeginDraw(screen, &saved);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(saved, nullptr);
  const ctColor red{255, 0, 0, 0};
  const INT32 rect[4] = {10, 20, 29, 39};  // PaintRect fills one further
  device->vtbl->PaintRect(device, rect, &red);
  screen->vtbl->EndDraw(screen, device, saved);
  EXPECT_EQ(platform::GdiLiveObjects(), live);
  platform::WindowPixelsView pixels{};
  ASSERT_TRUE(platform::WindowPixels(window.handle(), &pixels));
  UINT32 inside, outside;
  std::memcpy(&inside, pixels.bits + 25 * pixels.rowBytes + 15 * 4, 4);
  std::memcpy(&outside, pixels.bits + 45 * pixels.rowBytes + 15 * 4, 4);
  EXPECT_EQ(inside & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(outside & 0xFFFFFF, 0u);

  // The host's rectangle clips the screen; a window placement moves it.
  const INT32 clip[4] = {1, 2, 3, 4};
  core_->vtbl->SetRect(core_, clip);
  EXPECT_EQ(screen->clip[3], 4);
  WindowPlaceBlock place{36, 0, other.handle(), 0, 0, 0, 0, kWidth, kHeight};
  core_->vtbl->SetWindow(core_, &place);
  EXPECT_EQ(screen->window, other.handle());

  // Stop lets the screen go from the instance and the view.
  EXPECT_EQ(core_->vtbl->Stop(core_), 0);
  EXPECT_EQ(player()->screen.get(), nullptr);
}

}  // namespace
