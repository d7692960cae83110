// Frame windows: made from a resource id, holding the view and the bars,
// routing commands, updating menu items as their menu opens, following the
// document in the title, and closing through the document.
#include "platform/mfc/FrameWnd.h"

#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/Document.h"
#include "platform/mfc/View.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Cursors.h"
#include "platform/win/Mdi.h"

// Drives a frame from creation to closing, with the active view pointer as the shared state behind
// commands, focus, title and closing. LoadFrame calls Create, whose CreateEx runs OnCreate, and
// that makes the view from the context and lays it out before Create returns. With a context, the
// first update of the views waits for InitialUpdateFrame; without one, LoadFrame sends it. The
// object deletes itself in PostNcDestroy, so it is not to be touched after a failed Create or once
// its window is destroyed.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

// The window system has no default place of its own for a top-level window:
// a frame made at rectDefault gets this one.
const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace {

const CRect kDefaultPlace(0, 0, 640, 480);
constexpr DWORD kDefaultViewStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;

}  // namespace

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_INITMENUPOPUP()
ON_WM_SETFOCUS()
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIMessage)
ON_MESSAGE(WM_MENUSELECT, OnMenuSelectMessage)
ON_MESSAGE(WM_EXITMENULOOP, OnExitMenuLoopMessage)
END_MESSAGE_MAP()

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs) {
  // Fills in a class only when none was given, so the class LoadFrame registers with the icon is
  // kept.
  if (!cs.lpszClass) cs.lpszClass = AfxFrameOrViewClassName();
  if (cs.style & FWS_ADDTOTITLE) cs.style |= FWS_PREFIXTITLE;  // "doc - title"
  return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
  HMENU menu = 0;
  if (lpszMenuName) {
    menu = LoadMenuA(AfxGetResourceHandle(), lpszMenuName);
    if (!menu) {
      // No window exists yet whose end would delete the object, so this is called by hand; FALSE
      // then means the same to the caller on every path: the frame is gone.
      PostNcDestroy();
      return FALSE;
    }
  }
  m_strTitle = lpszWindowName ? lpszWindowName : "";
  RECT place = rect;
  // Only left is tested, but the whole rectangle is replaced: the width becomes 640 - 0 rather
  // than 0 - CW_USEDEFAULT.
  if (place.left == CW_USEDEFAULT) place = kDefaultPlace;
  if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, place.left, place.top,
                place.right - place.left, place.bottom - place.top, pParentWnd ? pParentWnd->m_hWnd : 0, menu,
                pContext)) {
    // A window that was made went with its menu bar; the object went too.
    if (menu && IsMenu(menu)) DestroyMenu(menu);
    return FALSE;
  }
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext) {
  m_nIDHelp = nIDResource;
  const HMODULE resources = AfxGetResourceHandle();
  const LPCTSTR id = MAKEINTRESOURCEA(static_cast<uint16_t>(nIDResource));
  std::string full;
  AfxLoadString(nIDResource, full);
  // Field 0 of "Editor\nUntitled\n..." gives "Editor". Without an icon the class stays null and
  // PreCreateWindow chooses one.
  AfxExtractSubString(m_strTitle, full.c_str(), 0);
  LPCTSTR windowClass = nullptr;
  if (const HICON icon = LoadIconA(resources, id))
    windowClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursorA(0, IDC_ARROW),
                                      COLOR_WINDOW + 1, icon);
  // A copy, because Create assigns m_strTitle from the pointer it is given, which would otherwise
  // point into that same string.
  const std::string title = m_strTitle;
  if (!Create(windowClass, title.c_str(), dwDefaultStyle, rectDefault, pParentWnd, id, 0, pContext))
    return FALSE;
  // Loaded only after Create succeeds, since a failure has already deleted this object; OnDestroy
  // frees the table.
  m_hAccelTable = LoadAcceleratorsA(resources, id);
  if (!pContext) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
  return TRUE;
}

