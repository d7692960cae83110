// Windows, menus and device contexts of the class library: the handle maps
// that find a window's object, the library's window procedure and its
// dispatch of window messages through the message maps, and the wrappers
// of the window system's calls.
#include "platform/mfc/Wnd.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Cursors.h"
#include "platform/win/Dialogs.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

// The objects of windows the library made or attached, for every thread
// (a window is found from another thread too, as a posted message's target).
std::mutex g_windowsLock;
// The map is allocated once and not freed, so an object destroyed late in the program's exit can
// still look itself up. Callers hold g_windowsLock for as long as they use the map or an iterator
// into it.
std::unordered_map<HWND, CWnd*>& Permanent() {
  static auto* map = new std::unordered_map<HWND, CWnd*>;
  return *map;
}

// Objects that stand for other handles until the thread's next idle time.
// Each is emptied before it goes, so its destructor leaves the handle alone.
struct TempMaps {
  std::unordered_map<HWND, std::unique_ptr<CWnd>> windows;
  std::unordered_map<HMENU, std::unique_ptr<CMenu>> menus;
  std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
  ~TempMaps() { Clear(); }
  // The handles are zeroed before the maps are emptied: a CMenu that still held its handle would
  // destroy a menu that belongs to someone else. A CDC needs no such step, as its wrapper releases
  // nothing.
  void Clear() {
    for (auto& [h, w] : windows) w->m_hWnd = 0;
    for (auto& [h, m] : menus) m->m_hMenu = 0;
    windows.clear();
    menus.clear();
    dcs.clear();
  }
};
thread_local TempMaps t_temp;

// The object whose window is being made on this thread: its first message
// attaches it.
thread_local CWnd* t_creating = nullptr;
// The message each window of the thread is handling now, innermost last.
thread_local MSG t_current{};

// Each class needs a once_flag of its own. Threads that arrive during the first call wait in
// call_once, so none gets the name before the registering has been tried.
LPCTSTR RegisterOnce(std::once_flag& once, LPCTSTR name, UINT style, uint32_t background) {
  std::call_once(once, [&] {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = &CWnd::AfxWndProc;
    wc.hCursor = LoadCursorA(0, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  });
  return name;
}

// Mouse and move coordinates are signed 16-bit halves: an lParam of 0xFFF60005 gives x = 5 and y =
// -10. Taken unsigned, that y would come out as 65526.
int16_t LowSigned(LPARAM v) { return static_cast<int16_t>(v & 0xFFFF); }
int16_t HighSigned(LPARAM v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
UINT LowWord(uintptr_t v) { return static_cast<UINT>(v & 0xFFFF); }
UINT HighWord(uintptr_t v) { return static_cast<UINT>((v >> 16) & 0xFFFF); }

// The command user interface of a WM_COMMAND from a menu or an accelerator:
// a command whose update handler disables it is not carried out.
class CTestCmdUI : public CCmdUI {
 public:
  // Records the answer for OnCommand to read after the update handler has run. The other setters
  // do nothing, so asking about a command alters no visible item.
  void Enable(BOOL bOn) override {
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int32_t) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCTSTR) override {}
  // Starts as TRUE so that a command without an update handler is carried out.
  BOOL m_bEnabled = TRUE;
};

}  // namespace

LPCTSTR AfxWndClassName() {
  static std::once_flag once;
  return RegisterOnce(once, "AfxWnd", CS_DBLCLKS, 0);
}

LPCTSTR AfxFrameOrViewClassName() {
  static std::once_flag once;
  // The two redraw styles repaint the whole window when its width or height changes. A class
  // background given as a system colour is the colour's index plus one, which keeps index 0 apart
  // from "no brush".
  return RegisterOnce(once, "AfxFrameOrView", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW + 1);
}

