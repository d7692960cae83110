// Multiple-document frames: the main frame over "MDICLIENT", its child
// frames, the Window menu's list and commands.
#include "platform/mfc/MDIFrameWnd.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/Document.h"
#include "platform/mfc/Splitter.h"
#include "platform/mfc/View.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Cursors.h"
#include "platform/win/Menus.h"

// Runs a main window around the window system's MDI client, with child frames inside it. The
// client knows which child is active; this code keeps no copy and asks it through MDIGetActive
// when it routes commands, keys and titles. LoadFrame makes a child and passes the object to the
// window procedure through t_creatingChild, so the first message already finds its object.
// Activation comes back as WM_MDIACTIVATE, on which the child tells its view and has the main
// frame switch menu and title. Template menus are borrowed, so the frame takes them off its bar
// before its window goes.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

namespace {

// The Window menu lists at most this many children.
constexpr int32_t kListedChildren = 9;
constexpr int32_t kCascadeStep = 20;
// Minimised children stand in a row of these along the client's bottom.
constexpr int32_t kIconWidth = 160;
constexpr int32_t kIconHeight = 24;

// The child frame object being made: the child's class procedure joins it
// to its window at the first message, as CWnd::CreateEx does for its own.
thread_local CMDIChildWnd* t_creatingChild = nullptr;

// The waiting child is claimed by the first message of a window that has no permanent object yet.
// The pointer is cleared before Attach, so a further window made during creation cannot claim the
// same object; LoadFrame also reads the cleared pointer as proof that the window was joined.
LRESULT MdiChildProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (t_creatingChild && !CWnd::FromHandlePermanent(window)) {
    CMDIChildWnd* child = t_creatingChild;
    t_creatingChild = nullptr;
    child->Attach(window);
  }
  return CWnd::AfxWndProc(window, message, wParam, lParam);
}

// The class of child frames with the icon (one class per icon).
const char* ChildClassName(HICON icon) {
  // The list lives as long as the program, so a class is registered once per icon and found again
  // for later children with the same icon.
  static std::vector<std::pair<HICON, std::string>> made;
  for (const auto& [i, name] : made)
    if (i == icon) return name.c_str();
  char name[48];
  // The icon handle makes the name unique: handle 0x1a2b gives "AfxMDIChild:1a2b", and no icon
  // gives "AfxMDIChild:0".
  std::snprintf(name, sizeof name, "AfxMDIChild:%x", static_cast<unsigned>(icon));
  made.emplace_back(icon, name);
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &MdiChildProc;
  wc.hCursor = LoadCursorA(0, IDC_ARROW);
  // A system colour stands in for a brush as its index plus one, which keeps 0 free to mean no
  // brush.
  wc.hbrBackground = COLOR_WINDOW + 1;
  wc.hIcon = icon;
  wc.lpszClassName = made.back().second.c_str();
  RegisterClassA(&wc);
  return made.back().second.c_str();
}

// Relies on the five Window command ids being consecutive, from 0xE130 to 0xE134; an id added
// outside that range would not be recognised.
bool IsWindowCommand(UINT id) { return id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT; }

// The client's children, in the order of their ids (the order they were made).
std::vector<HWND> ChildrenById(HWND client) {
  // GetWindow walks the children in Z order, which changes with each activation. Sorting by id
  // keeps the menu's numbering and the icon row steady. Windows in the client with an id below
  // 0xFF00 are not child frames and are left out.
  std::vector<HWND> children;
  for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (::GetDlgCtrlID(w) >= static_cast<int32_t>(AFX_IDM_FIRST_MDICHILD)) children.push_back(w);
  std::sort(children.begin(), children.end(),
            [](HWND a, HWND b) { return ::GetDlgCtrlID(a) < ::GetDlgCtrlID(b); });
  return children;
}

}  // namespace

