// The command line: the text into items, and what the service makes of it
// (settings to the tool link, paths opened, the batch switch), from the
// first start, a hand-over and dropped files. How the arguments become the
// text is the desktop programs' shared start (tests/mfc/StartOptions_test).
#include "revuriz/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/FileDrops.h"
#include "platform/win/GlobalMemory.h"
#include "tests/revuriz/RevurizFixture.h"
#include "tests/revuriz/ToolMessageLog.h"

namespace {

TEST(CommandLine, ItemsAndSwitches) {
  // The text is cut at the equals sign into name, NUL and value, and the space stays in the value.
  // That makes five characters, and settingLength counts a closing NUL as the sixth.
  const CommandLineItems setting = SplitCommandLine("a=b c");
  EXPECT_TRUE(setting.isSetting);
  // The explicit 5 is needed because a string built from the bare literal would stop at the inner
  // NUL.
  EXPECT_EQ(setting.setting, std::string("a\0b c", 5));
  EXPECT_EQ(setting.settingLength, 6u);
  EXPECT_TRUE(setting.paths.empty());

  // Spaces and tabs both separate items, quotes keep "two three" whole, and an unclosed quote runs
  // to the end of the line. A switch keeps its slash and goes to its own list, so "four" directly
  // follows "two three" among the paths.
  const CommandLineItems items = SplitCommandLine("  one \"two three\" /sw\tfour \"open");
  EXPECT_FALSE(items.isSetting);
  EXPECT_EQ(items.paths, (std::vector<std::string>{"one", "two three", "four", "open"}));
  EXPECT_EQ(items.switches, (std::vector<std::string>{"/sw"}));
  EXPECT_TRUE(SplitCommandLine("").paths.empty());
  EXPECT_TRUE(SplitCommandLine("\"\"").paths.empty());

  // A switch counts when it is the whole last item, in either letter case; a null line has none.
  EXPECT_TRUE(CommandLineHasSwitch("x.bld /batch", "batch"));
  EXPECT_TRUE(CommandLineHasSwitch("x.bld /BATCH", "batch"));
  EXPECT_FALSE(CommandLineHasSwitch("/batch x.bld", "batch"));
  EXPECT_FALSE(CommandLineHasSwitch("x.bld /batchy", "batch"));
  EXPECT_FALSE(CommandLineHasSwitch(nullptr, "batch"));
}

using CommandLineService = RevurizFixture;

// Hands the text over as a second start would (kind 1, the NUL counted).
LRESULT HandOver(HWND frame, const std::string& text, UINT32 count) {
  // The count is separate from the text so that a test can announce fewer bytes than the text
  // holds. SendMessageA returns after the frame has handled the message, so this local struct and
  // the caller's text outlive their use.
  COPYDATASTRUCT data{};
  data.dwData = 1;
  data.cbData = count;
  data.lpData = const_cast<char*>(text.data());
  return SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

TEST_F(CommandLineService, ASettingGoesToTheToolLinkAndOpensNothing) {
  RecordToolMessages(app->GetToolLink(), kToolKindSetting);
  EXPECT_EQ(HandOver(frame, "a=b", 4), 1);
  ASSERT_EQ(ToolMessageLog().size(), 1u);
  const RecordedToolMessage& m = ToolMessageLog()[0];
  EXPECT_EQ(m.kind, MakeTag("OCtx"));
  EXPECT_EQ(m.length, 4u);
  // Length 4 takes in the literal's own closing NUL: a, NUL, b, NUL.
  EXPECT_EQ(m.data, std::string("a\0b", 4));
  EXPECT_TRUE(EventsOf(frOPENDOCUMENT).empty());
}

TEST_F(CommandLineService, BatchOnlyAsTheLastItem) {
  struct Case {
    const char* line;
    BOOL batch;
    size_t opened;
  };
  // In the last row "batch" follows a backslash, not a slash, so it is part of a second path and
  // two documents open.
  const Case kCases[] = {
      {"x.bld /batch", TRUE, 1},
      {"/batch x.bld", FALSE, 1},
      {"x.bld Z:\\home\\u\\batch", FALSE, 2},
  };
  for (const Case& c : kCases) {
    // Without this the counts would add up from row to row.
    app->events.clear();
    HandOver(frame, c.line, static_cast<UINT32>(std::strlen(c.line) + 1));
    EXPECT_EQ(svc->Ops()->HasSwitch(svc, "batch"), c.batch) << c.line;
    const auto opened = EventsOf(frOPENDOCUMENT);
    ASSERT_EQ(opened.size(), c.opened) << c.line;
    EXPECT_EQ(opened[0].path, "x.bld");  // the file service keeps a bare name
  }
  // Reads the events the last row left behind, so the row with two paths must stay last in the
  // table.
  EXPECT_EQ(EventsOf(frOPENDOCUMENT)[1].path, "Z:\\home\\u\\batch");
}

// Mended: the copy is terminated whatever the sender sent; no data, no change.
TEST_F(CommandLineService, HandOverDataIsTerminatedAndEmptyDoesNothing) {
  const std::string unterminated = "abc.bldXYZ";
  // Seven bytes cover "abc.bld" and no NUL. XYZ lies right behind them in memory, so a read past
  // the count would show up in the path.
  EXPECT_EQ(HandOver(frame, unterminated, 7), 1);
  ASSERT_EQ(EventsOf(frOPENDOCUMENT).size(), 1u);
  EXPECT_NE(EventsOf(frOPENDOCUMENT)[0].path.find("abc.bld"), std::string::npos);
  EXPECT_EQ(EventsOf(frOPENDOCUMENT)[0].path.find("XYZ"), std::string::npos);
  // Comparing the pointer, not the text, shows that the empty hand-over leaves the stored buffer
  // itself in place.
  const CHAR* before = svc->commandLine;
  EXPECT_EQ(HandOver(frame, "", 0), 0);
  EXPECT_EQ(svc->commandLine.get(), before);
  EXPECT_EQ(EventsOf(frOPENDOCUMENT).size(), 1u);
}

TEST_F(CommandLineService, TheFirstStartsLineIsReadAtTheFirstLoop) {
  // For GMEM_FIXED memory the handle is the pointer itself. The line takes 20 of the 32 bytes with
  // its NUL.
  auto* line = static_cast<CHAR*>(GlobalLock(GlobalAlloc(GMEM_FIXED, 32)));
  std::strcpy(line, "one.bld \"two 2.bld\"");
  osWinSvcBind(svc, svc->moduleInstance, line);
  svc->commandLineDone = FALSE;
  // Binding the line opens nothing by itself; the documents come with the first Pump.
  EXPECT_TRUE(EventsOf(frOPENDOCUMENT).empty());
  EXPECT_EQ(Pump(), exErrNone);
  const auto opened = EventsOf(frOPENDOCUMENT);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[0].path.find("one.bld"), std::string::npos);
  EXPECT_NE(opened[1].path.find("two 2.bld"), std::string::npos);
  EXPECT_EQ(Pump(), exErrNone);
  EXPECT_EQ(EventsOf(frOPENDOCUMENT).size(), 2u);  // once only
}

TEST_F(CommandLineService, DroppedFilesOpenInOrder) {
  // The names are out of alphabetical order, so sorting them would fail the checks below.
  const HDROP drop = platform::MakeDropBlock({"/tmp/b.mdl", "/tmp/a.mdl", "/tmp/c.bvr"}, POINT{5, 5}, false);
  ASSERT_NE(drop, 0u);
  // The message is posted, so it waits in the queue until Pump runs.
  PostMessageA(frame, WM_DROPFILES, drop, 0);
  EXPECT_EQ(Pump(), exErrNone);
  const auto opened = EventsOf(frOPENDOCUMENT);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].path, "Z:\\tmp\\b.mdl");
  EXPECT_EQ(opened[1].path, "Z:\\tmp\\a.mdl");
  EXPECT_EQ(opened[2].path, "Z:\\tmp\\c.bvr");
}

}  // namespace
