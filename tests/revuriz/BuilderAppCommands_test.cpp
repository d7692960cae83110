// The application's commands and keys: each command of menu 101 as a user
// chooses it (the dialog that came up, the tool selected, the axis button
// toggled, or nothing), the enable queries, an accelerator of Paint with
// and without a 3D view open, the keys x, y, z and Tab, the return to the
// foreground, and the palette gone at the end of the run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/osSupSvc.h"
#include "core/objects/uArray.h"
#include "framework/frMenuItem.h"
#include "framework/frToolButton.h"
#include "framework/frToolPalette.h"
#include "platform/LowMemory.h"
#include "platform/win/Accelerators.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "revuriz/model/ViewWindow.h"
#include "revuriz/tools/AxisConstraintTool.h"
#include "revuriz/tools/ToolState.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

// The application with its project operations recorded.
class RecordingApp : public BuilderApp {
 public:
  using BuilderApp::BuilderApp;
  void NewProject() override { calls.push_back("NewProject"); }
  void OpenProjectDialog(const CHAR*) override { calls.push_back("OpenProjectDialog"); }
  // Answers from agreeToExit, which starts FALSE, so choosing Exit leaves a trace in the log but
  // does not end the run until a test sets it to TRUE.
  BOOL CanExit() override {
    calls.push_back("CanExit");
    return agreeToExit;
  }
  void BrowseFolder(const CHAR* folder, BOOL scripts) override {
    // A null folder is logged as "(ask)" and a set scripts flag adds a suffix, so one string shows
    // both arguments: a null folder with scripts off gives "BrowseFolder (ask)".
    calls.push_back(std::string("BrowseFolder ") + (folder ? folder : "(ask)") + (scripts ? " scripts" : ""));
  }
  void RegisterFileTypes() override { calls.push_back("RegisterFileTypes"); }
  void OpenWebLink(UINT32 id) override { calls.push_back("OpenWebLink " + std::to_string(id)); }
  void ShowDocumentation() override { calls.push_back("ShowDocumentation"); }
  void CheckForUpdate(BOOL asked) override { calls.push_back("CheckForUpdate " + std::to_string(asked)); }
  // The path is copied into the log, so the caller may free its buffer afterwards. The null result
  // stands for no document opened.
  blDoc* OpenFile(const CHAR* path) override {
    calls.push_back(std::string("OpenFile ") + path);
    return nullptr;
  }
  std::vector<std::string> calls;
  BOOL agreeToExit = FALSE;
};

// A window that records the notices the application broadcasts.
struct NoticeWindow : frWindow {
  explicit NoticeWindow(frLink* parent) : frWindow(parent, frRect{0, 0, 8, 8}, 0) {}
  void Notify(void*, INT32 type, void* data) override {
    // The type is checked before the cast, because data is read as an AppStateNotice for this one
    // kind of notice.
    if (type == kNotifyAppState) whats.push_back(static_cast<AppStateNotice*>(data)->what);
  }
  std::vector<INT32> whats;
};

// A global, because the host's method table takes a plain function that can carry no state of its
// own. It outlives a test, so the test that counts sets it to 0 first.
INT32 g_scans = 0;
void CountScan(BuilderHost*) { ++g_scans; }

class BuilderAppCommandsTest : public BuilderAppFixture {
 protected:
  // Swaps the plain application made by the base for the recording one on the same host. Both app
  // and the process's pointer must follow, or later code would reach the deleted object. pumpWait
  // was set on the old object and has to be set again, so that pumping does not block. The palette
  // is built here because no Run does it.
  void SetUp() override {
    BuilderAppFixture::SetUp();
    delete app;
    rec = new RecordingApp(host);
    app = rec;
    TheProcess().app = app;
    app->pumpWait = FALSE;
    app->BuildToolPalette();
    ASSERT_NE(app->toolPalette, nullptr);
  }
  void Pump() {
    for (int i = 0; i < 4; ++i) app->PumpOnce();
  }
  // Posts the command to the queue instead of calling OnEvent, so it takes the same way as a menu
  // choice. Nothing has happened until Pump has taken the event out.
  void Choose(UINT32 command) {
    osWinSvcPostEvent(svc, frMENU, command, nullptr);
    Pump();
  }
  UINT32 CurrentCommand() {
    return app->currentToolButton
               ? static_cast<UINT32>(static_cast<frToolButton*>(app->currentToolButton)->GetId())
               : 0;
  }
  // One character per axis in fixed places, a dash for an axis that is off: X and Y on give "XY-".
  std::string Axes() {
    std::string s;
    for (INT32 i = 0; i < 3; ++i) s += app->axisTool->IsOn(i) ? "XYZ"[i] : '-';
    return s;
  }
  // The enable query of the command: (enabled, handled).
  std::pair<BOOL, INT32> Query(UINT32 command) {
    frMenuItem item(static_cast<INT32>(command));
    frEvent e{};
    e.type = frMENUINIT;
    // The event carries the item's address, and OnEvent gives its answer by writing into the item.
    // That is why enabled is read after the call, and why the item must live until then.
    e.value = LowWord(&item);
    const INT32 handled = app->OnEvent(&e);
    return {item.enabled, handled};
  }
  // Goes straight to OnEvent, without the queue, so the result is there at once: 1 when the
  // application took the key, 0 when it passed it on.
  INT32 Key(UINT32 value, UINT32 modifiers = 0) {
    frEvent e{};
    e.type = frKEY;
    e.value = value;
    e.modifiers = modifiers;
    return app->OnEvent(&e);
  }
  // The same object as app, under its full type. The base's TearDown deletes it through app, so it
  // must not be deleted here as well.
  RecordingApp* rec = nullptr;
  // A member, so it is still alive when TearDown deletes the application and the views that were
  // given its units.
  RecordingUnits units;
};

