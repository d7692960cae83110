// The multiple-document frames: children per document and per New Window,
// the template's menu while a child is active, the Window menu's list, the
// arranging commands, the pane keys and closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/MDIFrameWnd.h"
#include "platform/mfc/MultiDocTemplate.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowPlace.h"
#include "tests/mfc/TestProgram.h"

namespace mfctest {
namespace {

// Runs an MDI program with one document template, sends it menu commands as a user would, and
// compares the resulting children, titles, menus and window places. The application installs the
// template and its main frame; the fixture builds a new application for each test and replaces the
// usual run loop with its own message pump. Tests send a command, pump where queued or idle work
// must finish, then look at the active child. The log from Ran() and the record of message boxes
// are shared, so they are cleared around each test.
class CMdiTestApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    AddDocTemplate(new CMultiDocTemplate(131, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CMDIChildWnd),
                                         RUNTIME_CLASS(CTestView)));
    auto* frame = new CMDIFrameWnd;
    if (!frame->LoadFrame(130)) return FALSE;
    // Set only after the frame has loaded, so after a failed load Frame() stays null and TearDown
    // has no window to destroy.
    m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOW);
    return TRUE;
  }
};

class MdiFrame : public testing::Test {
 protected:
  void SetUp() override {
    Ran().clear();
    platform::ClearMessageBoxes();
    app = std::make_unique<CMdiTestApp>();
    AfxWinInit(0, "", SW_SHOWNORMAL);
    ASSERT_TRUE(app->InitInstance());
    Pump();
  }
  void TearDown() override {
    // Documents close while their frame still exists; the pump then drains what the destroyed
    // windows left queued, and needs the application object, so that is released last.
    app->CloseAllDocuments(TRUE);
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    Pump();
    app->ExitInstance();
    app.reset();
    AfxClearTempMaps();
    platform::ClearMessageBoxes();
  }
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      // A quit message is dropped rather than ending the loop, since the queue must be emptied and
      // a leftover would reach the next test.
      if (msg.message == WM_QUIT) continue;
      // A message taken here, such as an accelerator key, must not be dispatched as well.
      if (!app->PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    // Idle work runs once, after the queue is empty. The check matters in TearDown, which gtest
    // runs even when SetUp failed before a main window was set.
    if (Frame()) Frame()->OnIdleUpdateCmdUI();
  }
  CMDIFrameWnd* Frame() const { return static_cast<CMDIFrameWnd*>(app->m_pMainWnd); }
  CMDIChildWnd* Active() const { return Frame()->MDIGetActive(); }
  // Returns whichever document is active afterwards. If creation failed with another document
  // open, that older one would come back, so a test wanting two must compare them.
  CDocument* NewDoc() {
    Frame()->SendMessage(WM_COMMAND, ID_FILE_NEW);
    Pump();
    return Frame()->GetActiveDocument();
  }
  std::string TitleOf(CWnd* w) const {
    std::string text;
    w->GetWindowText(text);
    return text;
  }
  CRect PlaceOf(CWnd* child) const {
    // Screen coordinates, so places are comparable between children but not with client positions.
    CRect r;
    ::GetWindowRect(child->m_hWnd, &r);
    return r;
  }
  // Opens the second popup of the menu bar (index 1), reads its items and closes it again, so
  // callers examine the result with no menu left open.
  platform::MenuShown WindowMenu() {
    platform::MenuShown shown;
    EXPECT_TRUE(platform::OpenMenuBarPopup(Frame()->m_hWnd, 1));
    EXPECT_TRUE(platform::OpenMenuShown(&shown));
    platform::CancelMenu();
    Pump();
    return shown;
  }

  std::unique_ptr<CMdiTestApp> app;
};

TEST_F(MdiFrame, EachNewDocumentIsAnActiveChildUnderTheTemplateMenu) {
  // Kept from before any child exists, to recognise the same menu once the last child has closed.
  const HMENU own = ::GetMenu(Frame()->m_hWnd);
  EXPECT_EQ(Active(), nullptr);
  CDocument* first = NewDoc();
  ASSERT_NE(first, nullptr);
  CMDIChildWnd* firstChild = Active();
  CDocument* second = NewDoc();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(Active(), firstChild);
  EXPECT_EQ(TitleOf(firstChild), "Note1");
  EXPECT_EQ(TitleOf(Active()), "Note2");
  EXPECT_EQ(TitleOf(Frame()), "Note2 - Mdi Test");
  EXPECT_NE(::GetMenu(Frame()->m_hWnd), own);  // the template's, with its Window menu
  EXPECT_NE(Frame()->GetWindowMenuPopup(::GetMenu(Frame()->m_hWnd)), HMENU(0));

  // Commands reach the active child's view and document.
  Frame()->SendMessage(WM_COMMAND, kViewCommand);
  Frame()->SendMessage(WM_COMMAND, kDocCommand);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"view", "document"}));

  // Closing both children closes their documents and brings the frame's
  // own menu back; the Window commands are then disabled.
  Active()->SendMessage(WM_CLOSE);
  Pump();
  EXPECT_EQ(Active(), firstChild);
  EXPECT_EQ(Frame()->GetActiveDocument(), first);
  Active()->SendMessage(WM_CLOSE);
  Pump();
  EXPECT_EQ(Active(), nullptr);
  EXPECT_EQ(::GetMenu(Frame()->m_hWnd), own);
  EXPECT_EQ(TitleOf(Frame()), "Mdi Test");
}

