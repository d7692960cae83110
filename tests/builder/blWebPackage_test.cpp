// A project's packages written as web packages: heads and record lists set
// against bytes typed from the format's tables, bodies inflated and loaded
// by the kernel's pool loader; the clean-up of the pool written (compound
// behaviours flattened, views that are no cameras and grounds left out, the
// scripts' components gathered) leaving the project's own pool and chunk as
// they were; failures reported as failures; a component file compressed
// into "KWN2"; the user's save of one package and its web size; and a main
// package played by kemra-play from the content file that names it.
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
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "builder/blWebSave.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/PoolHolds.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spService.h"
#include "core/kernel/spStdFile.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/mdTreeWalker.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/Behavior.h"
#include "frame/auBeCompound.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auObject.h"
#include "frame/auRnView.h"
#include "package/KepTestKit.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "play/PlayRun.h"
#include "support/BuilderStandInLog.h"
#include "support/FileTestHost.h"
#include "support/HostOutputRecorder.h"
#include "support/MessageBoxTexts.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"
#include "tools/ContentPackage.h"

namespace web_package_test {

namespace fs = std::filesystem;

constexpr HMODULE kWebTestModule = 0x1237;

using Bytes = std::vector<UINT8>;

// Bytes typed from the tables: a little-endian word, and text as it stands.
void Put32(Bytes* b, UINT32 w) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<UINT8>(w >> (8 * i)));
}
void PutText(Bytes* b, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) b->push_back(static_cast<UINT8>(text[i]));
}
// The 20-byte head of a web package.
Bytes Head(const char* magic, UINT32 version, UINT32 word16 = 0) {
  Bytes b;
  PutText(&b, magic, 4);
  Put32(&b, version);
  Put32(&b, 20);
  Put32(&b, 0);
  Put32(&b, word16);
  return b;
}

// The update notices sent while a test runs.
std::vector<std::pair<frObject*, INT32>>& Updates() {
  static std::vector<std::pair<frObject*, INT32>> updates;
  return updates;
}

