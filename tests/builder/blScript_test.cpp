// Script items: a build follows the source's imports (a self-import and an
// import cycle fail with their message lines, an import of the package is
// built first, one of the main package is used unbuilt, a name that is a
// path is no script), compiles in the scope of its package (a main
// package's classes seen from another package's script), finds a moved
// ".tav" source as ".ksc" on the script path, refuses to delete a script
// another package's script or an object uses, and is written to the project
// file only while it is used or kept.
#include "builder/blScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/BuilderItemFixture.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/auClass.h"
#include "core/objects/PoolIterator.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/auScript.h"
#include "script/Script.h"
#include "script/scSymbol.h"
#include "support/HostOutputRecorder.h"
#include "support/TestAuthoringApp.h"

namespace {

// The source of a class with a field and a method of its own (a class
// without methods becomes no class).
std::string Cls(const std::string& name, const std::string& base) {
  return "class " + name + " : " + base +
         " {\n  int32 count;\n  boolean OnUpdate() { return super.OnUpdate(); }\n}\n";
}

class BuilderScriptTest : public BuilderItemFixture {
 protected:
  void SetUp() override {
    // The messages these tests read go to a log of their own folder: a log
    // an earlier test left open is closed first.
    CloseLogFile();
    BuilderItemFixture::SetUp();
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    // "pkg" is the project's main package.
    package_->pkgFlags |= blPkgfMain;
  }
  void TearDown() override {
    app_.reset();
    CloseLogFile();
    if (!oldFolder_.empty()) std::filesystem::current_path(oldFolder_);
    if (doc_) blDoc::Release(doc_);
    doc_ = nullptr;
    for (Pool* pool : pools_) pool->vtbl->Release(pool);
    BuilderItemFixture::TearDown();
  }

  // Another package of the project with a chunk pool of its own.
  blPackage* NewPackage(const CHAR* name) {
    auto* package = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), name, doc_));
    mmSys* mm = host_->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    pool->vtbl->AddRef(pool);
    for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
      cls->vtbl->New(cls, pool);
    package->mdpkg->SetPool(pool);
    mmSetHeldReferences(package->mdpkg.get(), pool, 1);
    pools_.push_back(pool);
    return package;
  }

  // A script item named name in the package (the main one by default)
  // whose source file K:\proj\<name>.ksc holds text.
  blScript* NewScript(const std::string& name, const std::string& text, blPackage* package = nullptr) {
    Put("proj/" + name + ".ksc", text);
    auto* item = static_cast<blScript*>(
        NewBuilderItem(blScriptClass(), PoolOf(doc_), name.c_str(), package ? package : package_));
    const std::string path = "K:\\proj\\" + name + ".ksc";
    item->Ops()->SetFilename(item, path.c_str());
    scripts_.push_back(item);
    return item;
  }

  static spHandle* Build(blScript* item) { return item->BlOps()->Build(item); }
  // The script unit the item's object belongs to (its chunk loaded).
  static auScript* UnitOf(blScript* item) {
    spHandle* object = item->BlOps()->GetObject(item);
    return object ? static_cast<auScript*>(static_cast<Object*>(object)->GetAuObj()) : nullptr;
  }
  bool Said(const std::string& text) const { return output_.Text().find(text) != std::string::npos; }

  // Message boxes go to the log of a batch-mode application, in a folder of
  // the test's own.
  void StartApp() {
    oldFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    app_ = std::make_unique<TestAuthoringApp>(host_, TRUE);
  }
  std::string Boxes() {
    CloseLogFile();
    std::ifstream in(dir_ / "kemra.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool IsChild(frObject* item, frObject* parent) {
    for (frObject* c = parent->Ops()->GetDownObj(parent); c; c = c->Ops()->GetRightObj(c))
      if (c == item) return true;
    return false;
  }

  HostOutputRecorder output_;
  std::vector<Pool*> pools_;
  std::vector<blScript*> scripts_;
  std::unique_ptr<TestAuthoringApp> app_;
  std::filesystem::path oldFolder_;
};

