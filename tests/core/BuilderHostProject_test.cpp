// The authoring host's project operations over the builder stand-ins: the
// build order (main package first, then the tree order, each selected), the
// build failures and what they leave, opening a project (class set renewed,
// read or new document, last document recorded, errors passed on) and the
// new untitled project in the program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/host/ProjectMainPackagePool.h"
#include "builder/blDocSvc.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/frTreeWalker.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/BuilderStandInLog.h"
#include "support/EngineProbes.h"
#include "support/FileTestHost.h"
#include "support/PackageBuildDouble.h"
#include "support/TestHost.h"

namespace {

constexpr HMODULE kProjectTestModule = 0x1234;

// MarkProjectBuilding is handed just a log line, so it reaches the host through this pointer. The
// fixture sets it once the host is open and clears it before the host is closed.
BuilderHost* g_projectTestHost = nullptr;

// A temporary folder standing for K: with the program in K:\bin and an
// existing project file K:\proj\game.bld.
class BuilderHostProjectTest : public testing::Test {
 protected:
  // The drive mapping and the program's path are in place before the host opens, so anything it
  // looks up while opening already resolves below the temporary folder. host_ can end up null,
  // which is why the tests assert it first.
  BuilderHostProjectTest() {
    dir_ = NewTempFolder("bproj-");
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "proj");
    // This plain line is no valid project: opening the file as it stands raises
    // exErrIncompatibleVersion. A test that wants a readable project has to save one over it
    // first.
    std::ofstream(dir_ / "proj" / "game.bld") << "project\n";
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    host_ = OpenBuilderHost(kProjectTestModule);
    g_projectTestHost = host_;
  }
  // Documents go first, while the host they were created with is still open. The platform
  // overrides are undone after the host has closed.
  ~BuilderHostProjectTest() override {
    for (blDoc* doc : docs_) blDoc::Release(doc);
    g_projectTestHost = nullptr;
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing a filesystem error,
    // which must not escape a destructor.
    std::filesystem::remove_all(dir_, ignored);
  }

  // A document released at the end of the test.
  blDoc* Keep(blDoc* doc) {
    // Null passes through unrecorded, so a call that may yield no document can be wrapped
    // directly. A kept document must not be released by the test as well.
    if (doc) docs_.push_back(doc);
    return doc;
  }
  blDoc* NewDoc() { return Keep(blDoc::Create(host_, kGamePath)); }
  blPackage* Package(blDoc* doc, const CHAR* name, frObject* parent, UINT32 flags = 0) {
    // The item comes from the document's pool even when its parent is a group or another package.
    auto* p = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc), name, parent));
    p->pkgFlags = flags;
    return p;
  }
  static std::string Name(frObject* o) {
    CHAR name[blNameSize];
    o->Ops()->GetName(o, name);
    return name;
  }
  static std::string Filename(frObject* o) {
    CHAR name[256];
    o->Ops()->GetFilename(o, name);
    return name;
  }

  static constexpr const CHAR* kGamePath = "K:\\proj\\game.bld";
  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  std::vector<blDoc*> docs_;
};

// Each build line tells whether the host was building then.
std::string MarkProjectBuilding(const std::string& line) {
  // rfind with position 0 matches a prefix only, so "BuildPackage beta" becomes "BuildPackage beta
  // (building)" while "SelectBuildObject beta" stays as it is. The flag is read as the line is
  // decorated, not after the build.
  return line.rfind("BuildPackage", 0) == 0 && g_projectTestHost->building ? line + " (building)" : line;
}

