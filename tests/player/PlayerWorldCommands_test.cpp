// The player's world command verbs: the edge cases as one table of command
// lines on a world whose package is already in the document (so the verb
// runs at once), the linear-stream rule, tails run at once or queued, the
// render flags on the recording device, and the progress choice.
#include "player/PlayerWorldCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PlayerTestKit.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/render/cvRender.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/World.h"
#include "core/text/scKeywords.h"
#include "platform/LowMemory.h"
#include "player/PlayerView.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestShellSite.h"

namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A null package gives "none", which is how the expected logs tell a play of the world itself from
// a play of a package.
std::string PkgName(Package* pkg) {
  if (!pkg) return "none";
  CHAR name[64] = {};
  pkg->Ops()->GetName(pkg, name);
  return name;
}

// A world whose load, remove and play are recorded.
void RecDoLoad(World*, Package* pkg, KeywordVal*) { Log().push_back("DoLoad " + PkgName(pkg)); }
void RecDoRemove(World*, Package* pkg, KeywordVal*) { Log().push_back("DoRemove " + PkgName(pkg)); }
BOOL RecDoPlay(Geometry*, Package* pkg, KeywordVal*, fiFile*) {
  Log().push_back("DoPlay " + PkgName(pkg));
  return TRUE;
}
spClass* CmdWorldClass() {
  static spClass* cls = [] {
    // Starts from a copy of the real table, so DoCommand and the rest of the world's behaviour
    // stay real and only these three ends are recorded.
    WorldMethods t = *World::Methods();
    t.DoLoad = RecDoLoad;
    t.DoRemove = RecDoRemove;
    t.DoPlay = RecDoPlay;
    spClass* c =
        spClass::Create(MakeStaticTable(t), "PlayerCommandTestWorld", "World", sizeof(World), nullptr);
    c->superClass = WorldClass();
    return c;
  }();
  return cls;
}

