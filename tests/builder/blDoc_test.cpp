// The project document's models and what it tells others: AddModel and
// RemoveModel over a project's package; a top-level unit's Bind and Unbind
// reaching them through the builder's answers to the units; the camera
// sizes; the web folders copied on a save elsewhere; closing a project told
// to the application; the scratch file's Document pointing back and its
// pool holding the engine's type symbols; packages checked one by one, files
// refused by AddFile, classes known or not, and a failed script reload
// taking away its temporary folder.
#include "builder/blDoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/blDocSvc.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/spHandleTestKit.h"
#include "frame/auClassOps.h"
#include "frame/auObject.h"
#include "frame/auUnitOps.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "script/Script.h"
#include "script/scSymbol.h"
#include "support/BuilderStandInLog.h"
#include "support/FileTestHost.h"
#include "support/HostOutputRecorder.h"
#include "support/MessageBoxTexts.h"
#include "support/ProjectFileText.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

constexpr HMODULE kDocTestModule = 0x1236;

// The update notices sent while a test runs.
struct DocUpdate {
  frObject* object;
  INT32 reason;
  bool operator==(const DocUpdate&) const = default;
};
std::vector<DocUpdate>& DocUpdates() {
  static std::vector<DocUpdate> updates;
  return updates;
}

// A project K:\proj\game.bld made new, the host's current project, with its
// main package's chunk loaded; the builtin item kind blGeometry given
// blObject's table for the test (geometry items are not built yet), so that
// a Geometry gets an item.
class blDocTest : public testing::Test {
 protected:
  blDocTest() {
    dir_ = NewTempFolder("bldoc-");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "proj");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    previousSink_ = frObject::GetUpdateSink();
    frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) { DocUpdates().push_back({o, reason}); });
    host_ = OpenBuilderHost(kDocTestModule);
    if (!host_) return;
    app_ = std::make_unique<TestAuthoringApp>(host_, TRUE);
    host_->Ops()->ReloadClasses(host_);
    geometryItem_ = Class("blGeometry");
    savedGeometryTable_ = *geometryItem_->singleton;
    static const blObjectMethods* built = MakeStaticTable(*blObject::Methods());
    *geometryItem_->singleton = built;
    RaisedCode([&] { doc_ = blDocSvc::NewDocument(host_, "K:\\proj\\game.bld"); });
    if (!doc_) return;
    host_->project = doc_;
    main_ = blDoc::FindMainPackage(doc_);
    chunk_ = main_ ? main_->BlOps()->LoadChunk(main_) : nullptr;
    // The World, a Geometry, has its item from the start.
    world_ = main_ ? main_->Ops()->GetDownObj(main_) : nullptr;
    DocUpdates().clear();
  }
  ~blDocTest() override {
    if (chunk_) main_->BlOps()->UnloadChunk(main_);
    if (host_) host_->project = nullptr;
    if (doc_) blDoc::Release(doc_);
    if (geometryItem_) *geometryItem_->singleton = savedGeometryTable_;
    app_.reset();
    if (host_) CloseBuilderHost(host_);
    frObject::SetUpdateSink(previousSink_);
    DocUpdates().clear();
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void SetUp() override {
    ASSERT_NE(chunk_, nullptr);
    ASSERT_NE(world_, nullptr);
  }

  spClass* Class(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  // An engine object of the class in the pool, named.
  Object* Engine(const CHAR* className, Pool* pool, const CHAR* name) {
    spClass* cls = Class(className);
    auto* o = static_cast<Object*>(cls->vtbl->New(cls, pool));
    o->Ops()->SetName(o, name);
    return o;
  }
  // A unit of the unit class over a new engine object of its class, at the
  // top of the pool or under parent, named; not bound.
  auObject* Unit(const CHAR* unitClass, const CHAR* engineClass, Pool* pool, const CHAR* name,
                 frObject* parent = nullptr) {
    auto* cls = reinterpret_cast<auClass*>(Class(unitClass));
    auObject* unit = auClassOps::NewUnitPlain(cls, parent, pool, Class(engineClass));
    if (auto* engine = static_cast<Object*>(unit->itsMdObj.get())) engine->Ops()->SetName(engine, name);
    return unit;
  }
  static bool Listed(spHandle* model) {
    ModelArray* models = PoolOf(model)->root2;
    return models && models->Ops()->FindModel(models, model);
  }
  static std::string Text(frObject* o, bool file) {
    CHAR text[blPathSize] = "";
    if (file)
      o->Ops()->GetFilename(o, text);
    else
      o->Ops()->GetName(o, text);
    return text;
  }
  static std::vector<frObject*> Children(frObject* o) {
    std::vector<frObject*> children;
    for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c)) children.push_back(c);
    return children;
  }
  static void Release(blObject* item) { item->Ops()->Release(item); }

  fs::path dir_;
  frUpdateSink previousSink_ = nullptr;
  BuilderHost* host_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  spClass* geometryItem_ = nullptr;
  const void* savedGeometryTable_ = nullptr;
  blDoc* doc_ = nullptr;
  blPackage* main_ = nullptr;
  Pool* chunk_ = nullptr;
  frObject* world_ = nullptr;
};