// Flagging beta moves just beta to the front: it is skipped at its place in the tree, but its
// child epsilon still follows alpha there. The group shows up in no call, since it is not a
// package.
TEST_F(BuilderHostProjectTest, BuildsTheMainPackageFirstThenTheOthersInTreeOrderSelectingEach) {
  struct Row {
    const char* what;
    const char* mainPackage;  // the package flagged main ("" none)
    std::vector<std::string> calls;
  };
  // The tree: game.bld( alpha, group( beta( epsilon ), gamma ), delta ).
  const Row rows[] = {
      {"main package inside a group",
       "beta",
       {"ClearSelect game.bld", "SelectBuildObject beta", "BuildPackage beta (building)",
        "SelectBuildObject alpha", "BuildPackage alpha (building)", "SelectBuildObject epsilon",
        "BuildPackage epsilon (building)", "SelectBuildObject gamma", "BuildPackage gamma (building)",
        "SelectBuildObject delta", "BuildPackage delta (building)", "UpdateCameraSizes game.bld",
        "SelectBuildObject game.bld"}},
      {"no main package: tree order only",
       "",
       {"ClearSelect game.bld", "SelectBuildObject alpha", "BuildPackage alpha (building)",
        "SelectBuildObject beta", "BuildPackage beta (building)", "SelectBuildObject epsilon",
        "BuildPackage epsilon (building)", "SelectBuildObject gamma", "BuildPackage gamma (building)",
        "SelectBuildObject delta", "BuildPackage delta (building)", "UpdateCameraSizes game.bld",
        "SelectBuildObject game.bld"}},
  };
  ASSERT_NE(host_, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets a fresh tree, so a main flag set for one row cannot reach the next. The
    // earlier document lives on until the fixture's destructor.
    blDoc* doc = NewDoc();
    Package(doc, "alpha", doc);
    blObject* group = NewBuilderItem(blGroupClass(), PoolOf(doc), "group", doc);
    blPackage* beta = Package(doc, "beta", group);
    Package(doc, "epsilon", beta);
    Package(doc, "gamma", group);
    Package(doc, "delta", doc);
    // The class filter makes the cast to blPackage valid. With the row's "" no name matches, so no
    // package is flagged.
    for (frTreeWalker w(doc, frWalkChildren, blPackageClass()); frObject* o = w.Next();)
      if (Name(o) == r.mainPackage) static_cast<blPackage*>(o)->pkgFlags |= blPkgfMain;
    host_->project = doc;
    // Created after the tree is complete, so the expected calls cover the build alone.
    BuilderCallLog log;
    log.decorate = MarkProjectBuilding;
    EXPECT_EQ(RaisedCode([&] { host_->Ops()->BuildProject(host_, FALSE); }), exErrNone);
    EXPECT_EQ(log.lines, r.calls);
    EXPECT_FALSE(host_->building);
    EXPECT_EQ(host_->project, doc);
  }
}

// Package "one" is main and therefore built first with the row's outcome; "two" has no outcome
// set. A build count of 2 thus shows that the host went on after "one" failed, and 1 that it
// stopped there.
TEST_F(BuilderHostProjectTest, FailedBuildsRaiseWithTheProjectsFileNameAndClearBuildingAndProject) {
  struct Row {
    const char* what;
    PackageBuild firstOutcome;  // of "one", the main package
    INT32 firstError;
    // Force changes the result for kPackageFails, which then succeeds, but not for kScriptsFail,
    // which raises either way.
    BOOL force;
    INT32 code;    // 0: the build succeeds
    INT32 builds;  // BuildPackage calls made
  };
  const Row rows[] = {
      // A package whose scripts fail clears both flags, as the build does.
      {"scripts fail", PackageBuild::kScriptsFail, exErrNone, FALSE, exErrBuildFailed, 2},
      {"scripts fail, forced", PackageBuild::kScriptsFail, exErrNone, TRUE, exErrBuildFailed, 2},
      {"build fails", PackageBuild::kPackageFails, exErrNone, FALSE, exErrBuildFailed, 2},
      {"build fails, forced", PackageBuild::kPackageFails, exErrNone, TRUE, exErrNone, 2},
      // Kept as the host's rule: when the builder clears buildOk for a
      // package that did not change, an unforced build of an unchanged
      // project fails with 26 too.
      {"unchanged package clears buildOk, unforced", PackageBuild::kPackageFails, exErrNone, FALSE,
       exErrBuildFailed, 2},
      {"all built", PackageBuild::kBuilt, exErrNone, FALSE, exErrNone, 2},
      {"a build raises: later packages are not built", PackageBuild::kRaises, exErrReadFailed, TRUE,
       exErrReadFailed, 1},
  };
  ASSERT_NE(host_, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    blDoc* doc = NewDoc();
    PackageBuildDouble outcomes;
    outcomes.Set("one", r.firstOutcome, r.firstError);
    Package(doc, "one", doc, blPkgfMain);
    Package(doc, "two", doc);
    host_->project = doc;
    BuilderCallLog log;
    const auto [code, message] = RaisedWithMessage([&] { host_->Ops()->BuildProject(host_, r.force); });
    EXPECT_EQ(code, r.code);
    if (r.code == exErrBuildFailed) {
      EXPECT_EQ(message, "game.bld");
    }
    INT32 builds = 0;
    // The comparison adds 1 for a matching line and 0 otherwise. A build that raises is counted
    // too, because its call is logged before the error leaves it.
    for (const std::string& line : log.lines) builds += line.rfind("BuildPackage", 0) == 0;
    EXPECT_EQ(builds, r.builds);
    EXPECT_FALSE(host_->building);
    // A failed build leaves the host without a project, so the next row has to set it again.
    EXPECT_EQ(host_->project, r.code ? nullptr : doc);
    // After a failure the log ends with the last package tried, so neither UpdateCameraSizes nor
    // the final selection of the document has run. With builds 1 that is "one", with 2 it is
    // "two".
    EXPECT_EQ(log.lines.back(), r.code ? std::string(r.builds == 1 ? "BuildPackage one" : "BuildPackage two")
                                       : std::string("SelectBuildObject game.bld"));
  }
}