int32_t CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  if (!OnCreateClient(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams))) return -1;
  // Posted rather than sent, so it is handled after creation, when a status bar made by then can
  // be found.
  PostMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  if (pContext && pContext->m_pNewViewClass) return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  CRuntimeClass* viewClass = pContext->m_pNewViewClass;
  // The cast below is unchecked, so a class not derived from CWnd has to be refused here. The view
  // starts with an empty rectangle and gets its size from RecalcLayout.
  if (!viewClass || !viewClass->IsDerivedFrom(RUNTIME_CLASS(CWnd))) return nullptr;
  auto* view = static_cast<CWnd*>(viewClass->CreateObject());
  if (!view) return nullptr;
  // A view that cannot be made has deleted itself.
  if (!view->Create(nullptr, nullptr, kDefaultViewStyle, CRect(0, 0, 0, 0), this, nID, pContext))
    return nullptr;
  return view;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* old = m_pViewActive;
  if (pViewNew == old) return;
  // Set before the notices, so a handler that asks for the active view gets the new one. The old
  // view hears first; a null pViewNew leaves the frame with no active view.
  m_pViewActive = pViewNew;
  if (bNotify && old) old->OnActivateView(FALSE, pViewNew, old);
  if (bNotify && pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::RecalcLayout(BOOL) {
  m_bLayoutDelayed = FALSE;
  RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST);
}

// Only sets the flag, so several requests before the next idle time cost one layout.
void CFrameWnd::DelayRecalcLayout(BOOL) { m_bLayoutDelayed = TRUE; }

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (!(GetStyle() & FWS_ADDTOTITLE)) return;
  CDocument* doc = GetActiveDocument();
  UpdateFrameTitleForDocument(bAddToTitle && doc ? doc->GetTitle().c_str() : nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName) {
  std::string text;
  if (!lpszDocName || !*lpszDocName)
    text = m_strTitle;
  else if (GetStyle() & FWS_PREFIXTITLE)
    text = std::string(lpszDocName) + " - " + m_strTitle;
  else
    text = m_strTitle + " - " + lpszDocName;
  std::string now;
  GetWindowText(now);
  // Runs at every idle time, so the text is set only when it differs.
  if (now != text) SetWindowText(text.c_str());
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible) {
  CView* view = nullptr;
  if (!GetActiveView()) {
    CWnd* pane = GetDescendantWindow(AFX_IDW_PANE_FIRST);
    if (pane && pane->IsKindOf(RUNTIME_CLASS(CView))) {
      view = static_cast<CView*>(pane);
      // Activated without notice because the view has not had WM_INITIALUPDATE yet; it is told
      // below, once updated and shown. If a view was already active, view stays null and no notice
      // is sent.
      SetActiveView(view, FALSE);
    }
  }
  // The bars made after the frame's own creation take their room now.
  RecalcLayout();
  if (bMakeVisible) {
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    int32_t show = -1;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
      show = app->m_nCmdShow;  // the program's show command, the first time
      app->m_nCmdShow = -1;
    }
    ActivateFrame(show);
    if (view) view->OnActivateView(TRUE, view, view);
  }
  // The title follows the active view's document.
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int32_t nCmdShow) {
  // -1 picks the command from the window's state: hidden is shown, minimized is restored, and a
  // visible window keeps its size, maximized included.
  if (nCmdShow == -1) {
    if (!IsWindowVisible())
      nCmdShow = SW_SHOWNORMAL;
    else if (IsIconic(m_hWnd))
      nCmdShow = SW_RESTORE;
  }
  if (nCmdShow != -1) ShowWindow(nCmdShow);
  if (!(GetStyle() & WS_CHILD)) SetForegroundWindow();
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  if (m_bLayoutDelayed) RecalcLayout();
  OnUpdateFrameTitle(TRUE);
}