// A Geometry of the package's chunk gets an item of its kind, first in the
// package, named after the object, with its unit's file, bound to the
// object; asked again, the same item. An object of a class without an item
// kind is listed among the pool's models but has no item; one of a pool no
// package holds, neither.
TEST_F(blDocTest, AddModelMakesAnItemOfTheObjectsKindInThePackageHoldingItsPool) {
  mmSys* mm = host_->GetMmSys();
  Pool* loose = mm->vtbl->NewPool(mm);
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), loose);
  Object* stray = Engine("Geometry", loose, "Stray");
  Object* plain = Engine("Object", chunk_, "Plain");
  EXPECT_EQ(blDoc::AddModel(doc_, stray), nullptr);
  EXPECT_FALSE(Listed(stray));
  EXPECT_EQ(blDoc::AddModel(doc_, plain), nullptr);
  EXPECT_TRUE(Listed(plain));
  EXPECT_EQ(Children(main_), std::vector<frObject*>{world_});

  auObject* unit = Unit("auObject", "Geometry", chunk_, "Box");
  unit->Ops()->SetFilename(unit, "K:\\proj\\models\\box.mdl");
  auto* box = static_cast<Object*>(unit->itsMdObj.get());
  main_->Ops()->SetDirtyFlag(main_, FALSE);
  blObject* item = blDoc::AddModel(doc_, box);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetClass(), geometryItem_);
  EXPECT_EQ(Text(item, false), "Box");
  EXPECT_EQ(Text(item, true), "K:\\proj\\models\\box.mdl");
  EXPECT_EQ(item->BlOps()->GetObject(item), box);
  EXPECT_EQ(item->BlOps()->GetAuObject(item), unit);
  EXPECT_EQ(Children(main_), (std::vector<frObject*>{item, world_}));
  EXPECT_TRUE(main_->IsDirty());
  EXPECT_TRUE(Listed(box));
  EXPECT_NE(std::find(DocUpdates().begin(), DocUpdates().end(), DocUpdate{item, frUpdAttached}),
            DocUpdates().end());

  EXPECT_EQ(blDoc::AddModel(doc_, box), item);
  EXPECT_EQ(Children(main_), (std::vector<frObject*>{item, world_}));
  loose->vtbl->Release(loose);
}

// RemoveModel takes the object's item out: deselected with its unit,
// detached from the package (update 12), the object off the pool's models,
// the package dirty; the item is answered for the caller to release. While
// removing is locked, and for an object without an item, nothing happens.
TEST_F(blDocTest, RemoveModelTakesTheItemOutOfTheProject) {
  auObject* unit = Unit("auObject", "Geometry", chunk_, "Box");
  auto* box = static_cast<Object*>(unit->itsMdObj.get());
  blObject* item = blDoc::AddModel(doc_, box);
  ASSERT_NE(item, nullptr);
  Object* plain = Engine("Object", chunk_, "Plain");
  blDoc::AddModel(doc_, plain);
  blDoc::AddSelect(doc_, item, blSelectObject, -1, 0);
  ASSERT_TRUE(blDoc::IsObjectSelected(doc_, unit));

  doc_->removeLocked = TRUE;
  EXPECT_EQ(blDoc::RemoveModel(doc_, box), nullptr);
  doc_->removeLocked = FALSE;
  EXPECT_EQ(blDoc::RemoveModel(doc_, plain), nullptr);
  EXPECT_EQ(Children(main_), (std::vector<frObject*>{item, world_}));
  EXPECT_TRUE(blDoc::IsObjectSelected(doc_, item));

  main_->Ops()->SetDirtyFlag(main_, FALSE);
  DocUpdates().clear();
  EXPECT_EQ(blDoc::RemoveModel(doc_, box), item);
  EXPECT_FALSE(blDoc::IsObjectSelected(doc_, item));
  EXPECT_FALSE(blDoc::IsObjectSelected(doc_, unit));
  EXPECT_EQ(Children(main_), std::vector<frObject*>{world_});
  EXPECT_EQ(item->Ops()->GetUpObj(item), nullptr);
  EXPECT_FALSE(Listed(box));
  EXPECT_TRUE(main_->IsDirty());
  EXPECT_NE(std::find(DocUpdates().begin(), DocUpdates().end(), DocUpdate{item, frUpdDetaching}),
            DocUpdates().end());
  Release(item);
}

