// The Compile command (F7) and the error list's navigation (F4, Shift+F4,
// a double click): a script compiled through the toolset lists the
// messages the compiler prints, and the list walks to the lines they name,
// wrapping once, even after the text was edited.
#include "editor/Compile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "builder/blDoc.h"
#include "core/kernel/exSys.h"
#include "core/kernel/piCom.h"
#include "editor/SrceditView.h"
#include "platform/mfc/MDIFrameWnd.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Input.h"
#include "platform/win/ListView.h"
#include "platform/win/WindowTree.h"
#include "tests/editor/EditorProgram.h"

namespace {

// The F7 key (the window system's virtual key 0x76).
constexpr int32_t kKeyF7 = 0x76;

// The host's name of a path in drive form.
std::string Host(const std::string& path) {
  std::string host;
  return platform::HostPath(path.c_str(), &host) ? host : path;
}

// A warning on line 3 and errors on lines 7 and 11.
constexpr const char* kTwoErrors =
    "class Two : Object {\n"
    "  int32 Get() {\n"
    "    return;\n"
    "  }\n"
    "  void Put() {\n"
    "    int32 a;\n"
    "    a = nothing;\n"
    "  }\n"
    "  void Other() {\n"
    "    int32 b;\n"
    "    b = missing;\n"
    "  }\n"
    "}\n";

// What kscc prints for the file (a path in drive form), one message a line.
std::vector<std::string> KsccMessages(const std::string& path) {
  const std::string program = KEMRA_KSCC_PROGRAM;
  std::vector<std::string> lines;
  FILE* out = popen(("'" + program + "' '" + Host(path) + "'").c_str(), "r");
  if (!out) return lines;
  char line[1024];
  while (std::fgets(line, sizeof line, out)) {
    std::string text = line;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    lines.push_back(text);
  }
  pclose(out);
  return lines;
}

class EditorCompile : public EditorProgram {
 protected:
  CSrceditView* ActiveView() const {
    CMDIChildWnd* child = Frame() ? Frame()->MDIGetActive() : nullptr;
    return child ? dynamic_cast<CSrceditView*>(child->GetActiveView()) : nullptr;
  }
  CSrceditDoc* ActiveDoc() const { return ActiveView() ? ActiveView()->GetDocument() : nullptr; }
  void Command(UINT id) {
    Frame()->SendMessage(WM_COMMAND, id);
    Pump();
  }
  // A key through the frame's accelerators, as the user presses it.
  void Press(int32_t key, bool shift = false) {
    const auto press = [this](int32_t k, bool down) {
      platform::InjectKey(k, down);
      Pump();
    };
    if (shift) press(VK_SHIFT, true);
    press(key, true);
    press(key, false);
    if (shift) press(VK_SHIFT, false);
  }
  int32_t CaretLine() const { return ActiveView() ? ActiveView()->GetCaret().line : -1; }
  std::string LineText(int32_t line) const {
    return ActiveDoc() ? std::string(ActiveDoc()->GetLineText(line)) : std::string();
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(Host(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(EditorCompile, F7ListsWhatKsccPrintsAndF4WalksThemEvenAfterAnEdit) {
  const std::string path = MakeFile("Two.ksc", kTwoErrors);
  ASSERT_TRUE(Start("\"" + path + "\""));
  ASSERT_NE(ActiveView(), nullptr);
  // An edit not saved: the compile saves it first, so the messages are
  // those of the text on the screen.
  ActiveView()->SetCaret({0, 0});
  ActiveView()->ReplaceSelection("// top\n");
  ASSERT_TRUE(ActiveDoc()->IsModified());
  Frame()->ErrorBar().AddMessage("an earlier line");
  Press(kKeyF7);
  EXPECT_FALSE(ActiveDoc()->IsModified());
  EXPECT_EQ(ReadFile(path).rfind("// top\n", 0), 0u);
  const std::vector<std::string> printed = KsccMessages(path);
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[0], "warning: " + path + "(4) return value expected, will return 0");
  EXPECT_EQ(Messages(), printed);

  // Warnings go to their line like errors; both ways wrap round the list.
  struct Step {
    int32_t key;
    bool shift;
    int32_t selected;
    int32_t line;  // zero-based
  };
  const Step kSteps[] = {{VK_F4, false, 0, 3}, {VK_F4, false, 1, 7}, {VK_F4, false, 2, 11},
                         {VK_F4, false, 0, 3}, {VK_F4, true, 2, 11}, {VK_F4, true, 1, 7}};
  for (const Step& s : kSteps) {
    Press(s.key, s.shift);
    EXPECT_EQ(Frame()->ErrorBar().GetSelectedMessage(), s.selected) << s.selected;
    EXPECT_EQ(CaretLine(), s.line) << s.selected;
    EXPECT_EQ(ActiveView()->GetErrorLine(), s.line) << s.selected;
  }
  // Lines typed above the line-12 error: F4 goes to the text that was line
  // 12 when the file was saved.
  EXPECT_EQ(LineText(11), "    b = missing;");
  ActiveView()->SetCaret({0, 0});
  ActiveView()->ReplaceSelection("// one\n// two\n// three\n");
  Press(VK_F4);
  EXPECT_EQ(Frame()->ErrorBar().GetSelectedMessage(), 2);
  EXPECT_EQ(CaretLine(), 14);
  EXPECT_EQ(LineText(14), "    b = missing;");

  // After the fix F7 lists nothing, and kscc prints nothing.
  ActiveDoc()->OnCloseDocument();
  Pump();
  const std::string fixed =
      MakeFile("Two.ksc", "class Two : Object {\n  int32 Get() {\n    return 1;\n  }\n}\n");
  ASSERT_EQ(app->OpenDocumentFile(fixed.c_str()) != nullptr, true);
  Pump();
  Press(kKeyF7);
  // The compiler's one line for a clean compile, and no message to go to.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Two.ksc ok"});
  EXPECT_EQ(Messages(), KsccMessages(fixed));
  Press(VK_F4);
  EXPECT_EQ(ActiveView()->GetErrorLine(), -1);
}

// The list's navigation over lines written by hand: which lines go where.
TEST_F(EditorCompile, MessagesGoToTheLinesTheyNameAndTheRestAreSkipped) {
  const std::string a = MakeFile("a.ksc", "one\ntwo\nthree\n");
  MakeFile("b(1).ksc", "one\ntwo\n");
  const std::string paren = platform::EnginePath((Folder() / "b(1).ksc").c_str());
  ASSERT_EQ(mkfifo((Folder() / "pipe.ksc").c_str(), 0600), 0);
  const std::string fifo = platform::EnginePath((Folder() / "pipe.ksc").c_str());
  std::filesystem::create_directories(Folder() / "dir.ksc");
  const std::string folder = platform::EnginePath((Folder() / "dir.ksc").c_str());
  ASSERT_TRUE(Start());

  struct Case {
    const char* what;
    std::string text;
    bool moves;
    int32_t line;  // zero-based, when it moves
  };
  const Case kCases[] = {
      {"an error opens its file", "error: " + a + "(2) bad", true, 1},
      {"a warning", "warning: " + a + "(3) odd", true, 2},
      {"line 0 goes to the first line", "error: " + a + "(0) bad", true, 0},
      {"a line past the end", "error: " + a + "(9) bad", false, 0},
      {"the prefix's letter case", "Error: " + a + "(2) bad", false, 0},
      {"no space after the colon still cuts one character", "error:_" + a + "(2) bad", true, 1},
      {"a name with \"(\" is cut there", "error: " + paren + "(2) bad", false, 0},
      {"no number", "error: " + a + "(x) bad", false, 0},
      {"\")\" before \"(\"", "error: " + a + ")(2 bad", false, 0},
      {"a FIFO is not opened", "error: " + fifo + "(1) bad", false, 0},
      {"a folder is not opened", "error: " + folder + "(1) bad", false, 0},
      {"a missing file", "error: " + a + "x(1) bad", false, 0},
      {"a name longer than a path", "error: " + std::string(300, 'n') + ".ksc(1) bad", false, 0},
      {"an empty name", "error: (1) bad", false, 0},
      {"plain text", "plain", false, 0},
  };
  for (const Case& c : kCases) {
    if (ActiveView()) ActiveView()->SetCaret({0, 0});
    EXPECT_EQ(GoToError(app.get(), c.text.c_str()), c.moves) << c.what;
    if (c.moves) {
      EXPECT_EQ(ActivePath(), a) << c.what;
      EXPECT_EQ(CaretLine(), c.line) << c.what;
    }
  }
  EXPECT_EQ(Documents(), std::vector<std::string>{a}) << "nothing else was opened";
  EXPECT_TRUE(platform::MessageBoxesShown().empty());

  // One usable message among others: selected, F4 and Shift+F4 stay on it;
  // an empty list does nothing.
  CErrorBar& bar = Frame()->ErrorBar();
  for (const std::string& line :
       {std::string("plain"), "error: " + a + "(3) only", "error: " + paren + "(1) x"})
    bar.AddMessage(line.c_str());
  for (bool shift : {false, true, false}) {
    Press(VK_F4, shift);
    EXPECT_EQ(bar.GetSelectedMessage(), 1) << shift;
    EXPECT_EQ(CaretLine(), 2) << shift;
  }
  bar.ClearMessages();
  Press(VK_F4);
  EXPECT_EQ(bar.GetSelectedMessage(), -1);

  // A double click on an item goes to its line.
  bar.AddMessage(("warning: " + a + "(2) odd").c_str());
  NMITEMACTIVATE click{};
  click.hdr = {bar.GetList(), kErrorListId, static_cast<UINT>(NM_DBLCLK)};
  click.iItem = 0;
  ActiveView()->SetCaret({0, 0});
  bar.SendMessage(WM_NOTIFY, kErrorListId, reinterpret_cast<LPARAM>(&click));
  Pump();
  EXPECT_EQ(CaretLine(), 1);
}

// The hand-over of an error file moves to its first usable message.
TEST_F(EditorCompile, AnErrorFileHandedOverMovesToItsFirstUsableMessage) {
  const std::string a = MakeFile("a.ksc", "one\ntwo\nthree\n");
  const std::string err =
      MakeFile("build.err", "Building...\r\nerror: none.ksc(1) x\r\nerror: " + a + "(3) bad\r\n");
  ASSERT_TRUE(Start());
  COPYDATASTRUCT data{1, static_cast<uint32_t>(err.size() + 1), const_cast<char*>(err.c_str())};
  EXPECT_EQ(Frame()->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);
  Pump();
  EXPECT_EQ(Frame()->ErrorBar().GetSelectedMessage(), 2);
  EXPECT_EQ(ActivePath(), a);
  EXPECT_EQ(CaretLine(), 2);
}

// A fault the toolset raises while compiling: the compile ends there and
// the messages received so far stay listed.
blDoc* RaisingNewProject(BuilderHost* self) {
  self->Ops()->SendMessage(self, "error: first.ksc(1) received\n");
  exTHROW(exErrOutOfMemory);
  return nullptr;
}

TEST_F(EditorCompile, CompileCasesAroundTheToolset) {
  const std::string path = MakeFile("Two.ksc", kTwoErrors);
  ASSERT_TRUE(Start("\"" + path + "\""));
  BuilderHost* toolset = app->toolset;
  ASSERT_NE(toolset, nullptr);

  // An engine error mid-compile.
  const BuilderHostMethods* saved = toolset->Ops();
  BuilderHostMethods raising = *saved;
  raising.NewProject = RaisingNewProject;
  toolset->vtbl = MakeStaticTable(raising);
  Press(kKeyF7);
  toolset->vtbl = saved;
  EXPECT_EQ(Messages(), std::vector<std::string>{"error: first.ksc(1) received"});
  EXPECT_EQ(exGetErrorCode(), exErrNone) << "no frame is left behind";
  Press(kKeyF7);
  EXPECT_EQ(Messages().size(), 3u) << "the next compile runs whole";

  // No toolset: nothing, not even the save.
  ActiveView()->ReplaceSelection("// x\n");
  app->toolset = nullptr;
  Press(kKeyF7);
  app->toolset = toolset;
  EXPECT_TRUE(ActiveDoc()->IsModified());
  EXPECT_EQ(Messages().size(), 3u);
  EXPECT_EQ(ReadFile(path), kTwoErrors);

  // A document never saved goes through Save As first; cancelled, nothing
  // is compiled.
  Command(ID_FILE_NEW);
  ASSERT_NE(ActiveView(), nullptr);
  ASSERT_TRUE(ActiveDoc()->GetPathName().empty());
  ActiveView()->ReplaceSelection("class New : Object {\n  int32 x\n}\n");
  platform::QueueFileDialogAnswer({false, ""});
  Press(kKeyF7);
  EXPECT_TRUE(ActiveDoc()->GetPathName().empty());
  EXPECT_EQ(Messages().size(), 3u);
  const std::string named = platform::EnginePath((Folder() / "New.ksc").c_str());
  platform::QueueFileDialogAnswer({true, named});
  Press(kKeyF7);
  EXPECT_EQ(ActiveDoc()->GetPathName(), named);
  EXPECT_EQ(ReadFile(named), "class New : Object {\r\n  int32 x\r\n}\r\n");
  EXPECT_EQ(Messages(), KsccMessages(named));
  EXPECT_EQ(Messages().size(), 1u);
}

}  // namespace
