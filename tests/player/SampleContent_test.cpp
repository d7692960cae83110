// The built sample (build/samples): its content file passes the shells'
// header check with its size, version and credits; its world, drawn through
// a render view by the software device without shell or core, turns its
// cube once in 4 s; a click on the cube runs the compiled Clicker script's
// OnEvent, which plays "Tone", tells the page "Clicked" and stops the
// turning, and a second click restarts it where it stopped. The reference
// frames of the player's end-to-end test (5, 15 and 30 at 15 frames a
// second) are written as PNG files into $KEMRA_PNG_DIR to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/kernel/frEvent.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/net/inet.h"
#include "core/objects/ModelArray.h"
#include "core/render/cvRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/World.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "platform/Paths.h"
#include "shell/ShellObject.h"
#include "support/EngineProbes.h"
#include "support/SampleWorld.h"
#include "support/SoundWaveDouble.h"

namespace {

namespace fs = std::filesystem;

constexpr INT32 kSampleWidth = 320, kSampleHeight = 240;

std::string SampleContentFile(const char* name) {
  return (fs::path(SampleWorldFile()).parent_path() / name).string();
}

std::vector<UINT8> SampleFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<UINT8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The zero-terminated string at offset `at` of the bytes.
std::string SampleStringAt(const std::vector<UINT8>& bytes, UINT32 at) {
  std::string s;
  for (size_t i = at; i < bytes.size() && bytes[i]; ++i) s += static_cast<char>(bytes[i]);
  return s;
}

TEST(SampleContentTest, TheContentFilePassesTheShellsHeaderCheck) {
  const std::string path = SampleContentFile("sample.kwc");
  ShellSite site{};
  ASSERT_TRUE(ReadContentHeaderFile(&site, platform::EnginePath(path.c_str()).c_str())) << path;
  EXPECT_EQ(site.contentVersion, 224);
  const std::vector<UINT8> bytes = SampleFileBytes(path);
  ASSERT_GT(bytes.size(), 132u);
  EXPECT_EQ(ShellLoadWord(&bytes[0]), kShellContentMagic);
  EXPECT_EQ(ShellLoadWord(&bytes[12]), 320u | 240u << 16);  // the window's width and height
  // Strings 5 to 7: title, author, copyright.
  EXPECT_EQ(SampleStringAt(bytes, ShellLoadWord(&bytes[88 + 16])), "Kemra sample");
  EXPECT_EQ(SampleStringAt(bytes, ShellLoadWord(&bytes[88 + 20])), "The Kemra developers");
  EXPECT_EQ(SampleStringAt(bytes, ShellLoadWord(&bytes[88 + 24])), "Free to copy");
}

// ---- The world, driven in the engine --------------------------------------------

std::vector<std::string>& SamplePageEvents() {
  static std::vector<std::string> events;
  return events;
}

const inetMethods* SampleRecordingInet(const inetMethods* real) {
  static const inetMethods* table = [real] {
    inetMethods t = *real;
    t.FireEvent = [](inet*, const CHAR* text) { SamplePageEvents().push_back(text ? text : ""); };
    return MakeStaticTable(t);
  }();
  return table;
}

class SampleWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_ = std::make_unique<SampleWorld>(SampleWorldFile(), kSampleWidth, kSampleHeight);
    ASSERT_TRUE(sample_->loaded()) << "error " << sample_->error() << " loading " << SampleWorldFile();
    spInstance* host = sample_->host();
    net_ = host->GetInet();
    ASSERT_NE(net_, nullptr);
    realNet_ = net_->Ops();
    net_->vtbl = SampleRecordingInet(realNet_);
    wave_ = host->GetWave();
    ASSERT_NE(wave_, nullptr);
    realWave_ = wave_->Ops();
    WaveRec() = SoundWaveDouble{};
    wave_->vtbl = SoundWaveDoubleTable(realWave_);
    SamplePageEvents().clear();
    cube_ = sample_->Find("Cube");
    ASSERT_NE(cube_, nullptr);
  }
  void TearDown() override {
    if (wave_) wave_->vtbl = realWave_;
    if (net_) net_->vtbl = realNet_;
    sample_.reset();
  }

  // The cube's pose after a frame `ms` after the first.
  fxMat4 PoseAt(UINT32 ms) {
    sample_->Draw(ms);
    return cube_->relMat;
  }
  // The click as the view hands it to the geometry under the mouse; the
  // handler's answer, FALSE after a report when it raised.
  BOOL Click() {
    // The view's own event record, as its mouse walk hands it on: a script
    // reads engine memory, not the test's stack.
    frEvent& event = sample_->view()->event;
    event = frEvent{};
    event.type = frCLICK;
    event.mouseX = kSampleWidth / 2;
    event.mouseY = kSampleHeight / 2;
    BOOL answer = FALSE;
    const auto [code, message] = RaisedWithMessage(
        [&] { answer = cube_->Ops()->OnEvent(cube_, static_cast<INT32>(LowWord(&event)), nullptr); });
    EXPECT_EQ(code, exErrNone) << message;
    return answer;
  }

  std::unique_ptr<SampleWorld> sample_;
  Geometry* cube_ = nullptr;
  inet* net_ = nullptr;
  const inetMethods* realNet_ = nullptr;
  wave* wave_ = nullptr;
  const waveMethods* realWave_ = nullptr;
};

