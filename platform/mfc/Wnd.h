// Windows of the class library: CWnd wraps a window of the platform's window
// system (one object per window handle, found again by FromHandle), sends
// the window's messages through its message maps (CmdTarget.h) and falls
// back to the window's default handling. Windows the library creates are
// of its own classes, whose procedure finds the object; a window of a
// foreign class (a control) is subclassed once it exists, so its creation
// messages reach the control alone. CMenu and CDC are the thin wrappers of
// a menu and a device context that handlers receive.
#pragma once

#include <string>

#include "platform/mfc/CmdTarget.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Gdi.h"
#include "platform/win/Menus.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

class CFrameWnd;
struct CCreateContext;

// A menu handle's wrapper. FromHandle answers an object that lives until
// the thread's next idle time.
class CMenu : public CObject {
  DECLARE_DYNAMIC(CMenu)
 public:
  CMenu() = default;
  ~CMenu() override;  // destroys an attached menu
  HMENU m_hMenu = 0;

  static CMenu* FromHandle(HMENU menu);
  BOOL Attach(HMENU menu);
  HMENU Detach();
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }

  BOOL CreateMenu();
  BOOL LoadMenu(UINT nIDResource);
  BOOL DestroyMenu();
  CMenu* GetSubMenu(int32_t nPos) const;
  int32_t GetMenuItemCount() const;
  UINT GetMenuItemID(int32_t nPos) const;
  UINT GetMenuState(UINT nID, UINT nFlags) const;
  int32_t GetMenuString(UINT nIDItem, std::string& text, UINT nFlags) const;
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
  UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL DeleteMenu(UINT nPosition, UINT nFlags);
  BOOL RemoveMenu(UINT nPosition, UINT nFlags);
};

// A device context's wrapper; CPaintDC paints a window between BeginPaint
// and EndPaint, CClientDC draws into its client area.
class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  HDC m_hDC = 0;
  BOOL m_bPrinting = FALSE;  // a printer's or the print preview's page
  static CDC* FromHandle(HDC dc);
  BOOL IsPrinting() const { return m_bPrinting; }
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
};

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd() = default;
  // Destroys a window the object still holds.
  ~CWnd() override;

  HWND m_hWnd = 0;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // The object of a window: its own, or one that lives until the thread's
  // next idle time for a window the library did not make; null for 0.
  static CWnd* FromHandle(HWND window);
  // The object of a window the library made or attached; else null.
  static CWnd* FromHandlePermanent(HWND window);
  BOOL Attach(HWND window);
  HWND Detach();
  // Routes the window's messages through this object (a control made by
  // another class keeps its own procedure as the default handling).
  BOOL SubclassWindow(HWND window);

  // Creation. The class name null makes a window of the library's plain
  // class; Create makes a child (the id its child id). On failure
  // PostNcDestroy has run, so an object that deletes itself with its
  // window (a frame, a view) is gone.
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
  virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                        int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, HWND hWndParent,
                        HMENU nIDorHMenu, void* lpParam = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                const RECT& rect, CWnd* pParentWnd, UINT nID, void* lpParam = nullptr);
  virtual BOOL DestroyWindow();
  // Adjusts the creation arguments before the window is made; FALSE stops it.
  virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);

  // Message handling: PreTranslateMessage sees a message before it is
  // dispatched (TRUE: spent); WindowProc hands it to OnWndMsg and else to
  // DefWindowProc; OnWndMsg looks it up in the maps (WM_COMMAND through
  // OnCommand, WM_NOTIFY through OnNotify).
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default handling of the message being handled now.
  LRESULT Default();
  // After the window's last message (WM_NCDESTROY): windows that own their
  // object (frames, views) delete it here.
  virtual void PostNcDestroy();

  // The window's state, as the window system's calls of the same names.
  BOOL ShowWindow(int32_t nCmdShow);
  void UpdateWindow();
  void Invalidate(BOOL bErase = TRUE);
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
  void SetWindowText(LPCTSTR lpszString);
  int32_t GetWindowText(LPTSTR lpszStringBuf, int32_t nMaxCount) const;
  void GetWindowText(std::string& text) const;
  void GetClientRect(LPRECT lpRect) const;
  void GetWindowRect(LPRECT lpRect) const;
  void ClientToScreen(LPRECT lpRect) const;
  void ClientToScreen(LPPOINT lpPoint) const;
  void ScreenToClient(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const;
  void MoveWindow(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, BOOL bRepaint = TRUE);
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, UINT nFlags);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Sends the message to every child (and their children when deep).
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);
  CWnd* GetParent() const;
  CWnd* GetTopLevelParent() const;
  // The frame window above this one (the nearest CFrameWnd), or null.
  CFrameWnd* GetParentFrame() const;
  CWnd* GetDlgItem(int32_t nID) const;
  // The child (or a child's child) of the id, or null.
  CWnd* GetDescendantWindow(int32_t nID) const;
  int32_t GetDlgCtrlID() const;
  int32_t SetDlgCtrlID(int32_t nID);
  CMenu* GetMenu() const;
  BOOL SetMenu(CMenu* pMenu);
  void DrawMenuBar();
  BOOL SetForegroundWindow();
  CWnd* SetFocus();
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
  BOOL KillTimer(UINT_PTR nIDEvent);
  int32_t MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);
  // Lays out the control bars in the client area (WM_SIZEPARENT to each
  // child with an id in nIDFirst..nIDLast) and gives the child nIDLeftOver
  // the room they leave.
  void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, LPRECT lpRectClient = nullptr);
  // Whether this window is the frame of the class library (CFrameWnd).
  virtual BOOL IsFrameWnd() const { return FALSE; }

  // Handlers of the window messages, called through the maps; each does the
  // default handling unless a derived class does more.
  afx_msg int32_t OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT nType, int32_t cx, int32_t cy);
  afx_msg void OnMove(int32_t x, int32_t y);
  afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);

  // The procedure of the library's window classes.
  static LRESULT AfxWndProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

 protected:
  WNDPROC m_pfnSuper = nullptr;  // a subclassed control's own procedure

  DECLARE_MESSAGE_MAP()
};

// The library's window classes: "AfxWnd" for plain windows and
// "AfxFrameOrView" for frames and views (registered at first use).
LPCTSTR AfxWndClassName();
LPCTSTR AfxFrameOrViewClassName();
// Registers (once) a class of the library's procedure with the style,
// cursor, background and icon, and answers its name.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, uint32_t hCursor = 0, uint32_t hbrBackground = 0,
                            uint32_t hIcon = 0);

// The message the calling thread's window is handling now (Default's).
const MSG* AfxGetCurrentMessage();
// Lets go of the calling thread's stand-in objects of FromHandle (idle time).
void AfxClearTempMaps();
