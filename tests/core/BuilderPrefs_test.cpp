// The preference objects of the authoring host: their defaults without a
// file, the files they write back (Builder.prf byte for byte), settings kept
// across a write and a read, the author they give every file header, and
// files of the wrong kind or version, with unknown keys or bad values.
#include "core/prefs/BuilderPrefs.h"

#include "authoring/host/BuilderHost.h"
#include "builder/RecentMenuList.h"
#include "core/TextFileTestKit.h"
#include "core/prefs/DigiPrefs.h"
#include "core/text/trText.h"
#include "platform/win/Module.h"

namespace {

class PrefsTest : public TextFileFixture {
 protected:
  PrefsTest() {
    std::filesystem::create_directories(dir_ / "bin");
    platform::SetModuleFileName("K:\\bin\\prog.exe");  // the program's folder is K:\bin
    previousLists_ = SetBuilderPrefsListAccess(RecentMenuList::PrefsAccess());
  }
  ~PrefsTest() override {
    SetBuilderPrefsListAccess(previousLists_);
    platform::SetModuleFileName(nullptr);
  }

  std::string Text(const char* name) {
    std::vector<UINT8> b = Bytes(dir_ / "bin" / name);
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

  const BuilderPrefsListAccess* previousLists_ = nullptr;
};

const char* const kBuilderHeader =
    "File BuilderPrefs\r\n{\r\n\tfileVersion 3;\r\n\tversion { 5, 0} ;\r\n\tauthor \"Jane Doe\";\r\n"
    "\tcopyright \"C\";\r\n};\r\n";

TEST_F(PrefsTest, DefaultsWithoutFilesAreWrittenBack) {
  {
    BuilderPrefs builder(host());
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
  // The header at depth 0, then one statement a line, each at depth 0.
  EXPECT_EQ(Text("Builder.prf"),
            "File BuilderPrefs\r\n{\r\n\tfileVersion 3;\r\n\tversion { 5, 0} ;\r\n\tauthor \"Anonymous\";\r\n"
            "\tcopyright \"Copyright Kemra Entertainment\";\r\n\tfilename \"K:bin:Builder.prf\";\r\n};\r\n"
            "document \"\";\r\ndebugWeb FALSE;\r\nmp3Option TRUE;\r\nwarnSaveNewVersion TRUE;\r\n"
            "recentmenu { } ;\r\nbrowseRecent { } ;");
  std::string digiStart = "File DigiPrefs\r\n{\r\n\tfileVersion 4;\r\n";
  EXPECT_EQ(Text("Revuriz.prf").substr(0, digiStart.size()), digiStart);
}

// The preferences of an authoring host, closed and opened again.
TEST_F(PrefsTest, SettingsAndAuthorLastAcrossWriteAndRead) {
  BuilderHost* authoring = OpenBuilderHost(0);
  ASSERT_NE(authoring, nullptr);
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

// A fault keeps what was read before it, except that the author becomes
// "Anonymous" and the document empty.
TEST_F(PrefsTest, BuilderFileFaultsKeepWhatWasReadBefore) {
  struct Case {
    const char* name;
    std::string text;
    const char* author;
    const char* document;
    BOOL debugWeb;
    BOOL mp3Option;
  } cases[] = {
      {"version 4",
       "File BuilderPrefs\r\n{\r\n\tfileVersion 4;\r\n\tversion { 5, 0} ;\r\n\tauthor \"J\";\r\n"
       "\tcopyright \"C\";\r\n};\r\ndocument \"d\";\r\ndebugWeb TRUE;",
       "Anonymous", "", FALSE, TRUE},
      {"other kind",
       "File DigiPrefs\r\n{\r\n\tfileVersion 3;\r\n\tversion { 5, 0} ;\r\n\tauthor \"J\";\r\n"
       "\tcopyright \"C\";\r\n};\r\ndocument \"d\";\r\ndebugWeb TRUE;",
       "Anonymous", "", FALSE, TRUE},
      {"unknown key",
       std::string(kBuilderHeader) + "document \"d\";\r\ndebugWeb TRUE;\r\nscriptMap TRUE;\r\n"
                                     "mp3Option FALSE;",
       "Jane Doe", "d", TRUE, TRUE},
      {"no header", "document \"d\";\r\nmp3Option FALSE;", "Anonymous", "d", FALSE, FALSE},
      {"bad value", std::string(kBuilderHeader) + "document \"d\";\r\ndebugWeb TRUE;\r\nmp3Option 0;",
       "Anonymous", "", TRUE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("bin/Builder.prf", c.text);
    BuilderPrefs builder(host());
    EXPECT_EQ(Get(builder.author), c.author);
    EXPECT_EQ(Get(builder.document), c.document);
    EXPECT_EQ(builder.debugWeb, c.debugWeb);
    EXPECT_EQ(builder.mp3Option, c.mp3Option);
  }
}

// The warning and the two recent lists: read in any order among the
// settings, written after them (lists with their first nine paths), and
// skipped by preferences without the lists.
TEST_F(PrefsTest, WarningAndRecentListsLastAcrossWriteAndRead) {
  std::string projects;
  for (int i = 1; i <= 12; ++i)
    projects += (i > 1 ? ", " : "") + std::string("\"K:\\\\p") + std::to_string(i) + ".bld\"";
  Put("bin/Builder.prf", std::string(kBuilderHeader) + "document \"K:\\\\p1.bld\";\r\nrecentmenu { " +
                             projects +
                             ", \"k:\\\\P3.BLD\" } ;\r\nwarnSaveNewVersion FALSE;\r\n"
                             "browseRecent { \"K:\\\\art\", \"K:\\\\snd\" } ;\r\nmp3Option FALSE;\r\n");
  std::vector<std::string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("K:\\p" + std::to_string(i) + ".bld");
  {
    BuilderPrefs builder(host());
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
  std::string text = Text("Builder.prf");
  const std::string tail =
      "document \"K:\\\\p1.bld\";\r\ndebugWeb FALSE;\r\nmp3Option FALSE;\r\nwarnSaveNewVersion FALSE;\r\n"
      "recentmenu { ";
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
  Put("bin/Builder.prf", std::string(kBuilderHeader) +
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
    Put("bin/Revuriz.prf", c.text);
    DigiPrefs digi(host());
    EXPECT_EQ(digi.undoLimit, c.undoLimit);
    EXPECT_EQ(Get(digi.document), c.undoLimit == 9 ? "d" : "");
  }
}

}  // namespace