// The save dialog of the standard-file service: records what it was asked
// and answers the path set beforehand ("" cancels).
struct SaveDialogLog {
  std::string title, initialName, defaultExtension, answer;
  INT32 shown = 0;
};
SaveDialogLog& Dialog() {
  static SaveDialogLog log;
  return log;
}
const spStdFileMethods* SaveDialogMethods() {
  static const spStdFileMethods* table = [] {
    spStdFileMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.SaveFile = [](spStdFile*, INT32, const UINT32*, const CHAR* title, const CHAR* initialName,
                    const CHAR* defaultExtension, spStdFileResult* result, void*) -> INT32 {
      SaveDialogLog& log = Dialog();
      ++log.shown;
      log.title = title ? title : "";
      log.initialName = initialName ? initialName : "";
      log.defaultExtension = defaultExtension ? defaultExtension : "";
      if (log.answer.empty()) return 0;
      std::memset(result, 0, sizeof *result);
      std::strncpy(result->path, log.answer.c_str(), sizeof result->path - 1);
      return 1;
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// A project K:\proj\game.bld made new, the host's current project, under an
// application that records its message boxes.
class WebPackageTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewTempFolder("blweb-");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "proj");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    previousSink_ = frObject::GetUpdateSink();
    frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) { Updates().push_back({o, reason}); });
    host_ = OpenBuilderHost(kWebTestModule);
    ASSERT_NE(host_, nullptr);
    app_ = std::make_unique<TestAuthoringApp>(host_, FALSE);
    host_->Ops()->ReloadClasses(host_);
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    doc_ = blDocSvc::NewDocument(host_, "K:\\proj\\game.bld");
    ASSERT_NE(doc_, nullptr);
    host_->project = doc_;
    main_ = blDoc::FindMainPackage(doc_);
    ASSERT_NE(main_, nullptr);
    platform::ClearMessageBoxes();
    Updates().clear();
  }
  void TearDown() override {
    if (dialogs_) host_->SetService(spSvcSTDFILE, previousDialogs_);
    if (host_) host_->project = nullptr;
    if (doc_) blDoc::Release(doc_);
    app_.reset();
    if (host_) CloseBuilderHost(host_);
    frObject::SetUpdateSink(previousSink_);
    Updates().clear();
    platform::ClearMessageBoxes();
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  spClass* Class(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  // A unit of the unit class over a new engine object of its class in the
  // pool, named, under parent or at the top of the pool.
  auObject* Unit(const CHAR* unitClass, const CHAR* engineClass, Pool* pool, const CHAR* name,
                 frObject* parent = nullptr) {
    auto* cls = reinterpret_cast<auClass*>(Class(unitClass));
    auObject* unit = auClassOps::NewUnitPlain(cls, parent, pool, Class(engineClass));
    EXPECT_NE(unit, nullptr) << unitClass;
    if (auto* engine = unit ? static_cast<Object*>(unit->itsMdObj.get()) : nullptr)
      engine->Ops()->SetName(engine, name);
    if (unit) unit->Ops()->SetName(unit, name);
    return unit;
  }
  // A behaviour unit of the class named root + geom (1 second) in the pool,
  // under parent or at its top.
  auBehavior* Behave(const CHAR* unitClass, const CHAR* root, const CHAR* geom, Pool* pool,
                     frObject* parent = nullptr) {
    auObject* unit = auClassOps::NewUnit(reinterpret_cast<auClass*>(Class(unitClass)), parent, pool, nullptr);
    EXPECT_NE(unit, nullptr) << unitClass;
    auto* b = static_cast<auBehavior*>(unit);
    b->BeOps()->SetBehaviorName(b, root, geom);
    b->BeOps()->SetTimeBase(b, 1.0f);
    return b;
  }
  // A script item of the package built from K:\proj\<name>.ksc holding text.
  void Script(blPackage* package, const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "proj" / (name + ".ksc"), std::ios::binary) << text;
    blObject* item = NewBuilderItem(blScriptClass(), PoolOf(doc_), name.c_str(), package);
    const std::string path = "K:\\proj\\" + name + ".ksc";
    item->Ops()->SetFilename(item, path.c_str());
    package->BlOps()->LoadChunk(package);
    EXPECT_NE(item->BlOps()->Build(item), nullptr) << output_.Text();
    package->PkgOps()->SaveChunk(package);
    package->BlOps()->UnloadChunk(package);
  }

  static BOOL Save(blPackage* package, const CHAR* path, UINT32 version, BOOL uncompressed = FALSE) {
    blSaveWebParms parms{};
    parms.version = version;
    parms.uncompressed = uncompressed;
    return package->PkgOps()->SaveAsWeb(package, path, &parms);
  }
  Bytes Read(const std::string& relative) const {
    std::ifstream in(dir_ / relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static Bytes Prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

  // The pool image at `at` of the file (compressed or not), loaded by the
  // kernel's pool loader; null when it does not load. Released by the caller.
  Pool* LoadBody(const CHAR* path, INT32 at, BOOL compressed = TRUE) {
    fiSys* fi = host_->GetFiSys();
    fiFile* in = fi->Ops()->OpenFile(fi, path, fiModeRead, 0);
    if (!in) return nullptr;
    in->vtbl->Seek(in, at);
    in->compressed = compressed;
    mmSys* mm = host_->GetMmSys();
    Pool* pool = nullptr;
    exTRY {
      pool = mm->vtbl->LoadPool(mm, in, nullptr, 0, nullptr);
      exPopTry(FALSE);
    }
    exCATCH {
      exPopTry(FALSE);
    }
    exEND
    in->compressed = FALSE;
    in->vtbl->Release(in);
    return pool;
  }
  // The names of the objects of the pool, its models' trees walked.
  static std::vector<std::string> Names(Pool* pool) {
    std::vector<std::string> names;
    ModelArray* models = pool ? pool->root2.get() : nullptr;
    for (INT32 i = 0; models && i < models->numElems; ++i) {
      auto* model = static_cast<Object*>(models->Model(i)->hModel.get());
      if (!model || !IsObject(model)) continue;
      mdTreeWalker walk(model, mdWalkStart | mdWalkChildren, nullptr);
      while (Object* o = walk.Next()) {
        CHAR name[64] = "";
        o->Ops()->GetName(o, name);
        names.emplace_back(name);
      }
    }
    return names;
  }
  static bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  // The pools in memory of the project's package file under the chunk id.
  std::vector<Pool*> PoolsOfChunk(UINT32 chunk) {
    mmSys* mm = host_->GetMmSys();
    KepFile* file = PoolOf(main_->mdpkg.get())->file;
    std::vector<Pool*> pools;
    for (INT32 i = 1; i < mm->poolTableCapacity; ++i)
      if (Pool* p = mm->poolTable.get()[i]; p && p->file.get() == file && p->chunkId == chunk)
        pools.push_back(p);
    return pools;
  }
  std::string ComponentList(blPackage* package) {
    CHAR text[256] = "";
    if (package->components) PoolStringText(PoolOf(package), package->components, text, sizeof text);
    return text;
  }
  void UseSaveDialog() {
    previousDialogs_ = host_->GetService(spSvcSTDFILE);
    dialogs_ = NewService(host_, sizeof(spStdFile), SaveDialogMethods());
    host_->SetService(spSvcSTDFILE, dialogs_);
    Dialog() = SaveDialogLog{};
  }

  fs::path dir_;
  frUpdateSink previousSink_ = nullptr;
  BuilderHost* host_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  blDoc* doc_ = nullptr;
  blPackage* main_ = nullptr;
  HostOutputRecorder output_;
  void* previousDialogs_ = nullptr;
  spService* dialogs_ = nullptr;
};

// A script class that declares the component `name`.
std::string ComponentScript(const std::string& cls, const std::string& name) {
  return "class " + cls + " : Object attr(component = \"" + name +
         "\") {\n  int32 count;\n  boolean OnUpdate() { return super.OnUpdate(); }\n}\n";
}

// The head, then for version 224 the record list: its length word 0 without
// components, else the "depd" record of the list "a;b" (4 bytes with its zero,
// so L = 4 and the length word 12); below 224 the body follows the head. The
// body loads with the package's models.
TEST_F(WebPackageTest, WebPackagesAreHeadRecordListAndBody) {
  blPackage* extra = blDoc::NewPackage(doc_, main_, "extra");
  ASSERT_NE(extra, nullptr);
  Script(extra, "Alpha", ComponentScript("Alpha", "a"));
  Script(extra, "Beta", ComponentScript("Beta", "b"));
  {
    Pool* pool = extra->BlOps()->LoadChunk(extra);
    auto* thing = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), pool));
    thing->Ops()->SetName(thing, "Thing");
    pool->root2 = pool->root2->Ops()->AddModel(pool->root2, thing);
    extra->PkgOps()->SaveChunk(extra);
    extra->BlOps()->UnloadChunk(extra);
  }
  Bytes depd = Head("KWC2", 224);
  Put32(&depd, 12);
  PutText(&depd, "depd", 4);
  Put32(&depd, 4);
  PutText(&depd, "a;b", 4);
  Bytes none = Head("KWC2", 224);
  Put32(&none, 0);
  struct Case {
    blPackage* package;
    UINT32 version;
    Bytes head;
    const char* model;
  };
  const Case cases[] = {
      {main_, 224, none, "World"},
      {extra, 224, depd, "Thing"},
      {extra, 223, Head("KWC2", 223), "Thing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.model);
    fs::remove(dir_ / "proj" / "Web" / "pkg.kwc");
    ASSERT_TRUE(Save(c.package, "K:\\proj\\Web\\pkg.kwc", c.version))
        << ::testing::PrintToString(MessageBoxTexts());
    const Bytes file = Read("proj/Web/pkg.kwc");
    ASSERT_GT(file.size(), c.head.size());
    EXPECT_EQ(Prefix(file, c.head.size()), c.head);
    EXPECT_EQ(c.package->diskSize, file.size());
    Pool* body = LoadBody("K:\\proj\\Web\\pkg.kwc", static_cast<INT32>(c.head.size()));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->version, c.version);
    EXPECT_TRUE(Has(Names(body), c.model)) << ::testing::PrintToString(Names(body));
    body->vtbl->Release(body);
  }
  EXPECT_EQ(ComponentList(extra), "a;b");
  EXPECT_EQ(ComponentList(main_), "");
  EXPECT_TRUE(MessageBoxTexts().empty()) << ::testing::PrintToString(MessageBoxTexts());
}

