// The script editor's main frame: a multiple-document frame with the
// toolbar (resource 128), the status bar's four panes (messages, line and
// column, caps lock, overwrite) and the error bar docked at the bottom. It
// carries the window property "KemraType" 0x72635362 ('bScr' in memory
// order), by which the other tools find the editor and hand it files as
// WM_COPYDATA kind 1.
#pragma once

#include <cstdint>

#include "editor/ErrorBar.h"
#include "editor/SrceditView.h"
#include "platform/mfc/ControlBars.h"
#include "platform/mfc/MDIFrameWnd.h"
#include "platform/win/Desktop.h"

// The status bar's line-and-column pane.
constexpr UINT kLineColumnPane = 59141;
// The window type of the editor, as the property "KemraType" holds it.
constexpr const CHAR* kKemraTypeProperty = "KemraType";
constexpr uint32_t kEditorWindowType = 0x72635362;
// The hand-over's kind of a path.
constexpr uintptr_t kHandOverPath = 1;
// The Build menu's commands: Compile (F7), Next Error (F4) and Previous
// Error (Shift+F4).
constexpr UINT kCmdCompile = 32778;
constexpr UINT kCmdNextError = 32779;
constexpr UINT kCmdPreviousError = 32780;

class CMainFrame : public CMDIFrameWnd, public ISrceditLineColumn {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame() = default;

  // "Ln %d, Col %d" (line first) in the status bar's pane 1 when show is
  // set, else the pane is cleared. The values are one-based.
  void SetLineColumn(int32_t column, int32_t line, BOOL show) override;
  CErrorBar& ErrorBar() { return m_wndErrorBar; }
  CStatusBar& StatusBar() { return m_wndStatusBar; }
  CToolBar& ToolBar() { return m_wndToolBar; }

 protected:
  // The bars, the screen fonts (the first frame only) and the window type.
  afx_msg int32_t OnCreate(LPCREATESTRUCT lpcs);
  // Kind 1: a path. One holding ".err" anywhere is loaded into the error
  // list, which moves to its first error (answer 1); any other is opened as
  // a document when it names a regular file (1 when a document was opened
  // or activated, else 0). Other kinds get the frame's default handling.
  afx_msg LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
  // The line-and-column pane keeps the text SetLineColumn gave it.
  afx_msg void OnUpdateLineColumn(CCmdUI* pCmdUI);
  // The overwrite pane shows while the component types over.
  afx_msg void OnUpdateOverwrite(CCmdUI* pCmdUI);
  // Compiles the active script view's document into the error list;
  // nothing without a toolset or a script view.
  afx_msg void OnCompile();
  // Walk the error list to the next or previous message that goes to a line.
  afx_msg void OnNextError();
  afx_msg void OnPreviousError();
  DECLARE_MESSAGE_MAP()

 private:
  // Members in the frame's order.
  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;
  CErrorBar m_wndErrorBar;
};
