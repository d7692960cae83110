// Control bars: their place in the frame's layout, their items' updates at
// idle time, the toolbar loaded from its resource, the status bar's panes,
// and the frame's docking, show and hide, key indicators, tips and fly-by
// prompts.
#include "platform/mfc/ControlBars.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/WinApp.h"
#include "platform/win/Bitmaps.h"
#include "platform/win/Input.h"
#include "platform/win/Resources.h"

// Keeps a frame's toolbars and status bars placed and up to date. CreateBar enters a bar in its
// frame's list, and LeaveFrame takes it out when the window or the object goes. In a layout,
// visible bars answer WM_SIZEPARENT by cutting a strip from one shared rectangle; at idle time
// WM_IDLEUPDATECMDUI makes them send their items through DoUpdate to the frame. CFrameBarCommands
// answers show and hide commands, key indicators, tips and prompts, with one bar's instance
// serving the frame. The status bar holds its own pane list and pushes it to the control through
// UpdateAllPanes.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {

constexpr uint16_t kToolbarResourceType = 241;  // RT_TOOLBAR
constexpr int32_t kToolbarRowMargin = 4;        // the control's row top and bottom
constexpr int32_t kStatusHeightPad = 8;         // the status bar beyond its font's height
constexpr int32_t kPaneGap = 2;                 // between two status parts
constexpr int32_t kPaneTextPad = 6;             // an indicator pane beyond its text's width
constexpr int32_t VK_NUMLOCK = 0x90;
constexpr int32_t VK_SCROLL = 0x91;

// The text height of the window's font (the system font without one), and
// the width of `text` in it. Measured in a memory context: a bar not yet
// placed has no pixels to draw on.
int32_t FontHeight(HWND window, int32_t* width = nullptr, const std::string& text = {}) {
  HDC dc = CreateCompatibleDC(0);
  // 12 is the height used when none can be measured; on this early return *width is left as it
  // was.
  if (!dc) return 12;
  HGDIOBJ font = static_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  if (width) {
    SIZE extent{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int32_t>(text.size()), &extent);
    *width = extent.cx;
  }
  // The old font goes back before the context is deleted; the window's font is only borrowed and
  // is not deleted here.
  SelectObject(dc, old);
  DeleteDC(dc);
  return metrics.tmHeight > 0 ? metrics.tmHeight : 12;
}

// A toolbar button's update: enabling and checking go to the control.
class CToolCmdUI : public CCmdUI {
 public:
  void Enable(BOOL bOn) override {
    // DoUpdate reads this flag after the handler returns; without it, the look-up for a command
    // handler would overrule the state set here.
    m_bEnableChanged = TRUE;
    m_pOther->SendMessage(TB_ENABLEBUTTON, m_nID, bOn ? 1 : 0);
  }
  // The control is addressed by command id, not by position, and an indeterminate check (2) is
  // shown as checked.
  void SetCheck(int32_t nCheck) override { m_pOther->SendMessage(TB_CHECKBUTTON, m_nID, nCheck ? 1 : 0); }
  void SetText(LPCTSTR) override {}  // buttons show no text
};

// A status pane's update: enabling shows its text, the text is the pane's,
// a check pops it out.
class CStatusCmdUI : public CCmdUI {
 public:
  void Enable(BOOL bOn) override {
    m_bEnableChanged = TRUE;
    // The cast holds because CStatusBar::OnUpdateCmdUI sets m_pOther to the bar itself.
    auto* bar = static_cast<CStatusBar*>(m_pOther);
    const UINT style = bar->GetPaneStyle(static_cast<int32_t>(m_nIndex));
    // Only the disabled bit changes. SetPaneStyle returns early on an equal style, so repeated
    // idle updates do not send the texts again.
    bar->SetPaneStyle(static_cast<int32_t>(m_nIndex), bOn ? style & ~SBPS_DISABLED : style | SBPS_DISABLED);
  }
  void SetCheck(int32_t nCheck) override {
    auto* bar = static_cast<CStatusBar*>(m_pOther);
    const UINT style = bar->GetPaneStyle(static_cast<int32_t>(m_nIndex));
    bar->SetPaneStyle(static_cast<int32_t>(m_nIndex), nCheck ? style | SBPS_POPOUT : style & ~SBPS_POPOUT);
  }
  void SetText(LPCTSTR lpszText) override {
    static_cast<CStatusBar*>(m_pOther)->SetPaneText(static_cast<int32_t>(m_nIndex), lpszText);
  }
};

}  // namespace