// The turn of a pose about the cube's y axis, in degrees 0 .. 360: the
// track turns about y, then tilts by -25 degrees about x, which leaves the x
// row (cos a, 0, -sin a) as (cos a, sin a sin 25, -sin a cos 25).
REAL SampleTurnOf(const fxMat4& m) {
  const REAL tilt = 25.0f * 3.14159265f / 180.0f;
  const REAL degrees = std::atan2(-m.mXZ / std::cos(tilt), m.mXX) * 180.0f / 3.14159265f;
  return degrees < 0.0f ? degrees + 360.0f : degrees;
}

bool SampleSamePose(const fxMat4& a, const fxMat4& b) {
  const REAL* x = &a.mXX;
  const REAL* y = &b.mXX;
  for (INT32 i = 0; i < 12; ++i)
    if (std::fabs(x[i] - y[i]) > 1e-3f) return false;
  return true;
}

TEST_F(SampleWorldTest, TheScriptIsTheCubesClassAndTheCubeTurnsOnceIn4Seconds) {
  spClassTable* classes = sample_->host()->GetSpClassTable();
  spClass* clicker = classes->Ops()->FindClassByName(classes, "Clicker");
  ASSERT_NE(clicker, nullptr);
  EXPECT_TRUE(cube_->IsA(clicker));
  EXPECT_TRUE(clicker->byteCode != nullptr) << "compiled from the script";

  struct Case {
    UINT32 ms;
    REAL turn;  // degrees about the cube's y axis
  };
  const Case cases[] = {{0, 0}, {500, 45}, {1000, 90}, {2000, 180}, {3000, 270}, {4500, 45}, {9000, 90}};
  for (const Case& c : cases) {
    const fxMat4 pose = PoseAt(c.ms);
    REAL difference = std::fabs(SampleTurnOf(pose) - c.turn);
    if (difference > 180.0f) difference = 360.0f - difference;
    EXPECT_LT(difference, 1.0f) << c.ms << " ms: " << SampleTurnOf(pose);
  }
  EXPECT_TRUE(SamplePageEvents().empty());
}

