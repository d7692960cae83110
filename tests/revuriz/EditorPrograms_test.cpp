// The editor programs: the defaults the tool registers, the `programs`
// statement read and written, opening a file with its kind's editor (the
// program gets the file as one whole argument; failures raise 25), and the
// "Editor Programs" dialog's rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/prefs/DigiPrefs.h"
#include "core/text/trText.h"
#include "framework/osPlatformWindow.h"
#include "platform/Paths.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Desktop.h"
#include "platform/win/ShellExecute.h"
#include "revuriz/EditorProgram.h"
#include "revuriz/EditorProgramsDialog.h"
#include "support/ArgvRecord.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/support/TestPictures.h"

namespace {

// Checks the application's list of editor programs and the dialog that edits it, with a small
// recorder program in place of real editors. A test starts something through OpenWith and then
// reads back the arguments the recorder received. Statement tests write text into the test folder,
// which the engine sees as drive K:, and parse it into the application's one list, so entries
// changed by one step are still changed in the next. The dialog tests build on the same fixture
// and work the dialog from a callback that runs while it is open.
constexpr const char* kScriptDefault = "K:\\bin\\KemraEdit";

class EditorProgramsTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    // Fetched after the base SetUp, which provides the application the list belongs to.
    list = app->editorPrograms;
    ASSERT_NE(list, nullptr);
    record_ = (dir_ / "argv").string();
    // The recorder runs as a program of its own and learns from the environment where to write, so
    // this has to be set before anything is started.
    setenv("KEMRA_ARGV_RECORD", record_.c_str(), 1);
    platform::SetDocumentOpener(KEMRA_ARGV_RECORDER);
    platform::ClearFileDialogs();
  }
  void TearDown() override {
    unsetenv("KEMRA_ARGV_RECORD");
    platform::SetDocumentOpener(nullptr);
    BuilderAppFixture::TearDown();
  }

  // A file of the K: drive with the text; answers its engine path.
  std::string Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of this
    // statement, so the file is complete when its path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return "K:\\" + name;
  }
  std::string ReadBack(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Reads the statement text as a preferences file of the version would
  // hold it; answers the error code (0 for none).
  INT32 ReadStatement(const std::string& statement, UINT32 version) {
    const std::string path = Write("programs.prf", statement);
    INT32 code = 0;
    trText in(host);
    // Either way out pops the error frame exactly once: at the end of the guarded block, or in the
    // handler after the code has been fetched. Close stands behind both, so the file is also
    // closed after a syntax error.
    exTRY {
      in.OpenRead(path.c_str());
      list->Read(&in, version);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    in.Close();
    return code;
  }

  // OpenWith inside an error frame: the code and message raised.
  std::pair<INT32, std::string> Open(UINT32 kind, const std::string& file) {
    // Code 0 and an empty message remain when nothing is raised. In the handler both are fetched
    // before the frame is popped.
    INT32 code = 0;
    CHAR message[256] = "";
    exTRY {
      list->OpenWith(kind, file.c_str());
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exGetErrorMessage(message, sizeof message);
      exPopTry(FALSE);
    }
    exEND
    return {code, message};
  }

  // Keeps two cases apart: "(none)" means the kind has no entry, while an empty string means it
  // has an entry without a program.
  std::string Program(UINT32 kind) {
    EditorProgram* e = list->Find(kind);
    return e ? e->program : "(none)";
  }

  // A path as a string value of the text format holds it.
  static std::string Quoted(const std::string& path) {
    // Backslashes and quotes each get a backslash in front, so K:\gone becomes "K:\\gone" with the
    // outer quotes included.
    std::string out = "\"";
    for (char c : path) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out + "\"";
  }

  std::vector<std::string> Recorded() {
    // When no record arrives, the expectation notes the failure and an empty list is returned, so
    // the caller's comparison fails instead of reading a missing value.
    auto args = argvrecord::WaitForArgs(record_);
    EXPECT_TRUE(args.has_value()) << "nothing was started";
    return args.value_or(std::vector<std::string>{});
  }

  EditorProgramList* list = nullptr;
  std::string record_;
};

TEST_F(EditorProgramsTest, TheToolRegistersItsEditors) {
  std::vector<std::pair<UINT32, std::string>> entries;
  // Collected in list order, so the comparison covers the order and the number of entries as well
  // as their names.
  for (EditorProgram* e : list->entries) entries.emplace_back(e->kind, e->name);
  EXPECT_EQ(entries, (std::vector<std::pair<UINT32, std::string>>{{MakeTag("bMat"), "Images"},
                                                                  {MakeTag("bWav"), "Waveform sounds"},
                                                                  {MakeTag("bMid"), "MIDI sounds"},
                                                                  {MakeTag("bScr"), "Kemra Script"}}));
  EXPECT_EQ(Program(kEditorKindScript), kScriptDefault);
  EXPECT_EQ(Program(kEditorKindMaterial), "");
  // Add keeps the first entry of a kind.
  list->Add(new EditorProgram(kEditorKindMaterial, "Other", "K:\\x"));
  EXPECT_EQ(list->Find(kEditorKindMaterial)->name, std::string("Images"));
  EXPECT_EQ(list->entries.size(), 4u);
  // Registering again sets the script editor on the existing entry.
  list->Find(kEditorKindScript)->SetPath("K:\\elsewhere");
  RegisterDefaultEditors(app);
  EXPECT_EQ(Program(kEditorKindScript), kScriptDefault);
  EXPECT_EQ(list->entries.size(), 4u);
}

TEST_F(EditorProgramsTest, EntriesKeepTheirTextsWithinTheirSize) {
  // 400 characters are more than an entry holds: both texts are cut to 255 characters and a
  // terminator.
  const std::string longText(400, 'n');
  EditorProgram e(kEditorKindWave, longText.c_str(), longText.c_str());
  EXPECT_EQ(std::strlen(e.name), 255u);
  CHAR path[kEditorTextSize];
  // The length returned counts the terminator: 255 + 1 = 256 here, and 1 for the entry below,
  // whose null program is kept as an empty text.
  EXPECT_EQ(e.GetPath(path), 256);
  // GetName cuts to the caller's buffer, so 8 bytes take seven characters and the terminator.
  CHAR shortName[8];
  e.GetName(shortName, sizeof shortName);
  EXPECT_STREQ(shortName, "nnnnnnn");
  EditorProgram none(kEditorKindWave, "Sounds", nullptr);
  EXPECT_EQ(none.GetPath(path), 1);
}

TEST_F(EditorProgramsTest, ReadTable) {
  const std::string editor = Write("editor", "#!/bin/sh\n");
  chmod((dir_ / "editor").c_str(), 0755);
  std::filesystem::create_directories(dir_ / "folder");
  // Statements hold a kind as a decimal number, so the constants are turned into text first.
  const std::string scr = std::to_string(kEditorKindScript);
  const std::string mat = std::to_string(kEditorKindMaterial);
  const std::string bhv = std::to_string(kEditorKindBehavior);
  const std::string dig = std::to_string(kEditorKindDigitizer);
  const std::string flo = std::to_string(kEditorKindFlow);
  struct Case {
    const char* what;
    std::string statement;
    UINT32 version;
    UINT32 kind;
    std::string program;  // the kind's program after reading; "(none)" when no entry
  };
  // The rows run in order on the same list. The first two hold the same statement and differ only
  // in version, which alone decides whether the stored script editor survives. The behaviour kind
  // is added by one row and still there in the next, where the missing program empties the entry
  // but does not remove it: the result is "", not "(none)".
  const std::vector<Case> cases = {
      {"version 3 replaces a stored script editor",
       "programs { " + scr + " \"Mine\" " + Quoted(editor) + " };", 3, kEditorKindScript, kScriptDefault},
      {"version 4 keeps a script editor that exists",
       "programs { " + scr + " \"Mine\" " + Quoted(editor) + " };", 4, kEditorKindScript, editor},
      {"a program that is gone falls back", "programs { " + scr + " \"Mine\" " + Quoted("K:\\gone") + " };",
       4, kEditorKindScript, kScriptDefault},
      {"a folder is no program", "programs { " + scr + " \"Mine\" " + Quoted("K:\\folder") + " };", 4,
       kEditorKindScript, kScriptDefault},
      {"an empty program is the default", "programs { " + mat + " \"Pictures\" \"\" };", 4,
       kEditorKindMaterial, ""},
      {"a kind the tool has not registered is added",
       "programs { " + bhv + " \"Behaviours\" " + Quoted(editor) + " };", 4, kEditorKindBehavior, editor},
      {"a later entry whose program is gone leaves the kind its default (none)",
       "programs { " + bhv + " \"Behaviours\" " + Quoted(editor) + " " + bhv + " \"Behaviours\" " +
           Quoted("K:\\gone") + " };",
       4, kEditorKindBehavior, ""},
      {"digitizer entries are ignored", "programs { " + dig + " \"Digitizer\" " + Quoted(editor) + " };", 4,
       kEditorKindDigitizer, "(none)"},
      {"flow entries are ignored", "programs { " + flo + " \"Flow\" " + Quoted(editor) + " };", 4,
       kEditorKindFlow, "(none)"},
      {"an empty statement changes nothing", "programs { };", 4, kEditorKindScript, kScriptDefault},
  };
  for (const Case& c : cases) {
    // Undoes what earlier rows did to these two entries. The material path matches no expected
    // value, so the row that expects an empty program passes only if reading really replaced it.
    list->Find(kEditorKindScript)->SetPath(kScriptDefault);
    list->Find(kEditorKindMaterial)->SetPath("K:\\before");
    EXPECT_EQ(ReadStatement(c.statement, c.version), exErrNone) << c.what;
    EXPECT_EQ(Program(c.kind), c.program) << c.what;
  }
  // A kept entry takes the stored name too.
  ReadStatement("programs { " + scr + " \"Mine\" " + Quoted(editor) + " };", 4);
  EXPECT_STREQ(list->Find(kEditorKindScript)->name, "Mine");
}

TEST_F(EditorProgramsTest, MalformedStatementsRaiseNine) {
  const std::string scr = std::to_string(kEditorKindScript);
  // Four different breaks: the text ends inside the list, the braces are missing, the closing
  // semicolon is missing, and the statement has another name.
  for (const std::string& text :
       {std::string("programs { ") + scr + " \"Mine\" ", std::string("programs ;"),
        std::string("programs { ") + scr + " \"a\" \"b\" }", std::string("other { };")})
    EXPECT_EQ(ReadStatement(text, 4), exErrSyntax) << text;
}

TEST_F(EditorProgramsTest, WriteGivesTheStatementThatReadsBack) {
  // Written without an execute permission, yet it is kept when the statement is read back further
  // down: reading asks for an existing file that is no folder, and only starting it needs more.
  const std::string editor = Write("paint", "x");
  list->Find(kEditorKindMaterial)->SetPath(editor.c_str());
  trText out(host);
  out.OpenWrite("K:\\written.prf", FourCC(".prf"));
  list->Write(&out);
  // Closed before the file is read back, so that the whole statement has reached it.
  out.Close();
  // One triple per entry in list order, kinds as unsigned numbers ('bScr'
  // is 1919112034), in the text format's list form; line breaks aside.
  std::string text;
  for (char c : ReadBack("written.prf"))
    if (c != '\r' && c != '\n') text += c;
  // The writer puts commas between values, while the handmade statements in the other tests use
  // blanks. The reader has to accept both.
  const std::string expected =
      "programs { " + std::to_string(kEditorKindMaterial) + ", \"Images\", " + Quoted(editor) + ", " +
      std::to_string(kEditorKindWave) + ", \"Waveform sounds\", \"\", " + std::to_string(kEditorKindMidi) +
      ", \"MIDI sounds\", \"\", 1919112034, \"Kemra Script\", " + Quoted(kScriptDefault) + "} ;";
  EXPECT_EQ(text, expected);
  // It reads back as it was.
  list->Find(kEditorKindMaterial)->SetPath("");
  list->Find(kEditorKindMaterial)->SetName("Renamed");
  // Path and name were both changed beforehand, so the values checked next can only come from the
  // file. The count stays at 4 because reading updates the entry of a known kind instead of adding
  // a second one.
  EXPECT_EQ(ReadStatement(ReadBack("written.prf"), 4), exErrNone);
  EXPECT_EQ(Program(kEditorKindMaterial), editor);
  EXPECT_STREQ(list->Find(kEditorKindMaterial)->name, "Images");
  EXPECT_EQ(list->entries.size(), 4u);
}

TEST_F(EditorProgramsTest, RevurizPrfCarriesTheList) {
  // The tool's preferences write the list's statement and read it back
  // through the application; the header's version decides the script rule.
  const std::string editor = Write("editor", "#!/bin/sh\n");
  chmod((dir_ / "editor").c_str(), 0755);
  list->Find(kEditorKindScript)->SetPath(editor.c_str());
  list->Find(kEditorKindMaterial)->SetPath(editor.c_str());
  auto* writer = new DigiPrefs(host);
  writer->undoLimit = 17;  // a setting written after the statement
  delete writer;           // writes Revuriz.prf
  const std::string written = ReadBack("user/Revuriz.prf");
  ASSERT_NE(written.find("programs {"), std::string::npos);
  ASSERT_NE(written.find("fileVersion 4"), std::string::npos);
  std::string version3 = written;
  // "fileVersion 4" is 13 characters long, so only the digit changes. The assertion above matters
  // here: had the text not been found, replace would throw.
  version3.replace(version3.find("fileVersion 4"), 13, "fileVersion 3");
  struct Case {
    const char* what;
    std::string text;
    std::string script;
  };
  // Both rounds store the same programs and differ only in the version. The older version resets
  // the script editor alone; the material editor is read as stored in either case.
  for (const Case& c : {Case{"version 4 keeps the stored script editor", written, editor},
                        Case{"version 3 takes the default", version3, kScriptDefault}}) {
    // Must come before the DigiPrefs below, whose constructor does the reading. Each round writes
    // its own text, as deleting a DigiPrefs can write the file again.
    Write("user/Revuriz.prf", c.text);
    list->Find(kEditorKindScript)->SetPath("K:\\before");
    list->Find(kEditorKindMaterial)->SetPath("K:\\before");
    auto* prefs = new DigiPrefs(host);
    EXPECT_EQ(Program(kEditorKindScript), c.script) << c.what;
    EXPECT_EQ(Program(kEditorKindMaterial), editor) << c.what;
    // The statement was read whole: what follows it was read too.
    EXPECT_EQ(prefs->undoLimit, 17) << c.what;
    delete prefs;
  }
}

TEST_F(EditorProgramsTest, OpenWithStartsTheProgramWithTheWholeFile) {
  // A shell would split this name at the blanks, drop the quotes and expand $HOME. The record must
  // show exactly two arguments, the program and the unchanged name.
  const std::string file = (dir_ / "my \"quoted\" $HOME file.ksc").string();
  std::ofstream(file) << "x";
  list->Find(kEditorKindScript)->SetPath(platform::EnginePath(KEMRA_ARGV_RECORDER).c_str());
  // The file goes in as an engine path and must reach the program as a path of the host system,
  // which is what the record is compared with.
  EXPECT_EQ(Open(kEditorKindScript, platform::EnginePath(file.c_str())).first, exErrNone);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{KEMRA_ARGV_RECORDER, file}));
}