// ---- the frame's commands for its bars

BEGIN_MESSAGE_MAP(CFrameBarCommands, CCmdTarget)
ON_COMMAND_EX_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnBarCheck)
ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_CAPS, ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

BOOL CFrameBarCommands::OnCmdMsg(UINT nID, int32_t nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // Commands and update queries take the message map; only notifications are examined by hand
  // below.
  if (nCode != CN_NOTIFY || !m_pFrame) return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
  auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
  if (!notify || !notify->pNMHDR) return FALSE;
  const NMHDR* header = notify->pNMHDR;
  if (header->code == TBN_HOTITEMCHANGE) {
    // Fly-by: the hot button's prompt, the idle prompt once none is hot.
    auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(header->hwndFrom));
    // The cast gives null when the sender is not a control bar, and the notification then goes on
    // to other targets.
    if (!bar || !(bar->GetBarStyle() & CBRS_FLYBY)) return FALSE;
    // The header is the first member of the larger structure, so once the code is known the same
    // address can be read as that structure.
    const auto* hot = reinterpret_cast<const NMTBHOTITEM*>(header);
    const UINT prompt = hot->idNew ? static_cast<UINT>(hot->idNew) : AFX_IDS_IDLEMESSAGE;
    // A caller that passes handler info only wants to know whether this is handled, so no prompt
    // is sent.
    if (!pHandlerInfo) m_pFrame->SendMessage(WM_SETMESSAGESTRING, prompt);
    if (notify->pResult) *notify->pResult = 0;
    return TRUE;
  }
  if (header->code == TTN_NEEDTEXTA) {
    // The tip: the text after the '\n' of the command's string, when the
    // toolbar whose tip asks shows tips.
    for (CControlBar* bar : m_pFrame->m_listControlBars) {
      // The request comes from the tip window rather than the toolbar, so the bar is found by
      // comparing its tip window with the sender.
      if (!bar->m_hWnd || static_cast<HWND>(bar->SendMessage(TB_GETTOOLTIPS)) != header->hwndFrom) continue;
      if (pHandlerInfo) return TRUE;
      auto* ask = reinterpret_cast<NMTTDISPINFOA*>(notify->pNMHDR);
      // The empty text is set first: a bar without CBRS_TOOLTIPS, or an id without a string, still
      // answers TRUE, with nothing to show.
      ask->szText[0] = 0;
      ask->lpszText = ask->szText;
      std::string full, tip;
      // Field 1 is the second part, counted from 0: "Open a file\nOpen" gives "Open".
      if ((bar->GetBarStyle() & CBRS_TOOLTIPS) && AfxLoadString(nID, full))
        AfxExtractSubString(tip, full.c_str(), 1);
      // One byte is kept for the terminator: with the 80 characters of szText, a tip of 100 is cut
      // to 79 and the zero goes to index 79.
      tip.copy(ask->szText, sizeof ask->szText - 1);
      ask->szText[std::min(tip.size(), sizeof ask->szText - 1)] = 0;
      if (notify->pResult) *notify->pResult = 0;
      return TRUE;
    }
  }
  return FALSE;
}

// The command id is also the bar's window id. FALSE for an id without a bar lets the command route
// on to the next target.
BOOL CFrameBarCommands::OnBarCheck(UINT nID) {
  CControlBar* bar = m_pFrame->GetControlBar(nID);
  if (!bar) return FALSE;
  m_pFrame->ShowControlBar(bar, !bar->IsVisible(), FALSE);
  return TRUE;
}

void CFrameBarCommands::OnUpdateControlBarMenu(CCmdUI* pCmdUI) {
  CControlBar* bar = m_pFrame->GetControlBar(pCmdUI->m_nID);
  if (!bar) {
    // This makes DispatchCmdMsg answer FALSE, so another target may still update the item.
    pCmdUI->ContinueRouting();
    return;
  }
  pCmdUI->SetCheck(bar->IsVisible() ? 1 : 0);
}

