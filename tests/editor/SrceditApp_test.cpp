// The script editor's start: an empty frame, a document, an error file
// through a folder named like one, and a toolset that cannot start; the
// frame's bars, window type, menu and keys.
#include <gtest/gtest.h>

#include <regex>

#include "editor/component/SourceViewMfc.h"
#include "platform/win/Atoms.h"
#include "platform/win/BarControls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/Registry.h"
#include "tests/editor/EditorProgram.h"

namespace {

using EditorStart = EditorProgram;

TEST_F(EditorStart, WithoutAFileTheFrameIsEmpty) {
  ASSERT_TRUE(Start());
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(Frame()->IsWindowVisible());
  // No blank document is made when the command line names no file.
  EXPECT_TRUE(Documents().empty());
  EXPECT_EQ(Frame()->MDIGetActive(), nullptr);
  std::string title;
  Frame()->GetWindowText(title);
  EXPECT_EQ(title, "Kemra Script Editor");
  // The property hangs on the frame's window, so it can be read with the window handle alone.
  EXPECT_EQ(GetPropA(Frame()->m_hWnd, "KemraType"), 0x72635362u);
  EXPECT_NE(app->toolset, nullptr);
  // The component's options are on but "Spaces For Tabs".
  EXPECT_EQ(CSourceViewMfc::Options() & 0x7F, 0x7Du);
  // The editor's token classes have their first-run colours.
  ASSERT_GE(CSourceViewMfc::ColourTable().size(), 35u);
  // The table is indexed by token class, here far above the scanner's own 2 to 10. With red in the
  // low byte, class 32 is red and class 33 blue.
  EXPECT_EQ(CSourceViewMfc::ColourTable()[32].screen.fore, 0x0000FFu);
  EXPECT_EQ(CSourceViewMfc::ColourTable()[33].screen.fore, 0xFF0000u);
}

TEST_F(EditorStart, AFileOpensAsItsDocument) {
  const std::string path = MakeFile("a.ksc", "class A {\r\n}\r\n");
  // The quotes keep a path with blanks together as one argument.
  ASSERT_TRUE(Start("\"" + path + "\""));
  EXPECT_EQ(Documents(), std::vector<std::string>{path});
  EXPECT_EQ(ActivePath(), path);
  // A script taken for an error file would fill the error list instead.
  EXPECT_EQ(Frame()->ErrorBar().GetMessageCount(), 0);
  // The recent-file list below the settings key holds it.
  ASSERT_NE(app->m_pRecentFileList, nullptr);
  ASSERT_EQ(app->m_pRecentFileList->GetCount(), 1);
  EXPECT_EQ((*app->m_pRecentFileList)[0], path);
  // The recent files are held in memory until this call writes them, so the profile is read only
  // afterwards.
  app->SaveStdProfileSettings();
  EXPECT_EQ(app->GetProfileString("Recent File List", "File1"), path);
  HKEY key = 0;
  // Opening the key itself shows where the settings stand: under the current user, by company,
  // program and editor name.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kemra Entertainment\\KemraEdit\\Kemra Source Editor",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(EditorStart, APathHoldingDotErrAnywhereLoadsTheErrorList) {
  // The folder's name holds ".err": the script counts as an error file.
  const std::string path = MakeFile("my.errors/a.ksc", "error: a.ksc(3) bad\r\nwarning: b.ksc(1) odd\nplain");
  // The match is on the whole path, not on the extension: ".err" is found in "my.errors" although
  // the file ends in ".ksc".
  ASSERT_TRUE(Start("\"" + path + "\""));
  EXPECT_TRUE(Documents().empty());
  // Both CR LF and a bare line feed end a message. The last line counts without a line end, and a
  // line with no "error:" or "warning:" is kept as well.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"error: a.ksc(3) bad", "warning: b.ksc(1) odd", "plain"}));
}

TEST_F(EditorStart, AFileThatCannotBeOpenedEndsTheStart) {
  // The file is never made in the test's folder, so opening it fails and Start reports false.
  EXPECT_FALSE(Start("\"" + platform::EnginePath((Folder() / "none.ksc").c_str()) + "\""));
  EXPECT_TRUE(Documents().empty());
}

TEST_F(EditorStart, AToolsetThatCannotStartShowsItsStatusAndEndsTheStart) {
  // The factory is a replaceable function that the program calls during its start, so it must be
  // set before Start.
  CSrceditApp::MakeToolset() = [](const BuilderHostParams* params, BuilderHost** out) -> INT32 {
    // The parameter block states its own size, which must cover at least the first 8 bytes.
    EXPECT_GE(params->size, 8u);
    *out = nullptr;
    // Any status but success ends the start; this number must come back in the message's brackets.
    return 7;
  };
  EXPECT_FALSE(Start());
  const auto& boxes = platform::MessageBoxesShown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error initializing the Revuriz toolset (7).");
  EXPECT_EQ(boxes[0].caption, "KemraEdit");
  // The mask picks out the icon bits, so the buttons chosen for the box do not matter.
  EXPECT_EQ(boxes[0].flags & 0xF0, MB_ICONHAND);
  // The frame outlives the failed start; the box needs it as its owner.
  ASSERT_NE(Frame(), nullptr);
  EXPECT_EQ(boxes[0].owner, Frame()->m_hWnd);
  EXPECT_TRUE(Frame()->IsWindowVisible()) << "the frame is shown before the box";
}

TEST_F(EditorStart, TheBarsHoldTheirButtonsAndPanes) {
  ASSERT_TRUE(Start());
  platform::ToolbarView toolbar;
  ASSERT_TRUE(platform::ReadToolbar(Frame()->ToolBar().m_hWnd, &toolbar));
  std::vector<int32_t> ids;
  // Separators are kept as 0, so the comparison covers the grouping as well as the order of the
  // buttons.
  for (const auto& item : toolbar.items) ids.push_back(item.id);
  // New, Open, Save, Print; Cut, Copy, Paste, Undo, Redo; Find, Find Next;
  // the bookmarks; Compile, Previous Error, Next Error (0: a separator).
  const std::vector<int32_t> expected = {57600, 57601, 57603, 57607, 0,     57635, 57634, 57637,
                                         57643, 57644, 0,     57636, 32774, 0,     40027, 40028,
                                         40029, 40030, 0,     32778, 32780, 32779};
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(Frame()->ToolBar().GetDlgCtrlID(), static_cast<int32_t>(AFX_IDW_TOOLBAR));
  // Only these three style bits are compared; the docking bits may differ.
  const DWORD barStyle = Frame()->ToolBar().GetBarStyle();
  EXPECT_EQ(barStyle & (CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC),
            CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);

  CStatusBar& status = Frame()->StatusBar();
  ASSERT_EQ(status.GetDlgCtrlID(), static_cast<int32_t>(AFX_IDW_STATUS_BAR));
  std::vector<UINT> panes;
  for (int32_t i = 0; i < 4; ++i) panes.push_back(status.GetItemID(i));
  // The order is fixed for the callers: the line and column text goes to pane 1 and the overwrite
  // indicator is pane 3.
  EXPECT_EQ(panes, (std::vector<UINT>{ID_SEPARATOR, kLineColumnPane, ID_INDICATOR_CAPS, ID_INDICATOR_OVR}));

  CErrorBar& errors = Frame()->ErrorBar();
  ASSERT_NE(errors.m_hWnd, 0u);
  EXPECT_EQ(errors.GetDlgCtrlID(), 138);
  EXPECT_TRUE(errors.IsWindowVisible());
  ASSERT_NE(errors.GetList(), 0u);
  EXPECT_EQ(::GetDlgCtrlID(errors.GetList()), 1028);
  EXPECT_TRUE(::IsWindowEnabled(errors.GetList())) << "the list has no command, yet it is not disabled";
  // The list fills the bar.
  RECT bar, list;
  ::GetWindowRect(errors.m_hWnd, &bar);
  ::GetWindowRect(errors.GetList(), &list);
  // Both rectangles are in screen coordinates, so their edges compare directly.
  EXPECT_EQ(list.left, bar.left);
  EXPECT_EQ(list.top, bar.top);
  EXPECT_EQ(list.right, bar.right);
  EXPECT_EQ(list.bottom, bar.bottom);
  // Guards the four checks above, which would also hold for a bar of no height.
  EXPECT_GT(bar.bottom, bar.top);
  // Docked at the bottom, above the status bar.
  RECT statusRect;
  ::GetWindowRect(status.m_hWnd, &statusRect);
  // A rectangle's bottom is the first row below it, so equal values mean that the two bars touch
  // without a gap.
  EXPECT_EQ(bar.bottom, statusRect.top);
}

TEST_F(EditorStart, TheLinePaneAndTheOverwriteIndicatorFollowTheView) {
  ASSERT_TRUE(Start());
  CStatusBar& status = Frame()->StatusBar();
  EXPECT_EQ(status.GetPaneText(1), "");
  // The column comes first and the line second, the reverse of the order in the pane's text.
  Frame()->SetLineColumn(7, 3, TRUE);
  EXPECT_EQ(status.GetPaneText(1), "Ln 3, Col 7");
  // FALSE clears the pane whatever the two numbers are.
  Frame()->SetLineColumn(7, 3, FALSE);
  EXPECT_EQ(status.GetPaneText(1), "");

  for (BOOL over : {TRUE, FALSE}) {
    CSourceViewMfc::Overwrite() = over;
    // The indicator is not changed by setting the flag; it follows when the program's messages are
    // pumped.
    Pump();
    // The pane's text stays in place. The disabled style is what shows the mode, and the last
    // round leaves overwrite off.
    EXPECT_EQ((status.GetPaneStyle(3) & SBPS_DISABLED) == 0, over != FALSE) << over;
  }
}

// Every row of the command table: the popup it stands in, its text, and
// whether it is offered.
TEST_F(EditorStart, TheMenuHoldsEveryCommandInItsPopup) {
  const std::string path = MakeFile("a.ksc", "x");
  // Commands such as Close, Save and Undo are answered by a document or its view, so one must be
  // open for them to be offered.
  ASSERT_TRUE(Start("\"" + path + "\""));
  struct Row {
    int32_t popup;
    UINT id;
    const char* text;
    bool enabled;
  };
  // Rows are looked up by command number within their popup, so their order here is free, and a
  // menu item without a row does not fail the test.
  const Row kRows[] = {
      {0, 57600, "&New\tCtrl+N", true},
      {0, 57601, "&Open...\tCtrl+O", true},
      {0, 57602, "&Close\tCtrl+W", true},
      {0, 57603, "&Save\tCtrl+S", true},
      {0, 57604, "Save &As...", true},
      {0, 57607, "&Print...\tCtrl+P", true},
      {0, 57609, "Print Pre&view", true},
      {0, 57606, "P&rint Setup...", true},
      {0, 57665, "E&xit", true},
      {1, 57643, "&Undo\tCtrl+Z", true},
      {1, 57644, "&Redo\tCtrl+R", true},
      {1, 57635, "Cu&t\tCtrl+X", true},
      {1, 57634, "&Copy\tCtrl+C", true},
      {1, 57637, "&Paste\tCtrl+V", true},
      {1, 57642, "&Select All\tCtrl-A", true},
      {1, 57636, "&Find...\tF3", true},
      {1, 57641, "&Replace...\tCtrl+F3", true},
      {1, 32784, "&Auto Format\tALT+F8", true},
      {2, 32778, "&Compile\tF7", true},
      {2, 32780, "&Previous Error\tShift+F4", true},
      {2, 32779, "&Next Error\tF4", true},
      {3, 32771, "&Editor...", true},
      {3, 32776, "&Colors...", true},
      {4, 59392, "&Toolbar", true},
      {4, 59393, "&Status Bar", true},
      {5, 57648, "&New Window", true},
      {5, 57650, "&Cascade", true},
      {5, 57651, "&Tile", true},
      {5, 57649, "&Arrange Icons", true},
      {6, 57664, "&About Script Editor...", true},
  };
  const char* const kPopups[] = {"&File", "&Edit", "&Build", "&Options", "&View", "&Window", "&Help"};
  const HMENU bar = ::GetMenu(Frame()->m_hWnd);
  ASSERT_EQ(GetMenuItemCount(bar), 7);
  for (int32_t i = 0; i < 7; ++i) {
    char text[32] = "";
    // The bar's entries are popups and have no command number, so they are read by position.
    GetMenuStringA(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, kPopups[i]);
  }
  for (int32_t popup = 0; popup < 7; ++popup) {
    platform::MenuShown shown;
    // The popup is really opened, so the items are read in the state a user would see.
    ASSERT_TRUE(platform::OpenMenuBarPopup(Frame()->m_hWnd, popup));
    ASSERT_TRUE(platform::OpenMenuShown(&shown));
    // The items are already held in shown, so the menu is closed before a failing check can leave
    // the test with it open.
    platform::CancelMenu();
    for (const Row& row : kRows) {
      if (row.popup != popup) continue;
      const auto it = std::find_if(shown.items.begin(), shown.items.end(),
                                   [&](const platform::MenuItemShown& item) { return item.id == row.id; });
      // Must stop the test here, as the next lines read through the iterator.
      ASSERT_NE(it, shown.items.end()) << row.text;
      EXPECT_EQ(it->text, row.text);
      EXPECT_EQ(it->enabled, row.enabled) << row.text;
    }
  }
}

// The keys of the accelerator table reach their commands: the view's and
// the frame's here (the others' commands are not answered yet).
TEST_F(EditorStart, KeysReachTheirCommands) {
  const std::string path = MakeFile("a.ksc", "abc");
  ASSERT_TRUE(Start("\"" + path + "\""));
  const auto press = [&](std::initializer_list<int32_t> keys) {
    // Keys go down in the order given, so a modifier is already held when its letter arrives.
    // Pumping after each event lets the program handle it in that state.
    for (int32_t k : keys) {
      platform::InjectKey(k, true);
      Pump();
    }
    // Released in reverse, so the modifier is the last key to come up.
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) {
      platform::InjectKey(*k, false);
      Pump();
    }
  };
  // Ctrl+A selects all, Shift+Delete cuts, Alt+Backspace undoes the cut.
  auto* view = static_cast<CSourceViewMfc*>(Frame()->MDIGetActive()->GetActiveView());
  ASSERT_NE(view, nullptr);
  press({VK_CONTROL, 'A'});
  EXPECT_EQ(view->GetSelectedText(), "abc");
  press({VK_SHIFT, VK_DELETE});
  EXPECT_EQ(view->GetSourceDoc()->GetLine(0), "");
  press({VK_MENU, VK_BACK});
  EXPECT_EQ(view->GetSourceDoc()->GetLine(0), "abc");
  // Ctrl+N makes a second document, Ctrl+W closes it.
  press({VK_CONTROL, 'N'});
  EXPECT_EQ(Documents().size(), 2u);
  // The new document is the active one, so it is closed and the file opened at the start remains.
  press({VK_CONTROL, 'W'});
  EXPECT_EQ(Documents(), std::vector<std::string>{path});
  // Clears the injected key state, so that no key stays down for a later test.
  platform::InputReset();
}

// Help > About: dialog 100 with the version, the build's date and time.
TEST_F(EditorStart, AboutShowsTheVersionAndTheBuild) {
  ASSERT_TRUE(Start());
  // The answer must be queued before the command: the dialog is modal, and SendMessage returns
  // only once it has closed.
  platform::QueueDialogAnswer({100, IDOK, {}});
  Frame()->SendMessage(WM_COMMAND, ID_APP_ABOUT);
  const auto& shown = platform::DialogsShown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().templateId, 100);
  EXPECT_EQ(shown.back().caption, "About Kemra Script Editor");
  EXPECT_EQ(shown.back().result, IDOK);
  // Stays empty if the dialog has no item 1026, and the pattern then fails. The pattern allows a
  // blank before a one-digit day, since __DATE__ pads it, as in "Jan  5 2001".
  std::string version;
  for (const auto& item : shown.back().items)
    if (item.id == 1026) version = item.endText;
  // The program's build date and time as the compiler writes them.
  EXPECT_TRUE(std::regex_match(
      version,
      std::regex(
          R"(Version 5\.0\.1\.3749 Build [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2})")))
      << version;
}

}  // namespace
