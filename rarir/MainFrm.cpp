// The debugger's main frame.
#include "rarir/MainFrm.h"

#include <string>

#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirDoc.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_MESSAGE(kRarirStoppedMessage, OnStopped)
ON_MESSAGE(kRarirNewScriptMessage, OnNewScript)
ON_WM_INITMENUPOPUP()
ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

CMainFrame* theMainFrame = nullptr;

// The Windows menu is the fifth popup of the frame's menu.
constexpr int32_t kWindowsMenu = 4;

}  // namespace

CMainFrame* TheMainFrame() { return theMainFrame; }

CMainFrame::CMainFrame() { theMainFrame = this; }

CMainFrame::~CMainFrame() {
  if (theMainFrame == this) theMainFrame = nullptr;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) {
  document = pContext ? static_cast<CRarirDoc*>(pContext->m_pCurrentDoc) : nullptr;
  return CFrameWnd::OnCreateClient(lpcs, pContext);
}

LRESULT CMainFrame::OnStopped(WPARAM, LPARAM) {
  SetForegroundWindow();
  if (document) document->OnBreak();
  return 0;
}

LRESULT CMainFrame::OnNewScript(WPARAM, LPARAM lParam) {
  CMenu* menu = GetMenu();
  CMenu* windows = menu ? menu->GetSubMenu(kWindowsMenu) : nullptr;
  if (document) document->LoadScriptSource(static_cast<INT32>(lParam), windows ? windows->m_hMenu : 0);
  return 0;
}

void CMainFrame::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  CFrameWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
  if (!bSysMenu && nIndex == kWindowsMenu && document && pPopupMenu)
    document->UpdateScriptMenu(pPopupMenu->m_hMenu);
}

void CMainFrame::OnUpdateFrameTitle(BOOL bAddToTitle) {
  CFrameWnd::OnUpdateFrameTitle(bAddToTitle);
  if (!document || document->GetShownScript() < 0) return;
  CHAR name[kScriptNameChars] = "";
  DebugSession& session = document->Session();
  session.Lock();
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
    if (!session.GetStopped(&control)) control = nullptr;
    session.Unlock();
  }
  if (!debugWindow) {
    CFrameWnd::OnClose();
    return;
  }
  if (control) {
    control->killed = 1;
    document->OnDebugGo();
  }
  ::PostMessageA(debugWindow, WM_CLOSE, 0, 0);
}
