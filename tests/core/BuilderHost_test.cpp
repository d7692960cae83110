// The authoring host: the parameter records CreateBuilderHost accepts and
// the module instance each one gives, the host's table and fields, the
// superclass walk over script source entries (engine classes, script
// classes, a loop of names), the message callback, and the preference files
// written when the host is closed.
#include "authoring/host/BuilderHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/undo/UndoHistory.h"
#include "core/objects/uArray.h"
#include "core/prefs/BuilderPrefs.h"
#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/UserStore.h"
#include "support/FileTestHost.h"

namespace {

constexpr HMODULE kBuilderTestModule = 0x1234;

// A temporary folder standing for K:, with the program in K:\bin (beside
// which the preference objects keep their files: in the user's settings
// folder).
class BuilderHostTest : public testing::Test {
 protected:
  BuilderHostTest() {
    dir_ = NewTempFolder("bhost-");
    std::filesystem::create_directories(dir_ / "bin");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
  }
  ~BuilderHostTest() override {
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path dir_;
};

TEST_F(BuilderHostTest, RecordSizesGiveStatusHostAndModule) {
  struct Case {
    UINT32 size;
    INT32 status;
    bool module;  // the host holds the record's module instance
  };
  const Case cases[] = {{0, 3, false}, {1, 3, false}, {2, 3, false}, {3, 3, false},
                        {4, 0, false}, {7, 0, false}, {8, 0, true},  {12, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    BuilderHostParams params{c.size, kBuilderTestModule, 0};
    BuilderHost* host = reinterpret_cast<BuilderHost*>(1);
    EXPECT_EQ(CreateBuilderHost(&params, &host), c.status);
    if (c.status != 0) {
      EXPECT_EQ(host, nullptr);
      continue;
    }
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->refCount, 1u);
    EXPECT_EQ(host->appInstance.word(), c.module ? kBuilderTestModule : 0u);
    EXPECT_NE(host->GetSpClassTable(), nullptr);
    EXPECT_NE(host->digiPrefs, nullptr);
    EXPECT_NE(host->builderPrefs, nullptr);
    EXPECT_NE(host->publisher, nullptr);
    CloseBuilderHost(host);
  }
  BuilderHost* none = nullptr;
  EXPECT_EQ(CreateBuilderHost(nullptr, &none), 3);
}

TEST_F(BuilderHostTest, ConstructedHostIsLowZeroedAndAnswersItsTable) {
  BuilderHost* host = BuilderHost::Construct();
  ASSERT_NE(host, nullptr);
  EXPECT_LT(reinterpret_cast<uintptr_t>(host), uintptr_t{0x80000000});
  EXPECT_EQ(static_cast<spInstance*>(host), reinterpret_cast<spInstance*>(host));
  EXPECT_EQ(host->refCount, 0u);
  ASSERT_NE(host->undoHistory, nullptr);
  const UINT8* own = reinterpret_cast<const UINT8*>(&host->prefsOwner);
  const UINT8* end = reinterpret_cast<const UINT8*>(host) + sizeof(BuilderHost);
  for (const UINT8* p = own; p < end; ++p) ASSERT_EQ(*p, 0) << "byte " << (p - own) << " after undoHistory";

  const BuilderHostMethods* ops = host->Ops();
  EXPECT_EQ(ops->GetAppType(host), appIApp3);
  EXPECT_EQ(ops->GetPool(host), nullptr);
  EXPECT_EQ(ops->LoadScriptTypes, &BuilderHost::LoadScriptTypes);
  EXPECT_EQ(ops->AddScriptSource, &BuilderHost::AddScriptSource);
  ops->Start(host);
  host->vtbl->AddRef(host);
  EXPECT_EQ(host->vtbl->Release(host), 0u);  // deletes the undo history and frees the host
}

// Script source entries put straight into a host's list.
class ScriptSourceTest : public BuilderHostTest {
 protected:
  ScriptSourceTest() { host_ = OpenBuilderHost(kBuilderTestModule); }
  ~ScriptSourceTest() override {
    if (host_) CloseBuilderHost(host_);
  }

  void Add(const char* name, const char* super) {
    ScriptSourceEntry e{};
    std::strncpy(e.className, name, sizeof e.className - 1);
    std::strncpy(e.superName, super, sizeof e.superName - 1);
    std::string path = std::string("K:\\Scripts\\") + name + ".tav";
    std::strncpy(e.path, path.c_str(), sizeof e.path - 1);
    uArray*& list = host_->scriptSources;
    if (!list) list = NewArray(uArrayClassDesc(), host_->pool, kScriptSourceGrowth, sizeof e, 0);
    ASSERT_NE(list, nullptr);
    list = list->AddElem(&e, nullptr);
    ASSERT_NE(list, nullptr);
  }

