// The authoring units' answers from the builder: "none" until the builder
// installs its own; the builder's find a project's main package, lend the
// pool of a package's chunk and take it back, and mark a package whose
// scripts changed; a script unit's recompile borrows the main package's
// pool through them and gives it back when the compile raises.
#include "frame/frBuilderAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blFrameAccess.h"
#include "builder/blPackage.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/spHandleTestKit.h"
#include "frame/auScript.h"
#include "support/TestHost.h"

namespace {

// A project document with its main package and one without, in a host that
// is no authoring host; no builder answers installed.
class frBuilderAccessTest : public testing::Test {
 protected:
  frBuilderAccessTest() : previous_(SetFrameBuilderAccess(nullptr)) {
    project_ = blDoc::Create(h_.host(), "C:\\show\\show.bld");
    spClass* packages = blPackageClass();
    auto* main = static_cast<blPackage*>(packages->vtbl->New(packages, PoolOf(project_)));
    main->Ops()->SetName(main, "main");
    main->pkgFlags |= blPkgfMain;
    attachInfo at{project_, nullptr};
    main->Ops()->Attach(main, &at);
    bare_ = blDoc::Create(h_.host(), "C:\\show\\bare.bld");
    main_ = blDoc::FindMainPackage(project_);
  }
  ~frBuilderAccessTest() override {
    SetFrameBuilderAccess(previous_);
    blDoc::Release(project_);
    blDoc::Release(bare_);
  }
  void SetUp() override { ASSERT_NE(main_, nullptr); }

  const frBuilderAccess* previous_;
  HandleHost h_;
  blDoc* project_ = nullptr;
  blDoc* bare_ = nullptr;
  blPackage* main_ = nullptr;
};

TEST_F(frBuilderAccessTest, NoneUntilTheBuilderInstallsItsAnswers) {
  const frBuilderAccess& none = FrameBuilderAccess();
  Pool* pool = PoolOf(main_);
  const UINT32 refs = pool->refCount;
  EXPECT_EQ(none.FindMainPackage(project_), nullptr);
  EXPECT_EQ(none.LoadChunk(main_), nullptr);
  none.UnloadChunk(main_);
  none.MarkScriptDirty(main_);
  EXPECT_EQ(pool->refCount, refs);
  EXPECT_EQ(main_->pkgFlags, UINT32{blPkgfMain});
}

TEST_F(frBuilderAccessTest, TheBuildersAnswersFindLendAndMark) {
  InstallBuilderFrameAccess();
  const frBuilderAccess& builder = FrameBuilderAccess();
  EXPECT_EQ(builder.FindMainPackage(project_), main_);
  EXPECT_EQ(builder.FindMainPackage(bare_), nullptr);
  // A package lends the pool of its engine Package, with a reference, and
  // takes it back.
  Pool* pool = h_.NewPool();
  ASSERT_NE(main_->mdpkg.get(), nullptr);
  main_->mdpkg->SetPool(pool);
  const UINT32 refs = pool->refCount;
  EXPECT_EQ(builder.LoadChunk(main_), pool);
  EXPECT_EQ(pool->refCount, refs + 1);
  builder.UnloadChunk(main_);
  EXPECT_EQ(pool->refCount, refs);
  main_->mdpkg->SetPool(nullptr);
  pool->vtbl->Release(pool);
  builder.MarkScriptDirty(main_);
  EXPECT_EQ(main_->pkgFlags, UINT32{blPkgfMain | blPkgfScriptDirty});
}

// What a recompile asks of the builder, recorded by a double, the unit's
// project document among it.
std::vector<std::string>* g_recompileCalls = nullptr;
blDoc* g_recompileDoc = nullptr;
blPackage* g_recompileMain = nullptr;

void RecordRecompileCall(const char* call, bool expected) {
  g_recompileCalls->push_back(std::string(call) + (expected ? "" : "?"));
}

TEST_F(frBuilderAccessTest, ARecompileBorrowsTheMainPackagesPoolAndGivesItBack) {
  frBuilderAccess recorder{};
  recorder.GetBlDoc = [](auObject*) { return g_recompileDoc; };
  recorder.FindMainPackage = [](blDoc* doc) {
    RecordRecompileCall("find", doc == g_recompileDoc);
    return g_recompileMain;
  };
  recorder.LoadChunk = [](blPackage* package) {
    RecordRecompileCall("load", package == g_recompileMain);
    return PoolOf(package);
  };
  recorder.UnloadChunk = [](blPackage* package) {
    RecordRecompileCall("unload", package == g_recompileMain);
  };
  recorder.MarkScriptDirty = [](blPackage*) { RecordRecompileCall("dirty", false); };
  SetFrameBuilderAccess(&recorder);
  std::vector<std::string> calls;
  g_recompileCalls = &calls;
  // A unit without its Script: the compile raises 4 after the pool is lent.
  auto* unit = static_cast<auScript*>(NewObject(auScriptClass(), PoolOf(project_)));
  ASSERT_NE(unit, nullptr);

  struct Case {
    const char* name;
    bool project;  // the unit has a project document
    bool main;     // the project has a main package
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"no project", false, false, {}},
      {"no main package", true, false, {"find"}},
      {"the main package lends its pool", true, true, {"find", "load", "unload"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    g_recompileDoc = c.project ? project_ : nullptr;
    g_recompileMain = c.main ? main_ : nullptr;
    EXPECT_EQ(RaisedCode([&] { auScript::Recompile(unit); }), exErrInvalidParam);
    EXPECT_EQ(calls, c.calls);
  }

  unit->vtbl->Release(unit);
  g_recompileCalls = nullptr;
}

}  // namespace
