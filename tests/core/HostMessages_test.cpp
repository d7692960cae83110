// The message boxes, the log file, the resource functions and OutputPrintf
// of the authoring side, run in a fresh current folder under the fake clock.
// The program carries string 18 (its caption), string 19 and a "SYM2" blob
// (HostMessages_test.krc).
#include "core/kernel/HostMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/spInstance.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Library.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "support/FileTestHost.h"
#include "support/HostOutputRecorder.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"
#include "support/TestWinSvc.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTestCaption = "Kemra Test Caption";
constexpr uint32_t kClock = 1234;
// The type code whose bytes, low byte first, spell "SYM2".
constexpr UINT32 kSym2Code = 'S' | ('Y' << 8) | ('M' << 16) | (UINT32('2') << 24);

class HostMessages : public testing::Test {
 protected:
  void SetUp() override {
    oldFolder_ = fs::current_path();
    folder_ = NewTempFolder("hostmsg-");
    fs::current_path(folder_);
    platform::SetFakeClock(kClock);
    platform::ClearMessageBoxes();
  }
  void TearDown() override {
    app_.reset();
    CloseLogFile();
    SetOutputLogging(FALSE);
    if (host_) host_->vtbl->Release(host_);
    platform::ClearMessageBoxes();
    platform::ClearFakeClock();
    fs::current_path(oldFolder_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // A running application; interactive ones get a host whose window-system
  // service has a main frame.
  void StartApp(BOOL batchMode) {
    if (!batchMode) {
      host_ = spInstance::Create();
      ASSERT_TRUE(host_->Init());
      void* windows = nullptr;
      ASSERT_EQ(CreateTestWinSvc(host_, &windows), 0);
      host_->SetService(spSvcOSWIN, windows);
    }
    app_ = std::make_unique<TestAuthoringApp>(host_, batchMode);
  }

  // The log's bytes once it is closed; "<none>" when there is no log.
  static std::string ClosedLog() {
    CloseLogFile();
    if (!fs::exists("kemra.log")) return "<none>";
    std::ifstream in("kemra.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path oldFolder_;
  fs::path folder_;
  spInstance* host_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
};

TEST_F(HostMessages, BatchModeLogsTextsUnchangedAndShowsNoBox) {
  StartApp(TRUE);
  LogF("%s", "100% done %s");
  EXPECT_EQ(ShowMessageF("Saved %d of %s", 3, "50%"), 0);
  EXPECT_EQ(AskMessageF("Replace %s?", "a%sb"), FALSE);
  EXPECT_EQ(ShowMessageRes(19), 0);
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  EXPECT_EQ(ClosedLog(),
            "    1234: 100% done %s"
            "    1234: Saved 3 of 50%"
            "    1234: Replace a%sb?"
            "    1234: Saved 100% of %s");
  EXPECT_EQ(CloseLogFile(), 0);  // none open any more
}

TEST_F(HostMessages, InteractiveBoxesHaveTheCaptionAndTheMainWindow) {
  StartApp(FALSE);
  const HWND frame = app_->GetMainWindow();
  ASSERT_NE(frame, 0u);

  EXPECT_EQ(ShowMessageF("Saved %d", 3), IDOK);
  struct {
    int32_t answer;
    BOOL expected;
  } const asks[] = {
      // box answer   AskMessageF
      {IDOK, TRUE},
      {IDCANCEL, FALSE},
  };
  for (const auto& ask : asks) {
    platform::QueueMessageBoxAnswer(ask.answer);
    EXPECT_EQ(AskMessageF("Replace %s?", "x"), ask.expected) << ask.answer;
  }
  platform::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(ShowMessageRes(19), IDCANCEL);
  EXPECT_EQ(ShowMessageRes(999), 0);  // no such string: no box

  const auto& boxes = platform::MessageBoxesShown();
  ASSERT_EQ(boxes.size(), 4u);
  const struct {
    const char* text;
    uint32_t flags;
  } expected[] = {
      {"Saved 3", MB_OK},
      {"Replace x?", MB_OKCANCEL},
      {"Replace x?", MB_OKCANCEL},
      {"Saved 100% of %s", MB_OK},
  };
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, expected[i].text) << i;
    EXPECT_EQ(boxes[i].flags, expected[i].flags) << i;
    EXPECT_EQ(boxes[i].caption, kTestCaption) << i;
    EXPECT_EQ(boxes[i].owner, frame) << i;
  }
  EXPECT_EQ(ClosedLog(), "<none>");
}

TEST_F(HostMessages, WithoutAnApplicationNothingIsShown) {
  CHAR caption[kMessageCaptionBytes];
  EXPECT_EQ(GetMessageCaption(caption), FALSE);
  EXPECT_STREQ(caption, "Kemra");
  EXPECT_EQ(ShowMessageF("Saved %d", 3), 0);
  EXPECT_EQ(AskMessageF("Replace?"), FALSE);
  EXPECT_EQ(ShowMessageRes(19), 0);
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  EXPECT_EQ(ClosedLog(), "<none>");

  StartApp(TRUE);
  EXPECT_EQ(GetMessageCaption(caption), TRUE);
  EXPECT_STREQ(caption, kTestCaption);
}

TEST_F(HostMessages, TheLogAppendsOrRewritesAndIsSkippedWhenItCannotOpen) {
  { std::ofstream("kemra.log") << "old\n"; }
  OpenLogFile(TRUE);
  LogF("one %d", 1);
  EXPECT_EQ(ClosedLog(), "old\n    1234: one 1");

  OpenLogFile(FALSE);
  platform::AdvanceFakeClock(100000000);
  LogF("two");
  EXPECT_EQ(ClosedLog(), "100001234: two");  // more than eight digits are not cut

  LogF("three");  // opens by rewriting
  EXPECT_EQ(ClosedLog(), "100001234: three");

  fs::remove("kemra.log");
  fs::create_directory("kemra.log");  // a folder cannot be opened as the log
  LogF("lost");
  StartApp(TRUE);
  EXPECT_EQ(ShowMessageF("lost too"), 0);
  EXPECT_EQ(CloseLogFile(), 0);
  EXPECT_TRUE(fs::is_directory("kemra.log"));
}

TEST_F(HostMessages, LongTextsAreCutTo2047Characters) {
  const std::string longText(3000, 'x');
  const std::string cut(2047, 'x');
  LogF("%s", longText.c_str());
  EXPECT_EQ(ClosedLog(), "    1234: " + cut);

  StartApp(FALSE);
  HostOutputRecorder output;
  EXPECT_EQ(ShowMessageF("%s", longText.c_str()), IDOK);
  OutputPrintf(host_, "%s", longText.c_str());
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, cut);
  EXPECT_EQ(output.lines(), std::vector<std::string>{cut});
}

TEST_F(HostMessages, LoadResourceDataFindsTheTypeByItsBytesLowFirst) {
  TestHost host;
  UINT32 size = 99;
  HGLOBAL found = LoadResourceData(host.host(), 0, kSym2Code, 7, &size);
  ASSERT_NE(found, 0u);
  ASSERT_EQ(size, 14u);
  EXPECT_EQ(std::memcmp(LockResourceData(found), "KEMRA\0\x01\x02\xff blob", size), 0);
  UnlockResourceData(found);
  FreeResourceData(found);

  const struct {
    UINT32 code;
    UINT32 id;
  } missing[] = {
      // type code                                    id
      {('2' | ('M' << 8) | ('Y' << 16) | (UINT32('S') << 24)), 7},  // "2MYS"
      {kSym2Code, 8},
      {kSym2Code, 0x10007},
  };
  for (const auto& m : missing) {
    size = 99;
    EXPECT_EQ(LoadResourceData(nullptr, 0, m.code, m.id, &size), 0u) << m.id;
    EXPECT_EQ(size, 0u) << m.id;
  }
  EXPECT_EQ(LockResourceData(0), nullptr);
  FreeResourceData(0);
}

TEST_F(HostMessages, TheHostsModuleInstanceIsTheOneRead) {
  // A library carrying only string 10 as the host's module: no caption, no
  // string 19 and no blob there, though the program has all three.
  const std::string path = platform::EnginePath((fs::path(KEMRA_TEST_LIB_FOLDER) / "rtest.dll").c_str());
  const HMODULE library = LoadLibraryA(path.c_str());
  ASSERT_NE(library, 0u);
  StartApp(FALSE);
  host_->appInstance = ptr32<void>::FromWord(library);

  CHAR caption[kMessageCaptionBytes];
  EXPECT_EQ(GetMessageCaption(caption), FALSE);
  EXPECT_STREQ(caption, "Kemra");  // never an empty caption
  EXPECT_EQ(ShowMessageRes(19), 0);
  EXPECT_EQ(ShowMessageF("Saved"), IDOK);
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].caption, "Kemra");
  UINT32 size = 99;
  EXPECT_EQ(LoadResourceData(host_, 0, kSym2Code, 7, &size), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(LoadResourceData(nullptr, 0, kSym2Code, 7, &size), 0u);  // the program's own

  host_->appInstance = nullptr;
  EXPECT_EQ(FreeLibrary(library), 1);
}

