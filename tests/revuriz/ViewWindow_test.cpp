// The 3D view window's rules, one table over a new project's World: the
// custom size kept within 64 x 4086, the current size again recording
// nothing, a camera's size going into the project (undoably) where a plain
// view's does not, the hither shown as (hither + eye offset) / 72, paint
// modes checked in the menu while the render button keeps its picture, a
// smaller view re-making the device with the display flags kept, arrows
// without Alt and Alt+Left without Control leaving the camera, and a view
// whose camera was removed closing. A device that cannot be made again
// closes the window after the notice, never during it.
#include "revuriz/model/ViewWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/PoolIterator.h"
#include "core/render/rnRender.h"
#include "frame/DigiModel.h"
#include "frame/auClassOps.h"
#include "frame/auRnView.h"
#include "frame/auUnitOps.h"
#include "framework/frColorSwatch.h"
#include "framework/frDialog.h"
#include "framework/frMenuItem.h"
#include "framework/frPushButton.h"
#include "framework/frRealEdit.h"
#include "platform/win/PopupMenus.h"
#include "revuriz/model/ViewSizeDialog.h"
#include "revuriz/project/ProjectPanel.h"
#include "support/InjectedClicks.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

// Opens a project's World and checks the view window by sending it events and reading the state
// they leave. WindowRules runs a table of checks, each on a freshly opened window with the view's
// and the project's sizes put back first; other view settings carry over between rules. The two
// later tests use the same helpers for the window's layout and for its closing. The helpers and
// pointers are public because the table's checks reach them through a ViewWindowTest reference,
// which protected access would not allow.
class ViewWindowTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    ShowWindow(app->GetMainWindow(), SW_SHOW);
    DrainMessages();
    doc = app->OpenProject("K:\\views.bld", FALSE);
    ASSERT_NE(doc, nullptr);
    worldItem = doc->DocOps()->FindObjectName(doc, nullptr, "World");
    ASSERT_NE(worldItem, nullptr);
    // The chunk is loaded before the item is asked for its object, since the model document opens
    // on that loaded object.
    ASSERT_NE(worldItem->BlOps()->LoadChunk(worldItem), nullptr);
    world = DigiModel::Of(worldItem->BlOps()->GetAuObject(worldItem));
    ASSERT_NE(world, nullptr);
    ASSERT_NE(app->OpenModelDocument(world), nullptr);
    plainView = static_cast<auRnView*>(GetAuUnitOps().FindUnitBelow(world, auKindCamera));
    ASSERT_NE(plainView, nullptr);
    camera = NewCamera("Cam");
    // Written straight into the document, so no undo step arises. 400 x 300 differs from the sizes
    // the commands set, so a change or a missing one shows.
    doc->windowWidth = 400;
    doc->windowHeight = 300;
    builder->undoHistory->Clear();
  }
  void TearDown() override {
    // The factory is set outside the fixture and would outlast the test: the failing one installed
    // by the last test would otherwise break every window opened later.
    SetRenderDeviceFactory(nullptr);
    builder->undoHistory->Clear();
    // The order matters: the selection is let go while its units are loaded, then the chunk is
    // unloaded, then the project is closed.
    if (doc) doc->DocOps()->ClearSelect(doc);
    if (worldItem) worldItem->BlOps()->UnloadChunk(worldItem);
    if (ProjectPanel* p = FindProjectPanel(app)) {
      if (blDoc* d = p->GetDocument()) {
        // With both marks cleared, the project closes without changes pending.
        d->Ops()->SetDirtyFlag(d, FALSE);
        d->needsWebSave = FALSE;
      }
      p->CloseProject();
    }
    BuilderAppFixture::TearDown();
  }

 public:
  using BuilderAppFixture::UndoSteps;
  static ProjectPanel* FindProjectPanel(BuilderApp* a) {
    return static_cast<ProjectPanel*>(a->GetProjectPanel());
  }

  // The camera goes directly under the World and into its pool. If creation fails the test is
  // marked failed, the naming is skipped and null is returned.
  auRnView* NewCamera(const CHAR* name) {
    spClassTable* classes = builder->GetSpClassTable();
    auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "dgRnCamera"));
    auObject* unit = auClassOps::NewUnit(cls, world, PoolOf(world), nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit) unit->Ops()->SetName(unit, name);
    return static_cast<auRnView*>(unit);
  }
  // Draining lets the messages posted by the opening run before the caller looks at the window.
  // The undo history is not cleared here, so callers that count steps clear it themselves.
  ViewWindow* Open(auRnView* unit) {
    auto* w = static_cast<ViewWindow*>(app->OpenViewWindow(unit));
    DrainMessages();
    return w;
  }
  static void Command(frWindow* target, UINT32 id) {
    frEvent e{};
    e.type = frMENU;
    e.value = id;
    target->HandleEvent(&e);
  }
  static void Key(frWindow* target, UINT32 key, UINT32 modifiers) {
    frEvent e{};
    e.type = frKEY;
    e.value = key;
    e.modifiers = modifiers;
    target->HandleEvent(&e);
  }
  // The enable query's answer for the command: {enabled, checked} as the
  // popup of the menu shows them.
  static std::pair<bool, bool> MenuState(frWindow* target, UINT32 id) {
    const HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, id, "item");
    // Position 1 here and position 0 in GetMenuState both mean the menu's only item.
    frMenuItem item(menu, 1);
    frEvent e{};
    e.type = frMENUINIT;
    e.value = LowWord(&item);
    target->HandleEvent(&e);
    // The check mark lives in the menu, so it is read before the menu is destroyed; the enabled
    // state is kept in the item itself.
    const UINT32 state = GetMenuState(menu, 0, MF_BYPOSITION);
    DestroyMenu(menu);
    return {item.enabled != FALSE, (state & MF_CHECKED) != 0};
  }
  static std::pair<INT32, INT32> SizeOf(auRnView* v) {
    // Starting from zeros, a call that fills nothing in shows up as 0 x 0 and not as stray values.
    INT32 s[2] = {0, 0};
    v->ViewOps()->GetViewSize(v, s);
    return {s[0], s[1]};
  }
  static fxMat4 RelMatrix(auRnView* v) {
    fxMat4 m{};
    v->GeoOps()->GetRelMatrix(v, &m);
    return m;
  }

  BuilderHost* builder = nullptr;
  blDoc* doc = nullptr;
  blObject* worldItem = nullptr;
  DigiModel* world = nullptr;
  auRnView* plainView = nullptr;
  auRnView* camera = nullptr;
};