// The fixture's host starts without a project. The empty log shows that the parameter is refused
// before any builder call is made.
TEST_F(BuilderHostProjectTest, BuildingWithoutAProjectRaisesInvalidParameter) {
  ASSERT_NE(host_, nullptr);
  BuilderCallLog log;
  EXPECT_EQ(RaisedCode([&] { host_->Ops()->BuildProject(host_, TRUE); }), exErrInvalidParam);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(host_->building);
}

TEST_F(BuilderHostProjectTest, OpenProjectReadsOrMakesTheDocumentAndKeepsIt) {
  struct Row {
    const char* what;
    const CHAR* path;
    BOOL load;
    std::string name, filename;
    std::string lastDocument;  // in the builder preferences afterwards
  };
  const Row rows[] = {
      {"loaded: named without the extension, recorded", "K:\\proj\\game.bld", TRUE, "game",
       "K:\\proj\\game.bld", "K:\\proj\\game.bld"},
      {"not loaded: a new document", "K:\\proj\\other.bld", FALSE, "other", "K:\\proj\\other.bld", "before"},
  };
  ASSERT_NE(host_, nullptr);
  // The project file read: a new project saved (with the type model that
  // opening a project loads).
  host_->Ops()->ReloadClasses(host_);
  blDoc* saved = blDocSvc::NewDocument(host_, kGamePath);
  ASSERT_NE(saved, nullptr);
  // Saving replaces the fixture's plain text in game.bld, which the loading row could not read.
  ASSERT_TRUE(blDoc::SaveProject(saved, nullptr, 0));
  blDoc::Release(saved);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A known value to compare with: the loading row must overwrite it, and the row that makes a
    // new document must leave it alone.
    host_->builderPrefs->SetDocument("before");
    blDoc* doc = nullptr;
    // If OpenProject raises, Keep is never reached and doc stays null, so nothing is recorded for
    // release.
    EXPECT_EQ(RaisedCode([&] { doc = Keep(host_->Ops()->OpenProject(host_, r.path, r.load)); }), exErrNone);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(host_->project, doc);
    EXPECT_EQ(Name(doc), r.name);
    EXPECT_EQ(Filename(doc), r.filename);
    EXPECT_STREQ(host_->builderPrefs->document, r.lastDocument.c_str());
  }
}