TEST_F(BuilderAppCommandsTest, EachCommandDoesItsOwnThing) {
  struct Case {
    UINT32 command;
    INT32 dialog;      // the dialog that came up (0: none)
    UINT32 tool;       // the tool selected afterwards (0: unchanged, the pan tool)
    const char* axes;  // the axis buttons afterwards
    const char* call;  // the project operation called ("" none)
  };
  const Case kCases[] = {
      // command  dialog  tool    axes   call
      {40000, 107, 0, "---", ""},
      {40001, 0, 0, "---", "NewProject"},
      {40002, 0, 0, "---", "OpenProjectDialog"},
      {40009, 0, 0, "---", ""},
      {40010, 0, 0, "---", ""},
      {40011, 0, 0, "---", ""},
      {40017, 0, 0, "---", "CanExit"},
      {40114, 158, 0, "---", ""},
      {40127, 171, 0, "---", ""},
      {40277, 218, 0, "---", ""},
      {40367, 340, 0, "---", ""},
      {40373, 0, 0, "---", "RegisterFileTypes"},
      {40443, 0, 0, "---", "BrowseFolder K:\\bin\\Scripts scripts"},
      {40450, 0, 0, "---", "BrowseFolder (ask)"},
      {40462, 0, 0, "---", "OpenWebLink 24"},
      {40463, 0, 0, "---", "OpenWebLink 25"},
      {40471, 0, 0, "---", "ShowDocumentation"},
      {40476, 0, 0, "---", "CheckForUpdate 1"},
      {40479, 0, 0, "X--", ""},
      {40480, 0, 0, "-Y-", ""},
      {40481, 0, 0, "--Z", ""},
      {40483, 0, 40483, "---", ""},
      {40484, 0, 40484, "---", ""},
      {40485, 0, 0, "---", ""},  // no 3D view open
      {40486, 0, 0, "---", ""},
      {40487, 0, 0, "---", ""},
      {40488, 0, 40488, "---", ""},
      {40495, 0, 40495, "---", ""},
      {40497, 0, 40497, "---", ""},
      {40498, 0, 40498, "---", ""},
      {40499, 0, 40499, "---", ""},
      {40012, 0, 0, "---", ""},  // not the application's
  };
  // The rows share one application, so the state is put back before each choice: logs empty, pan
  // tool selected, axes off, running set. A row's expectations therefore do not depend on the rows
  // before it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    ClearFrameworkDialogScript();
    rec->calls.clear();
    app->panTool->Select();
    // ToggleAxis flips the button, so it is called just for an axis that is on; calling it for all
    // three would switch the others on.
    for (INT32 i = 0; i < 3; ++i)
      if (app->axisTool->IsOn(i)) app->ToggleAxis(i);
    app->running = TRUE;
    Choose(c.command);
    const auto& dialogs = FrameworkDialogsAnswered();
    if (c.dialog) {
      // Stops the test here when no dialog came up, since the next line reads the first entry.
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0].dialogId, c.dialog);
    } else {
      EXPECT_TRUE(dialogs.empty());
    }
    // A 0 in the table means the pan tool selected above is still current: 40488 expects itself,
    // while 40485 without a view expects kCmdPan.
    EXPECT_EQ(CurrentCommand(), c.tool ? c.tool : kCmdPan);
    EXPECT_EQ(Axes(), c.axes);
    // Compares the whole log, so a second or unexpected operation fails the row as much as a
    // missing one.
    EXPECT_EQ(rec->calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    EXPECT_TRUE(app->running) << "Exit waits for CanExit";
  }
  // Exit when the project agrees; Paint with a 3D view open.
  rec->agreeToExit = TRUE;
  // The same command as in the table, where CanExit refused and running stayed TRUE; now it agrees
  // and the run ends.
  Choose(40017);
  EXPECT_FALSE(app->running);
  app->OpenViewWindow(units.Make(RecordingUnits::kOther, "Camera"));
  Choose(40486);
  EXPECT_EQ(CurrentCommand(), 40486u);
  // A document to open.
  CHAR* path = static_cast<CHAR*>(platform::LowAlloc(32));
  std::strcpy(path, "K:\\a.bld");
  frEvent open{};
  open.type = frOPENDOCUMENT;
  // The event holds the address of the text, not a copy, so the buffer is freed only after OnEvent
  // has returned.
  open.value = LowWord(path);
  EXPECT_EQ(app->OnEvent(&open), 1);
  EXPECT_EQ(rec->calls.back(), "OpenFile K:\\a.bld");
  platform::LowFree(path);
}

