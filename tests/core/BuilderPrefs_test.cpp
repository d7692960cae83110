// The preference objects of the authoring host: their defaults without a
// file, Builder.prf as other programs left it (tests/data/core/prefs), the
// files a host with an application writes back (Builder.prf byte for byte)
// and a host without one never writes, settings kept across a write and a
// read, the author they give every file header, the recent lists, and
// Revuriz.prf's header check.
#include "core/prefs/BuilderPrefs.h"

#include "authoring/host/BuilderHost.h"
#include "builder/RecentMenuList.h"
#include "core/PrefsFileTestKit.h"
#include "core/TextFileTestKit.h"
#include "core/prefs/DigiPrefs.h"
#include "core/text/trText.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/UserStore.h"

namespace {

class PrefsTest : public TextFileFixture {
 protected:
  PrefsTest() {
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "user");
    platform::SetModuleFileName("K:\\bin\\prog.exe");  // the program's folder is K:\bin
    // The files the program keeps beside itself are the user's, in K:\user.
    previousSettings_ = platform::UserSettingsFolder();
    platform::SetSettingsFolder((dir_ / "user").c_str());
    previousLists_ = SetBuilderPrefsListAccess(RecentMenuList::PrefsAccess());
  }
  ~PrefsTest() override {
    if (appHost_) CloseBuilderHost(appHost_);
    SetBuilderPrefsListAccess(previousLists_);
    platform::SetSettingsFolder(previousSettings_.c_str());
    platform::SetModuleFileName(nullptr);
  }

  std::string Text(const char* name) {
    std::vector<UINT8> b = Bytes(dir_ / "user" / name);
    return std::string(b.begin(), b.end());
  }

  static std::string Get(const CHAR* member) {
    CHAR buffer[256];
    GetHeapString(member, buffer, sizeof buffer);
    return buffer;
  }
  static std::vector<std::string> Paths(const RecentMenuList* list) {
    std::vector<std::string> paths;
    for (INT32 i = 0; list && i < list->Count(); ++i) paths.push_back(list->At(i));
    return paths;
  }

  // The preferences of an authoring host that holds an application object,
  // made anew (those made before are written and deleted first).
  BuilderPrefs& AppPrefs() {
    if (!appHost_) appHost_ = OpenBuilderHost(0);
    appHost_->Ops()->CreatePrefs(appHost_, &application_);
    return *appHost_->builderPrefs;
  }
  // Writes both files and deletes the preferences.
  void CloseAppPrefs() { appHost_->Ops()->DestroyPrefs(appHost_); }

  const BuilderPrefsListAccess* previousLists_ = nullptr;
  std::string previousSettings_;
  BuilderHost* appHost_ = nullptr;
  int application_ = 0;  // stands for the tool's application object
};

// Every field of the builder preferences but the host and the file's path.
struct BuilderState {
  std::string author, document, logoFile, scriptFolder;
  INT32 debugWeb, scriptMap, generateDefaultHtml, pluginWindowWidth, pluginWindowHeight, saveWeb, logoCount,
      logoFlags, mp3Option, scriptCollect, save43SeekableFiles, warnSaveNewVersion;
  std::vector<std::string> recentmenu, browseRecent;
  bool operator==(const BuilderState&) const = default;
};

void PrintTo(const BuilderState& s, std::ostream* out) {
  *out << "author " << s.author << ", document " << s.document << ", logoFile " << s.logoFile
       << ", scriptFolder " << s.scriptFolder << ", debugWeb " << s.debugWeb << ", scriptMap " << s.scriptMap
       << ", generateDefaultHtml " << s.generateDefaultHtml << ", pluginWindow " << s.pluginWindowWidth << "x"
       << s.pluginWindowHeight << ", saveWeb " << s.saveWeb << ", logo " << s.logoCount << "/" << s.logoFlags
       << ", mp3Option " << s.mp3Option << ", scriptCollect " << s.scriptCollect << ", save43SeekableFiles "
       << s.save43SeekableFiles << ", warnSaveNewVersion " << s.warnSaveNewVersion << ", recent "
       << s.recentmenu.size() << ", browsed " << s.browseRecent.size();
}