TEST_F(BuilderScriptTest, ABuildCompilesTheSourceIntoAScriptObjectOfThePackage) {
  blScript* item = NewScript("Mover", Cls("Mover", "Object"));
  item->used = FALSE;
  const UINT32 refs = chunk_->refCount;
  spHandle* object = Build(item);
  ASSERT_NE(object, nullptr) << output_.Text();
  EXPECT_TRUE(object->IsAFast(ScriptClass()));
  EXPECT_EQ(PoolOf(object), chunk_);
  EXPECT_TRUE(item->used);
  EXPECT_NE(item->itsId, 0u);
  EXPECT_EQ(item->BlOps()->GetObject(item), object);
  EXPECT_EQ(Name(item), "Mover");
  // The object keeps the package's pool loaded once more.
  EXPECT_EQ(chunk_->refCount, refs + 1);
  spClass* cls = item->ScriptOps()->GetFirstClass(item);
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(cls->className.get(), "Mover");
  // Built again, the item answers the object it has.
  EXPECT_EQ(Build(item), object);
  EXPECT_EQ(chunk_->refCount, refs + 1);
}

// Imports: the messages of the Part's texts, and no object for either
// script of a cycle.
TEST_F(BuilderScriptTest, ASelfImportAndAnImportCycleFailWithTheirMessages) {
  blScript* self = NewScript("Loop", "import Loop;\n" + Cls("Loop", "Object"));
  EXPECT_EQ(Build(self), nullptr);
  EXPECT_TRUE(Said("error: Script Loop tried to import itself\n")) << output_.Text();
  EXPECT_FALSE(self->resolving);

  output_.Clear();
  blScript* a = NewScript("A", "import B;\n" + Cls("A", "Object"));
  blScript* b = NewScript("B", "// B needs A\nimport A;\n" + Cls("B", "Object"));
  EXPECT_EQ(Build(a), nullptr);
  EXPECT_EQ(output_.Text(), "error: Recursive import from script B to script A\n");
  EXPECT_EQ(a->itsId, 0u);
  EXPECT_EQ(b->itsId, 0u);
  EXPECT_FALSE(a->resolving);
  EXPECT_FALSE(b->resolving);
}

TEST_F(BuilderScriptTest, AnImportOfThePackageIsBuiltFirst) {
  blScript* runner = NewScript("Runner", "import Walker;\n" + Cls("Runner", "Walker"));
  blScript* walker = NewScript("Walker", Cls("Walker", "Object"));
  ASSERT_NE(Build(runner), nullptr) << output_.Text();
  EXPECT_NE(walker->itsId, 0u) << "built for the import";
  spClass* runnerClass = runner->ScriptOps()->GetFirstClass(runner);
  spClass* walkerClass = walker->ScriptOps()->GetFirstClass(walker);
  ASSERT_NE(runnerClass, nullptr);
  ASSERT_NE(walkerClass, nullptr);
  EXPECT_TRUE(runnerClass->vtbl->IsAEx(runnerClass, walkerClass));
}

// An import the project does not have yet is added from the importer's
// folder and built before it.
TEST_F(BuilderScriptTest, AnImportNotInTheProjectIsAddedFromTheImportersFolder) {
  Put("proj/Wheel.ksc", Cls("Wheel", "Object"));
  blScript* cart = NewScript("Cart", "import Wheel;\n" + Cls("Cart", "Wheel"));
  ASSERT_NE(Build(cart), nullptr) << output_.Text();
  blScript* wheel = cart->ScriptOps()->FindImport(cart, "Wheel");
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(File(wheel), "K:\\proj\\Wheel.ksc");
  EXPECT_NE(wheel->itsId, 0u);
  EXPECT_FALSE(wheel->onScriptPath);
}

