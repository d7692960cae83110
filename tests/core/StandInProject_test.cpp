// The builder's stand-in project files: written by the tests' writer, read
// by the document service into packages whose outcomes the host's build
// applies, saved back whole (one replacing rename, each save counted once),
// the warning before saving over an older project, and malformed files
// failing cleanly with their engine errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blPackage.h"
#include "core/kernel/exSys.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/frTreeWalker.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/EngineProbes.h"
#include "support/FileTestHost.h"
#include "support/StandInProjectWriter.h"
#include "support/TestHost.h"

namespace {

constexpr HMODULE kStandInTestModule = 0x1234;

// A temporary folder standing for K:, with the program in K:\bin and
// projects in K:\proj.
class StandInProjectTest : public testing::Test {
 protected:
  // The drive and the program name are set before the host opens, so that engine paths it uses
  // already lead into the temporary folder. A constructor cannot stop the test with ASSERT, so
  // each test checks host_ itself before using it.
  StandInProjectTest() {
    dir_ = NewTempFolder("standin-");
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "proj");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    host_ = OpenBuilderHost(kStandInTestModule);
  }
  // The order matters: documents are released while their host is still open, the host closes
  // while K: is still mapped, and the folder is deleted last. The query, program name and drive
  // are process-wide settings and would otherwise reach later tests. The error_code form of
  // remove_all keeps a failed delete from throwing out of a destructor.
  ~StandInProjectTest() override {
    blDoc::SetSaveOverOldQuery(nullptr);
    for (blDoc* doc : docs_) blDoc::Release(doc);
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The same file as kGamePath, by its real path, for the checks that go past the engine's path
  // mapping.
  std::filesystem::path File() const { return dir_ / "proj" / "game.bld"; }

  // Reads K:\proj\game.bld; the engine error, 0 when it was read.
  INT32 Read(blDoc** out) {
    *out = nullptr;
    // When ReadFile raises, the assignment does not happen and *out stays null. A document that
    // was read goes into docs_, so the destructor releases it and callers must not.
    INT32 code = RaisedCode([&] { *out = blDocSvc::ReadFile(host_, kGamePath); });
    if (*out) docs_.push_back(*out);
    return code;
  }

  // name, main flag, stand-in outcome and error code of each package in
  // tree order.
  static std::vector<std::string> Packages(blDoc* doc) {
    std::vector<std::string> lines;
    // The walker returns only objects of the package class, which is what makes the cast below
    // valid.
    for (frTreeWalker w(doc, frWalkChildren, blPackageClass()); frObject* o = w.Next();) {
      auto* p = static_cast<blPackage*>(o);
      CHAR name[blNameSize];
      p->Ops()->GetName(p, name);
      INT32 code = 0;
      const blStandInOutcome outcome = blGetStandInOutcome(p, &code);
      // A package named Art that is not the main one and raises 12 gives "Art - 3 12"; the outcome
      // is written as its number, from 0 for built to 3 for raises.
      lines.push_back(std::string(name) + ((p->pkgFlags & blPkgfMain) ? " main " : " - ") +
                      std::to_string(outcome) + " " + std::to_string(code));
    }
    return lines;
  }

  static constexpr const CHAR* kGamePath = "K:\\proj\\game.bld";
  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  // Holds one reference to each document, given back by the destructor.
  std::vector<blDoc*> docs_;
};

TEST_F(StandInProjectTest, EachOutcomeReadsBuildsAndRoundTrips) {
  struct Row {
    const char* what;
    StandInPackage other;
    std::string line;  // the other package as read
    INT32 unforced;    // the build's error, force FALSE (batch)
    INT32 forced;      // force TRUE (interactive)
  };
  // Force changes the result in one row: a failing package stops the batch build but not the
  // interactive one, while failing scripts stop both. A raised code comes out of the build
  // unchanged, 999 as 999.
  const Row rows[] = {
      {"built", {"Art", false, blOutcomeBuilt}, "Art - 0 0", exErrNone, exErrNone},
      {"scripts fail", {"Art", false, blOutcomeScriptsFail}, "Art - 1 0", exErrBuildFailed, exErrBuildFailed},
      {"package fails", {"Art", false, blOutcomePackageFails}, "Art - 2 0", exErrBuildFailed, exErrNone},
      {"raises 12", {"Art", false, blOutcomeRaises, 12}, "Art - 3 12", exErrFileCorrupt, exErrFileCorrupt},
      {"raises 999", {"Odd name", false, blOutcomeRaises, 999}, "Odd name - 3 999", 999, 999},
  };
  ASSERT_NE(host_, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // StandInProjectOf puts a main package ahead of the ones it is given, so the file holds two
    // and the row's own is at index 1.
    StandInProject written = StandInProjectOf({r.other});
    ASSERT_TRUE(WriteStandInProject(File(), written));
    // The project is opened again for each value of force, so the second build does not start from
    // a document the first has worked on. The save count is still 0 on the second pass, as opening
    // and building are not saves.
    for (BOOL force : {FALSE, TRUE}) {
      blDoc* doc = nullptr;
      // BuildProject takes no document and gets the project from the host, so it is opened through
      // the host here and not with Read().
      EXPECT_EQ(RaisedCode([&] { doc = host_->Ops()->OpenProject(host_, kGamePath, TRUE); }), exErrNone);
      ASSERT_NE(doc, nullptr);
      docs_.push_back(doc);
      EXPECT_EQ(Packages(doc), (std::vector<std::string>{"Main main 0 0", r.line}));
      EXPECT_EQ(doc->fileVersion, 203u);
      EXPECT_EQ(doc->saveCount, 0u);
      EXPECT_EQ(RaisedCode([&] { host_->Ops()->BuildProject(host_, force); }), force ? r.forced : r.unforced);
    }
    // The document from the last pass, the one built with force TRUE. A null path saves it to the
    // file it came from.
    blDoc* doc = docs_.back();
    EXPECT_TRUE(blDoc::SaveProject(doc, nullptr, 0));
    std::optional<StandInProject> saved = ReadStandInProject(File());
    ASSERT_TRUE(saved.has_value());
    // Puts the saved text into the report, because the assertion on the count below ends the test
    // without showing it.
    if (saved->packages.size() != 2u) {
      std::ifstream f(File(), std::ios::binary);
      ADD_FAILURE() << std::string(std::istreambuf_iterator<char>(f), {});
    }
    EXPECT_EQ(saved->saves, 1u);
    ASSERT_EQ(saved->packages.size(), 2u);
    EXPECT_EQ(saved->packages[1].name, r.other.name);
    EXPECT_EQ(saved->packages[1].outcome, r.other.outcome);
    EXPECT_EQ(saved->packages[1].raises, r.other.raises);
    EXPECT_TRUE(saved->packages[0].main);
    // And the saved file reads as the written one did.
    blDoc* again = nullptr;
    EXPECT_EQ(Read(&again), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Packages(again), Packages(doc));
    // The count is kept in the file, so a fresh read gives 1 after one save.
    EXPECT_EQ(again->saveCount, 1u);
  }
}

// The rename replaces the file in one step: a second name of the old file
// keeps the old text, no temporary file is left, and a save that cannot
// write leaves the project file as it was.
TEST_F(StandInProjectTest, ASaveIsCountedOnceAndReplacesTheFileWhole) {
  ASSERT_NE(host_, nullptr);
  ASSERT_TRUE(WriteStandInProject(File(), StandInProjectOf({{"Art", false, blOutcomePackageFails}})));
  const std::string before = StandInProjectText(StandInProjectOf({{"Art", false, blOutcomePackageFails}}));
  blDoc* doc = nullptr;
  ASSERT_EQ(Read(&doc), 0);
  // A hard link is a second name for the same file data. Writing in place would change the text
  // under both names; renaming a new file over game.bld leaves the old data under old.bld.
  std::filesystem::create_hard_link(File(), dir_ / "proj" / "old.bld");

  EXPECT_TRUE(blDoc::SaveProject(doc, nullptr, 0));
  EXPECT_EQ(doc->saveCount, 1u);
  EXPECT_EQ(ReadStandInProject(File())->saves, 1u);
  // The save writes its text under this name, next to the project, before the rename.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "proj" / "tempFile.bld"));
  std::ifstream old(dir_ / "proj" / "old.bld", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), before);
  // A file written in place would still have two names here; the renamed one has just its own.
  EXPECT_EQ(std::filesystem::hard_link_count(File()), 1u);

