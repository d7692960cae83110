// The script editor's main frame.
#include "editor/MainFrm.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "editor/Compile.h"
#include "editor/SrceditApp.h"
#include "editor/component/SourceViewMfc.h"
#include "platform/win/Atoms.h"
#include "platform/win/Files.h"
#include "platform/win/Gdi.h"

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_COPYDATA, OnCopyData)
ON_UPDATE_COMMAND_UI(kLineColumnPane, OnUpdateLineColumn)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_OVR, OnUpdateOverwrite)
ON_COMMAND(kCmdCompile, OnCompile)
ON_COMMAND(kCmdNextError, OnNextError)
ON_COMMAND(kCmdPreviousError, OnPreviousError)
END_MESSAGE_MAP()

namespace {

constexpr UINT kToolbarResource = 128;
// The screen fonts' size in points.
constexpr int32_t kScreenPoints = 10;

// The status bar's panes: messages, line and column, caps lock, overwrite.
const UINT kIndicators[] = {ID_SEPARATOR, kLineColumnPane, ID_INDICATOR_CAPS, ID_INDICATOR_OVR};

// The screen fonts are made once, by the first frame.
bool screenFontsMade = false;

}  // namespace

int32_t CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
  if (CMDIFrameWnd::OnCreate(lpcs) == -1) return -1;
  if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(kToolbarResource))
    return -1;
  if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
      !m_wndStatusBar.SetIndicators(kIndicators, static_cast<int32_t>(std::size(kIndicators))))
    return -1;
  // The pane's string only sizes it: no line is shown before a view places its caret.
  m_wndStatusBar.SetPaneText(1, "");
  m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  // The error bar; a bar that cannot be made leaves the frame without it.
  // It comes after the status bar in the order of the frame's children, so
  // the layout keeps the status bar at the bottom edge and docks the error
  // bar above it.
  if (m_wndErrorBar.Create(this))
    ::SetWindowPos(m_wndErrorBar.m_hWnd, m_wndStatusBar.m_hWnd, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!screenFontsMade) {
    const HDC screen = GetDC(0);
    CSourceViewMfc::CreateScreenFonts(kScreenPoints, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(0, screen);
    screenFontsMade = true;
  }
  SetPropA(m_hWnd, kKemraTypeProperty, static_cast<HANDLE>(kEditorWindowType));
  return 0;
}

void CMainFrame::SetLineColumn(int32_t column, int32_t line, BOOL show) {
  if (!m_wndStatusBar.m_hWnd) return;
  if (!show) {
    m_wndStatusBar.SetPaneText(1, "");
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Ln %d, Col %d", static_cast<int>(line), static_cast<int>(column));
  m_wndStatusBar.SetPaneText(1, text);
}

void CMainFrame::OnUpdateLineColumn(CCmdUI* pCmdUI) { pCmdUI->Enable(); }

void CMainFrame::OnUpdateOverwrite(CCmdUI* pCmdUI) { pCmdUI->Enable(CSourceViewMfc::Overwrite()); }

LRESULT CMainFrame::OnCopyData(WPARAM wParam, LPARAM lParam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!data || data->dwData != kHandOverPath) return CMDIFrameWnd::DefWindowProc(WM_COPYDATA, wParam, lParam);
  // The text up to its terminator, and never past the bytes sent.
  const auto* bytes = static_cast<const char*>(data->lpData);
  std::string path = bytes ? std::string(bytes, data->cbData) : std::string();
  path.resize(std::char_traits<char>::length(path.c_str()));
  CSrceditApp* app = TheSrceditApp();
  if (path.find(".err") != std::string::npos) {
    m_wndErrorBar.LoadMessages(path.c_str());
    SendMessage(WM_COMMAND, kCmdNextError);
    return 1;
  }
  // Only a regular file is opened: a folder, a device or a FIFO, or a path
  // that names nothing, is answered 0 and changes nothing.
  platform::FileStamp stamp;
  if (path.empty() || !platform::GetFileStamp(path.c_str(), &stamp) || !app) return 0;
  return app->OpenDocumentFile(path.c_str()) ? 1 : 0;
}

void CMainFrame::OnCompile() {
  CSrceditApp* app = TheSrceditApp();
  CMDIChildWnd* child = MDIGetActive();
  auto* view = child ? dynamic_cast<CSrceditView*>(child->GetActiveView()) : nullptr;
  if (!app || !view) return;
  CompileScriptView(app->toolset, view, m_wndErrorBar);
}

void CMainFrame::OnNextError() { GoToNextError(TheSrceditApp(), m_wndErrorBar); }

void CMainFrame::OnPreviousError() { GoToPreviousError(TheSrceditApp(), m_wndErrorBar); }