// One row of the table. The check receives an open window with a pane and an empty undo history,
// and leaves the closing to the loop.
struct WindowRule {
  const char* rule;
  bool onCamera;  // the window of the placed camera, else of the plain view
  std::function<void(ViewWindowTest& t, ViewWindow* w, auRnView* v)> check;
};

}  // namespace

TEST_F(ViewWindowTest, WindowRules) {
  // A comparison of bytes, fit for telling whether a matrix was touched at all, not for comparing
  // computed ones.
  const auto same = [](const fxMat4& a, const fxMat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const WindowRule rules[] = {
      {"Custom... with 10 x 5000 applies 64 x 4086", false,
       [](ViewWindowTest& t, ViewWindow* w, auRnView* v) {
         // The fields hold 10 and 5000 when OK is pressed.
         QueueFrameworkDialogAnswer(
             {145, 1, {}, {}, {}, [](frDialog* d) { static_cast<ViewSizeDialog*>(d)->SetSize(10, 5000); }});
         // The answer is queued beforehand because the dialog runs inside this call. Each side is
         // limited by itself: 10 is raised to 64 and 5000 lowered to 4086.
         Command(w, kCmdCustomSize);
         EXPECT_EQ(SizeOf(v), (std::pair<INT32, INT32>{64, 4086}));
         EXPECT_EQ(w->pane->GetBounds().right - w->pane->GetBounds().left, 64);
         EXPECT_EQ(w->pane->GetBounds().bottom - w->pane->GetBounds().top, 4086);
         EXPECT_EQ(t.UndoSteps(), 0) << "a plain view records nothing";
       }},
      {"Custom... with the current size changes nothing and records nothing", true,
       [](ViewWindowTest& t, ViewWindow* w, auRnView* v) {
         const auto before = SizeOf(v);
         // No function to alter the fields is given, so the dialog is answered with the size it
         // opened with.
         QueueFrameworkDialogAnswer({145, 1});
         Command(w, kCmdCustomSize);
         EXPECT_EQ(SizeOf(v), before);
         EXPECT_EQ(t.UndoSteps(), 0);
         EXPECT_EQ(t.doc->windowWidth, 400);
       }},
      {"640x480 on a camera sets the project's size, undoably", true,
       [](ViewWindowTest& t, ViewWindow* w, auRnView* v) {
         Command(w, kCmdSize640);
         EXPECT_EQ(SizeOf(v), (std::pair<INT32, INT32>{640, 480}));
         EXPECT_EQ(t.doc->windowWidth, 640);
         EXPECT_EQ(t.doc->windowHeight, 480);
         EXPECT_EQ(MenuState(w, kCmdSize640), (std::pair<bool, bool>{true, true}));
         // Undo needs a step to take back, so a wrong count ends this check here; the loop still
         // closes the window.
         ASSERT_EQ(t.UndoSteps(), 1);
         t.builder->undoHistory->Undo();
         EXPECT_EQ(t.doc->windowWidth, 400);
         EXPECT_EQ(t.doc->windowHeight, 300);
         EXPECT_EQ(SizeOf(v), (std::pair<INT32, INT32>{400, 300})) << "the camera follows the project";
       }},
      {"640x480 on a plain view changes only the view", false,
       [](ViewWindowTest& t, ViewWindow* w, auRnView* v) {
         Command(w, kCmdSize640);
         EXPECT_EQ(SizeOf(v), (std::pair<INT32, INT32>{640, 480}));
         EXPECT_EQ(t.doc->windowWidth, 400);
         EXPECT_EQ(t.UndoSteps(), 0);
       }},
      {"hither shows (hither + E) / 72; a typed value goes back as v * 72 - E, one step", true,
       [](ViewWindowTest& t, ViewWindow* w, auRnView* v) {
         Command(w, kCmdEditHither);
         BOOL ortho = FALSE;
         REAL eye = 0;
         // Only the eye offset is used; the projection kind is fetched because the call fills in
         // both.
         v->ViewOps()->GetProjection(v, &ortho, &eye);
         EXPECT_NEAR(w->valueField->GetValue(), (v->GetHither() + eye) / 72.0f, 1e-4);
         EXPECT_EQ(w->settingButton->normalBitmap, 2355u);
         const REAL before = v->GetHither();
         w->valueField->SetValue(2.0f);
         // The field has the focus, as when a user types in it, but Return goes to the window,
         // which takes the value over.
         w->valueField->SetFocus();
         Key(w, K_RETURN, 0);
         // With an eye offset of 20, a typed 2 gives 2 * 72 - 20 = 124, which is shown again as
         // (124 + 20) / 72 = 2.
         EXPECT_NEAR(v->GetHither(), 2.0f * 72.0f - eye, 1e-3);
         EXPECT_EQ(t.UndoSteps(), 1);
         t.builder->undoHistory->Undo();
         EXPECT_NEAR(v->GetHither(), before, 1e-3);
       }},
      {"paint modes are checked in the menu only; the render button keeps its picture", false,
       [](ViewWindowTest&, ViewWindow* w, auRnView* v) {
         Command(w, kCmdWireFrame);
         EXPECT_EQ(v->GetViewStyle(), 5);
         EXPECT_EQ(w->renderButton->normalBitmap, 2338u);
         // The view has one style at a time, so the check moves from wire frame to red paint,
         // while the button still shows the picture wire frame gave it.
         Command(w, kCmdPaintRed);
         EXPECT_EQ(v->GetViewStyle(), 9);
         EXPECT_EQ(MenuState(w, kCmdPaintRed), (std::pair<bool, bool>{true, true}));
         EXPECT_EQ(MenuState(w, kCmdWireFrame), (std::pair<bool, bool>{true, false}));
         EXPECT_EQ(w->renderButton->normalBitmap, 2338u);
         EXPECT_EQ(MenuState(w, kCmdCustomSize), (std::pair<bool, bool>{true, false}));
       }},
      {"a smaller view re-makes the device and keeps Bones, Axis and Verts", false,
       [](ViewWindowTest&, ViewWindow* w, auRnView*) {
         for (UINT32 id : {kCmdShowBones, kCmdShowAxis, kCmdShowVerts}) Command(w->pane, id);
         rnRender* before = w->pane->device;
         ASSERT_NE(before, nullptr);
         // The values are copied out now because the old device must not be used once the resize
         // has replaced it. Comparing with them, and not with TRUE, works whichever way the three
         // commands left the flags.
         const BOOL flags[3] = {before->Ops()->GetRenderFlag(before, 1),
                                before->Ops()->GetRenderFlag(before, 2),
                                before->Ops()->GetRenderFlag(before, 4)};
         Command(w, kCmdSize256);
         rnRender* after = w->pane->device;
         // The two pointers are not compared, since a new device may be given the address of the
         // old one.
         ASSERT_NE(after, nullptr);
         EXPECT_EQ(after->Ops()->GetRenderFlag(after, 1), flags[0]);
         EXPECT_EQ(after->Ops()->GetRenderFlag(after, 2), flags[1]);
         EXPECT_EQ(after->Ops()->GetRenderFlag(after, 4), flags[2]);
         EXPECT_EQ(w->pane->GetBounds().right - w->pane->GetBounds().left, 256);
       }},
      {"arrows without Alt, and Alt+Left without Control, leave the camera", true,
       [same](ViewWindowTest&, ViewWindow* w, auRnView* v) {
         const fxMat4 before = RelMatrix(v);
         for (UINT32 key : {K_LEFT, K_UP, K_RIGHT, K_DOWN}) Key(w->pane, key, 0);
         Key(w->pane, K_LEFT, M_OPTION);
         // One comparison covers all five key presses above.
         EXPECT_TRUE(same(RelMatrix(v), before));
         // The counterpart that proves keys do reach the camera: without it, a pane ignoring every
         // key would pass.
         Key(w->pane, K_UP, M_OPTION);
         EXPECT_FALSE(same(RelMatrix(v), before)) << "Alt+Up turns it";
       }},
  };
  for (const WindowRule& r : rules) {
    SCOPED_TRACE(r.rule);
    auRnView* v = r.onCamera ? camera : plainView;
    // Sizes are put back because the rules share the two views: the first rule leaves the plain
    // view at 64 x 4086. The camera starts at the project's 400 x 300, the plain view at 320 x
    // 240, larger than the 256 that a later rule shrinks it to.
    const INT32 start[2] = {r.onCamera ? 400 : 320, r.onCamera ? 300 : 240};
    v->ViewOps()->SetSize(v, start);
    doc->windowWidth = 400;
    doc->windowHeight = 300;
    ViewWindow* w = Open(v);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->pane, nullptr);
    // Cleared after the opening, so the check counts only the steps of its own commands.
    builder->undoHistory->Clear();
    // A failed ASSERT inside the check returns from the check alone, so the window is still closed
    // and the next rule runs.
    r.check(*this, w, v);
    w->Close();
    DrainMessages();
    builder->undoHistory->Clear();
  }
}

