// The project document's web save over packages whose writers the test
// watches: which package goes to which writer under which path and
// version, the main web file read back by the engine's content-file reader
// as the player opens it (main URL, stream file, start command, bit rate,
// duration), a single package, the folder of a seekable stream, a package
// named as the project, file names that would leave the web folder, and the
// checks of a save for the 4.3 player with their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blPackage.h"
#include "builder/blWebSave.h"
#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/PolyStore.h"
#include "core/scene/meshes/Wing.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "script/TypeModel.h"
#include "support/FileTestHost.h"
#include "support/HostOutputRecorder.h"
#include "support/MessageBoxTexts.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

constexpr HMODULE kDocWebTestModule = 0x1237;

// One call of a package writer.
struct DocWebCall {
  std::string writer;  // "web", "stream", "check"
  std::string package;
  std::string path;
  UINT32 version;  // the record's version, else the document pool's
  bool operator==(const DocWebCall&) const = default;
};

void PrintTo(const DocWebCall& c, std::ostream* os) {
  *os << "{" << c.writer << " " << c.package << " " << c.path << " " << c.version << "}";
}

struct DocWebLog {
  std::vector<DocWebCall> calls;
  std::string failing;  // the package whose write fails
  BOOL seekOk = TRUE;   // the stream check's answer
};
DocWebLog& DocWebWriters() {
  static DocWebLog log;
  return log;
}

std::string DocWebPackageName(blPackage* p) {
  CHAR name[blNameSize] = "";
  p->Ops()->GetName(p, name);
  return name;
}

UINT32 DocWebVersion(blPackage* p, const blSaveWebParms* parms) {
  return parms->version ? parms->version : PoolOf(p)->version;
}

BOOL DocWebWatchedWeb(blPackage* self, const CHAR* name, blSaveWebParms* parms) {
  DocWebWriters().calls.push_back({"web", DocWebPackageName(self), name, DocWebVersion(self, parms)});
  return DocWebWriters().failing != DocWebPackageName(self);
}

// A stream writer that reports what the real one reports of a seekable
// stream: the names of its geometry and behaviour, its bit rate and length.
BOOL DocWebWatchedStream(blPackage* self, const CHAR* name, blSaveWebParms* parms) {
  DocWebWriters().calls.push_back({"stream", DocWebPackageName(self), name, DocWebVersion(self, parms)});
  if (parms->streamPkg == self) {
    if (!parms->streamCmd[0]) {
      std::strcpy(parms->geomName, "cube");
      std::strcpy(parms->behaveName, "spin");
    }
    parms->bandwidth = 12000;
    parms->duration = 4500;
  }
  return DocWebWriters().failing != DocWebPackageName(self);
}

BOOL DocWebWatchedCheck(blPackage* self) {
  DocWebWriters().calls.push_back({"check", DocWebPackageName(self), "", 0});
  return DocWebWriters().seekOk;
}