// A geometry that records the commands it is handed.
BOOL RecGeomCommand(Object* self, const CHAR* command, Package*, KeywordVal*, fiFile*) {
  CHAR name[64] = {};
  self->Ops()->GetName(self, name);
  Log().push_back(std::string("Geometry ") + name + " " + command);
  return TRUE;
}
spClass* CmdGeometryClass() {
  static spClass* cls = [] {
    GeometryMethods t = *static_cast<const GeometryMethods*>(GeometryClass()->MethodTable());
    t.OnCommand = RecGeomCommand;
    spClass* c = spClass::Create(MakeStaticTable(t), "PlayerCommandTestGeometry", "Geometry",
                                 GeometryClass()->instanceSize, nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}

// The view's operations that the verbs reach, recorded.
const cvRenderMethods* CommandViewMethods() {
  static const cvRenderMethods* table = [] {
    auto* t = static_cast<cvRenderMethods*>(platform::LowAlloc(sizeof(cvRenderMethods)));
    // Slots not filled in below stay null, so a verb that starts to use another view operation
    // needs a recorder here before it can be tested.
    std::memset(static_cast<void*>(t), 0, sizeof(cvRenderMethods));
    t->SetProgress = [](cvRender*, BOOL show, INT32) {
      Log().push_back(show ? "Progress on" : "Progress off");
    };
    t->Pause = [](cvRender*) -> BOOL {
      Log().push_back("Pause");
      return TRUE;
    };
    t->Resume = [](cvRender*) { Log().push_back("Resume"); };
    // A null file is logged as "none", so the defaults show in the log: a plain WriteMovie gives
    // "WriteMovie 1 15 none".
    t->WriteMovie = [](cvRender*, INT32 kind, INT32 rate, const CHAR* file) -> BOOL {
      Log().push_back("WriteMovie " + std::to_string(kind) + " " + std::to_string(rate) + " " +
                      (file ? file : "none"));
      return FALSE;
    };
    t->CloseMovie = [](cvRender*) { Log().push_back("CloseMovie"); };
    t->AddCommand = [](cvRender*, const CHAR* command) {
      Log().push_back(std::string("AddCommand ") + command);
    };
    return t;
  }();
  return table;
}

// Owns the whole setup. The view only borrows the device and the render arguments, and the package
// file borrows a header string in some tests, so TearDown detaches each of these before releasing
// what it points to.
class PlayerWorldCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoreModuleAttach(0);
    site_ = TestShellSite::Create();
    ASSERT_EQ(CoreCreateInstance(&core_), 0);
    CoreStartBlock b = site_->StartBlock("/nonexistent/folder/main.kwc");
    // The content file does not exist, so Start must answer 11. The player is there all the same,
    // and the rest of the setup is built on it through p().
    ASSERT_EQ(core_->vtbl->Start(core_, &b), 11);
    view_ = std::make_unique<playertest::ViewOverPackage>(p(), playertest::WriteEmptyPackage(dir_),
                                                          "http://example.test/page/main.kwc");
    view_->record->vtbl = CommandViewMethods();
    device_ = std::make_unique<RecordingRenderDevice>(p());
    view_->record->render = device_->device();
    rargs_ = static_cast<RenderArgs*>(platform::LowAlloc(sizeof(RenderArgs)));
    // Zeroed so that motion starts as FALSE and the first "set AntiAlias=Yes" has something to
    // change.
    std::memset(static_cast<void*>(rargs_), 0, sizeof *rargs_);
    view_->record->rargs = rargs_;
    // The world in a pool of the package file, with a geometry "world".
    mmSys* mm = p()->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    // Ties the world to the view's package file, so that the packages of its document and its
    // header strings, which tests change through view_->file, govern this world's commands.
    pool_->file = view_->file;
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool_);
    world_ = static_cast<World*>(CmdWorldClass()->vtbl->New(CmdWorldClass(), pool_));
    world_->Ops()->SetName(world_, "World");
    auto* child = static_cast<Object*>(CmdGeometryClass()->vtbl->New(CmdGeometryClass(), pool_));
    // Differs from the world's own name only in case. "play obj=world" must reach this geometry,
    // while "play obj=World" plays the world itself with no package.
    child->Ops()->SetName(child, "world");
    child->Ops()->Attach(child, world_);
    auto* ball = static_cast<Object*>(CmdGeometryClass()->vtbl->New(CmdGeometryClass(), pool_));
    ball->Ops()->SetName(ball, "Ball");
    ball->Ops()->Attach(ball, world_);
    AddLoadedPackage("a");
    Log().clear();
  }
  void TearDown() override {
    // Tests point this string at text from the test site, so the file drops it while both still
    // exist.
    if (KepFile* file = view_->file) file->strings[3] = nullptr;
    pool_->vtbl->Release(pool_);
    if (p()->linearStreamCommand) platform::LowFree(p()->linearStreamCommand);
    // Cleared after the free so that the core, released further down, does not find a stale
    // pointer.
    p()->linearStreamCommand = nullptr;
    // The view is destroyed after the device and the render arguments, so it must not keep
    // pointers to them.
    view_->record->render = nullptr;
    view_->record->rargs = nullptr;
    device_.reset();
    platform::LowFree(rargs_);
    view_.reset();
    if (core_) core_->vtbl->Release(core_);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
  }
  PlayerInstance* p() { return core_->player; }

  // A package "name" of the document at "http://example.test/page/name.kwc"
  // whose pool has arrived.
  void AddLoadedPackage(const char* name) {
    KepFile* file = view_->file;
    Document* doc = file->document;
    spClass* cls = PackageClass();
    auto* pkg = static_cast<Package*>(cls->vtbl->New(cls, file->directoryPool.get()));
    pkg->Ops()->SetName(pkg, name);
    pkg->Ops()->Attach(pkg, doc);
    const std::string url = std::string("http://example.test/page/") + name + ".kwc";
    Pool* home = PoolOf(pkg);
    // Taken from the package's own pool, so the address text needs no separate free. The extra
    // byte holds the terminator: the address of "a" has 30 characters and takes 31 bytes.
    auto* text =
        static_cast<CHAR*>(home->vtbl->Alloc(home, static_cast<UINT32>(url.size() + 1), FourCC("Str ")));
    std::memcpy(text, url.c_str(), url.size() + 1);
    pkg->url = text;
    mmSys* mm = p()->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool);
    // Having a pool is what makes the package count as arrived, so verbs on it run at once. A
    // package that is not in the document, such as "b.kwc" in the progress test, is requested
    // instead.
    pkg->pool = pool;
  }
  // Runs a page command line on the world; the log it left.
  std::vector<std::string> Run(const char* line) {
    Log().clear();
    // Bound anew for each line, so the command runs against this test's player.
    CoreBindInstance(p());
    world_->Ops()->DoCommand(world_, site_->Text(line));
    return Log();
  }
  BOOL Flag(INT32 flag) { return device_->ops()->GetRenderFlag(device_->device(), flag); }

  pkgtest::TempDir dir_;
  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  std::unique_ptr<playertest::ViewOverPackage> view_;
  std::unique_ptr<RecordingRenderDevice> device_;
  RenderArgs* rargs_ = nullptr;
  Pool* pool_ = nullptr;
  World* world_ = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(PlayerWorldCommandsTest, VerbsOfOneLine) {
  // The header string is unset here, so only the first verb of a line runs and the tail goes to
  // AddCommand. PausePlayer acts on the player even with obj=Ball, while a verb the player does
  // not know goes to the named geometry, and is dropped if there is none.
  const struct {
    const char* line;
    Lines log;
  } kCases[] = {
      {"PLAY pkg=a.kwc", {"DoPlay a"}},
      {"load pkg=a.kwc", {"DoLoad a"}},
      {"remove pkg=a.kwc", {"DoRemove a"}},
      {"PausePlayer obj=Ball", {"Pause"}},
      {"ResumePlayer", {"Resume"}},
      {"play obj=world", {"Geometry world play"}},
      {"play obj=World", {"DoPlay none"}},
      {"spin obj=Ball", {"Geometry Ball spin"}},
      {"spin obj=Nobody", {}},
      {"WriteMovie rate=30 file=out.avi", {"WriteMovie 1 30 out.avi"}},
      {"WriteMovie", {"WriteMovie 1 15 none"}},
      {"CloseMovie", {"CloseMovie"}},
      {"unknown", {}},
      {"", {}},
      {"ResumePlayer;PausePlayer", {"Resume", "AddCommand PausePlayer"}},
      {"load pkg=a.kwc;PausePlayer", {"DoLoad a", "AddCommand PausePlayer"}},
      {"load pkg=missing.kwc", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Run(c.line), c.log) << c.line;
}

TEST_F(PlayerWorldCommandsTest, SetChangesTheRenderFlagsAndMotion) {
  struct Case {
    const char* line;
    BOOL motion, aa, medium, high, outline;
  };
  // The rows share one device and build on each other, so they cannot be reordered. Yes without a
  // quality sets medium; High swaps it for high; Low clears medium but leaves high alone, so Low
  // gives neither only after "no" has cleared both. The value "maybe" changes nothing, and Outline
  // leaves the antialias flags as they were.
  const Case kCases[] = {
      {"set AntiAlias=Yes", TRUE, TRUE, TRUE, FALSE, FALSE},
      {"set AntiAlias=yes quality=High", TRUE, TRUE, FALSE, TRUE, FALSE},
      {"set AntiAlias=Yes quality=Low", TRUE, TRUE, FALSE, TRUE, FALSE},  // Low keeps high from before
      {"set AntiAlias=no", FALSE, FALSE, FALSE, FALSE, FALSE},
      {"set AntiAlias=Yes quality=Low", TRUE, TRUE, FALSE, FALSE, FALSE},
      {"set AntiAlias=maybe", TRUE, TRUE, FALSE, FALSE, FALSE},
      {"set Outline=true", TRUE, TRUE, FALSE, FALSE, TRUE},
      {"set Outline=F", TRUE, TRUE, FALSE, FALSE, FALSE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Run(c.line);
    EXPECT_EQ(rargs_->motion, c.motion);
    // Compared as true or false because a flag that is on may read back as any nonzero value.
    EXPECT_EQ(Flag(rlFlags_ANTI_ALIAS) != 0, c.aa != 0);
    EXPECT_EQ(Flag(rlFlags_GLOBAL_AA_MEDIUM) != 0, c.medium != 0);
    EXPECT_EQ(Flag(rlFlags_GLOBAL_AA_HIGH) != 0, c.high != 0);
    EXPECT_EQ(Flag(rlFlags_OUTLINE) != 0, c.outline != 0);
  }
  // Without a render device only motion changes.
  view_->record->render = nullptr;
  Run("set AntiAlias=no");
  EXPECT_FALSE(rargs_->motion);
  view_->record->render = device_->device();
  // Still on from the table above, which shows that the line run without a device did not reach
  // the flag.
  EXPECT_TRUE(Flag(rlFlags_ANTI_ALIAS));
}

TEST_F(PlayerWorldCommandsTest, LinearStreamAndTailsThatRunAtOnce) {
  // The package file's fourth header string makes tails run at once; the
  // tail becomes the linear-stream command.
  view_->file->strings[3] = const_cast<CHAR*>(site_->Text("linear"));
  // Each tail replaces the held command before it runs: first "PausePlayer;CloseMovie", then
  // "CloseMovie", which is the one left at the end. Nothing is queued, so no AddCommand appears.
  EXPECT_EQ(Run("ResumePlayer;PausePlayer;CloseMovie"), (Lines{"Resume", "Pause", "CloseMovie"}));
  ASSERT_NE(p()->linearStreamCommand.get(), nullptr);
  EXPECT_STREQ(p()->linearStreamCommand.get(), "CloseMovie");
  // Now a load or play line is dropped, even an equal copy of the held
  // command; other verbs and lines without cmd still run.
  EXPECT_EQ(Run("load pkg=a.kwc"), Lines{});
  EXPECT_EQ(Run("play"), Lines{});
  EXPECT_EQ(Run("PausePlayer"), Lines{"Pause"});
  // The content's own command: an equal copy from the page is dropped, the
  // held text itself runs.
  platform::LowFree(p()->linearStreamCommand);
  // Allocated with LowAlloc because TearDown frees it with LowFree. The text takes 15 of the 32
  // bytes, terminator included.
  p()->linearStreamCommand = static_cast<CHAR*>(platform::LowAlloc(32));
  std::strcpy(p()->linearStreamCommand.get(), "load pkg=a.kwc");
  EXPECT_EQ(Run("load pkg=a.kwc"), Lines{});
  Log().clear();
  // Passes the held pointer itself. Run would hand over a copy made by the site, which the rule
  // drops as the line above shows, so the log is cleared by hand here.
  world_->Ops()->DoCommand(world_, p()->linearStreamCommand);
  EXPECT_EQ(Log(), Lines{"DoLoad a"});
}

TEST_F(PlayerWorldCommandsTest, ALongLineRunsOnAStackOfFixedDepth) {
  view_->file->strings[3] = const_cast<CHAR*>(site_->Text("linear"));
  std::string line;
  // Together with the last verb this makes a line of 60,012 characters and 5001 verbs. The header
  // string makes them all run within one DoCommand call, so a nested call for each tail would go
  // 5001 levels deep.
  for (int i = 0; i < 5000; ++i) line += "PausePlayer;";
  line += "ResumePlayer";
  const Lines log = Run(line.c_str());
  ASSERT_EQ(log.size(), 5001u);
  EXPECT_EQ(log.back(), "Resume");
}

TEST_F(PlayerWorldCommandsTest, TheProgressChoice) {
  // Play shows progress by default and load does not. The word progress wins over prg when both
  // are given, and an unknown value counts as no: "progress=x" turns off even the default of play.
  const struct {
    const char* line;
    BOOL progress;
  } kCases[] = {
      {"PLAY pkg=b.kwc", TRUE},
      {"load pkg=b.kwc", FALSE},
      {"load pkg=b.kwc prg=yes", TRUE},
      {"play pkg=b.kwc progress=no", FALSE},
      {"play pkg=b.kwc prg=n", FALSE},
      {"load pkg=b.kwc progress=T prg=no", TRUE},
      {"play pkg=b.kwc progress=x", FALSE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    KeywordVal* list = KvalParse(pool_, c.line);
    // The parsed list keeps the verb under the key "cmd", and the choice is made from that entry
    // together with the rest of the list.
    EXPECT_EQ(PlayerCommandShowsProgress(world_, list, KvalFind(p(), list, "cmd")), c.progress);
    World::FreeCommandList(world_, list);
  }
  // A package not yet in the document is requested with the choice.
  site_->requested.clear();
  EXPECT_EQ(Run("PLAY pkg=b.kwc"), Lines{"Progress on"});
  ASSERT_EQ(site_->requested.size(), 1u);
  EXPECT_EQ(Run("load pkg=c.kwc"), Lines{});
  // The count runs on from the PLAY line: the load is requested as well, but without a progress
  // entry in the log.
  EXPECT_EQ(site_->requested.size(), 2u);
}

TEST_F(PlayerWorldCommandsTest, APageWritesNoMovieInThePlayer) {
  const std::string path = dir_.HostPath("movie.avi").string();
  // Calls the player's real method table directly, because the view's own table is the recorder,
  // whose WriteMovie answers FALSE in any case.
  EXPECT_FALSE(PlayerViewMethods()->WriteMovie(view_->record, 1, 15, site_->Text(path.c_str())));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