std::vector<std::string> RecentPaths(const RecentMenuList* list) {
  std::vector<std::string> paths;
  for (INT32 i = 0; list && i < list->Count(); ++i) paths.push_back(list->At(i));
  return paths;
}

BuilderState StateOf(const BuilderPrefs& p) {
  auto text = [](const CHAR* s) { return std::string(s ? s : "(null)"); };
  return {text(p.author),
          text(p.document),
          text(p.logoFile),
          text(p.scriptFolder),
          p.debugWeb,
          p.scriptMap,
          p.generateDefaultHtml,
          p.pluginWindowWidth,
          p.pluginWindowHeight,
          p.saveWeb,
          p.logoCount,
          p.logoFlags,
          p.mp3Option,
          p.scriptCollect,
          p.save43SeekableFiles,
          p.warnSaveNewVersion,
          RecentPaths(p.recentmenu),
          RecentPaths(p.browseRecent)};
}

// clang-format off
const BuilderState kBuilderDefaults = {
    "Anonymous", "", "", "K:\\bin\\Scripts",
    FALSE,  // debugWeb
    FALSE,  // scriptMap
    TRUE,   // generateDefaultHtml
    256,    // pluginWindowWidth
    256,    // pluginWindowHeight
    TRUE,   // saveWeb
    1,      // logoCount
    0,      // logoFlags
    TRUE,   // mp3Option
    FALSE,  // scriptCollect
    TRUE,   // save43SeekableFiles
    TRUE,   // warnSaveNewVersion
    {}, {}};
// clang-format on

// What builder-every-key.prf holds.
void EveryKey(BuilderState& s) {
  s.author = "Jane Doe";
  s.document = "K:\\work\\show.bld";
  s.debugWeb = TRUE;
  s.scriptMap = TRUE;
  s.generateDefaultHtml = FALSE;
  s.pluginWindowWidth = 640;
  s.pluginWindowHeight = 0;  // a value read is kept unchanged
  s.saveWeb = FALSE;
  s.logoFile = "K:\\art\\logo.bmp";
  s.logoCount = 4;
  s.logoFlags = 1;
  s.mp3Option = FALSE;
  s.scriptCollect = TRUE;
  s.save43SeekableFiles = FALSE;
  s.warnSaveNewVersion = FALSE;
  s.recentmenu = {"K:\\p1.bld", "K:\\p2.bld"};
  s.browseRecent = {"K:\\art"};
}

const char* const kBuilderHeader =
    "File BuilderPrefs\r\n{\r\n\tfileVersion 3;\r\n\tversion { 5, 0} ;\r\n\tauthor \"Jane Doe\";\r\n"
    "\tcopyright \"C\";\r\n};\r\n";

TEST_F(PrefsTest, DefaultsWithoutFilesAreWrittenBack) {
  std::string path;
  {
    BuilderPrefs& builder = AppPrefs();
    path = builder.prefsPath;
    DigiPrefs digi(host());
    EXPECT_EQ(BuilderPrefs::Of(host()), nullptr) << "only an authoring host holds preferences";
    CHAR text[256];
    builder.GetAuthor(text, sizeof text);
    EXPECT_STREQ(text, "Anonymous");
    builder.GetAuthor(text, 4);
    EXPECT_STREQ(text, "Ano");
    builder.GetScriptPath(text);
    EXPECT_STREQ(text, "K:\\bin\\Scripts");
    EXPECT_EQ(Get(builder.document), "");
    EXPECT_EQ(builder.debugWeb, FALSE);
    EXPECT_EQ(builder.mp3Option, TRUE);
    EXPECT_EQ(Get(digi.document), "");
    EXPECT_EQ(digi.undoLimit, 5);
    EXPECT_EQ(digi.hirezMaterials, TRUE);
    EXPECT_EQ(digi.exportAlpha, FALSE);
  }
  CloseAppPrefs();
  // The header at depth 0, then one statement a line, each at depth 0, in
  // the file's order; no logo keys without a logo file.
  EXPECT_EQ(prefstest::Read(path),
            "File BuilderPrefs\r\n{\r\n\tfileVersion 3;\r\n\tversion { 5, 0} ;\r\n\tauthor \"Anonymous\";\r\n"
            "\tcopyright \"Copyright Kemra Entertainment\";\r\n\tfilename \"K:bin:Builder.prf\";\r\n};\r\n"
            "document \"\";\r\ndebugWeb FALSE;\r\nscriptMap FALSE;\r\ngenerateDefaultHtml TRUE;\r\n"
            "pluginWindowWidth 256;\r\npluginWindowHeight 256;\r\nsaveWeb TRUE;\r\nmp3Option TRUE;\r\n"
            "scriptCollect FALSE;\r\nsave43SeekableFiles TRUE;\r\nwarnSaveNewVersion TRUE;\r\n"
            "recentmenu { } ;\r\nbrowseRecent { } ;");
  std::string digiStart = "File DigiPrefs\r\n{\r\n\tfileVersion 4;\r\n";
  EXPECT_EQ(Text("Revuriz.prf").substr(0, digiStart.size()), digiStart);
}

