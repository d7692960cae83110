// The tool's desktop ties: the document kinds in the settings store, the
// documentation through HTML Help, and the update check against a loopback
// server with a fixed calendar.
#include "revuriz/BuilderAppWeb.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/net/inet.h"
#include "core/prefs/DigiPrefs.h"
#include "framework/frButton.h"
#include "framework/frDialog.h"
#include "platform/win/HtmlHelp.h"
#include "platform/win/Internet.h"
#include "platform/win/MachineSeams.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellExecute.h"
#include "platform/win/ShellNotify.h"
#include "platform/win/User.h"
#include "revuriz/EditorProgram.h"
#include "support/ArgvRecord.h"
#include "support/LoopbackHttpServer.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

constexpr UINT32 kCalendarNow = 1800000000u;  // the fixed calendar's time

// The unnamed value of a key under HKEY_CLASSES_ROOT; "<no key>" or
// "<no value>" when it is missing.
std::string ClassesValue(const std::string& path) {
  // The buffer starts zeroed and the size goes in as its full 600 bytes. A longer value makes the
  // query fail, so it reads as "<no value>" rather than as cut text.
  HKEY key = 0;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != 0) return "<no key>";
  char text[600] = {};
  uint32_t size = sizeof text;
  uint32_t type = 0;
  int32_t r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<uint8_t*>(text), &size);
  // The key is closed before the result is looked at, so the failing path releases it too.
  RegCloseKey(key);
  // Only a plain string counts. A value stored with another type, an expandable string for
  // example, also answers "<no value>".
  if (r != 0 || type != REG_SZ) return "<no value>";
  return text;
}

// Every test starts with its own settings and cache folders under dir_, a connected machine, a
// stopped calendar and empty notice and help records. These seams are process-wide, so TearDown
// has to put each one back or the next test would inherit it.
class BuilderAppWebTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    // The folders exist before the seams are pointed at them.
    std::filesystem::create_directories(dir_ / "settings");
    std::filesystem::create_directories(dir_ / "cache");
    platform::SetSettingsFolder((dir_ / "settings").c_str());
    platform::SetInternetCacheFolder((dir_ / "cache").c_str());
    platform::SetConnectedState(INTERNET_STATE_CONNECTED);
    platform::SetFakeCalendar(kCalendarNow);
    platform::ClearShellNotices();
    platform::ClearHtmlHelpCalls();
    prefs = DigiPrefs::Of(host);
    // A fatal failure here keeps the test body from running, so the tests use prefs without
    // checking it again.
    ASSERT_NE(prefs, nullptr);
  }
  void TearDown() override {
    // A download still under way is waited out first, while host exists and before the strings,
    // folders and connection state set for the test are withdrawn.
    if (inet* net = host->GetInet()) inet::WaitForDownload(net);
    platform::SetProgramString(kStrVersionFile, nullptr);
    platform::SetProgramString(kStrWebSite, nullptr);
    platform::SetProgramString(kStrDeveloperResources, nullptr);
    platform::SetDocumentOpener(nullptr);
    // Programs started later inherit the environment, so the variable must not outlive the test
    // that set it.
    unsetenv("KEMRA_ARGV_RECORD");
    platform::RefuseSettingsKey(nullptr);
    platform::SetHtmlHelpViewer(0);
    platform::ClearFakeCalendar();
    platform::SetConnectedState(0);
    platform::SetInternetCacheFolder(nullptr);
    platform::SetSettingsFolder(nullptr);
    // The base goes last because the lines above still use host and the folders below dir_.
    BuilderAppFixture::TearDown();
  }

  // The script editor's entry: none (null) or one with the program.
  void SetScriptEditor(const char* program) {
    EditorProgramList* list = app->editorPrograms;
    ASSERT_NE(list, nullptr);
    for (auto it = list->entries.begin(); it != list->entries.end(); ++it) {
      if ((*it)->kind != kEditorKindScript) continue;
      // The erase invalidates the iterator, so the loop has to end right after it. One script
      // entry is replaced per call, which is enough as long as the list holds just one.
      delete *it;
      list->entries.erase(it);
      break;
    }
    // Null and "" differ here: null leaves the list without a script entry, while "" adds an entry
    // whose program is empty.
    if (program) list->Add(new EditorProgram(kEditorKindScript, "Kemra Script", program));
  }
  // Points the desktop's opener at the argv recorder; answers its record.
  std::string RecordOpener() {
    const std::string record = (dir_ / "argv.rec").string();
    // The record of an earlier case is removed, so waiting for the arguments cannot be satisfied
    // by old ones.
    std::filesystem::remove(record);
    // The recorder is a separate program and learns where to write from the environment it
    // inherits. The last argument lets a later case overwrite the variable.
    setenv("KEMRA_ARGV_RECORD", record.c_str(), 1);
    platform::SetDocumentOpener(KEMRA_ARGV_RECORDER);
    return record;
  }
  void Choose(UINT32 command) {
    // The command goes through the event queue as a menu choice, so the test also covers its
    // dispatch. It is handled only when the loop is pumped.
    osWinSvcPostEvent(svc, frMENU, command, nullptr);
    for (int i = 0; i < 4; ++i) app->PumpOnce();
  }

  // Runs the check and delivers its completion, as the loop would.
  void CheckAndDeliver(BOOL asked) {
    // The tests that call this do not go through the application's run loop, so the flag is set by
    // hand. A completion that arrives while the tool is not running is dropped without a message
    // or dialog.
    app->running = TRUE;
    // The asked check goes out whatever the stored time and connection are; the daily one first
    // applies its own rule and may send nothing.
    asked ? app->CheckForUpdate(TRUE) : app->CheckForUpdateDaily();
    Deliver();
  }
  void Deliver() {
    // Waiting ends the transfer, but its result is still handled by the loop. The order matters:
    // pumping first could run out of rounds before the download had finished.
    inet::WaitForDownload(host->GetInet());
    for (int i = 0; i < 20; ++i) app->PumpOnce();
  }

  // The preference holds the calendar's unsigned word.
  void SetLastCheck(UINT32 seconds) {
    // The cast follows the field's own type and keeps the 32 bits, so a word such as 0xFFFFFFF0
    // can be stored and read back through a cast to UINT32.
    prefs->lastUpdateCheck = static_cast<decltype(prefs->lastUpdateCheck)>(seconds);
  }

  // Looked up from host in SetUp and not freed here.
  DigiPrefs* prefs = nullptr;
};