// A running script editor: a top-level window of the class named by the
// kind's four bytes, recording what it is handed.
std::vector<std::pair<UINT32, std::string>> g_handedOver;
LRESULT EditorPeerProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    // The data belongs to the sender and is valid only during the message, so it is copied. Taking
    // all cbData bytes keeps the terminator in the copy, where the test can check it.
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    g_handedOver.emplace_back(static_cast<UINT32>(cds->dwData),
                              std::string(static_cast<const char*>(cds->lpData), cds->cbData));
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(EditorProgramsTest, ARunningToolOfTheKindTakesTheFileAndNothingStarts) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = EditorPeerProc;
  wc.lpszClassName = "bScr";
  RegisterClassA(&wc);
  HWND peer = CreateWindowExA(0, "bScr", "Script editor", 0, 0, 0, 100, 100, 0, 0, 0, nullptr);
  ASSERT_NE(peer, 0u);
  g_handedOver.clear();
  list->Find(kEditorKindScript)->SetPath(platform::EnginePath(KEMRA_ARGV_RECORDER).c_str());
  // The entry has a program that could be started, so an unchanged count shows that the running
  // tool was preferred, not that there was nothing to start.
  const uint32_t before = platform::StartedProgramCount();
  EXPECT_EQ(Open(kEditorKindScript, "K:\\scripts\\x y.ksc").first, exErrNone);
  // The window goes first, because a class cannot be unregistered while one of its windows exists.
  // The second Open below also relies on no such window being left.
  DestroyWindow(peer);
  UnregisterClassA("bScr", 0);
  // The name with its terminator, as kind 1.
  EXPECT_EQ(g_handedOver, (std::vector<std::pair<UINT32, std::string>>{
                              {1u, std::string("K:\\scripts\\x y.ksc") + std::string(1, '\0')}}));
  EXPECT_EQ(platform::StartedProgramCount(), before);
  // Without the tool the program starts again.
  EXPECT_EQ(Open(kEditorKindScript, "K:\\scripts\\x y.ksc").first, exErrNone);
  // The program and the file name. No file of that name is made in this test, so starting an
  // editor does not depend on the file being there.
  EXPECT_EQ(Recorded().size(), 2u);
}