// The preferences of an authoring host with an application, closed and
// opened again.
TEST_F(PrefsTest, SettingsAndAuthorLastAcrossWriteAndRead) {
  BuilderHost* authoring = OpenBuilderHost(0);
  ASSERT_NE(authoring, nullptr);
  authoring->Ops()->CreatePrefs(authoring, &application_);
  {
    BuilderPrefs& builder = *authoring->builderPrefs;
    DigiPrefs& digi = *authoring->digiPrefs;
    SetHeapString(&builder.author, "Jane Doe");
    builder.SetDocument("K:\\work\\show.bld");
    builder.debugWeb = TRUE;
    builder.mp3Option = FALSE;
    SetHeapString(&digi.document, "K:\\work\\model.mdl");
    digi.undoLimit = -1;
    digi.hirezMaterials = FALSE;
    digi.exportAlpha = TRUE;

    // Every header written meanwhile carries the builder's author.
    CHAR author[64];
    EXPECT_EQ(
        RaisedCode([&] {
          {
            trText out(authoring);
            out.OpenWrite("K:\\a.mdl", FourCC(".mdl"));
            trStruct::WriteFileHeader(&out, "Geometry", 200);
          }
          trText in(authoring);
          in.OpenRead("K:\\a.mdl");
          CHAR kind[trKindSize];
          UINT32 version;
          EXPECT_TRUE(trStruct::ReadFileHeader(&in, kind, sizeof kind, &version, author, sizeof author));
        }),
        0);
    EXPECT_STREQ(author, "Jane Doe");
  }
  CloseBuilderHost(authoring);
  authoring = OpenBuilderHost(0);
  ASSERT_NE(authoring, nullptr);
  const BuilderPrefs& builder = *authoring->builderPrefs;
  const DigiPrefs& digi = *authoring->digiPrefs;
  EXPECT_EQ(Get(builder.author), "Jane Doe");
  EXPECT_EQ(Get(builder.document), "K:\\work\\show.bld");
  EXPECT_EQ(builder.debugWeb, TRUE);
  EXPECT_EQ(builder.mp3Option, FALSE);
  EXPECT_EQ(Get(digi.document), "K:\\work\\model.mdl");
  EXPECT_EQ(digi.undoLimit, -1);
  EXPECT_EQ(digi.hirezMaterials, FALSE);
  EXPECT_EQ(digi.exportAlpha, TRUE);
  CloseBuilderHost(authoring);
}