  EXPECT_TRUE(blDoc::SaveProject(doc, nullptr, 0));
  EXPECT_EQ(ReadStandInProject(File())->saves, 2u);

  // A folder in the temporary file's place: writing fails, nothing changes.
  std::filesystem::create_directories(dir_ / "proj" / "tempFile.bld" / "x");
  // The folder now at the temporary file's name is not empty, so a plain delete cannot clear it
  // out of the way. The time is taken after the last good save and must not move when the next one
  // fails.
  const auto stamp = std::filesystem::last_write_time(File());
  EXPECT_NE(RaisedCode([&] { blDoc::SaveProject(doc, nullptr, 0); }), exErrNone);
  // A failed save is not counted, neither in the document nor in the file. The later save under a
  // new name relies on this to reach 3.
  EXPECT_EQ(doc->saveCount, 2u);
  EXPECT_EQ(ReadStandInProject(File())->saves, 2u);
  EXPECT_EQ(std::filesystem::last_write_time(File()), stamp);
  // Cleared so that the following saves are not stopped by the folder.
  std::filesystem::remove_all(dir_ / "proj" / "tempFile.bld");

  // A read-only project file is not saved.
  std::filesystem::permissions(File(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // Unlike the failed write above, this is a plain FALSE with no error raised. On POSIX systems a
  // rename needs write access to the folder and not to the file it replaces, so the refusal cannot
  // be left to the rename.
  EXPECT_FALSE(blDoc::SaveProject(doc, nullptr, 0));
  EXPECT_EQ(doc->saveCount, 2u);
  EXPECT_EQ(ReadStandInProject(File())->saves, 2u);
  std::filesystem::permissions(File(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);

  // Under a new name: the first save there makes the file, and the document
  // takes its name.
  EXPECT_TRUE(blDoc::SaveProject(doc, "K:\\proj\\copy.bld", 0));
  // The count belongs to the document and goes on from 2 to 3; it does not start again in the new
  // file.
  EXPECT_EQ(ReadStandInProject(dir_ / "proj" / "copy.bld")->saves, 3u);
  CHAR root[256];
  blDoc::GetBuildFileRoot(doc, root);
  EXPECT_STREQ(root, "K:\\proj\\copy");
}

// A new project has its main package "main" and saves into a file that
// opens again.
TEST_F(StandInProjectTest, ANewProjectSavesAndOpensAgain) {
  ASSERT_NE(host_, nullptr);
  blDoc* doc = nullptr;
  EXPECT_EQ(RaisedCode([&] { doc = host_->Ops()->NewProject(host_); }), exErrNone);
  ASSERT_NE(doc, nullptr);
  docs_.push_back(doc);
  EXPECT_EQ(Packages(doc), std::vector<std::string>{"main main 0 0"});
  EXPECT_EQ(doc->fileVersion, 203u);
  // The new project is given its path here, at its first save.
  EXPECT_TRUE(blDoc::SaveProject(doc, kGamePath, 0));
  blDoc* again = nullptr;
  EXPECT_EQ(Read(&again), 0);
  ASSERT_NE(again, nullptr);
  // The name "main" in small letters does not make a package the main one when a file is read, so
  // this also shows that its flag was saved.
  EXPECT_EQ(Packages(again), std::vector<std::string>{"main main 0 0"});
  EXPECT_EQ(again->saveCount, 1u);
}

TEST_F(StandInProjectTest, TheBuildFileRootIsThePathWithoutItsExtension) {
  struct Row {
    const CHAR* path;
    const CHAR* root;
  };
  // The cut is at the last dot of the file name. A dot in a folder name does not count, so
  // K:\proj.v2\game stays whole, and game.x.BLD loses just its last part and becomes game.x.
  const Row rows[] = {
      {"K:\\proj\\game.bld", "K:\\proj\\game"},
      {"K:\\proj.v2\\game", "K:\\proj.v2\\game"},
      {"K:\\proj\\game.x.BLD", "K:\\proj\\game.x"},
      {"", ""},
  };
  ASSERT_NE(host_, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    // These documents are created from a path alone; no file of that name has to exist.
    blDoc* doc = blDoc::Create(host_, r.path);
    ASSERT_NE(doc, nullptr);
    docs_.push_back(doc);
    CHAR root[256];
    blDoc::GetBuildFileRoot(doc, root);
    EXPECT_STREQ(root, r.root);
  }
}

// The query is a plain function pointer too, so the paths it was asked about and the answer it
// gives are kept at file scope. The test resets both for each row.
std::vector<std::string> g_saveOverAsked;
BOOL g_saveOverAnswer = FALSE;
BOOL AskSaveOver(const CHAR* path) {
  g_saveOverAsked.push_back(path);
  return g_saveOverAnswer;
}

TEST_F(StandInProjectTest, SavingOverAnOlderProjectAsksWhileTheWarningIsOn) {
  struct Row {
    const char* what;
    unsigned version;
    BOOL warn;
    BOOL answer;
    bool asked;
    bool saved;
  };
  // The last two rows set the answer to a refusal and still expect a save, which shows that the
  // query was not consulted there.
  const Row rows[] = {
      {"202, warning on, refused", 202, TRUE, FALSE, true, false},
      {"201, warning on, agreed", 201, TRUE, TRUE, true, true},
      {"202, warning off", 202, FALSE, FALSE, false, true},
      {"203, warning on", 203, TRUE, FALSE, false, true},
  };
  ASSERT_NE(host_, nullptr);
  blDoc::SetSaveOverOldQuery(AskSaveOver);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StandInProject project = StandInProjectOf();
    project.fileVersion = r.version;
    ASSERT_TRUE(WriteStandInProject(File(), project));
    blDoc* doc = nullptr;
    ASSERT_EQ(Read(&doc), 0);
    EXPECT_EQ(doc->fileVersion, r.version);
    // Set on the host's own preferences after the read, since it is the save that looks at them.
    host_->builderPrefs->warnSaveNewVersion = r.warn;
    g_saveOverAsked.clear();
    g_saveOverAnswer = r.answer;
    // A refusal returns FALSE and raises nothing.
    EXPECT_EQ(blDoc::SaveProject(doc, nullptr, 0), r.saved ? TRUE : FALSE);
    EXPECT_EQ(g_saveOverAsked, r.asked ? std::vector<std::string>{kGamePath} : std::vector<std::string>{});
    // A save writes version 203 whichever version was read, so agreeing turns a 201 file into a
    // 203 one. After a refusal the file keeps its old version and a count of 0.
    EXPECT_EQ(ReadStandInProject(File())->fileVersion, r.saved ? 203u : r.version);
    EXPECT_EQ(ReadStandInProject(File())->saves, r.saved ? 1u : 0u);
  }
}

TEST_F(StandInProjectTest, MalformedFilesFailWithTheirErrorAndLeaveNoDocument) {
  struct Row {
    const char* what;
    std::string text;
    INT32 code;
  };
  // A valid header for the rows that test what follows it, so their error comes from the
  // statements.
  const std::string header =
      "File Builder\r\n{\r\n\tfileVersion 203;\r\n\tversion { 5, 0 };\r\n\tauthor \"a\";\r\n\tcopyright "
      "\"c\";\r\n};\r\n";
  // Gives a project that is valid apart from its version. Versions 201 to 203 are read in the test
  // above, so 200 and 204 are the nearest values outside.
  auto withVersion = [](unsigned v) {
    StandInProject p = StandInProjectOf();
    p.fileVersion = v;
    return StandInProjectText(p);
  };
  // The code tells how far reading got: a header of the wrong kind or version is incompatible, a
  // statement that does not parse is a syntax error, and a file that parses but has no packages or
  // no main one is corrupt. Raise code 999 is accepted in the outcome test, so 1000 is the first
  // one too large.
  const Row rows[] = {
      {"no header", "package \"Main\" TRUE built;\r\n", exErrIncompatibleVersion},
      {"version 200", withVersion(200), exErrIncompatibleVersion},
      {"version 204", withVersion(204), exErrIncompatibleVersion},
      {"another kind",
       "File BuilderPrefs\r\n{\r\n\tfileVersion 203;\r\n\tversion { 5, 0 };\r\n\tauthor \"a\";\r\n"
       "\tcopyright \"c\";\r\n};\r\n",
       exErrIncompatibleVersion},
      {"header cut short", "File Builder\r\n{\r\n\tfileVersion 203;\r\n", exErrSyntax},
      {"empty file: the scanner finds nothing to open", "", exErrFileNotFound},
      {"unknown outcome", header + "package \"Main\" TRUE flies;\r\n", exErrSyntax},
      {"raises 0", header + "package \"Main\" TRUE raises 0;\r\n", exErrSyntax},
      {"raises 1000", header + "package \"Main\" TRUE raises 1000;\r\n", exErrSyntax},
      {"raises without a code", header + "package \"Main\" TRUE raises;\r\n", exErrSyntax},
      {"unknown statement", header + "package \"Main\" TRUE built;\r\nwindow 3;\r\n", exErrSyntax},
      {"name of 64 characters", header + "package \"" + std::string(64, 'n') + "\" TRUE built;\r\n",
       exErrSyntax},
      {"empty name", header + "package \"\" TRUE built;\r\n", exErrSyntax},
      {"no statement end", header + "package \"Main\" TRUE built\r\n", exErrSyntax},
      {"main flag not boolean", header + "package \"Main\" 3 built;\r\n", exErrSyntax},
      {"no packages", header, exErrFileCorrupt},
      {"no main: \"main\" does not count", header + "package \"main\" FALSE built;\r\n", exErrFileCorrupt},
      {"saves after the packages", header + "package \"Main\" TRUE built;\r\nsaves 2;\r\n", exErrSyntax},
  };
  ASSERT_NE(host_, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    { std::ofstream(File(), std::ios::binary | std::ios::trunc) << r.text; }
    blDoc* doc = nullptr;
    EXPECT_EQ(Read(&doc), r.code);
    // A package read before the bad statement must not come back in a half-filled document.
    EXPECT_EQ(doc, nullptr);
  }
  // Not flagged but named exactly "Main": that one is the main package.
  {
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before it is read. Binary mode keeps the line ends as written.
    std::ofstream(File(), std::ios::binary | std::ios::trunc)
        << header << "package \"Art\" FALSE built;\r\npackage \"Main\" FALSE built;\r\n";
  }
  blDoc* doc = nullptr;
  EXPECT_EQ(Read(&doc), 0);
  ASSERT_NE(doc, nullptr);
  // Packages stay in file order, so the main one may come second. Its flag reads as set although
  // the file says FALSE.
  EXPECT_EQ(Packages(doc), (std::vector<std::string>{"Art - 0 0", "Main main 0 0"}));
  // A missing file raises the same error as the empty one in the rows above.
  EXPECT_EQ(RaisedCode([&] { blDocSvc::ReadFile(host_, "K:\\proj\\missing.bld"); }), exErrFileNotFound);
}

}  // namespace