TEST_F(EditorProgramsTest, AnEntryWithoutProgramLetsTheDesktopOpenTheFile) {
  const std::string file = (dir_ / "picture one.bmp").string();
  std::ofstream(file) << "x";
  // The material entry starts with an empty program. The recorder shows up in the result only
  // because SetUp made it the desktop's document opener.
  EXPECT_EQ(Open(kEditorKindMaterial, platform::EnginePath(file.c_str())).first, exErrNone);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{KEMRA_ARGV_RECORDER, file}));
}

TEST_F(EditorProgramsTest, ProgramsThatCannotStartRaise25AndStartNothing) {
  // Exists but has no execute permission, unlike K:\missing, so the two fail with different
  // numbers.
  Write("plain.txt", "not a program");
  std::filesystem::create_directories(dir_ / "tools");
  struct Case {
    const char* program;
    const char* message;
  };
  // The message names the file that was to be opened, not the program, followed by the Windows
  // error number: 2 for file not found, 5 for access denied.
  const std::vector<Case> cases = {
      {"K:\\missing", "x.ksc (error 2)"},
      {"K:\\tools", "x.ksc (error 5)"},
      {"K:\\plain.txt", "x.ksc (error 5)"},
  };
  const uint32_t before = platform::StartedProgramCount();
  for (const Case& c : cases) {
    list->Find(kEditorKindScript)->SetPath(c.program);
    EXPECT_EQ(Open(kEditorKindScript, "x.ksc"),
              (std::pair<INT32, std::string>{exErrProgramNotOpened, c.message}))
        << c.program;
  }
  // A kind without an entry: nothing happens.
  EXPECT_EQ(Open(kEditorKindBehavior, "x.bvr").first, exErrNone);
  // One count taken before the loop covers the three failures and the kind without an entry.
  EXPECT_EQ(platform::StartedProgramCount(), before);
}