void CFrameBarCommands::OnUpdateKeyIndicator(CCmdUI* pCmdUI) {
  const int32_t key = pCmdUI->m_nID == ID_INDICATOR_CAPS  ? VK_CAPITAL
                      : pCmdUI->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
                                                          : VK_SCROLL;
  // The low bit of GetKeyState is the toggle state, so the pane shows its text while the lock is
  // on, not while the key is held down.
  pCmdUI->Enable((GetKeyState(key) & 1) != 0);
}

// ---- the frame's part

void CFrameWnd::EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT) {
  if (!pBar) return;
  DWORD side = 0;
  if (nDockBarID == AFX_IDW_DOCKBAR_BOTTOM)
    side = CBRS_ALIGN_BOTTOM;
  else if (nDockBarID != 0)
    side = CBRS_ALIGN_TOP;  // top, or a left or right dock, which is fixed at the top
  else {
    // Without a named dock, the bar keeps its current side if both it and the frame allow that
    // side. Otherwise it goes to the bottom only when the bottom is allowed and the top is not: a
    // bottom bar whose common sides are just the top moves to the top.
    const DWORD allowed = pBar->m_dwDockStyle & m_dwDockStyle;
    const DWORD current = pBar->GetBarStyle() & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    if (current && (allowed & current))
      side = current;
    else if (allowed & CBRS_ALIGN_BOTTOM && !(allowed & CBRS_ALIGN_TOP))
      side = CBRS_ALIGN_BOTTOM;
    else
      side = CBRS_ALIGN_TOP;
  }
  // The alignment bits are replaced and the others kept. SetBarStyle moves nothing itself, so the
  // layout has to run afterwards.
  pBar->SetBarStyle((pBar->GetBarStyle() & ~CBRS_ALIGN_ANY) | side);
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL) {
  if (!pBar || !pBar->m_hWnd) return;
  // SW_SHOWNA shows the bar without activating it. The layout follows because a hidden bar takes
  // no room in OnSizeParent.
  pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
  RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) {
  // Bars without a window are skipped before their id is asked for; the first match wins.
  for (CControlBar* bar : m_listControlBars)
    if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == nID) return bar;
  return nullptr;
}

// ---- CControlBar

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

// Without this the frame's list would keep a pointer to a dead bar. After OnDestroy it does
// nothing, since m_pDockSite is already null.
CControlBar::~CControlBar() { LeaveFrame(); }

void CControlBar::SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle & CBRS_ALL; }

BOOL CControlBar::IsVisible() const { return m_hWnd && (GetStyle() & WS_VISIBLE) != 0; }

// A bar that does not override this takes up no height in the layout.
CSize CControlBar::CalcFixedLayout(BOOL, BOOL) { return CSize(0, 0); }