// The main package's scripts compile in the shared scope and are seen from
// the scripts of every package, which compile in their own; an import found
// only in the main package is used as it is, unbuilt; "system" compiles as
// the engine's declarations.
TEST_F(BuilderScriptTest, ScriptsCompileInTheScopeOfTheirPackage) {
  blScript* base = NewScript("Base", Cls("Base", "Object"));
  blScript* unused = NewScript("Helper", Cls("Helper", "Object"));
  blPackage* other = NewPackage("other");
  blScript* user = NewScript("User", "import Helper;\n" + Cls("User", "Base"), other);
  ASSERT_NE(Build(base), nullptr) << output_.Text();
  ASSERT_NE(Build(user), nullptr) << output_.Text();
  EXPECT_EQ(unused->itsId, 0u) << "an import of the main package is not built from another package";
  EXPECT_EQ(PoolOf(user->BlOps()->GetObject(user)), other->mdpkg->GetPool());
  // The scopes: the main package's shared table, the other's own.
  EXPECT_EQ(UnitOf(base)->loc, static_cast<UINT32>(scLocGlobal));
  EXPECT_EQ(UnitOf(user)->loc, static_cast<UINT32>(scLocLocal));
  ASSERT_NE(PoolSymbolTable(chunk_), nullptr);
  EXPECT_EQ(PoolSymbolTable(chunk_)->type, static_cast<UINT32>(scLocGlobal));
  EXPECT_EQ(PoolSymbolTable(other->mdpkg->GetPool())->type, static_cast<UINT32>(scLocLocal));
  spClass* userClass = user->ScriptOps()->GetFirstClass(user);
  spClass* baseClass = base->ScriptOps()->GetFirstClass(base);
  ASSERT_NE(userClass, nullptr);
  EXPECT_TRUE(userClass->vtbl->IsAEx(userClass, baseClass));
  // A class of a script of another package is not seen.
  blPackage* third = NewPackage("third");
  EXPECT_EQ(Build(NewScript("Stranger", Cls("Stranger", "User"), third)), nullptr);
  // The script named "system" (in any case) declares the engine's own
  // classes in a table of their own, where no class of the engine is known
  // before it.
  blPackage* engine = NewPackage("engine");
  const UINT32 refs = engine->mdpkg->GetPool()->refCount;
  EXPECT_EQ(Build(NewScript("System", Cls("Extra", "Object"), engine)), nullptr);
  ASSERT_NE(PoolSymbolTable(engine->mdpkg->GetPool()), nullptr);
  EXPECT_EQ(PoolSymbolTable(engine->mdpkg->GetPool())->type, static_cast<UINT32>(scLocSystem));
  EXPECT_EQ(engine->mdpkg->GetPool()->refCount, refs);
}

// An import name names a script: a name with a separator, a drive or ".."
// is not searched for as a file, though a file lies there.
TEST_F(BuilderScriptTest, AnImportNameThatIsAPathCannotBeImported) {
  Put("lib/Helper.ksc", Cls("Helper", "Object"));
  Put("proj/sub/Helper.ksc", Cls("Helper", "Object"));
  Put("bin/sub/Helper.ksc", Cls("Helper", "Object"));
  const char* const names[] = {"..\\lib\\Helper", "sub\\Helper", "sub/Helper", "K:Helper", "..Helper"};
  for (const char* name : names) {
    output_.Clear();
    std::string literal;
    for (const char* c = name; *c; ++c) literal += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    const std::string source = "import \"" + literal + "\";\n" + Cls("Tool", "Object");
    blScript* item = NewScript("Tool", source);
    EXPECT_EQ(Build(item), nullptr) << name;
    EXPECT_EQ(output_.Text(), std::string("error: Cannot import script ") + name + "\n");
    EXPECT_EQ(item->ScriptOps()->ImportFile(item, name), nullptr) << name;
    item->Ops()->Detach(item, nullptr);
  }
}

// A ".tav" source that moved is found as ".ksc" in the script folder's tree
// (the program's folder and "Scripts"), which puts it on the script path.
TEST_F(BuilderScriptTest, AMissingTavIsFoundAsKscOnTheScriptPath) {
  Put("bin/Scripts/walk/Walker.ksc", Cls("Walker", "Object"));
  auto* item = static_cast<blScript*>(NewBuilderItem(blScriptClass(), PoolOf(doc_), "Walker", package_));
  CHAR path[blPathSize] = "K:\\old\\Walker.tav";
  ASSERT_TRUE(item->BlOps()->ResolveFile(item, path));
  EXPECT_STREQ(path, "K:\\bin\\Scripts\\walk\\Walker.ksc");
  EXPECT_TRUE(item->onScriptPath);
  // Another missing name is not found; a ".ksc" is not tried as ".tav".
  item->onScriptPath = FALSE;
  CHAR other[blPathSize] = "K:\\old\\Runner.ksc";
  Put("bin/Scripts/Runner.tav", Cls("Runner", "Object"));
  EXPECT_FALSE(item->BlOps()->ResolveFile(item, other));
  EXPECT_STREQ(other, "K:\\old\\Runner.ksc");
  EXPECT_FALSE(item->onScriptPath);
  // Built from there, the script is on the script path.
  blScript* built = NewScript("Jumper", Cls("Jumper", "Object"));
  Put("bin/Scripts/Jumper.ksc", Cls("Jumper", "Object"));
  built->Ops()->SetFilename(built, "K:\\bin\\Scripts\\Jumper.ksc");
  ASSERT_NE(Build(built), nullptr) << output_.Text();
  EXPECT_TRUE(built->onScriptPath);
}

