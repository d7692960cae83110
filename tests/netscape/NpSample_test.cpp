// The sample through NPKemra and the real core, served by the loopback
// server: the embed asks for the page location, collects the content,
// loads the core, ticks it from the window timer, delivers the core's own
// requests and reports "Load Main" to the page's Java class; its frames are
// the frames kemra-play writes at the same ticks. Two embeds that need the
// same missing core fetch it once (its signature, then the package as a
// file stream) and both play afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "NpTestKit.h"
#include "shell/CorePackage.h"
#include "support/ComponentKeySetting.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlayFrames.h"

namespace nptest {
namespace {

constexpr INT32 kWidth = 320, kHeight = 240;
constexpr UINT32 kPeriod = 1000 / 15;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sample's files, by the name the page asks for.
std::map<std::string, LoopbackHttpServer::Response> SampleRoutes() {
  return playframes::SampleRoutes(KEMRA_SAMPLE_DIR, "/site/");
}

Attributes SampleEmbed(const std::string& name) {
  return {{"name", name},
          {"src", "sample.kwc"},
          {"width", std::to_string(kWidth)},
          {"height", std::to_string(kHeight)},
          {"bgcolor", "#FFFFFF"},
          {"hardware", "0"}};
}

class NpSampleTest : public NpWorld {
 protected:
  fs::path ProgramsFolder() override { return KEMRA_BUILD_DIR; }
};

TEST_F(NpSampleTest, TheSamplePlaysAsKemraPlayPlaysIt) {
  // kemra-play's frames of the sample.
  const fs::path out = root_ / "frames";
  constexpr INT32 kTicks = 24;
  ASSERT_EQ(playframes::RunPlay(KEMRA_PLAY_PROGRAM, (fs::path(KEMRA_SAMPLE_DIR) / "sample.kwc").string(),
                                kTicks, out, root_),
            0)
      << testspawn::ReadText(root_ / "play.err");

  LoopbackHttpServer server(SampleRoutes(), 64, 120000);
  HarnessOptions options;
  options.pageLocation = server.Url("/site/page.html");
  NpHarness& b = Browser(options);
  ASSERT_EQ(b.InitResult(), NPERR_NO_ERROR);
  // The plug-in's timer fires one period after the start, kemra-play's
  // first tick right after it.
  platform::SetFakeClock(playframes::StartClock(kPeriod));
  Embed* e = b.New(SampleEmbed("sample"));
  ASSERT_NE(e, nullptr);
  b.Serve();
  EXPECT_EQ(b.Requests()[0].url, "javascript:document.location;");
  EXPECT_GE(b.HttpRequests("/site/sample.kwc"), 1);
  for (INT32 tick = 1; tick <= kTicks; ++tick) {
    b.Serve();
    b.Advance(kPeriod);
    if (tick == 1) {
      ASSERT_FALSE(e->events.empty()) << "no event at the first tick";
      EXPECT_EQ(e->events[0], (std::pair<std::string, std::string>{"sample", "Load Main"}));
    }
    if (tick == 2 || tick == 12 || tick == kTicks) {
      const PngImage image = playframes::PlayFrame(out, tick);
      ASSERT_FALSE(image.rgb.empty()) << "frame " << tick;
      EXPECT_TRUE(playframes::WindowRgb(e->window) == image.rgb) << "frame " << tick;
    }
  }
  for (const auto& [name, text] : e->events) EXPECT_EQ(text.rfind("Error", 0), std::string::npos) << text;
  // A page command reaches the core on a later message.
  b.JavaDo(e, "cmd=ShowPerf");
  b.Advance(kPeriod);
  for (const auto& [name, text] : e->events) EXPECT_EQ(text.rfind("Error", 0), std::string::npos) << text;
  b.Destroy(e);
  EXPECT_EQ(b.LiveAllocations(), 0);
}

// Two embeds need the missing core: one package request, both play.
class NpDownloadTest : public NpWorld {
 protected:
  void SetUp() override {
    NpWorld::SetUp();
    // The installed layout without its core.
    const fs::path from = fs::path(KEMRA_BUILD_DIR) / "Kemra";
    for (const auto& e : fs::recursive_directory_iterator(from)) {
      const fs::path to = ProgramsFolder() / "Kemra" / fs::relative(e.path(), from);
      if (e.is_directory())
        fs::create_directories(to);
      else if (e.path().filename() != "rudo224.dll") {
        fs::create_directories(to.parent_path());
        fs::copy_file(e.path(), to);
      }
    }
  }
  int RunPack(const std::string& args, std::string* out = nullptr) {
    const fs::path printed = root_ / "pack.out";
    const int rc =
        std::system((std::string(KEMRA_KCOREPACK) + " " + args + " > " + printed.string() + " 2>&1").c_str());
    if (out) {
      *out = ReadAll(printed);
      while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
    }
    return rc;
  }
};

TEST_F(NpDownloadTest, TwoEmbedsFetchTheMissingCoreOnce) {
  const fs::path core = fs::path(KEMRA_BUILD_DIR) / "Kemra" / "core" / "rudo224.dll";
  if (fs::file_size(core) > static_cast<uintmax_t>(kCorePackageMaxUnpacked))
    GTEST_SKIP() << "this build's core is larger than a download may be (a sanitizer build)";
  std::string publicHex;
  const fs::path secret = root_ / "secret.key", package = root_ / "rudo224.kwn";
  ASSERT_EQ(RunPack("--keygen " + secret.string(), &publicHex), 0);
  ASSERT_TRUE(WriteComponentKeySetting(publicHex.c_str()));
  ASSERT_EQ(RunPack("--key " + secret.string() + " " +
                    (fs::path(KEMRA_BUILD_DIR) / "Kemra" / "core" / "rudo224.dll").string() + " " +
                    package.string()),
            0);
  auto routes = SampleRoutes();
  routes["/players/english/rudo224.kwn"] = LoopbackHttpServer::Response::Ok(ReadAll(package));
  routes["/players/english/rudo224.kwn.sig"] =
      LoopbackHttpServer::Response::Ok(ReadAll(package.string() + ".sig"));
  LoopbackHttpServer server(routes, 64, 120000);
  HarnessOptions options;
  options.pageLocation = server.Url("/site/page.html");
  options.hostMap = {{"http://localhost/", server.Url("/")}};
  NpHarness& b = Browser(options);
  Embed* first = b.New(SampleEmbed("one"));
  Embed* second = b.New(SampleEmbed("two"));
  ASSERT_TRUE(first && second);
  b.Serve();
  INT32 packages = 0;
  for (const auto& r : server.Requests()) packages += r.target == "/players/english/rudo224.kwn";
  EXPECT_EQ(packages, 1);
  EXPECT_TRUE(fs::exists(ProgramsFolder() / "Kemra" / "core" / "rudo224.dll"));
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  for (INT32 tick = 1; tick <= 3; ++tick) {
    b.Serve();
    b.Advance(kPeriod);
  }
  for (Embed* e : {first, second}) {
    ASSERT_FALSE(e->events.empty()) << e->name;
    EXPECT_EQ(e->events[0].second, "Load Main") << e->name;
  }
}

}  // namespace
}  // namespace nptest