// The document kinds as the tool registers them, in order: extension,
// ProgID, description, icon index, and how they open ("tool", "editor" for
// the script editor's program, "" for no command).
struct FileTypeCase {
  const char* extension;
  const char* progId;
  const char* description;
  const char* icon;
  const char* opener;
};
// Two extensions share Kemra.Script, so its keys are checked twice, and both Kemra Web kinds use
// icon -6. The icon column is text because it is appended as it stands to the program's path.
constexpr FileTypeCase kFileTypeTable[] = {
    {".bld", "Kemra.Project", "Kemra Project", "-2", "tool"},
    {".bvr", "Kemra.Behavior", "Kemra Behavior", "-3", ""},
    {".mdl", "Kemra.Model", "Kemra Model", "-4", ""},
    {".ksc", "Kemra.Script", "Kemra Script", "-5", "editor"},
    {".tav", "Kemra.Script", "Kemra Script", "-5", "editor"},
    {".kwc", "Kemra.Web", "Kemra Web", "-6", ""},
    {".kw3", "Kemra.Web32", "Kemra Web 32 Bit", "-6", ""},
    {".kws", "Kemra.WebStream", "Kemra Web Stream", "-7", ""},
};
// Drive K: maps to the fixture's dir_, so a file made at dir_/bin is K:\bin to the tool.
constexpr const char* kToolProgram = "K:\\bin\\revuriz.exe";