TEST_F(BuilderHostProjectTest, OpenProjectRenewsTheClassSetAndPassesReadErrorsOn) {
  ASSERT_NE(host_, nullptr);
  spClassTable* table = host_->GetSpClassTable();
  spClass* scriptClass = spClass::Create(spHandle::Methods(), "ProjectScriptClass", "spHandle", 8, nullptr);
  table->Ops()->AddClass(table, scriptClass);
  ASSERT_EQ(table->Ops()->FindClassByName(table, "ProjectScriptClass"), scriptClass);

  // NewProject renews the class set as well: the added class is gone afterwards, while blDoc is
  // still found with its own descriptor.
  blDoc* first = Keep(host_->Ops()->NewProject(host_));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(table->Ops()->FindClassByName(table, "ProjectScriptClass"), nullptr);
  EXPECT_EQ(table->Ops()->FindClassByName(table, "blDoc"), blDocClass());

  struct Row {
    const char* what;
    const CHAR* path;
    INT32 code;
  };
  // This test saves no project, so game.bld exists but holds just the fixture's text line, and
  // missing.bld is never created.
  const Row rows[] = {
      {"no file at the path", "K:\\proj\\missing.bld", exErrFileNotFound},
      {"a file without a project header", "K:\\proj\\game.bld", exErrIncompatibleVersion},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Both the host's project and doc start as the first document. A failed open must then clear
    // the one and leave the other, which a null start could not show.
    host_->project = first;
    host_->builderPrefs->SetDocument("before");
    blDoc* doc = first;
    EXPECT_EQ(RaisedCode([&] { doc = host_->Ops()->OpenProject(host_, r.path, TRUE); }), r.code);
    EXPECT_EQ(doc, first);  // nothing was returned
    EXPECT_EQ(host_->project, nullptr);
    EXPECT_STREQ(host_->builderPrefs->document, "before");
  }
}

TEST_F(BuilderHostProjectTest, NewProjectOpensUntitledInTheProgramFolder) {
  ASSERT_NE(host_, nullptr);
  blDoc* doc = Keep(host_->Ops()->NewProject(host_));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(host_->project, doc);
  // The folder is that of the module name set by the fixture, K:\bin\prog.exe, with the file name
  // replaced.
  EXPECT_EQ(Filename(doc), "K:\\bin\\untitled.bld");
}

// The Global scope of a project script's classes: the main package's pool.
TEST_F(BuilderHostProjectTest, TheMainPackagePoolIsThatOfTheMainPackagesEnginePackage) {
  // The checks run in order, each supplying one more thing the lookup needs, and the answer stays
  // null until the last is there.
  ASSERT_NE(host_, nullptr);
  EXPECT_EQ(ProjectMainPackagePool(host_), nullptr);  // no project
  TestHost plain;
  EXPECT_EQ(ProjectMainPackagePool(plain.host()), nullptr);
  blDoc* doc = NewDoc();
  host_->project = doc;
  blPackage* other = Package(doc, "other", doc);
  EXPECT_EQ(ProjectMainPackagePool(host_), nullptr);  // no main package
  blPackage* main = Package(doc, "main", doc, blPkgfMain);
  EXPECT_EQ(ProjectMainPackagePool(host_), nullptr);  // no engine Package
  mmSys* mm = host_->GetMmSys();
  // Two pools keep the answer unambiguous: holder contains the engine object itself, chunk is the
  // pool set on it, and chunk is what must come back.
  Pool* holder = mm->vtbl->NewPool(mm);
  Pool* chunk = mm->vtbl->NewPool(mm);
  for (Pool* p : {holder, chunk}) p->vtbl->AddRef(p);
  spClass* packageClass = PackageClass();
  // The leading :: is needed because the fixture's own Package method hides the engine type of
  // that name.
  auto* engine = static_cast<::Package*>(packageClass->vtbl->New(packageClass, holder));
  ASSERT_NE(engine, nullptr);
  main->mdpkg = engine;
  other->mdpkg = engine;
  EXPECT_EQ(ProjectMainPackagePool(host_), nullptr);  // not loaded
  engine->SetPool(chunk);
  EXPECT_EQ(ProjectMainPackagePool(host_), chunk);
  // The links are undone before the engine object is released, because the document outlives this
  // test body and would still point to it. The pools go last, as the object lies in holder.
  engine->SetPool(nullptr);
  main->mdpkg = nullptr;
  other->mdpkg = nullptr;
  host_->project = nullptr;
  engine->vtbl->Release(engine);
  for (Pool* p : {chunk, holder}) p->vtbl->Release(p);
}

}  // namespace