// A project K:\proj\game.bld made new, the host's current project, whose
// packages write through the watched writers; no page is asked for.
class blDocWebTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewTempFolder("bldocweb-");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "proj");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    platform::ClearMessageBoxes();
    DocWebWriters() = DocWebLog{};
    host_ = OpenBuilderHost(kDocWebTestModule);
    ASSERT_NE(host_, nullptr);
    app_ = std::make_unique<TestAuthoringApp>(host_, FALSE);
    host_->Ops()->ReloadClasses(host_);
    packageClass_ = Class("blPackage");
    ASSERT_NE(packageClass_, nullptr);
    savedPackageTable_ = *packageClass_->singleton;
    static const blPackageMethods* watched = [] {
      blPackageMethods t = *blPackage::Methods();
      t.SaveAsWeb = DocWebWatchedWeb;
      t.SaveAsStream = DocWebWatchedStream;
      t.CheckForNonSeekableTracks = DocWebWatchedCheck;
      return MakeStaticTable(t);
    }();
    *packageClass_->singleton = watched;
    RaisedCode([&] { doc_ = blDocSvc::NewDocument(host_, "K:\\proj\\game.bld"); });
    ASSERT_NE(doc_, nullptr);
    host_->project = doc_;
    main_ = blDoc::FindMainPackage(doc_);
    ASSERT_NE(main_, nullptr);
    BuilderPrefs::Of(host_)->generateDefaultHtml = FALSE;
  }
  void TearDown() override {
    if (host_) host_->project = nullptr;
    if (doc_) blDoc::Release(doc_);
    if (packageClass_) *packageClass_->singleton = savedPackageTable_;
    app_.reset();
    if (host_) CloseBuilderHost(host_);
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
  blPackage* Package(const CHAR* name, blObject* after, const CHAR* url = nullptr, bool stream = false) {
    blPackage* p = blDoc::NewPackage(doc_, after, name);
    if (url) SetUrl(p, url);
    if (stream) p->pkgFlags |= blPkgfStream;
    return p;
  }
  static void SetUrl(blPackage* p, const std::string& url) {
    StrTable* table = StrTableOfPool(PoolOf(p));
    strHandle h = 0;
    table->Ops()->Add(table, url.c_str(), &h);
    p->myurl = h;
  }
  BOOL Save(blSaveWebParms* parms) { return doc_->DocOps()->SaveAsWeb(doc_, parms); }

  // The main web file as the player opens it.
  struct MainFile {
    bool read = false;
    UINT32 version = 0;
    std::string strings[4];
    std::string mainUrl;
    UINT32 bandwidth = 0, duration = 0;
  };
  MainFile ReadMain(const CHAR* path) {
    MainFile m;
    FileTable* oft = host_->GetFiletbl();
    KepFile* kep = nullptr;
    EXPECT_EQ(RaisedCode([&] { kep = FileTable::ReadContentFile(oft, path, nullptr, 0); }), exErrNone);
    if (!kep) return m;
    m.read = true;
    m.version = kep->directoryPool->version;
    for (INT32 i = 0; i < 4; ++i) m.strings[i] = kep->strings[i] ? kep->strings[i].get() : "";
    if (Document* d = kep->document)
      if (const CHAR* url = d->Ops()->GetMainURL(d)) m.mainUrl = url;
    m.bandwidth = kep->bandwidth;
    m.duration = kep->duration;
    kep->vtbl->Close(kep);
    return m;
  }
  bool Exists(const std::string& relative) const { return fs::exists(dir_ / relative); }

  fs::path dir_;
  BuilderHost* host_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  spClass* packageClass_ = nullptr;
  const void* savedPackageTable_ = nullptr;
  blDoc* doc_ = nullptr;
  blPackage* main_ = nullptr;
};