// Builder.prf as another program left it: what is read (a fault keeps what
// was read before it, except that the author becomes "Anonymous" and the
// document empty; an unknown key ends reading quietly), what a host with an
// application writes (in its order; the logo keys only with a logo file),
// and what reads back.
TEST_F(PrefsTest, BuilderFileReadWrittenAndReadBack) {
  const std::vector<std::string> noLogo = {
      "document",           "debugWeb",   "scriptMap",   "generateDefaultHtml", "pluginWindowWidth",
      "pluginWindowHeight", "saveWeb",    "mp3Option",   "scriptCollect",       "save43SeekableFiles",
      "warnSaveNewVersion", "recentmenu", "browseRecent"};
  std::vector<std::string> withLogo = noLogo;
  withLogo.insert(withLogo.begin() + 7, {"logoFile", "logoCount", "logoFlags"});
  struct Case {
    const char* name;
    const char* fixture;               // in tests/data/core/prefs; null: no file
    void (*expect)(BuilderState&);     // the defaults changed to what is read
    void (*change)(BuilderPrefs&);     // before it is written; null: none
    std::vector<std::string> written;  // the keys of the file written
    void (*readBack)(BuilderState&);   // what is read back differs so from what was written; null: not
  } cases[] = {
      {"no file: Anonymous and the defaults", nullptr, [](BuilderState&) {}, nullptr, noLogo, nullptr},
      {"fileVersion 4: nothing taken (15)", "builder-version4.prf", [](BuilderState&) {}, nullptr, noLogo,
       nullptr},
      {"another kind: nothing taken (15)", "builder-other-kind.prf", [](BuilderState&) {}, nullptr, noLogo,
       nullptr},
      {"every key; the keys of older files are read over", "builder-every-key.prf", EveryKey, nullptr,
       withLogo, nullptr},
      {"no logo file: no logo keys, read back as 1 and 0", "builder-every-key.prf", EveryKey,
       [](BuilderPrefs& p) { p.SetLogoFile(""); }, noLogo,
       [](BuilderState& s) {
         s.logoCount = 1;
         s.logoFlags = 0;
       }},
      {"an unknown key keeps those before it and the author", "builder-unknown-key.prf",
       [](BuilderState& s) {
         s.author = "Jane Doe";
         s.document = "K:\\work\\show.bld";
         s.debugWeb = TRUE;
         s.pluginWindowWidth = 320;
       },
       nullptr, noLogo, nullptr},
      {"no header: Anonymous, reading goes on", "builder-no-header.prf",
       [](BuilderState& s) {
         s.document = "K:\\work\\show.bld";
         s.saveWeb = FALSE;
       },
       nullptr, noLogo, nullptr},
      {"a signed size: those before kept, Anonymous, no document", "builder-bad-value.prf",
       [](BuilderState& s) { s.scriptCollect = TRUE; }, nullptr, noLogo, nullptr},
      {"a statement without its end", "builder-no-statement-end.prf",
       [](BuilderState& s) { s.scriptMap = TRUE; }, nullptr, noLogo, nullptr},
  };
  const std::string path = AppPrefs().prefsPath;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAppPrefs();
    prefstest::Remove(path);
    if (c.fixture) prefstest::Put(path, prefstest::Fixture(c.fixture));
    BuilderState expected = kBuilderDefaults;
    c.expect(expected);
    BuilderPrefs& read = AppPrefs();
    EXPECT_EQ(StateOf(read), expected);
    if (c.change) c.change(read);
    BuilderState written = StateOf(read);
    CloseAppPrefs();
    const std::string text = prefstest::Read(path);
    EXPECT_EQ(prefstest::Keys(text), c.written) << text;
    if (c.readBack) c.readBack(written);
    EXPECT_EQ(StateOf(AppPrefs()), written);
  }
  CloseAppPrefs();

  // The size setters store 256 for 0.
  BuilderPrefs& prefs = AppPrefs();
  prefs.SetPluginWindowWidth(0);
  prefs.SetPluginWindowHeight(0);
  EXPECT_EQ(prefs.pluginWindowWidth, 256);
  EXPECT_EQ(prefs.pluginWindowHeight, 256);
  prefs.SetPluginWindowWidth(800);
  prefs.SetPluginWindowHeight(1);
  EXPECT_EQ(prefs.pluginWindowWidth, 800);
  EXPECT_EQ(prefs.pluginWindowHeight, 1);
  CloseAppPrefs();

  // A host without an application reads the file and never writes it.
  prefstest::Remove(path);
  BuilderHost* tool = OpenBuilderHost(0);
  ASSERT_NE(tool, nullptr);
  tool->builderPrefs->SetDocument("K:\\work\\show.bld");
  CloseBuilderHost(tool);
  EXPECT_FALSE(prefstest::Exists(path));
}