// The class name is built from the four arguments, so equal arguments share one class: style 3,
// cursor 5 and no brush or icon give "Afx:3:5:0:0". The longest name has 39 characters (4 for the
// prefix, four numbers of up to 8 digits, 3 colons) and fits the buffer.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, uint32_t hCursor, uint32_t hbrBackground, uint32_t hIcon) {
  static std::mutex lock;
  static std::unordered_map<std::string, std::unique_ptr<std::string>> names;
  char name[96];
  std::snprintf(name, sizeof name, "Afx:%x:%x:%x:%x", nClassStyle, hCursor, hbrBackground, hIcon);
  // Held through the registering, so a second thread with the same arguments gets the name only
  // after that attempt is over.
  std::lock_guard<std::mutex> g(lock);
  auto& slot = names[name];
  if (!slot) {
    // The map keeps the string for the life of the program, so the returned pointer stays valid
    // for callers that store it.
    slot = std::make_unique<std::string>(name);
    WNDCLASSA wc{};
    wc.style = nClassStyle;
    wc.lpfnWndProc = &CWnd::AfxWndProc;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = slot->c_str();
    RegisterClassA(&wc);
  }
  return slot->c_str();
}

const MSG* AfxGetCurrentMessage() { return &t_current; }

void AfxClearTempMaps() { t_temp.Clear(); }

// --- CMenu ---

CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  auto& slot = t_temp.menus[menu];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    slot->m_hMenu = menu;
  }
  return slot.get();
}

// Refuses a null handle, so a failed creation or load passed straight in comes back as FALSE. An
// object that already holds a menu keeps it.
BOOL CMenu::Attach(HMENU menu) {
  if (m_hMenu || !menu) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  const HMENU menu = m_hMenu;
  m_hMenu = 0;
  return menu;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::LoadMenu(UINT nIDResource) {
  return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<uint16_t>(nIDResource))));
}
BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detach comes first, so the object no longer names the menu whatever the call answers, and the
  // destructor cannot destroy it a second time.
  const BOOL ok = ::DestroyMenu(Detach()) != 0;
  return ok;
}
CMenu* CMenu::GetSubMenu(int32_t nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }
int32_t CMenu::GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
UINT CMenu::GetMenuItemID(int32_t nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
// Asks for the length first, then reads into a buffer with one more place for the terminator:
// "Open" answers 4, the buffer holds 5 and the text gets 4 characters. When nothing is read the
// text becomes empty.
int32_t CMenu::GetMenuString(UINT nIDItem, std::string& text, UINT nFlags) const {
  const int32_t n = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  const int32_t got = ::GetMenuStringA(m_hMenu, nIDItem, buffer.data(), n + 1, nFlags);
  text.assign(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
  return got;
}
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
  return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
}
BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  // Position 0xFFFFFFFF means after the last item. It counts as a position only with
  // MF_BYPOSITION; without the flag it would be looked up as a command id.
  return ::InsertMenuA(m_hMenu, 0xFFFFFFFFu, nFlags | MF_BYPOSITION, nIDNewItem, lpszNewItem) != 0;
}
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem) != 0;
}
BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem) != 0;
}
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags) != 0; }
// Unlike DeleteMenu, this leaves a submenu of the item alive, and the caller is then responsible
// for it.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags) != 0; }

// --- CDC ---

CDC* CDC::FromHandle(HDC dc) {
  if (!dc) return nullptr;
  auto& slot = t_temp.dcs[dc];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->m_hDC = dc;
  }
  return slot.get();
}

// --- CWnd: handle maps ---

CWnd::~CWnd() {
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // The window goes first; its last message must not reach a half-gone object.
    const HWND window = Detach();
    ::DestroyWindow(window);
  }
}

// The lock is not recursive, so this must not be called with g_windowsLock held. It covers the
// lookup alone; the caller has to know that the object outlives its use.
CWnd* CWnd::FromHandlePermanent(HWND window) {
  if (!window) return nullptr;
  std::lock_guard<std::mutex> g(g_windowsLock);
  auto it = Permanent().find(window);
  return it == Permanent().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND window) {
  if (!window) return nullptr;
  if (CWnd* w = FromHandlePermanent(window)) return w;
  auto& slot = t_temp.windows[window];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = window;
  }
  return slot.get();
}

