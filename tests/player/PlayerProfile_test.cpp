// The core profile "core.prf" as one table of files read and written back
// through a started core, the folder by site version, and the trace log
// "kemra.log": who decides its mode, the cut of long event texts, its
// reopening after the last release, and the object tree dump.
#include "player/PlayerProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/net/inet.h"
#include "core/objects/Object.h"
#include "platform/Clock.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "player/PlayerTestKit.h"
#include "player/PlayerTrace.h"
#include "support/TestShellSite.h"

namespace {

namespace fs = std::filesystem;

using playertest::ReadFileText;
// Binary mode keeps "\n" and "\r\n" exactly as the cases spell them. The stream closes on return,
// so the text is complete before the profile is read.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A started core (its engine made by a start on a missing file) on a test
// site, in a temporary current directory that receives "kemra.log".
class PlayerProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoreModuleAttach(0);
    old_ = fs::current_path();
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("player-profile-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The log is opened by a relative name, so the directory has to change before a core starts
    // and can write to it.
    fs::current_path(dir_);
    fs::remove(dir_ / "kemra.log");
    site_ = TestShellSite::Create();
    core_ = Started();
  }
  void TearDown() override {
    // A test that starts no second core leaves second_ null. Whoever releases a core during a test
    // must replace the pointer, or it is released twice here.
    for (CoreInstance* c : {core_, second_})
      if (c) c->vtbl->Release(c);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
    // The process leaves the folder before it is deleted, and the error code keeps a failed
    // removal from throwing.
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Uses EXPECT because ASSERT needs a function that returns void. The caller owns the returned
  // core and must store it in core_ or second_ for TearDown to release.
  CoreInstance* Started() {
    CoreInstance* core = nullptr;
    EXPECT_EQ(CoreCreateInstance(&core), 0);
    CoreStartBlock b{};
    b.size = 80;
    b.site = site_;
    b.right = 320;
    b.bottom = 240;
    b.pageUrl = site_->Text("http://example.test/index.html");
    b.contentFile = site_->Text("/nonexistent/main.kwc");
    b.contentUrl = site_->Text("main.kwc");
    EXPECT_EQ(core->vtbl->Start(core, &b), 11);
    return core;
  }
  PlayerInstance* player() { return core_->player; }
  fs::path UserProfile() const { return fs::path(site_->userFolder) / "core.prf"; }
  std::string Log() const { return ReadFileText(dir_ / "kemra.log"); }

  fs::path old_, dir_;
  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  CoreInstance* second_ = nullptr;
};

TEST_F(PlayerProfileTest, FilesReadAndWrittenBack) {
  const std::string longLine = "Test=" + std::string(300, '7') + "\n";
  // 5 + 249 + 1 characters and the line end make 256 bytes, the longest line these cases read;
  // longLine has 306.
  const std::string longest = "Test=" + std::string(249, '0') + "5\n";  // 256 bytes with its line end
  struct Case {
    const char* name;
    std::string text;
    ProfileSettings settings;  // Hardware, Trace, Security, ForceUpdate, Test
    INT32 rate;
    const char* written;
  };
  // The rate is the bandwidth divided by 10, so 56000 gives 5600 and 9 gives 0. Writing follows a
  // fixed key order, leaves out zero values, and turns ForceUpdate=5 into 1. An overlong line is
  // dropped with its tail, so the leftover digits are not taken for a new line.
  const std::vector<Case> cases = {
      {"lower-case key", "bandwidth=56000\n", {2, 0, 0, 0, 0}, 5600, "Hardware=2\nBandwidth=56000\n"},
      {"bandwidth below 10", "Bandwidth=9\n", {2, 0, 0, 0, 0}, 0, "Hardware=2\n"},
      {"negative bandwidth", "Bandwidth=-5000\n", {2, 0, 0, 0, 0}, 0, "Hardware=2\n"},
      {"trace append", "Trace=append\r\n", {2, 2, 0, 0, 0}, 0, "Hardware=2\nTrace=a\n"},
      {"trace rewrite", "TRACE=Rewrite\n", {2, 1, 0, 0, 0}, 0, "Hardware=2\nTrace=r\n"},
      {"trace off", "Trace=off\n", {2, 0, 0, 0, 0}, 0, "Hardware=2\n"},
      {"security 2", "Security=2\n", {2, 0, 2, 0, 0}, 0, "Hardware=2\nSecurity=2\n"},
      {"security 3", "Security=3\n", {2, 0, 0, 0, 0}, 0, "Hardware=2\n"},
      {"hexadecimal", "Hardware=0x3\n", {3, 0, 0, 0, 0}, 0, "Hardware=3\n"},
      {"force update", "ForceUpdate=5\n", {2, 0, 0, 5, 0}, 0, "Hardware=2\nForceUpdate=1\n"},
      {"unknown and no '='", "Colour=5\nno equals here\nTest=7", {2, 0, 0, 0, 7}, 0, "Hardware=2\nTest=7\n"},
      {"every key, table order",
       "Test=1\nSecurity=1\nTrace=a\nBandwidth=100\nHardware=1\n",
       {1, 2, 1, 0, 1},
       10,
       "Hardware=1\nBandwidth=100\nTrace=a\nSecurity=1\nTest=1\n"},
      {"overlong line skipped whole",
       longLine + "Security=1\n",
       {2, 0, 1, 0, 0},
       0,
       "Hardware=2\nSecurity=1\n"},
      {"256-byte line read", longest, {2, 0, 0, 0, 5}, 0, "Hardware=2\nTest=5\n"},
  };
  PlayerInstance* p = player();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(UserProfile(), c.text);
    // Values no case expects: a read that failed to reset Test or the rate would leave 99 behind.
    p->settings->Test = 99;  // the read starts from the defaults
    p->throttle->rate = 99;
    p->Ops()->ReadCoreProfile(p);
    EXPECT_EQ(p->settings->Hardware, c.settings.Hardware);
    EXPECT_EQ(p->settings->Trace, c.settings.Trace);
    EXPECT_EQ(p->settings->Security, c.settings.Security);
    EXPECT_EQ(p->settings->ForceUpdate, c.settings.ForceUpdate);
    EXPECT_EQ(p->settings->Test, c.settings.Test);
    EXPECT_EQ(p->throttle->rate, c.rate);
    p->Ops()->WriteCoreProfile(p);
    EXPECT_EQ(ReadFileText(UserProfile()), c.written);
  }
  // A missing file keeps the defaults.
  fs::remove(UserProfile());
  // Differs from the default, so the 0 below proves that a missing file resets the settings and
  // does not just leave them alone.
  p->settings->Security = 2;
  p->Ops()->ReadCoreProfile(p);
  EXPECT_EQ(p->settings->Hardware, 2);
  EXPECT_EQ(p->settings->Security, 0);
}

