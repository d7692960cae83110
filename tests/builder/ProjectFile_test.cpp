// The project file (.bld) and the project document: reading hand-written
// files of every accepted and refused kind, saving and reading back a tree,
// a project moved with its folder, and the saves' safe replacement, locked
// file and failed items.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/frObjectClass.h"
#include "frame/frTreeWalker.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "support/EngineProbes.h"
#include "support/FileTestHost.h"
#include "support/HostOutputRecorder.h"
#include "support/ProjectFileText.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

constexpr HMODULE kProjectFileTestModule = 0x1234;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary folder standing for K:, with the program in K:\bin and
// projects in K:\proj; an application that records its message boxes.
class ProjectFileTest : public testing::Test {
 protected:
  ProjectFileTest() {
    dir_ = NewTempFolder("bld-");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "proj");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    platform::ClearMessageBoxes();
    host_ = OpenBuilderHost(kProjectFileTestModule);
    if (!host_) return;
    app_ = std::make_unique<TestAuthoringApp>(host_, TRUE);
    // As opening a project does: the class set and the type model through
    // which the records' properties are written and read.
    host_->Ops()->ReloadClasses(host_);
  }
  ~ProjectFileTest() override {
    for (blDoc* doc : docs_) blDoc::Release(doc);
    app_.reset();
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    platform::ClearMessageBoxes();
    // A save's messages go to the log in batch runs: its file is this
    // test's, not the next one's.
    CloseLogFile();
    std::error_code ignored;
    fs::permissions(dir_ / "proj", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  blDoc* Keep(blDoc* doc) {
    if (doc) docs_.push_back(doc);
    return doc;
  }
  void Drop(blDoc* doc) {
    std::erase(docs_, doc);
    blDoc::Release(doc);
  }
  // Reads the project at path; the engine error, 0 when it was read.
  INT32 Read(const CHAR* path, blDoc** out) {
    *out = nullptr;
    const auto [code, message] = RaisedWithMessage([&] { *out = Keep(blDocSvc::ReadFile(host_, path)); });
    lastMessage_ = message;
    return code;
  }
  static std::string Name(frObject* o) {
    CHAR name[blNameSize];
    o->Ops()->GetName(o, name);
    return name;
  }
  // The tree under the object: "class name" per object, children in
  // brackets.
  static std::string Tree(frObject* o) {
    std::string text = std::string(o->GetClass()->className.get()) + " " + Name(o);
    if (blPackage::IsPackage(o)) text += "|" + std::to_string(static_cast<blPackage*>(o)->pkgFlags);
    std::string children;
    for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c))
      children += (children.empty() ? "" : ", ") + Tree(c);
    return children.empty() ? text : text + " [" + children + "]";
  }

  static constexpr const CHAR* kGamePath = "K:\\proj\\game.bld";
  fs::path dir_;
  BuilderHost* host_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  std::vector<blDoc*> docs_;
  std::string lastMessage_;
};