  BOOL Has(const char* name, const char* base) { return host_->Ops()->HasScriptClass(host_, name, base); }

  BuilderHost* host_ = nullptr;
};

TEST_F(ScriptSourceTest, HasScriptClassWalksScriptAndEngineSuperclasses) {
  ASSERT_NE(host_, nullptr);
  // Character is registered by the engine as a subclass of Geometry.
  Add("Walker", "Character");
  Add("Runner", "Walker");
  EXPECT_TRUE(Has("Runner", "Walker"));
  EXPECT_TRUE(Has("Runner", "Character"));
  EXPECT_EQ(host_->Ops()->FindScriptSource(host_, "Hidden"), nullptr);
  EXPECT_TRUE(Has("Runner", "Geometry"));
  EXPECT_TRUE(Has("Walker", "Geometry"));
  EXPECT_FALSE(Has("Walker", "Runner"));
  EXPECT_FALSE(Has("Runner", "Runner"));
  EXPECT_FALSE(Has("Runner", "Camera"));  // registered, but not a base of Character
  EXPECT_FALSE(Has("Runner", "walker"));  // names are case-sensitive
  EXPECT_FALSE(Has("Nobody", "Walker"));

  ScriptSourceEntry* found = host_->Ops()->FindScriptSource(host_, "Runner");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->superName, "Walker");
  EXPECT_STREQ(found->path, "K:\\Scripts\\Runner.tav");
  EXPECT_EQ(host_->Ops()->FindScriptSource(host_, "runner"), nullptr);
}

TEST_F(ScriptSourceTest, HasScriptClassEndsOnALoopOfSuperclassNames) {
  ASSERT_NE(host_, nullptr);
  Add("A", "B");
  Add("B", "A");
  EXPECT_TRUE(Has("A", "B"));
  EXPECT_FALSE(Has("A", "C"));
  EXPECT_FALSE(Has("A", "Geometry"));
}

// Counts its destruction.
class CountedBuilderUndo : public UndoCommand {
 public:
  explicit CountedBuilderUndo(INT32* deleted) : deleted_(deleted) {}
  ~CountedBuilderUndo() override { ++*deleted_; }
  void Apply() override {}

 private:
  INT32* deleted_;
};

INT32 BuilderTestCallback(void* userData, const CHAR* text) {
  *static_cast<std::string*>(userData) += text;
  return 7;
}

TEST_F(ScriptSourceTest, SendMessageReachesTheCallback) {
  ASSERT_NE(host_, nullptr);
  EXPECT_EQ(host_->Ops()->SendMessage(host_, "lost"), 0);
  std::string got;
  EXPECT_EQ(host_->Ops()->SetMessageCallback(host_, BuilderTestCallback, &got), host_);
  EXPECT_EQ(host_->Ops()->SendMessage(host_, "line 3: error"), 7);
  EXPECT_EQ(got, "line 3: error");
}

// The script folder K:\\bin\\Scripts: three classes, one in a subfolder and
// one whose superclass follows the ':' without "public"; a header in a file
// of another kind; a second file declaring Walker; a header inside a brace
// block (skipped); a link back to the folder. The walk goes in name order,
// so a.tav's Walker is met before d.ksc's.
TEST_F(ScriptSourceTest, ScanScriptPathListsEachScriptClassOnce) {
  ASSERT_NE(host_, nullptr);
  const std::filesystem::path scripts = dir_ / "bin" / "Scripts";
  std::filesystem::create_directories(scripts / "sub");
  const struct {
    const char* name;
    const char* text;
  } files[] = {
      {"a.tav", "// class Fake : public Nothing\nclass Walker : public Character {\n};\n"},
      {"sub/b.KSC", "class class Runner\n  : public Walker { int speed; };"},
      {"c.txt", "class Reader : public Walker {};"},
      {"d.ksc", "class Walker : public Runner {};"},
      {"e.tav", "int x; { class Hidden : public Walker {}; } class Partial : Walker {};"},
  };
  for (const auto& f : files) std::ofstream(scripts / f.name) << f.text;
  std::filesystem::create_directory_symlink(scripts, scripts / "loop");

  host_->Ops()->ScanScriptPath(host_);
  ASSERT_NE(host_->scriptSources, nullptr);
  EXPECT_EQ(host_->scriptSources->GetNumElements(), 3);
  const struct {
    const char* className;
    const char* superName;
    const char* path;
  } expected[] = {{"Walker", "Character", "K:\\bin\\Scripts\\a.tav"},
                  {"Runner", "Walker", "K:\\bin\\Scripts\\sub\\b.KSC"},
                  {"Partial", "Walker", "K:\\bin\\Scripts\\e.tav"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.className);
    ScriptSourceEntry* entry = host_->Ops()->FindScriptSource(host_, e.className);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->superName, e.superName);
    EXPECT_STREQ(entry->path, e.path);
  }
  EXPECT_TRUE(Has("Runner", "Character"));
  EXPECT_EQ(host_->Ops()->FindScriptSource(host_, "Hidden"), nullptr);