LRESULT CFrameWnd::OnIdleUpdateCmdUIMessage(WPARAM, LPARAM) {
  OnIdleUpdateCmdUI();
  return 0;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable &&
      TranslateAcceleratorA(m_hWnd, m_hAccelTable, pMsg))
    return TRUE;
  return CWnd::PreTranslateMessage(pMsg);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CView* view = GetActiveView())
    if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (m_pBarCommands && m_pBarCommands->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::OnDestroy() {
  if (m_hAccelTable) DestroyAcceleratorTable(m_hAccelTable);
  // Cleared so that PreTranslateMessage cannot use the destroyed table.
  m_hAccelTable = 0;
  CWnd::OnDestroy();
}

void CFrameWnd::OnClose() {
  CDocument* doc = GetActiveDocument();
  // Asked before anything is destroyed, so Cancel or a failed save leaves the window open.
  if (doc && !doc->CanCloseFrame(this)) return;  // the user kept it
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    if (!doc && !app->SaveAllModified()) return;
    // The documents close first; the last one takes its frame with it.
    app->CloseAllDocuments(FALSE);
    // Tested through the local app, because this frame may already be deleted.
    if (!app->m_pMainWnd) {
      AfxPostQuitMessage(0);
      return;
    }
  }
  if (doc && doc->m_bAutoDelete) {
    // Destroys this frame too, without a second WM_CLOSE and so without a second prompt; nothing
    // may follow but the return.
    doc->OnCloseDocument();
    return;
  }
  DestroyWindow();
}

void CFrameWnd::OnSize(UINT nType, int32_t cx, int32_t cy) {
  CWnd::OnSize(nType, cx, cy);
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
  if (m_pViewActive && m_pViewActive->m_hWnd)
    m_pViewActive->SetFocus();
  else
    CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
  if (bSysMenu || !pPopupMenu) return;
  CCmdUI state;
  state.m_pMenu = pPopupMenu;
  state.m_nIndexMax = static_cast<UINT>(pPopupMenu->GetMenuItemCount());
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
    state.m_nID = pPopupMenu->GetMenuItemID(static_cast<int32_t>(state.m_nIndex));
    if (state.m_nID == 0 || state.m_nID == 0xFFFFFFFFu) continue;  // separators and sub-menus
    state.m_pSubMenu = nullptr;
    // System commands are never disabled for want of a handler.
    state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
    // The update may have added or removed items (the recent-file list).
    const UINT count = static_cast<UINT>(pPopupMenu->GetMenuItemCount());
    if (count < state.m_nIndexMax) {
      // If ten items become eight while item 5 is updated, the index drops to 3, then moves past
      // items still carrying the same id.
      state.m_nIndex -= state.m_nIndexMax - count;
      while (state.m_nIndex < count &&
             pPopupMenu->GetMenuItemID(static_cast<int32_t>(state.m_nIndex)) == state.m_nID)
        state.m_nIndex++;
    }
    state.m_nIndexMax = count;
  }
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  std::string text;
  // Text in lParam wins over a string id in wParam; with both zero the bar is cleared.
  if (lParam) {
    text = reinterpret_cast<LPCTSTR>(lParam);
  } else if (wParam) {
    std::string full;
    AfxLoadString(static_cast<UINT>(wParam), full);
    text = full.substr(0, full.find('\n'));  // the prompt before the tip
  }
  if (CWnd* bar = GetDescendantWindow(AFX_IDW_STATUS_BAR)) bar->SetWindowText(text.c_str());
  return 0;
}

LRESULT CFrameWnd::OnMenuSelectMessage(WPARAM wParam, LPARAM lParam) {
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  const UINT flags = static_cast<UINT>((wParam >> 16) & 0xFFFF);
  UINT prompt = 0;
  if (flags == 0xFFFF && lParam == 0)
    prompt = AFX_IDS_IDLEMESSAGE;  // the menu closed
  else if (!(flags & (MF_POPUP | MF_SEPARATOR)) && id != 0)
    prompt = id;
  SendMessage(WM_SETMESSAGESTRING, prompt);
  return 0;
}

LRESULT CFrameWnd::OnExitMenuLoopMessage(WPARAM, LPARAM) {
  SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
  return 0;
}