// Every package in tree order goes to its writer under the web folder: its
// URL as the file name (its extension not doubled), its name when it has
// none or a full URL (":"), a stream package as ".kws". The version follows webVersion; the main web
// file, named after the project (".kw3" for the 32-bit player), names the
// main package's file as the main URL and has no stream strings; the save
// clears needsWebSave.
TEST_F(blDocWebTest, EveryPackageGoesToItsWriterAndTheMainWebFileNamesTheMainPackage) {
  blPackage* art = Package("art", main_, "art2.KWC");
  blPackage* intro = Package("intro", art, nullptr, true);
  Package("far", intro, "http://example.test/far.kwc");
  struct Case {
    INT32 webVersion;
    BOOL use32;
    UINT32 version;
    const CHAR* mainFile;
  };
  const Case cases[] = {
      {WebSaveVers50, FALSE, 224, "K:\\proj\\Web\\game.kwc"},
      {WebSaveVers43, TRUE, 223, "K:\\proj\\Web\\game.kw3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mainFile);
    DocWebWriters().calls.clear();
    doc_->webVersion = c.webVersion;
    doc_->use32BitPlayer = c.use32;
    doc_->needsWebSave = TRUE;
    blSaveWebParms parms{};
    EXPECT_TRUE(Save(&parms));
    EXPECT_EQ(DocWebWriters().calls, (std::vector<DocWebCall>{
                                         {"web", "main", "K:\\proj\\Web\\main.kwc", c.version},
                                         {"web", "art", "K:\\proj\\Web\\art2.kwc", c.version},
                                         {"stream", "intro", "K:\\proj\\Web\\intro.kws", c.version},
                                         {"web", "far", "K:\\proj\\Web\\far.kwc", c.version},
                                     }));
    const MainFile m = ReadMain(c.mainFile);
    ASSERT_TRUE(m.read);
    EXPECT_EQ(m.version, c.version);
    EXPECT_EQ(m.mainUrl, "main.kwc");
    for (const std::string& s : m.strings) EXPECT_EQ(s, "");
    EXPECT_EQ(m.bandwidth, 0u);
    EXPECT_FALSE(doc_->needsWebSave);
    EXPECT_FALSE(doc_->selectLocked);
    EXPECT_FALSE(doc_->fileStateLocked);
    EXPECT_TRUE(MessageBoxTexts().empty());
  }
}

// A seekable stream goes to "WebSeekable" after its track check: the
// stream package alone of the streams, the other packages when none is
// selected, else the main one and the selected. The main web file carries
// the main URL, the stream file, the start command built from the writer's
// names (the stream's name in quotes when it holds a blank) and the
// stream's bit rate and length. The 4.3 format is chosen for seekable
// files unless the preferences say otherwise; a refused check writes
// nothing.
TEST_F(blDocWebTest, ASeekableStreamSaveWritesItsCommandBitRateAndDurationIntoTheMainWebFile) {
  SetUrl(main_, "start.kwc");
  blPackage* art = Package("art", main_);
  blPackage* intro = Package("intro", art, nullptr, true);
  blPackage* other = Package("other", intro, nullptr, true);
  Package("far", other);
  BuilderPrefs* prefs = BuilderPrefs::Of(host_);

  blSaveWebParms parms{};
  parms.streamPkg = intro;
  EXPECT_TRUE(Save(&parms));
  EXPECT_EQ(DocWebWriters().calls, (std::vector<DocWebCall>{
                                       {"check", "intro", "", 0},
                                       {"web", "main", "K:\\proj\\WebSeekable\\start.kwc", 223},
                                       {"web", "art", "K:\\proj\\WebSeekable\\art.kwc", 223},
                                       {"stream", "intro", "K:\\proj\\WebSeekable\\intro.kws", 223},
                                       {"web", "far", "K:\\proj\\WebSeekable\\far.kwc", 223},
                                   }));
  MainFile m = ReadMain("K:\\proj\\WebSeekable\\game.kwc");
  ASSERT_TRUE(m.read);
  EXPECT_EQ(m.version, 223u);
  EXPECT_EQ(m.mainUrl, "start.kwc");
  EXPECT_EQ(m.strings[0], "start.kwc");
  EXPECT_EQ(m.strings[1], "");
  EXPECT_EQ(m.strings[2], "intro.kws");
  EXPECT_EQ(m.strings[3], "play obj=cube pkg=intro.kws behave=spin transition=0.0");
  EXPECT_EQ(m.bandwidth, 12000u);
  EXPECT_EQ(m.duration, 4500u);
  EXPECT_EQ(parms.bandwidth, 12000u);
  // The context keeps no stream strings or words for the next file.
  KepFile* kep = doc_->outFile;
  EXPECT_EQ(kep->strings[2].get(), nullptr);
  EXPECT_EQ(kep->bandwidth, 0u);

  prefs->save43SeekableFiles = FALSE;
  SetUrl(intro, "my intro.kws");
  blDoc::AddSelect(doc_, art, blSelectObject, -1, 0);
  DocWebWriters().calls.clear();
  parms = blSaveWebParms{};
  parms.streamPkg = intro;
  EXPECT_TRUE(Save(&parms));
  EXPECT_EQ(DocWebWriters().calls, (std::vector<DocWebCall>{
                                       {"check", "intro", "", 0},
                                       {"web", "main", "K:\\proj\\WebSeekable\\start.kwc", 224},
                                       {"web", "art", "K:\\proj\\WebSeekable\\art.kwc", 224},
                                       {"stream", "intro", "K:\\proj\\WebSeekable\\my intro.kws", 224},
                                   }));
  m = ReadMain("K:\\proj\\WebSeekable\\game.kwc");
  EXPECT_EQ(m.strings[3], "play obj=cube pkg=\"my intro.kws\" behave=spin transition=0.0");

  DocWebWriters().calls.clear();
  DocWebWriters().seekOk = FALSE;
  parms = blSaveWebParms{};
  parms.streamPkg = intro;
  EXPECT_FALSE(Save(&parms));
  EXPECT_EQ(DocWebWriters().calls, (std::vector<DocWebCall>{{"check", "intro", "", 0}}));
  EXPECT_TRUE(MessageBoxTexts().empty());
}

// A single package is written alone: no main web file, needsWebSave kept.
// singlePkg and streamPkg naming different packages write nothing.
TEST_F(blDocWebTest, ASinglePackageIsWrittenAloneWithoutMainWebFile) {
  blPackage* art = Package("art", main_);
  blPackage* intro = Package("intro", art, nullptr, true);
  doc_->needsWebSave = TRUE;
  blSaveWebParms parms{};
  parms.singlePkg = art;
  EXPECT_TRUE(Save(&parms));
  EXPECT_EQ(DocWebWriters().calls,
            (std::vector<DocWebCall>{{"web", "art", "K:\\proj\\Web\\art.kwc", kWebVersion50}}));
  EXPECT_FALSE(Exists("proj/Web/game.kwc"));
  EXPECT_TRUE(doc_->needsWebSave);

  DocWebWriters().calls.clear();
  parms = blSaveWebParms{};
  parms.singlePkg = art;
  parms.streamPkg = intro;
  EXPECT_FALSE(Save(&parms));
  EXPECT_TRUE(DocWebWriters().calls.empty());
  EXPECT_TRUE(MessageBoxTexts().empty());
}

// A package named as the project (without regard to case) stops the save
// at that package with its message; a failing writer stops it too. Either
// way no main web file is written and needsWebSave stays set.
TEST_F(blDocWebTest, APackageNamedAsTheProjectOrAFailedWriteStopsTheSave) {
  struct Case {
    const CHAR* name;
    const CHAR* failing;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"GAME",
       "",
       {"A package has the same name as the project.  Correct it and save again",
        "Error saving to file K:\\proj\\Web\\main.kwc"}},
      {"art", "art", {"Error saving to file K:\\proj\\Web\\art.kwc"}},
  };
  blPackage* last = main_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blPackage* p = Package(c.name, last);
    Package("after", p);
    DocWebWriters() = DocWebLog{};
    DocWebWriters().failing = c.failing;
    platform::ClearMessageBoxes();
    doc_->needsWebSave = TRUE;
    blSaveWebParms parms{};
    EXPECT_FALSE(Save(&parms));
    EXPECT_EQ(MessageBoxTexts(), c.boxes);
    ASSERT_FALSE(DocWebWriters().calls.empty());
    EXPECT_EQ(DocWebWriters().calls.back().package, c.failing[0] ? c.failing : "main");
    EXPECT_FALSE(Exists("proj/Web/game.kwc"));
    EXPECT_TRUE(doc_->needsWebSave);
    EXPECT_FALSE(doc_->selectLocked);
    p->Ops()->SetName(p, "renamed");
    last = p;
  }
}

