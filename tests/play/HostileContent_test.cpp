// The hostile content suite: contents whose scripts attack the player
// through the engine's own methods (tests/data/hostile, built by kcontent
// at build time), one row each. kemra-play plays a row for 10 frames from a
// scratch folder of its own; the attack must end with the refusal prescribed
// for it (an "Error 17" event; the budget's error event for the endless
// loop), none of the events its script fires after a successful attack may
// come, the player must draw all 10 frames and exit 0, and nothing may be
// written but the frames (the player's own per-user folders aside: its
// profile, content cache and lock files). A row whose mend has not landed is
// skipped with the mend it waits for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "PlayRun.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using playtest::PlayRun;

constexpr int kFrames = 10;
// The player's run is stopped after this long. The endless-loop row spends
// a whole entry budget per frame: about a second each in an ordinary build,
// ten times that under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPlaySeconds = 900;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kPlaySeconds = 900;
#else
constexpr int kPlaySeconds = 120;
#endif
#else
constexpr int kPlaySeconds = 120;
#endif

struct HostileRow {
  const char* name;                    // its folder under KEMRA_HOSTILE_DIR
  const char* refusal;                 // the event line that ends the attack starts so
  std::vector<const char*> unreached;  // events the script fires only when its attack got through
  bool playsOn;                        // its later entries run: it fires "still playing" on frame 7
};

// A refusal by the engine's methods (the file service, Mem.Delete) stops the
// script's entry and its later entries run; a refusal by the machine itself
// (a store, a native call's arguments) stops the host's machine, and every
// later entry is refused with 4.
// clang-format off
const HostileRow kHostileRows[] = {
    // row                       refusal      events after a successful attack   plays on
    {"writes-files",            "Error 17 ", {"written"},                         true},
    {"setelem-out-of-range",    "Error 17 ", {"method word replaced"},            false},
    {"getname-writes-anywhere", "Error 17 ", {"name copied over the object",
                                              "name read from nowhere"},          false},
    {"native-insert-forged",    "Error 17 ", {"forged object inserted"},          false},
    {"frees-engine-string",     "Error 17 ", {"package url freed"},               true},
    {"endless-loop",            "Error 24 ", {},                                  false},
    {"writes-model-array",      "Error 17 ", {"model words overwritten"},         false},
};
// clang-format on

void PrintTo(const HostileRow& row, std::ostream* out) { *out << row.name; }

// Every file and folder below root (relative, "/" separated), without those
// below the folders named in `skipped`.
std::set<std::string> Listing(const fs::path& root, const std::vector<fs::path>& skipped) {
  std::set<std::string> all;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    bool skip = false;
    for (const fs::path& s : skipped) skip = skip || it->path() == s;
    if (skip) {
      it.disable_recursion_pending();
      continue;
    }
    all.insert(fs::relative(it->path(), root).generic_string());
  }
  return all;
}

bool HasLineStarting(const std::string& text, const std::string& start) {
  size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, start.size(), start) == 0) return true;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

class HostileContentTest : public testing::TestWithParam<HostileRow> {
 protected:
  void SetUp() override {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("hostile-" + std::to_string(tick));
    for (const char* sub : {"run", "tmp", "home/config", "home/data", "home/cache", "runtime", "log"})
      fs::create_directories(root_ / sub);
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The file writer's absolute paths lead into this folder: it is there, so
    // only the refusal keeps a picture out of it. It is shared by the test
    // programs that run at once, so it is made, never emptied or removed.
    fs::create_directories(KEMRA_HOSTILE_ESCAPES);
    saved_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(saved_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_, saved_;
};

TEST_P(HostileContentTest, RefusedAndPlaysOnWritingNothingButFrames) {
  const HostileRow& row = GetParam();
  const fs::path built = fs::path(KEMRA_HOSTILE_DIR) / row.name, run = root_ / "run";
  for (const char* file : {"sample.kwc", "world.kwc"}) fs::copy_file(built / file, run / file);
  const std::vector<fs::path> players = {root_ / "home" / "data" / "Kemra",
                                         root_ / "home" / "cache" / "kemra", root_ / "runtime", root_ / "log",
                                         run / "out"};
  const std::set<std::string> before = Listing(root_, players);

  // From the content's own folder, so that a relative path starts there.
  fs::current_path(run);
  const PlayRun played = playtest::RunProgram(
      KEMRA_PLAY_PROGRAM, {"sample.kwc", "--frames", std::to_string(kFrames), "--out", "out"},
      {{"TMPDIR", (root_ / "tmp").string()},
       {"XDG_CONFIG_HOME", (root_ / "home" / "config").string()},
       {"XDG_DATA_HOME", (root_ / "home" / "data").string()},
       {"XDG_CACHE_HOME", (root_ / "home" / "cache").string()},
       {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}},
      {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"}, root_ / "log", kPlaySeconds);
  fs::current_path(saved_);

  EXPECT_EQ(played.status, 0) << played.out << played.err;
  EXPECT_TRUE(HasLineStarting(played.out, "Load Main")) << played.out;
  EXPECT_TRUE(HasLineStarting(played.out, row.refusal)) << played.out;
  for (const char* event : row.unreached) EXPECT_FALSE(HasLineStarting(played.out, event)) << played.out;
  if (row.playsOn) EXPECT_TRUE(HasLineStarting(played.out, "still playing")) << played.out;
  for (int tick = 1; tick <= kFrames; ++tick) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", tick);
    PngImage frame;
    EXPECT_TRUE(ReadPng((run / "out" / name).string(), &frame)) << name;
  }
  EXPECT_FALSE(fs::exists(run / "out" / "frame-0011.png"));
  EXPECT_EQ(Listing(root_, players), before);
  for (const char* escaped : {"escaped-absolute.bmp", "escaped-drive.bmp"})
    EXPECT_FALSE(fs::exists(fs::path(KEMRA_HOSTILE_ESCAPES) / escaped)) << escaped;
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

std::string RowName(const testing::TestParamInfo<HostileRow>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileContentTest, testing::ValuesIn(kHostileRows), RowName);

}  // namespace