// The units reach the project through the builder: a unit whose pool a
// package of the host's current project holds has that project and package;
// its Bind at the top level gives its engine object an item, its Unbind
// takes the item out again and the object off the pool's models. A unit of
// another pool, or of a host without a current project, has none.
TEST_F(blDocTest, ATopLevelUnitsBindAndUnbindAddAndRemoveItsItem) {
  auObject* unit = Unit("auObject", "Geometry", chunk_, "Box");
  auto* box = static_cast<Object*>(unit->itsMdObj.get());
  EXPECT_EQ(auObject::GetBlDoc(unit), doc_);
  EXPECT_EQ(auObject::GetBlPackage(unit), main_);
  EXPECT_EQ(auObject::GetBlObj(unit), nullptr);

  unit->Ops()->Bind(unit);
  blObject* item = auObject::GetBlObj(unit);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Children(main_), (std::vector<frObject*>{item, world_}));
  EXPECT_EQ(item->BlOps()->GetAuObject(item), unit);
  EXPECT_EQ(auObject::GetRootBlObj(unit), item);

  unit->Ops()->Unbind(unit);
  EXPECT_EQ(auObject::GetBlObj(unit), nullptr);
  EXPECT_EQ(Children(main_), std::vector<frObject*>{world_});
  EXPECT_FALSE(Listed(box));

  mmSys* mm = host_->GetMmSys();
  Pool* loose = mm->vtbl->NewPool(mm);
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), loose);
  auObject* stray = Unit("auObject", "Geometry", loose, "Stray");
  EXPECT_EQ(auObject::GetBlDoc(stray), nullptr);
  stray->Ops()->Bind(stray);
  EXPECT_EQ(Children(main_), std::vector<frObject*>{world_});
  host_->project = nullptr;
  EXPECT_EQ(auObject::GetBlDoc(unit), nullptr);
  EXPECT_EQ(auObject::GetBlPackage(unit), nullptr);
  host_->project = doc_;
  loose->vtbl->Release(loose);
}

// The camera views of the loaded items' units, at any depth, take the
// document's window size, when asked and when windowWidth changes through
// UISetProp; other units, and the units of a package not loaded, are left.
std::vector<std::string>* g_cameraSizes = nullptr;

