// The file service's write side while a content script runs (a record
// linked as the machine links one): every operation that would make, change,
// move or delete a file or folder raises 17 with its path as the message and
// leaves the disk as it was; reads go on; the engine's own writes
// (fiEngineWrites) and an authoring host's pass; with no script running
// nothing is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/ScriptRuns.h"
#include "core/kernel/exSys.h"
#include "platform/Paths.h"
#include "support/EngineProbes.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

// A script method runs on this thread for the record's life, linked as
// the machine links one.
class GateScriptRun {
 public:
  GateScriptRun() {
    run_.outer = scRunningMethods.innermost;
    scRunningMethods.innermost = &run_;
  }
  ~GateScriptRun() { scRunningMethods.innermost = run_.outer; }
  GateScriptRun(const GateScriptRun&) = delete;
  GateScriptRun& operator=(const GateScriptRun&) = delete;

 private:
  ScriptRun run_{};
};

spInstance* g_gateAuthoringHost = nullptr;
BOOL GateIsAuthoringHost(spInstance* host) { return host == g_gateAuthoringHost ? TRUE : FALSE; }

class FiWriteGateTest : public testing::Test {
 protected:
  FiWriteGateTest() {
    void* svc = nullptr;
    EXPECT_EQ(CreateFiSys(host_.host(), &svc), 0);
    fi_ = static_cast<fiSys*>(svc);
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("fiwritegate-" + std::to_string(tick));
    fs::create_directories(root_ / "dir" / "inner");
    std::ofstream(root_ / "a.txt") << "alpha";
    std::ofstream(root_ / "dir" / "inner" / "b.txt") << "beta";
    platform::SetDriveFolder('G', root_.c_str());
    script_.emplace();
  }
  ~FiWriteGateTest() override {
    script_.reset();
    fi_->vtbl->Release(fi_);
    platform::SetDriveFolder('G', nullptr);
    std::error_code ignored;
    fs::permissions(root_ / "a.txt", fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  // Every file and folder of the sandbox with its size, and the first
  // file's permissions.
  std::set<std::string> Disk() const {
    std::set<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(root_))
      all.insert(fs::relative(e.path(), root_).string() + " " +
                 (e.is_regular_file() ? std::to_string(e.file_size()) : "dir"));
    all.insert("perms " + std::to_string(static_cast<int>(fs::status(root_ / "a.txt").permissions())));
    return all;
  }

  // The operations that change the disk, each answering whether it did.
  struct Write {
    const char* what;
    const char* message;  // the path the refusal names
    std::function<bool(fiSys*)> run;
  };
  static std::vector<Write> Writes() {
    auto opened = [](fiSys* fi, const CHAR* path, INT32 mode) {
      fiFile* f = fi->Ops()->OpenFile(fi, path, mode, 0);
      if (f) f->vtbl->Release(f);
      return f != nullptr;
    };
    return {
        {"open new for writing", "G:\\new.bmp",
         [=](fiSys* fi) { return opened(fi, "G:\\new.bmp", fiModeWrite); }},
        {"open for update", "G:\\a.txt", [=](fiSys* fi) { return opened(fi, "G:\\a.txt", fiModeReadWrite); }},
        {"open text for writing", "G:\\a.txt",
         [=](fiSys* fi) { return opened(fi, "G:\\a.txt", fiModeWriteText); }},
        {"open text for update", "G:\\a.txt",
         [=](fiSys* fi) { return opened(fi, "G:\\a.txt", fiModeReadWriteText); }},
        {"delete", "G:\\a.txt", [](fiSys* fi) { return fi->Ops()->DeleteFile(fi, "G:\\a.txt") != 0; }},
        {"move", "G:\\moved.txt",
         [](fiSys* fi) { return fi->Ops()->MoveFile(fi, "G:\\a.txt", "G:\\moved.txt") != 0; }},
        {"copy", "G:\\copy.txt",
         [](fiSys* fi) { return fi->Ops()->CopyFile(fi, "G:\\a.txt", "G:\\copy.txt") != 0; }},
        {"set read-only", "G:\\a.txt",
         [](fiSys* fi) { return fi->Ops()->SetReadOnly(fi, "G:\\a.txt", TRUE) != 0; }},
        {"create folders", "G:\\made\\deeper",
         [](fiSys* fi) { return fi->Ops()->CreateFolders(fi, "G:\\made\\deeper") != 0; }},
        {"remove a folder tree", "G:\\dir",
         [](fiSys* fi) { return fi->Ops()->RemoveFolder(fi, "G:\\dir") != 0; }},
    };
  }

  TestHost host_;
  fiSys* fi_ = nullptr;
  fs::path root_;
  std::optional<GateScriptRun> script_;
};

TEST_F(FiWriteGateTest, AScriptsWritesAreRefusedWith17AndChangeNothing) {
  const std::set<std::string> before = Disk();
  for (const Write& w : Writes()) {
    SCOPED_TRACE(w.what);
    const auto [code, message] = RaisedWithMessage([&] { w.run(fi_); });
    EXPECT_EQ(code, exErrBadAddress);
    EXPECT_EQ(message, w.message);
    EXPECT_EQ(Disk(), before);
  }
  // A temporary name is a new file too.
  FILENAME temp = "x";
  EXPECT_EQ(RaisedCode([&] { fi_->Ops()->MakeTempFileName(fi_, temp); }), exErrBadAddress);
  // Reading goes on.
  EXPECT_EQ(RaisedCode([&] {
              fiFile* f = fi_->Ops()->OpenFile(fi_, "G:\\a.txt", fiModeRead, 0);
              ASSERT_NE(f, nullptr);
              CHAR text[8] = {};
              INT32 got = 0;
              EXPECT_TRUE(f->vtbl->Read(f, text, 5, &got));
              EXPECT_STREQ(text, "alpha");
              f->vtbl->Release(f);
              EXPECT_TRUE(fi_->Ops()->IsFile(fi_, "G:\\dir\\inner\\b.txt"));
            }),
            exErrNone);
}

TEST_F(FiWriteGateTest, TheEnginesOwnWritesAnAuthoringHostsAndNoScriptPass) {
  AuthoringAccess authoring = Authoring();
  authoring.IsAuthoringHost = GateIsAuthoringHost;
  const AuthoringAccess* installed = SetAuthoringAccess(&authoring);
  const struct {
    const char* what;
    bool engines;  // inside fiEngineWrites
    std::function<void()> enter, leave;
  } kCases[] = {
      {"the engine's own", true, [] {}, [] {}},
      {"an authoring host", false, [&] { g_gateAuthoringHost = host_.host(); },
       [] { g_gateAuthoringHost = nullptr; }},
      {"no script running", false, [&] { script_.reset(); }, [&] { script_.emplace(); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::optional<fiEngineWrites> own;
    if (c.engines) own.emplace();
    c.enter();
    for (const Write& w : Writes()) {
      SCOPED_TRACE(w.what);
      bool done = false;
      EXPECT_EQ(RaisedCode([&] { done = w.run(fi_); }), exErrNone);
      EXPECT_TRUE(done);
      // Each write undone for the next: the file back, writable, the
      // folders as they were.
      std::error_code ignored;
      fs::permissions(root_ / "a.txt", fs::perms::owner_write, fs::perm_options::add, ignored);
      if (fs::exists(root_ / "moved.txt")) fs::rename(root_ / "moved.txt", root_ / "a.txt");
      std::ofstream(root_ / "a.txt") << "alpha";
      for (const char* made : {"new.bmp", "copy.txt", "made"}) fs::remove_all(root_ / made, ignored);
      fs::create_directories(root_ / "dir" / "inner");
    }
    c.leave();
  }
  SetAuthoringAccess(installed);
}

// A script method that starts inside the engine's own writes (a callback of
// the work that began them) is refused again; when it has returned, the
// engine's writes pass again.
TEST_F(FiWriteGateTest, AScriptCalledBackDuringTheEnginesOwnWritesIsRefused) {
  const fiEngineWrites own;
  const std::vector<Write> writes = Writes();  // held: the rows are read after this line
  const Write& create = writes[0];
  {
    const GateScriptRun callback;
    EXPECT_EQ(RaisedCode([&] { create.run(fi_); }), exErrBadAddress);
    EXPECT_FALSE(fs::exists(root_ / "new.bmp"));
  }
  bool done = false;
  EXPECT_EQ(RaisedCode([&] { done = create.run(fi_); }), exErrNone);
  EXPECT_TRUE(done);
}

}  // namespace