BOOL CWnd::Attach(HWND window) {
  if (!window || m_hWnd) return FALSE;
  std::lock_guard<std::mutex> g(g_windowsLock);
  // One window has one object: emplace fails when the handle is already registered, and m_hWnd
  // then stays 0.
  if (!Permanent().emplace(window, this).second) return FALSE;
  m_hWnd = window;
  return TRUE;
}

HWND CWnd::Detach() {
  const HWND window = m_hWnd;
  if (window) {
    std::lock_guard<std::mutex> g(g_windowsLock);
    auto it = Permanent().find(window);
    if (it != Permanent().end() && it->second == this) Permanent().erase(it);
  }
  m_hWnd = 0;
  return window;
}

BOOL CWnd::SubclassWindow(HWND window) {
  // The object is registered before the procedure is swapped, so the first message through
  // AfxWndProc already finds it.
  if (!Attach(window)) return FALSE;
  const LONG_PTR previous =
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc));
  auto* proc = reinterpret_cast<WNDPROC>(previous);
  // A window that already runs AfxWndProc gets no super procedure. Storing it would make the
  // default handling call back into AfxWndProc without end.
  if (proc != &CWnd::AfxWndProc) m_pfnSuper = proc;
  return TRUE;
}

// --- CWnd: creation ---

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxWndClassName();
  return TRUE;
}

// The arguments travel in a CREATESTRUCTA so that PreCreateWindow can change them; the window is
// made from what it leaves there. After FALSE the object may already have deleted itself in
// PostNcDestroy, so the caller must not touch it unless it knows better.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int32_t x,
                    int32_t y, int32_t nWidth, int32_t nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    void* lpParam) {
  CREATESTRUCTA cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = dwStyle;
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  // The earlier value is kept and put back below, so a creation started while another is still
  // waiting for its first message does not lose the outer object.
  CWnd* const outer = t_creating;
  t_creating = this;
  const HWND window = CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx,
                                      cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // AfxWndProc clears the slot when it claims the object, so finding this object still there means
  // that no message came through the library's procedure. Only the pointer is compared, as the
  // object itself may be gone by now.
  const bool unclaimed = t_creating == this;
  t_creating = outer;
  if (!window) {
    // Not a message reached the object: it is cleaned up as after its
    // last one (a failed window's WM_NCDESTROY already did that).
    if (unclaimed) PostNcDestroy();
    return FALSE;
  }
  // A window of another procedure (a control's class): the object takes
  // its messages from now on.
  if (unclaimed) SubclassWindow(window);
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, void* lpParam) {
  // Turns the rectangle's corners into a position and size: (10, 20, 110, 70) becomes x 10, y 20,
  // width 100, height 50. For a child window the menu argument carries the child id, so nID goes
  // in that place.
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : 0, nID,
                  lpParam);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  // The context goes along as the creation parameter, so the window's creation messages can read
  // it from lpCreateParams.
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // WM_NCDESTROY arrives inside this call and may delete the object, so nothing of it is used
  // afterwards.
  return ::DestroyWindow(m_hWnd) != 0;
}

void CWnd::PostNcDestroy() {}

// --- CWnd: messages ---

