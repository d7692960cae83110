// The sample through the control and the real core, as a page plays it:
// "AxKemra5.dll" registered and created by class on the browser host
// harness, the sample served by the loopback server, the build's installed
// layout as the shared folder, windowless and windowed. In-place activation
// starts the core, the page's sink hears "Load Main", the pump's ticks paint
// the frames kemra-play writes at the same ticks, the page's commands
// through Do reach the core as kemra-play's do, and OnDraw paints the
// current frame again. A command's text is its verb and its pairs (the core
// reads it as "cmd=" and the text): "cmd=ShowPerf" parses to nothing and
// changes no frame, "ShowPerf" puts the performance line in the frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ax/AxCoreWorld.h"
#include "platform/Clock.h"
#include "platform/win/Gdi.h"
#include "shell/ShellTestKit.h"
#include "shell/ax/AxKemraInterfaces.h"
#include "support/BrowserHost.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlayFrames.h"

namespace {

using namespace shelltest;

constexpr int32_t kWidth = 320, kHeight = 240;
constexpr uint32_t kPeriod = 1000 / 15;  // the control's default 15 frames a second
constexpr int kTicks = 12;
// The page's commands, each sent before its tick by the page and by kemra-play.
constexpr struct {
  int tick;
  const char* text;
} kCommands[] = {{4, "cmd=ShowPerf"}, {6, "ShowPerf"}};
constexpr int kLineTick = 6;  // from this tick on the frames carry the performance line

class AxSample : public axtest::AxCoreWorld, public ::testing::WithParamInterface<bool> {};

TEST_P(AxSample, TheSamplePlaysAsKemraPlayPlaysIt) {
  const bool windowless = GetParam();
  const fs::path out = root_ / "frames";
  ASSERT_EQ(playframes::RunPlay(KEMRA_PLAY_PROGRAM, (fs::path(KEMRA_SAMPLE_DIR) / "sample.kwc").string(),
                                kTicks, out, root_ / "play",
                                {"--command", std::to_string(kCommands[0].tick) + ":" + kCommands[0].text,
                                 "--command", std::to_string(kCommands[1].tick) + ":" + kCommands[1].text}),
            0)
      << testspawn::ReadText(root_ / "play" / "play.err");

  LoopbackHttpServer server(playframes::SampleRoutes(KEMRA_SAMPLE_DIR, "/site/"), 64, 120000);
  BrowserPage page;
  page.classId = CLSID_AxKemra;
  page.eventInterface = DIID_IAxKemraEvent;
  page.pageUrl = server.Url("/site/page.html");
  page.params = {{"URL", "sample.kwc"}, {"BGColor", "#FFFFFF"}, {"Hardware", "0"}};
  page.windowless = windowless;
  page.left = 10, page.top = 20, page.width = kWidth, page.height = kHeight;
  BrowserHost host(page);
  ASSERT_EQ(host.Create(), S_OK);
  // The pump fires one period after the start, kemra-play's first tick
  // right after it.
  platform::SetFakeClock(playframes::StartClock(kPeriod));
  ASSERT_EQ(host.Activate(), S_OK);
  EXPECT_EQ(host.WindowlessActive(), windowless);
  const RECT object = host.ObjectRect();
  ASSERT_EQ(object.right - object.left, kWidth);
  ASSERT_EQ(object.bottom - object.top, kHeight);
  uint32_t sleepers = 0;
  for (int tick = 1; tick <= kTicks; ++tick) {
    for (const auto& command : kCommands)
      if (command.tick == tick)
        EXPECT_EQ(host.Invoke(axDispDo, DISPATCH_METHOD, {platform::VariantAnsi(command.text)}, nullptr),
                  S_OK);
    // As kemra-play, the core hears every download that ends before the
    // tick whole, in one piece, the downloads its downloads start among
    // them: each round waits until the transfers have received all their
    // bytes (the loopback server answers in real time) before the control
    // takes the notices. A round that pumped while a transfer still
    // received let a loaded machine hand the core a download in pieces.
    ASSERT_TRUE(axtest::DeliverDownloadsWhole(host)) << "tick " << tick;
    // As kemra-play, the core's threads asleep under the clock (the sound
    // feeder) come round before it moves.
    platform::AdvanceFakeClockSettled(kPeriod, &sleepers);
    host.PumpMessages();
    if (tick == 1) EXPECT_EQ(host.EventTexts(), std::vector<std::string>{"Load Main"});
    if (tick == 2 || tick == kLineTick - 1 || tick == kLineTick || tick == kTicks) {
      const PngImage frame = playframes::PlayFrame(out, tick);
      ASSERT_EQ(frame.rgb.size(), static_cast<size_t>(kWidth * kHeight * 3)) << "frame " << tick;
      // The performance line's green text lies in the bottom rows once the
      // command reached the core.
      int green = 0;
      for (size_t i = static_cast<size_t>((kHeight - 16) * kWidth * 3); i < frame.rgb.size(); i += 3)
        green += frame.rgb[i] == 0 && frame.rgb[i + 1] == 255 && frame.rgb[i + 2] == 0;
      EXPECT_EQ(green > 40, tick >= kLineTick) << "frame " << tick;
      EXPECT_TRUE(axtest::ShownRgb(host, object) == frame.rgb) << "the tick's frame " << tick;
      // OnDraw on the page window paints it again over whatever lay there.
      HDC dc = GetDC(host.PageWindow());
      HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
      FillRect(dc, &object, brush);
      DeleteObject(brush);
      ReleaseDC(host.PageWindow(), dc);
      EXPECT_EQ(host.DrawToScreen(), S_OK);
      EXPECT_TRUE(playframes::WindowRgb(host.PageWindow(), &object) == frame.rgb)
          << "OnDraw's frame " << tick;
    }
  }
  for (const std::string& text : host.EventTexts())
    EXPECT_EQ(text.rfind("Error", 0), std::string::npos) << text;
  host.Close();
}

INSTANTIATE_TEST_SUITE_P(WindowlessAndWindowed, AxSample, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Windowless" : "Windowed"; });

}  // namespace