// A main package's script used by another package's script, or by an object
// of a package, stays; an unused script of another package goes as one
// undo step.
TEST_F(BuilderScriptTest, DeletingAScriptInUseIsRefused) {
  StartApp();
  blScript* base = NewScript("Base", Cls("Base", "Object"));
  blPackage* other = NewPackage("other");
  blScript* user = NewScript("User", Cls("User", "Base"), other);
  ASSERT_NE(Build(base), nullptr) << output_.Text();
  ASSERT_NE(Build(user), nullptr) << output_.Text();
  base->Ops()->UIClearPart(base, 1, -1);
  EXPECT_TRUE(IsChild(base, package_));
  EXPECT_NE(Boxes().find("Cannot delete script, it is used by script User"), std::string::npos) << Boxes();

  // An object of the class in a package without scripts of its own.
  blScript* crate = NewScript("Crate", Cls("Crate", "Object"));
  ASSERT_NE(Build(crate), nullptr) << output_.Text();
  blPackage* third = NewPackage("third");
  spClassTable* classes = host_->GetSpClassTable();
  auto* unitClass = reinterpret_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auObject"));
  auObject* box = auClassOps::NewUnit(unitClass, nullptr, third->mdpkg->GetPool(),
                                      crate->ScriptOps()->GetFirstClass(crate));
  ASSERT_NE(box, nullptr);
  box->Ops()->SetName(box, "BoxOfCrates");
  crate->Ops()->UIClearPart(crate, 1, -1);
  EXPECT_TRUE(IsChild(crate, package_));
  EXPECT_NE(Boxes().find("Cannot delete script, it is used by object BoxOfCrates"), std::string::npos)
      << Boxes();

  // Nothing uses the other package's script.
  ASSERT_NE(user->BlOps()->GetObject(user), nullptr);
  user->Ops()->UIClearPart(user, 1, -1);
  EXPECT_EQ(user->BlOps()->GetObject(user), nullptr) << "taken out";
}

// Only a used script is written to the project file; the project's use
// follows the imports, and a kept script counts as used.
TEST_F(BuilderScriptTest, OnlyUsedScriptsAreWritten) {
  blScript* app = NewScript("App", "import Lib;\n" + Cls("App", "Object"));
  blScript* lib = NewScript("Lib", Cls("Lib", "Object"));
  blScript* spare = NewScript("Spare", Cls("Spare", "Object"));
  for (blScript* s : {app, lib, spare}) s->used = FALSE;
  app->ScriptOps()->MarkScriptUsed(app);
  EXPECT_TRUE(app->used);
  EXPECT_TRUE(lib->used) << "imported";
  EXPECT_FALSE(spare->used);
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  auto written = [&] {
    trText out(host_);
    out.OpenWrite("K:\\pkg.txt", 0);
    WriteArgs args{&out, 0, 0};
    package_->Ops()->HWrite(package_, &args);
    out.Close();
    return Get("pkg.txt");
  };
  std::string text = written();
  EXPECT_NE(text.find("blScript App"), std::string::npos) << text;
  EXPECT_NE(text.find("blScript Lib"), std::string::npos);
  EXPECT_EQ(text.find("blScript Spare"), std::string::npos);
  // The project marks what it uses: no object uses these scripts' classes,
  // so only a kept one is written.
  spare->keep = TRUE;
  doc_->DocOps()->MarkUsedScripts(doc_);
  text = written();
  EXPECT_NE(text.find("blScript Spare"), std::string::npos) << text;
  EXPECT_EQ(text.find("blScript App"), std::string::npos);
  EXPECT_EQ(text.find("blScript Lib"), std::string::npos);
}

