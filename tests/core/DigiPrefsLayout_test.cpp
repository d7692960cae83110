// Revuriz.prf's window layout block and savewinfo: where they are written
// among the other keys, the block handed to the tool's lists when it has an
// application for the host and skipped when not, and savewinfo handed on to
// the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/PrefsFileTestKit.h"
#include "core/TextFileTestKit.h"
#include "core/prefs/DigiPrefs.h"
#include "core/text/trStruct.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/UserStore.h"

namespace {

// A stand-in for the tool's lists: it takes the block when `application`
// is set, reading its value and skipping its body, and writes one block.
struct DigiFakeLayouts {
  // False makes both callbacks return FALSE, which is how the tests play a host without an
  // application.
  bool application = true;
  std::vector<std::string> read;  // the block's values, in reading order
  std::vector<BOOL> writes;       // saveWindows of each write
};
DigiFakeLayouts* g_digiFake = nullptr;

// Answers FALSE before taking a token, so the caller still has the whole block in front of it to
// skip. Otherwise it consumes everything from the block's name to the semicolon after its closing
// brace, and the next key can be read.
BOOL DigiFakeRead(spInstance*, trStruct* in) {
  if (!g_digiFake->application) return FALSE;
  CHAR value[256];
  in->vtbl->ReadBlockBegin(in, "wifo", value, sizeof value);
  g_digiFake->read.push_back(value);
  CHAR token[kScanBufferSize];
  // Depth starts at 1 for the block's own opening brace, already taken by ReadBlockBegin. With
  // kDigiLayoutBlock it goes to 2 at tlwn's brace, 3 at Bounds, then back through 2 and 1 to 0 at
  // the last closing brace.
  for (INT32 depth = 1; depth > 0;) {
    in->vtbl->ReadToken(in, token, sizeof token);
    // An empty token would leave depth unchanged, so without this return a body with a missing
    // brace could keep the loop going.
    if (!token[0]) return TRUE;
    if (std::strcmp(token, "{") == 0) ++depth;
    if (std::strcmp(token, "}") == 0) --depth;
  }
  in->vtbl->ExpectStatementEnd(in);
  return TRUE;
}

BOOL DigiFakeWrite(spInstance*, trStruct* out, BOOL saveWindows) {
  if (!g_digiFake->application) return FALSE;
  g_digiFake->writes.push_back(saveWindows);
  out->vtbl->BeginBlock(out, "wifo", "I0");
  out->vtbl->EndBlock(out);
  return TRUE;
}

const DigiPrefsLayoutAccess kDigiFakeAccess{.Read = DigiFakeRead, .Write = DigiFakeWrite};

class DigiPrefsLayoutTest : public TextFileFixture {
 protected:
  // The fake is made reachable through g_digiFake before the access table is installed, because
  // the callbacks use that pointer without a null check. The earlier settings folder is kept as a
  // string for the destructor.
  DigiPrefsLayoutTest() {
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "user");
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    // The file the program keeps beside itself is the user's, in K:\user.
    previousSettings_ = platform::UserSettingsFolder();
    platform::SetSettingsFolder((dir_ / "user").c_str());
    g_digiFake = &fake_;
    previous_ = SetDigiPrefsLayoutAccess(&kDigiFakeAccess);
  }
  // The previous access table goes back before the pointer is cleared, so the fake callbacks are
  // no longer installed when g_digiFake becomes null.
  ~DigiPrefsLayoutTest() override {
    SetDigiPrefsLayoutAccess(previous_);
    g_digiFake = nullptr;
    platform::SetSettingsFolder(previousSettings_.c_str());
    platform::SetModuleFileName(nullptr);
  }
  // Gives the file's bytes unchanged, so the carriage returns that the tests search for stay in.
  // The file is written when a DigiPrefs is destroyed, which is why the tests close its scope
  // first.
  std::string Text() {
    std::vector<UINT8> b = Bytes(dir_ / "user" / "Revuriz.prf");
    return std::string(b.begin(), b.end());
  }

