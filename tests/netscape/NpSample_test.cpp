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
#include "support/PngReader.h"
#include "support/SpawnProgram.h"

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
  std::map<std::string, LoopbackHttpServer::Response> routes;
  for (const auto& e : fs::directory_iterator(KEMRA_SAMPLE_DIR))
    if (e.is_regular_file())
      routes["/site/" + e.path().filename().string()] = LoopbackHttpServer::Response::Ok(ReadAll(e.path()));
  routes["/site/page.html"] = LoopbackHttpServer::Response::Ok("<html></html>");
  return routes;
}

// The window's pixels as RGB rows.
std::vector<UINT8> WindowRgb(HWND window) {
  platform::WindowPixelsView v{};
  std::vector<UINT8> rgb;
  if (!platform::WindowPixels(window, &v) || !v.bits) return rgb;
  for (INT32 y = 0; y < v.height; ++y)
    for (INT32 x = 0; x < v.width; ++x) {
      UINT32 c;
      std::memcpy(&c, v.bits + static_cast<size_t>(y) * v.rowBytes + 4 * x, 4);
      rgb.push_back(static_cast<UINT8>(c >> 16));
      rgb.push_back(static_cast<UINT8>(c >> 8));
      rgb.push_back(static_cast<UINT8>(c));
    }
  return rgb;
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
  for (const char* d : {"runtime", "playdata", "playtmp"}) fs::create_directories(root_ / d);
  fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  constexpr INT32 kTicks = 24;
  const pid_t pid =
      testspawn::Spawn({KEMRA_PLAY_PROGRAM, (fs::path(KEMRA_SAMPLE_DIR) / "sample.kwc").string(), "--frames",
                        std::to_string(kTicks), "--out", out.string()},
                       {{"TMPDIR", (root_ / "playtmp").string()},
                        {"XDG_DATA_HOME", (root_ / "playdata").string()},
                        {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}},
                       (root_ / "play.out").string(), (root_ / "play.err").string(), {"KEMRA_PROGRAM_FILES"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(testspawn::WaitFor(pid, 240000), 0) << testspawn::ReadText(root_ / "play.err");

  LoopbackHttpServer server(SampleRoutes(), 64, 120000);
  HarnessOptions options;
  options.pageLocation = server.Url("/site/page.html");
  NpHarness& b = Browser(options);
  ASSERT_EQ(b.InitResult(), NPERR_NO_ERROR);
  // kemra-play's first tick runs at 1000 ms on its clock, right after the
  // core's start; the plug-in's timer fires one period after the start:
  // the start goes one period earlier, so the ticks fall on the same times.
  platform::SetFakeClock(1000 - kPeriod);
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
      char name[32];
      std::snprintf(name, sizeof name, "frame-%04d.png", tick);
      PngImage image;
      ASSERT_TRUE(ReadPng((out / name).string(), &image)) << name;
      EXPECT_TRUE(WindowRgb(e->window) == image.rgb) << "frame " << tick;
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