// The window's make-up: the buttons in one row left to right from the
// placeholder's corner with their tips, the value field right of the swatch,
// the pane below them at the view's size, and the window just holding it;
// each window counted while it is open.
TEST_F(ViewWindowTest, TheButtonRowAndPaneFollowTheView) {
  // Counted relative to the start, so windows already open do not matter.
  const INT32 open = ViewWindow::OpenCount();
  ViewWindow* w = Open(plainView);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ViewWindow::OpenCount(), open + 1);
  frPushButton* row[] = {w->lockButton, w->renderButton, w->sizeButton, w->orientButton, w->fitButton};
  // Each left edge must equal the right edge before it, so a gap fails as well as an overlap.
  for (INT32 i = 1; i < 5; ++i) EXPECT_EQ(row[i]->GetBounds().left, row[i - 1]->GetBounds().right);
  EXPECT_EQ(w->swatch->GetBounds().left, w->fitButton->GetBounds().right);
  EXPECT_EQ(w->settingButton->GetBounds().left, w->swatch->GetBounds().right);
  EXPECT_EQ(w->valueField->GetBounds().left, w->settingButton->GetBounds().right);
  CHAR tip[64] = {};
  w->sizeButton->GetTipText(tip, sizeof tip);
  EXPECT_STREQ(tip, "Resize view");
  const frRect pane = w->pane->GetBounds();
  // The larger of the two bottoms counts, since y grows downwards: a field ending at 24 beside
  // buttons ending at 20 puts the pane at 24.
  EXPECT_EQ(pane.top, w->valueField->GetBounds().bottom > w->lockButton->GetBounds().bottom
                          ? w->valueField->GetBounds().bottom
                          : w->lockButton->GetBounds().bottom);
  const auto size = SizeOf(plainView);
  EXPECT_EQ(pane.right - pane.left, size.first);
  EXPECT_EQ(pane.bottom - pane.top, size.second);
  // The window ends exactly where the pane does, with no margin to the right or below.
  EXPECT_EQ(w->GetLocalRect().right, pane.right);
  EXPECT_EQ(w->GetLocalRect().bottom, pane.bottom);
  // Orientation and selection lock pictures.
  Command(w->pane, 40050);  // &Right
  // The command went to the pane, yet the button belongs to the window, so this also shows that
  // the window follows its view's turning.
  EXPECT_EQ(w->orientButton->normalBitmap, 2050u);
  Command(w, kCmdSelectionLock);
  EXPECT_TRUE(w->selectionLock);
  EXPECT_EQ(w->lockButton->normalBitmap, 437u);
  // The same command toggles the lock: the first time sets it, the second releases it, and the
  // picture goes with it.
  Command(w, kCmdSelectionLock);
  EXPECT_EQ(w->lockButton->normalBitmap, 438u);
  // The size button's popup is menu 267's "Size", sent to the pane, which
  // passes it up to the window.
  platform::ClearPopupMenuDriver();
  // Queued before the click, because the popup is answered within the handling of the event.
  // Clearing first keeps a leftover answer from being taken instead.
  platform::QueuePopupMenuAnswer(kCmdSize320);
  frEvent click{};
  click.type = frNOTIFY;
  // The notification names its sender by address, which is how the window tells which button was
  // clicked.
  click.value = LowWord(w->sizeButton);
  w->HandleEvent(&click);
  EXPECT_EQ(SizeOf(plainView), (std::pair<INT32, INT32>{320, 240}));
  w->Close();
  DrainMessages();
  EXPECT_EQ(ViewWindow::OpenCount(), open);
}

