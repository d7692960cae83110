// Revuriz.prf: the defaults, every field written in its order and read
// back, jpegQuality kept, an older digi.prf read in place of a missing
// Revuriz.prf, the header check, ignored and unknown keys, the behaviour
// panel's widths, the programs statement handed to the application or
// skipped, and the keyboard statement: installed only when it is whole and
// valid (a negative count, a count beyond the entries, a key, command or
// flags beyond their fields: 12 and nothing installed).
#include "core/prefs/DigiPrefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/PrefsFileTestKit.h"
#include "core/TextFileTestKit.h"
#include "core/text/trStruct.h"
#include "core/text/trText.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/UserStore.h"

namespace {

// The application's side as the tests play it: a program list that reads
// and writes its statement, and a window service's accelerator table.
struct DigiFakeApp {
  bool application = true;
  std::vector<std::string> programs;  // names read, in order
  // One element for each call of Install, so a test can tell an empty table that was installed
  // from no install.
  std::vector<std::vector<ACCEL>> installs;
  std::vector<ACCEL> table;  // the current table written out
  bool hasService = true;
};
// The callbacks are plain functions with no context argument, so they reach the current test's
// fake through this pointer. The fixture sets and clears it.
DigiFakeApp* g_digiApp = nullptr;

// Consumes the statement from its name to the semicolon and keeps just the names. When there is no
// application it returns before taking a token, which leaves the statement for the caller to skip.
BOOL DigiFakeProgramsRead(spInstance*, trStruct* in) {
  if (!g_digiApp->application) return FALSE;
  in->vtbl->ExpectName(in, "programs");
  in->vtbl->ExpectListBegin(in);
  CHAR token[kScanBufferSize];
  // Peeking leaves the token in the stream: a closing brace is still there for ExpectListEnd, and
  // a number is still there for the ReadInt that starts the next program.
  while (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "}") != 0) {
    INT32 kind = 0;
    CHAR name[256], program[256];
    in->vtbl->ReadInt(in, &kind, FALSE);
    in->vtbl->ReadString(in, name, sizeof name);
    in->vtbl->ReadString(in, program, sizeof program);
    g_digiApp->programs.push_back(name);
  }
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectStatementEnd(in);
  return TRUE;
}

// Writes the same shape that DigiFakeProgramsRead takes: a number and two strings for each
// program. The number is the same for all of them and the second string is empty, since the reader
// keeps neither.
BOOL DigiFakeProgramsWrite(spInstance*, trStruct* out) {
  if (!g_digiApp->application) return FALSE;
  out->vtbl->WriteName(out, "programs");
  out->vtbl->BeginList(out);
  for (const std::string& name : g_digiApp->programs) {
    out->vtbl->WriteUInt(out, 1919112034u);
    out->vtbl->WriteString(out, name.c_str());
    out->vtbl->WriteString(out, "");
  }
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
  return TRUE;
}

BOOL DigiFakeAccepts(spInstance*) { return g_digiApp->application ? TRUE : FALSE; }
// Copies the entries into a new vector, so the record does not depend on the caller's buffer. A
// count of 0 still adds an element, an empty table.
void DigiFakeInstall(spInstance*, const ACCEL* entries, INT32 count) {
  g_digiApp->installs.emplace_back(entries, entries + count);
}
// Returns the full number of entries even when capacity is smaller, and copies no more than
// capacity. With 3 entries and a capacity of 2 it fills two and returns 3. The result -1 means
// there is no window service, which differs from a service with an empty table (0).
INT32 DigiFakeCurrent(spInstance*, ACCEL* entries, INT32 capacity) {
  if (!g_digiApp->hasService) return -1;
  const INT32 n = static_cast<INT32>(g_digiApp->table.size());
  for (INT32 i = 0; i < n && i < capacity; ++i) entries[i] = g_digiApp->table[static_cast<size_t>(i)];
  return n;
}

const DigiPrefsProgramsAccess kDigiFakePrograms{.Read = DigiFakeProgramsRead, .Write = DigiFakeProgramsWrite};
const DigiPrefsKeyboardAccess kDigiFakeKeyboard{
    .Accepts = DigiFakeAccepts, .Install = DigiFakeInstall, .Current = DigiFakeCurrent};