// Without a main package (engine error 4), or with a page that cannot be
// written (no template), the save fails before any package is written:
// the first names the main web file, the second says why the page failed.
TEST_F(blDocWebTest, NoMainPackageOrNoPageFailsTheSaveBeforeAnyPackage) {
  Package("art", main_);
  const std::vector<std::string> shown{"Error saving to file K:\\proj\\Web\\game.kwc"};
  main_->pkgFlags &= ~static_cast<UINT32>(blPkgfMain);
  blSaveWebParms parms{};
  EXPECT_FALSE(Save(&parms));
  EXPECT_TRUE(DocWebWriters().calls.empty());
  EXPECT_EQ(MessageBoxTexts(), shown);

  main_->pkgFlags |= blPkgfMain;
  BuilderPrefs::Of(host_)->generateDefaultHtml = TRUE;
  platform::ClearMessageBoxes();
  parms = blSaveWebParms{};
  EXPECT_FALSE(Save(&parms));
  EXPECT_TRUE(DocWebWriters().calls.empty());
  EXPECT_EQ(MessageBoxTexts(), std::vector<std::string>{"Unable to open web template file"});
  EXPECT_FALSE(Exists("proj/Web/game.kwc"));
}

// A file name from the project that would lead outside the web folder, or
// a stream name with a quote (which would end the quoted name in the start
// command), is refused before anything is written: no writer runs, no
// folder or file is made.
TEST_F(blDocWebTest, NamesLeadingOutOfTheWebFolderAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const CHAR* what;
    std::string url;
    bool stream;
    const CHAR* shown;
  };
  const Case cases[] = {
      {"a parent folder", "..\\outside", false, "Error saving to file K:\\proj\\Web\\..\\outside.kwc"},
      {"a parent folder inside", "sub/../../x", false, "Error saving to file K:\\proj\\Web\\sub/../../x.kwc"},
      {"a leading separator", "\\outside", false, "Error saving to file K:\\proj\\Web\\\\outside.kwc"},
      {"a leading slash", "/tmp/outside", false, "Error saving to file K:\\proj\\Web\\/tmp/outside.kwc"},
      {"a NUL", std::string("in\0..\\x", 7), false, "Error saving to file K:\\proj\\Web\\in.kwc"},
      {"a quote in a stream", "a\"b.kws", true, "Error saving to file K:\\proj\\WebSeekable\\a\"b.kws"},
  };
  blPackage* p = Package("pkg", main_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p->pkgFlags = c.stream ? blPkgfStream : 0;
    if (StrTable* table = StrTableOfPool(PoolOf(p))) {
      // The text is stored as it stands, NULs included: the table keeps a
      // copy of the bytes and its length.
      strHandle h = 0;
      const std::string spaced(c.url.size(), 'z');
      table->Ops()->Add(table, spaced.c_str(), &h);
      std::memcpy(table->Ops()->GetPtr(table, h), c.url.data(), c.url.size());
      p->myurl = h;
    }
    DocWebWriters() = DocWebLog{};
    platform::ClearMessageBoxes();
    blSaveWebParms parms{};
    if (c.stream) parms.streamPkg = p;
    EXPECT_FALSE(Save(&parms));
    EXPECT_EQ(MessageBoxTexts(), std::vector<std::string>{c.shown});
    for (const DocWebCall& call : DocWebWriters().calls) EXPECT_EQ(call.writer, "check");
    EXPECT_FALSE(Exists("proj/Web"));
    EXPECT_FALSE(Exists("proj/WebSeekable"));
    EXPECT_FALSE(Exists("outside.kwc"));
  }
}