// The version written is the record's, else the document pool's, where a
// version never set counts as 217. The package holds no pool meanwhile: the
// copy the package file keeps is set aside and stays the chunk's only one.
TEST_F(WebPackageTest, TheVersionIsTheRecordsElseTheDocumentPools) {
  Pool* documentPool = PoolOf(main_->mdpkg.get());
  const UINT32 saved = documentPool->version;
  // The package holds no pool: the package file keeps the chunk's.
  main_->PkgOps()->ForceUnloadChunk(main_);
  const std::vector<Pool*> kept = PoolsOfChunk(main_->mdpkg->GetChunk());
  ASSERT_EQ(kept.size(), 1u);
  struct Case {
    UINT32 record, document, written;
  };
  const Case cases[] = {
      {0, kContentUnsetVersion, 217},
      {0, 223, 223},
      {224, 223, 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    documentPool->version = c.document;
    ASSERT_TRUE(Save(main_, "K:\\proj\\Web\\Main.kwc", c.record));
    const Bytes file = Read("proj/Web/Main.kwc");
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(Prefix(file, 8), Prefix(Head("KWC2", c.written), 8));
    EXPECT_EQ(PoolsOfChunk(main_->mdpkg->GetChunk()), kept);
    EXPECT_EQ(main_->mdpkg->GetPool(), nullptr);
  }
  documentPool->version = saved;
}

// The written pool is cleaned up: a compound behaviour flattened into the
// tracks of its top behaviour, a view that is no camera and the ground left
// out of a geometry's tree, the camera kept. The project's pool in memory
// is the same one afterwards, as it was, and the package file's chunk
// still holds it all.
TEST_F(WebPackageTest, TheCleanUpReachesTheFileAndNotTheProject) {
  Pool* pool = main_->BlOps()->LoadChunk(main_);
  ASSERT_NE(pool, nullptr);
  auObject* stage = Unit("auGeometry", "Geometry", pool, "Stage");
  Unit("dgRnView", "Camera", pool, "Look", stage);
  Unit("dgRnCamera", "CameraEx", pool, "Cam", stage);
  Unit("auGround", "Ground", pool, "Floor", stage);
  // "Walk" moves Man to x 5 at 0.5 s; "Show" plays Walk from its start.
  auto* walk = Behave("auBehavior", "Walk", "", pool);
  auto* walkMan = static_cast<auBeKey*>(Behave("auBeXform", "Walk", "Man", pool, walk));
  for (REAL t : {0.0f, 0.5f}) {
    mdXformKey m{t, fxIdentityMat4};
    m.mat.mX = t * 10.0f;
    walkMan->KeyOps()->AppendKey(walkMan, &m);
  }
  auto* show = Behave("auBehavior", "Show", "", pool);
  auto* showMan = static_cast<auBeKey*>(Behave("auBeXform", "Show", "Man", pool, show));
  auto* mix = static_cast<auBeCompound*>(Behave("auBeCompound", "Show", "", pool, show));
  const mdCompoundKey key{0.0f, mix->CompoundOps()->CreateRef(mix, "Walk")};
  mix->KeyOps()->AppendKey(mix, &key);
  main_->PkgOps()->SaveChunk(main_);
  // Only an authoring unit class has units to take out.
  main_->PkgOps()->RemoveObjects(main_, pool, Class("Ground"));
  const std::vector<std::string> before = Names(pool);
  for (const char* n : {"Look", "Cam", "Floor", "ShowMan", "WalkMan"}) ASSERT_TRUE(Has(before, n)) << n;
  const UINT32 chunk = pool->chunkId;
  const UINT32 refs = pool->refCount;

  ASSERT_TRUE(Save(main_, "K:\\proj\\Web\\Main.kwc", 224)) << ::testing::PrintToString(MessageBoxTexts());
  Pool* body = LoadBody("K:\\proj\\Web\\Main.kwc", 24);
  ASSERT_NE(body, nullptr);
  const std::vector<std::string> written = Names(body);
  for (const char* kept : {"World", "Stage", "Cam", "ShowMan", "WalkMan"})
    EXPECT_TRUE(Has(written, kept)) << kept;
  for (const char* gone : {"Look", "Floor"}) EXPECT_FALSE(Has(written, gone)) << gone;
  ModelArray* models = body->root2;
  auto* flat = static_cast<BeKey*>(models->Ops()->FindObject(models, BeXformClass(), "ShowMan"));
  ASSERT_NE(flat, nullptr);
  ASSERT_NE(flat->GetArray(), nullptr);
  EXPECT_EQ(flat->GetArray()->numElems, 2) << "Walk's keys in Show's track";
  body->vtbl->Release(body);

  // The project's pool is given back as it was.
  EXPECT_EQ(main_->mdpkg->GetPool(), pool);
  EXPECT_EQ(pool->chunkId, chunk);
  EXPECT_EQ(pool->refCount, refs);
  EXPECT_EQ(Names(pool), before);
  EXPECT_EQ(showMan->KeyOps()->GetNumKeys(showMan), 0);
  EXPECT_EQ(mix->Ops()->GetUpObj(mix), show);
  EXPECT_EQ(PoolsOfChunk(chunk), std::vector<Pool*>{pool}) << "the fresh pool is gone";
  // And so is the chunk: read again from the package file, all is there.
  main_->BlOps()->UnloadChunk(main_);
  main_->PkgOps()->ForceUnloadChunk(main_);
  main_->PkgOps()->ForceUnloadChunk(main_);
  Pool* again = main_->BlOps()->LoadChunk(main_);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Names(again), before);
  main_->BlOps()->UnloadChunk(main_);
}