// Compared field by field, because ACCEL has a byte followed by words and the padding between them
// has no defined value.
bool SameAccel(const ACCEL& a, const ACCEL& b) {
  return a.fVirt == b.fVirt && a.key == b.key && a.cmd == b.cmd;
}

class DigiPrefsTest : public TextFileFixture {
 protected:
  // g_digiApp is set before the access tables go in, since the callbacks use it unchecked. The
  // tables replaced here are kept so that the destructor can put them back.
  DigiPrefsTest() {
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "user");
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    // The file the program keeps beside itself is the user's, in K:\user.
    previousSettings_ = platform::UserSettingsFolder();
    platform::SetSettingsFolder((dir_ / "user").c_str());
    g_digiApp = &app_;
    previousPrograms_ = SetDigiPrefsProgramsAccess(&kDigiFakePrograms);
    previousKeyboard_ = SetDigiPrefsKeyboardAccess(&kDigiFakeKeyboard);
    // With no layout access these tests write no window layout block, so the key lists they expect
    // go from materialViewBy straight to savewinfo.
    previousLayout_ = SetDigiPrefsLayoutAccess(nullptr);
  }
  // The earlier tables are restored before g_digiApp becomes null, so that no fake callback is
  // still installed without an application behind it.
  ~DigiPrefsTest() override {
    SetDigiPrefsProgramsAccess(previousPrograms_);
    SetDigiPrefsKeyboardAccess(previousKeyboard_);
    SetDigiPrefsLayoutAccess(previousLayout_);
    g_digiApp = nullptr;
    platform::SetSettingsFolder(previousSettings_.c_str());
    platform::SetModuleFileName(nullptr);
  }
  // Returns the bytes as they stand in the user folder, line ends included. Revuriz.prf appears
  // there once a DigiPrefs has been destroyed, so call this after its scope has closed.
  std::string Text(const char* name = "Revuriz.prf") {
    std::vector<UINT8> b = Bytes(dir_ / "user" / name);
    return std::string(b.begin(), b.end());
  }
  // The keys of the statements after the header, in file order.
  std::vector<std::string> Keys() { return prefstest::Keys(Text()); }

  prefstest::ApplicationFor application_{host()};
  DigiFakeApp app_;
  std::string previousSettings_;
  const DigiPrefsProgramsAccess* previousPrograms_ = nullptr;
  const DigiPrefsKeyboardAccess* previousKeyboard_ = nullptr;
  const DigiPrefsLayoutAccess* previousLayout_ = nullptr;
};

// A valid header followed by the document "d". The document lets a test see whether it was kept or
// dropped after the statements that follow.
const char* const kHeader =
    "File DigiPrefs\r\n{\r\n\tfileVersion 4;\r\n\tversion { 5, 0} ;\r\n\tauthor \"J\";\r\n\tcopyright "
    "\"C\";\r\n};\r\n"
    "document \"d\";\r\n";

// A field of the preferences as text: TRUE|FALSE, a number, a string.
template <auto member>
std::string DigiFlag(const DigiPrefs& p) {
  // The member is a template argument, so each instantiation is an ordinary function whose address
  // fits DigiRow::text. A flag needs this form because DigiText would print it as a number.
  return p.*member ? "TRUE" : "FALSE";
}
std::string DigiText(INT32 v) { return std::to_string(v); }
// A null pointer gets its own text, so a row that expects an empty string fails on null instead of
// passing or crashing.
std::string DigiText(CHAR* s) { return s ? s : "(null)"; }
// A stream prints six significant digits by default, so the float 0.1 comes out as "0.1", where
// std::to_string would give "0.100000". The rows depend on this short form.
std::string DigiText(REAL v) {
  std::ostringstream out;
  out << v;
  return out.str();
}
// The field's type picks the DigiText overload: integer, string or REAL.
template <auto member>
std::string DigiField(const DigiPrefs& p) {
  return DigiText(p.*member);
}
// Joins the widths with spaces, as in "40 -1 300". With a count of 0 the loop does not run, so the
// null array is not touched and the text is empty.
std::string DigiWidths(const DigiPrefs& p) {
  std::string t;
  for (INT32 i = 0; i < p.bePanelWidthCount; ++i) t += (i ? " " : "") + DigiText(p.bePanelWidths[i]);
  return t;
}
// The field is a signed INT32 that carries an unsigned value: 3000000000 is held as -1294967296,
// and the cast brings back the number that stands in the file.
std::string DigiUpdateCheck(const DigiPrefs& p) {
  return std::to_string(static_cast<UINT32>(p.lastUpdateCheck));
}