// Checks the store against the table; `editor` is the script types' command
// program ("" for none), `refused` a ProgID whose key was refused.
void ExpectFileTypes(const std::string& editor, const std::string& refused = "") {
  for (const FileTypeCase& row : kFileTypeTable) {
    SCOPED_TRACE(row.extension);
    const std::string id = row.progId;
    // The extension's link to its ProgID is expected even for the refused type: only the ProgID's
    // own key is refused.
    EXPECT_EQ(ClassesValue(row.extension), id);
    if (id == refused) {
      EXPECT_EQ(ClassesValue(id), "<no key>");
      continue;
    }
    EXPECT_EQ(ClassesValue(id), row.description);
    // The icon value is the program, a comma and the index, such as K:\bin\revuriz.exe,-2. A
    // negative number names an icon resource by its identifier rather than by its position.
    EXPECT_EQ(ClassesValue(id + "\\DefaultIcon"), std::string(kToolProgram) + "," + row.icon);
    std::string program = std::string(row.opener) == "tool" ? kToolProgram : "";
    if (std::string(row.opener) == "editor") program = editor;
    const std::string command = ClassesValue(id + "\\shell\\open\\command");
    // A kind without a program must have no command key at all, not an empty one. Otherwise the
    // program and %1 are each quoted, so that paths with blanks stay one argument.
    if (program.empty())
      EXPECT_EQ(command, "<no key>");
    else
      EXPECT_EQ(command, "\"" + program + "\" \"%1\"");
  }
}

}  // namespace

// Without a script editor the two script extensions still get their ProgID, description and icon,
// just no open command. Registering all eight extensions sends a single association notice, and
// that notice carries no items.
TEST_F(BuilderAppWebTest, FileTypesWithoutScriptEditorAndOneShellNotice) {
  SetScriptEditor(nullptr);
  app->RegisterFileTypes();
  ExpectFileTypes("");
  const auto notices = platform::ShellNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].eventId, SHCNE_ASSOCCHANGED);
  EXPECT_EQ(notices[0].flags, SHCNF_IDLIST);
  EXPECT_FALSE(notices[0].item1);
  EXPECT_FALSE(notices[0].item2);
}

TEST_F(BuilderAppWebTest, FileTypesTakeTheScriptEditorThroughItsLink) {
  const auto bin = dir_ / "bin";
  std::filesystem::create_directories(bin / "tools");
  { std::ofstream(bin / "tools" / "edit-real") << "#!/bin/sh\n"; }
  // The registered command must name the file the link leads to, not the link itself.
  std::filesystem::create_symlink(bin / "tools" / "edit-real", bin / "edit-link");
  // The target is never created, so this link leads nowhere. The case expects the script types to
  // be left without a command.
  std::filesystem::create_symlink(bin / "tools" / "gone", bin / "edit-broken");
  struct Case {
    const char* program;
    std::string command;  // the script types' program; "" none
  };
  const Case cases[] = {
      {"K:\\bin\\tools\\edit-real", "K:\\bin\\tools\\edit-real"},
      {"K:\\bin\\edit-link", "K:\\bin\\tools\\edit-real"},
      {"K:\\bin\\edit-broken", ""},
      {"", kToolProgram},  // an entry without a program: the tool itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // The store is emptied between cases. Otherwise the command written for edit-link would still
    // be there when the broken link is expected to give none.
    std::filesystem::remove_all(dir_ / "settings");
    platform::ClearShellNotices();
    SetScriptEditor(c.program);
    app->RegisterFileTypes();
    ExpectFileTypes(c.command);
    EXPECT_EQ(platform::ShellNotices().size(), 1u);
  }
}

