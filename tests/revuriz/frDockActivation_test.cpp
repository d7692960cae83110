// Document windows, palettes and the frame through the driver: a click
// makes a document the current panel and the frame's active window with
// its content focused; deactivating the current panel leaves none and
// merges the current layouts into the defaults, deactivating another
// document changes neither; a destroyed focus window hands the focus back
// to the frame; keys given to an active palette reach the current
// document's content; the idle step's frIDLE reaches the active and the
// focus window once each.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/frEvent.h"
#include "framework/WindowLayout.h"
#include "framework/frApp.h"
#include "framework/frDock.h"
#include "framework/frFloat.h"
#include "framework/frFrameWindow.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

constexpr UINT32 kTagDockContent = MakeTag("tCnt");
constexpr UINT32 kKindActivatedDoc = MakeTag("tAct");

// A document's content: a child window that counts the events of each
// type it gets and handles them all.
struct DockContentWindow : frWindow {
  explicit DockContentWindow(frWindow* parent) : frWindow(parent, frRect{10, 10, 190, 130}, 0) {}
  UINT32 GetTag() override { return kTagDockContent; }
  BOOL IsKindOf(UINT32 t) override { return t == kTagDockContent || frWindow::IsKindOf(t); }
  INT32 HandleEvent(frEvent* event) override {
    seen.push_back(*event);
    return 1;
  }
  INT32 Count(INT32 type) const {
    INT32 n = 0;
    for (const frEvent& e : seen) n += e.type == type;
    return n;
  }
  std::vector<frEvent> seen;
};

// A palette that counts the idle events given to it.
struct DockCountingFloat : frFloat {
  DockCountingFloat(frLink* parent, const frRect& r) : frFloat(parent, r, 0, 0, 0) {}
  INT32 HandleEvent(frEvent* event) override {
    if (event->type == frIDLE) ++idles;
    return frFloat::HandleEvent(event);
  }
  INT32 idles = 0;
};

class DockActivationTest : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    frameWindow = app->GetFrameWindow();
    for (INT32 i = 0; i < 2; ++i) {
      const INT32 left = 20 + i * 260;
      docs[i] = new frDock(frameWindow, frRect{left, 20, left + 220, 180}, 0x2, kKindActivatedDoc, i);
      contents[i] = new DockContentWindow(docs[i]);
      docs[i]->contentTag = kTagDockContent;
    }
    Pump();
  }
  void TearDown() override {
    for (frDock*& d : docs)
      if (d) d->Destroy(1);
    RevurizFixture::TearDown();
    platform::InputReset();
  }
  // A click at a point of the window's client area, as a user's.
  void Click(frWindow* w, INT32 x = 5, INT32 y = 5) {
    POINT p{x, y};
    ClientToScreen(w->platformWindow->window, &p);
    platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    platform::InjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
    Pump();
  }
  void Press(INT32 key) {
    platform::InjectKey(key, true);
    platform::InjectKey(key, false);
    Pump();
  }
  WindowLayoutList* Current() { return app->currentLayouts; }
  WindowLayoutList* Defaults() { return app->defaultLayouts; }

  frFrameWindow* frameWindow = nullptr;
  frDock* docs[2] = {};
  DockContentWindow* contents[2] = {};
};

TEST_F(DockActivationTest, AClickedDocumentBecomesTheCurrentPanelWithItsContentFocused) {
  for (INT32 i : {1, 0, 1}) {
    SCOPED_TRACE(i);
    Click(docs[i]);
    EXPECT_EQ(app->GetCurrentPanel(), docs[i]);
    EXPECT_EQ(frameWindow->GetActiveWindow(), docs[i]);
    EXPECT_EQ(frameWindow->GetFocusWindow(), contents[i]);
    EXPECT_TRUE(contents[i]->HasFocus());
    EXPECT_EQ(docs[i]->stateFlags & kWinStateActive, kWinStateActive);
  }
  // Without a content window of its class the document takes the focus
  // itself.
  docs[0]->contentTag = MakeTag("none");
  Click(docs[0]);
  EXPECT_EQ(frameWindow->GetFocusWindow(), docs[0]);
}