// One table of hand-written files: the versions read and refused, the main
// package found by its exact name, a World made (its item a model item), the window size from the
// preferences, unknown properties read over, a name too long. A failed read
// leaves no scratch file, no document and the file as it was.
TEST_F(ProjectFileTest, ReadingHandWrittenProjects) {
  struct Row {
    const char* what;
    std::string text;
    INT32 code;
    std::string tree;     // of the document read
    std::string message;  // of the box shown ("" none)
  };
  const std::string longName(64, 'x');
  const Row rows[] = {
      {"version 200", ProjectFileText(200, {{"Main", true}}), exErrIncompatibleVersion, "", ""},
      {"version 204", ProjectFileText(204, {{"Main", true}}), exErrIncompatibleVersion, "", ""},
      {"version 201", ProjectFileText(201, {{"Main", true}, {"Art"}}), exErrNone,
       "blDoc game [blPackage Main|4 [blGeometry World], blPackage Art|0]", ""},
      {"version 202", ProjectFileText(202, {{"Main", true}}), exErrNone,
       "blDoc game [blPackage Main|4 [blGeometry World]]", ""},
      {"version 203", ProjectFileText(203, {{"Art"}, {"Main", true}}), exErrNone,
       "blDoc game [blPackage Art|0, blPackage Main|4 [blGeometry World]]", ""},
      {"no flag: the package named Main", ProjectFileText(203, {{"Art"}, {"Main"}}), exErrNone,
       "blDoc game [blPackage Art|0, blPackage Main|4 [blGeometry World]]", ""},
      {"only main in lower case", ProjectFileText(203, {{"main"}, {"Art"}}), exErrFileCorrupt, "",
       "There is no main package"},
      {"unknown properties read over",
       ProjectFileText(203, {{"Main", true}}, ", futureField, 7, shape, { 1, 2}"), exErrNone,
       "blDoc game [blPackage Main|4 [blGeometry World]]", ""},
      {"a name of 64 characters", ProjectFileText(203, {{"Main", true}, {longName}}), exErrInvalidParam, "",
       ""},
      {"a geometry file",
       "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0} ;\r\n\tauthor \"A\";\r\n\tcopyright "
       "\"C\";\r\n};\r\n",
       exErrIncompatibleVersion, "", ""},
  };
  ASSERT_NE(host_, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    platform::ClearMessageBoxes();
    ASSERT_TRUE(WriteProjectFile(dir_ / "proj" / "game.bld", r.text));
    blDoc* doc = nullptr;
    EXPECT_EQ(Read(kGamePath, &doc), r.code) << lastMessage_;
    EXPECT_EQ(doc != nullptr, r.code == exErrNone);
    if (doc) {
      EXPECT_EQ(Tree(doc), r.tree);
      EXPECT_EQ(doc->fileVersion,
                static_cast<UINT32>(std::stoul(r.text.substr(r.text.find("fileVersion ") + 12))));
      EXPECT_TRUE(fs::exists(dir_ / "proj" / "game.kep"));
      Drop(doc);
    }
    EXPECT_FALSE(fs::exists(dir_ / "proj" / "game.kep"));
    EXPECT_EQ(ReadText(dir_ / "proj" / "game.bld"), r.text);
    if (r.message[0]) {
      EXPECT_NE(lastMessage_.find(r.message), std::string::npos) << lastMessage_;
    }
  }
}

// A project without a World item gets the World unit in its main package's
// pool on load; a project without a main package cannot have one.
TEST_F(ProjectFileTest, AProjectWithoutAWorldGetsOneInItsMainPackage) {
  ASSERT_NE(host_, nullptr);
  ASSERT_TRUE(WriteProjectFile(dir_ / "proj" / "game.bld", ProjectFileText(203, {{"Art"}, {"Main", true}})));
  blDoc* doc = nullptr;
  ASSERT_EQ(Read(kGamePath, &doc), exErrNone) << lastMessage_;
  blPackage* main = blDoc::FindMainPackage(doc);
  ASSERT_NE(main, nullptr);
  Pool* chunk = main->BlOps()->LoadChunk(main);
  ASSERT_NE(chunk, nullptr);
  std::vector<std::string> worlds;
  ModelArray* models = chunk->root2;
  for (INT32 i = 0; models && i < models->GetNumElements(); ++i) {
    spHandle* model = models->Model(i)->hModel;
    spClass* world = host_->GetSpClassTable()->Ops()->FindClassByName(host_->GetSpClassTable(), "World");
    if (!model || !model->IsAFast(world)) continue;
    CHAR name[blNameSize] = "";
    Object::GetName(static_cast<Object*>(model), name);
    worlds.push_back(name);
  }
  main->BlOps()->UnloadChunk(main);
  EXPECT_EQ(worlds, std::vector<std::string>{"World"});
}

// The window size: 0 in either takes both from the builder preferences.
TEST_F(ProjectFileTest, AZeroWindowSizeTakesBothFromThePreferences) {
  ASSERT_NE(host_, nullptr);
  BuilderPrefs* prefs = host_->builderPrefs;
  ASSERT_NE(prefs, nullptr);
  prefs->pluginWindowWidth = 320;
  prefs->pluginWindowHeight = 240;
  struct Row {
    const char* extra;
    INT32 width, height;
  };
  const Row rows[] = {
      {", windowWidth, 0, windowHeight, 100", 320, 240},
      {", windowWidth, 100, windowHeight, 0", 320, 240},
      {", windowWidth, 100, windowHeight, 50", 100, 50},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.extra);
    ASSERT_TRUE(
        WriteProjectFile(dir_ / "proj" / "game.bld", ProjectFileText(203, {{"Main", true}}, r.extra)));
    blDoc* doc = nullptr;
    ASSERT_EQ(Read(kGamePath, &doc), exErrNone);
    EXPECT_EQ(doc->windowWidth, r.width);
    EXPECT_EQ(doc->windowHeight, r.height);
    Drop(doc);
  }
}