  prefstest::ApplicationFor application_{host()};
  DigiFakeLayouts fake_;
  const DigiPrefsLayoutAccess* previous_ = nullptr;
  std::string previousSettings_;
};

const char* const kDigiLayoutHeader =
    "File DigiPrefs\r\n{\r\n\tfileVersion 4;\r\n\tversion { 5, 0} ;\r\n\tauthor \"J\";\r\n\tcopyright "
    "\"C\";\r\n};\r\n"
    "document \"d\";\r\n";
const char* const kDigiLayoutBlock =
    "wifo I7\r\n{\r\n\ttlwn I0\r\n\t{\r\n\t\tBounds { 1, 2, 3, 4} ;\r\n\t};\r\n};\r\n";

TEST_F(DigiPrefsLayoutTest, TheBlockStandsBeforeSavewinfo) {
  {
    DigiPrefs digi(host());
    EXPECT_EQ(digi.savewinfo, TRUE) << "the default";
    digi.savewinfo = FALSE;
  }
  const std::string text = Text();
  // The searched text includes the statements on both sides, so it pins the block's place between
  // materialViewBy and savewinfo as well as its form.
  EXPECT_NE(text.find("materialViewBy 0;\r\nwifo I0\r\n{\r\n};\r\nsavewinfo FALSE;\r\nscoreControlRate "),
            std::string::npos)
      << text;
  ASSERT_EQ(fake_.writes.size(), 1u);
  EXPECT_EQ(fake_.writes[0], FALSE) << "savewinfo decides whether the current list is merged first";
}

TEST_F(DigiPrefsLayoutTest, WithoutAnApplicationNoBlockIsWritten) {
  fake_.application = false;
  { DigiPrefs digi(host()); }
  const std::string text = Text();
  EXPECT_EQ(text.find("wifo"), std::string::npos);
  // With no block written, savewinfo follows materialViewBy directly and no empty line or stray
  // brace is left between them.
  EXPECT_NE(text.find("materialViewBy 0;\r\nsavewinfo TRUE;\r\nscoreControlRate "), std::string::npos)
      << text;
}

TEST_F(DigiPrefsLayoutTest, TheBlockGoesToTheApplicationOrIsSkipped) {
  struct Case {
    const char* name;
    bool application;
    std::string text;
    std::vector<std::string> read;
    BOOL savewinfo;
    INT32 undoLimit;
  } cases[] = {
      {"with an application",
       true,
       std::string(kDigiLayoutHeader) + kDigiLayoutBlock + "savewinfo FALSE;\r\nundoLimit 9;",
       {"I7"},
       FALSE,
       9},
      {"without one",
       false,
       std::string(kDigiLayoutHeader) + kDigiLayoutBlock + "savewinfo FALSE;\r\nundoLimit 9;",
       {},
       FALSE,
       9},
      {"any word beginning with wifo",
       false,
       std::string(kDigiLayoutHeader) + "wifoAndMore I0\r\n{\r\n};\r\nundoLimit 8;",
       {},
       TRUE,
       8},
      {"after the other keys",
       true,
       std::string(kDigiLayoutHeader) + "undoLimit 7;\r\n" + kDigiLayoutBlock + "exportAlpha TRUE;",
       {"I7"},
       TRUE,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning a fresh value clears the records of the previous case but keeps the object's
    // address, so g_digiFake still points at it.
    fake_ = DigiFakeLayouts{};
    fake_.application = c.application;
    Put("user/Revuriz.prf", c.text);
    {
      DigiPrefs digi(host());
      EXPECT_EQ(fake_.read, c.read);
      EXPECT_EQ(digi.savewinfo, c.savewinfo);
      // In the first three cases undoLimit stands after the block, so its value shows that reading
      // or skipping stopped at the right place.
      EXPECT_EQ(digi.undoLimit, c.undoLimit);
      fake_.application = false;  // nothing written back through the fake
    }
  }
}

}  // namespace