TEST_F(DockActivationTest, DeactivatingTheCurrentPanelMergesTheLayoutsAndOthersChangeNothing) {
  Click(docs[1]);
  ASSERT_EQ(app->GetCurrentPanel(), docs[1]);
  const INT32 saved[4] = {1, 2, 3, 4};
  Current()->Set(MakeTag("tOth"), 5, saved, TRUE, TRUE);
  ASSERT_EQ(Defaults()->Count(), 0);

  // Another document: the current panel and the defaults stay.
  docs[0]->Deactivate();
  EXPECT_EQ(app->GetCurrentPanel(), docs[1]);
  EXPECT_EQ(Defaults()->Count(), 0);
  EXPECT_EQ(docs[0]->stateFlags & kWinStateActive, 0);

  // The current panel: none any more, every current record in the defaults.
  const INT32 defaultOnly[4] = {9, 9, 19, 19};
  Defaults()->Set(MakeTag("tDef"), 0, defaultOnly, TRUE, TRUE);
  docs[1]->Deactivate();
  EXPECT_EQ(app->GetCurrentPanel(), nullptr);
  EXPECT_EQ(docs[1]->stateFlags & kWinStateActive, 0);
  EXPECT_EQ(Defaults()->Count(), Current()->Count() + 1);
  for (INT32 i = 0; i < Current()->Count(); ++i) {
    const WindowLayout* c = static_cast<const WindowLayout*>(Current()->NodeAt(i)->item.get());
    const WindowLayout* d = Defaults()->Find(c->kind, c->key);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(0, memcmp(c, d, sizeof *c));
  }
  EXPECT_NE(Defaults()->Find(MakeTag("tDef"), 0), nullptr);

  // Hiding a current panel deactivates it the same way.
  Click(docs[0]);
  ASSERT_EQ(app->GetCurrentPanel(), docs[0]);
  docs[0]->Show(FALSE);
  EXPECT_NE(app->GetCurrentPanel(), docs[0]);
  EXPECT_EQ(docs[0]->stateFlags & kWinStateActive, 0);
}

TEST_F(DockActivationTest, DestroyingTheFocusOrActiveWindowHandsItToTheFrame) {
  Click(docs[0]);
  ASSERT_EQ(frameWindow->GetFocusWindow(), contents[0]);
  contents[0]->Destroy(1);
  contents[0] = nullptr;
  // The frame forgets it; the document, newest on the activation stack,
  // is activated again and, its content gone, takes the focus itself.
  EXPECT_EQ(frameWindow->focusWindow, docs[0]);
  EXPECT_EQ(frameWindow->activeWindow, docs[0]);
  EXPECT_EQ(app->GetCurrentPanel(), docs[0]);
  // The active document itself: the activation goes back to the document
  // used before it, which becomes the current panel.
  Click(docs[1]);
  Click(docs[0]);
  docs[0]->Destroy(1);
  docs[0] = nullptr;
  EXPECT_EQ(frameWindow->activeWindow, docs[1]);
  EXPECT_EQ(app->GetCurrentPanel(), docs[1]);
  EXPECT_EQ(frameWindow->focusWindow, contents[1]);
  // The last one, holding the focus window: the frame is active and
  // focused, no panel is current.
  docs[1]->Destroy(1);
  docs[1] = nullptr;
  EXPECT_EQ(frameWindow->activeWindow, frameWindow);
  EXPECT_EQ(frameWindow->focusWindow, frameWindow);
  EXPECT_EQ(app->GetCurrentPanel(), nullptr);
}

TEST_F(DockActivationTest, KeysGivenToAnActivePaletteReachTheCurrentDocumentsContent) {
  Click(docs[1]);
  auto* palette = new DockCountingFloat(frameWindow, frRect{600, 300, 700, 400});
  Click(palette);
  EXPECT_EQ(frameWindow->GetActiveWindow(), palette);
  EXPECT_EQ(frameWindow->GetFocusWindow(), palette);
  // A palette never becomes the current panel.
  EXPECT_EQ(app->GetCurrentPanel(), docs[1]);
  Press('K');
  EXPECT_GE(contents[1]->Count(frKEY), 1);
  EXPECT_EQ(contents[0]->Count(frKEY), 0);
  // Deactivating the palette leaves the current panel alone.
  palette->Deactivate();
  EXPECT_EQ(app->GetCurrentPanel(), docs[1]);
  palette->Destroy(1);
}

TEST_F(DockActivationTest, IdleReachesTheActiveAndTheFocusWindowOnceEach) {
  app->pumpWait = FALSE;
  Click(docs[0]);
  auto* palette = new DockCountingFloat(frameWindow, frRect{600, 300, 700, 400});
  struct Case {
    const char* what;
    BOOL paletteActive;  // the palette is active and focused (one window)
    INT32 contentIdles, paletteIdles;
  };
  const Case cases[] = {
      {"document active, its content focused", FALSE, 1, 0},
      // The palette hands its idle event on to the current document's
      // content, as every event that reaches it.
      {"palette active and focused", TRUE, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.paletteActive)
      Click(palette);
    else
      Click(docs[0]);
    contents[0]->seen.clear();
    palette->idles = 0;
    frameWindow->Idle(FALSE);
    EXPECT_EQ(contents[0]->Count(frIDLE), c.contentIdles);
    EXPECT_EQ(palette->idles, c.paletteIdles);
  }
  // The document itself when active, its content as the focus window:
  // one each.
  struct DockIdleCounter : frDock {
    using frDock::frDock;
    INT32 HandleEvent(frEvent* e) override {
      if (e->type == frIDLE) ++idles;
      return frDock::HandleEvent(e);
    }
    INT32 idles = 0;
  };
  auto* doc = new DockIdleCounter(frameWindow, frRect{30, 200, 230, 360}, 0, 0, 0);
  auto* content = new DockContentWindow(doc);
  doc->contentTag = kTagDockContent;
  Click(doc);
  ASSERT_EQ(frameWindow->GetActiveWindow(), doc);
  ASSERT_EQ(frameWindow->GetFocusWindow(), content);
  doc->idles = 0;
  content->seen.clear();
  frameWindow->Idle(FALSE);
  EXPECT_EQ(doc->idles, 1);
  EXPECT_EQ(content->Count(frIDLE), 1);
  doc->Destroy(1);
  palette->Destroy(1);
}