// Two packages, a group with a package and an item save and read back as
// they were, ids and modification times cleared.
TEST_F(ProjectFileTest, ATreeSavesAndReadsBackTheSame) {
  ASSERT_NE(host_, nullptr);
  blDoc* doc = nullptr;
  ASSERT_EQ(RaisedCode([&] { doc = Keep(blDocSvc::NewDocument(host_, kGamePath)); }), exErrNone);
  blPackage* main = blDoc::FindMainPackage(doc);
  ASSERT_NE(main, nullptr);
  blPackage* art = blDoc::NewPackage(doc, main, "Art");
  spClass* groups = blGroupClass();
  auto* group = static_cast<blObject*>(groups->vtbl->New(groups, PoolOf(doc)));
  group->Ops()->SetName(group, "Levels");
  attachInfo after{doc, nullptr};
  group->Ops()->Attach(group, &after);
  blPackage* one = blDoc::NewPackage(doc, nullptr, "One");
  attachInfo from{};
  one->Ops()->Detach(one, &from);
  attachInfo inGroup{group, nullptr};
  one->Ops()->Attach(one, &inGroup);
  spClass* items = blObjectClass();
  auto* item = static_cast<blObject*>(items->vtbl->New(items, PoolOf(doc)));
  item->Ops()->SetName(item, "Box");
  item->Ops()->SetFilename(item, "K:\\proj\\Art\\box.mdl");
  item->itsId = 7;
  item->modTime = 99;
  attachInfo inArt{art, nullptr};
  item->Ops()->Attach(item, &inArt);
  doc->windowWidth = 320;
  blDoc::SetHTMLFile(doc, "K:\\proj\\game.html");
  std::ofstream(dir_ / "proj" / "game.html") << "page";
  fs::create_directories(dir_ / "proj" / "Art");
  std::ofstream(dir_ / "proj" / "Art" / "box.mdl") << "box";
  const std::string tree = Tree(doc);
  EXPECT_EQ(tree,
            "blDoc game [blPackage main|4 [blGeometry World], blPackage Art|0 [blObject Box], blGroup Levels "
            "[blPackage One|0]]");
  ASSERT_TRUE(blDoc::SaveProject(doc, nullptr, 0));
  Drop(doc);

  ASSERT_EQ(Read(kGamePath, &doc), exErrNone) << lastMessage_;
  EXPECT_EQ(Tree(doc), tree);
  blObject* box = blDoc::FindObjectName(doc, nullptr, "Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->itsId, 0u);
  EXPECT_EQ(box->modTime, 0u);
  CHAR path[256];
  box->Ops()->GetFilename(box, path);
  EXPECT_STREQ(path, "K:\\proj\\Art\\box.mdl");
  EXPECT_EQ(doc->windowWidth, 320);
  blDoc::GetHTMLFile(doc, path);
  EXPECT_STREQ(path, "K:\\proj\\game.html");
  EXPECT_FALSE(doc->untitled);
  EXPECT_EQ(doc->fileVersion, 203u);
}

// A project moved with its folder finds its files under the new folder.
TEST_F(ProjectFileTest, AProjectMovedWithItsFolderFindsItsFiles) {
  ASSERT_NE(host_, nullptr);
  fs::create_directories(dir_ / "proj" / "Art");
  std::ofstream(dir_ / "proj" / "Art" / "box.mdl") << "box";
  blDoc* doc = nullptr;
  ASSERT_EQ(RaisedCode([&] { doc = Keep(blDocSvc::NewDocument(host_, kGamePath)); }), exErrNone);
  spClass* items = blObjectClass();
  auto* item = static_cast<blObject*>(items->vtbl->New(items, PoolOf(doc)));
  item->Ops()->SetName(item, "Box");
  item->Ops()->SetFilename(item, "K:\\proj\\Art\\box.mdl");
  blPackage* main = blDoc::FindMainPackage(doc);
  attachInfo inMain{main, nullptr};
  item->Ops()->Attach(item, &inMain);
  ASSERT_TRUE(blDoc::SaveProject(doc, nullptr, 0));
  Drop(doc);
  fs::rename(dir_ / "proj", dir_ / "moved");

  ASSERT_EQ(Read("K:\\moved\\game.bld", &doc), exErrNone) << lastMessage_;
  blObject* box = blDoc::FindObjectName(doc, nullptr, "Box");
  ASSERT_NE(box, nullptr);
  CHAR path[256];
  box->Ops()->GetFilename(box, path);
  EXPECT_STREQ(path, "K:\\moved\\Art\\box.mdl");
  blDoc::GetStoredFilename(doc, path);
  EXPECT_STREQ(path, "K:\\moved\\game.bld");
}

// The items' files found while a project is read, one table in one read:
// plain files and links to them are found where they are, or in their
// package's folder; a folder, a link that leads nowhere and a missing file
// are reported. The next read sees the files as they stand then.
TEST_F(ProjectFileTest, ItemFilesAreFoundOrReportedAsEachFileStands) {
  ASSERT_NE(host_, nullptr);
  const fs::path files = dir_ / "proj" / "files";
  fs::create_directories(files / "folder.mdl");
  fs::create_directories(dir_ / "proj" / "Art");
  std::ofstream(files / "plain.mdl") << "plain";
  fs::create_symlink(files / "plain.mdl", files / "link.mdl");
  fs::create_symlink(files / "nowhere.mdl", files / "dangling.mdl");
  std::ofstream(dir_ / "proj" / "Art" / "moved.mdl") << "moved";
  struct Row {
    const char* name;
    const char* file;   // as the project names it
    const char* found;  // the item's file name after the read
    bool reported;      // a "Missing file" line
  };
  const Row rows[] = {
      {"plain", "K:\\proj\\files\\plain.mdl", "K:\\proj\\files\\plain.mdl", false},
      {"link", "K:\\proj\\files\\link.mdl", "K:\\proj\\files\\link.mdl", false},
      {"inPackageFolder", "K:\\gone\\moved.mdl", "K:\\proj\\Art\\moved.mdl", false},
      {"folder", "K:\\proj\\files\\folder.mdl", "K:\\proj\\files\\folder.mdl", true},
      {"dangling", "K:\\proj\\files\\dangling.mdl", "K:\\proj\\files\\dangling.mdl", true},
      {"missing", "K:\\proj\\files\\missing.mdl", "K:\\proj\\files\\missing.mdl", true},
  };
  std::string records, expected;
  for (const Row& r : rows) {
    std::string file;
    for (const CHAR* c = r.file; *c; ++c) file += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    records += std::string("\t\tblObject ") + r.name + "\r\n\t\t{\r\n\t\t\tClass { \"blObject\"} ;\r\n" +
               "\t\t\tProperties { filename, \"" + file + "\", hName, \"" + r.name + "\"} ;\r\n\t\t};\r\n";
    if (r.reported) expected += std::string("Missing file\r\n") + r.file + "\r\nin package Art\n";
  }
  ASSERT_TRUE(WriteProjectFile(dir_ / "proj" / "game.bld",
                               ProjectFileText(203, {{"Main", true}, {"Art", false, records}})));
  auto fileOf = [](blDoc* doc, const CHAR* name) {
    blObject* item = blDoc::FindObjectName(doc, nullptr, name);
    CHAR path[256] = "";
    if (item) item->Ops()->GetFilename(item, path);
    return std::string(path);
  };
  {
    HostOutputRecorder output;
    blDoc* doc = nullptr;
    ASSERT_EQ(Read(kGamePath, &doc), exErrNone) << lastMessage_;
    for (const Row& r : rows) EXPECT_EQ(fileOf(doc, r.name), r.found) << r.name;
    EXPECT_EQ(output.Text(), expected);
    Drop(doc);
  }
  fs::rename(files / "plain.mdl", files / "missing.mdl");
  HostOutputRecorder output;
  blDoc* doc = nullptr;
  ASSERT_EQ(Read(kGamePath, &doc), exErrNone) << lastMessage_;
  EXPECT_EQ(output.Text(),
            "Missing file\r\nK:\\proj\\files\\plain.mdl\r\nin package Art\n"
            "Missing file\r\nK:\\proj\\files\\link.mdl\r\nin package Art\n"
            "Missing file\r\nK:\\proj\\files\\folder.mdl\r\nin package Art\n"
            "Missing file\r\nK:\\proj\\files\\dangling.mdl\r\nin package Art\n");
}

// Saving: a locked project file stays as it was; a first save makes the
// file; a new project deletes nothing at its path; a save leaves nothing
// beside the project and never touches files of other tools' fixed names.
TEST_F(ProjectFileTest, SavesReplaceTheProjectFileInOneStep) {
  ASSERT_NE(host_, nullptr);
  const fs::path file = dir_ / "proj" / "game.bld";
  WriteProjectFile(file, "an older project");
  std::ofstream(dir_ / "proj" / "tempFile.bld") << "another tool's";
  std::ofstream(dir_ / "proj" / "scratchFile.bld") << "another tool's too";
  blDoc* doc = nullptr;
  ASSERT_EQ(RaisedCode([&] { doc = Keep(blDocSvc::NewDocument(host_, kGamePath)); }), exErrNone);
  EXPECT_EQ(ReadText(file), "an older project");

  fs::permissions(file, fs::perms::owner_read);
  platform::ClearMessageBoxes();
  BOOL saved = TRUE;
  EXPECT_EQ(RaisedCode([&] { saved = blDoc::SaveProject(doc, nullptr, 0); }), exErrNone);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadText(file), "an older project");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_TRUE(blDoc::SaveProject(doc, nullptr, 0));
  EXPECT_EQ(ProjectFileVersion(file), 203u);
  EXPECT_EQ(ReadText(dir_ / "proj" / "tempFile.bld"), "another tool's");
  EXPECT_EQ(ReadText(dir_ / "proj" / "scratchFile.bld"), "another tool's too");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_ / "proj")) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  // The save also saved the web files (the preferences' saveWeb), into Web.
  EXPECT_EQ(files, (std::vector<std::string>{"Web", "game.bld", "game.kep", "main", "scratchFile.bld",
                                             "tempFile.bld"}));

  // A first save under a new name makes the file.
  EXPECT_TRUE(blDoc::SaveProject(doc, "K:\\proj\\copy.bld", 0));
  EXPECT_EQ(ProjectFileVersion(dir_ / "proj" / "copy.bld"), 203u);
  CHAR shortName[256];
  blDoc::GetShortName(doc, shortName);
  EXPECT_STREQ(shortName, "copy.bld");
}

