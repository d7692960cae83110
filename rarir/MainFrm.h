// The debugger's main frame: a toolbar, a status bar with the selected
// line's pane, and a splitter of the data tree (left) and the source view
// (right). It takes the debug thread's two messages to
// the document (the engine stopped, a new script), fills the Windows menu
// with the loaded scripts as it opens, names the shown script in its title
// and, while a debug session runs, ends the session before it can close.
#pragma once

#include "platform/mfc/ControlBars.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/Splitter.h"

class CRarirDoc;

// The status bar's pane of the source view's current line.
constexpr UINT kLinePane = 61204;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame();
  ~CMainFrame() override;

  // The title after the library's: " - " and the shown script's name when
  // it has one.
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  CRarirDoc* GetRarirDoc() const { return document; }
  CSplitterWnd& Splitter() { return splitter; }
  CStatusBar& StatusBar() { return statusBar; }

 protected:
  // The toolbar (resource 128) and the status bar's panes; -1 when a bar
  // cannot be made.
  afx_msg int32_t OnCreate(LPCREATESTRUCT lpcs);
  // The splitter: the data tree 128 pixels wide, the source view beside it.
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
  // The line pane: "Line %d" of the source view's current line, else empty.
  afx_msg void OnUpdateLinePane(CCmdUI* pCmdUI);
  // WM_USER: the engine stopped; the frame comes to the front and the
  // document takes the stop.
  afx_msg LRESULT OnStopped(WPARAM wParam, LPARAM lParam);
  // WM_USER+1: a new script (lParam its index) is loaded into the Windows menu.
  afx_msg LRESULT OnNewScript(WPARAM wParam, LPARAM lParam);
  afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  // With a debug window the engine is released for good (when stopped) and
  // the debug frame asked to close, and the main frame stays; without one
  // it closes as frames do.
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  // Fields in the order the frame keeps them.
  CStatusBar statusBar;
  CToolBar toolBar;
  CRarirDoc* document = nullptr;
  CSplitterWnd splitter;
};

// The process's main frame, set when it is constructed.
CMainFrame* TheMainFrame();