// A window that logs its focus losses and tip updates.
struct DockFocusLog : frWindow {
  DockFocusLog(frWindow* parent, std::vector<std::string>* log, std::string name)
      : frWindow(parent, frRect{5, 5, 50, 50}, 0), log(log), name(std::move(name)) {}
  void LoseFocus(frWindow* to) override {
    log->push_back(
        name + " loses to " +
        (to == frApp::Current()->GetFrameWindow() ? "frame" : static_cast<DockFocusLog*>(to)->name));
  }
  void UpdateTip() override { log->push_back(name + " tip"); }
  std::vector<std::string>* log;
  std::string name;
};

TEST_F(DockActivationTest, AFocusChangeTellsTheOldWindowAndUpdatesBothTips) {
  std::vector<std::string> log;
  auto* a = new DockFocusLog(docs[0], &log, "a");
  auto* b = new DockFocusLog(docs[0], &log, "b");
  frameWindow->SetFocusWindow(a);
  log.clear();
  frameWindow->SetFocusWindow(b);
  EXPECT_EQ(log, (std::vector<std::string>{"a loses to b", "a tip", "b tip"}));
  EXPECT_EQ(frameWindow->GetFocusWindow(), b);
  // The same window again: nothing to tell.
  log.clear();
  frameWindow->SetFocusWindow(b);
  EXPECT_TRUE(log.empty());
  // None: the frame takes the focus.
  log.clear();
  frameWindow->SetFocusWindow(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"b loses to frame", "b tip"}));
  EXPECT_EQ(frameWindow->GetFocusWindow(), frameWindow);
}

TEST_F(DockActivationTest, TheFrameFindsItsChildrenByKind) {
  // The newest child comes first.
  EXPECT_EQ(frameWindow->FindChildOfKind(kTagFdok), docs[1]);
  EXPECT_EQ(frameWindow->FindChildOfKind(kTagDockContent), nullptr);  // below a document, not a child
  EXPECT_TRUE(frameWindow->ContainsWindow(contents[1]));
  auto* palette = new DockCountingFloat(frameWindow, frRect{600, 300, 700, 400});
  EXPECT_EQ(frameWindow->FindChildOfKind(kTagFlot), palette);
  palette->Destroy(1);
  EXPECT_EQ(frameWindow->FindChildOfKind(kTagFlot), nullptr);
}

}  // namespace

namespace {

// The frame's own rectangle: the one given, or the screen's work area when
// its right or bottom is 0; the frame's end clears the application's
// reference to it.
using FrameWindowTest = RevurizFixture;

TEST_F(FrameWindowTest, TheFrameTakesTheWorkAreaWhenRightOrBottomIsZero) {
  INT32 area[4] = {};
  svc->Ops()->GetWorkArea(svc, area);
  struct Case {
    const char* what;
    INT32 rect[4];
    BOOL workArea;
  };
  const Case cases[] = {
      {"a whole rectangle", {10, 20, 610, 470}, FALSE},
      {"right 0", {10, 20, 0, 470}, TRUE},
      {"bottom 0", {10, 20, 610, 0}, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delete app;
    app = new AuthApp(host, c.rect);
    ASSERT_NE(svc->frameWindow, 0u);
    RECT r{};
    GetWindowRect(svc->frameWindow, &r);
    const INT32* want = c.workArea ? area : c.rect;
    EXPECT_EQ(r.left, want[0]);
    EXPECT_EQ(r.top, want[1]);
    EXPECT_EQ(r.right, want[2]);
    EXPECT_EQ(r.bottom, want[3]);
    EXPECT_EQ(app->GetFrameWindow()->platformWindow->kind, 6);
  }
  app->GetFrameWindow()->Destroy(1);
  EXPECT_EQ(app->GetFrameWindow(), nullptr);
}

}  // namespace