TEST_F(PlayerProfileTest, FolderBySiteVersion) {
  PlayerInstance* p = player();
  const fs::path shared = fs::path(site_->sharedFolder) / "core.prf";
  WriteFile(shared, "Hardware=1\n");
  WriteFile(UserProfile(), "Hardware=3\n");
  for (INT32 version : {1, 3, 4, 5}) {
    // The version changes under a running core, so the folder must be chosen anew at each read and
    // write.
    site_->version = version;
    p->Ops()->ReadCoreProfile(p);
    EXPECT_EQ(p->settings->Hardware, version < 4 ? 1 : 3) << version;
  }
  // Written where it is read.
  site_->version = 3;
  // The last read, at version 5, took Hardware=3 from the user's folder. Writing at version 3
  // therefore replaces the shared file's Hardware=1, while the user's file stays without Test.
  p->settings->Test = 4;
  p->Ops()->WriteCoreProfile(p);
  EXPECT_EQ(ReadFileText(shared), "Hardware=3\nTest=4\n");
  EXPECT_EQ(ReadFileText(UserProfile()), "Hardware=3\n");
}

TEST_F(PlayerProfileTest, FirstWriterChoosesTheLogModeForTheProcess) {
  // A fixed time makes the prefix of each line predictable: the number padded to eight columns,
  // then a colon and a space.
  platform::SetFakeClock(1234);
  second_ = Started();
  PlayerInstance* rewrites = player();
  PlayerInstance* appends = second_->player;
  rewrites->settings->Trace = 1;
  appends->settings->Trace = 2;
  // The rewriting instance first: the old log goes.
  PlayerCloseTraceLog();
  WriteFile(dir_ / "kemra.log", "old\n");
  // Binding selects the instance whose Trace setting PlayerLogF uses. The first line after a close
  // opens the file in that instance's mode, and later lines from the other instance simply follow
  // it.
  CoreBindInstance(rewrites);
  PlayerLogF("one\n");
  CoreBindInstance(appends);
  PlayerLogF("two\n");
  PlayerCloseTraceLog();
  EXPECT_EQ(Log(), "    1234: one\n    1234: two\n");
  // The appending instance first: the old log stays.
  WriteFile(dir_ / "kemra.log", "old\n");
  // The rewriting instance writes second here, and its mode must not empty a log that is already
  // open.
  CoreBindInstance(appends);
  PlayerLogF("three\n");
  CoreBindInstance(rewrites);
  PlayerLogF("four\n");
  PlayerCloseTraceLog();
  EXPECT_EQ(Log(), "old\n    1234: three\n    1234: four\n");
  // No trace setting, no line.
  rewrites->settings->Trace = 0;
  // The rewriting instance is still the bound one, so its cleared setting decides, although the
  // other still traces.
  PlayerLogF("five\n");
  PlayerCloseTraceLog();
  EXPECT_EQ(Log(), "old\n    1234: three\n    1234: four\n");
  platform::ClearFakeClock();
}