TEST_F(blDocTest, UpdateCameraSizesSizesTheLoadedCameraViews) {
  // Cameras are the units whose names begin with "Cam".
  auUnitOps units = GetAuUnitOps();
  const auUnitOps& saved = GetAuUnitOps();
  units.IsUnitKind = [](frObject* unit, INT32 kind) -> BOOL {
    CHAR name[blNameSize] = "";
    unit->Ops()->GetName(unit, name);
    return kind == auKindCamera && std::string(name).starts_with("Cam");
  };
  units.SetRenderSize = [](frObject* camera, INT32 width, INT32 height) {
    CHAR name[blNameSize] = "";
    camera->Ops()->GetName(camera, name);
    g_cameraSizes->push_back(std::string(name) + " " + std::to_string(width) + "x" + std::to_string(height));
  };
  SetAuUnitOps(&units);
  std::vector<std::string> sizes;
  g_cameraSizes = &sizes;

  auObject* top = Unit("auObject", "Geometry", chunk_, "Cam1");
  Unit("auObject", "Geometry", chunk_, "Box", top);
  Unit("auObject", "Geometry", chunk_, "Cam2", top);
  ASSERT_NE(blDoc::AddModel(doc_, top->itsMdObj), nullptr);
  blPackage* art = blDoc::NewPackage(doc_, main_, "Art");
  Pool* artChunk = art->BlOps()->LoadChunk(art);
  ASSERT_NE(artChunk, nullptr);
  ASSERT_NE(blDoc::AddModel(doc_, Unit("auObject", "Geometry", artChunk, "CamArt")->itsMdObj), nullptr);
  art->PkgOps()->SaveChunk(art);
  art->BlOps()->UnloadChunk(art);
  art->PkgOps()->ForceUnloadChunk(art);

  doc_->windowWidth = 320;
  doc_->windowHeight = 200;
  blDoc::UpdateCameraSizes(doc_);
  EXPECT_EQ(sizes, (std::vector<std::string>{"Cam1 320x200", "Cam2 320x200"}));
  sizes.clear();
  const INT32 width = 640;
  const auto offset =
      static_cast<UINT32>(reinterpret_cast<char*>(&doc_->windowWidth) - reinterpret_cast<char*>(doc_));
  moPropId id{doc_, 0, offset, sizeof width, 0, moptSimple};
  doc_->Ops()->UISetProp(doc_, &id, &width, 0);
  EXPECT_EQ(sizes, (std::vector<std::string>{"Cam1 640x200", "Cam2 640x200"}));
  // A size a project file holds is kept to the sizes a view can have.
  sizes.clear();
  doc_->windowWidth = 10;
  doc_->windowHeight = 5000;
  blDoc::UpdateCameraSizes(doc_);
  EXPECT_EQ(sizes, (std::vector<std::string>{"Cam1 64x4086", "Cam2 64x4086"}));

  g_cameraSizes = nullptr;
  SetAuUnitOps(&saved);
}

// The web folder copied to another project folder: every file below it, in
// its sub-folders, except the web files (.kwc, .kws, .kw3 in any case); a
// file already there stays as it is. A folder that does not exist copies
// nothing and makes no folder.
TEST_F(blDocTest, CopyWebFolderCopiesAllButTheWebFilesAndKeepsWhatIsThere) {
  struct Row {
    const char* path;    // below Web
    const char* copied;  // the target's text afterwards, "" when absent
  };
  const Row rows[] = {
      {"index.html", "index.html"},
      {"img/logo.gif", "img/logo.gif"},
      {"keep.txt", "old"},
      {"game.kwc", ""},
      {"game.KWS", ""},
      {"game.kw3", ""},
  };
  for (const Row& r : rows) {
    fs::create_directories((dir_ / "proj" / "Web" / r.path).parent_path());
    std::ofstream(dir_ / "proj" / "Web" / r.path, std::ios::binary) << r.path;
  }
  fs::create_directories(dir_ / "new" / "Web");
  std::ofstream(dir_ / "new" / "Web" / "keep.txt", std::ios::binary) << "old";

  blDoc::CopyWebFolder(doc_, "K:\\proj\\", "K:\\new\\", "Web");
  blDoc::CopyWebFolder(doc_, "K:\\proj\\", "K:\\new\\", "WebSeekable");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    const fs::path target = dir_ / "new" / "Web" / r.path;
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), r.copied);
  }
  EXPECT_FALSE(fs::exists(dir_ / "new" / "WebSeekable"));
}

// Closing tells the application first, while the scratch file is still
// open, then deletes the scratch file.
struct ClosingNotice {
  INT32 notice;
  void* data;
  bool kepThere;
};
std::vector<ClosingNotice>* g_closingNotices = nullptr;
fs::path g_closingKep;

TEST_F(blDocTest, ClosingTellsTheApplicationBeforeTheScratchFileGoes) {
  std::vector<ClosingNotice> notices;
  g_closingNotices = &notices;
  g_closingKep = dir_ / "proj" / "game.kep";
  const blAppAccess* saved = GetBuilderAppAccess();
  const blAppAccess access{nullptr, nullptr, [](INT32 notice, void* data) {
                             g_closingNotices->push_back({notice, data, fs::exists(g_closingKep)});
                           }};
  SetBuilderAppAccess(&access);
  main_->BlOps()->UnloadChunk(main_);
  chunk_ = nullptr;
  blDoc* doc = doc_;
  host_->project = nullptr;
  doc_ = nullptr;
  blDoc::Release(doc);
  SetBuilderAppAccess(saved);
  g_closingNotices = nullptr;

  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].notice, blNoticeProjectClosing);
  EXPECT_EQ(notices[0].data, doc);
  EXPECT_TRUE(notices[0].kepThere);
  EXPECT_FALSE(fs::exists(g_closingKep));
}

