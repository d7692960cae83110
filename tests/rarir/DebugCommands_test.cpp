// The document's debug commands over real debug threads playing the debug
// copy of the sample in the builder's preview page: Go with no breakpoints
// stops at the first line that runs, Step at the next line, Pause stops a
// running engine, Kill releases the engine for good and ends the thread,
// and the next Go starts a new one; with a breakpoint Go runs to it, Remove
// All takes every breakpoint away (disarmed in the stopped engine), and the
// saved document reads back. Also the enabling rules, the properties prompt
// and the file dialog that asks for a script's source.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ClickerLines.h"
#include "DebuggerWorld.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "rarir/RarirDialogs.h"
#include "rarir/ScriptText.h"

namespace debug_commands_test {

namespace fs = std::filesystem;

constexpr INT32 kCallNowLine = static_cast<INT32>(clicker::kCallNowLine);
constexpr INT32 kStoppedLine = static_cast<INT32>(clicker::kStoppedLine);

class DebugCommands : public DebuggerWorld {
 protected:
  // Which of the Debug menu's commands are enabled, in the order Go, Step,
  // Pause, Kill, Remove All.
  std::string Enabled() {
    std::string s;
    for (UINT32 id : {kCommandGo, kCommandStep, kCommandPause, kCommandKill, kCommandRemoveAll})
      s += doc_->IsCommandEnabled(id) ? '1' : '0';
    return s;
  }
};

TEST_F(DebugCommands, GoStepPauseKillAndGoAgain) {
  EXPECT_EQ(Enabled(), "00000") << "no page";
  doc_->SetPage(pageUrl_);
  EXPECT_EQ(Enabled(), "11000");
  EXPECT_TRUE(doc_->IsCommandEnabled(kCommandProperties));

  // Go with no breakpoints: a thread starts and the engine stops at the
  // first line that runs, in Clicker.ksc, which the session learnt of.
  doc_->OnDebugGo();
  EXPECT_NE(Thread(), nullptr);
  EXPECT_EQ(doc_->IsEditable(), 0);
  ASSERT_TRUE(NextStop()) << "no first stop";
  EXPECT_NE(DebugWindow(), 0u);
  EXPECT_EQ(doc_->GetBreakScript(), 0);
  EXPECT_EQ(doc_->GetShownScript(), 0);
  EXPECT_EQ(doc_->GetBreakLine(), kCallNowLine);
  EXPECT_EQ(doc_->IsEditable(), 1);
  EXPECT_EQ(hints_.back(), kHintBreak);
  session_.Lock();
  CHAR name[kScriptNameChars] = "";
  session_.GetScriptName(0, name, sizeof(name));
  EXPECT_NE(session_.GetScriptText(0), nullptr) << "the source was not loaded";
  session_.Unlock();
  EXPECT_STREQ(name, "Clicker.ksc");
  EXPECT_EQ(Enabled(), "11010");

  // Step: the next line, with no hint on the way and the break line kept
  // until the stop.
  const size_t hints = hints_.size();
  doc_->OnDebugStep();
  EXPECT_EQ(doc_->GetBreakLine(), kCallNowLine);
  EXPECT_EQ(hints_.size(), hints);
  ASSERT_TRUE(NextStop()) << "no stop after the step";
  EXPECT_GT(doc_->GetBreakLine(), 0);
  EXPECT_NE(doc_->GetBreakLine(), kCallNowLine);

  // Go: the engine runs (hint 3, no break line) and, with no breakpoint,
  // does not stop; Pause, now enabled, stops it.
  doc_->OnDebugGo();
  EXPECT_EQ(hints_.back(), kHintGo);
  EXPECT_EQ(doc_->GetBreakLine(), 0);
  EXPECT_FALSE(NextStop(300)) << "stopped while running with no breakpoint";
  EXPECT_EQ(Enabled(), "00110");
  doc_->OnDebugPause();
  ASSERT_TRUE(NextStop()) << "Pause did not stop the engine";
  EXPECT_GT(doc_->GetBreakLine(), 0);

  // Kill on the stopped engine: released for good, the frame closed, the
  // session left without a thread or a debug window; editing stays enabled.
  CDebugControl* control = StoppedControl();
  ASSERT_NE(control, nullptr);
  const size_t stops = stops_;
  doc_->OnDebugKill();
  EXPECT_EQ(control->killed, 1);
  EXPECT_EQ(hints_.back(), kHintKill);
  EXPECT_EQ(doc_->IsEditable(), 1);
  ASSERT_TRUE(PumpUntil([&] { return !Thread(); })) << "the debug thread did not end";
  EXPECT_EQ(stops_, stops) << "the killed engine stopped again";
  EXPECT_EQ(DebugWindow(), 0u);
  EXPECT_EQ(StoppedControl(), nullptr);
  EXPECT_EQ(Enabled(), "11000");

  // The next Go starts a new thread, which stops at the first line again.
  doc_->OnDebugGo();
  ASSERT_NE(Thread(), nullptr);
  ASSERT_TRUE(NextStop()) << "the second session did not stop";
  EXPECT_EQ(doc_->GetBreakLine(), kCallNowLine);
  EXPECT_EQ(session_.ScriptCount(), 1) << "the same script was added twice";
}

TEST_F(DebugCommands, GoRunsToTheBreakpointAndRemoveAllTakesItAway) {
  // The document knows Clicker.ksc with its source and a breakpoint, as a
  // document loaded from a file does.
  doc_->SetPage(pageUrl_);
  session_.Lock();
  const INT32 clicker = session_.AddScript("Clicker.ksc");
  session_.AddBreakpoint(clicker, kStoppedLine);
  session_.Unlock();
  doc_->LoadScriptSource(clicker, 0);
  session_.Lock();
  const ScriptText* text = session_.GetScriptText(clicker);
  session_.Unlock();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->lines[kStoppedLine - 1][0], kEnabledMarker);
  EXPECT_EQ(Enabled(), "11001");