// A field with a key: its text by default and as tests/data/core/prefs/digi.prf
// states it.
struct DigiRow {
  const char* key;
  // A function in place of a stored value, so the same row can be applied to several DigiPrefs
  // objects in turn.
  std::string (*text)(const DigiPrefs&);
  const char* byDefault;
  const char* inDigiPrf;
};

// DigiPrefs held to its tables: every field with a key, in declared order,
// at its default without a file; as an older installation's digi.prf
// (fileVersion 3, the keys that are read over among them) states it; that
// file written back as Revuriz.prf (fileVersion 4, the statements in their
// order, digi.prf left as it was) and read back the same.
TEST_F(DigiPrefsTest, FieldsDefaultsAndKeys) {
  using D = DigiPrefs;
  // clang-format off
  const DigiRow rows[] = {
    // key               field                                 default    digi.prf
    {"document",         DigiField<&D::document>,              "",        "K:\\work\\a.mdl"},
    {"digitizer",        DigiFlag<&D::digitizer>,              "FALSE",   "TRUE"},
    {"polhemus",         DigiFlag<&D::polhemus>,               "FALSE",   "TRUE"},
    {"polhemusScale",    DigiField<&D::polhemusScale>,         "6",       "2.5"},
    {"scoreIncrement",   DigiField<&D::scoreIncrement>,        "0.1",     "0.25"},
    {"curveConvertAll",  DigiFlag<&D::curveConvertAll>,        "FALSE",   "TRUE"},
    {"materialViewBy",   DigiField<&D::materialViewBy>,        "0",       "2"},
    {"BePanelWidths",    DigiWidths,                           "",        "40 -1 300"},
    {"scoreControlRate", DigiField<&D::scoreControlRate>,      "0.5",     "0.75"},
    {"scoreShiftRate",   DigiField<&D::scoreShiftRate>,        "0.25",    "0.125"},
    {"brushSet",         DigiField<&D::brushSet>,              "default", "soft"},
    {"brush",            DigiField<&D::brush>,                 "0",       "3"},
    {"colorPalette",     DigiField<&D::colorPalette>,          "",        "K:\\pal.act"},
    {"colorModel",       DigiField<&D::colorModel>,            "0",       "1"},
    {"hirezMaterials",   DigiFlag<&D::hirezMaterials>,         "TRUE",    "FALSE"},
    {"undoLimit",        DigiField<&D::undoLimit>,             "5",       "12"},
    {"exportAlpha",      DigiFlag<&D::exportAlpha>,            "FALSE",   "TRUE"},
    {"savewinfo",        DigiFlag<&D::savewinfo>,              "TRUE",    "FALSE"},
    {"beMinSec",         DigiFlag<&D::beMinSec>,               "FALSE",   "TRUE"},
    {"beSnap",           DigiFlag<&D::beSnap>,                 "FALSE",   "TRUE"},
    {"jpegQuality",      DigiField<&D::jpegQuality>,           "100",     "42"},
    {"scoreAutoScroll",  DigiFlag<&D::scoreAutoScroll>,        "FALSE",   "TRUE"},
    {"autoCheckUpdate",  DigiFlag<&D::autoCheckUpdate>,        "TRUE",    "FALSE"},
    {"lastUpdateCheck",  DigiUpdateCheck,                      "0",       "3000000000"},
    {"genGroundplane",   DigiFlag<&D::genGroundplane>,         "TRUE",    "FALSE"},
  };
  // clang-format on
  std::string path, old;
  {
    // No file exists yet, so this object shows the defaults. Its path is copied out because the
    // object is gone when the path is needed again.
    DigiPrefs p(host());
    path = p.prefsPath;
    old = prefstest::Sibling(p.prefsPath, "digi.prf");
    for (const DigiRow& r : rows) EXPECT_EQ(r.text(p), r.byDefault) << r.key;
  }
  // The first object wrote Revuriz.prf when its scope closed. That file has to go, because
  // digi.prf is read just when Revuriz.prf is missing.
  prefstest::Remove(path);
  prefstest::Put(old, prefstest::Fixture("digi.prf"));
  {
    // Reads digi.prf in its constructor and writes Revuriz.prf in its destructor, which gives the
    // text examined below.
    DigiPrefs p(host());
    for (const DigiRow& r : rows) EXPECT_EQ(r.text(p), r.inDigiPrf) << r.key;
  }
  // Checked before the file is read back, because the fake appends names and tables on each read
  // and would then hold them twice.
  EXPECT_EQ(app_.programs, std::vector<std::string>{"Kemra Script"});
  ASSERT_EQ(app_.installs.size(), 1u);
  EXPECT_EQ(app_.installs[0].size(), 2u);
  const std::string written = prefstest::Read(path);
  EXPECT_NE(written.find("\tfileVersion 4;"), std::string::npos) << written;
  // The written order is not the order of the rows: savewinfo, for example, comes right after
  // materialViewBy, and programs and keyboard have no row because the application supplies them.
  EXPECT_EQ(prefstest::Keys(written),
            (std::vector<std::string>{
                "document",         "programs",       "digitizer",       "scoreIncrement",  "curveConvertAll",
                "polhemus",         "polhemusScale",  "materialViewBy",  "savewinfo",       "BePanelWidths",
                "scoreControlRate", "scoreShiftRate", "brushSet",        "brush",           "colorPalette",
                "colorModel",       "undoLimit",      "exportAlpha",     "keyboard",        "beMinSec",
                "beSnap",           "hirezMaterials", "scoreAutoScroll", "autoCheckUpdate", "lastUpdateCheck",
                "genGroundplane",   "jpegQuality"}))
      << written;
  EXPECT_EQ(prefstest::Read(old), prefstest::Fixture("digi.prf")) << "digi.prf stays as it was";
  {
    DigiPrefs back(host());
    // Now the values come from Revuriz.prf although digi.prf is still there, so a value lost or
    // changed in writing would show here.
    for (const DigiRow& r : rows) EXPECT_EQ(r.text(back), r.inDigiPrf) << r.key;
  }
  prefstest::Remove(old);
  prefstest::Remove(path);
}