// A file that cannot be made, and one whose bytes the disk refuses, fail
// the save with its message: no disk size, the pool in memory given back
// with its chunk id and the package's references.
TEST_F(WebPackageTest, AFailedWriteIsAFailureAndGivesThePoolBack) {
  std::ofstream(dir_ / "proj" / "blocked") << "a file where the folder should be";
  platform::SetDriveFolder('F', "/dev");
  Pool* pool = main_->BlOps()->LoadChunk(main_);
  ASSERT_NE(pool, nullptr);
  const UINT32 chunk = pool->chunkId;
  const UINT32 refs = pool->refCount;
  const UINT32 own = mmHeldReferences(main_->mdpkg.get(), pool);
  for (const char* path : {"K:\\proj\\blocked\\Main.kwc", "F:\\full"}) {
    SCOPED_TRACE(path);
    platform::ClearMessageBoxes();
    main_->diskSize = 1234;
    EXPECT_FALSE(Save(main_, path, 224));
    EXPECT_EQ(MessageBoxTexts(),
              std::vector<std::string>{std::string("Error saving package to file ") + path});
    EXPECT_EQ(main_->diskSize, 0u);
    EXPECT_EQ(main_->mdpkg->GetPool(), pool);
    EXPECT_EQ(pool->chunkId, chunk);
    EXPECT_EQ(pool->refCount, refs);
    EXPECT_EQ(mmHeldReferences(main_->mdpkg.get(), pool), own);
  }
  platform::SetDriveFolder('F', nullptr);
  main_->BlOps()->UnloadChunk(main_);
  // A package without a chunk writes nothing.
  blPackage* loose =
      static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), "loose", nullptr));
  const ChunkID saved = loose->mdpkg->GetChunk();
  loose->mdpkg->SetChunk(0);
  EXPECT_FALSE(Save(loose, "K:\\proj\\Web\\loose.kwc", 224));
  EXPECT_FALSE(fs::exists(dir_ / "proj" / "Web" / "loose.kwc"));
  loose->mdpkg->SetChunk(saved);
  loose->Ops()->Release(loose);
}