TEST_F(PlayerProfileTest, LongEventsAreCutInTheLogOnlyAndTheLogReopensAfterTheLastRelease) {
  PlayerInstance* p = player();
  p->settings->Trace = 2;
  CoreBindInstance(p);
  const std::string event(500, 'e');
  inet* net = p->GetInet();
  net->Ops()->FireEvent(net, site_->Text(event.c_str()));
  ASSERT_FALSE(site_->events.empty());
  EXPECT_EQ(site_->events.back(), event);
  // Read while the log is still open, so a line must reach the file as soon as it is written.
  const std::string log = Log();
  // The closing quote directly after 200 letters shows where the cut falls; the site above still
  // got all 500.
  EXPECT_NE(log.find("FireEvent '" + std::string(200, 'e') + "'\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(std::string(201, 'e')), std::string::npos);
  // The last release of a core closes the log; the next line opens it again.
  core_->vtbl->Release(core_);
  // No second core runs in this test, so that release was the last one. Storing the new core also
  // keeps TearDown from releasing the old one again.
  core_ = Started();
  // If the old file were still held open, the next line would go to the deleted file and the
  // search below would find nothing.
  fs::remove(dir_ / "kemra.log");
  core_->player->settings->Trace = 2;
  CoreBindInstance(core_->player);
  PlayerLogF("again\n");
  EXPECT_NE(Log().find("again\n"), std::string::npos);
}

TEST_F(PlayerProfileTest, TreeDumpOfThreeLevelsAndTheDepthLimit) {
  PlayerInstance* p = player();
  p->settings->Trace = 2;
  CoreBindInstance(p);
  mmSys* mm = p->GetMmSys();
  // The nodes live in a pool of their own, which is released as a whole at the end instead of node
  // by node.
  Pool* pool = mm->vtbl->NewPool(mm);
  auto make = [&](const char* name, Object* parent) {
    auto* o = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), pool));
    o->Ops()->SetName(o, name);
    // Each new child goes in front of its siblings, so B is made before A and yet is listed after
    // it.
    if (parent) o->Ops()->Attach(o, parent);  // a first child
    return o;
  };
  Object* root = make("Root", nullptr);
  Object* b = make("B", root);
  Object* a = make("A", root);
  Object* a1 = make("A1", a);
  PlayerCloseTraceLog();
  fs::remove(dir_ / "kemra.log");
  PlayerDumpTree(root);
  PlayerCloseTraceLog();
  std::vector<std::string> lines;
  std::stringstream log(Log());
  // Cuts off the ten columns of the time prefix, which varies here because no fake clock is set.
  for (std::string line; std::getline(log, line);) lines.push_back(line.substr(10));
  // The dump prints an address as its low 32 bits in hexadecimal, so the expected text narrows the
  // pointer in the same way.
  auto hex = [](const void* o) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(o)));
    return std::string(text);
  };
  const std::vector<std::string> expected = {"Object Root " + hex(root), "|    Object A " + hex(a),
                                             "|    |    Object A1 " + hex(a1), "|    Object B " + hex(b)};
  EXPECT_EQ(lines, expected);
  // A chain deeper than the tree limit: the dump stops descending there.
  Object* deep = make("D", nullptr);
  Object* at = deep;
  // 1100 levels pass the limit of 1024, so the lowest 76 nodes must be missing from the dump.
  for (INT32 i = 0; i < 1100; ++i) at = make("d", at);
  fs::remove(dir_ / "kemra.log");
  PlayerDumpTree(deep);
  PlayerCloseTraceLog();
  std::stringstream deepLog(Log());
  INT32 count = 0;
  for (std::string line; std::getline(deepLog, line);) ++count;
  EXPECT_EQ(count, 1025);  // the root and 1024 levels below it
  // Without tracing, nothing.
  p->settings->Trace = 0;
  fs::remove(dir_ / "kemra.log");
  PlayerDumpTree(root);
  // With tracing off the file must not even be created, which an empty log would not show.
  EXPECT_FALSE(fs::exists(dir_ / "kemra.log"));
  pool->vtbl->Release(pool);
}

}  // namespace
