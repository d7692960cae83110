// Command targets and message maps. A class's message map is a table of
// entries (message, notification code, id range, handler signature,
// handler) chained to its base class's map; the framework looks a message
// or command up from the most derived map to the root and calls the first
// handler found, with the arguments its signature takes apart from the
// message. Commands (WM_COMMAND, CN_COMMAND) and their update queries
// (CN_UPDATE_COMMAND_UI with a CCmdUI) are routed from target to target by
// OnCmdMsg: a frame asks its active view, which asks its document, then
// the frame itself and the application (FrameWnd.h).
#pragma once

#include <bit>

#include "platform/mfc/Object.h"

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;
class CDC;

typedef void (CCmdTarget::*AFX_PMSG)();

// Handler signatures: how the dispatcher calls an entry's handler.
enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_vv,        // void ()
  AfxSig_is,        // int (LPCREATESTRUCT): WM_CREATE
  AfxSig_vwii,      // void (UINT, int, int): WM_SIZE
  AfxSig_vii,       // void (int, int): WM_MOVE (the client origin)
  AfxSig_vPopup,    // void (CMenu*, UINT, BOOL): WM_INITMENUPOPUP
  AfxSig_vp,        // void (UINT_PTR): WM_TIMER
  AfxSig_bD,        // BOOL (CDC*): WM_ERASEBKGND
  AfxSig_vW,        // void (CWnd*): WM_SETFOCUS, WM_KILLFOCUS
  AfxSig_vwp,       // void (UINT, CPoint): mouse messages (keys, client point)
  AfxSig_vwww,      // void (UINT, UINT, UINT): key and character messages
  AfxSig_lwl,       // LRESULT (WPARAM, LPARAM): ON_MESSAGE
  AfxSig_vwWb,      // void (UINT, CWnd*, BOOL): WM_ACTIVATE
  AfxSig_vbw,       // void (BOOL, UINT): WM_SHOWWINDOW
  AfxSig_vwwW,      // void (UINT, UINT, CScrollBar*→CWnd*): WM_HSCROLL, WM_VSCROLL
  AfxSig_bWww,      // BOOL (CWnd*, UINT, UINT): WM_SETCURSOR
  AfxSigCmd_v,      // void (): ON_COMMAND
  AfxSigCmd_b,      // BOOL (UINT): ON_COMMAND_EX, ON_COMMAND_EX_RANGE (FALSE routes on)
  AfxSigCmd_RANGE,  // void (UINT): ON_COMMAND_RANGE
  AfxSigCmdUI,      // void (CCmdUI*): ON_UPDATE_COMMAND_UI(_RANGE)
  AfxSigNotify_v,   // void (NMHDR*, LRESULT*): ON_NOTIFY
};

// Notification codes of OnCmdMsg beside the control notifications.
constexpr int32_t CN_COMMAND = 0;
constexpr int32_t CN_UPDATE_COMMAND_UI = -1;
constexpr int32_t CN_NOTIFY = -2;  // pExtra: AFX_NOTIFY

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // a window message; WM_COMMAND and WM_NOTIFY entries route commands
  UINT nCode;     // the command's notification code (CN_*), or a WM_NOTIFY code
  UINT nID;       // the first id of the range (0 for plain messages)
  UINT nLastID;
  UINT nSig;  // AfxSig
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root
  const AFX_MSGMAP_ENTRY* lpEntries;     // ended by an entry of signature AfxSig_end
};

// When asked for (OnCmdMsg's last argument), the handler a command would run
// is told instead of run.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  AFX_PMSG pmf;
};