// A removed camera closes its window; a device that cannot be made again
// closes it after the notice has gone round, the error reported.
TEST_F(ViewWindowTest, TheWindowGoesWithItsCameraAndWithAFailedDevice) {
  ViewWindow* w = Open(camera);
  ASSERT_NE(w, nullptr);
  // Only the notice is sent; the camera itself stays in the World, which is why a window can be
  // opened on it again below.
  camera->Ops()->SendUpdate(camera, 12, 0);
  EXPECT_EQ(app->FindViewWindow(LowWord(camera)), nullptr);

  w = Open(camera);
  ASSERT_NE(w, nullptr);
  // Installed after the window is open, so its first device is made normally and only the making
  // of the next one fails.
  SetRenderDeviceFactory([](spInstance*, rnRender** out) -> INT32 {
    *out = nullptr;
    return 1;
  });
  platform::ClearMessageBoxes();
  // The camera's size changes to 256 wide, which makes the pane ask for a new device and get the
  // failure.
  Command(w, kCmdSize256);
  // The command's own handler has only just returned; closing the window during it would have
  // destroyed the object it was running on.
  EXPECT_EQ(app->FindViewWindow(LowWord(camera)), w) << "still there while the notice goes round";
  // The postponed close is carried out by the message loop, so the queue has to run before the
  // window can be gone.
  DrainMessages();
  app->PumpOnce();
  EXPECT_EQ(app->FindViewWindow(LowWord(camera)), nullptr);
  // The recorded boxes were emptied just before the command, so a text found here comes from this
  // failure.
  EXPECT_FALSE(BoxTexts().empty()) << "the error is reported";
}
