// The control bars and the static splitter in a frame as the programs make
// it: the toolbar across the top, the status bar across the bottom and a
// two-pane splitter between; a toolbar click reaching its handler, update
// handlers enabling and checking buttons and naming panes, the key
// indicators, tips and fly-by prompts, the View menu's bar commands, and
// the splitter's panes, sizes and dragged bar.
#include "platform/mfc/ControlBars.h"

#include <gtest/gtest.h>

#include "platform/mfc/Splitter.h"
#include "platform/win/Input.h"
#include "support/InjectedClicks.h"
#include "tests/mfc/TestProgram.h"

namespace mfctest {
namespace {

constexpr UINT kGo = 40011;
constexpr UINT kStep = 40012;      // its update handler disables it
constexpr UINT kNobody = 40013;    // no handler: disabled at idle time
constexpr UINT kLinePane = 40020;  // its update handler names it
constexpr UINT kBarsFrame = 129;

bool g_stepEnabled = false;
bool g_goChecked = false;

class CBarsFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CBarsFrame)
 public:
  CToolBar toolBar;
  CStatusBar statusBar;
  CSplitterWnd splitter;

  int32_t OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (!toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP) ||
        !toolBar.LoadToolBar(kBarsFrame))
      return -1;
    static const UINT indicators[] = {ID_SEPARATOR, kLinePane, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                      ID_INDICATOR_SCRL};
    if (!statusBar.Create(this) || !statusBar.SetIndicators(indicators, 5)) return -1;
    toolBar.SetBarStyle(toolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    toolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&toolBar);
    return 0;
  }
  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) override {
    return splitter.CreateStatic(this, 1, 2) &&
           splitter.CreateView(0, 0, RUNTIME_CLASS(CTestView), CSize(128, 0), pContext) &&
           splitter.CreateView(0, 1, RUNTIME_CLASS(CTestView), CSize(0, 0), pContext);
  }
  afx_msg void OnGo() { Ran().push_back("go"); }
  afx_msg void OnUpdateGo(CCmdUI* ui) { ui->SetCheck(g_goChecked ? 1 : 0); }
  afx_msg void OnStep() { Ran().push_back("step"); }
  afx_msg void OnUpdateStep(CCmdUI* ui) { ui->Enable(g_stepEnabled); }
  afx_msg void OnUpdateLinePane(CCmdUI* ui) {
    ui->Enable();
    ui->SetText("Line 12");
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CBarsFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CBarsFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(kGo, OnGo)
ON_UPDATE_COMMAND_UI(kGo, OnUpdateGo)
ON_COMMAND(kStep, OnStep)
ON_UPDATE_COMMAND_UI(kStep, OnUpdateStep)
ON_UPDATE_COMMAND_UI(kLinePane, OnUpdateLinePane)
END_MESSAGE_MAP()

class ControlBarsTest : public TestProgram {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    g_stepEnabled = false;
    g_goChecked = false;
    Ran().clear();
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CTestView);
    frame = new CBarsFrame;
    ASSERT_TRUE(frame->LoadFrame(kBarsFrame, WS_OVERLAPPEDWINDOW, nullptr, &context));
    frame->ShowWindow(SW_SHOW);
    frame->SetWindowPos(nullptr, 50, 40, 500, 300, SWP_NOZORDER);
    Pump();
  }
  void TearDown() override {
    if (frame && frame->m_hWnd) frame->DestroyWindow();
    Pump();
    platform::InputReset();
    TestProgram::TearDown();
  }
  // The bars' items updated as at idle time.
  void Idle() {
    frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE);
    Pump();
  }
  CRect ClientRectOf(const CWnd& w) const {
    CRect r;
    w.GetWindowRect(r);
    frame->ScreenToClient(r);
    return r;
  }
  POINT ButtonMiddle(UINT id) const {
    CRect r;
    frame->toolBar.GetItemRect(frame->toolBar.CommandToIndex(id), r);
    frame->toolBar.ClientToScreen(r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<std::string> PaneTexts() const {
    platform::StatusBarView view;
    EXPECT_TRUE(platform::ReadStatusBar(frame->statusBar.m_hWnd, &view));
    return view.texts;
  }
  CBarsFrame* frame = nullptr;
};

// Toolbar across the top, status bar across the bottom, the splitter with
// its two panes (128 pixels, a 6-pixel bar, the rest) in between.
TEST_F(ControlBarsTest, BarsAndSplitterShareTheClientArea) {
  CRect client;
  frame->GetClientRect(client);
  const CRect tool = ClientRectOf(frame->toolBar), status = ClientRectOf(frame->statusBar),
              split = ClientRectOf(frame->splitter);
  EXPECT_EQ(tool.top, 0);
  EXPECT_EQ(tool.Width(), client.Width());
  EXPECT_EQ(tool.Height(), 22 + 4);
  EXPECT_EQ(status.bottom, client.bottom);
  EXPECT_EQ(status.Width(), client.Width());
  EXPECT_GT(status.Height(), 8);
  EXPECT_EQ(split.top, tool.bottom);
  EXPECT_EQ(split.bottom, status.top);
  EXPECT_EQ(split.Width(), client.Width());
  EXPECT_EQ(frame->GetControlBar(AFX_IDW_TOOLBAR), &frame->toolBar);
  EXPECT_EQ(frame->GetControlBar(AFX_IDW_STATUS_BAR), &frame->statusBar);

  CWnd* left = frame->splitter.GetPane(0, 0);
  CWnd* right = frame->splitter.GetPane(0, 1);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(left->IsKindOf(RUNTIME_CLASS(CTestView)));
  EXPECT_EQ(left->GetDlgCtrlID(), static_cast<int32_t>(AFX_IDW_PANE_FIRST));
  EXPECT_EQ(right->GetDlgCtrlID(), static_cast<int32_t>(AFX_IDW_PANE_FIRST) + 1);
  EXPECT_EQ(frame->splitter.GetPane(1, 0), nullptr);
  CRect l, r;
  left->GetWindowRect(l);
  right->GetWindowRect(r);
  EXPECT_EQ(l.Width(), 128);
  EXPECT_EQ(l.Height(), split.Height());
  EXPECT_EQ(r.left - l.right, CSplitterWnd::kBarSize);
  EXPECT_EQ(r.Width(), split.Width() - 128 - CSplitterWnd::kBarSize);

  // A wider frame widens the right pane; the left keeps its width.
  frame->SetWindowPos(nullptr, 50, 40, 600, 300, SWP_NOZORDER);
  Pump();
  left->GetWindowRect(l);
  right->GetWindowRect(r);
  EXPECT_EQ(l.Width(), 128);
  EXPECT_EQ(r.Width(), ClientRectOf(frame->splitter).Width() - 128 - CSplitterWnd::kBarSize);
}

// Next and previous pane go round the panes, each the frame's active view.
TEST_F(ControlBarsTest, SplitterActivatesTheNextPane) {
  CWnd* left = frame->splitter.GetPane(0, 0);
  CWnd* right = frame->splitter.GetPane(0, 1);
  EXPECT_EQ(frame->splitter.GetActivePane(), nullptr);
  struct Step {
    BOOL prev;
    CWnd* active;
  };
  for (const Step& s : {Step{FALSE, left}, Step{FALSE, right}, Step{FALSE, left}, Step{TRUE, right}}) {
    frame->splitter.ActivateNext(s.prev);
    EXPECT_EQ(static_cast<CWnd*>(frame->GetActiveView()), s.active);
    int32_t row = -1, col = -1;
    EXPECT_EQ(frame->splitter.GetActivePane(&row, &col), s.active);
    EXPECT_EQ(col, s.active == left ? 0 : 1);
  }
}

// The bar between the panes dragged to the right, and past the end.
TEST_F(ControlBarsTest, SplitterBarDrags) {
  CRect split;
  frame->splitter.GetWindowRect(split);
  const int32_t y = split.top + 20;
  InjectClickAt(POINT{0, 0}, split.left + 130, y, {POINT{split.left + 200, y}});
  int32_t current = 0, least = 0;
  frame->splitter.GetColumnInfo(0, current, least);
  EXPECT_EQ(current, 198);  // the press was 2 pixels into the bar, and stays there
  InjectClickAt(POINT{0, 0}, split.left + 200, y, {POINT{split.left + 5000, y}});
  frame->splitter.GetColumnInfo(0, current, least);
  EXPECT_EQ(current, split.Width() - CSplitterWnd::kBarSize);
  frame->splitter.GetColumnInfo(1, current, least);
  EXPECT_EQ(current, 0);
  // A press on a pane is the pane's, not a drag.
  CRect before;
  frame->splitter.GetPane(0, 0)->GetWindowRect(before);
  InjectClickAt(POINT{0, 0}, split.left + 50, y, {POINT{split.left + 10, y}});
  CRect after;
  frame->splitter.GetPane(0, 0)->GetWindowRect(after);
  EXPECT_EQ(after.Width(), before.Width());
}

// A click reaches the frame's handler; at idle time update handlers
// disable and check buttons, and a button nobody answers is disabled; a
// disabled button's click runs nothing.
TEST_F(ControlBarsTest, ToolbarClicksAndUpdates) {
  InjectClickAt(POINT{0, 0}, ButtonMiddle(kGo).x, ButtonMiddle(kGo).y);
  Pump();
  EXPECT_EQ(Ran(), std::vector<std::string>({"go"}));
  struct Step {
    bool stepEnabled, goChecked;
  };
  for (const Step& s : {Step{false, true}, Step{true, false}}) {
    g_stepEnabled = s.stepEnabled;
    g_goChecked = s.goChecked;
    Idle();
    EXPECT_EQ(frame->toolBar.SendMessage(TB_ISBUTTONENABLED, kStep), s.stepEnabled ? 1 : 0);
    EXPECT_EQ(frame->toolBar.SendMessage(TB_ISBUTTONCHECKED, kGo), s.goChecked ? 1 : 0);
    EXPECT_EQ(frame->toolBar.SendMessage(TB_ISBUTTONENABLED, kGo), 1);
    EXPECT_EQ(frame->toolBar.SendMessage(TB_ISBUTTONENABLED, kNobody), 0);
    EXPECT_EQ((frame->toolBar.GetButtonStyle(frame->toolBar.CommandToIndex(kStep)) & TBBS_DISABLED) != 0,
              !s.stepEnabled);
  }
  g_stepEnabled = false;
  Idle();
  Ran().clear();
  InjectClickAt(POINT{0, 0}, ButtonMiddle(kStep).x, ButtonMiddle(kStep).y);
  Pump();
  EXPECT_TRUE(Ran().empty());
  g_stepEnabled = true;
  Idle();
  InjectClickAt(POINT{0, 0}, ButtonMiddle(kStep).x, ButtonMiddle(kStep).y);
  Pump();
  EXPECT_EQ(Ran(), std::vector<std::string>({"step"}));
}

// The message pane, the line pane its handler names, and CAP, NUM and SCRL
// shown while their keys are toggled on.
TEST_F(ControlBarsTest, StatusPanesAndKeyIndicators) {
  Idle();
  EXPECT_EQ(PaneTexts(), std::vector<std::string>({"Ready", "Line 12", "", "", ""}));
  platform::InjectKey(VK_CAPITAL, true);
  platform::InjectKey(VK_CAPITAL, false);
  platform::InjectKey(0x91, true);  // Scroll Lock
  platform::InjectKey(0x91, false);
  Pump();
  Idle();
  EXPECT_EQ(PaneTexts(), std::vector<std::string>({"Ready", "Line 12", "CAP", "", "SCRL"}));
  platform::InjectKey(VK_CAPITAL, true);
  platform::InjectKey(VK_CAPITAL, false);
  Pump();
  Idle();
  EXPECT_EQ(PaneTexts(), std::vector<std::string>({"Ready", "Line 12", "", "", "SCRL"}));
  // Panes: the message pane stretches over what the indicators leave.
  CRect client, first, last;
  frame->statusBar.GetClientRect(client);
  frame->statusBar.GetItemRect(0, first);
  frame->statusBar.GetItemRect(4, last);
  EXPECT_EQ(first.left, 0);
  EXPECT_EQ(last.right, client.right);
  EXPECT_EQ(frame->statusBar.CommandToIndex(ID_INDICATOR_NUM), 3);
  // An indicator's pane is as wide as its text, measured while the bar was
  // not yet placed.
  CRect cap;
  frame->statusBar.GetItemRect(2, cap);
  EXPECT_GT(cap.Width(), 6 + 12);
  EXPECT_EQ(frame->statusBar.GetPaneStyle(0), SBPS_NOBORDERS | SBPS_STRETCH);
}

// The pointer over a button shows its tip and its prompt in the message
// pane; off the buttons the idle prompt comes back. Without CBRS_TOOLTIPS
// no tip shows, and without CBRS_FLYBY the pane keeps its text.
TEST_F(ControlBarsTest, TipsAndFlyByPrompts) {
  const POINT go = ButtonMiddle(kGo), step = ButtonMiddle(kStep);
  auto move = [&](POINT p) {
    platform::InjectMouse(WM_MOUSEMOVE, p.x, p.y, 0);
    Pump();
  };
  auto tip = [&] {
    platform::ToolbarView view;
    EXPECT_TRUE(platform::ReadToolbar(frame->toolBar.m_hWnd, &view));
    return view.tip;
  };
  move(go);
  EXPECT_EQ(tip(), "Go");
  EXPECT_EQ(PaneTexts()[0], "Run the test");
  move(step);
  EXPECT_EQ(tip(), "Step");
  EXPECT_EQ(PaneTexts()[0], "Take one step");
  move(POINT{step.x, step.y + 100});
  frame->toolBar.SendMessage(WM_TIMER, 1);  // the toolbar's look for a pointer gone
  Pump();
  EXPECT_EQ(tip(), "");
  EXPECT_EQ(PaneTexts()[0], "Ready");

  frame->toolBar.SetBarStyle(frame->toolBar.GetBarStyle() & ~(CBRS_TOOLTIPS | CBRS_FLYBY));
  move(go);
  EXPECT_EQ(tip(), "");
  EXPECT_EQ(PaneTexts()[0], "Ready");
}

// A lit menu item's prompt shows in the message pane while the menu is
// open; the idle prompt comes back when it closes.
TEST_F(ControlBarsTest, MenuItemPromptsWhileLit) {
  ASSERT_TRUE(platform::OpenMenuBarPopup(frame->m_hWnd, 0));
  platform::MenuShown shown;
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  SendMessageA(shown.window, WM_KEYDOWN, VK_DOWN, 0);
  Pump();
  EXPECT_EQ(PaneTexts()[0], "Show or hide the toolbar");
  SendMessageA(shown.window, WM_KEYDOWN, VK_DOWN, 0);
  Pump();
  EXPECT_EQ(PaneTexts()[0], "Show or hide the status bar");
  platform::CancelMenu();
  Pump();
  EXPECT_EQ(PaneTexts()[0], "Ready");
}

// View > Toolbar and View > Status Bar hide and show their bars with check
// marks; the splitter takes the room they leave.
TEST_F(ControlBarsTest, ViewMenuShowsAndHidesBars) {
  CMenu* view = frame->GetMenu()->GetSubMenu(0);
  auto checked = [&](UINT id) {
    frame->SendMessage(WM_INITMENUPOPUP, view->m_hMenu, 0);
    return (view->GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0;
  };
  EXPECT_TRUE(checked(ID_VIEW_TOOLBAR));
  EXPECT_TRUE(checked(ID_VIEW_STATUS_BAR));
  frame->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
  Pump();
  EXPECT_FALSE(frame->toolBar.IsVisible());
  EXPECT_FALSE(checked(ID_VIEW_TOOLBAR));
  EXPECT_EQ(ClientRectOf(frame->splitter).top, 0);
  frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
  Pump();
  CRect client;
  frame->GetClientRect(client);
  EXPECT_EQ(ClientRectOf(frame->splitter).bottom, client.bottom);
  EXPECT_FALSE(checked(ID_VIEW_STATUS_BAR));
  EXPECT_EQ(view->GetMenuState(ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_GRAYED, 0u);
  frame->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR);
  Pump();
  EXPECT_TRUE(frame->toolBar.IsVisible());
  EXPECT_TRUE(checked(ID_VIEW_TOOLBAR));
  EXPECT_EQ(ClientRectOf(frame->splitter).top, ClientRectOf(frame->toolBar).bottom);
}

}  // namespace
}  // namespace mfctest