// A message callback that records the texts given out and whether each was
// to stay quiet; it answers the text's length.
struct QuietRecord {
  std::vector<std::string> texts;
  std::vector<BOOL> quiet;
  static INT32 Callback(void* user, const CHAR* text) {
    auto* self = static_cast<QuietRecord*>(user);
    self->texts.emplace_back(text);
    self->quiet.push_back(IsNextMessageQuiet());
    return static_cast<INT32>(std::strlen(text));
  }
};

// The authoring host's message output is its message callback, whose answer
// OutputPrintf gives back; other hosts' texts reach only the log.
TEST_F(HostMessages, OutputPrintfLogsWhenOnAndReachesTheHostOutput) {
  // The program lies apart from the current folder, where the log is written.
  platform::SetModuleFileName(platform::EnginePath((folder_ / "bin" / "prog.exe").c_str()).c_str());
  BuilderHost* authoring = OpenBuilderHost(0);
  ASSERT_NE(authoring, nullptr);
  QuietRecord record;
  authoring->Ops()->SetMessageCallback(authoring, &QuietRecord::Callback, &record);
  TestHost plain;

  EXPECT_EQ(OutputPrintf(authoring, "%s ok\n", "a.tav"), 9);
  SetOutputLogging(TRUE);
  QuietNextMessage();
  OutputPrintf(authoring, "%d%% done\n", 50);
  OutputPrintf(authoring, "%s", "no end %s");
  EXPECT_EQ(OutputPrintf(nullptr, "only logged"), 0);
  EXPECT_EQ(OutputPrintf(plain.host(), "%s", "plain"), 0);

  EXPECT_EQ(record.texts, (std::vector<std::string>{"a.tav ok\n", "50% done\n", "no end %s"}));
  EXPECT_EQ(record.quiet, (std::vector<BOOL>{FALSE, TRUE, FALSE}));
  EXPECT_FALSE(IsNextMessageQuiet());
  EXPECT_EQ(ClosedLog(),
            "    1234: 50% done\n"
            "    1234: no end %s"
            "    1234: \n"
            "    1234: only logged"
            "    1234: \n"
            "    1234: plain"
            "    1234: \n");
  CloseBuilderHost(authoring);
  platform::SetModuleFileName(nullptr);
}

}  // namespace