TEST_F(BuilderAppCommandsTest, EnableQueries) {
  struct Case {
    UINT32 command;
    // Two separate answers. 40485 without a view is FALSE and 1: the application handles the query
    // and greys the command. 33501 is TRUE and 0: enabled, yet passed on.
    BOOL enabled, handled;  // without a 3D view
    BOOL enabledWithView;
  };
  const Case kCases[] =
      {
          // command  enabled handled with a view
          {40000, TRUE, 1, TRUE},   {40001, TRUE, 1, TRUE},
          {40002, TRUE, 1, TRUE},   {40114, TRUE, 1, TRUE},
          {40127, TRUE, 1, TRUE},   {40277, TRUE, 1, TRUE},
          {40367, TRUE, 1, TRUE},   {40373, TRUE, 1, TRUE},
          {40443, TRUE, 1, TRUE},   {40450, TRUE, 1, TRUE},
          {40462, TRUE, 1, TRUE},   {40463, TRUE, 1, TRUE},
          {40471, TRUE, 1, TRUE},   {40476, TRUE, 1, TRUE},
          {40479, TRUE, 1, TRUE},   {40484, TRUE, 1, TRUE},
          {40485, FALSE, 1, TRUE},  {40486, FALSE, 1, TRUE},
          {40487, FALSE, 1, TRUE},  {40488, TRUE, 1, TRUE},
          {40495, TRUE, 1, TRUE},   {40496, FALSE, 0, FALSE},  // no such command
          {40497, TRUE, 1, TRUE},   {40499, TRUE, 1, TRUE},
          {33501, TRUE, 0, TRUE},  // recent entries: enabled, passed on
          {33601, TRUE, 0, TRUE},   {33602, FALSE, 0, FALSE},
          {40010, FALSE, 0, FALSE},  // the base's: nothing to undo
          {40017, TRUE, 1, TRUE},    // the base's Exit
          {40012, FALSE, 0, FALSE},
      };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    const auto r = Query(c.command);
    EXPECT_EQ(r.first, c.enabled);
    EXPECT_EQ(r.second, c.handled);
  }
  // The same queries again with a view open. In the table 40485, 40486 and 40487 change from FALSE
  // to TRUE, and the other rows keep their answer.
  frWindow* view = app->OpenViewWindow(units.Make(RecordingUnits::kOther, "Camera"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Query(c.command).first, c.enabledWithView);
  }
  view->Destroy(1);
}

TEST_F(BuilderAppCommandsTest, PaintsAcceleratorDoesNothingWithoutAView) {
  // Ctrl+N chooses Paint.
  uArray* copy = svc->Ops()->CopyAccelerators(svc);
  ASSERT_NE(copy, nullptr);
  // Replaces the command of the first entry and leaves its key and modifiers alone, so the test
  // relies on that entry being Ctrl+N.
  static_cast<ACCEL*>(uArray::GetElemPtr(copy, 0))->cmd = static_cast<uint16_t>(kCmdPaint);
  svc->Ops()->SetAccelerators(svc, copy);
  // The focus is set first because the key messages go to the focused window. Control stays down
  // until Pump has returned, since the accelerator is matched when the message is taken from the
  // queue; released earlier, the key would be a plain N.
  auto press = [&] {
    SetFocus(svc->frameWindow);
    platform::InputSetKey(VK_CONTROL, true);
    platform::PostKeyMessage(GetFocus(), 'N', true);
    platform::PostKeyMessage(GetFocus(), 'N', false);
    Pump();
    platform::InputSetKey(VK_CONTROL, false);
  };
  press();
  EXPECT_EQ(CurrentCommand(), kCmdPan);
  app->OpenViewWindow(units.Make(RecordingUnits::kOther, "Camera"));
  press();
  EXPECT_EQ(CurrentCommand(), kCmdPaint);
}