TEST_F(SampleWorldTest, AClickPlaysTheToneTellsThePageAndStopsOrRestartsTheTurning) {
  PoseAt(0);
  const fxMat4 before = PoseAt(1000);
  ASSERT_TRUE(Click());
  EXPECT_EQ(SamplePageEvents(), std::vector<std::string>{"Clicked"});
  // The tone: a voice of the data of the cube's sound "Tone".
  auto* tone = static_cast<Sound*>(cube_->Ops()->HFind(cube_, "Tone", SoundClass()));
  ASSERT_NE(tone, nullptr);
  const auto* data = static_cast<const WaveData*>(tone->hSound.get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->rate, 22050);
  EXPECT_EQ(data->bits, 16);
  EXPECT_EQ(data->channels, 1);
  EXPECT_EQ(data->dataSize, 5513 * 2);  // 0.25 s to the nearest sample
  // 880 Hz: 220 periods in 0.25 s, two sign changes each.
  const auto* pcm = reinterpret_cast<const UINT8*>(data + 1);
  INT32 crossings = 0, loudest = 0;
  for (INT32 i = 1; i < data->dataSize / 2; ++i) {
    const INT32 a = static_cast<INT16>(pcm[2 * i - 2] | pcm[2 * i - 1] << 8);
    const INT32 b = static_cast<INT16>(pcm[2 * i] | pcm[2 * i + 1] << 8);
    if ((a < 0) != (b < 0)) ++crossings;
    loudest = std::max(loudest, std::abs(b));
  }
  EXPECT_NEAR(crossings, 440, 2);
  EXPECT_NEAR(loudest, 16384, 50);  // amplitude 0.5
  ASSERT_FALSE(WaveRec().plays.empty()) << testing::PrintToString(WaveRec().calls);
  EXPECT_EQ(WaveRec().plays.back().sound.get(), tone->hSound.get());

  // Stopped: the pose holds over two seconds.
  EXPECT_TRUE(SampleSamePose(PoseAt(2000), before));
  EXPECT_TRUE(SampleSamePose(PoseAt(3000), before));
  // The second click restarts the turning where it stopped: a quarter turn
  // a second from there.
  ASSERT_TRUE(Click());
  EXPECT_EQ(SamplePageEvents(), (std::vector<std::string>{"Clicked", "Clicked"}));
  EXPECT_TRUE(SampleSamePose(PoseAt(3000), before));
  const REAL turned = SampleTurnOf(PoseAt(4000)) - SampleTurnOf(before);
  EXPECT_NEAR(turned, 90.0f, 1.0f);
  EXPECT_EQ(WaveRec().plays.size(), 2u);
}

// Frames 5, 15 and 30 of a run at 15 frames a second: a checkered cube lit
// from the upper left on black, turned further in each.
TEST_F(SampleWorldTest, TheReferenceFramesShowTheCheckeredCubeTurning) {
  const char* dir = std::getenv("KEMRA_PNG_DIR");
  std::vector<std::vector<UINT32>> frames;
  for (INT32 frame : {5, 15, 30}) {
    sample_->DrawFrame(frame, 15);
    const UINT32* pixels = sample_->Frame();
    frames.emplace_back(pixels, pixels + kSampleWidth * kSampleHeight);
    if (dir && *dir) {
      EXPECT_TRUE(sample_->WritePng(std::string(dir) + "/sample-frame-" + std::to_string(frame) + ".png"));
    }
    // Black corners, the cube in the middle with the checkerboard's two
    // colours (lit to different shades).
    EXPECT_EQ(sample_->Pixel(2, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(sample_->Pixel(kSampleWidth - 3, kSampleHeight - 3) & 0xFFFFFF, 0u);
    INT32 reddish = 0, light = 0;
    for (INT32 y = kSampleHeight / 2 - 40; y < kSampleHeight / 2 + 40; ++y)
      for (INT32 x = kSampleWidth / 2 - 40; x < kSampleWidth / 2 + 40; ++x) {
        const UINT32 p = sample_->Pixel(x, y);
        const INT32 r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if (r > 2 * g + 10 && r > 2 * b + 10) ++reddish;
        if (g > 60 && std::abs(r - g) < 40 && std::abs(g - b) < 40) ++light;
      }
    EXPECT_GT(reddish, 200) << "frame " << frame;
    EXPECT_GT(light, 200) << "frame " << frame;
  }
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);
}

}  // namespace