BOOL CControlBar::CreateBar(LPCTSTR className, CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
  if (!pParentWnd) return FALSE;
  const INITCOMMONCONTROLSEX bars{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  // The common control classes have to be registered before a window of one can be created.
  InitCommonControlsEx(&bars);
  // The CBRS bits are kept here and masked out of the window style, which takes the rest of
  // dwStyle and the low 16 bits of dwCtrlStyle.
  m_dwStyle = dwStyle & CBRS_ALL;
  // The frame places the bar: the control neither aligns nor sizes itself.
  const DWORD windowStyle =
      (dwStyle & ~CBRS_ALL) | (dwCtrlStyle & 0xFFFF) | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
  if (!CWnd::Create(className, nullptr, windowStyle, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
  // IsFrameWnd is checked before the cast; for another kind of parent, the frame around it is
  // used. Without a frame the bar still exists but joins no list.
  m_pDockSite = pParentWnd->IsFrameWnd() ? static_cast<CFrameWnd*>(pParentWnd) : pParentWnd->GetParentFrame();
  if (m_pDockSite) {
    m_pDockSite->m_listControlBars.push_back(this);
    m_barCommands.m_pFrame = m_pDockSite;
    // The first bar to arrive lends its command target to the frame; later bars leave it in place,
    // and LeaveFrame passes the role on.
    if (!m_pDockSite->m_pBarCommands) m_pDockSite->m_pBarCommands = &m_barCommands;
  }
  return TRUE;
}

void CControlBar::LeaveFrame() {
  if (!m_pDockSite) return;
  std::vector<CControlBar*>& bars = m_pDockSite->m_listControlBars;
  bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
  // If the leaving bar was serving the frame, the first one still listed takes over, so the frame
  // does not point into a bar that is gone.
  if (m_pDockSite->m_pBarCommands == &m_barCommands)
    m_pDockSite->m_pBarCommands = bars.empty() ? nullptr : &bars.front()->m_barCommands;
  m_pDockSite = nullptr;
}

void CControlBar::OnDestroy() {
  // The bar leaves as soon as its window dies, even though the object may live on.
  LeaveFrame();
  CWnd::OnDestroy();
}

LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam) {
  auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
  if (!layout || !IsVisible()) return 0;
  // A reference, so the strip taken here is missing from what the next bar sees. With room from 0
  // to 600, a top bar 26 high gets 0 to 26, and a bottom bar 20 high then gets 580 to 600, leaving
  // 26 to 580.
  RECT& room = layout->rect;
  const CSize size = CalcFixedLayout(layout->bStretch, TRUE);
  // The height is cut to the room left and never goes below 0. The width from CalcFixedLayout is
  // not used, as the bar spans the whole room.
  const int32_t height = std::min(size.cy, std::max(0, room.bottom - room.top));
  const int32_t width = std::max(0, room.right - room.left);
  int32_t top = room.top;
  if (m_dwStyle & CBRS_ALIGN_BOTTOM) {
    top = room.bottom - height;
    room.bottom -= height;
  } else {
    room.top += height;
  }
  // The window rectangle is in screen coordinates and is converted to the parent's for the
  // comparison; a bar already in place is not moved again.
  CRect now;
  GetWindowRect(now);
  GetParent()->ScreenToClient(now);
  if (now.left != room.left || now.top != top || now.Width() != width || now.Height() != height)
    SetWindowPos(nullptr, room.left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  // wParam says whether items without a handler are to be disabled. Hidden bars are passed over
  // until they are shown.
  if (IsVisible() && m_pDockSite) OnUpdateCmdUI(m_pDockSite, static_cast<BOOL>(wParam));
  return 0;
}

// ---- CToolBar

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID) {
  // The control always keeps a tip window; the bar's CBRS_TOOLTIPS decides
  // whether a tip gets a text.
  if (!CreateBar(TOOLBARCLASSNAMEA, pParentWnd, dwCtrlStyle | TBSTYLE_TOOLTIPS, dwStyle, nID)) return FALSE;
  // The control needs the structure's size before any button is added, as it tells the versions of
  // TBBUTTON apart by it.
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  SetSizes(m_sizeButton, m_sizeImage);
  return TRUE;
}

void CToolBar::SetSizes(CSize sizeButton, CSize sizeImage) {
  m_sizeButton = sizeButton;
  m_sizeImage = sizeImage;
  // Width goes in the low word and height in the high word: 16 by 15 is sent as 0x000F0010.
  SendMessage(TB_SETBITMAPSIZE, 0,
              static_cast<LPARAM>(static_cast<uint16_t>(sizeImage.cx) |
                                  static_cast<uint32_t>(static_cast<uint16_t>(sizeImage.cy)) << 16));
  SendMessage(TB_SETBUTTONSIZE, 0,
              static_cast<LPARAM>(static_cast<uint16_t>(sizeButton.cx) |
                                  static_cast<uint32_t>(static_cast<uint16_t>(sizeButton.cy)) << 16));
}

BOOL CToolBar::LoadToolBar(UINT nIDResource) {
  // The resource: version 1, the image width and height, the item count,
  // then one command word per item (0 a separator), 16 bits each.
  const uint8_t* words = nullptr;
  uint32_t size = 0;
  // The four header words take 8 bytes, so a smaller resource is refused before any word is read.
  if (!AfxResourceBytes(nIDResource, MAKEINTRESOURCEA(kToolbarResourceType), &words, &size) || size < 8)
    return FALSE;
  auto word = [&](uint32_t i) {
    uint16_t w = 0;
    // Copying the two bytes avoids assuming that the resource is aligned for 16-bit reads.
    std::memcpy(&w, words + 2 * i, 2);
    return w;
  };
  const uint16_t width = word(1), height = word(2), count = word(3);
  // The item count is checked against the real size before the ids are read: 10 items need 8 + 20
  // = 28 bytes.
  if (word(0) != 1 || width == 0 || height == 0 || 8u + 2u * count > size) return FALSE;
  std::vector<UINT> ids(count);
  for (uint32_t i = 0; i < count; ++i) ids[i] = word(4 + i);
  // Each button is 7 larger than its image both ways, so 16 by 15 images give 23 by 22 buttons.
  // This comes before LoadBitmap because the control divides the bitmap by the image size.
  SetSizes(CSize(width + 7, height + 7), CSize(width, height));
  if (!LoadBitmap(nIDResource)) return FALSE;
  return SetButtons(ids.data(), static_cast<int32_t>(ids.size()));
}

BOOL CToolBar::LoadBitmap(UINT nIDResource) {
  const HBITMAP bitmap =
      LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<uint16_t>(nIDResource)));
  if (!bitmap) return FALSE;
  // With the instance member 0, the second member is taken as a bitmap handle rather than a
  // resource id.
  TBADDBITMAP add{0, static_cast<uintptr_t>(bitmap)};
  const LRESULT first = SendMessage(TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&add));
  DeleteObject(bitmap);  // the control keeps its own copy of the cells
  // The result is the index of the first new image, so 0 is a success and -1 a failure.
  return first >= 0;
}