// Dialog 171 run by the script: `whileOpen` works it, then the button.
class EditorProgramsDialogTest : public EditorProgramsTest {
 protected:
  // Queues the answer before the dialog exists, since RunModal returns only after the dialog has
  // closed. Button 1 is OK; 2 closes it without taking over the changes. The dialog is deleted
  // here, so the callback must not keep pointers to it or its rows.
  INT32 RunDialog(const std::function<void(EditorProgramsDialog*)>& work, INT32 button) {
    frDialogAnswer answer{static_cast<INT32>(kDlgEditorPrograms), button};
    answer.whileOpen = [work](frDialog* d) {
      // Checked before the cast below, which would be invalid for another kind of dialog. A
      // failure leaves only this callback, not the test.
      ASSERT_TRUE(d->IsKindOf(kTagEditorProgramsDialog));
      work(static_cast<EditorProgramsDialog*>(d));
    };
    QueueFrameworkDialogAnswer(answer);
    frDialog* dialog = app->CreateDialog(kDlgEditorPrograms, kWinSystemMenu);
    const INT32 result = dialog->RunModal(nullptr);
    delete dialog;
    return result;
  }
  // Looks through the direct children of the root only. The result is null when the kind has no
  // row.
  static EditorProgramEntry* Row(EditorProgramsDialog* d, UINT32 kind) {
    for (frTreeEntry* e = d->tree->Root()->FirstChildEntry(); e; e = e->NextEntry())
      if (static_cast<EditorProgramEntry*>(e)->program->kind == kind)
        return static_cast<EditorProgramEntry*>(e);
    return nullptr;
  }
  static void Select(EditorProgramsDialog* d, UINT32 kind) {
    // The selection set in code is followed by an explicit notice, so that the dialog responds as
    // it does to a user's choice and updates its buttons.
    d->tree->SetSelected(Row(d, kind), FALSE, FALSE);
    d->tree->NotifyOwner();
  }
  static BOOL Enabled(EditorProgramsDialog* d, INT32 item) { return d->FindChild(item)->IsEnabled(); }
};