// The checks of a save for the 4.3 player, each with its message in the
// message window; a failing one ends with the message box. Version 224
// passes unchecked, any version but 223 and 224 fails silently.
TEST_F(blDocWebTest, VersionTwoTwentyThreeChecksTheProjectAndEveryPackage) {
  HostOutputRecorder output;
  Pool* pool = main_->BlOps()->LoadChunk(main_);
  ASSERT_NE(pool, nullptr);
  std::vector<spHandle*> added;
  auto add = [&](const CHAR* cls, const CHAR* name) {
    spClass* c = Class(cls);
    auto* o = static_cast<Object*>(c->vtbl->New(c, pool));
    o->Ops()->SetName(o, name);
    pool->root2 = pool->root2->Ops()->AddModel(pool->root2, o);
    added.push_back(o);
    return o;
  };
  // A script symbol with the attributes name=value.
  auto attribute = [&](const CHAR* symbol, const CHAR* name, const CHAR* value) {
    TypeModel* model = TypeModel::Create(pool, scLocLocal, nullptr);
    SymTok sym = model->NewStruct(model->AddName(symbol));
    model->AppendAttrs(sym, model->NewAttr(model->AddName(name), model->AddName(value)));
    model->Release();
  };
  const std::string cannot = "Cannot save 4.3 web files.  See message window for details";

  struct Case {
    const CHAR* what;
    std::function<void()> make;
    const CHAR* printed;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"nothing to say", [] {}, "", true},
      {"player 4.3 asked",
       [&] {
         doc_->playerVersion = {4, 3, 0, 0};
       },
       "", true},
      {"player 4.4 asked",
       [&] {
         doc_->playerVersion = {4, 4, 0, 0};
       },
       "Error: Player minimum version is greater than 4.3.\n", false},
      {"player 5.0 asked",
       [&] {
         doc_->playerVersion = {5, 0, 0, 0};
       },
       "Error: Player minimum version is greater than 4.3.\n", false},
      {"components",
       [&] {
         StrTable* t = StrTableOfPool(PoolOf(doc_));
         t->Ops()->Add(t, "softrender", &doc_->components);
       },
       "Warning: Project component list will not be saved to 4.3 web files.\n", true},
      {"anti-alias", [&] { doc_->globalAntiAlias = GlobalAAHigh; },
       "Warning: Global anti-alias setting will not be saved to 4.3 web files.\n", true},
      {"a script component", [&] { attribute("Fx", "component", "fxlib"); },
       "Error: Package 'main' has a component dependency on 'fxlib'.\n", false},
      {"a script for player 4.5", [&] { attribute("Old", "playerVersion", "4.5.0.0"); }, "", true},
      {"a script for player 5.0", [&] { attribute("New", "playerVersion", "5.0.0.0"); },
       "Error: Package 'main' requires player version 5.0.0.0.\n", false},
      {"a filtered mesh",
       [&] { static_cast<Poly*>(add("Poly", "floor"))->SetTexFilterType(pf_TEXFILTER_BILINEAR); },
       "Warning: Package 'main' Poly object 'floor': texture filtering will be ignored.\n", true},
      {"a point-filtered mesh",
       [&] { static_cast<Poly*>(add("Poly", "wall"))->SetTexFilterType(pf_TEXFILTER_POINT); }, "", true},
      {"a filtered surface",
       [&] { Wing::SetTexFilterType(static_cast<Wing*>(add("Wing", "hull")), wf_TEXFILTER_TRILINEAR); },
       "Warning: Package 'main' Wing object 'hull': texture filtering will be ignored.\n", true},
      {"a compressed mesh",
       [&] {
         add("Poly", "packed");
         SetPolyAuthoringSource([](Poly* p, PolyAuthoringSettings* s) -> BOOL {
           CHAR name[kIdentSize] = "";
           p->Ops()->GetName(p, name);
           *s = PolyAuthoringSettings{};
           s->compressOptions.compressVerts = std::strcmp(name, "packed") == 0;
           return TRUE;
         });
       },
       "Error: Package 'main' Poly object 'packed': compression setting not allowed.\n", false},
      {"a deformer", [&] { add("Deformer", "bend"); },
       "Error: Package 'main' Deformer object 'bend' is not allowed.\n", false},
      {"a skin", [&] { add("Skindef", "skin"); },
       "Error: Package 'main' Skindef object 'skin' is not allowed.\n", false},
      {"a curve with broken tangents",
       [&] {
         auto* warp = static_cast<BeKey*>(add("BeWarp", "warp"));
         for (const mdCurvePt pt :
              {mdCurvePt{0, 0, 1, 1}, mdCurvePt{0.5f, 1, 1, 1.5f}, mdCurvePt{1, 2, 0, 2}})
           warp->hKeys = warp->hKeys->AddElem(&pt, nullptr);
       },
       "Warning: Package 'main' BeWarp behavior 'warp' has broken tangent(s), the tangents will be "
       "combined.\n",
       true},
      {"a curve with joined tangents",
       [&] {
         auto* warp = static_cast<BeKey*>(add("BeWarp", "smooth"));
         const mdCurvePt pt{0.5f, 1, 1, 1.000001f};
         warp->hKeys = warp->hKeys->AddElem(&pt, nullptr);
       },
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    output.Clear();
    platform::ClearMessageBoxes();
    c.make();
    EXPECT_EQ(blDoc::CheckWebFileVersion(doc_, 223), c.passes);
    EXPECT_EQ(output.Text(), c.printed);
    EXPECT_EQ(MessageBoxTexts(), c.passes ? std::vector<std::string>{} : std::vector<std::string>{cannot});
    // Put back: each case shows its own finding alone.
    doc_->playerVersion = {};
    doc_->components = 0;
    doc_->globalAntiAlias = GlobalAANone;
    SetPolyAuthoringSource(nullptr);
    pool->root3 = nullptr;
    for (spHandle* o : added) pool->root2->Ops()->RemoveModel(pool->root2, o);
    added.clear();
  }

  output.Clear();
  platform::ClearMessageBoxes();
  doc_->playerVersion = {6, 0, 0, 0};
  EXPECT_TRUE(blDoc::CheckWebFileVersion(doc_, 224));
  EXPECT_FALSE(blDoc::CheckWebFileVersion(doc_, 225));
  EXPECT_EQ(output.Text(), "");
  EXPECT_TRUE(MessageBoxTexts().empty());

  // A save that fails the check writes nothing.
  doc_->webVersion = WebSaveVers43;
  blSaveWebParms parms{};
  EXPECT_FALSE(Save(&parms));
  EXPECT_TRUE(DocWebWriters().calls.empty());
  EXPECT_EQ(MessageBoxTexts(), std::vector<std::string>{cannot});
  main_->BlOps()->UnloadChunk(main_);
}