// A new project's and a read project's scratch file: its engine Document
// points back to the project document, whose pool holds the engine's type
// symbols.
TEST_F(blDocTest, TheScratchFilesDocumentKnowsItsProjectAndItsPoolTheTypes) {
  ASSERT_TRUE(WriteProjectFile(dir_ / "proj" / "other.bld", ProjectFileText(203, {{"Main", true, ""}})));
  blDoc* read = nullptr;
  ASSERT_EQ(RaisedCode([&] { read = blDocSvc::ReadFile(host_, "K:\\proj\\other.bld"); }), exErrNone);
  for (blDoc* doc : {doc_, read}) {
    SCOPED_TRACE(Text(doc, true));
    KepFile* kep = doc->outFile;
    ASSERT_NE(kep, nullptr);
    ASSERT_NE(kep->document.get(), nullptr);
    EXPECT_EQ(kep->document->GetAuObj(), doc);
    scSymbol* types = PoolSymbolTable(PoolOf(doc));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->type, scLocSystem);
  }
  blDoc::Release(read);
}

}  // namespace

namespace {

// The notices the application is given while a test runs.
std::vector<INT32>& AppNotices() {
  static std::vector<INT32> notices;
  return notices;
}
const blAppAccess kNoticeRecorder{nullptr, nullptr,
                                  [](INT32 notice, void*) { AppNotices().push_back(notice); }};

// The folder each item was told to save its temporary file into.
std::vector<std::string>& TempFolders() {
  static std::vector<std::string> folders;
  return folders;
}

// An item kind whose temporary file cannot be written.
spClass* UnsavableKind() {
  static spClass* cls = [] {
    blObjectMethods t = *blObject::Methods();
    t.SaveTempFile = [](blObject*, const CHAR* folder) -> BOOL {
      TempFolders().emplace_back(folder);
      return FALSE;
    };
    return MakeTestClass("blGeometry", blObjectClass(), sizeof(blObject), {}, MakeStaticTable(t));
  }();
  return cls;
}

// A class of engine objects as a script would make it: under Object, with
// its compiled code (any record will do: nothing runs it here).
spClass* ScriptMadeClass() {
  static spClass* cls = [] {
    spClass* c = MakeTestClass("Scripted", ObjectClass(), ObjectClass()->instanceSize, {},
                               ObjectClass()->MethodTable());
    c->byteCode = c;
    return c;
  }();
  return cls;
}

// An application that shows its message boxes (recorded by the window
// system) and hears the builder's notices.
class blDocBuildTest : public blDocTest {
 protected:
  void SetUp() override {
    blDocTest::SetUp();
    app_.reset();
    app_ = std::make_unique<TestAuthoringApp>(host_, FALSE);
    platform::ClearMessageBoxes();
    AppNotices().clear();
    TempFolders().clear();
    savedAccess_ = GetBuilderAppAccess();
    SetBuilderAppAccess(&kNoticeRecorder);
  }
  void TearDown() override {
    SetBuilderAppAccess(savedAccess_);
    platform::ClearMessageBoxes();
    blDocTest::TearDown();
  }
  const blAppAccess* savedAccess_ = nullptr;
};

// Nothing script-dirty: nothing happens. The main package script-dirty with
// an object of a script class whose temporary file cannot be saved: the
// reload tells the application it starts and ends, says why it stopped,
// and takes away the temporary folder it made, with nothing left in it.
TEST_F(blDocBuildTest, AFailedReloadRemovesTheTemporaryFolderItMade) {
  auto* object = static_cast<Object*>(ScriptMadeClass()->vtbl->New(ScriptMadeClass(), chunk_));
  object->id = 77;
  chunk_->root2->Ops()->AddModel(chunk_->root2, object);
  blObject* item = NewBuilderItem(UnsavableKind(), PoolOf(doc_), "thing", main_);
  item->itsId = 77;

  blDoc::FinishReload(doc_);
  EXPECT_TRUE(AppNotices().empty());
  EXPECT_TRUE(TempFolders().empty());

  main_->pkgFlags |= blPkgfScriptDirty;
  blDoc::FinishReload(doc_);
  EXPECT_EQ(AppNotices(), (std::vector<INT32>{blNoticeProjectClosing, blNoticeReloadEnded}));
  ASSERT_EQ(TempFolders().size(), 1u);
  const std::string folder = TempFolders()[0];
  const size_t cut = folder.find_last_of('\\');
  ASSERT_NE(cut, std::string::npos) << folder;
  EXPECT_EQ(folder.substr(cut + 1), "main");
  fiSys* fs = host_->GetFiSys();
  EXPECT_FALSE(fs->Ops()->IsFolder(fs, folder.substr(0, cut).c_str())) << folder;
  EXPECT_EQ(MessageBoxTexts(),
            std::vector<std::string>{
                "Error saving temporary file for object thing.  Please close and reopen the project."});
  // Every chunk was let go.
  EXPECT_EQ(main_->mdpkg->GetPool(), nullptr);
  chunk_ = nullptr;
}

// One package checked per call, as long as unchecked ones follow; the
// unchecking makes every package unchecked and clears its script flag.
TEST_F(blDocBuildTest, PackagesAreCheckedOneByOneAndUncheckedTogether) {
  blPackage* second = blDoc::NewPackage(doc_, main_, "second");
  for (blPackage* p : {main_, second}) p->status = blPkgUnchecked;
  EXPECT_TRUE(blDoc::UpdateOneStatus(doc_));
  EXPECT_EQ(main_->status, UINT32{blPkgUpToDate});
  EXPECT_EQ(second->status, UINT32{blPkgUnchecked});
  EXPECT_FALSE(blDoc::UpdateOneStatus(doc_));
  EXPECT_EQ(second->status, UINT32{blPkgUpToDate});
  EXPECT_FALSE(blDoc::UpdateOneStatus(doc_));
  second->pkgFlags |= blPkgfScriptDirty;
  blDoc::UncheckPackages(doc_);
  for (blPackage* p : {main_, second}) {
    EXPECT_EQ(p->status, UINT32{blPkgUnchecked});
    EXPECT_EQ(p->pkgFlags & blPkgfScriptDirty, 0u);
  }
}

// Files the project cannot take are refused with their message and add
// nothing; a script file of a name the project has answers its item.
TEST_F(blDocBuildTest, AddFileRefusesProjectsAndUnknownFilesAndAnswersAScriptItHas) {
  ASSERT_TRUE(WriteProjectFile(dir_ / "proj" / "other.bld", ProjectFileText(203, {{"Main", true, ""}})));
  std::ofstream(dir_ / "proj" / "notes.txt", std::ios::binary) << "[section]\nkey=value\n";
  std::ofstream(dir_ / "proj" / "Turner.ksc", std::ios::binary) << "class Turner : Object {}\n";
  const size_t before = Children(main_).size();
  EXPECT_EQ(blDoc::AddFile(doc_, "K:\\proj\\other.bld", main_, nullptr), nullptr);
  EXPECT_EQ(blDoc::AddFile(doc_, "K:\\proj\\notes.txt", main_, nullptr), nullptr);
  EXPECT_EQ(MessageBoxTexts(),
            (std::vector<std::string>{"Cannot add .bld files", "Unknown file type for K:\\proj\\notes.txt"}));
  EXPECT_EQ(Children(main_).size(), before);
  blObject* script = NewBuilderItem(blScriptClass(), PoolOf(doc_), "Turner", main_);
  EXPECT_EQ(blDoc::AddFile(doc_, "K:\\proj\\Turner.ksc", main_, nullptr), script);
  EXPECT_EQ(Children(main_).size(), before + 1);
}

// A class the engine knows is answered as it is; an unknown one without a
// script file on the script path is none.
TEST_F(blDocBuildTest, LoadScriptClassAnswersAKnownClassAndNoneForAnUnknownOne) {
  EXPECT_EQ(blDoc::LoadScriptClass(doc_, "Geometry"), Class("Geometry"));
  EXPECT_EQ(blDoc::LoadScriptClass(doc_, "NoSuchClass"), nullptr);
}

}  // namespace