// An item whose source does not save stays dirty with the document, and the
// save answers FALSE; the project file is written all the same.
TEST_F(ProjectFileTest, AnItemThatFailsToSaveKeepsTheProjectDirty) {
  ASSERT_NE(host_, nullptr);
  blDoc* doc = nullptr;
  ASSERT_EQ(RaisedCode([&] { doc = Keep(blDocSvc::NewDocument(host_, kGamePath)); }), exErrNone);
  blPackage* main = blDoc::FindMainPackage(doc);
  Pool* chunk = main->BlOps()->LoadChunk(main);
  ASSERT_NE(chunk, nullptr);
  spClassTable* classes = host_->GetSpClassTable();
  auto* unitClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auObject"));
  auObject* unit = auClassOps::NewUnit(unitClass, nullptr, chunk, nullptr);
  ASSERT_NE(unit, nullptr);
  auto* engine = static_cast<Object*>(unit->itsMdObj.get());
  ModelArray* models = chunk->root2;
  if (!models->Ops()->FindModel(models, engine)) models->Ops()->AddModel(models, engine);
  spClass* items = blObjectClass();
  auto* item = static_cast<blObject*>(items->vtbl->New(items, PoolOf(doc)));
  item->Ops()->SetName(item, "Box");
  item->itsId = engine->id;
  attachInfo inMain{main, nullptr};
  item->Ops()->Attach(item, &inMain);
  ASSERT_EQ(item->BlOps()->GetAuObject(item), unit);
  // Its source goes into a folder where nothing can be written.
  fs::create_directories(dir_ / "proj" / "locked");
  item->Ops()->SetFilename(item, "K:\\proj\\locked\\box.mdl");
  fs::permissions(dir_ / "proj" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  item->Ops()->SetDirtyFlag(item, TRUE);
  main->BlOps()->UnloadChunk(main);

  BOOL saved = TRUE;
  EXPECT_EQ(RaisedCode([&] { saved = blDoc::SaveProject(doc, nullptr, 0); }), exErrNone);
  fs::permissions(dir_ / "proj" / "locked", fs::perms::owner_all);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(item->IsDirty());
  EXPECT_TRUE(doc->IsDirty());
  EXPECT_EQ(ProjectFileVersion(dir_ / "proj" / "game.bld"), 203u);
}

// Selecting a whole item selects its unit too and the other way round;
// deselecting one deselects both; a part of an item is not paired.
TEST_F(ProjectFileTest, AnItemAndItsUnitAreSelectedTogether) {
  ASSERT_NE(host_, nullptr);
  blDoc* doc = nullptr;
  ASSERT_EQ(RaisedCode([&] { doc = Keep(blDocSvc::NewDocument(host_, kGamePath)); }), exErrNone);
  blPackage* main = blDoc::FindMainPackage(doc);
  Pool* chunk = main->BlOps()->LoadChunk(main);
  ASSERT_NE(chunk, nullptr);
  spClassTable* classes = host_->GetSpClassTable();
  auto* unitClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auObject"));
  auObject* unit = auClassOps::NewUnit(unitClass, nullptr, chunk, nullptr);
  ASSERT_NE(unit, nullptr);
  auto* engine = static_cast<Object*>(unit->itsMdObj.get());
  ModelArray* models = chunk->root2;
  if (!models->Ops()->FindModel(models, engine)) models->Ops()->AddModel(models, engine);
  spClass* items = blObjectClass();
  auto* item = static_cast<blObject*>(items->vtbl->New(items, PoolOf(doc)));
  item->Ops()->SetName(item, "Box");
  item->itsId = engine->id;
  attachInfo inMain{main, nullptr};
  item->Ops()->Attach(item, &inMain);
  ASSERT_EQ(item->BlOps()->GetAuObject(item), unit);

  blDoc::AddSelect(doc, item, blSelectObject, -1, 0);
  EXPECT_TRUE(blDoc::IsObjectSelected(doc, item));
  EXPECT_TRUE(blDoc::IsObjectSelected(doc, unit));
  blDoc::Deselect(doc, unit, blSelectObject, -1);
  EXPECT_FALSE(blDoc::IsObjectSelected(doc, item));
  EXPECT_FALSE(blDoc::IsObjectSelected(doc, unit));
  blDoc::AddSelect(doc, unit, blSelectObject, -1, 0);
  EXPECT_EQ(blDoc::GetFirstSelectedObj(doc, blObjectClass()), item);
  blDoc::ClearSelect(doc);
  blDoc::AddSelect(doc, item, blSelectKey, 3, 0);
  EXPECT_FALSE(blDoc::IsObjectSelected(doc, unit));
  blDoc::ClearSelect(doc);
  main->BlOps()->UnloadChunk(main);
}

// Merging another project: its packages come after the package holding the
// previous item, lose their main flag and take unique names.
TEST_F(ProjectFileTest, AMergedPackageLosesItsMainFlag) {
  ASSERT_NE(host_, nullptr);
  ASSERT_TRUE(WriteProjectFile(dir_ / "proj" / "other.bld", ProjectFileText(203, {{"Main", true}, {"Art"}})));
  blDoc* doc = nullptr;
  ASSERT_EQ(RaisedCode([&] { doc = Keep(blDocSvc::NewDocument(host_, kGamePath)); }), exErrNone);
  blPackage* art = blDoc::NewPackage(doc, blDoc::FindMainPackage(doc), "Art");
  blDoc::NewPackage(doc, art, "Last");
  trText in(host_);
  blObject* last = nullptr;
  ASSERT_EQ(RaisedCode([&] {
              in.OpenRead("K:\\proj\\other.bld");
              frObjectClass* reader = frObjectClassDesc();
              ASSERT_TRUE(reader->Ops()->ReadFileStart(reader, &in, blProjectKind, blProjectLowestVersion,
                                                       blProjectVersion));
              // The merged file's document record holds the records merged.
              CHAR tag[kIdentSize], name[kIdentSize];
              in.vtbl->ReadIdentifier(&in, tag, sizeof tag);
              in.vtbl->ReadString(&in, name, sizeof name);
              in.vtbl->ExpectListBegin(&in);
              in.vtbl->ExpectName(&in, "Class");
              in.vtbl->SkipValue(&in);
              in.vtbl->ExpectName(&in, "Properties");
              in.vtbl->SkipValue(&in);
              last = blDoc::MergeFile(doc, &in, art);
            }),
            exErrNone);
  EXPECT_EQ(
      Tree(doc),
      "blDoc game [blPackage main|4 [blGeometry World], blPackage Art|0, blPackage Main|0, blPackage Art1|0, "
      "blPackage Last|0]");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Name(last), "Art1");
  EXPECT_EQ(blDoc::FindMainPackage(doc), blDoc::FindPackage(doc, "main"));
}

}  // namespace