// The warning and the two recent lists: read in any order among the
// settings, written after them (lists with their first nine paths), and
// skipped by preferences without the lists.
TEST_F(PrefsTest, WarningAndRecentListsLastAcrossWriteAndRead) {
  std::string projects;
  for (int i = 1; i <= 12; ++i)
    projects += (i > 1 ? ", " : "") + std::string("\"K:\\\\p") + std::to_string(i) + ".bld\"";
  Put("user/Builder.prf", std::string(kBuilderHeader) + "document \"K:\\\\p1.bld\";\r\nrecentmenu { " +
                              projects +
                              ", \"k:\\\\P3.BLD\" } ;\r\nwarnSaveNewVersion FALSE;\r\n"
                              "browseRecent { \"K:\\\\art\", \"K:\\\\snd\" } ;\r\nmp3Option FALSE;\r\n");
  std::vector<std::string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("K:\\p" + std::to_string(i) + ".bld");
  {
    BuilderPrefs& builder = AppPrefs();
    EXPECT_EQ(builder.warnSaveNewVersion, FALSE);
    EXPECT_EQ(builder.mp3Option, FALSE);
    ASSERT_NE(builder.recentmenu, nullptr);
    ASSERT_NE(builder.browseRecent, nullptr);
    EXPECT_EQ(Paths(builder.recentmenu), twelve);
    EXPECT_EQ(builder.recentmenu->FirstCommand(), 33501u);
    EXPECT_EQ(Paths(builder.browseRecent), (std::vector<std::string>{"K:\\art", "K:\\snd"}));
    EXPECT_EQ(builder.browseRecent->FirstCommand(), 33521u);
    builder.browseRecent->Add("K:\\models", TRUE);
  }
  CloseAppPrefs();
  std::string text = Text("Builder.prf");
  const std::string tail =
      "mp3Option FALSE;\r\nscriptCollect FALSE;\r\nsave43SeekableFiles TRUE;\r\n"
      "warnSaveNewVersion FALSE;\r\nrecentmenu { ";
  ASSERT_NE(text.find(tail), std::string::npos) << text;
  EXPECT_NE(
      text.find("\"K:\\\\p9.bld\"} ;\r\nbrowseRecent { \"K:\\\\models\", \"K:\\\\art\", \"K:\\\\snd\"} ;"),
      std::string::npos)
      << text;
  EXPECT_EQ(text.find("p10.bld"), std::string::npos);
  {
    BuilderPrefs builder(host());
    twelve.resize(9);
    EXPECT_EQ(Paths(builder.recentmenu), twelve);
    EXPECT_EQ(builder.warnSaveNewVersion, FALSE);
  }
  // Without the lists their statements are passed over and reading goes on.
  Put("user/Builder.prf", std::string(kBuilderHeader) +
                              "document \"d\";\r\nrecentmenu { \"a\", \"b\" } ;\r\n"
                              "browseRecent { } ;\r\nwarnSaveNewVersion FALSE;\r\n");
  SetBuilderPrefsListAccess(nullptr);
  BuilderPrefs bare(host());
  EXPECT_EQ(bare.recentmenu, nullptr);
  EXPECT_EQ(bare.browseRecent, nullptr);
  EXPECT_EQ(bare.warnSaveNewVersion, FALSE);
  EXPECT_EQ(Get(bare.author), "Jane Doe");
}

TEST_F(PrefsTest, DigiFileNeedsItsHeader) {
  struct Case {
    const char* name;
    const char* text;
    INT32 undoLimit;
  } cases[] = {
      {"version 4",
       "File DigiPrefs\r\n{\r\n\tfileVersion 4;\r\n\tversion { 5, 0} ;\r\n\tauthor \"J\";\r\n"
       "\tcopyright \"C\";\r\n};\r\ndocument \"d\";\r\nundoLimit 9;",
       9},
      {"version 5",
       "File DigiPrefs\r\n{\r\n\tfileVersion 5;\r\n\tversion { 5, 0} ;\r\n\tauthor \"J\";\r\n"
       "\tcopyright \"C\";\r\n};\r\ndocument \"d\";\r\nundoLimit 9;",
       5},
      {"no header", "document \"d\";\r\nundoLimit 9;", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("user/Revuriz.prf", c.text);
    DigiPrefs digi(host());
    EXPECT_EQ(digi.undoLimit, c.undoLimit);
    EXPECT_EQ(Get(digi.document), c.undoLimit == 9 ? "d" : "");
  }
}

}  // namespace