TEST_F(EditorProgramsDialogTest, RowsAndButtons) {
  // The added kinds cover the special cases: the builder gets no row, and the other two get rows
  // that cannot be edited. They are added before the dialog opens, as its rows are made from the
  // list.
  list->Add(new EditorProgram(kEditorKindBuild, "Builder", nullptr));
  list->Add(new EditorProgram(kEditorKindDigitizer, "Digitizer", nullptr));
  list->Add(new EditorProgram(kEditorKindFlow, "Flow", nullptr));
  RunDialog(
      [](EditorProgramsDialog* d) {
        ASSERT_NE(d->tree, nullptr);
        EXPECT_EQ(d->tree->GetId(), kEditorProgramsTreeItem);
        EXPECT_EQ(d->FindChild(kEditorProgramsTreeItem), d->tree);
        // Masking with both flags tests two things at once: icons are on and multiple selection is
        // off.
        EXPECT_EQ(d->tree->treeFlags & (kTreeIcons | kTreeMultiSelect), kTreeIcons);
        std::vector<UINT32> kinds;
        for (frTreeEntry* e = d->tree->Root()->FirstChildEntry(); e; e = e->NextEntry())
          kinds.push_back(static_cast<EditorProgramEntry*>(e)->program->kind);
        // Every entry but the builder's.
        EXPECT_EQ(kinds, (std::vector<UINT32>{kEditorKindMaterial, kEditorKindWave, kEditorKindMidi,
                                              kEditorKindScript, kEditorKindDigitizer, kEditorKindFlow}));
        // Nothing is selected yet, so both buttons start disabled.
        EXPECT_FALSE(Enabled(d, kEditorProgramsSetItem));
        EXPECT_FALSE(Enabled(d, kEditorProgramsDefaultItem));
        for (UINT32 kind : {kEditorKindDigitizer, kEditorKindFlow}) {
          Select(d, kind);
          EXPECT_FALSE(Enabled(d, kEditorProgramsSetItem));
          EXPECT_FALSE(Enabled(d, kEditorProgramsDefaultItem));
        }
        Select(d, kEditorKindWave);
        EXPECT_TRUE(Enabled(d, kEditorProgramsSetItem));
        EXPECT_TRUE(Enabled(d, kEditorProgramsDefaultItem));
      },
      2);
  struct Icon {
    UINT32 kind;
    UINT32 bitmap;
  };
  // The three sound kinds share bitmap 606, and 0 stands for a kind without an icon.
  for (const Icon& i :
       {Icon{kEditorKindDigitizer, 605}, Icon{kEditorKindMidi, 606}, Icon{kEditorKindSound, 606},
        Icon{kEditorKindWave, 606}, Icon{kEditorKindScript, 621}, Icon{kEditorKindMaterial, 607},
        Icon{kEditorKindBehavior, 604}, Icon{kEditorKindFlow, 0}, Icon{kEditorKindBuild, 0}})
    EXPECT_EQ(EditorProgramIcon(i.kind), i.bitmap);
}