namespace {

// The value of a field of a unit's engine object, by its declared name.
INT32 ObjectField(auObject* unit, const CHAR* name) {
  moPropId id{};
  if (!unit->Ops()->GetPropInfo(unit, name, TRUE, &id)) return -1;
  INT32 value = 0;
  std::memcpy(&value, static_cast<const char*>(id.handle.get()) + id.offset, sizeof value);
  return value;
}
void SetObjectField(auObject* unit, const CHAR* name, INT32 value) {
  moPropId id{};
  ASSERT_TRUE(unit->Ops()->GetPropInfo(unit, name, TRUE, &id)) << name;
  std::memcpy(static_cast<char*>(id.handle.get()) + id.offset, &value, sizeof value);
}

// A script edited outside the tool: the main package's script compiles
// again from its changed source, and the model of its class goes out to a
// temporary file and comes back as an object of the new class with its
// value, though the new source moved the field.
TEST_F(blDocBuildTest, AScriptChangedOnDiskIsRecompiledAndItsObjectsComeBackWithTheirValues) {
  *geometryItem_->singleton = savedGeometryTable_;  // geometry items as they are built
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  std::ofstream(dir_ / "proj" / "Spinner.ksc", std::ios::binary)
      << "class Spinner : Geometry {\n  int32 turns;\n  boolean OnUpdate() { return super.OnUpdate(); }\n}\n";
  HostOutputRecorder output;
  auto* script = static_cast<blScript*>(blDoc::AddFile(doc_, "K:\\proj\\Spinner.ksc", main_, nullptr));
  ASSERT_NE(script, nullptr) << output.Text();
  spClass* before = script->ScriptOps()->GetFirstClass(script);
  ASSERT_NE(before, nullptr) << output.Text();
  EXPECT_EQ(Class("Spinner"), before);
  auObject* unit = Unit("auGeometry", "Spinner", chunk_, "spinner");
  unit->Ops()->SetFilename(unit, "K:\\proj\\spinner.mdl");
  SetObjectField(unit, "turns", 5);
  blObject* item = blDoc::AddModel(doc_, unit->itsMdObj);
  ASSERT_NE(item, nullptr);

  std::ofstream(dir_ / "proj" / "Spinner.ksc", std::ios::binary)
      << "class Spinner : Geometry {\n  int32 laps;\n  int32 turns;\n  boolean OnUpdate() { return "
         "super.OnUpdate(); }\n}\n";
  main_->pkgFlags |= blPkgfScriptDirty;
  blDoc::FinishReload(doc_);
  EXPECT_TRUE(MessageBoxTexts().empty()) << MessageBoxTexts().front();
  EXPECT_EQ(AppNotices(), (std::vector<INT32>{blNoticeProjectClosing, blNoticeReloadEnded}));
  EXPECT_EQ(main_->pkgFlags & blPkgfScriptDirty, 0u);

  auObject* back = item->BlOps()->LoadAuObject(item);
  ASSERT_NE(back, nullptr);
  spClass* after = Class("Spinner");
  EXPECT_EQ(static_cast<Object*>(back->itsMdObj.get())->GetClass(), after);
  EXPECT_EQ(ObjectField(back, "turns"), 5);
  EXPECT_EQ(ObjectField(back, "laps"), 0);
  item->BlOps()->UnloadChunk(item);
}

}  // namespace