// A component file compressed into a ".KWN" in capitals: "KWN2" with the
// raw length at 16, the record list's 0, then the file's bytes. The
// temporary package leaves the project. A missing file is reported.
TEST_F(WebPackageTest, AComponentIsCompressedIntoAKwnFile) {
  Bytes library;
  for (int i = 0; i < 3000; ++i) library.push_back(static_cast<UINT8>((i * 37) ^ (i >> 3)));
  std::ofstream(dir_ / "proj" / "lib.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(library.data()), static_cast<std::streamsize>(library.size()));
  const size_t children = [&] {
    size_t n = 0;
    for (frObject* c = doc_->Ops()->GetDownObj(doc_); c; c = c->Ops()->GetRightObj(c)) ++n;
    return n;
  }();
  ASSERT_TRUE(doc_->DocOps()->CompressComponent(doc_, "K:\\proj\\lib.bin", "K:\\proj\\Web\\LIB.KWN"))
      << output_.Text() << ::testing::PrintToString(MessageBoxTexts());
  Bytes head = Head("KWN2", 224, static_cast<UINT32>(library.size()));
  Put32(&head, 0);
  const Bytes file = Read("proj/Web/LIB.KWN");
  ASSERT_GT(file.size(), head.size());
  EXPECT_EQ(Prefix(file, head.size()), head);
  fiSys* fi = host_->GetFiSys();
  fiFile* in = fi->Ops()->OpenFile(fi, "K:\\proj\\Web\\LIB.KWN", fiModeRead, 0);
  ASSERT_NE(in, nullptr);
  in->vtbl->Seek(in, static_cast<INT32>(head.size()));
  in->compressed = TRUE;
  Bytes back(library.size());
  EXPECT_TRUE(in->vtbl->Read(in, back.data(), static_cast<INT32>(back.size()), nullptr));
  in->compressed = FALSE;
  in->vtbl->Release(in);
  EXPECT_EQ(back, library);
  size_t after = 0;
  for (frObject* c = doc_->Ops()->GetDownObj(doc_); c; c = c->Ops()->GetRightObj(c)) ++after;
  EXPECT_EQ(after, children);

  EXPECT_FALSE(doc_->DocOps()->CompressComponent(doc_, "K:\\proj\\none.bin", "K:\\proj\\Web\\none.kwn"));
  EXPECT_NE(output_.Text().find("Error reading component file K:\\proj\\none.bin\n"), std::string::npos)
      << output_.Text();
  EXPECT_FALSE(fs::exists(dir_ / "proj" / "Web" / "none.kwn"));
}

// The user's save proposes the project's Web folder with the package's URL
// text, or its name for a full URL, ".kwb" uncompressed or ".kwc"; the
// chosen path gets the package (uncompressed: the pool image straight after
// the record list). A cancelled dialog writes nothing.
TEST_F(WebPackageTest, TheUsersSaveProposesItsNameAndWritesWhereChosen) {
  UseSaveDialog();
  StrTable* strings = StrTableOfPool(PoolOf(main_));
  struct Case {
    const char* url;
    BOOL compress;
    const char* proposed;
  };
  const Case cases[] = {
      {nullptr, FALSE, "K:\\proj\\Web\\main.kwb"},
      {"intro", TRUE, "K:\\proj\\Web\\intro.kwc"},
      {"http://example.test/intro.kwc", FALSE, "K:\\proj\\Web\\main.kwb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposed);
    strHandle url = 0;
    if (c.url) strings->Ops()->Add(strings, c.url, &url);
    main_->myurl = url;
    Dialog() = SaveDialogLog{};
    main_->PkgOps()->UISaveWeb(main_, c.compress);
    EXPECT_EQ(Dialog().shown, 1);
    EXPECT_EQ(Dialog().title, "Save Web File As");
    EXPECT_EQ(Dialog().defaultExtension, "kwb");
    EXPECT_EQ(Dialog().initialName, c.proposed);
  }
  main_->myurl = 0;
  EXPECT_FALSE(fs::exists(dir_ / "proj" / "Web"));

  Dialog().answer = "K:\\proj\\chosen.kwb";
  main_->PkgOps()->UISaveWeb(main_, FALSE);
  Bytes head = Head("KWC2", 224);
  Put32(&head, 0);
  const Bytes file = Read("proj/chosen.kwb");
  ASSERT_GT(file.size(), head.size());
  EXPECT_EQ(Prefix(file, head.size()), head);
  Pool* body = LoadBody("K:\\proj\\chosen.kwb", static_cast<INT32>(head.size()), FALSE);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(Has(Names(body), "World"));
  body->vtbl->Release(body);
  EXPECT_TRUE(MessageBoxTexts().empty()) << ::testing::PrintToString(MessageBoxTexts());

  Dialog().answer = "K:\\proj\\blocked\\x.kwb";
  std::ofstream(dir_ / "proj" / "blocked") << "not a folder";
  main_->PkgOps()->UISaveWeb(main_, TRUE);
  EXPECT_EQ(MessageBoxTexts(),
            (std::vector<std::string>{"Error saving package to file K:\\proj\\blocked\\x.kwb",
                                      "Error saving to file K:\\proj\\blocked\\x.kwb"}));
}

// The web size is the size of the package's web file of version 224; the
// package's views hear of it (update 7).
TEST_F(WebPackageTest, TheWebSizeIsTheWrittenFilesSize) {
  ASSERT_TRUE(Save(main_, "K:\\proj\\Web\\Main.kwc", 224));
  const UINT32 size = main_->diskSize;
  ASSERT_GT(size, 24u);
  main_->diskSize = 0;
  Updates().clear();
  main_->PkgOps()->UpdateWebSize(main_);
  EXPECT_EQ(main_->diskSize, size);
  EXPECT_NE(std::find(Updates().begin(), Updates().end(), std::make_pair<frObject*, INT32>(main_, 7)),
            Updates().end());
}

// The main package written for the web plays, as 224 and as 223: kemra-play
// opens the content file that names it, reads it with the player's own
// stream reader and loads the main scene. Cut short, it does not load.
TEST_F(WebPackageTest, TheMainPackagePlaysInThePlayer) {
  const fs::path web = dir_ / "proj" / "Web";
  fs::create_directories(web);
  {
    pkgtest::Host content;
    mmSys* mm = content.mm();
    Pool* pool = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    auto* credits = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), pool));
    credits->Ops()->SetName(credits, "Credits");
    KepProjectInfo project{};
    project.windowWidth = 64;
    project.windowHeight = 48;
    std::string error;
    INT32 code = exErrNone;
    exTRY {
      ContentWriteContentFile(content.host(), pool, credits, &project, "Main.kwc",
                              (web / "game.kwc").string(), &error);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    ASSERT_EQ(code, exErrNone) << error;
  }
  std::error_code ignored;
  const fs::path program = fs::read_symlink("/proc/self/exe", ignored).parent_path() / "kemra-play";
  ASSERT_TRUE(fs::exists(program)) << program;
  const fs::path root = dir_ / "play";
  for (const char* d : {"tmp", "data", "runtime"}) fs::create_directories(root / d);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  auto play = [&] {
    return playtest::RunProgram(
        program.string(), {(web / "game.kwc").string(), "--frames", "1", "--out", (dir_ / "frames").string()},
        {{"TMPDIR", (root / "tmp").string()},
         {"XDG_DATA_HOME", (root / "data").string()},
         {"XDG_RUNTIME_DIR", (root / "runtime").string()}},
        {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"}, root / "run");
  };
  for (UINT32 version : {224u, 223u}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(Save(main_, "K:\\proj\\Web\\Main.kwc", version));
    const playtest::PlayRun run = play();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Load Main\n") << run.err;
  }
  fs::resize_file(web / "Main.kwc", 30);
  const playtest::PlayRun cut = play();
  EXPECT_NE(cut.status, 0);
  EXPECT_EQ(cut.out.find("Load Main"), std::string::npos) << cut.out;
}

}  // namespace web_package_test