// A WM_NOTIFY routed as a command (CN_NOTIFY).
struct NMHDR;
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  // Looks the command up in this target's message maps: runs the handler
  // (or tells it, with handler info) and answers TRUE when one was found.
  // Derived targets route on to the targets behind them.
  virtual BOOL OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  // Calls a map entry's handler on this object by its signature (the
  // window messages' part is CWnd's); answers TRUE when it took it.
  BOOL DispatchCmdMsg(UINT nID, int32_t nCode, AFX_PMSG pfn, void* pExtra, UINT nSig,
                      AFX_CMDHANDLERINFO* pHandlerInfo);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The state of one user-interface item (a menu item, a toolbar button, a
// status pane) while its update handler runs. The menu form is here; the
// bars derive their own forms with their own Enable, SetCheck and SetText.
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL bOn = TRUE);
  virtual void SetCheck(int32_t nCheck = 1);  // 0 unchecked, 1 checked, 2 indeterminate
  virtual void SetRadio(BOOL bOn = TRUE);
  virtual void SetText(LPCTSTR lpszText);
  // Lets the query go on to the next target in the route.
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks the route behind `target` to update the item; when nobody handles
  // the query and `disableIfNoHandler` is set, the item is enabled when a
  // command handler exists and disabled otherwise. TRUE when handled.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;         // the item's position
  CMenu* m_pMenu = nullptr;  // the menu of a menu item, else null
  CMenu* m_pSubMenu = nullptr;
  CWnd* m_pOther = nullptr;  // the window of a bar item, else null
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  UINT m_nIndexMax = 0;  // the item count of the menu while its items are updated
  CMenu* m_pParentMenu = nullptr;
};

// Message map declarations and entries, written as the class library's.
#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    typedef baseClass TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                       \
  { 0, 0, 0, 0, AfxSig_end, nullptr }                                                           \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

// A handler of a derived class as the map's common pointer type: its
// signature checked against the entry's, taken to the root's member type,
// then stored as the common type, which the dispatcher turns back by the
// entry's signature.
template <class R, class C, class... A>
AFX_PMSG AfxPmsg(R (C::*fn)(A...)) {
  using RootFn = R (CCmdTarget::*)(A...);
  static_assert(sizeof(RootFn) == sizeof(AFX_PMSG));
  return std::bit_cast<AFX_PMSG>(static_cast<RootFn>(fn));
}
#define AFX_PMSG_OF(type, fn) AfxPmsg(static_cast<type>(fn))

// An entry's handler back as the type of its signature (the dispatcher's).
template <class Fn>
Fn AfxHandlerOf(AFX_PMSG pfn) {
  static_assert(sizeof(Fn) == sizeof(AFX_PMSG));
  return std::bit_cast<Fn>(pfn);
}

#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND, (id), (id), AfxSigCmd_v, AFX_PMSG_OF(void(ThisClass::*)(), &ThisClass::memberFxn)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND, CN_COMMAND,      (id),           \
   (idLast),   AfxSigCmd_RANGE, AFX_PMSG_OF(void(ThisClass::*)(UINT), &ThisClass::memberFxn)},
#define ON_COMMAND_EX(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND,  (id),    \
   (id),       AfxSigCmd_b, AFX_PMSG_OF(BOOL(ThisClass::*)(UINT), &ThisClass::memberFxn)},
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND, CN_COMMAND,  (id),                  \
   (idLast),   AfxSigCmd_b, AFX_PMSG_OF(BOOL(ThisClass::*)(UINT), &ThisClass::memberFxn)},
#define ON_UPDATE_COMMAND_UI(id, memberFxn)              \
  {WM_COMMAND,  static_cast<UINT>(CN_UPDATE_COMMAND_UI), \
   (id),        (id),                                    \
   AfxSigCmdUI, AFX_PMSG_OF(void(ThisClass::*)(CCmdUI*), &ThisClass::memberFxn)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND,  static_cast<UINT>(CN_UPDATE_COMMAND_UI),  \
   (id),        (idLast),                                 \
   AfxSigCmdUI, AFX_PMSG_OF(void(ThisClass::*)(CCmdUI*), &ThisClass::memberFxn)},