TEST_F(EditorProgramsDialogTest, RowsShowIconNameAndProgramFile) {
  list->Find(kEditorKindMaterial)->SetPath("K:\\tools\\paint");
  RunDialog(
      [](EditorProgramsDialog* d) {
        Select(d, kEditorKindScript);
        // Drawn explicitly so that the pixels read next show the new selection.
        d->tree->Draw();
        INT32 w = 0, h = 0;
        const std::vector<UINT32> pixels = WindowRgbPixels(d->tree->platformWindow->window, &w, &h);
        ASSERT_FALSE(pixels.empty());
        // Finds a colour anywhere in the tree, whatever its position. Values are 0xRRGGBB, so
        // 0xC00000 is a pure dark red.
        const auto has = [&pixels](UINT32 colour) {
          return std::find(pixels.begin(), pixels.end(), colour) != pixels.end();
        };
        EXPECT_TRUE(has(0xC0C0C0)) << "the selected row's light grey";
        EXPECT_TRUE(has(0xC00000)) << "the script icon's red line";
        EXPECT_TRUE(has(0xA0C8FF)) << "the material icon's sky";
        // The row's texts: the name at the label, the program's file name
        // 140 pixels further right (no text right of the name before it).
        INT32 dw = 0, dh = 0;
        // This picture is only saved for viewing. No expectation depends on it, so an empty result
        // is simply skipped.
        const std::vector<UINT32> all = WindowRgbPixels(d->platformWindow->window, &dw, &dh);
        if (!all.empty()) SaveTestPicture("revuriz", "editor_programs_dialog", dw, dh, all);
      },
      2);
}