namespace {

// Two files written apart both give their object the id 1: added to one
// package, each item keeps an object of its own, and each unit its own file.
TEST_F(blDocBuildTest, ObjectsReadFromFilesOfTheSameIdStayApart) {
  const fs::path media = fs::path(__FILE__).parent_path() / "../data/revuriz/project/media";
  for (const char* name : {"guard.tsk", "spin.bvr"}) fs::copy_file(media / name, dir_ / "proj" / name);
  *geometryItem_->singleton = savedGeometryTable_;  // geometry items as they are built
  blObject* task = blDoc::AddFile(doc_, "K:\\proj\\guard.tsk", main_, nullptr);
  blObject* behavior = blDoc::AddFile(doc_, "K:\\proj\\spin.bvr", main_, nullptr);
  ASSERT_NE(task, nullptr);
  ASSERT_NE(behavior, nullptr);
  EXPECT_NE(task->itsId, behavior->itsId);
  auObject* taskUnit = task->BlOps()->GetAuObject(task);
  auObject* behaviorUnit = behavior->BlOps()->GetAuObject(behavior);
  ASSERT_NE(taskUnit, nullptr);
  ASSERT_NE(behaviorUnit, nullptr);
  EXPECT_NE(taskUnit, behaviorUnit);
  EXPECT_EQ(Text(taskUnit, true), "K:\\proj\\guard.tsk");
  EXPECT_EQ(Text(behaviorUnit, true), "K:\\proj\\spin.bvr");
}

}  // namespace
