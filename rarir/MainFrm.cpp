// The debugger's main frame.
#include "rarir/MainFrm.h"

#include <iterator>
#include <string>

#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirData.h"
#include "rarir/RarirDoc.h"
#include "rarir/RarirSrc.h"

// Builds the debugger's window, with a tool bar, a status bar and a splitter that sets the data
// tree beside the source view, and passes stops, new scripts and menu openings on to the document.
// OnCreateClient stores the document pointer, which the later handlers test because it may be
// null. Session data is read under the session's lock, and the window calls that use it come after
// the unlock.
IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_UPDATE_COMMAND_UI(kLinePane, OnUpdateLinePane)
ON_MESSAGE(kRarirStoppedMessage, OnStopped)
ON_MESSAGE(kRarirNewScriptMessage, OnNewScript)
ON_WM_INITMENUPOPUP()
ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

CMainFrame* theMainFrame = nullptr;

// The Windows menu is the fifth popup of the frame's menu.
constexpr int32_t kWindowsMenu = 4;
constexpr UINT kToolbarResource = 128;
constexpr UINT kSplitterId = 0xE900;
constexpr int32_t kDataTreeWidth = 128;

}  // namespace

CMainFrame* TheMainFrame() { return theMainFrame; }

const UINT kIndicators[] = {ID_SEPARATOR, kLinePane, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

CMainFrame::CMainFrame() { theMainFrame = this; }

CMainFrame::~CMainFrame() {
  // Cleared only while it still names this frame, so destroying an older frame leaves a newer one
  // registered.
  if (theMainFrame == this) theMainFrame = nullptr;
}

int32_t CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
  // The base call runs OnCreateClient, so the panes exist before the bars are made; returning -1
  // cancels the window's creation.
  if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
  if (!toolBar.CreateEx(this, TBSTYLE_FLAT,
                        WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY |
                            CBRS_SIZE_DYNAMIC,
                        CRect(0, 0, 0, 0), 0xE800) ||
      !toolBar.LoadToolBar(kToolbarResource))
    return -1;
  if (!statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0xE801) ||
      !statusBar.SetIndicators(kIndicators, static_cast<int32_t>(std::size(kIndicators))))
    return -1;
  toolBar.EnableDocking(CBRS_ALIGN_ANY);
  // Both the bar and the frame must allow docking before DockControlBar can attach one to the
  // other.
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&toolBar);
  return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  document = pContext ? static_cast<CRarirDoc*>(pContext->m_pCurrentDoc) : nullptr;
  // One row and two columns; the last column's width of 0 does not matter, as the splitter gives
  // it the space left over.
  if (!splitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, kSplitterId) ||
      !splitter.CreateView(0, 0, RUNTIME_CLASS(CRarirData), CSize(kDataTreeWidth, 0), pContext) ||
      !splitter.CreateView(0, 1, RUNTIME_CLASS(CRarirSrc), CSize(0, 0), pContext))
    return FALSE;
  // The source view starts as the active view: the breakpoint commands and
  // Alt+F9 are its own, and commands it does not take go on to the
  // document. A click or the focus in the data tree makes that one active.
  SetActiveView(static_cast<CView*>(splitter.GetPane(0, 1)), FALSE);
  return TRUE;
}

void CMainFrame::OnUpdateLinePane(CCmdUI* pCmdUI) {
  pCmdUI->Enable();
  CWnd* pane = splitter.m_hWnd ? splitter.GetPane(0, 1) : nullptr;
  const INT32 line =
      pane && pane->IsKindOf(RUNTIME_CLASS(CRarirSrc)) ? static_cast<CRarirSrc*>(pane)->CurrentLine() : 0;
  pCmdUI->SetText(line ? ("Line " + std::to_string(line)).c_str() : "");
}

LRESULT CMainFrame::OnStopped(WPARAM, LPARAM) {
  SetForegroundWindow();
  if (document) document->OnBreak();
  return 0;
}

LRESULT CMainFrame::OnNewScript(WPARAM, LPARAM lParam) {
  CMenu* menu = GetMenu();
  CMenu* windows = menu ? menu->GetSubMenu(kWindowsMenu) : nullptr;
  // A missing menu does not stop the load: the document then gets 0 as the menu handle.
  if (document) document->LoadScriptSource(static_cast<INT32>(lParam), windows ? windows->m_hMenu : 0);
  return 0;
}

void CMainFrame::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  CFrameWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
  // The system menu is reported here too, with an index of its own, so the index alone would not
  // do.
  if (!bSysMenu && nIndex == kWindowsMenu && document && pPopupMenu)
    document->UpdateScriptMenu(pPopupMenu->m_hMenu);
}

void CMainFrame::OnUpdateFrameTitle(BOOL bAddToTitle) {
  CFrameWnd::OnUpdateFrameTitle(bAddToTitle);
  // A negative index means no script is shown, and the base class's title stays as it is.
  if (!document || document->GetShownScript() < 0) return;
  CHAR name[kScriptNameChars] = "";
  DebugSession& session = document->Session();
  session.Lock();
  // The name is copied into a local buffer, so it can be used after the unlock.
  session.GetScriptName(document->GetShownScript(), name, sizeof(name));
  session.Unlock();
  if (!name[0]) return;
  std::string text;
  GetWindowText(text);
  SetWindowText((text + " - " + name).c_str());
}

void CMainFrame::OnClose() {
  CDebugControl* control = nullptr;
  HWND debugWindow = 0;
  if (document) {
    DebugSession& session = document->Session();
    session.Lock();
    debugWindow = session.GetDebugWindow();
    // A control is kept only when the session reports a stop; otherwise null skips the release
    // step below.
    if (!session.GetStopped(&control)) control = nullptr;
    session.Unlock();
  }
  // With no debug window to ask, the frame closes itself in the usual way.
  if (!debugWindow) {
    CFrameWnd::OnClose();
    return;
  }
  // The flag is set before OnDebugGo, so it is already in place when the script is let go. The
  // close request is then posted, not sent, so this handler returns without waiting for the debug
  // window.
  if (control) {
    control->killed = 1;
    document->OnDebugGo();
  }
  ::PostMessageA(debugWindow, WM_CLOSE, 0, 0);
}