LRESULT CWnd::AfxWndProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(window);
  // A window unknown to the map during a pending creation is taken to be the one being made. The
  // slot is cleared before the message is handled, so a window created from within this handler
  // cannot claim the same object.
  if (!wnd && t_creating) {
    wnd = t_creating;
    t_creating = nullptr;
    wnd->Attach(window);
  }
  if (!wnd) return DefWindowProcA(window, message, wParam, lParam);
  // Messages nest when a handler sends another one. Saving the outer message on the stack and
  // restoring it lets Default still see the right message after the inner one returns. The object
  // may be deleted by then, so only thread data is touched after WindowProc.
  const MSG outer = t_current;
  t_current = MSG{window, message, wParam, lParam, 0, {0, 0}};
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  t_current = outer;
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The last message bypasses OnWndMsg, so a map entry for it is not consulted. The method returns
  // at once because OnNcDestroy may have deleted the object.
  if (message == WM_NCDESTROY) {
    OnNcDestroy();
    return 0;
  }
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// Searches from the most derived class towards the base, and the first entry with the message and
// a known signature wins. The signature decides how wParam and lParam are unpacked. TRUE means
// handled; a void handler leaves the result at 0. FALSE sends the message on to the default
// handling.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  *pResult = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    return header && OnNotify(wParam, lParam, pResult);
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      // Signatures from AfxSigCmd_v upwards belong to command entries, which OnCmdMsg serves, so
      // they must not match a plain window message.
      if (e->nMessage != message || e->nSig >= AfxSigCmd_v) continue;
      const AFX_PMSG pfn = e->pfn;
      switch (e->nSig) {
        case AfxSig_vv:
          (this->*AfxHandlerOf<void (CCmdTarget::*)()>(pfn))();
          break;
        case AfxSig_is:
          *pResult = (this->*AfxHandlerOf<int32_t (CCmdTarget::*)(LPCREATESTRUCT)>(pfn))(
              reinterpret_cast<LPCREATESTRUCT>(lParam));
          break;
        // Sizes are read unsigned: an lParam of 0x02580320 gives 800 by 600. The next case reads
        // the same two halves as signed, since positions may be negative.
        case AfxSig_vwii:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(UINT, int32_t, int32_t)>(pfn))(
              static_cast<UINT>(wParam), static_cast<int32_t>(LowWord(static_cast<uintptr_t>(lParam))),
              static_cast<int32_t>(HighWord(static_cast<uintptr_t>(lParam))));
          break;
        case AfxSig_vii:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(int32_t, int32_t)>(pfn))(LowSigned(lParam),
                                                                             HighSigned(lParam));
          break;
        case AfxSig_vPopup:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(CMenu*, UINT, BOOL)>(pfn))(
              CMenu::FromHandle(static_cast<HMENU>(wParam)), LowWord(static_cast<uintptr_t>(lParam)),
              HighWord(static_cast<uintptr_t>(lParam)) != 0);
          break;
        case AfxSig_vp:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(UINT_PTR)>(pfn))(wParam);
          break;
        case AfxSig_bD:
          *pResult = (this->*AfxHandlerOf<BOOL (CCmdTarget::*)(CDC*)>(pfn))(
              CDC::FromHandle(static_cast<HDC>(wParam)));
          break;
        case AfxSig_vW:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(CWnd*)>(pfn))(FromHandle(static_cast<HWND>(wParam)));
          break;
        case AfxSig_vwp:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(UINT, CPoint)>(pfn))(
              static_cast<UINT>(wParam), CPoint(LowSigned(lParam), HighSigned(lParam)));
          break;
        case AfxSig_vwww:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(UINT, UINT, UINT)>(pfn))(
              static_cast<UINT>(wParam), LowWord(static_cast<uintptr_t>(lParam)),
              HighWord(static_cast<uintptr_t>(lParam)));
          break;
        case AfxSig_lwl:
          *pResult = (this->*AfxHandlerOf<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam);
          break;
        // Here wParam holds two values: the low word is the state, the high word the minimized
        // flag, and lParam is the other window's handle. FromHandle turns a zero handle into null,
        // so handlers must expect a null window.
        case AfxSig_vwWb:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(UINT, CWnd*, BOOL)>(pfn))(
              LowWord(wParam), FromHandle(static_cast<HWND>(lParam)), HighWord(wParam) != 0);
          break;
        case AfxSig_vbw:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(BOOL, UINT)>(pfn))(wParam != 0,
                                                                       static_cast<UINT>(lParam));
          break;
        case AfxSig_vwwW:
          (this->*AfxHandlerOf<void (CCmdTarget::*)(UINT, UINT, CWnd*)>(pfn))(
              LowWord(wParam), HighWord(wParam), FromHandle(static_cast<HWND>(lParam)));
          break;
        case AfxSig_bWww:
          *pResult = (this->*AfxHandlerOf<BOOL (CCmdTarget::*)(CWnd*, UINT, UINT)>(pfn))(
              FromHandle(static_cast<HWND>(wParam)), LowWord(static_cast<uintptr_t>(lParam)),
              HighWord(static_cast<uintptr_t>(lParam)));
          break;
        // The continue belongs to the entry loop: an entry with an unknown signature counts as no
        // match and the search goes on.
        default:
          continue;
      }
      return TRUE;
    }
  }
  return FALSE;
}

