// The dialog bar: a modeless child dialog joined to the frame's bars.
#include "platform/mfc/DialogBar.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/WinApp.h"
#include "platform/win/Buttons.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Resources.h"

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

namespace {

constexpr uint32_t kModalFrame = 0x80;  // DS_MODALFRAME

intptr_t DialogBarProc(HWND, uint32_t message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? 1 : 0; }

// An item of the bar while its update handler runs.
class CDialogItemCmdUI : public CCmdUI {
 public:
  void Enable(BOOL bOn) override {
    m_pOther->EnableWindow(bOn);
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int32_t nCheck) override { m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
  void SetText(LPCTSTR lpszText) override {
    std::string now;
    m_pOther->GetWindowText(now);
    if (now != (lpszText ? lpszText : "")) m_pOther->SetWindowText(lpszText);
  }
};

}  // namespace

CDialogBar::~CDialogBar() { LeaveFrame(); }

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
  if (!pParentWnd) return FALSE;
  const HMODULE module = AfxGetResourceHandle();
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  if (!AfxResourceBytes(nIDTemplate, MAKEINTRESOURCEA(RT_DIALOG_ID), &bytes, &size) || size < 18)
    return FALSE;
  // The bar is a child of the frame whatever the template says: its style
  // word (the template's first) loses the caption, border and popup bits.
  std::vector<uint8_t> copy(bytes, bytes + size);
  uint32_t style = 0;
  std::memcpy(&style, copy.data(), 4);
  style = (style & ~(WS_POPUP | WS_CAPTION | WS_BORDER | WS_SYSMENU | WS_VISIBLE | kModalFrame)) | WS_CHILD;
  std::memcpy(copy.data(), &style, 4);
  const HWND window =
      CreateDialogIndirectParamA(module, copy.data(), size, pParentWnd->m_hWnd, &DialogBarProc, 0);
  if (!window) return FALSE;
  SetWindowLongA(window, GWL_ID, static_cast<int32_t>(nID));
  SubclassWindow(window);
  CRect place;
  GetWindowRect(place);
  m_sizeDefault = CSize(place.Width(), place.Height());
  m_dwStyle = nStyle & CBRS_ALL;
  if (nStyle & WS_VISIBLE) ShowWindow(SW_SHOWNA);
  m_pDockSite = pParentWnd->IsFrameWnd() ? static_cast<CFrameWnd*>(pParentWnd) : pParentWnd->GetParentFrame();
  if (m_pDockSite) {
    m_pDockSite->m_listControlBars.push_back(this);
    m_barCommands.m_pFrame = m_pDockSite;
    if (!m_pDockSite->m_pBarCommands) m_pDockSite->m_pBarCommands = &m_barCommands;
  }
  return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL) {
  if (!bStretch || !m_pDockSite) return m_sizeDefault;
  CRect room;
  m_pDockSite->GetClientRect(room);
  return CSize(room.Width(), m_sizeDefault.cy);
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  CDialogItemCmdUI state;
  for (HWND item = ::GetWindow(m_hWnd, GW_CHILD); item; item = ::GetWindow(item, GW_HWNDNEXT)) {
    const int32_t id = ::GetDlgCtrlID(item);
    if (id <= 0 || id == 0xFFFF) continue;  // static text
    state.m_nID = static_cast<UINT>(id);
    state.m_pOther = CWnd::FromHandle(item);
    // Only a button is disabled for want of a handler: a list or an edit
    // keeps its state unless a handler of its id sets it.
    const bool button = (::SendMessageA(item, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) != 0;
    state.DoUpdate(pTarget, bDisableIfNoHndler && button);
  }
}

BOOL CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (!m_pDockSite) return CControlBar::OnCommand(wParam, lParam);
  m_pDockSite->SendMessage(WM_COMMAND, wParam, lParam);
  return TRUE;
}