// --- CMDIFrameWnd ---

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_DESTROY()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
ON_COMMAND_EX(ID_NEXT_PANE, OnNextPaneCmd)
ON_COMMAND_EX(ID_PREV_PANE, OnNextPaneCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_NEXT_PANE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_PREV_PANE, OnUpdateMDIWindowCmd)
END_MESSAGE_MAP()

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext*) {
  // The menu bar is remembered before any child can replace it, since OnUpdateFrameMenu falls back
  // to it and OnDestroy puts it back.
  m_hMenuDefault = lpcs->hMenu;
  // The client gives its children ids counting up from this first one; ChildrenById, the Window
  // menu and OnCommand all depend on that.
  CLIENTCREATESTRUCT ccs{GetWindowMenuPopup(lpcs->hMenu), AFX_IDM_FIRST_MDICHILD};
  m_hWndMDIClient = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0,
                                    0, m_hWnd, AFX_IDW_PANE_FIRST, AfxGetInstanceHandle(), &ccs);
  return m_hWndMDIClient != 0;
}

// Finds the menu by content, not by title or place, so it works for each template's menu bar. Only
// the direct items of each top-level popup are looked at: an item that opens a submenu reports the
// id 0xFFFFFFFF, which is no Window command. The result is 0 when there is no menu bar or no such
// popup.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar) const {
  if (!hMenuBar) return 0;
  const int32_t count = GetMenuItemCount(hMenuBar);
  for (int32_t i = 0; i < count; i++) {
    const HMENU popup = GetSubMenu(hMenuBar, i);
    if (!popup) continue;
    const int32_t items = GetMenuItemCount(popup);
    for (int32_t j = 0; j < items; j++)
      if (IsWindowCommand(GetMenuItemID(popup, j))) return popup;
  }
  return 0;
}

// Null before the client exists, when no child is active, and when the active window has no
// permanent CMDIChildWnd object. Callers must test for it.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
  if (!m_hWndMDIClient) return nullptr;
  const HWND active = static_cast<HWND>(::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0));
  CWnd* w = active ? CWnd::FromHandlePermanent(active) : nullptr;
  return w && w->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(w) : nullptr;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate) {
  if (pWndActivate) ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, pWndActivate->m_hWnd, 0);
}

void CMDIFrameWnd::MDINext() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0); }

// A nonzero lParam makes WM_MDINEXT step backwards.
void CMDIFrameWnd::MDIPrev() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 1); }

void CMDIFrameWnd::MDICascade() { ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }

void CMDIFrameWnd::MDITile(int32_t nType) { ::SendMessageA(m_hWndMDIClient, WM_MDITILE, nType, 0); }

void CMDIFrameWnd::MDIIconArrange() {
  // The window system arranges no icons: minimised children are put in a
  // row along the client's bottom edge, wrapping upwards.
  RECT area{};
  ::GetClientRect(m_hWndMDIClient, &area);
  // A client 500 wide holds 500 / 160 = 3 per row. At least 1 is kept, since a client narrower
  // than one icon would otherwise give 0 and a division by zero below.
  const int32_t perRow = std::max<int32_t>(1, (area.right - area.left) / kIconWidth);
  int32_t n = 0;
  for (HWND w : ChildrenById(m_hWndMDIClient)) {
    if (!IsIconic(w)) continue;
    const int32_t x = (n % perRow) * kIconWidth;
    // With 3 per row, the fourth minimised child (n = 3) starts the second row: x = 0 and y =
    // bottom - 48. Children that are not minimised do not advance n, so the row has no gaps.
    const int32_t y = area.bottom - (n / perRow + 1) * kIconHeight;
    ::SetWindowPos(w, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    n++;
  }
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  CMDIChildWnd* child = MDIGetActive();
  return child ? child->GetActiveDocument() : nullptr;
}

// A child without a template menu gets the frame's default menu. The bar is set and redrawn only
// when the menu really changes, so repeated calls do not flicker.
void CMDIFrameWnd::OnUpdateFrameMenu(CMDIChildWnd* pActive) {
  const HMENU menu = pActive && pActive->m_hMenuShared ? pActive->m_hMenuShared : m_hMenuDefault;
  if (menu && ::GetMenu(m_hWnd) != menu) {
    ::SetMenu(m_hWnd, menu);
    ::DrawMenuBar(m_hWnd);
  }
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (CMDIChildWnd* child = MDIGetActive()) child->OnUpdateFrameTitle(bAddToTitle);
  CFrameWnd::OnUpdateFrameTitle(bAddToTitle);
}

// The window system's MDI keys come before both accelerator tables, so a template cannot take them
// over. The child's table is translated against the main frame's window, so the command it yields
// is sent to the main frame, not to the child.
BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
    if (m_hWndMDIClient && TranslateMDISysAccel(m_hWndMDIClient, pMsg)) return TRUE;
    // The active child's template keys first, then the frame's own.
    CMDIChildWnd* child = MDIGetActive();
    if (child && child->m_hAccelShared && TranslateAcceleratorA(m_hWnd, child->m_hAccelShared, pMsg))
      return TRUE;
  }
  return CFrameWnd::PreTranslateMessage(pMsg);
}