  // A scan made again starts a new list; an empty folder preference leaves none.
  host_->Ops()->ScanScriptPath(host_);
  EXPECT_EQ(host_->scriptSources->GetNumElements(), 3);
  host_->builderPrefs->scriptFolder[0] = 0;
  host_->Ops()->ScanScriptPath(host_);
  EXPECT_EQ(host_->scriptSources, nullptr);
}

// Names and paths longer than their fields are cut and terminated.
TEST_F(ScriptSourceTest, AddScriptSourceCutsLongNames) {
  ASSERT_NE(host_, nullptr);
  const std::string longName(100, 'N');
  const std::filesystem::path file = dir_ / "long.TAV";
  std::ofstream(file) << "class " << longName << " : public " << longName << " {};";
  std::string path = "K:\\" + std::string(300, 'x');
  host_->Ops()->AddScriptSource(host_, path.c_str());  // cannot be opened: passed over
  EXPECT_EQ(host_->scriptSources, nullptr);
  host_->Ops()->AddScriptSource(host_, "K:\\long.TAV");
  ASSERT_NE(host_->scriptSources, nullptr);
  auto* entry =
      static_cast<ScriptSourceEntry*>(host_->scriptSources->Ops()->GetElemPtr(host_->scriptSources, 0));
  EXPECT_EQ(std::string(entry->className), longName.substr(0, 63));
  EXPECT_EQ(std::string(entry->superName), longName.substr(0, 63));
  EXPECT_STREQ(entry->path, "K:\\long.TAV");
}

// The preferences made for an application (as the authoring tool's are).
TEST_F(BuilderHostTest, CloseWritesBothPreferenceFiles) {
  const std::filesystem::path user = platform::UserSettingsFolder();
  int application = 0;  // stands for the tool's application object
  BuilderHost* host = OpenBuilderHost(kBuilderTestModule);
  ASSERT_NE(host, nullptr);
  host->Ops()->CreatePrefs(host, &application);
  EXPECT_EQ(host->prefsOwner, &application);
  EXPECT_EQ(BuilderPrefs::Of(host), host->builderPrefs);
  EXPECT_FALSE(std::filesystem::exists(user / "Builder.prf"));
  // A command left in the history is deleted with the host.
  INT32 deleted = 0;
  host->undoHistory->SetLimit(-1);
  host->undoHistory->BeginGroup();
  ASSERT_NE(host->undoHistory->Record(UndoCommandPtr(new CountedBuilderUndo(&deleted))), nullptr);
  host->undoHistory->EndGroup();
  host->vtbl->AddRef(host);
  CloseBuilderHost(host);  // not the last reference: the prefs go, the history stays
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(host->builderPrefs, nullptr);
  EXPECT_EQ(host->vtbl->Release(host), 0u);
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(std::filesystem::exists(user / "Builder.prf"));
  EXPECT_TRUE(std::filesystem::exists(user / "Revuriz.prf"));
  EXPECT_EQ(BuilderPrefs::Of(host), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "bin")) << "nothing written beside the program";

  // A host whose last reference goes without CloseBuilderHost still writes them.
  std::filesystem::remove(user / "Builder.prf");
  std::filesystem::remove(user / "Revuriz.prf");
  host = OpenBuilderHost(kBuilderTestModule);
  ASSERT_NE(host, nullptr);
  host->Ops()->CreatePrefs(host, &application);
  EXPECT_EQ(host->vtbl->Release(host), 0u);
  EXPECT_TRUE(std::filesystem::exists(user / "Builder.prf"));
  EXPECT_TRUE(std::filesystem::exists(user / "Revuriz.prf"));

  // A host opened for a tool without an application never writes them.
  std::filesystem::remove(user / "Builder.prf");
  std::filesystem::remove(user / "Revuriz.prf");
  host = OpenBuilderHost(kBuilderTestModule);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->prefsOwner, nullptr);
  CloseBuilderHost(host);
  EXPECT_FALSE(std::filesystem::exists(user / "Builder.prf"));
  EXPECT_FALSE(std::filesystem::exists(user / "Revuriz.prf"));
}

}  // namespace