// Checks the fields themselves, where the table of rows compares text. This catches what text
// hides: bePanelWidths has to be a null pointer, and the floats have to equal their constants
// exactly.
TEST_F(DigiPrefsTest, DefaultsWithoutAFile) {
  app_.hasService = false;
  DigiPrefs p(host());
  EXPECT_STREQ(p.document, "");
  EXPECT_EQ(p.digitizer, FALSE);
  EXPECT_EQ(p.polhemus, FALSE);
  EXPECT_EQ(p.polhemusScale, 6.0f);
  EXPECT_EQ(p.scoreIncrement, 0.1f);
  EXPECT_EQ(p.curveConvertAll, FALSE);
  EXPECT_EQ(p.materialViewBy, 0);
  EXPECT_EQ(p.bePanelWidths, nullptr);
  EXPECT_EQ(p.bePanelWidthCount, 0);
  EXPECT_EQ(p.scoreControlRate, 0.5f);
  EXPECT_EQ(p.scoreShiftRate, 0.25f);
  EXPECT_STREQ(p.brushSet, "default");
  EXPECT_EQ(p.brush, 0);
  EXPECT_STREQ(p.colorPalette, "");
  EXPECT_EQ(p.colorModel, 0);
  EXPECT_EQ(p.hirezMaterials, TRUE);
  EXPECT_EQ(p.undoLimit, 5);
  EXPECT_EQ(p.exportAlpha, FALSE);
  EXPECT_EQ(p.savewinfo, TRUE);
  EXPECT_EQ(p.beMinSec, FALSE);
  EXPECT_EQ(p.beSnap, FALSE);
  EXPECT_EQ(p.jpegQuality, 100);
  EXPECT_EQ(p.scoreAutoScroll, FALSE);
  EXPECT_EQ(p.autoCheckUpdate, TRUE);
  EXPECT_EQ(p.lastUpdateCheck, 0);
  EXPECT_EQ(p.genGroundplane, TRUE);
}

