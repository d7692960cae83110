// Control bars of the class library: CControlBar, the toolbar (CToolBar, on
// the platform's "ToolbarWindow32") and the status bar (CStatusBar, on
// "msctls_statusbar32"), with the frame's part of them (CFrameWnd's
// EnableDocking, DockControlBar, ShowControlBar, GetControlBar, and the
// commands View > Toolbar and View > Status Bar).
//
// Docking is fixed: nothing drags a bar, so a bar lies where it was docked,
// across the top or the bottom of the frame's client area (a bar allowed on
// the left or right only is docked at the top); there are no floating bars.
// Each bar takes its room from the frame's layout (WM_SIZEPARENT): its
// height at the top or bottom of the room left, in the order the bars
// stand among the frame's children; the view or splitter gets the rest.
// The CBRS_BORDER_ bits are kept but no border is drawn.
//
// At idle time each visible bar asks its frame's command route to update its
// items (WM_IDLEUPDATECMDUI): a toolbar button is enabled and checked by
// the update handler of its command (disabled when the route has no handler
// for it), a status pane is enabled (its text shown) and given its text by
// the handler of its id. The indicators ID_INDICATOR_CAPS, _NUM and _SCRL
// are enabled while Caps Lock, Num Lock and Scroll Lock are toggled on.
// Tool tips (CBRS_TOOLTIPS) show the text after the '\n' of the command's
// string; fly-by prompts (CBRS_FLYBY) show the text before it in the status
// bar while the pointer is over a button, and the idle prompt again once it
// leaves. Menu items show their prompt as they are lit (the frame's
// WM_MENUSELECT).
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/FrameWnd.h"
#include "platform/win/BarControls.h"

// Bar styles (the low word of a bar's Create style, kept apart from the
// window style).
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_BORDER_ANY = 0x0F00;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_FLOAT_MULTI = 0x0040;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
constexpr DWORD CBRS_SIZE_FIXED = 0x0002;
constexpr DWORD CBRS_GRIPPER = 0x00400000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr DWORD CBRS_ALL = 0x0040FFFF;

// The frame's dock bars, as DockControlBar names them (0: the first side
// the bar and the frame allow).
constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;

// Toolbar button styles as CToolBar keeps them (the control's states and
// styles in one word).
constexpr UINT TBBS_BUTTON = 0x00;
constexpr UINT TBBS_SEPARATOR = 0x01;
constexpr UINT TBBS_CHECKBOX = 0x02;
constexpr UINT TBBS_CHECKED = 0x0100;
constexpr UINT TBBS_PRESSED = 0x0200;
constexpr UINT TBBS_DISABLED = 0x0400;

// Status pane styles.
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;

// The commands the frame answers for its bars, before the application: the
// View menu's show and hide with its check marks, the key indicators, the
// tips and the fly-by prompts. Each bar holds one; the frame asks the
// first bar's (CFrameWnd::m_pBarCommands).
class CFrameBarCommands : public CCmdTarget {
 public:
  CFrameWnd* m_pFrame = nullptr;
  BOOL OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  afx_msg BOOL OnBarCheck(UINT nID);
  afx_msg void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
  afx_msg void OnUpdateKeyIndicator(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()
};

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  CControlBar();
  ~CControlBar() override;

  // The CBRS_ bits: alignment, borders, tips, fly-by.
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD dwStyle);
  // The sides the bar may dock on (CBRS_ALIGN_ bits).
  void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }
  BOOL IsVisible() const;
  // The bar's size: the whole width of `stretch` room when bStretch, its
  // own height.
  virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
  // Asks the target's route to update the bar's items.
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;

  afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();

  DWORD m_dwStyle = 0;
  DWORD m_dwDockStyle = 0;
  CFrameWnd* m_pDockSite = nullptr;
  CFrameBarCommands m_barCommands;

 protected:
  // Makes the control of `className` as a child of the frame with the bar
  // style kept apart; the control's own style bits in dwCtrlStyle.
  BOOL CreateBar(LPCTSTR className, CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID);
  // Stops being one of the frame's bars.
  void LeaveFrame();

  DECLARE_MESSAGE_MAP()
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  CToolBar() = default;
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                UINT nID = AFX_IDW_TOOLBAR);
  // Loads the toolbar resource of the id (its buttons) and the bitmap of the
  // same id (their images, one cell a button in order). FALSE when either is
  // missing or damaged.
  BOOL LoadToolBar(UINT nIDResource);
  BOOL LoadBitmap(UINT nIDResource);
  // The buttons: each id a button with the next image, ID_SEPARATOR a
  // separator.
  BOOL SetButtons(const UINT* lpIDArray, int32_t nIDCount);
  // Button and image sizes (the button 7 larger than its image each way).
  void SetSizes(CSize sizeButton, CSize sizeImage);
  int32_t CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int32_t nIndex) const;
  void GetItemRect(int32_t nIndex, LPRECT lpRect) const;
  UINT GetButtonStyle(int32_t nIndex) const;
  void SetButtonStyle(int32_t nIndex, UINT nStyle);

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

 private:
  CSize m_sizeButton{23, 22};
  CSize m_sizeImage{16, 15};
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  CStatusBar() = default;
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
              UINT nID = AFX_IDW_STATUS_BAR);
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = 0, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
  // The panes, one an id: an indicator's text is its id's string and its
  // pane as wide as that text (+ 6); ID_SEPARATOR at the front is the
  // message pane, without a border, stretched over what the others leave.
  // FALSE when an id has no string.
  BOOL SetIndicators(const UINT* lpIDArray, int32_t nIDCount);
  BOOL SetPaneText(int32_t nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
  std::string GetPaneText(int32_t nIndex) const;
  void GetPaneInfo(int32_t nIndex, UINT& nID, UINT& nStyle, int32_t& cxWidth) const;
  void SetPaneInfo(int32_t nIndex, UINT nID, UINT nStyle, int32_t cxWidth);
  UINT GetPaneStyle(int32_t nIndex) const;
  void SetPaneStyle(int32_t nIndex, UINT nStyle);
  int32_t CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int32_t nIndex) const;
  void GetItemRect(int32_t nIndex, LPRECT lpRect) const;

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

  // Pane 0's text is the window's text (the frame's prompts set it so).
  afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSize(UINT nType, int32_t cx, int32_t cy);

 private:
  struct Pane {
    UINT id = 0;
    UINT style = 0;
    int32_t width = 0;
    std::string text;
  };
  // Hands the panes' edges and texts to the control.
  void UpdateAllPanes(BOOL bUpdateRects, BOOL bUpdateText);
  std::vector<Pane> m_panes;

  DECLARE_MESSAGE_MAP()
};