TEST_F(BuilderAppCommandsTest, Keys) {
  struct Case {
    UINT32 value, modifiers;
    INT32 handled;
    const char* axes;
    UINT32 tool;
  };
  // The rows build on one another and must keep their order: x turns X on, X turns it off, Shift+X
  // turns it on again, then y and Z add theirs. The first Tab goes from pan to move object, the
  // second goes back.
  const Case kCases[] = {
      // key        modifiers  handled axes   tool
      {'x', 0, 1, "X--", kCmdPan},          {'X', 0, 1, "---", kCmdPan},
      {'x', M_SHIFT, 1, "X--", kCmdPan},  // Shift+X: the letter's lower case, Shift set
      {'y', 0, 1, "XY-", kCmdPan},          {'Z', 0, 1, "XYZ", kCmdPan},
      {K_TAB, 0, 1, "XYZ", kCmdMoveObject}, {K_TAB, 0, 1, "XYZ", kCmdPan},
      {'a', 0, 0, "XYZ", kCmdPan},          {K_F5, 0, 0, "XYZ", kCmdPan},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Key(c.value, c.modifiers), c.handled);
    EXPECT_EQ(Axes(), c.axes);
    EXPECT_EQ(CurrentCommand(), c.tool);
  }
  // The first five rows are the toggles; Tab, a and F5 add no notice.
  EXPECT_EQ(app->axisTool->notices.size(), 5u) << "each toggle told the axis tool";
  // Z, the last axis toggled, has index 2.
  EXPECT_EQ(app->toolState->axis, 2);
}

TEST_F(BuilderAppCommandsTest, WithoutThePaletteKeysAndToolCommandsDoNothing) {
  app->running = TRUE;
  // Ends the loop at its first idle, so that Run returns.
  app->onIdle = [](frApp* a) { a->running = FALSE; };
  // Run builds a palette of its own and closes it at its end.
  app->toolPalette->Destroy(1);
  app->toolPalette = nullptr;
  app->Run();
  ASSERT_EQ(app->toolPalette, nullptr);
  // The axis and Tab keys still count as handled with no palette there, though they have no button
  // to act on.
  EXPECT_EQ(Key('x'), 1);
  EXPECT_EQ(Key(K_TAB), 1);
  Choose(40479);
  Choose(40488);
  EXPECT_EQ(app->currentToolButton, nullptr);
  EXPECT_EQ(app->FindToolButton(40488), nullptr);
}

TEST_F(BuilderAppCommandsTest, ReturningToTheForegroundRescansTheScriptsEveryTime) {
  BuilderHost* bh = AsBuilderHost(host);
  auto* table = static_cast<BuilderHostMethods*>(platform::LowAlloc(sizeof(BuilderHostMethods)));
  *table = *bh->Ops();
  // One entry is replaced in a copy of the host's method table, so the table the host came with
  // stays unchanged and the other methods work as before.
  table->ScanScriptPath = CountScan;
  const auto* original = bh->Ops();
  bh->vtbl = table;
  g_scans = 0;
  auto* a = new NoticeWindow(app->GetFrameWindow());
  auto* b = new NoticeWindow(app->GetFrameWindow());
  frEvent resume{};
  resume.type = frRESUME;
  // The result is 0 although the scan and the notices take place: the application acts on the
  // event and still passes it on.
  EXPECT_EQ(app->OnEvent(&resume), 0);
  EXPECT_EQ(app->OnEvent(&resume), 0);
  EXPECT_EQ(g_scans, 2);
  // Two returns give two notices in both windows, so the broadcast does not stop at the first
  // window and is not skipped the second time.
  EXPECT_EQ(a->whats, (std::vector<INT32>{4, 4}));
  EXPECT_EQ(b->whats, (std::vector<INT32>{4, 4}));
  // The host needs its own table back before the copy is freed, because TearDown still releases
  // the host. The checks above are EXPECT and not ASSERT, so a failed one does not leave the test
  // before this line.
  bh->vtbl = original;
  platform::LowFree(table);
}

}  // namespace