// Saving the project saves its web files, page and all, when the builder
// preferences ask for it; else it only marks them out of date.
TEST_F(blDocWebTest, SavingTheProjectSavesItsWebFilesWhenThePreferencesAskForIt) {
  BuilderPrefs* prefs = BuilderPrefs::Of(host_);
  prefs->saveWeb = FALSE;
  doc_->needsWebSave = FALSE;
  EXPECT_TRUE(blDoc::SaveProject(doc_, nullptr, 0));
  EXPECT_TRUE(doc_->needsWebSave);
  EXPECT_TRUE(DocWebWriters().calls.empty());
  EXPECT_FALSE(Exists("proj/Web"));

  fs::create_directories(dir_ / "bin" / "web");
  std::ofstream(dir_ / "bin" / "web" / "template.htt") << "<embed src=\"{PLAYER_FILE_NAME}\">\n";
  prefs->saveWeb = TRUE;
  prefs->generateDefaultHtml = TRUE;
  EXPECT_TRUE(blDoc::SaveProject(doc_, nullptr, 0));
  EXPECT_FALSE(doc_->needsWebSave);
  EXPECT_EQ(DocWebWriters().calls,
            (std::vector<DocWebCall>{{"web", "main", "K:\\proj\\Web\\main.kwc", kWebVersion50}}));
  EXPECT_TRUE(ReadMain("K:\\proj\\Web\\game.kwc").read);
  EXPECT_TRUE(Exists("proj/Web/default.html"));
  EXPECT_TRUE(MessageBoxTexts().empty());
}

// With the packages' own writers: the main package's web file lies where
// the main web file's main URL names it, beside the main web file.
TEST_F(blDocWebTest, TheMainUrlNamesTheFileThePackagesWriterWrote) {
  main_->vtbl = static_cast<const spHandleMethods*>(savedPackageTable_);
  blSaveWebParms parms{};
  EXPECT_TRUE(Save(&parms));
  EXPECT_TRUE(MessageBoxTexts().empty());
  const MainFile m = ReadMain("K:\\proj\\Web\\game.kwc");
  ASSERT_TRUE(m.read);
  EXPECT_EQ(m.mainUrl, "main.kwc");
  std::ifstream package(dir_ / "proj" / "Web" / m.mainUrl, std::ios::binary);
  CHAR magic[4] = {};
  package.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "KWC2");
}

// The load list is a copy of the stream command of its own, freed by the
// caller.
TEST_F(blDocWebTest, TheLoadListIsACopyOfTheStreamCommand) {
  const CHAR command[] = "play obj=a pkg=b.kws behave=c transition=0.0";
  CHAR* list = blDoc::MakeLoadPackageList(doc_, command);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list, command);
  EXPECT_STREQ(list, command);
  delete[] list;
}

}  // namespace