  doc_->OnDebugGo();
  ASSERT_TRUE(NextStop());
  EXPECT_EQ(doc_->GetBreakLine(), kStoppedLine);
  CDebugControl* control = StoppedControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->armed.size(), 1u);

  // Saved now, the document holds the script and its breakpoint.
  const fs::path saved = root_ / "page.scp";
  ASSERT_TRUE(doc_->OnSaveDocument(saved.c_str()));

  doc_->OnRemoveAllBreakpoints();
  EXPECT_EQ(hints_.back(), kHintRemoveAll);
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(session_.BreakpointCount(), 0);
  EXPECT_TRUE(control->armed.empty()) << "the breakpoint stayed armed";
  EXPECT_EQ(text->lines[kStoppedLine - 1][0], kNoBreakpointMarker);
  EXPECT_EQ(Enabled(), "11010");

  // With nothing armed the engine runs on.
  doc_->OnDebugGo();
  EXPECT_FALSE(NextStop(300)) << "stopped with no breakpoint left";

  // The loader reads the saved file back into a session of its own.
  DebugSession other;
  CRarirDoc reread(&other);
  ASSERT_TRUE(reread.OnOpenDocument(saved.c_str()));
  EXPECT_EQ(reread.GetPage(), pageUrl_);
  other.Lock();
  ASSERT_EQ(other.ScriptCount(), 1);
  ASSERT_EQ(other.BreakpointCount(), 1);
  INT32 script, state;
  UINT32 line;
  other.GetBreakpoint(other.FirstBreakpoint(-1), &script, &line, &state);
  other.Unlock();
  EXPECT_EQ(script, 0);
  EXPECT_EQ(line, static_cast<UINT32>(kStoppedLine));
  EXPECT_EQ(state, 1);
}

// The commands that need no engine.
class DocumentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("rarircmd-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    platform::ClearDialogs();
    platform::ClearFileDialogs();
  }
  void TearDown() override {
    platform::ClearDialogs();
    platform::ClearFileDialogs();
    fs::remove_all(folder_);
  }
  fs::path folder_;
  DebugSession session_;
};

TEST_F(DocumentCommands, PropertiesStoresPageAndFolderOnOkOnly) {
  CRarirDoc doc(&session_);
  doc.OnNewDocument();
  doc.SetPage("old.html");
  platform::QueueDialogAnswer({kPropertiesDialog, IDCANCEL, {}, {{kPropertiesPageItem, "x.html"}}});
  doc.OnProperties();
  EXPECT_EQ(doc.GetPage(), "old.html");
  EXPECT_FALSE(doc.IsModified());

  // OK with only the folder typed: the page the prompt opened with stays.
  platform::QueueDialogAnswer({kPropertiesDialog, IDOK, {}, {{kPropertiesFolderItem, "K:\\s"}}});
  doc.OnProperties();
  EXPECT_EQ(doc.GetPage(), "old.html");
  EXPECT_EQ(doc.GetScriptFolder(), "K:\\s");
  EXPECT_TRUE(doc.IsModified());
  ASSERT_EQ(platform::DialogsShown().size(), 2u);
  EXPECT_EQ(platform::DialogsShown()[1].caption, "Rarir Document Properties");
}

TEST_F(DocumentCommands, AScriptNotFoundIsAskedForAndCancelLeavesItNotLoaded) {
  const fs::path found = folder_ / "Elsewhere.ksc";
  std::ofstream(found, std::ios::binary) << "one\ntwo\n";
  CRarirDoc doc(&session_);
  doc.OnNewDocument();
  doc.SetScriptFolder(platform::EnginePath(folder_.c_str()));
  session_.Lock();
  const INT32 index = session_.AddScript("C:\\gone\\Clicker.ksc");
  session_.Unlock();

  platform::QueueFileDialogAnswer({false, ""});
  doc.LoadScriptSource(index, 0);
  session_.Lock();
  EXPECT_EQ(session_.IsScriptLoaded(index), 0);
  session_.Unlock();
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  const platform::FileDialogShown& shown = platform::FileDialogsShown()[0];
  EXPECT_EQ(shown.title, "Find script file Clicker.ksc");
  EXPECT_EQ(shown.initialName, "*.ksc");
  EXPECT_EQ(shown.defaultExtension, "ksc");
  EXPECT_TRUE(shown.flags & OFN_FILEMUSTEXIST);
  const std::vector<std::pair<std::string, std::string>> filters = {{"KemraScript files", "*.ksc;*.tav"},
                                                                    {"All files", "*.*"}};
  EXPECT_EQ(shown.filters, filters);

  // Asked again, the chosen file is loaded and becomes the script's path.
  const std::string chosen = platform::EnginePath(found.c_str());
  platform::QueueFileDialogAnswer({true, chosen});
  doc.LoadScriptSource(index, 0);
  session_.Lock();
  EXPECT_EQ(session_.IsScriptLoaded(index), 1);
  ASSERT_NE(session_.GetScriptText(index), nullptr);
  EXPECT_EQ(session_.GetScriptText(index)->lineCount, 2);
  CHAR path[kScriptPathChars];
  session_.GetScriptPath(index, path, sizeof(path));
  session_.Unlock();
  EXPECT_EQ(path, chosen);
}

}  // namespace debug_commands_test
