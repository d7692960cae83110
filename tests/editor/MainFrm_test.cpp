// The main frame's hand-over (WM_COPYDATA kind 1, as the authoring tool
// sends it) and the error bar's list: paths opened, activated, refused or
// loaded into the list, and the list's lines as a file gives them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor/component/SourceViewMfc.h"
#include "platform/win/Desktop.h"
#include "tests/editor/EditorProgram.h"

namespace {

// Drives the editor inside the test process: one set of tests hands paths to the main frame as
// messages, the other calls the error bar directly. Each hand-over goes through Send, which
// delivers the block and then pumps, so the documents, the active path and the message count are
// read after queued work has run. Within a test the editor keeps its state from one step to the
// next, so later expectations build on earlier ones.
class EditorHandOver : public EditorProgram {
 protected:
  // Sends the text (with its terminator) as the kind; the frame's answer.
  LRESULT Send(uintptr_t kind, const std::string& text) {
    // The count is one more than the text's size, to take in the terminator, so an empty path
    // still sends one byte. The block only points into the caller's string, which is enough
    // because SendMessage returns after the frame has answered.
    COPYDATASTRUCT data{kind, static_cast<uint32_t>(text.size() + 1), const_cast<char*>(text.c_str())};
    const LRESULT answer = Frame()->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    Pump();
    return answer;
  }
};

TEST_F(EditorHandOver, PathsOpenOnceAndTheRestChangesNothing) {
  const std::string a = MakeFile("a.ksc", "int32 a;\r\n");
  const std::string b = MakeFile("b.txt", "b\n");
  const std::string err = MakeFile("build.err", "error: a.ksc(1) x\r\nwarning: a.ksc(2) y\r\n");
  const std::string folder = platform::EnginePath((Folder() / "sub").c_str());
  std::filesystem::create_directories(Folder() / "sub");
  const std::string fifo = platform::EnginePath((Folder() / "pipe.ksc").c_str());
  // The FIFO is made under its host path, while the frame is sent the engine's form of the same
  // path.
  ASSERT_EQ(mkfifo((Folder() / "pipe.ksc").c_str(), 0600), 0);
  ASSERT_TRUE(Start());

  struct Case {
    const char* what;
    uintptr_t kind;
    std::string text;
    LRESULT answer;
    std::vector<std::string> documents;  // afterwards, in the order opened
    std::string active;
    size_t messages;
  };
  // The rows depend on their order: the error file's two lines stay in the list, so each row after
  // it expects 2 messages although it adds none.
  const Case kCases[] = {
      {"a path opens", 1, a, 1, {a}, a, 0},
      {"another opens beside it", 1, b, 1, {a, b}, b, 0},
      {"the first again is activated, not opened twice", 1, a, 1, {a, b}, a, 0},
      {"kind 2 is not acted on", 2, b, 0, {a, b}, a, 0},
      {"an error file goes to the list", 1, err, 1, {a, b}, a, 2},
      {"a missing file", 1, platform::EnginePath((Folder() / "none.ksc").c_str()), 0, {a, b}, a, 2},
      {"a folder", 1, folder, 0, {a, b}, a, 2},
      {"a FIFO is not opened", 1, fifo, 0, {a, b}, a, 2},
      {"an empty path", 1, "", 0, {a, b}, a, 2},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Send(c.kind, c.text), c.answer) << c.what;
    EXPECT_EQ(Documents(), c.documents) << c.what;
    EXPECT_EQ(ActivePath(), c.active) << c.what;
    EXPECT_EQ(static_cast<size_t>(Frame()->ErrorBar().GetMessageCount()), c.messages) << c.what;
  }
  EXPECT_TRUE(platform::MessageBoxesShown().empty()) << "a refused path shows no box";
  // The path's text ends at its terminator, whatever follows it.
  const std::string padded = std::string(a) + '\0' + "junk";
  // Here the size has no extra one: the only terminator handed over is the one before "junk", so
  // reading up to the count would give a wrong path.
  COPYDATASTRUCT data{1, static_cast<uint32_t>(padded.size()), const_cast<char*>(padded.data())};
  EXPECT_EQ(Frame()->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);
  EXPECT_EQ(Documents(), (std::vector<std::string>{a, b}));
}

using ErrorBarList = EditorProgram;

TEST_F(ErrorBarList, MessagesAreAddedTrimmedAndLoadedFromFiles) {
  ASSERT_TRUE(Start());
  CErrorBar& bar = Frame()->ErrorBar();
  bar.AddMessage("error: a.ksc(3) missing ;\n");
  bar.AddMessage("warning: b.ksc(1) unused \t \r\n");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"error: a.ksc(3) missing ;", "warning: b.ksc(1) unused"}));
  bar.SelectMessage(1);
  EXPECT_EQ(bar.GetSelectedMessage(), 1);
  bar.SelectMessage(0);
  EXPECT_EQ(bar.GetSelectedMessage(), 0);
  // Item 0 is selected at this point, so the -1 expected below shows that clearing also drops the
  // selection.
  bar.ClearMessages();
  EXPECT_EQ(bar.GetMessageCount(), 0);
  EXPECT_EQ(bar.GetSelectedMessage(), -1);

  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"CR LF lines", "error: a(1) x\r\nplain\r\n", {"error: a(1) x", "plain"}},
      {"LF lines, the last unended", "one\ntwo", {"one", "two"}},
      {"an empty line kept", "one\n\ntwo\n", {"one", "", "two"}},
      {"an empty file", "", {}},
      {"a long line", std::string(10000, 'x') + "\n", {std::string(10000, 'x')}},
  };
  for (const Case& c : kCases) {
    // The extra message proves that loading replaces the list: were it kept, "before" would
    // precede the file's lines.
    bar.AddMessage("before");
    bar.LoadMessages(MakeFile("list.err", c.bytes).c_str());
    EXPECT_EQ(Messages(), c.lines) << c.what;
  }
  // A file that cannot be read leaves the list empty, and a FIFO is not
  // waited on.
  ASSERT_EQ(mkfifo((Folder() / "pipe.err").c_str(), 0600), 0);
  for (const std::string& path : {platform::EnginePath((Folder() / "none.err").c_str()),
                                  platform::EnginePath((Folder() / "pipe.err").c_str())}) {
    // Refills the list, which the previous path left empty; without it the check could pass with
    // nothing cleared.
    bar.AddMessage("before");
    bar.LoadMessages(path.c_str());
    EXPECT_TRUE(Messages().empty()) << path;
  }
}

}  // namespace
