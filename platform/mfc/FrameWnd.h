// Frame windows: the top-level window that holds a document's view (and the
// control bars). LoadFrame makes it from a resource id: the menu, the
// accelerator table, the icon and the title (the first field of the id's
// string). The frame routes commands to its active view (which asks its
// document), then to itself and then to the application; when a menu
// opens it asks the same route to update each item (enabled only when a
// handler exists, unless an update handler says otherwise); its title
// follows the active document ("doc - title" with FWS_ADDTOTITLE); closing
// it asks the document to save first. The frame of the thread's main
// window ends the thread as it goes.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/Wnd.h"
#include "platform/win/Accelerators.h"

class CControlBar;
class CDocTemplate;
class CDocument;
class CView;

// What a frame is made with: the view's class and the document (and, for a
// frame made by a template, the template).
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  static const CRect rectDefault;  // the window system's default place

  CFrameWnd() = default;
  ~CFrameWnd() override;

  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
              DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
  // Makes the frame from the resource id (menu, accelerators, icon, title).
  // FALSE when the id has no menu or the window cannot be made: the frame
  // object has then been deleted, as the end of its window deletes it.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
  // Makes the client area's view from the context (when it names a view
  // class); FALSE fails the frame's creation.
  virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  // A view of the context's class as a child with the id; null on failure.
  CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

  virtual CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
  virtual CDocument* GetActiveDocument();
  // Lays out the bars and the pane (RepositionBars); DelayRecalcLayout
  // leaves it to the next idle time (a bar shown, hidden or docked).
  virtual void RecalcLayout(BOOL bNotify = TRUE);
  void DelayRecalcLayout(BOOL bNotify = TRUE);
  // Sets the window text from the title and the active document's title.
  virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
  void UpdateFrameTitleForDocument(LPCTSTR lpszDocName);
  void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle ? lpszTitle : ""; }
  const std::string& GetTitle() const { return m_strTitle; }
  // Shows the frame (when bMakeVisible), makes the first pane the active
  // view and sends the views WM_INITIALUPDATE.
  virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
  virtual void ActivateFrame(int32_t nCmdShow = -1);
  // Idle time: a delayed layout, and the title follows the active
  // document (the bars update themselves through WM_IDLEUPDATECMDUI).
  void OnIdleUpdateCmdUI();
  BOOL IsFrameWnd() const override { return TRUE; }

  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  // Translates the frame's accelerators.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // Route: the active view (and its document), the frame, the bar
  // commands' target, the application.
  BOOL OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  // The frame object goes with its window.
  void PostNcDestroy() override;

  afx_msg int32_t OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnSize(UINT nType, int32_t cx, int32_t cy);
  afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnIdleUpdateCmdUIMessage(WPARAM wParam, LPARAM lParam);
  // The prompt of the menu item under the highlight in the status bar
  // (WM_MENUSELECT), the idle text once the menu closes (WM_EXITMENULOOP).
  afx_msg LRESULT OnMenuSelectMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnExitMenuLoopMessage(WPARAM wParam, LPARAM lParam);

  // Control bars (their bodies are the control bars' part: ControlBars.*).
  void EnableDocking(DWORD dwDockStyle);
  void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
  void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
  CControlBar* GetControlBar(UINT nID);

  // Menu items without a handler are disabled when their menu opens.
  BOOL m_bAutoMenuEnable = TRUE;
  HACCEL m_hAccelTable = 0;
  UINT m_nIDHelp = 0;  // the resource id it was loaded from
  // The bars the frame holds (the control bars add themselves), the dock
  // styles EnableDocking allowed, and the target that answers the bar
  // commands (View > Toolbar, Status Bar) before the application; null
  // until the control bars set one.
  std::vector<CControlBar*> m_listControlBars;
  DWORD m_dwDockStyle = 0;
  CCmdTarget* m_pBarCommands = nullptr;

 protected:
  std::string m_strTitle;
  CView* m_pViewActive = nullptr;
  BOOL m_bLayoutDelayed = FALSE;

  DECLARE_MESSAGE_MAP()
};