// The first target that returns TRUE ends the search: active view, child frame, main frame,
// m_pBarCommands, application. A handler in a view therefore hides one for the same command in the
// frame or the application.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CMDIChildWnd* child = MDIGetActive()) {
    if (CView* view = child->GetActiveView())
      if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // The qualified call avoids virtual dispatch, so just CWnd's routing runs on the child and not
    // an override in a frame class.
    if (child->CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  }
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (m_pBarCommands && m_pBarCommands->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // An item of the Window menu's list activates its child.
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  // A zero lParam means a menu item or an accelerator; a control's notification carries its window
  // there. An id that matches no present child falls through to the base class.
  if (lParam == 0 && id >= AFX_IDM_FIRST_MDICHILD && m_hWndMDIClient) {
    for (HWND w : ChildrenById(m_hWndMDIClient))
      if (static_cast<UINT>(::GetDlgCtrlID(w)) == id) {
        ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, w, 0);
        return TRUE;
      }
  }
  return CFrameWnd::OnCommand(wParam, lParam);
}

// Frame messages need DefFrameProc together with the client's handle for the system's MDI
// handling. The handle is still 0 for messages that arrive before OnCreateClient has run.
LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

// Windows destroys the menu attached to a window along with it. A template's menu left on the bar
// would be destroyed here and then a second time by its template, so the swap must come before the
// base class call.
void CMDIFrameWnd::OnDestroy() {
  // The templates own their menus: the frame's own goes with the window.
  if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault) ::SetMenu(m_hWnd, m_hMenuDefault);
  CFrameWnd::OnDestroy();
}

