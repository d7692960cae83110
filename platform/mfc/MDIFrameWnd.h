// Multiple-document frames: the main frame (CMDIFrameWnd) holds the window
// system's "MDICLIENT" as its client area, and in it one child frame
// (CMDIChildWnd) per view of a document. Commands go to the active child
// (its view, its document, the child itself), then to the main frame and the
// application. The main frame shows the active child's template menu (its
// own when no child is open), lists the children at the end of the Window
// menu (the first nine, the active one checked) and answers the Window
// commands: New Window (another child on the active document), Cascade,
// Tile Horizontally, Tile Vertically and Arrange Icons; F6 and Shift+F6
// (ID_NEXT_PANE, ID_PREV_PANE) step through the active child's splitter
// panes, or through the children when it has no splitter. Ctrl+F4, Ctrl+F6
// and Ctrl+Shift+F6 are the window system's keys.
#pragma once

#include "platform/mfc/FrameWnd.h"
#include "platform/win/Mdi.h"

constexpr UINT ID_WINDOW_NEW = 0xE130;
constexpr UINT ID_WINDOW_ARRANGE = 0xE131;
constexpr UINT ID_WINDOW_CASCADE = 0xE132;
constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;
constexpr UINT ID_WINDOW_TILE_VERT = 0xE134;
// The first child's id; the Window menu's list uses the children's ids.
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  CMDIFrameWnd() = default;

  // Makes the "MDICLIENT" window (id AFX_IDW_PANE_FIRST).
  BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
  // The active child frame, null for none.
  CMDIChildWnd* MDIGetActive() const;
  void MDIActivate(CWnd* pWndActivate);
  void MDINext();
  void MDIPrev();
  void MDICascade();
  void MDITile(int32_t nType);  // MDITILE_HORIZONTAL or MDITILE_VERTICAL
  void MDIIconArrange();
  // The active child's document.
  CDocument* GetActiveDocument() override;
  // The menu bar shown while the child is active (its template's menu),
  // the frame's own for none.
  void OnUpdateFrameMenu(CMDIChildWnd* pActive);
  // The Window menu of the menu bar: the popup holding a Window command.
  HMENU GetWindowMenuPopup(HMENU hMenuBar) const;
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;

  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg void OnDestroy();
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg void OnWindowNew();
  afx_msg BOOL OnMDIWindowCmd(UINT nID);
  afx_msg BOOL OnNextPaneCmd(UINT nID);
  afx_msg void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);

  HWND m_hWndMDIClient = 0;
  HMENU m_hMenuDefault = 0;  // the frame's own menu bar

 protected:
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  CMDIChildWnd() = default;

  // A child in the main frame's client (pParentWnd, else the main window);
  // the resource id's icon and title, no menu of its own.
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  CMDIFrameWnd* GetMDIFrame() const;
  void MDIActivate();
  void MDIDestroy();
  // The document's title, with ":n" when the document shows in several
  // children.
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  void ActivateFrame(int32_t nCmdShow = -1) override;
  BOOL DestroyWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg int32_t OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnClose();
  afx_msg LRESULT OnMDIActivateMessage(WPARAM wParam, LPARAM lParam);

  HMENU m_hMenuShared = 0;    // the template's menu bar
  HACCEL m_hAccelShared = 0;  // the template's accelerators

 protected:
  DECLARE_MESSAGE_MAP()
};