// The addresses carry quotes, blanks, a semicolon, $( ) and backquotes. A shell on the way would
// split or expand them, so finding the text unchanged in one argument shows that the opener gets
// it directly.
TEST_F(BuilderAppWebTest, WebLinksGoToTheOpenerAsOneArgument) {
  struct Case {
    UINT32 command;
    UINT32 string;
    const char* address;
  };
  const Case cases[] = {
      {kCmdWebSite, kStrWebSite, "http://127.0.0.1:9/site?a=1&b=\"two words\";c"},
      {kCmdDeveloperResources, kStrDeveloperResources, "https://127.0.0.1:9/dev $(touch x) `y`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string record = RecordOpener();
    platform::SetProgramString(c.string, c.address);
    Choose(c.command);
    const auto args = argvrecord::WaitForArgs(record);
    ASSERT_TRUE(args.has_value());
    // Two entries: the recorder's own program name and the address.
    ASSERT_EQ(args->size(), 2u);
    EXPECT_EQ((*args)[1], c.address);
  }
}

// Kemra.Model sits in the middle of the table, so the check shows that the kinds after it are
// still registered. The one shell notice is still sent.
TEST_F(BuilderAppWebTest, RefusedKeyStopsOnlyItsType) {
  SetScriptEditor(nullptr);
  platform::RefuseSettingsKey("HKEY_CLASSES_ROOT\\Kemra.Model");
  app->RegisterFileTypes();
  ExpectFileTypes("", "Kemra.Model");
  EXPECT_EQ(platform::ShellNotices().size(), 1u);
}

TEST_F(BuilderAppWebTest, DocumentationTopicAndMissingViewerMessage) {
  // The frame's native window serves twice: as the caller each help call must name, and as the
  // nonzero viewer handle in the second case.
  const HWND frame = osPlatformWindow::GetNativeWindow(app->GetFrameWindow()->platformWindow);
  struct Case {
    HWND viewer;
    // A viewer of 0 stands for help that could not be opened and brings the message; with a viewer
    // there is no box.
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {0,
       {"The Revuriz Documentation file docs\\revuriz.chm appears to have not been installed. It is "
        "available "
        "through our web-based or full stand-alone installers at the Kemra web site."}},
      {frame, {}},
  };
  for (const Case& c : cases) {
    platform::ClearMessageBoxes();
    platform::ClearHtmlHelpCalls();
    platform::SetHtmlHelpViewer(c.viewer);
    app->ShowDocumentation();
    const auto calls = platform::HtmlHelpCalls();
    // Help is tried once in both cases, so the message follows from the failed call rather than
    // from a test made before it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caller, frame);
    // In HTML Help's notation the topic inside the file follows "::" and the name of the help
    // window follows ">".
    EXPECT_EQ(calls[0].file, "K:\\bin\\docs\\revuriz.chm::/revurizstart.htm>Main");
    EXPECT_EQ(calls[0].command, HH_DISPLAY_TOPIC);
    EXPECT_EQ(calls[0].data, 0u);
    EXPECT_EQ(BoxTexts(), c.boxes);
  }
}

namespace {

constexpr const char* kUpToDate = "There is no newer version of Revuriz at this time.";
// The number is taken from the first line of the served file, without the blanks or tab in front
// of it. All rows that expect the dialog serve 5.0.2.0.
constexpr const char* kNewerText =
    "Version 5.0.2.0 of Revuriz is now available from the Kemra web site.  Do you want to go to the web "
    "page?";

// One download of the version file and what the check makes of it.
struct UpdateCase {
  const char* name;
  int32_t status;
  std::string body;
  BOOL asked;
  int32_t answer;  // dialog 360's button (1 Yes, 2 No); 0: no dialog expected
  INT32 box;       // the check box as the user leaves it
  std::vector<std::string> boxes;
  BOOL storesTime;         // lastUpdateCheck becomes the calendar's time
  const char* opens = "";  // the page handed to the opener ("" none)
};

}  // namespace

// The rows treat 5.0.1.3749 as the running version. A newer version counts only with a usable web
// page on the second line; otherwise an asked check says there is nothing newer and a daily one
// stays silent. Any answer with status 200 stores the time, even an unreadable one, while a 404
// does not.
TEST_F(BuilderAppWebTest, UpdateCheckTable) {
  const UpdateCase cases[] = {
      {"same version asked", 200, "5.0.1.3749", TRUE, 0, 0, {kUpToDate}, TRUE},
      {"same version daily", 200, "5.0.1.3749\r\nhttp://127.0.0.1/get\r\n", FALSE, 0, 0, {}, TRUE},
      {"newer, Yes, box on",
       200,
       " 5.0.2.0\r\nhttp://127.0.0.1/get?a=1&b=2\n",
       TRUE,
       1,
       1,
       {},
       TRUE,
       "http://127.0.0.1/get?a=1&b=2"},
      {"newer, No, box off", 200, " 5.0.2.0\r\nhttp://127.0.0.1/get\n", TRUE, 2, 0, {}, TRUE},
      {"newer daily, No, box on", 200, "\t5.0.2.0\nhttps://127.0.0.1/get", FALSE, 2, 1, {}, TRUE},
      {"newer, empty page", 200, "5.0.2.0\n\n", TRUE, 0, 0, {kUpToDate}, TRUE},
      {"newer, empty page daily", 200, "5.0.2.0\r\n", FALSE, 0, 0, {}, TRUE},
      {"newer, page not on the web", 200, "5.0.2.0\nfile:///etc/passwd\n", TRUE, 0, 0, {kUpToDate}, TRUE},
      {"newer, page with a blank", 200, "5.0.2.0\nhttp://127.0.0.1/a b\n", TRUE, 0, 0, {kUpToDate}, TRUE},
      {"newer, page too long",
       200,
       "5.0.2.0\nhttp://127.0.0.1/" + std::string(300, 'a') + "\n",
       TRUE,
       0,
       0,
       {kUpToDate},
       TRUE},
      {"not a version asked", 200, "abc\nhttp://127.0.0.1/get\n", TRUE, 0, 0, {kUpToDate}, TRUE},
      {"not a version daily", 200, "abc", FALSE, 0, 0, {}, TRUE},
      {"older version", 200, "5.0.1.3748\nhttp://127.0.0.1/get\n", TRUE, 0, 0, {kUpToDate}, TRUE},
      {"404 asked", 404, "gone", TRUE, 0, 0, {kUpToDate}, FALSE},
      {"404 daily", 404, "gone", FALSE, 0, 0, {}, FALSE},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own server, so the request count below belongs to that row alone.
    LoopbackHttpServer server({{"/version.txt", LoopbackHttpServer::Response::Status(c.status, c.body)}});
    platform::SetProgramString(kStrVersionFile, server.Url("/version.txt").c_str());
    platform::ClearMessageBoxes();
    ClearFrameworkDialogScript();
    // 1000 lies far more than a day before the calendar, so the daily rows are due. It also
    // differs from the calendar's time, so an untouched stamp can be told from a stored one.
    SetLastCheck(1000);
    // The preference starts opposite to what the user leaves. With box 1 it starts FALSE, the
    // dialog must show 0, and afterwards the preference must be TRUE.
    prefs->autoCheckUpdate = c.box ? FALSE : TRUE;  // the dialog shows it; the user flips it
    std::string shownText;
    // Neither state of the check box is -1, so a dialog that never opened or had no such item
    // fails the comparison.
    INT32 shownBox = -1;
    if (c.answer) {
      frDialogAnswer answer{static_cast<INT32>(kDlgNewerVersion), c.answer};
      answer.values = {{kNewerVersionCheckItem, c.box}};
      // This runs while the dialog is open inside CheckAndDeliver, so the text and the box are
      // read there. The locals it captures by reference are still alive at that point.
      answer.whileOpen = [&](frDialog* dialog) {
        char text[256] = {};
        if (frWindow* t = dialog->FindChild(kNewerVersionTextItem)) t->GetText(text, sizeof text);
        shownText = text;
        if (frWindow* b = dialog->FindChild(kNewerVersionCheckItem))
          shownBox = static_cast<frButton*>(b)->GetValue();
      };
      QueueFrameworkDialogAnswer(answer);
    }
    const std::string record = RecordOpener();
    // The count runs on across the rows, so it is compared with its value from before the check.
    const uint32_t started = platform::StartedProgramCount();
    CheckAndDeliver(c.asked);
    // The file is fetched exactly once in each row, whatever the answer turns out to be.
    EXPECT_EQ(server.Requests().size(), 1u);
    if (c.opens[0]) {
      const auto args = argvrecord::WaitForArgs(record);
      ASSERT_TRUE(args.has_value());
      ASSERT_EQ(args->size(), 2u);
      EXPECT_EQ((*args)[1], c.opens);
    } else {
      // The opener was set for these rows too, so a page opened by mistake would raise the count.
      EXPECT_EQ(platform::StartedProgramCount(), started);
    }
    EXPECT_EQ(BoxTexts(), c.boxes);
    const auto& met = FrameworkDialogsAnswered();
    if (c.answer) {
      ASSERT_EQ(met.size(), 1u);
      EXPECT_TRUE(met[0].answered);
      EXPECT_EQ(shownText, kNewerText);
      EXPECT_EQ(shownBox, c.box ? 0 : 1);
      EXPECT_EQ(prefs->autoCheckUpdate, c.box ? TRUE : FALSE);
    } else {
      EXPECT_TRUE(met.empty());
    }
    // After a 404 the stamp stays at 1000, so the daily check remains due.
    EXPECT_EQ(static_cast<UINT32>(prefs->lastUpdateCheck), c.storesTime ? kCalendarNow : 1000u);
  }
}

// A gap of exactly 86400 seconds is not yet due, while 86401 is. A due check still sends nothing
// when the machine is disconnected, and a stored 0 counts as long ago. None of the daily cases
// shows a box.
TEST_F(BuilderAppWebTest, DailyRuleConnectionAndStoredWord) {
  struct Case {
    UINT32 last;
    uint32_t state;
    size_t requests;
  };
  const Case cases[] = {
      {kCalendarNow - 86400, INTERNET_STATE_CONNECTED, 0},
      {kCalendarNow - 86401, INTERNET_STATE_CONNECTED, 1},
      {kCalendarNow - 86401, INTERNET_STATE_DISCONNECTED, 0},
      {0, INTERNET_STATE_CONNECTED, 1},
      // A stamp ahead of the calendar (a word past 2^31 among them) is no
      // day old.
      {kCalendarNow + 5, INTERNET_STATE_CONNECTED, 0},
      {0xFFFFFFF0u, INTERNET_STATE_CONNECTED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    LoopbackHttpServer server({{"/version.txt", LoopbackHttpServer::Response::Ok("5.0.1.3749")}});
    platform::SetProgramString(kStrVersionFile, server.Url("/version.txt").c_str());
    platform::SetConnectedState(c.state);
    platform::ClearMessageBoxes();
    SetLastCheck(c.last);
    CheckAndDeliver(FALSE);
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_TRUE(BoxTexts().empty());
  }
}

// The same state that holds back the daily check does not stop one the user asked for, and its
// answer is shown.
TEST_F(BuilderAppWebTest, AskedCheckIgnoresConnectedState) {
  LoopbackHttpServer server({{"/version.txt", LoopbackHttpServer::Response::Ok("5.0.1.3749")}});
  platform::SetProgramString(kStrVersionFile, server.Url("/version.txt").c_str());
  platform::SetConnectedState(INTERNET_STATE_DISCONNECTED);
  CheckAndDeliver(TRUE);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kUpToDate});
}