// Rebuilds the list each time the Window menu is about to open, so titles, the check mark and
// closed children need no tracking in between. Other popups and the system menu go straight to the
// base class.
void CMDIFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  const HMENU popup = pPopupMenu ? pPopupMenu->m_hMenu : 0;
  if (!bSysMenu && popup && popup == GetWindowMenuPopup(::GetMenu(m_hWnd))) {
    // The list is made anew: the old entries and the separator before them go.
    int32_t count = GetMenuItemCount(popup);
    // Removes from the end while the ids are child ids. An item with a submenu reports 0xFFFFFFFF,
    // which also lies above the first child id, so it is excluded by name or it would be deleted.
    while (count > 0 && GetMenuItemID(popup, count - 1) >= AFX_IDM_FIRST_MDICHILD &&
           GetMenuItemID(popup, count - 1) != 0xFFFFFFFFu)
      DeleteMenu(popup, static_cast<uint32_t>(--count), MF_BYPOSITION);
    if (count > 0 && GetMenuItemID(popup, count - 1) == 0 &&
        (GetMenuState(popup, static_cast<uint32_t>(count - 1), MF_BYPOSITION) & MF_SEPARATOR))
      DeleteMenu(popup, static_cast<uint32_t>(--count), MF_BYPOSITION);
    const std::vector<HWND> children = ChildrenById(m_hWndMDIClient);
    CMDIChildWnd* active = MDIGetActive();
    int32_t n = 0;
    for (HWND w : children) {
      if (n == kListedChildren) break;
      // Hidden children are skipped before n is raised, so they take neither a number nor one of
      // the nine places.
      if (!::IsWindowVisible(w)) continue;
      // The separator is added with the first listed child only, so a menu with no children does
      // not end in one.
      if (n == 0) AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
      std::string title;
      CWnd::FromHandle(w)->GetWindowText(title);
      // The number is also the access key: the second child, titled "Notes", becomes "&2 Notes".
      // The item's id is the child's own window id, by which OnCommand finds it again.
      const std::string text = "&" + std::to_string(++n) + " " + title;
      const bool isActive = active && active->m_hWnd == w;
      AppendMenuA(popup, MF_STRING | (isActive ? MF_CHECKED : 0), static_cast<uint32_t>(::GetDlgCtrlID(w)),
                  text.c_str());
    }
  }
  CFrameWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
}

// Opens another child on the active child's document, passing that child to the template along
// with the document. Nothing happens when there is no active child, no document or no template.
void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* active = MDIGetActive();
  CDocument* doc = active ? active->GetActiveDocument() : nullptr;
  CDocTemplate* tmpl = doc ? doc->GetDocTemplate() : nullptr;
  if (!tmpl) return;
  CFrameWnd* frame = tmpl->CreateNewFrame(doc, active);
  if (!frame) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    return;
  }
  tmpl->InitialUpdateFrame(frame, doc);
}

// Returning FALSE for an id it does not know lets the command go on to other handlers.
BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID) {
  switch (nID) {
    case ID_WINDOW_ARRANGE:
      MDIIconArrange();
      break;
    case ID_WINDOW_CASCADE:
      MDICascade();
      break;
    case ID_WINDOW_TILE_HORZ:
      MDITile(MDITILE_HORIZONTAL);
      break;
    case ID_WINDOW_TILE_VERT:
      MDITile(MDITILE_VERTICAL);
      break;
    default:
      return FALSE;
  }
  return TRUE;
}

BOOL CMDIFrameWnd::OnNextPaneCmd(UINT nID) {
  const BOOL previous = nID == ID_PREV_PANE;
  CMDIChildWnd* child = MDIGetActive();
  if (!child) return FALSE;
  // A splitter, when there is one, sits directly in the child under the first pane id and takes
  // the step itself. With any other pane the step goes to the neighbouring child frame.
  CWnd* pane = child->GetDlgItem(AFX_IDW_PANE_FIRST);
  if (pane && pane->IsKindOf(RUNTIME_CLASS(CSplitterWnd))) {
    static_cast<CSplitterWnd*>(pane)->ActivateNext(previous);
    return TRUE;
  }
  if (previous)
    MDIPrev();
  else
    MDINext();
  return TRUE;
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); }

