// The Breakpoints dialog on the real core stopped at a breakpoint of the
// debug sample: a condition typed there is armed with the breakpoint and
// decides the next hit; a condition that does not hold lets the engine run
// on, one that holds stops it on that line again; while it runs the
// dialog's changes are dropped.
#include <gtest/gtest.h>

#include <string>

#include "ClickerLines.h"
#include "DebuggerWorld.h"
#include "platform/win/Dialogs.h"
#include "rarir/DebugControl.h"
#include "rarir/RarirDialogs.h"
#include "rarir/ScriptText.h"

namespace breakpoints_dialog_road_test {

class BreakpointsDialogRoad : public DebuggerWorld {
 protected:
  // The dialog with the condition typed for its first item, OK pressed, and
  // its records applied as the source view applies them.
  void TypeCondition(const char* condition) {
    platform::QueueDialogAnswer({kBreakpointsDialog, IDOK, {}, {{kBreakpointsCondition, condition}}});
    CBreakpointsDialog dialog(&session_);
    ASSERT_EQ(dialog.DoModal(0), IDOK);
    ApplyBreakpointEdits(doc_.get(), &dialog.edits);
  }
};

TEST_F(BreakpointsDialogRoad, AConditionTypedWhileStoppedDecidesTheNextHit) {
  doc_->SetPage(pageUrl_);
  session_.Lock();
  const INT32 clicker = session_.AddScript("Clicker.ksc");
  session_.AddBreakpoint(clicker, clicker::kStoppedLine);
  session_.Unlock();
  doc_->LoadScriptSource(clicker, 0);
  doc_->OnDebugGo();
  ASSERT_TRUE(NextStop());
  ASSERT_EQ(doc_->GetBreakLine(), static_cast<INT32>(clicker::kStoppedLine));

  // The cube is turning: stopped is FALSE, so this condition never holds.
  TypeCondition("Cube::stopped == TRUE");
  CDebugControl* control = StoppedControl();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->armed.size(), 1u);
  EXPECT_EQ(control->armed[0].condition, "Cube::stopped == TRUE");
  doc_->OnDebugGo();
  EXPECT_FALSE(NextStop(1500)) << "stopped where the condition does not hold";

  // While the engine runs, removing in the dialog changes nothing.
  platform::QueueDialogAnswer({kBreakpointsDialog, IDOK, {}, {}, {kBreakpointsRemoveAll}});
  CBreakpointsDialog running(&session_);
  ASSERT_EQ(running.DoModal(0), IDOK);
  ApplyBreakpointEdits(doc_.get(), &running.edits);
  session_.Lock();
  EXPECT_EQ(session_.BreakpointCount(), 1);
  EXPECT_EQ(session_.GetScriptText(clicker)->lines[clicker::kStoppedLine - 1][0], kEnabledMarker);
  session_.Unlock();

  // Paused elsewhere, a condition that holds stops the engine on the line.
  doc_->OnDebugPause();
  ASSERT_TRUE(NextStop());
  TypeCondition("stopped == FALSE");
  doc_->OnDebugGo();
  ASSERT_TRUE(NextStop());
  EXPECT_EQ(doc_->GetBreakLine(), static_cast<INT32>(clicker::kStoppedLine));
  session_.Lock();
  EXPECT_EQ(session_.FindBreakpoint(clicker, clicker::kStoppedLine)->condition, "stopped == FALSE");
  EXPECT_EQ(session_.GetScriptText(clicker)->lines[clicker::kStoppedLine - 1][0], kEnabledMarker);
  session_.Unlock();

  // Removed while stopped, the enabled breakpoint leaves the code too: the
  // engine runs on past its line.
  platform::QueueDialogAnswer({kBreakpointsDialog, IDOK, {}, {}, {kBreakpointsRemoveAll}});
  CBreakpointsDialog stopped(&session_);
  ASSERT_EQ(stopped.DoModal(0), IDOK);
  ApplyBreakpointEdits(doc_.get(), &stopped.edits);
  control = StoppedControl();
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->armed.empty()) << "a removed breakpoint stayed armed";
  session_.Lock();
  EXPECT_EQ(session_.BreakpointCount(), 0);
  EXPECT_EQ(session_.GetScriptText(clicker)->lines[clicker::kStoppedLine - 1][0], kNoBreakpointMarker);
  session_.Unlock();
  doc_->OnDebugGo();
  EXPECT_FALSE(NextStop(500)) << "stopped on a removed breakpoint";
}

}  // namespace breakpoints_dialog_road_test