// Replaces the whole row by deleting the button at index 0 until none is left, then appending. A
// null array gives nIDCount separators, and a failed insertion leaves the buttons added before it.
BOOL CToolBar::SetButtons(const UINT* lpIDArray, int32_t nIDCount) {
  while (SendMessage(TB_BUTTONCOUNT) > 0) SendMessage(TB_DELETEBUTTON, 0);
  int32_t image = 0;
  for (int32_t i = 0; i < nIDCount; ++i) {
    TBBUTTON b{};
    if (lpIDArray && lpIDArray[i] != ID_SEPARATOR) {
      // Separators use up no image: for a button, a separator and a button, the images are 0 and
      // 1.
      b.iBitmap = image++;
      b.idCommand = static_cast<int32_t>(lpIDArray[i]);
      b.fsState = TBSTATE_ENABLED;
      b.fsStyle = TBSTYLE_BUTTON;
    } else {
      b.fsStyle = TBSTYLE_SEP;
    }
    if (!SendMessage(TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b))) return FALSE;
  }
  return TRUE;
}

int32_t CToolBar::CommandToIndex(UINT nIDFind) const {
  return static_cast<int32_t>(SendMessage(TB_COMMANDTOINDEX, nIDFind));
}

UINT CToolBar::GetItemID(int32_t nIndex) const {
  TBBUTTON b{};
  // An index the control does not know answers 0.
  if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b))) return 0;
  return (b.fsStyle & TBSTYLE_SEP) ? ID_SEPARATOR : static_cast<UINT>(b.idCommand);
}

void CToolBar::GetItemRect(int32_t nIndex, LPRECT lpRect) const {
  *lpRect = RECT{0, 0, 0, 0};
  SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

UINT CToolBar::GetButtonStyle(int32_t nIndex) const {
  TBBUTTON b{};
  if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b))) return 0;
  UINT style = b.fsStyle;
  if (b.fsState & TBSTATE_CHECKED) style |= TBBS_CHECKED;
  if (b.fsState & TBSTATE_PRESSED) style |= TBBS_PRESSED;
  // The control stores enabled, the class library's style stores disabled, so this bit is inverted
  // here and again in SetButtonStyle.
  if (!(b.fsState & TBSTATE_ENABLED)) style |= TBBS_DISABLED;
  return style;
}

void CToolBar::SetButtonStyle(int32_t nIndex, UINT nStyle) {
  const UINT id = GetItemID(nIndex);
  if (id == ID_SEPARATOR) return;
  // The state is built from zero and replaces the button's old one. TB_SETSTATE takes a command
  // id, which is why the index was translated first.
  uint8_t state = 0;
  if (nStyle & TBBS_CHECKED) state |= TBSTATE_CHECKED;
  if (nStyle & TBBS_PRESSED) state |= TBSTATE_PRESSED;
  if (!(nStyle & TBBS_DISABLED)) state |= TBSTATE_ENABLED;
  SendMessage(TB_SETSTATE, id, state);
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL) {
  RECT last{};
  const int32_t count = static_cast<int32_t>(SendMessage(TB_BUTTONCOUNT));
  int32_t width = 0;
  for (int32_t i = 0; i < count; ++i)
    if (SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&last)))
      width = std::max(width, static_cast<int32_t>(last.right));
  // The height follows the button size last set, not the buttons present: a height of 22 gives 26
  // even for an empty toolbar.
  const int32_t height = m_sizeButton.cy + kToolbarRowMargin;
  // 32767 stands for as wide as possible; otherwise the width is the furthest right edge of any
  // button plus the margin.
  return CSize(bStretch ? 32767 : width + kToolbarRowMargin, height);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  CToolCmdUI state;
  // One state object serves all buttons in turn; DoUpdate clears the enable flag at the start of
  // each query it sends.
  state.m_pOther = this;
  state.m_nIndexMax = static_cast<UINT>(SendMessage(TB_BUTTONCOUNT));
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
    state.m_nID = GetItemID(static_cast<int32_t>(state.m_nIndex));
    if (state.m_nID == ID_SEPARATOR) continue;
    state.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}