// --- CMDIChildWnd ---

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_MESSAGE(WM_MDIACTIVATE, OnMDIActivateMessage)
END_MESSAGE_MAP()

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                             CCreateContext* pContext) {
  m_nIDHelp = nIDResource;
  CWnd* parent = pParentWnd ? pParentWnd : AfxGetMainWnd();
  auto* mdiFrame =
      parent && parent->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(parent) : nullptr;
  // No window exists yet, so no WM_NCDESTROY will come to clean up the object; PostNcDestroy is
  // called by hand instead. An MFC frame deletes itself there, so the caller must not use the
  // object after FALSE.
  if (!mdiFrame || !mdiFrame->m_hWndMDIClient) {
    PostNcDestroy();
    return FALSE;
  }
  const HMODULE resources = AfxGetResourceHandle();
  const LPCTSTR id = MAKEINTRESOURCEA(static_cast<uint16_t>(nIDResource));
  std::string full;
  AfxLoadString(nIDResource, full);
  AfxExtractSubString(m_strTitle, full.c_str(), 0);
  if (pContext && pContext->m_pNewDocTemplate) {
    // Both handles are borrowed: the template keeps ownership and destroys them in its destructor,
    // so the child must not free them.
    m_hMenuShared = pContext->m_pNewDocTemplate->m_hMenuShared;
    m_hAccelShared = pContext->m_pNewDocTemplate->m_hAccelTable;
  }
  CREATESTRUCTA cs{};
  cs.style = dwDefaultStyle | WS_CHILD;
  cs.lpszClass = ChildClassName(LoadIconA(resources, id));
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  // The earlier value is put back afterwards, so one child's creation may run inside another's
  // without losing the outer one's claim.
  CMDIChildWnd* const outer = t_creatingChild;
  t_creatingChild = this;
  const HWND window = CreateMDIWindowA(cs.lpszClass, m_strTitle.c_str(), cs.style, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, mdiFrame->m_hWndMDIClient,
                                       AfxGetInstanceHandle(), reinterpret_cast<LPARAM>(pContext));
  // If the pointer is still set, MdiChildProc never joined the object to a window, and it must be
  // cleaned up by hand. If it was claimed, the window's own destruction has seen to that, and a
  // second PostNcDestroy would free the object twice.
  const bool unclaimed = t_creatingChild == this;
  t_creatingChild = outer;
  if (!window) {
    if (unclaimed) PostNcDestroy();
    return FALSE;
  }
  return TRUE;
}

// For an MDI child the creation parameter points to an MDICREATESTRUCT, whose lParam is the
// context given in LoadFrame. The base class expects the context itself, so it gets a copy of the
// record with the pointer unwrapped.
int32_t CMDIChildWnd::OnCreate(LPCREATESTRUCT lpcs) {
  // The context rides in the MDI creation record.
  CREATESTRUCTA cs = *lpcs;
  const auto* mdi = static_cast<const MDICREATESTRUCTA*>(lpcs->lpCreateParams);
  cs.lpCreateParams = mdi ? reinterpret_cast<void*>(mdi->lParam) : nullptr;
  return CFrameWnd::OnCreate(&cs);
}

// The direct parent is the MDI client; the main frame is one level further up.
CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
  const HWND client = ::GetParent(m_hWnd);
  CWnd* frame = client ? CWnd::FromHandlePermanent(::GetParent(client)) : nullptr;
  return frame && frame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(frame) : nullptr;
}

void CMDIChildWnd::MDIActivate() { ::SendMessageA(::GetParent(m_hWnd), WM_MDIACTIVATE, m_hWnd, 0); }

void CMDIChildWnd::MDIDestroy() { ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, m_hWnd, 0); }

// An MFC frame object may be deleted with its window, so nothing in it is touched after the
// message.
BOOL CMDIChildWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // Through the client, which activates the next child.
  MDIDestroy();
  return TRUE;
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  CDocument* doc = GetActiveDocument();
  if (!bAddToTitle || !doc) return;
  std::string text = doc->GetTitle();
  // Which of the document's frames this is, when there are several.
  std::vector<CFrameWnd*> frames;
  // Several views may share one frame, as in a splitter, so each frame is collected once;
  // otherwise a single split child would be numbered.
  POSITION pos = doc->GetFirstViewPosition();
  while (pos)
    if (CFrameWnd* f = doc->GetNextView(pos)->GetParentFrame())
      if (std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
  if (frames.size() > 1) {
    std::sort(frames.begin(), frames.end(), [](CFrameWnd* a, CFrameWnd* b) {
      return ::GetDlgCtrlID(a->m_hWnd) < ::GetDlgCtrlID(b->m_hWnd);
    });
    const auto at = std::find(frames.begin(), frames.end(), this);
    // Numbers follow the window ids, hence the order of making: with frames 0xFF00, 0xFF02 and
    // 0xFF05, the one at 0xFF02 gets ":2". Closing the first makes it ":1" at the next update.
    text += ":" + std::to_string(at - frames.begin() + 1);
  }
  std::string now;
  GetWindowText(now);
  if (now != text) SetWindowText(text.c_str());
}

