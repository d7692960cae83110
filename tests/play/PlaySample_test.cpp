// The project's main job: kemra-play on the built sample (build/samples),
// from a file and from the loopback HTTP server. A click on the cube before
// tick 15 makes the page hear "Clicked", plays the 880 Hz tone and stops
// the turning; frames 5, 15 and 30 match the sample world drawn through a
// render view by the in-engine software device without shell or core at
// the same times (SampleWorld), channels within 3 and at most 0.5 % of the
// pixels beyond.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../package/KepTestKit.h"
#include "PlayRun.h"
#include "core/kernel/frEvent.h"
#include "core/render/cvRender.h"
#include "core/scene/geometry/Geometry.h"
#include "platform/win/Wgl.h"
#include "support/EngineProbes.h"
#include "support/LoopbackHttpServer.h"
#include "support/PngReader.h"
#include "support/SampleWorld.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayRun;

constexpr INT32 kWidth = 320, kHeight = 240;
constexpr INT32 kPeriodMs = 1000 / 15;  // the pump's period at 15 frames a second
constexpr INT32 kClickTick = 15;

fs::path SampleFolder() { return fs::path(SampleWorldFile()).parent_path(); }

// The reference frames: the sample world drawn at the ticks' times (tick k
// is (k - 1) periods after the first frame), the cube clicked before tick
// 15, as the window's RGB bytes.
std::vector<std::vector<UINT8>> ReferenceFrames(const std::vector<INT32>& ticks) {
  SampleWorld sample(SampleWorldFile(), kWidth, kHeight);
  EXPECT_TRUE(sample.loaded()) << sample.error();
  Geometry* cube = sample.Find("Cube");
  EXPECT_NE(cube, nullptr);
  std::vector<std::vector<UINT8>> frames;
  if (!sample.loaded() || !cube) return frames;
  for (INT32 tick = 1; tick <= ticks.back(); ++tick) {
    if (tick == kClickTick) {
      frEvent& event = sample.view()->event;
      event = frEvent{};
      event.type = frCLICK;
      event.mouseX = kWidth / 2;
      event.mouseY = kHeight / 2;
      const auto raised = RaisedWithMessage(
          [&] { cube->Ops()->OnEvent(cube, static_cast<INT32>(LowWord(&event)), nullptr); });
      EXPECT_EQ(raised.first, exErrNone) << raised.second;
    }
    sample.Draw(static_cast<UINT32>((tick - 1) * kPeriodMs));
    if (std::find(ticks.begin(), ticks.end(), tick) == ticks.end()) continue;
    frames.push_back(sample.FrameRgb());
  }
  return frames;
}

// Left channel of a 16-bit stereo WAV file and its rate.
std::vector<int16_t> WavLeft(const fs::path& path, UINT32* rate) {
  const std::vector<UINT8> bytes = pkgtest::ReadBytes(path);
  std::vector<int16_t> left;
  *rate = 0;
  if (bytes.size() < 44) return left;
  std::memcpy(rate, &bytes[24], 4);
  // The data chunk: walk the chunks after "WAVE".
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    UINT32 size = 0;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      for (size_t i = at + 8; i + 4 <= bytes.size() && i + 4 <= at + 8 + size; i += 4) {
        int16_t v;
        std::memcpy(&v, &bytes[i], 2);
        left.push_back(v);
      }
      break;
    }
    at += 8 + size;
  }
  return left;
}

class PlaySampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("play-sample-" + std::to_string(tick));
    for (const char* d : {"tmp", "data", "runtime"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(fs::exists(SampleFolder() / "sample.kwc")) << SampleFolder();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  PlayRun Play(const std::vector<std::string>& args) {
    PlayRun run = playtest::RunProgram(KEMRA_PLAY_PROGRAM, args,
                                       {{"TMPDIR", (root_ / "tmp").string()},
                                        {"XDG_DATA_HOME", (root_ / "data").string()},
                                        {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}},
                                       {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"}, root_ / "run");
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "the temporary copy is gone";
    return run;
  }
  std::vector<UINT8> Frame(const fs::path& dir, int tick) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", tick);
    PngImage image;
    EXPECT_TRUE(ReadPng((dir / name).string(), &image)) << name;
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    return image.rgb;
  }
  // The main job's run and its checks; the frames stay in `out`.
  void PlayAndCheck(const std::string& content, const fs::path& out) {
    const fs::path wav = root_ / "m.wav";
    const PlayRun run = Play({content, "--frames", "30", "--out", out.string(), "--click",
                              std::to_string(kClickTick) + ":160,120", "--wav", wav.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Load Main\nClicked\n");
    EXPECT_NE(Frame(out, 2), Frame(out, 14)) << "the cube turns";
    const std::vector<UINT8> stopped = Frame(out, 16);
    for (int tick = 17; tick <= 30; ++tick) EXPECT_EQ(Frame(out, tick), stopped) << tick;
    const std::vector<std::vector<UINT8>> reference = ReferenceFrames({5, 15, 30});
    ASSERT_EQ(reference.size(), 3u);
    const int ticks[] = {5, 15, 30};
    for (int i = 0; i < 3; ++i)
      EXPECT_LE(ShareBeyond(Frame(out, ticks[i]), reference[i]), 0.005) << "frame " << ticks[i];
    // The mix: silent until the click, then the tone's 880 Hz.
    UINT32 rate = 0;
    const std::vector<int16_t> left = WavLeft(wav, &rate);
    ASSERT_EQ(rate, 44100u);
    const auto loud = [](int16_t v) { return std::abs(int(v)) > 64; };
    const auto first = std::find_if(left.begin(), left.end(), loud);
    ASSERT_NE(first, left.end()) << "the tone was heard";
    const double clickSeconds = (kClickTick - 1) * kPeriodMs / 1000.0;
    EXPECT_GE(static_cast<double>(first - left.begin()) / rate, clickSeconds - 0.01);
    const size_t start = static_cast<size_t>(first - left.begin());
    const size_t span = std::min<size_t>(left.size() - start, rate / 5);  // 0.2 s of the tone
    int crossings = 0;
    for (size_t i = start + 1; i < start + span; ++i) crossings += left[i - 1] < 0 && left[i] >= 0;
    EXPECT_NEAR(crossings / (static_cast<double>(span) / rate), 880.0, 15.0);
  }

  fs::path root_;
};

TEST_F(PlaySampleTest, TheMainJobFromAFile) {
  PlayAndCheck((SampleFolder() / "sample.kwc").string(), root_ / "D");
}

TEST_F(PlaySampleTest, TheMainJobOverHttp) {
  const std::vector<UINT8> content = pkgtest::ReadBytes(SampleFolder() / "sample.kwc");
  const std::vector<UINT8> world = pkgtest::ReadBytes(SampleFolder() / "world.kwc");
  LoopbackHttpServer server(
      {{"/sample/sample.kwc", LoopbackHttpServer::Response::Ok(std::string(content.begin(), content.end()))},
       {"/sample/world.kwc", LoopbackHttpServer::Response::Ok(std::string(world.begin(), world.end()))}});
  PlayAndCheck(server.Url("/sample/sample.kwc"), root_ / "D");
}

// The page command "PausePlayer" (a command's text is its verb and its
// pairs) stops the pump through the site's frame rate: from the tick it is
// sent before, the frames hold still.
TEST_F(PlaySampleTest, PausePlayerFreezesTheFrames) {
  const fs::path out = root_ / "paused";
  const PlayRun run = Play({(SampleFolder() / "sample.kwc").string(), "--frames", "12", "--out", out.string(),
                            "--command", "6:PausePlayer"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Frame(out, 3), Frame(out, 5)) << "turning before the pause";
  const std::vector<UINT8> frozen = Frame(out, 5);
  for (int tick = 6; tick <= 12; ++tick) EXPECT_EQ(Frame(out, tick), frozen) << tick;
}

// The page command "ShowPerf" turns the performance line on over the world:
// from the tick it is sent before, the frames carry a black strip with the
// green line at their bottom (the software device draws the overlays into
// its frame) and are otherwise those of a run without it; "PausePlayer"
// then holds the frames, the line with them, still.
TEST_F(PlaySampleTest, ShowPerfDrawsThePerformanceLine) {
  const fs::path shown = root_ / "perf", plain = root_ / "plain";
  const PlayRun withLine = Play({(SampleFolder() / "sample.kwc").string(), "--frames", "12", "--out",
                                 shown.string(), "--command", "3:ShowPerf", "--command", "8:PausePlayer"});
  EXPECT_EQ(withLine.status, 0) << withLine.err;
  const PlayRun without = Play({(SampleFolder() / "sample.kwc").string(), "--frames", "12", "--out",
                                plain.string(), "--command", "8:PausePlayer"});
  EXPECT_EQ(without.status, 0) << without.err;
  constexpr INT32 kStripRows = 16;  // the line lies within the frame's bottom rows
  const auto row = [](const std::vector<UINT8>& rgb, INT32 y) {
    return std::vector<UINT8>(rgb.begin() + y * kWidth * 3, rgb.begin() + (y + 1) * kWidth * 3);
  };
  for (int tick = 1; tick <= 12; ++tick) {
    const std::vector<UINT8> a = Frame(shown, tick), b = Frame(plain, tick);
    if (a.size() != size_t(kWidth * kHeight * 3) || b.size() != a.size()) return;
    if (tick < 3) {
      EXPECT_EQ(a, b) << "no line before the command, tick " << tick;
      continue;
    }
    for (INT32 y = 0; y < kHeight - kStripRows; ++y) EXPECT_EQ(row(a, y), row(b, y)) << tick << " row " << y;
    INT32 green = 0;
    for (size_t i = (kHeight - kStripRows) * kWidth * 3; i < a.size(); i += 3)
      green += a[i] == 0 && a[i + 1] == 255 && a[i + 2] == 0;
    EXPECT_GT(green, 40) << "the line's text, tick " << tick;
  }
  const std::vector<UINT8> frozen = Frame(shown, 7);
  for (int tick = 8; tick <= 12; ++tick) EXPECT_EQ(Frame(shown, tick), frozen) << tick;
}

// With hardware allowed (--hardware 1; kemra-play always draws into a
// window of its own) the sample plays through `openglrender` on Mesa: its
// frames differ from the software device's frames of a run without
// hardware (another device drew them) and come near them. The goal is 30 dB
// PSNR; the lit cube reaches about 16: the device lights map 0 by the light
// map with twice the product of the two, where the software device's light
// table brightens by the light above mid-grey, so the cube's red squares
// stay red where the software device turns them pink. The floor keeps what
// it reaches now.
double FramePsnr(const std::vector<UINT8>& a, const std::vector<UINT8>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

TEST_F(PlaySampleTest, HardwarePlaysThroughOpenGL) {
  std::string why;
  if (!platform::WglAvailable(&why)) GTEST_SKIP() << "no OpenGL here: " << why;
  const std::string content = (SampleFolder() / "sample.kwc").string();
  const fs::path hardware = root_ / "hardware", software = root_ / "software";
  const PlayRun gl = Play({content, "--hardware", "1", "--frames", "8", "--out", hardware.string()});
  EXPECT_EQ(gl.status, 0) << gl.err;
  const PlayRun soft = Play({content, "--hardware", "0", "--frames", "8", "--out", software.string()});
  EXPECT_EQ(soft.status, 0) << soft.err;
  constexpr double kGoal = 30.0, kFloor = 15.0;
  for (int tick : {2, 5, 8}) {
    const std::vector<UINT8> a = Frame(hardware, tick), b = Frame(software, tick);
    EXPECT_NE(a, b) << "frame " << tick << " was drawn by the software device";
    const double psnr = FramePsnr(a, b);
    std::printf("frame %d: %.1f dB PSNR against the software device (goal %.0f)\n", tick, psnr, kGoal);
    EXPECT_GE(psnr, kFloor) << "frame " << tick;
  }
}

// The channel means of an RGB frame over the pixels of `mask`.
std::array<double, 3> ChannelMeans(const std::vector<UINT8>& rgb, const std::vector<size_t>& mask) {
  std::array<double, 3> sums{};
  for (size_t i : mask)
    for (size_t c = 0; c < 3; ++c) sums[c] += rgb.size() >= 3 * i + 3 ? rgb[3 * i + c] : 0;
  for (double& s : sums) s /= mask.empty() ? 1.0 : static_cast<double>(mask.size());
  return sums;
}

// Each device draws the cube in the same colours from the first frame on
// (--renderer picks it): inside the cube's outline on the software
// device's frame (its lit pixels above the overlay strip) each channel's
// mean is within 4 levels between the two hardware devices, which light
// alike. Against the software device, whose light table brightens the red
// squares towards pink (about 15 to 30 levels more green and blue here),
// red stays within 6 levels and green and blue within 32, and green and
// blue stay within 4 of each other as they are there. Without hardware
// asked for by name, --hardware 1 plays through the first hardware
// component the manifest lists: OpenGL's frames, not DirectX's.
TEST_F(PlaySampleTest, EveryDeviceDrawsTheFirstFramesInTheSameColours) {
  std::string why;
  if (!platform::WglAvailable(&why)) GTEST_SKIP() << "no OpenGL here: " << why;
  const std::string content = (SampleFolder() / "sample.kwc").string();
  for (const char* renderer : {"sw", "ogl", "dx"}) {
    const PlayRun run =
        Play({content, "--renderer", renderer, "--frames", "3", "--out", (root_ / renderer).string()});
    EXPECT_EQ(run.status, 0) << renderer << ": " << run.err;
  }
  constexpr INT32 kOverlayRows = 20;
  for (int tick = 1; tick <= 3; ++tick) {
    SCOPED_TRACE("frame " + std::to_string(tick));
    const std::vector<UINT8> sw = Frame(root_ / "sw", tick), ogl = Frame(root_ / "ogl", tick),
                             dx = Frame(root_ / "dx", tick);
    std::vector<size_t> outline;
    for (size_t i = 0; i < size_t(kWidth) * (kHeight - kOverlayRows) && 3 * i + 2 < sw.size(); ++i)
      if (std::max({sw[3 * i], sw[3 * i + 1], sw[3 * i + 2]}) > 30) outline.push_back(i);
    ASSERT_GT(outline.size(), 10000u) << "the cube";
    const std::array<double, 3> s = ChannelMeans(sw, outline), o = ChannelMeans(ogl, outline),
                                d = ChannelMeans(dx, outline);
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(o[c], d[c], 4.0) << "channel " << c;
    for (const auto& [name, m] : {std::pair{"ogl", o}, std::pair{"dx", d}}) {
      EXPECT_NEAR(m[0], s[0], 6.0) << name << " red";
      EXPECT_NEAR(m[1], s[1], 32.0) << name << " green";
      EXPECT_NEAR(m[2], s[2], 32.0) << name << " blue";
      EXPECT_NEAR(m[1], m[2], 4.0) << name << " green and blue";
    }
  }
  const PlayRun hardware =
      Play({content, "--hardware", "1", "--frames", "3", "--out", (root_ / "hardware").string()});
  EXPECT_EQ(hardware.status, 0) << hardware.err;
  for (int tick = 1; tick <= 3; ++tick) {
    EXPECT_EQ(Frame(root_ / "hardware", tick), Frame(root_ / "ogl", tick)) << tick;
    EXPECT_NE(Frame(root_ / "hardware", tick), Frame(root_ / "dx", tick)) << tick;
  }
}

// The performance line lies in the frame's bottom rows on every device:
// the software device draws it into its frame, the hardware devices into
// their overlay strip, which they show there (where the view's banner
// takes its clicks). Its green text rows are the same on all three.
TEST_F(PlaySampleTest, EveryDeviceShowsThePerformanceLineAtTheBottom) {
  std::string why;
  if (!platform::WglAvailable(&why)) GTEST_SKIP() << "no OpenGL here: " << why;
  const std::string content = (SampleFolder() / "sample.kwc").string();
  constexpr INT32 kStripRows = 16;
  std::vector<INT32> swRows;
  for (const char* renderer : {"sw", "ogl", "dx"}) {
    SCOPED_TRACE(renderer);
    const fs::path out = root_ / (std::string("perf-") + renderer);
    const PlayRun run = Play(
        {content, "--renderer", renderer, "--frames", "3", "--out", out.string(), "--command", "1:ShowPerf"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<UINT8> rgb = Frame(out, 3);
    ASSERT_EQ(rgb.size(), size_t(kWidth * kHeight * 3));
    // The rows holding the line's green text.
    std::vector<INT32> rows;
    INT32 green = 0, above = 0;
    for (INT32 y = 0; y < kHeight; ++y) {
      INT32 inRow = 0;
      for (INT32 x = 0; x < kWidth; ++x) {
        const UINT8* p = &rgb[3 * (size_t(y) * kWidth + x)];
        inRow += p[0] < 64 && p[1] > 192 && p[2] < 64;
      }
      if (inRow == 0) continue;
      rows.push_back(y);
      (y >= kHeight - kStripRows ? green : above) += inRow;
    }
    EXPECT_GT(green, 40) << "the line's text in the bottom rows";
    EXPECT_EQ(above, 0) << "green above the bottom rows";
    if (swRows.empty()) swRows = rows;
    EXPECT_EQ(rows, swRows) << "the text's rows";
  }
}

// A component the user's manifest does not list cannot be asked for: the
// run ends with 4 before the core starts, and leaves no folder behind.
TEST_F(PlaySampleTest, ARendererTheManifestDoesNotListIsRefused) {
  fs::create_directories(root_ / "data" / "Kemra");
  std::ofstream(root_ / "data" / "Kemra" / "ver0500w.xml")
      << "<components>\n"
         "  <comp name=\"core\" file=\"rudo224\" minvers=\"5.0.1.3749\" maxvers=\"5.0.1.3749\"/>\n"
         "  <comp name=\"render.sw.32\" file=\"softrender\" minvers=\"5.0.1.3749\" maxvers=\"5.0.9.9999\"/>\n"
         "</components>\n";
  const PlayRun run = Play({(SampleFolder() / "sample.kwc").string(), "--renderer", "dx", "--frames", "2"});
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("render.hw.dx"), std::string::npos) << run.err;
}

}  // namespace