// ---- CStatusBar

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, 0, dwStyle, nID);
}

BOOL CStatusBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
  return CreateBar(STATUSCLASSNAMEA, pParentWnd, dwCtrlStyle, dwStyle, nID);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int32_t nIDCount) {
  // A count of 0 is valid, even with a null array, and leaves the bar without panes.
  if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray)) return FALSE;
  std::vector<Pane> panes(static_cast<size_t>(nIDCount));
  BOOL all = TRUE;
  for (size_t i = 0; i < panes.size(); ++i) {
    Pane& pane = panes[i];
    pane.id = lpIDArray[i];
    if (pane.id == ID_SEPARATOR) {
      // A separator in first place becomes the borderless pane that takes the spare width; later
      // separators keep the default style and width.
      if (i == 0) pane.style = SBPS_NOBORDERS | SBPS_STRETCH;
      continue;
    }
    // A missing string makes the result FALSE, but the pane is still made and the full set still
    // installed.
    if (!AfxLoadString(pane.id, pane.text)) all = FALSE;
    FontHeight(m_hWnd, &pane.width, pane.text);
    pane.width += kPaneTextPad;
  }
  m_panes = std::move(panes);
  UpdateAllPanes(TRUE, TRUE);
  return all;
}

void CStatusBar::UpdateAllPanes(BOOL bUpdateRects, BOOL bUpdateText) {
  // The empty case has to stop here, since the gap count below subtracts 1 from an unsigned size.
  if (!m_hWnd || m_panes.empty()) return;
  if (bUpdateRects) {
    CRect client;
    GetClientRect(client);
    int32_t fixed = 0;
    for (const Pane& p : m_panes)
      if (!(p.style & SBPS_STRETCH)) fixed += p.width;
    const int32_t gaps = kPaneGap * static_cast<int32_t>(m_panes.size() - 1);
    // Stretching panes get what the fixed ones and the gaps leave, at least 0. With 400 pixels and
    // panes of stretch, 40 and 30, that is 400 - 70 - 4 = 326.
    const int32_t stretch = std::max(0, client.Width() - fixed - gaps);
    std::vector<int32_t> edges;
    int32_t left = 0;
    for (const Pane& p : m_panes) {
      const int32_t right = left + ((p.style & SBPS_STRETCH) ? stretch : p.width);
      // The control wants right edges, not widths: the example gives 326, 368 and 400, each pane
      // starting 2 after the last edge.
      edges.push_back(right);
      left = right + kPaneGap;
    }
    SendMessage(SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  }
  if (bUpdateText) {
    for (size_t i = 0; i < m_panes.size(); ++i) {
      const Pane& p = m_panes[i];
      // The pane's index and the drawing flags travel together in one wParam.
      WPARAM part = i;
      if (p.style & SBPS_NOBORDERS) part |= SBT_NOBORDERS;
      if (p.style & SBPS_POPOUT) part |= SBT_POPOUT;
      // A disabled pane is drawn blank but keeps its text, so enabling it again brings the text
      // back.
      const char* shown = (p.style & SBPS_DISABLED) ? "" : p.text.c_str();
      SendMessage(SB_SETTEXTA, part, reinterpret_cast<LPARAM>(shown));
    }
  }
}

BOOL CStatusBar::SetPaneText(int32_t nIndex, LPCTSTR lpszNewText, BOOL bUpdate) {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return FALSE;
  const std::string text = lpszNewText ? lpszNewText : "";
  Pane& p = m_panes[static_cast<size_t>(nIndex)];
  // Update handlers may set the same text at every idle pass; returning here saves sending all the
  // panes again.
  if (p.text == text) return TRUE;
  p.text = text;
  // Without bUpdate the text is only stored and appears with the next text update.
  if (bUpdate) UpdateAllPanes(FALSE, TRUE);
  return TRUE;
}

std::string CStatusBar::GetPaneText(int32_t nIndex) const {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return {};
  return m_panes[static_cast<size_t>(nIndex)].text;
}

void CStatusBar::GetPaneInfo(int32_t nIndex, UINT& nID, UINT& nStyle, int32_t& cxWidth) const {
  nID = GetItemID(nIndex);
  nStyle = GetPaneStyle(nIndex);
  // The padding is taken off here and added in SetPaneInfo, so a width set as 40 is stored as 46
  // and read back as 40.
  cxWidth = (nIndex >= 0 && static_cast<size_t>(nIndex) < m_panes.size())
                ? m_panes[static_cast<size_t>(nIndex)].width - kPaneTextPad
                : 0;
}

void CStatusBar::SetPaneInfo(int32_t nIndex, UINT nID, UINT nStyle, int32_t cxWidth) {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return;
  Pane& p = m_panes[static_cast<size_t>(nIndex)];
  p.id = nID;
  p.style = nStyle;
  p.width = cxWidth + kPaneTextPad;
  UpdateAllPanes(TRUE, TRUE);
}

UINT CStatusBar::GetPaneStyle(int32_t nIndex) const {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return 0;
  return m_panes[static_cast<size_t>(nIndex)].style;
}

void CStatusBar::SetPaneStyle(int32_t nIndex, UINT nStyle) {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return;
  Pane& p = m_panes[static_cast<size_t>(nIndex)];
  if (p.style == nStyle) return;
  // XOR leaves the bits that differ. Only the stretch bit affects the pane edges, so other changes
  // resend just the texts.
  const bool stretchChanged = ((p.style ^ nStyle) & SBPS_STRETCH) != 0;
  p.style = nStyle;
  UpdateAllPanes(stretchChanged, TRUE);
}

int32_t CStatusBar::CommandToIndex(UINT nIDFind) const {
  for (size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i].id == nIDFind) return static_cast<int32_t>(i);
  return -1;
}