// Every field away from its default, written, and read back by a new
// record; the statements stand in the file's order, jpegQuality last.
TEST_F(DigiPrefsTest, EveryFieldSurvivesAWriteAndARead) {
  // The -1 in the middle checks that a negative width survives being written and read.
  const INT32 widths[] = {40, -1, 300};
  app_.programs = {"Kemra Script", "Paint"};
  // Initialised in ACCEL's own order: flags, key, command. The file has the command first, so
  // three different values in an entry reveal a mix-up.
  app_.table = {{0x09, 'S', 40001}, {0x01, 0x70, 40002}, {0x00, 'x', 40479}};
  {
    // Finds no file, so it starts from the defaults and installs no table. The changes below reach
    // the file when the scope closes.
    DigiPrefs p(host());
    p.SetDocument("K:\\work\\a.bld");
    p.digitizer = TRUE;
    p.polhemus = TRUE;
    p.polhemusScale = 2.5f;
    p.scoreIncrement = 0.25f;
    p.curveConvertAll = TRUE;
    p.materialViewBy = 2;
    p.SetBePanelWidths(widths, 3);
    p.scoreControlRate = 0.75f;
    p.scoreShiftRate = 0.125f;
    SetHeapString(&p.brushSet, "soft");
    p.brush = 3;
    p.SetColorPalette("K:\\pal.act");
    p.colorModel = 1;
    p.hirezMaterials = FALSE;
    p.undoLimit = 12;
    p.exportAlpha = TRUE;
    p.savewinfo = FALSE;
    p.beMinSec = TRUE;
    p.beSnap = TRUE;
    p.jpegQuality = 42;
    p.scoreAutoScroll = TRUE;
    p.autoCheckUpdate = FALSE;
    p.lastUpdateCheck = static_cast<INT32>(3000000000u);  // past 2^31 - 1: written unsigned
    p.genGroundplane = FALSE;
  }
  EXPECT_EQ(Keys(),
            (std::vector<std::string>{
                "document",         "programs",       "digitizer",       "scoreIncrement",  "curveConvertAll",
                "polhemus",         "polhemusScale",  "materialViewBy",  "savewinfo",       "BePanelWidths",
                "scoreControlRate", "scoreShiftRate", "brushSet",        "brush",           "colorPalette",
                "colorModel",       "undoLimit",      "exportAlpha",     "keyboard",        "beMinSec",
                "beSnap",           "hirezMaterials", "scoreAutoScroll", "autoCheckUpdate", "lastUpdateCheck",
                "genGroundplane",   "jpegQuality"}))
      << Text();
  // The count comes first, then command, flags and key for each entry. {0x09, 'S', 40001} becomes
  // 40001, 9, 83, and 0x70 and 'x' are written as 112 and 120.
  EXPECT_NE(Text().find("keyboard { 3, 40001, 9, 83, 40002, 1, 112, 40479, 0, 120} ;"), std::string::npos)
      << Text();

  // The fake's reader appends, so without this the two names written above would still be there
  // and the list would hold four.
  app_.programs.clear();
  DigiPrefs q(host());
  EXPECT_STREQ(q.document, "K:\\work\\a.bld");
  EXPECT_EQ(app_.programs, (std::vector<std::string>{"Kemra Script", "Paint"}));
  EXPECT_EQ(q.digitizer, TRUE);
  EXPECT_EQ(q.polhemus, TRUE);
  EXPECT_EQ(q.polhemusScale, 2.5f);
  EXPECT_EQ(q.scoreIncrement, 0.25f);
  EXPECT_EQ(q.curveConvertAll, TRUE);
  EXPECT_EQ(q.materialViewBy, 2);
  // Stops the test on a wrong count, because the next check reads three elements through the
  // pointer.
  ASSERT_EQ(q.bePanelWidthCount, 3);
  EXPECT_EQ(std::vector<INT32>(q.bePanelWidths, q.bePanelWidths + 3), std::vector<INT32>({40, -1, 300}));
  EXPECT_EQ(q.scoreControlRate, 0.75f);
  EXPECT_EQ(q.scoreShiftRate, 0.125f);
  EXPECT_STREQ(q.brushSet, "soft");
  EXPECT_EQ(q.brush, 3);
  EXPECT_STREQ(q.colorPalette, "K:\\pal.act");
  EXPECT_EQ(q.colorModel, 1);
  EXPECT_EQ(q.hirezMaterials, FALSE);
  EXPECT_EQ(q.undoLimit, 12);
  EXPECT_EQ(q.exportAlpha, TRUE);
  EXPECT_EQ(q.savewinfo, FALSE);
  EXPECT_EQ(q.beMinSec, TRUE);
  EXPECT_EQ(q.beSnap, TRUE);
  EXPECT_EQ(q.jpegQuality, 42) << "the quality is written, so it survives";
  EXPECT_EQ(q.scoreAutoScroll, TRUE);
  EXPECT_EQ(q.autoCheckUpdate, FALSE);
  EXPECT_EQ(static_cast<UINT32>(q.lastUpdateCheck), 3000000000u);
  EXPECT_EQ(q.genGroundplane, FALSE);
  // The one install comes from q: the first object had no file to read. The fake leaves its own
  // table alone on install, so the entries can be compared with what was written.
  ASSERT_EQ(app_.installs.size(), 1u);
  ASSERT_EQ(app_.installs[0].size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(SameAccel(app_.installs[0][i], app_.table[i])) << i;
}

// Both application statements come before undoLimit. They have to be skipped exactly to their
// semicolons for the 9 to be found.
TEST_F(DigiPrefsTest, WithoutAnApplicationItsStatementsAreSkippedAndNotWritten) {
  Put("user/Revuriz.prf", std::string(kHeader) +
                              "programs { 1919112034 \"Kemra Script\" \"\" } ;\r\n"
                              "keyboard { 1, 40001, 9, 83} ;\r\nundoLimit 9;\r\n");
  // This refuses both statements on reading and the programs on writing. The keyboard's writing
  // depends on hasService, so that is switched off as well.
  app_.application = false;
  app_.hasService = false;
  {
    DigiPrefs p(host());
    EXPECT_EQ(p.undoLimit, 9) << "the keys after both statements are read";
    EXPECT_STREQ(p.document, "d");
  }
  EXPECT_TRUE(app_.programs.empty());
  EXPECT_TRUE(app_.installs.empty());
  // Read after the scope has closed, so this is the file as rewritten, no longer the text put
  // there above.
  const std::string text = Text();
  EXPECT_EQ(text.find("programs"), std::string::npos) << text;
  EXPECT_EQ(text.find("keyboard"), std::string::npos) << text;
}

// An expected document "", undoLimit 5 and jpegQuality 100 are the defaults, so a case with all
// three says that nothing was taken from the file. Other values show how far reading got before it
// stopped.
TEST_F(DigiPrefsTest, FilesAndKeys) {
  struct Case {
    const char* name;
    const char* file;  // in user/
    std::string text;
    // Tells two ways of stopping apart. After an unknown key the document "d" is kept, while after
    // a syntax error it is empty although the other values read before the error remain, as
    // jpegQuality 30 does.
    const char* document;
    INT32 undoLimit;
    INT32 jpegQuality;
  } cases[] = {
      {"digi.prf in place of a missing Revuriz.prf", "digi.prf",
       std::string(kHeader) + "undoLimit 7;\r\njpegQuality 80;\r\n", "d", 7, 80},
      {"fileVersion 3 is read", "Revuriz.prf",
       "File DigiPrefs\r\n{\r\n\tfileVersion 3;\r\n\tversion { 5, 0} ;\r\n\tauthor \"J\";\r\n\tcopyright "
       "\"C\";\r\n};\r\ndocument \"e\";\r\nundoLimit 6;\r\n",
       "e", 6, 100},
      {"fileVersion 5: error 15, nothing taken", "Revuriz.prf",
       "File DigiPrefs\r\n{\r\n\tfileVersion 5;\r\n};\r\ndocument \"e\";\r\nundoLimit 6;\r\n", "", 5, 100},
      {"another kind: error 15", "Revuriz.prf",
       "File BuilderPrefs\r\n{\r\n\tfileVersion 4;\r\n};\r\ndocument \"e\";\r\nundoLimit 6;\r\n", "", 5, 100},
      {"no header: error 15", "Revuriz.prf", "document \"e\";\r\nundoLimit 6;\r\n", "", 5, 100},
      {"an unknown key ends reading", "Revuriz.prf",
       std::string(kHeader) + "undoLimit 8;\r\nmystery 1;\r\njpegQuality 20;\r\n", "d", 8, 100},
      {"ignored keys are read over", "Revuriz.prf",
       std::string(kHeader) +
           "behaviorAutoLoad TRUE;\r\nmaterialAutoLoad FALSE;\r\nbehaviorFolder \"b\";\r\n"
           "materialFolder \"m\";\r\nsoundFolder \"s\";\r\nphonemeFile \"p\";\r\nundoLimit 4;\r\n",
       "d", 4, 100},
      {"a syntax error keeps what came before, the document is dropped", "Revuriz.prf",
       std::string(kHeader) + "jpegQuality 30;\r\nundoLimit TRUE;\r\n", "", 5, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left a Revuriz.prf behind, written by its DigiPrefs. It would be read in
    // place of a digi.prf put there by the next case.
    std::filesystem::remove(dir_ / "user" / "Revuriz.prf");
    std::filesystem::remove(dir_ / "user" / "digi.prf");
    Put(std::string("user/") + c.file, c.text);
    {
      // The inner scope makes the object write its file before the checks on which files exist.
      DigiPrefs p(host());
      EXPECT_STREQ(p.document, c.document);
      EXPECT_EQ(p.undoLimit, c.undoLimit);
      EXPECT_EQ(p.jpegQuality, c.jpegQuality);
    }
    // Always written back as Revuriz.prf.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "user" / "Revuriz.prf"));
    // The module name set by the fixture lies in bin, so this checks that the file goes to the
    // user's settings folder and not beside the program.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bin" / "Revuriz.prf"));
  }
}

// GetBePanelWidths fills as many elements as it is asked for, with -1 where no width is stored,
// and returns -1 when fewer are stored than asked for.
TEST_F(DigiPrefsTest, PanelWidths) {
  DigiPrefs p(host());
  // The sevens mark elements that have not been written. After a request for 2 the last two must
  // still be 7.
  INT32 out[4] = {7, 7, 7, 7};
  EXPECT_EQ(p.GetBePanelWidths(out, 2), -1) << "none stored";
  EXPECT_EQ(std::vector<INT32>(out, out + 4), std::vector<INT32>({-1, -1, 7, 7}));
  const INT32 three[] = {10, 20, 30};
  p.SetBePanelWidths(three, 3);
  // The address is kept across the second call, which has the same count but other values, to see
  // that the array is reused and its contents replaced.
  const INT32* array = p.bePanelWidths;
  const INT32 other[] = {11, 21, 31};
  p.SetBePanelWidths(other, 3);
  EXPECT_EQ(p.bePanelWidths, array) << "the same count keeps the array";
  // Three are stored and two asked for, so the request is met and the result is 2.
  EXPECT_EQ(p.GetBePanelWidths(out, 2), 2);
  // Four are asked for and three stored: the result is -1, yet the three known widths are still
  // delivered and the fourth element becomes -1.
  EXPECT_EQ(p.GetBePanelWidths(out, 4), -1);
  EXPECT_EQ(std::vector<INT32>(out, out + 4), std::vector<INT32>({11, 21, 31, -1}));
  // A count of 0 drops the array, which brings the field back to the null pointer it has by
  // default.
  p.SetBePanelWidths(nullptr, 0);
  EXPECT_EQ(p.bePanelWidths, nullptr);
}

// With no widths set the key is left out altogether, not written with a count of 0. The second
// half reads a statement in which the 2 is the count and 5 and 6 are the widths.
TEST_F(DigiPrefsTest, NoWidthsNoStatement) {
  { DigiPrefs p(host()); }
  EXPECT_EQ(Text().find("BePanelWidths"), std::string::npos);
  // Replaces the file that the first object wrote. The undoLimit after the list shows that the
  // statement was consumed to its end.
  Put("user/Revuriz.prf", std::string(kHeader) + "BePanelWidths { 2, 5, 6} ;\r\nundoLimit 3;\r\n");
  DigiPrefs p(host());
  ASSERT_EQ(p.bePanelWidthCount, 2);
  EXPECT_EQ(p.bePanelWidths[1], 6);
  EXPECT_EQ(p.undoLimit, 3);
}

// The keyboard statement read from the file: the table is installed only
// when the whole statement is valid; any fault ends reading (the keys after
// it keep their defaults).
TEST_F(DigiPrefsTest, KeyboardStatement) {
  struct Case {
    const char* name;
    // The huge count would overflow 32 bits if it were multiplied by the three numbers of an
    // entry. The key 4294967295 would be -1 as a signed number and slip past a check of the upper
    // bound alone.
    const char* statement;
    // 12 stands with values or counts out of range, 9 with a statement whose form is wrong:
    // numbers left over after the counted entries, an entry cut short, or no list. A count of 1
    // with two entries is therefore 9, and a count of 3 with two entries is 12.
    INT32 error;           // raised by the statement alone
    // 0 is a real result, an empty table that is installed, so "nothing" needs a value of its own.
    INT32 installedCount;  // -1: nothing installed
  } cases[] = {
      {"two entries", "keyboard { 2, 40001, 9, 83, 40002, 1, 112} ;", 0, 2},
      {"none", "keyboard { 0} ;", 0, 0},
      {"the largest fields", "keyboard { 1, 65535, 255, 65535} ;", 0, 1},
      {"a negative count", "keyboard { -1, 40001, 9, 83} ;", 12, -1},
      {"a count beyond the entries", "keyboard { 3, 40001, 9, 83, 40002, 1, 112} ;", 12, -1},
      {"a huge count", "keyboard { 2147483647, 40001, 9, 83} ;", 12, -1},
      {"a key above 0xFFFF", "keyboard { 1, 40001, 9, 65536} ;", 12, -1},
      {"flags above 0xFF", "keyboard { 1, 40001, 256, 83} ;", 12, -1},
      {"a command above 0xFFFF", "keyboard { 1, 65536, 9, 83} ;", 12, -1},
      {"a key of 32 bits", "keyboard { 1, 40001, 9, 4294967295} ;", 12, -1},
      {"fewer entries counted than present", "keyboard { 1, 40001, 9, 83, 40002, 1, 112} ;", 9, -1},
      {"a triple cut short", "keyboard { 1, 40001, 9} ;", 9, -1},
      {"no list", "keyboard 3;", 9, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statement alone, through the reader.
    app_.installs.clear();
    const std::string name = Memory(c.statement);
    // Calls the statement's reader directly, so the code it raises can be seen. Through DigiPrefs
    // the same fault shows just in the fields that keep their defaults.
    const INT32 raised = RaisedCode([&] {
      trText in(host());
      in.OpenRead(name.c_str());
      DigiPrefsReadKeyboard(&in, host());
    });
    EXPECT_EQ(raised, c.error);
    EXPECT_EQ(app_.installs.size(), c.installedCount < 0 ? 0u : 1u);
    // The count check above does not stop the test when it fails, so the vector is tested again
    // before its first element is used.
    if (c.installedCount >= 0 && !app_.installs.empty()) {
      EXPECT_EQ(static_cast<INT32>(app_.installs[0].size()), c.installedCount);
    }

    // The statement in the file: a fault ends reading there.
    app_.installs.clear();
    // Without a service the fake has no current table to offer when p is written back, so the
    // outcome depends on reading alone.
    app_.hasService = false;
    Put("user/Revuriz.prf", std::string(kHeader) + c.statement + "\r\nundoLimit 9;\r\n");
    // Destroyed at the end of the pass, when it writes Revuriz.prf again. The next case's Put
    // replaces that text.
    DigiPrefs p(host());
    // A fault stops reading before undoLimit 9, which leaves the default 5, and the document read
    // earlier is dropped too. A valid statement lets both through.
    EXPECT_EQ(p.undoLimit, c.error ? 5 : 9);
    EXPECT_STREQ(p.document, c.error ? "" : "d");
    EXPECT_EQ(app_.installs.size(), c.installedCount < 0 ? 0u : 1u);
  }
  // A read table in the fields' order command, flags, key.
  app_.installs.clear();
  // The three numbers differ, so fields taken in the wrong order cannot compare equal by chance.
  const std::string name = Memory("keyboard { 1, 40001, 9, 83} ;");
  EXPECT_EQ(RaisedCode([&] {
              trText in(host());
              in.OpenRead(name.c_str());
              DigiPrefsReadKeyboard(&in, host());
            }),
            exErrNone);
  ASSERT_EQ(app_.installs.size(), 1u);
  // ACCEL lists flags, key, command, so the file's 40001, 9, 83 has to arrive as 9, 83, 40001.
  EXPECT_TRUE(SameAccel(app_.installs[0][0], ACCEL{9, 83, 40001}));
}

}  // namespace