// Only a hidden child is shown, with -1 meaning the normal state. A minimised child counts as
// visible, so nCmdShow does not apply to it.
void CMDIChildWnd::ActivateFrame(int32_t nCmdShow) {
  if (!IsWindowVisible()) ShowWindow(nCmdShow == -1 ? SW_SHOWNORMAL : nCmdShow);
  MDIActivate();
  if (CMDIFrameWnd* frame = GetMDIFrame()) {
    frame->OnUpdateFrameMenu(this);
    frame->ActivateFrame();
  }
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* pMsg) {
  // The main frame translates the keys (the template's, then its own).
  return CWnd::PreTranslateMessage(pMsg);
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}

// Closing has three ends: other frames remain and just this one goes; the document refuses and
// nothing happens; or this is the last frame, and the document closes itself if it is marked to
// delete itself. Each return matters, since this frame may no longer exist after the call before
// it.
void CMDIChildWnd::OnClose() {
  CDocument* doc = GetActiveDocument();
  if (doc) {
    // Another child still shows the document: only this one goes.
    POSITION pos = doc->GetFirstViewPosition();
    while (pos)
      if (CFrameWnd* f = doc->GetNextView(pos)->GetParentFrame(); f && f != this) {
        doc->PreCloseFrame(this);
        DestroyWindow();
        return;
      }
    if (!doc->CanCloseFrame(this)) return;
    if (doc->m_bAutoDelete) {
      doc->OnCloseDocument();
      return;
    }
  }
  DestroyWindow();
}

LRESULT CMDIChildWnd::OnMDIActivateMessage(WPARAM wParam, LPARAM lParam) {
  // Both children get this message in a switch, with the window being activated in lParam. The one
  // losing activation leaves the menu alone if another follows, as that one sets its own; this
  // avoids showing the default menu in between.
  const bool activating = static_cast<HWND>(lParam) == m_hWnd;
  CView* view = GetActiveView();
  if (!view) {
    // Without an active view recorded, as on a first activation, the view in the first pane is
    // told instead.
    CWnd* pane = GetDescendantWindow(AFX_IDW_PANE_FIRST);
    if (pane && pane->IsKindOf(RUNTIME_CLASS(CView))) view = static_cast<CView*>(pane);
  }
  if (view) view->OnActivateView(activating, view, view);
  CMDIFrameWnd* frame = GetMDIFrame();
  if (frame) {
    // The titles follow the activation at once, not at the next idle time:
    // a child activated by a message from another program (the hand-over)
    // comes with no posted message that would bring idle time.
    if (activating) {
      frame->OnUpdateFrameMenu(this);
      frame->OnUpdateFrameTitle(TRUE);
    } else if (lParam == 0)
      frame->OnUpdateFrameMenu(nullptr);  // the last child went
    frame->DelayRecalcLayout();
  }
  return DefMDIChildProcA(m_hWnd, WM_MDIACTIVATE, wParam, lParam);
}

void CMDIFrameWnd::OnSetFocus(CWnd* pOldWnd) {
  // The focus given to the frame (as a dialog it owned ends) goes on to the
  // active child, which hands it to its view.
  if (CMDIChildWnd* child = MDIGetActive(); child && child->m_hWnd)
    child->SetFocus();
  else
    CFrameWnd::OnSetFocus(pOldWnd);
}