UINT CStatusBar::GetItemID(int32_t nIndex) const {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return 0;
  return m_panes[static_cast<size_t>(nIndex)].id;
}

void CStatusBar::GetItemRect(int32_t nIndex, LPRECT lpRect) const {
  *lpRect = RECT{0, 0, 0, 0};
  SendMessage(SB_GETRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

CSize CStatusBar::CalcFixedLayout(BOOL bStretch, BOOL) {
  // The height is measured from the window's current font at every layout, so a changed font takes
  // effect at the next one.
  return CSize(bStretch ? 32767 : 0, FontHeight(m_hWnd) + kStatusHeightPad);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) {
  // Panes without a handler keep their state: no pane is disabled for want
  // of one.
  CStatusCmdUI state;
  state.m_pOther = this;
  state.m_nIndexMax = static_cast<UINT>(m_panes.size());
  // m_nIndex doubles as the pane number that CStatusCmdUI passes back to the bar, so it has to
  // step together with m_nID.
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
    state.m_nID = m_panes[state.m_nIndex].id;
    state.DoUpdate(pTarget, FALSE);
  }
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam) {
  // The control takes the text first. It is then stored in pane 0 as well, or the next
  // UpdateAllPanes would put the old text back.
  Default();
  if (!m_panes.empty()) SetPaneText(0, reinterpret_cast<LPCTSTR>(lParam));
  return TRUE;
}

LRESULT CStatusBar::OnGetText(WPARAM wParam, LPARAM lParam) {
  auto* buffer = reinterpret_cast<char*>(lParam);
  if (!buffer || wParam == 0) return 0;
  const std::string text = m_panes.empty() ? std::string() : m_panes[0].text;
  // wParam counts the terminator: with 5, "Ready" is cut to "Read", the zero goes to index 4 and
  // the answer is 4.
  const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
  text.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<LRESULT>(n);
}

void CStatusBar::OnSize(UINT nType, int32_t cx, int32_t cy) {
  CWnd::OnSize(nType, cx, cy);
  // A new width moves the stretching pane's edge and those after it; the texts are unchanged and
  // are not sent again.
  UpdateAllPanes(TRUE, FALSE);
}