TEST_F(MdiFrame, WindowMenuListsTheChildrenAndActivatesTheChosenOne) {
  NewDoc();
  CMDIChildWnd* first = Active();
  NewDoc();
  NewDoc();
  for (int round = 0; round < 2; round++) {  // made anew each time it opens
    const platform::MenuShown menu = WindowMenu();
    std::vector<std::string> listed;
    std::vector<bool> checked;
    bool separatorBefore = false;
    for (size_t i = 0; i < menu.items.size(); i++)
      if (menu.items[i].id >= AFX_IDM_FIRST_MDICHILD) {
        // Looked at for the first child entry only; the index test keeps a list starting at item 0
        // from reading before the array.
        if (listed.empty()) separatorBefore = i > 0 && menu.items[i - 1].separator;
        listed.push_back(menu.items[i].text);
        checked.push_back(menu.items[i].checked);
      } else if (menu.items[i].id == ID_WINDOW_CASCADE) {
        EXPECT_TRUE(menu.items[i].enabled);
      }
    EXPECT_TRUE(separatorBefore);
    // Exactly three entries in both rounds: if opening the menu appended to the old list, the
    // second round would find six.
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 Note1", "&2 Note2", "&3 Note3"}));
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true}));
  }
  // A child's window identifier is also the command of its menu entry, so this equals choosing "&1
  // Note1".
  Frame()->SendMessage(WM_COMMAND, ::GetDlgCtrlID(first->m_hWnd));
  Pump();
  EXPECT_EQ(Active(), first);
}

TEST_F(MdiFrame, NewWindowShowsTheDocumentAgainAndClosesOneChildAtATime) {
  CDocument* doc = NewDoc();
  CMDIChildWnd* first = Active();
  Frame()->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
  Pump();
  CMDIChildWnd* second = Active();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->GetActiveDocument(), doc);
  // The first child was titled before a second window existed, so its title is renewed here to
  // gain the ":1".
  first->OnUpdateFrameTitle(TRUE);
  EXPECT_EQ(TitleOf(first), "Note1:1");
  EXPECT_EQ(TitleOf(second), "Note1:2");

  second->SendMessage(WM_CLOSE);  // the document stays with its other child
  Pump();
  EXPECT_EQ(Active(), first);
  EXPECT_EQ(Frame()->GetActiveDocument(), doc);
  // With one child left the number is dropped again.
  EXPECT_EQ(TitleOf(first), "Note1");
}

TEST_F(MdiFrame, CascadeAndTileArrangeTheChildren) {
  NewDoc();
  CMDIChildWnd* a = Active();
  NewDoc();
  CMDIChildWnd* b = Active();

  Frame()->SendMessage(WM_COMMAND, ID_WINDOW_TILE_VERT);  // side by side
  CRect ra = PlaceOf(a), rb = PlaceOf(b);
  EXPECT_EQ(ra.top, rb.top);
  EXPECT_EQ(ra.Height(), rb.Height());
  EXPECT_LE(std::max(ra.left, rb.left), std::min(ra.right, rb.right));  // touching, not overlapping
  EXPECT_NE(ra.left, rb.left);

  Frame()->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ);  // one above the other
  ra = PlaceOf(a), rb = PlaceOf(b);
  EXPECT_EQ(ra.left, rb.left);
  EXPECT_EQ(ra.Width(), rb.Width());
  EXPECT_LE(std::max(ra.top, rb.top), std::min(ra.bottom, rb.bottom));
  EXPECT_NE(ra.top, rb.top);

  Frame()->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);  // the active one farthest in
  ra = PlaceOf(a), rb = PlaceOf(b);
  // The second child is active, so it lies further right and down than the first, at equal size.
  EXPECT_GT(rb.left, ra.left);
  EXPECT_GT(rb.top, ra.top);
  EXPECT_EQ(ra.Width(), rb.Width());
  EXPECT_EQ(ra.Height(), rb.Height());
  EXPECT_EQ(Active(), b);
}

TEST_F(MdiFrame, PaneKeysStepThroughTheChildren) {
  NewDoc();
  CMDIChildWnd* a = Active();
  NewDoc();
  CMDIChildWnd* b = Active();
  // F6 pressed in the active child's view: the template's key.
  CWnd* view = b->GetDlgItem(AFX_IDW_PANE_FIRST);
  ASSERT_NE(view, nullptr);
  // VK_F1 + 5 is F6. The message is handed straight to the translation step instead of being
  // queued, so the TRUE result shows that the key was taken as a command.
  MSG key{view->m_hWnd, WM_KEYDOWN, VK_F1 + 5, 0, 0, {0, 0}};
  EXPECT_TRUE(app->PreTranslateMessage(&key));
  Pump();
  EXPECT_EQ(Active(), a);
  // Next pane went from b round to a; previous goes back to b.
  Frame()->SendMessage(WM_COMMAND, ID_PREV_PANE);
  Pump();
  EXPECT_EQ(Active(), b);
}

TEST_F(MdiFrame, WindowCommandsNeedAChild) {
  Ran().clear();
  for (UINT id : {ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE, ID_NEXT_PANE}) {
    // Nothing happens, nothing fails.
    Frame()->SendMessage(WM_COMMAND, id);
    Pump();
    EXPECT_EQ(Active(), nullptr) << id;
  }
  // SetUp emptied this record, so a box raised by any of the commands would show here.
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
}

}  // namespace
}  // namespace mfctest