TEST_F(BuilderAppWebTest, StartupRunsTheDailyCheckWhenSet) {
  LoopbackHttpServer server({{"/version.txt", LoopbackHttpServer::Response::Ok("5.0.1.3749")}});
  platform::SetProgramString(kStrVersionFile, server.Url("/version.txt").c_str());
  prefs->autoCheckUpdate = TRUE;
  // A stamp of 0 makes the check due, so whether it runs at startup depends on the preference
  // alone. The next test uses the same stamp for that reason.
  SetLastCheck(0);
  RunToFirstIdle([] {});
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(BuilderAppWebTest, StartupChecksNothingWhenNotSet) {
  LoopbackHttpServer server({{"/version.txt", LoopbackHttpServer::Response::Ok("5.0.1.3749")}});
  platform::SetProgramString(kStrVersionFile, server.Url("/version.txt").c_str());
  prefs->autoCheckUpdate = FALSE;
  SetLastCheck(0);
  RunToFirstIdle([] {});
  EXPECT_TRUE(server.Requests().empty());
}

// The held response keeps the first download open until Release, so the second call is sure to
// meet a running check and not a finished one.
TEST_F(BuilderAppWebTest, SecondCheckWhileOneRunsDoesNothing) {
  LoopbackHttpServer server({{"/version.txt", LoopbackHttpServer::Response::Held("5.0.1.3749")}});
  platform::SetProgramString(kStrVersionFile, server.Url("/version.txt").c_str());
  SetLastCheck(0);
  app->running = TRUE;
  app->CheckForUpdateDaily();
  // Asked while the daily one is under way: refused, and the running check
  // keeps its own (silent) answer.
  app->CheckForUpdate(TRUE);
  server.Release();
  Deliver();
  // An asked check would have ended with the up-to-date box. One request and no box show that the
  // second call neither started a download nor turned the first into an asked one.
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(BuilderAppWebTest, ExitWaitsForAHeldDownload) {
  LoopbackHttpServer server({{"/version.txt", LoopbackHttpServer::Response::Held("5.0.1.3749")}});
  platform::SetProgramString(kStrVersionFile, server.Url("/version.txt").c_str());
  prefs->autoCheckUpdate = FALSE;
  // Written by the releasing thread and read by this one, hence atomic.
  std::atomic<bool> released{false};
  std::thread releaser;
  RunToFirstIdle([&] {
    app->CheckForUpdate(TRUE);
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // Set before the server lets go, so whoever sees the download end also sees the flag as
      // true.
      released = true;
      server.Release();
    });
  });
  // Run came back only once the download had ended.
  EXPECT_TRUE(released.load());
  // The join has to come before the thread object is destroyed, since destroying a joinable
  // std::thread ends the process. The check above is an EXPECT, so a failure there still reaches
  // this line.
  releaser.join();
  EXPECT_EQ(server.Requests().size(), 1u);
  // The tool had stopped running: the late completion asks and reports nothing.
  for (int i = 0; i < 5; ++i) app->PumpOnce();
  EXPECT_TRUE(BoxTexts().empty());
}