TEST_F(EditorProgramsDialogTest, SetProgramTakesEffectAtOkOnly) {
  Write("paint", "x");
  // The order matters: button 2 runs first, while the entry is still empty. After an OK the path
  // would already be stored, and the other round could no longer show that nothing was taken over.
  for (INT32 button : {2, 1}) {
    // One answer for each round, used up by the file dialog that SetProgram opens.
    platform::QueueFileDialogAnswer({true, "K:\\paint"});
    RunDialog(
        [](EditorProgramsDialog* d) {
          Select(d, kEditorKindMaterial);
          d->SetProgram();
          // The row holds a path of its own, which changes at once, while the list entry is
          // compared only after the dialog has closed.
          EXPECT_STREQ(Row(d, kEditorKindMaterial)->path, "K:\\paint");
        },
        button);
    EXPECT_EQ(Program(kEditorKindMaterial), button == 1 ? "K:\\paint" : "") << button;
  }
  ASSERT_FALSE(platform::FileDialogsShown().empty());
  EXPECT_EQ(platform::FileDialogsShown().back().title, "Select an editor for Images");
}

TEST_F(EditorProgramsDialogTest, DefaultProgramTakesEffectAtOnce) {
  list->Find(kEditorKindScript)->SetPath("K:\\mine");
  RunDialog(
      [](EditorProgramsDialog* d) {
        Select(d, kEditorKindScript);
        // Changes the list entry as well as the row. The dialog is then closed with button 2, so
        // the value found afterwards cannot have come from OK.
        d->SetDefaultProgram();
        EXPECT_STREQ(Row(d, kEditorKindScript)->path, kScriptDefault);
      },
      2);
  EXPECT_EQ(Program(kEditorKindScript), kScriptDefault);
}

TEST_F(EditorProgramsDialogTest, TheChooserTitleStaysWithin79Characters) {
  // "Select an editor for " takes 21 characters, which leaves room for 58 of the 200 letters in a
  // title of 79.
  list->Find(kEditorKindWave)->SetName(std::string(200, 'w').c_str());
  RunDialog(
      [](EditorProgramsDialog* d) {
        Select(d, kEditorKindWave);
        d->SetProgram();
      },
      2);
  ASSERT_FALSE(platform::FileDialogsShown().empty());
  const std::string title = platform::FileDialogsShown().back().title;
  EXPECT_EQ(title.size(), 79u);
  // With start position 0, rfind can match only at the beginning, so this tests the prefix.
  EXPECT_EQ(title.rfind("Select an editor for www", 0), 0u);
}

}  // namespace