// A web or stream save leaves out the script units whose items the project
// does not use: the engine asks whether a unit's item is unused, which only
// a script item not marked used is.
TEST_F(BuilderScriptTest, OnlyAnUnusedScriptsUnitCountsAsUnused) {
  blScript* item = NewScript("Spare", Cls("Spare", "Object"));
  auto* object = static_cast<Object*>(Build(item));
  ASSERT_NE(object, nullptr) << output_.Text();
  spHandle* unit = object->GetAuObj();
  ASSERT_NE(unit, nullptr);
  // The unit's item is found in the host's project.
  host_->project = doc_;
  struct Leave {
    BuilderHost* host;
    ~Leave() { host->project = nullptr; }
  } leave{host_};
  EXPECT_FALSE(Authoring().UnitItemUnused(unit));
  item->used = FALSE;
  EXPECT_TRUE(Authoring().UnitItemUnused(unit));
  item->used = TRUE;
  EXPECT_FALSE(Authoring().UnitItemUnused(unit));
  // A unit without an item, an item's object that is no unit, and none.
  spClassTable* classes = host_->GetSpClassTable();
  auto* unitClass = reinterpret_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auObject"));
  auObject* loose = auClassOps::NewUnit(unitClass, nullptr, chunk_, ObjectClass());
  ASSERT_NE(loose, nullptr);
  EXPECT_FALSE(Authoring().UnitItemUnused(loose));
  item->used = FALSE;
  EXPECT_FALSE(Authoring().UnitItemUnused(object));
  EXPECT_FALSE(Authoring().UnitItemUnused(nullptr));
}

// Applied to an object of a related class, a script gives the object its
// class as one undo step; a script of another package than the object's,
// and a property given to a class that is no task, change nothing.
TEST_F(BuilderScriptTest, ApplyingAScriptGivesTheObjectItsClass) {
  StartApp();
  blScript* crate = NewScript("Crate", Cls("Crate", "Object"));
  ASSERT_NE(Build(crate), nullptr) << output_.Text();
  spClass* crateClass = crate->ScriptOps()->GetFirstClass(crate);
  spClassTable* classes = host_->GetSpClassTable();
  auto* unitClass = reinterpret_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auObject"));
  auObject* shelf = auClassOps::NewUnit(unitClass, nullptr, chunk_, ObjectClass());
  ASSERT_NE(shelf, nullptr);
  auObject* box = auClassOps::NewUnit(unitClass, shelf, nullptr, ObjectClass());
  ASSERT_NE(box, nullptr);
  auto engineClassOfChild = [&] {
    auto* child = static_cast<auObject*>(shelf->Ops()->GetDownObj(shelf));
    return child && child->itsMdObj ? child->itsMdObj->GetClass() : nullptr;
  };
  UndoHistory* history = host_->undoHistory;
  history->SetLimit(-1);
  history->Clear();

  moPropId property{};
  crate->ScriptOps()->UIApply(crate, box, nullptr, &property);
  EXPECT_EQ(engineClassOfChild(), ObjectClass());
  EXPECT_NE(Boxes().find("Only task scripts can be applied here"), std::string::npos) << Boxes();

  // One undo step: the changed copy in the unit's place, undone and redone.
  crate->ScriptOps()->UIApply(crate, box, nullptr, nullptr);
  EXPECT_EQ(engineClassOfChild(), crateClass);
  history->Undo();
  EXPECT_EQ(engineClassOfChild(), ObjectClass());
  EXPECT_EQ(shelf->Ops()->GetDownObj(shelf), box);
  history->Redo();
  EXPECT_EQ(engineClassOfChild(), crateClass);
  EXPECT_NE(shelf->Ops()->GetDownObj(shelf), box);
  history->Undo();
  EXPECT_EQ(shelf->Ops()->GetDownObj(shelf), box);

  // A script of another package applies to that package's objects alone.
  blPackage* other = NewPackage("other");
  blScript* local = NewScript("Local", Cls("Local", "Object"), other);
  ASSERT_NE(Build(local), nullptr) << output_.Text();
  local->ScriptOps()->UIApply(local, box, nullptr, nullptr);
  EXPECT_EQ(engineClassOfChild(), ObjectClass());
  EXPECT_NE(
      Boxes().find("Scripts that are not in the main package can only be applied to objects in the same "
                   "package"),
      std::string::npos)
      << Boxes();
}

// A task script applied to a geometry makes a new task of its class in the
// geometry's package and gives it to the geometry.
TEST_F(BuilderScriptTest, ATaskScriptMakesATaskForTheGeometry) {
  blScript* patrol = NewScript("Patrol", Cls("Patrol", "BeTask"));
  ASSERT_NE(Build(patrol), nullptr) << output_.Text();
  spClass* patrolClass = patrol->ScriptOps()->GetFirstClass(patrol);
  ASSERT_NE(patrolClass, nullptr);
  spClassTable* classes = host_->GetSpClassTable();
  auto* unitClass = reinterpret_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auGeometry"));
  auObject* ball = auClassOps::NewUnit(unitClass, nullptr, chunk_, nullptr);
  ASSERT_NE(ball, nullptr);
  // The items of units made for the project are the host's project's.
  host_->project = doc_;
  patrol->ScriptOps()->UIApply(patrol, ball, nullptr, nullptr);
  host_->project = nullptr;
  PoolIterator tasks(chunk_, patrolClass, piDeep);
  spHandle* made = tasks.Next();
  ASSERT_NE(made, nullptr) << "a task of the class in the geometry's package";
  auto* geometry = static_cast<Geometry*>(ball->itsMdObj.get());
  EXPECT_EQ(reinterpret_cast<spHandle*>(geometry->Ops()->GetTask(geometry)), made);
}