TEST(UpdateVersionFile, LinesWithinTheirBounds) {
  // The prefix has 9 characters, so 246 more make 255, the longest page accepted. One character
  // more drops the page altogether; it is not cut as the version is.
  const std::string page255 = "http://h/" + std::string(246, 'p');
  const std::string page256 = page255 + "q";
  const std::string longVersion = "5.0.2." + std::string(100, '7');
  struct Case {
    std::string file;
    std::string version;
    std::string page;
  };
  // A line may end in \r, \n or both, and blanks around the text are dropped. The scheme matches
  // in either case and is kept as written. An empty second line means no page, even if a third
  // line holds one. A bare scheme, another scheme or a control character also leaves the page
  // empty.
  const Case cases[] = {
      {"", "", ""},
      {"5.0.2.0", "5.0.2.0", ""},
      {"  \t5.0.2.0\rhttp://h/p\r", "5.0.2.0", "http://h/p"},
      {"5.0.2.0\r\nHTTPS://H/P  \r\n", "5.0.2.0", "HTTPS://H/P"},
      {"5.0.2.0\n\nhttp://h/third", "5.0.2.0", ""},
      {"5.0.2.0\nhttp://\n", "5.0.2.0", ""},
      {"5.0.2.0\nftp://h/p\n", "5.0.2.0", ""},
      {"5.0.2.0\nhttp://h/p\x01q\n", "5.0.2.0", ""},
      {"5.0.2.0\n" + page255 + "\n", "5.0.2.0", page255},
      {"5.0.2.0\n" + page256 + "\n", "5.0.2.0", ""},
      // A long first line is cut to 63 characters; the second line is still
      // the one after it.
      {longVersion + "\nhttp://h/p", longVersion.substr(0, 63), "http://h/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    UpdateVersionFile lines;
    // The bytes go in with their length, as a download delivers them, so the parser has to stop at
    // the size given.
    ParseUpdateVersionFile(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &lines);
    EXPECT_EQ(std::string(lines.version), c.version);
    EXPECT_EQ(std::string(lines.page), c.page);
  }
}

// The parts compare as numbers against 5.0.1.3749: 99 is less than 3749, though as text it would
// sort after it. A lone "6" is enough to be newer, and text that does not start with a number
// never is.
TEST(UpdateVersionFile, NewerVersionsAndTheDailyRule) {
  EXPECT_TRUE(IsNewerVersion("5.0.2.0"));
  EXPECT_TRUE(IsNewerVersion("5.0.1.3750"));
  EXPECT_TRUE(IsNewerVersion("6"));
  EXPECT_FALSE(IsNewerVersion("5.0.1.3749"));
  EXPECT_FALSE(IsNewerVersion("5.0.1.99"));
  EXPECT_FALSE(IsNewerVersion("v6.0.0.0"));
  EXPECT_FALSE(IsNewerVersion(""));
  // The stamp is 13600 here, a gap of exactly one day. With 13599 below, the gap is 86401 seconds
  // and the check is due.
  EXPECT_FALSE(UpdateCheckDue(100000, 100000 - 86400));
  EXPECT_TRUE(UpdateCheckDue(100000, 100000 - 86401));
  // Past 2038 the unsigned words still compare as times.
  EXPECT_TRUE(UpdateCheckDue(0x90000000u, 0x7FFFFFFFu));
  // The stamp is later than the clock. Subtracting alone would wrap to 0xEFFFFFFF and look like a
  // long gap, so the rule has to compare the two times as well.
  EXPECT_FALSE(UpdateCheckDue(0x7FFFFFFFu, 0x90000000u));
}