#define ON_NOTIFY(wNotifyCode, id, memberFxn)      \
  {WM_NOTIFY,      static_cast<UINT>(wNotifyCode), \
   (id),           (id),                           \
   AfxSigNotify_v, AFX_PMSG_OF(void(ThisClass::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)},
#define ON_MESSAGE(message, memberFxn) \
  {(message), 0, 0, 0, AfxSig_lwl, AFX_PMSG_OF(LRESULT(ThisClass::*)(WPARAM, LPARAM), &ThisClass::memberFxn)},

#define ON_WM_CREATE() \
  {WM_CREATE, 0, 0, 0, AfxSig_is, AFX_PMSG_OF(int32_t(ThisClass::*)(LPCREATESTRUCT), &ThisClass::OnCreate)},
#define ON_WM_DESTROY() \
  {WM_DESTROY, 0, 0, 0, AfxSig_vv, AFX_PMSG_OF(void(ThisClass::*)(), &ThisClass::OnDestroy)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AfxSig_vv, AFX_PMSG_OF(void(ThisClass::*)(), &ThisClass::OnClose)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AfxSig_vv, AFX_PMSG_OF(void(ThisClass::*)(), &ThisClass::OnPaint)},
#define ON_WM_SIZE()        \
  {WM_SIZE, 0,           0, \
   0,       AfxSig_vwii, AFX_PMSG_OF(void(ThisClass::*)(UINT, int32_t, int32_t), &ThisClass::OnSize)},
#define ON_WM_MOVE() \
  {WM_MOVE, 0, 0, 0, AfxSig_vii, AFX_PMSG_OF(void(ThisClass::*)(int32_t, int32_t), &ThisClass::OnMove)},
#define ON_WM_INITMENUPOPUP() \
  {WM_INITMENUPOPUP,          \
   0,                         \
   0,                         \
   0,                         \
   AfxSig_vPopup,             \
   AFX_PMSG_OF(void(ThisClass::*)(CMenu*, UINT, BOOL), &ThisClass::OnInitMenuPopup)},
#define ON_WM_TIMER() \
  {WM_TIMER, 0, 0, 0, AfxSig_vp, AFX_PMSG_OF(void(ThisClass::*)(UINT_PTR), &ThisClass::OnTimer)},
#define ON_WM_ERASEBKGND() \
  {WM_ERASEBKGND, 0, 0, 0, AfxSig_bD, AFX_PMSG_OF(BOOL(ThisClass::*)(CDC*), &ThisClass::OnEraseBkgnd)},
#define ON_WM_SETFOCUS() \
  {WM_SETFOCUS, 0, 0, 0, AfxSig_vW, AFX_PMSG_OF(void(ThisClass::*)(CWnd*), &ThisClass::OnSetFocus)},
#define ON_WM_KILLFOCUS() \
  {WM_KILLFOCUS, 0, 0, 0, AfxSig_vW, AFX_PMSG_OF(void(ThisClass::*)(CWnd*), &ThisClass::OnKillFocus)},
#define ON_WM_ACTIVATE()        \
  {WM_ACTIVATE, 0,           0, \
   0,           AfxSig_vwWb, AFX_PMSG_OF(void(ThisClass::*)(UINT, CWnd*, BOOL), &ThisClass::OnActivate)},
#define ON_WM_SHOWWINDOW() \
  {WM_SHOWWINDOW, 0, 0, 0, AfxSig_vbw, AFX_PMSG_OF(void(ThisClass::*)(BOOL, UINT), &ThisClass::OnShowWindow)},
#define ON_WM_SETCURSOR() \
  {WM_SETCURSOR,          \
   0,                     \
   0,                     \
   0,                     \
   AfxSig_bWww,           \
   AFX_PMSG_OF(BOOL(ThisClass::*)(CWnd*, UINT, UINT), &ThisClass::OnSetCursor)},
#define AFX_ON_MOUSE_(msg, fn) \
  {(msg), 0, 0, 0, AfxSig_vwp, AFX_PMSG_OF(void(ThisClass::*)(UINT, CPoint), &ThisClass::fn)},
#define ON_WM_MOUSEMOVE() AFX_ON_MOUSE_(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_ON_MOUSE_(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_ON_MOUSE_(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_ON_MOUSE_(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_ON_MOUSE_(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_ON_MOUSE_(WM_RBUTTONUP, OnRButtonUp)
#define AFX_ON_KEY_(msg, fn) \
  {(msg), 0, 0, 0, AfxSig_vwww, AFX_PMSG_OF(void(ThisClass::*)(UINT, UINT, UINT), &ThisClass::fn)},
#define ON_WM_KEYDOWN() AFX_ON_KEY_(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_ON_KEY_(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_ON_KEY_(WM_CHAR, OnChar)
#define AFX_ON_SCROLL_(msg, fn) \
  {(msg), 0, 0, 0, AfxSig_vwwW, AFX_PMSG_OF(void(ThisClass::*)(UINT, UINT, CWnd*), &ThisClass::fn)},
#define ON_WM_HSCROLL() AFX_ON_SCROLL_(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_ON_SCROLL_(WM_VSCROLL, OnVScroll)