// A project saved with its files collected copies a used script into the
// package's "Scripts" folder unless it lies on the script path or outside
// the project's folder, which only collecting the scripts too overrides.
TEST_F(BuilderScriptTest, CollectingCopiesOnlyTheScriptsOfTheProject) {
  struct Case {
    const char* file;  // under K:\ (the project lies in K:\proj)
    BOOL used;
    BOOL onScriptPath;
    UINT32 flags;
    BOOL copied;
  };
  // clang-format off
  const Case cases[] = {
      // file                 used   path   flags                          copied
      {"proj\\a.ksc",          TRUE,  FALSE, blSaveCollect,                 TRUE},
      {"proj\\a.ksc",          TRUE,  FALSE, blSaveAll,                     FALSE},
      {"proj\\a.ksc",          FALSE, FALSE, blSaveCollect,                 FALSE},
      {"proj\\a.ksc",          TRUE,  TRUE,  blSaveCollect,                 FALSE},
      {"proj\\a.ksc",          TRUE,  TRUE,  blSaveCollect | blScriptCollect, TRUE},
      {"lib\\a.ksc",           TRUE,  FALSE, blSaveCollect,                 FALSE},
      {"lib\\a.ksc",           TRUE,  FALSE, blSaveCollect | blScriptCollect, TRUE},
  };
  // clang-format on
  Put("proj/a.ksc", Cls("A", "Object"));
  Put("lib/a.ksc", Cls("A", "Object"));
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "out");
    auto* item = static_cast<blScript*>(NewBuilderItem(blScriptClass(), PoolOf(doc_), "A", package_));
    const std::string file = std::string("K:\\") + c.file;
    item->Ops()->SetFilename(item, file.c_str());
    item->used = c.used;
    item->onScriptPath = c.onScriptPath;
    const BOOL saved = item->BlOps()->SaveSourceFile(item, "K:\\out\\pkg", c.flags);
    EXPECT_EQ(saved, c.copied) << c.file << " " << c.flags;
    EXPECT_EQ(Exists("out/pkg/Scripts/a.ksc"), c.copied != FALSE) << c.file << " " << c.flags;
    EXPECT_EQ(File(item), c.copied ? "K:\\out\\pkg\\Scripts\\a.ksc" : file) << c.file;
    if (c.copied) EXPECT_FALSE(item->onScriptPath);
    item->Ops()->Detach(item, nullptr);
  }
}

// The task scripts the tool ships in its Scripts folder compile as scripts
// of the project's main package into task classes, found on the script path.
TEST_F(BuilderScriptTest, TheShippedTaskScriptsCompile) {
  spClass* task = host_->GetSpClassTable()->Ops()->FindClassByName(host_->GetSpClassTable(), "BeTask");
  ASSERT_NE(task, nullptr);
  for (const char* name : {"BvrTask", "GroupTask"}) {
    std::filesystem::create_directories(dir_ / "bin" / "Scripts");
    std::filesystem::copy_file(std::filesystem::path(KEMRA_SHIPPED_SCRIPTS) / (std::string(name) + ".ksc"),
                               dir_ / "bin" / "Scripts" / (std::string(name) + ".ksc"));
    auto* item = static_cast<blScript*>(NewBuilderItem(blScriptClass(), PoolOf(doc_), name, package_));
    const std::string path = std::string("K:\\bin\\Scripts\\") + name + ".ksc";
    item->Ops()->SetFilename(item, path.c_str());
    ASSERT_NE(Build(item), nullptr) << output_.Text();
    EXPECT_TRUE(item->onScriptPath) << name;
    spClass* cls = item->ScriptOps()->GetFirstClass(item);
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_STREQ(cls->className.get(), name);
    EXPECT_TRUE(cls->vtbl->IsAEx(cls, task)) << name;
  }
}

}  // namespace
