// The window object: its kinds and parent window; closing, showing and
// moving against the application's current layout list; content and window
// coordinates under scroll offsets; drawing contexts in the window's font
// and colours (pixels checked by draw_context.py).
#include "framework/frWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/render/GdiDrawDevice.h"
#include "framework/WindowLayout.h"
#include "framework/frFrameWindow.h"
#include "revuriz/AuthApp.h"
#include "tests/revuriz/FrameworkObjects.h"
#include "tests/revuriz/PlatformWindowFixture.h"
#include "tests/revuriz/RecordingWindow.h"

namespace {

TEST(frWindow, IsAViewThatRemembersItsParentWindowAndDeletesItsChildren) {
  frtest::Log log;
  const UINT32 tag = MakeTag("Test");
  auto* w = new RecordingWindow(nullptr, frRect{0, 0, 100, 80}, tag);
  ASSERT_NE(w, nullptr);
  for (UINT32 t : {tag, kTagFwin, kTagView, kTagEcon, kTagFlnk, kTagFtag}) EXPECT_TRUE(w->IsKindOf(t)) << t;
  EXPECT_FALSE(w->IsKindOf(kTagDwin));
  EXPECT_EQ(w->stateFlags, 2);
  EXPECT_EQ(w->platformWindow.get(), nullptr) << "the bare form makes no record";

  auto* kid = new RecordingWindow(w, frRect{10, 10, 30, 30}, MakeTag("Kid "));
  EXPECT_EQ(kid->parentWindow, w);
  EXPECT_EQ(w->parentWindow, nullptr);
  auto* stretch = new frtest::NamedView(w, "stretch", frRect{0, 0, 100, 80}, kViewEnabled | 0xF0, &log);

  w->Move(frRect{0, 0, 200, 150});
  EXPECT_EQ(w->moves, 1);
  const frRect b = stretch->GetBounds();
  EXPECT_EQ(b.right, 200);
  EXPECT_EQ(b.bottom, 150);

  log.clear();
  w->DrawAll();
  EXPECT_EQ(w->draws, 1);
  EXPECT_EQ(kid->draws, 1);
  EXPECT_EQ(frtest::Joined(log), "draw stretch");

  log.clear();
  DestroyRecordingWindow(w);
  EXPECT_EQ(frtest::Joined(log), "stretch");
}

constexpr UINT32 kPanelLayoutKind = MakeTag("tlwn");

// A window that tells the test when it is deleted.
struct ClosingWatchWindow : frWindow {
  explicit ClosingWatchWindow(frLink* parent, bool* gone) : frWindow(parent), gone(gone) {}
  ~ClosingWatchWindow() override {
    if (gone) *gone = true;
  }
  bool* gone;
};

class frWindowTest : public PlatformWindowFixture {
 protected:
  // A modeless panel (kind 5) of the layout kind 'tlwn', key 0, with a
  // saved record at (10, 20, 310, 220), Visible.
  ClosingWatchWindow* Panel(INT32 flags, bool* gone) {
    auto* w = new ClosingWatchWindow(app->GetFrameWindow(), gone);
    w->creationFlags = flags;
    w->layoutKind = kPanelLayoutKind;
    const INT32 rect[4] = {40, 50, 240, 150};
    svc->Ops()->CreatePlatformWindow(svc, w, nullptr, rect, osKindModelessDialog, osFlagSysMenu, "Panel");
    w->platformWindow->vtbl->Show(w->platformWindow, TRUE);
    return w;
  }
  WindowLayoutList* Layouts() { return app->currentLayouts; }
  void SaveRecord() {
    const INT32 saved[4] = {10, 20, 310, 220};
    Layouts()->Set(kPanelLayoutKind, 0, saved, TRUE, TRUE);
  }
  static frRect Saved(WindowLayout* r) { return frRectFromInts(r->bounds); }
};

#define EXPECT_WIN_RECT(r, l, t, rr, b) \
  do {                                  \
    const frRect got_ = (r);            \
    EXPECT_EQ(got_.left, l);            \
    EXPECT_EQ(got_.top, t);             \
    EXPECT_EQ(got_.right, rr);          \
    EXPECT_EQ(got_.bottom, b);          \
  } while (0)

TEST_F(frWindowTest, CloseSavesThePlacementThenHidesOrDeletes) {
  struct Case {
    const char* name;
    INT32 creationFlags;
    INT32 stateFlags;
    bool dying;  // already being deleted
    bool saved;  // the record takes the place and Visible 0
    bool deleted;
    bool visible;  // after Close, when not deleted
  };
  const Case kCases[] = {
      {"deletes", 0, 2, false, true, true, false},
      {"hides on close", 0, 2 | kWinStateHideOnClose, false, true, false, false},
      {"not kept in the layouts", kWinNoLayout, 2, false, false, true, false},
      {"hides, not kept", kWinNoLayout, 2 | kWinStateHideOnClose, false, false, false, false},
      {"dying already", 0, 2, true, true, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Layouts()->Clear();
    SaveRecord();
    bool gone = false;
    ClosingWatchWindow* w = Panel(c.creationFlags, &gone);
    w->stateFlags = c.stateFlags;
    if (c.dying) w->SetDying();
    const HWND native = w->platformWindow->window;
    INT32 place[4];
    w->platformWindow->vtbl->GetBounds(w->platformWindow, place);
    w->Close();
    EXPECT_EQ(gone, c.deleted);
    WindowLayout* r = Layouts()->Find(kPanelLayoutKind, 0);
    ASSERT_NE(r, nullptr);
    if (c.saved) {
      EXPECT_WIN_RECT(Saved(r), place[0], place[1], place[2], place[3]);
      EXPECT_FALSE(r->visible);
    } else {
      EXPECT_WIN_RECT(Saved(r), 10, 20, 310, 220);
      EXPECT_TRUE(r->visible);
    }
    if (c.deleted) {
      EXPECT_FALSE(IsWindow(native)) << "the record went with the window";
    } else {
      EXPECT_TRUE(IsWindow(native));
      EXPECT_EQ(IsWindowVisible(native) != 0, c.visible);
      w->Destroy(1);
    }
  }
  EXPECT_EQ(Layouts()->At(1), nullptr) << "closing never adds records";
}

TEST_F(frWindowTest, ShowAndMoveStoreVisibleAndBoundsOfAnExistingRecord) {
  bool gone = false;
  ClosingWatchWindow* w = Panel(0, &gone);
  // No record yet: nothing is created.
  w->Show(FALSE);
  w->Move(frRect{5, 6, 105, 106});
  EXPECT_EQ(Layouts()->Find(kPanelLayoutKind, 0), nullptr);

  SaveRecord();
  w->Show(FALSE);
  EXPECT_FALSE(IsWindowVisible(w->platformWindow->window));
  EXPECT_FALSE(Layouts()->Find(kPanelLayoutKind, 0)->visible);
  w->Show(TRUE);
  EXPECT_TRUE(IsWindowVisible(w->platformWindow->window));
  EXPECT_TRUE(Layouts()->Find(kPanelLayoutKind, 0)->visible);
  w->Move(frRect{30, 40, 230, 140});
  EXPECT_WIN_RECT(Saved(Layouts()->Find(kPanelLayoutKind, 0)), 30, 40, 230, 140);

  // A native resize reaches the window as a move and is stored too.
  SetWindowPos(w->platformWindow->window, 0, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  INT32 now[4];
  w->platformWindow->vtbl->GetBounds(w->platformWindow, now);
  EXPECT_WIN_RECT(Saved(Layouts()->Find(kPanelLayoutKind, 0)), now[0], now[1], now[2], now[3]);

  // With flag 0x40 the lists stay as they are.
  w->creationFlags = kWinNoLayout;
  w->Show(FALSE);
  w->Move(frRect{1, 2, 3, 4});
  EXPECT_TRUE(Layouts()->Find(kPanelLayoutKind, 0)->visible);
  EXPECT_WIN_RECT(Saved(Layouts()->Find(kPanelLayoutKind, 0)), now[0], now[1], now[2], now[3]);
  w->Destroy(1);
  EXPECT_TRUE(gone);
}

TEST_F(frWindowTest, ContentAndWindowPointsAreInverseUnderScrollOffsets) {
  const INT32 docRect[4] = {0, 0, 400, 300};
  RecordingWindow* doc = Make(nullptr, osKindDocument, docRect);
  auto* pane = new frWindow(doc, frRect{30, 20, 230, 220}, 0);
  auto* inner = new frWindow(pane, frRect{15, 25, 115, 125}, 0);
  ASSERT_NE(inner->platformWindow.get(), nullptr);
  EXPECT_EQ(inner->platformWindow->kind, osKindAttached);
  EXPECT_EQ(inner->parentWindow, pane);
  struct Case {
    frPoint paneScroll, innerScroll, content, window;
  };
  // window = content + (window rectangle origin) - scroll offset, where the
  // window rectangle of inner is its bounds moved by the pane's corner less
  // the pane's scroll offset.
  const Case kCases[] = {
      {{0, 0}, {0, 0}, {0, 0}, {45, 45}},          {{0, 0}, {0, 0}, {7, 9}, {52, 54}},
      {{0, 40}, {0, 0}, {7, 9}, {52, 14}},         {{10, 0}, {5, 100}, {7, 9}, {37, -46}},
      {{-3, 8}, {20, -6}, {-50, 500}, {-22, 543}},
  };
  for (const Case& c : kCases) {
    pane->SetOrigin(c.paneScroll);
    inner->SetOrigin(c.innerScroll);
    const frPoint w = inner->ContentToWindow(c.content);
    EXPECT_EQ(w.x, c.window.x);
    EXPECT_EQ(w.y, c.window.y);
    const frPoint back = inner->WindowToContent(w);
    EXPECT_EQ(back.x, c.content.x);
    EXPECT_EQ(back.y, c.content.y);
  }
}

TEST_F(frWindowTest, ContentSizeReachesTheScrollBarsAndTheirPositionsAreAdopted) {
  const INT32 docRect[4] = {0, 0, 400, 300};
  RecordingWindow* doc = Make(nullptr, osKindDocument, docRect);
  auto* pane = new frWindow(doc, frRect{0, 0, 200, 100}, kWinVScroll);
  osPlatformWindow* r = pane->platformWindow;
  ASSERT_NE(r->vScroll, 0u);
  EXPECT_EQ(r->hScroll, 0u);
  pane->SetContentSize(200, 1000);
  EXPECT_EQ(pane->GetContentSize().y, 1000);
  INT32 pos = -1, minimum = -1, maximum = -1;
  r->vtbl->GetScrollInfo(r, TRUE, &pos, &minimum, &maximum);
  EXPECT_EQ(maximum, 1000);
  // A position past the end is held by the bar; the view adopts it.
  pane->SetOrigin(frPoint{0, 5000});
  pane->UpdateScrollBars();
  r->vtbl->GetScrollInfo(r, TRUE, &pos, nullptr, nullptr);
  EXPECT_LT(pos, 5000);
  EXPECT_EQ(pane->GetOrigin().y, pos);
  EXPECT_EQ(pane->ScrollOffset().y, pos);
  // Shrinking the content below the page brings the view back to 0.
  pane->SetContentSize(200, 50);
  EXPECT_EQ(pane->GetOrigin().y, 0);
}

// Erases the pane white, then draws "Hg" at (6, 40) and a line from (2, 2)
// to (60, 2) of the window's content through a context.
void DrawPaneSample(frWindow* w, osDevice* dc) {
  const INT32 local[4] = {0, 0, 120, 80};
  dc->vtbl->EraseRect(dc, local);
  dc->vtbl->MoveTo(dc, 6, 40);
  dc->vtbl->TextString(dc, "Hg");
  dc->vtbl->MoveTo(dc, 2, 2);
  dc->vtbl->LineTo(dc, 60, 2);
  (void)w;
}

TEST_F(frWindowTest, ADrawingContextWritesInTheWindowsFontAndColours) {
  const INT32 docRect[4] = {0, 0, 400, 300};
  RecordingWindow* doc = Make(nullptr, osKindDocument, docRect);
  // Three panes side by side: the first draws with attributes it holds,
  // the second sets the same ones on the context by hand, the third has
  // none.
  auto* held = new frWindow(doc, frRect{0, 0, 120, 80}, 0);
  auto* byHand = new frWindow(doc, frRect{0, 100, 120, 180}, 0);
  auto* plain = new frWindow(doc, frRect{0, 200, 120, 280}, 0);
  const ctColor red{255, 0, 0, 0};
  const ctColor yellow{255, 255, 0, 0};
  held->SetFont(nullptr, 3, 1, 24);
  held->SetForeColor(nullptr, red);
  held->SetBackColor(nullptr, yellow);
  EXPECT_EQ(held->drawAttrs, kDrawAttrFont | kDrawAttrForeColor | kDrawAttrBackColor);
  EXPECT_EQ(held->fontFace, 3u);
  EXPECT_EQ(held->fontPoints, 24);

  osDevice* dc = held->GetDrawContext();
  ASSERT_NE(dc, nullptr);
  DrawPaneSample(held, dc);
  held->ReleaseDrawContext(dc);

  dc = byHand->GetDrawContext();
  ASSERT_NE(dc, nullptr);
  dc->vtbl->TextFont(dc, 3, 1, 24);
  dc->vtbl->ForeColor(dc, &red, nullptr);
  dc->vtbl->BackColor(dc, &yellow, nullptr);
  DrawPaneSample(byHand, dc);
  byHand->ReleaseDrawContext(dc);

  dc = plain->GetDrawContext();
  ASSERT_NE(dc, nullptr);
  DrawPaneSample(plain, dc);
  plain->ReleaseDrawContext(dc);

  // Setting an attribute with a context applies it to that context at once.
  dc = plain->GetDrawContext();
  plain->SetForeColor(dc, red);
  dc->vtbl->MoveTo(dc, 2, 70);
  dc->vtbl->LineTo(dc, 60, 70);
  plain->ReleaseDrawContext(dc);
  EXPECT_EQ(plain->drawAttrs, kDrawAttrForeColor);

  INT32 w = 0, h = 0;
  const std::vector<UINT32> image = WindowImage(doc->platformWindow->window, &w, &h, 0xFFFFFF);
  ASSERT_GE(h, 280);
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "frwindow_draw.ppm";
  ASSERT_TRUE(WriteWindowPpm(path, w, h, image));
  std::string script = __FILE__;
  script = script.substr(0, script.rfind('/')) + "/draw_context.py ";
  const std::string command = "python3 " + script + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