// With a control's handle in lParam, the high word of wParam is the control's notification code.
// Without one, that word only tells a menu from an accelerator: a wParam of 0x00010064 is command
// 100 from an accelerator, and its 1 is replaced by CN_COMMAND.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT nID = LowWord(wParam);
  const auto control = static_cast<HWND>(lParam);
  int32_t nCode = static_cast<int32_t>(HighWord(wParam));
  if (!control) {
    // A menu item or an accelerator: not carried out while its update
    // handler disables it.
    if (nID == 0) return FALSE;
    CTestCmdUI state;
    state.m_nID = nID;
    OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
    // TRUE counts the disabled command as handled, so it does not go on to the default handling
    // either.
    if (!state.m_bEnabled) return TRUE;
    nCode = CN_COMMAND;
  }
  return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// Needs a header in lParam; OnWndMsg turns away a null one before calling. The handler is looked
// up by the sender's id and gets the result's address along with the header, so it can set the
// answer.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  AFX_NOTIFY notify{pResult, header};
  return OnCmdMsg(static_cast<UINT>(header->idFrom), CN_NOTIFY, &notify, nullptr);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed control does its own work here. Without the call to its former procedure it would
  // neither paint nor react as its class does.
  if (m_pfnSuper) return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Passes on the message as it arrived, so a handler that changes its own arguments does not change
// what the default handling sees.
LRESULT CWnd::Default() { return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// The order matters. Default needs m_hWnd and the super procedure, so it runs before Detach;
// PostNcDestroy comes last because an override may delete the object.
void CWnd::OnNcDestroy() {
  // The main window of a thread ends the thread's message loop as it goes.
  if (CWinThread* thread = AfxGetThread()) {
    if (thread->m_pMainWnd == this) {
      AfxPostQuitMessage(0);
      thread->m_pMainWnd = nullptr;
    }
    if (thread->m_pActiveWnd == this) thread->m_pActiveWnd = nullptr;
  }
  Default();
  Detach();
  PostNcDestroy();
}

// The default handlers: the window's default handling.
int32_t CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int32_t>(Default()); }
// These handlers leave their parameters unnamed because Default takes the message from the
// thread's record. A derived handler that calls its base version therefore gets the whole default
// handling.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int32_t, int32_t) { Default(); }
void CWnd::OnMove(int32_t, int32_t) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return Default() != 0; }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return Default() != 0; }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }

// The map has no entries of its own. A handler above runs from the maps only when a derived class
// lists it; otherwise the message reaches the default handling directly.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

// --- CWnd: the window system's calls ---

BOOL CWnd::ShowWindow(int32_t nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow) != 0; }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::SetWindowText(LPCTSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString ? lpszString : ""); }
int32_t CWnd::GetWindowText(LPTSTR lpszStringBuf, int32_t nMaxCount) const {
  return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}
void CWnd::GetWindowText(std::string& text) const {
  const int32_t n = ::GetWindowTextLengthA(m_hWnd);
  // One place more than the reported length holds the terminator, and an empty or failed answer
  // still leaves a buffer of one character. The second call's count decides the final length, as
  // the text may have changed in between.
  std::string buffer(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  const int32_t got = ::GetWindowTextA(m_hWnd, buffer.data(), n + 1);
  text.assign(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
}
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
// Treats left/top and right/bottom as two points, which relies on the four members of RECT lying
// in that order with nothing between them.
void CWnd::ClientToScreen(LPRECT lpRect) const {
  ClientToScreen(reinterpret_cast<LPPOINT>(&lpRect->left));
  ClientToScreen(reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::ScreenToClient(LPRECT lpRect) const {
  ScreenToClient(reinterpret_cast<LPPOINT>(&lpRect->left));
  ScreenToClient(reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::MoveWindow(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, BOOL bRepaint) {
  ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
  MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                        UINT nFlags) {
  return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : 0, x, y, cx, cy, nFlags) != 0;
}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessageA(m_hWnd, message, wParam, lParam) != 0;
}
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::SendMessageA(child, message, wParam, lParam);
    if (bDeep && ::GetWindow(child, GW_CHILD))
      FromHandle(child)->SendMessageToDescendants(message, wParam, lParam);
  }
}
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
// Climbs only while the window is a child. For a popup GetParent answers the owner, and following
// that would leave the popup for another top-level window.
CWnd* CWnd::GetTopLevelParent() const {
  HWND top = m_hWnd;
  while ((GetWindowLongA(top, GWL_STYLE) & WS_CHILD) && ::GetParent(top)) top = ::GetParent(top);
  return FromHandle(top);
}
CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->IsFrameWnd()) return static_cast<CFrameWnd*>(w);
    // The top-level window has been tested by now; going further would follow its owner.
    if (!(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return nullptr;
}
// The child of any window with the id, not only a dialog's item: the window
// system's GetDlgItem answers for dialogs only, so other children are looked
// through.
CWnd* CWnd::GetDlgItem(int32_t nID) const {
  if (HWND item = ::GetDlgItem(m_hWnd, nID)) return FromHandle(item);
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (::GetDlgCtrlID(child) == nID) return FromHandle(child);
  return nullptr;
}
// Searches depth first: a child's whole subtree comes before its next sibling, so with duplicate
// ids the first in that order is answered.
CWnd* CWnd::GetDescendantWindow(int32_t nID) const {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(child) == nID) return FromHandle(child);
    if (CWnd* inner = FromHandle(child)->GetDescendantWindow(nID)) return inner;
  }
  return nullptr;
}
int32_t CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
// Answers the id the window had before.
int32_t CWnd::SetDlgCtrlID(int32_t nID) { return ::SetWindowLongA(m_hWnd, GWL_ID, nID); }
CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu* pMenu) { return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : 0) != 0; }
void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd) != 0; }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd) != 0; }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable) != 0; }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd) != 0; }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  const DWORD style = GetStyle();
  // Removal comes before adding, so a bit named in both ends up set: style 5 with 1 removed and 8
  // added becomes 12. FALSE means nothing changed and the window was not touched.
  const DWORD changed = (style & ~dwRemove) | dwAdd;
  if (changed == style) return FALSE;
  ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
  // The window caches its frame, so a changed border style shows only after a call with
  // SWP_FRAMECHANGED, which the caller passes in nFlags. The fixed flags keep position, size,
  // order and activation as they are.
  if (nFlags)
    ::SetWindowPos(m_hWnd, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
  return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent) != 0; }
int32_t CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  return ::MessageBoxA(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

void CWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, LPRECT lpRectClient) {
  AFX_SIZEPARENTPARAMS layout{};
  if (lpRectClient)
    layout.rect = *lpRectClient;
  else
    ::GetClientRect(m_hWnd, &layout.rect);
  layout.bStretch = TRUE;
  HWND leftOver = 0;
  // The bars share one layout structure and are asked in the order of the children, so an earlier
  // sibling takes its room first. The child that gets the rest is only noted, even if its id lies
  // in the range.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const UINT id = static_cast<UINT>(::GetDlgCtrlID(child));
    if (id == nIDLeftOver)
      leftOver = child;
    else if (id >= nIDFirst && id <= nIDLast)
      ::SendMessageA(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
  }
  // Done after the loop, when the rectangle is final: if a bar takes 30 from the top of an 800 by
  // 600 area, this child is placed at (0, 30) with 800 by 570.
  if (leftOver) {
    const RECT& r = layout.rect;
    ::MoveWindow(leftOver, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
}
