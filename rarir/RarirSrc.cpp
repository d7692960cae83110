// The source view: the shown script's lines with their margin markers, the
// scroll bar, the selection and the breakpoint commands on it.
#include "rarir/RarirSrc.h"

#include <cstring>

#include "platform/mfc/WinApp.h"
#include "platform/win/Bitmaps.h"
#include "platform/win/ScrollBars.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/MainFrm.h"
#include "rarir/RarirDialogs.h"
#include "rarir/RarirDoc.h"
#include "rarir/ScriptText.h"

// Keeps a borrowed pointer to the shown script's text and draws from it. OnUpdate fetches that
// pointer when the document's shown script changes; sizing, scrolling and clicking then move the
// text's own topLine and selectedLine, which OnDraw turns into rows. The first character of each
// line is its breakpoint marker, and it decides both the margin bitmap and which breakpoint
// commands are enabled. Those commands change the session's list and the marker together under the
// session's lock, asking the stopped control first when a debug thread exists.
IMPLEMENT_DYNCREATE(CRarirSrc, CView)

BEGIN_MESSAGE_MAP(CRarirSrc, CView)
ON_WM_SIZE()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ON_COMMAND(kCommandSetBreakpoint, OnSetBreakpoint)
ON_UPDATE_COMMAND_UI(kCommandSetBreakpoint, OnUpdateBreakpointCommand)
ON_COMMAND(kCommandRemoveBreakpoint, OnRemoveBreakpoint)
ON_UPDATE_COMMAND_UI(kCommandRemoveBreakpoint, OnUpdateBreakpointCommand)
ON_COMMAND(kCommandEnableBreakpoint, OnEnableBreakpoint)
ON_UPDATE_COMMAND_UI(kCommandEnableBreakpoint, OnUpdateBreakpointCommand)
ON_COMMAND(kCommandDisableBreakpoint, OnDisableBreakpoint)
ON_UPDATE_COMMAND_UI(kCommandDisableBreakpoint, OnUpdateBreakpointCommand)
ON_COMMAND(kCommandBreakpoints, OnBreakpoints)
ON_UPDATE_COMMAND_UI(kCommandBreakpoints, OnUpdateBreakpoints)
END_MESSAGE_MAP()

namespace {

HBITMAP LoadMarker(INT32 id) {
  return LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<uint16_t>(id)));
}

// UpdateWindow paints before returning, so the new state is on screen without waiting for the
// message loop.
void Repaint(CWnd* wnd) {
  wnd->Invalidate();
  wnd->UpdateWindow();
}

}  // namespace

CRarirSrc::CRarirSrc()
    : disabledBitmap(LoadMarker(kDisabledBitmap)),
      enabledBitmap(LoadMarker(kEnabledBitmap)),
      stopBitmap(LoadMarker(kStopBitmap)),
      stopDisabledBitmap(LoadMarker(kStopDisabledBitmap)),
      stopEnabledBitmap(LoadMarker(kStopEnabledBitmap)),
      selectionBrush(CreateSolidBrush(kSelectionColour)),
      font(CreateFontA(kSourceFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, kSourceFontFace)) {}

// A bitmap still selected into a device context cannot be deleted, so the context gets its own
// bitmap back and goes first. The context is 0 when OnInitialUpdate never ran.
CRarirSrc::~CRarirSrc() {
  if (memoryDC) {
    if (memoryDefaultBitmap) SelectObject(memoryDC, memoryDefaultBitmap);
    DeleteDC(memoryDC);
  }
  for (HBITMAP b : {disabledBitmap, enabledBitmap, stopBitmap, stopDisabledBitmap, stopEnabledBitmap})
    if (b) DeleteObject(b);
  if (selectionBrush) DeleteObject(selectionBrush);
  if (font) DeleteObject(font);
}

CRarirDoc* CRarirSrc::GetDocument() const { return static_cast<CRarirDoc*>(m_pDocument); }

// The metrics come before the base call because that call leads to OnUpdate, which divides by
// lineHeight. Only positive metrics replace the defaults of 16 and 1, so the divisor cannot become
// zero.
void CRarirSrc::OnInitialUpdate() {
  if (HDC dc = GetDC(m_hWnd)) {
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    if (GetTextMetricsA(dc, &metrics)) {
      if (metrics.tmHeight > 0) lineHeight = metrics.tmHeight;
      if (metrics.tmAveCharWidth > 0) charWidth = metrics.tmAveCharWidth;
    }
    if (!memoryDC) memoryDC = CreateCompatibleDC(dc);
    SelectObject(dc, old);
    ReleaseDC(m_hWnd, dc);
  }
  CView::OnInitialUpdate();
}

void CRarirSrc::ShowScrollBarFor() {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = text->lineCount - 1;
  // With a page set, the bar's highest position is nMax - nPage + 1, which equals lineCount -
  // visibleLines: for 100 lines and 20 visible, 99 - 20 + 1 = 80. The clamps on topLine use the
  // same limit.
  info.nPage = static_cast<uint32_t>(visibleLines);
  info.nPos = text->topLine;
  info.nTrackPos = text->topLine;
  SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
  ::ShowScrollBar(m_hWnd, SB_VERT, TRUE);
}

void CRarirSrc::HideScrollBar() { ::ShowScrollBar(m_hWnd, SB_VERT, FALSE); }

void CRarirSrc::OnUpdate(CView*, LPARAM lHint, CObject*) {
  CRarirDoc* doc = GetDocument();
  if (!doc) return;
  // The script is unchanged, so the text pointer and the row count stay valid; only a stop line
  // can move the position, and the bar is touched only if it did.
  if (doc->GetShownScript() == viewScript) {
    if (text) {
      const INT32 top = text->topLine;
      if (lHint == kHintBreak && doc->GetBreakLine() != 0) ScrollToLine(doc->GetBreakLine());
      if (text->topLine != top) SetScrollPos(m_hWnd, SB_VERT, text->topLine, TRUE);
    }
    Repaint(this);
    return;
  }
  viewScript = doc->GetShownScript();
  if (viewScript < 0) {
    text = nullptr;
    HideScrollBar();
  } else {
    DebugSession& session = doc->Session();
    // The script table is read under the session's lock; the pointer is kept after the unlock and
    // still belongs to the session.
    session.Lock();
    text = session.GetScriptText(viewScript);
    session.Unlock();
    if (text) {
      RECT client;
      GetClientRect(&client);
      // Only whole rows count: a client height of 330 with 16-pixel lines gives 20, and the 10
      // pixels left over stay blank.
      visibleLines = client.bottom / lineHeight;
      if (visibleLines < text->lineCount) {
        // The script may have been left at a position that suited a smaller window; this pulls it
        // back so that the last page is full.
        if (text->topLine > text->lineCount - visibleLines) text->topLine = text->lineCount - visibleLines;
        if (lHint == kHintBreak && doc->GetBreakLine() != 0) ScrollToLine(doc->GetBreakLine());
        ShowScrollBarFor();
      } else {
        HideScrollBar();
        text->topLine = 0;
      }
    }
  }
  Repaint(this);
  if (CMainFrame* frame = TheMainFrame()) frame->OnUpdateFrameTitle(TRUE);
}

// Lines already in view keep topLine. A line above the window or below it becomes the top row,
// except near the end: with 100 lines, 20 visible and topLine 0, n = 30 gives topLine 29, while n
// = 95 first gives 94 and is then held at 80.
void CRarirSrc::ScrollToLine(INT32 n) {
  if (!text || n - 1 < 0 || n - 1 >= text->lineCount) return;
  text->selectedLine = n - 1;
  if (n - 1 < text->topLine) text->topLine = n - 1;
  if (n - 1 >= text->topLine + visibleLines) {
    text->topLine = n - 1;
    if (text->lineCount < n - 1 + visibleLines) text->topLine = text->lineCount - visibleLines;
  }
}

INT32 CRarirSrc::CurrentLine() const {
  return text && text->selectedLine >= 0 && text->selectedLine < text->lineCount ? text->selectedLine + 1 : 0;
}

// A taller window can show more lines than remain below topLine, so topLine is lowered to keep the
// last page full, or reset to 0 once the whole text fits.
void CRarirSrc::OnSize(UINT nType, int32_t cx, int32_t cy) {
  CView::OnSize(nType, cx, cy);
  if (!text) return;
  visibleLines = cy / lineHeight;
  if (visibleLines >= text->lineCount) {
    HideScrollBar();
    text->topLine = 0;
  } else {
    if (text->topLine > text->lineCount - visibleLines) text->topLine = text->lineCount - visibleLines;
    ShowScrollBarFor();
  }
}

void CRarirSrc::OnVScroll(UINT nSBCode, UINT nPos, CWnd*) {
  if (!text) return;
  INT32 top = text->topLine;
  switch (nSBCode) {
    case SB_LINEUP:
      top = text->topLine - 1;
      break;
    case SB_LINEDOWN:
      top = text->topLine + 1;
      break;
    case SB_PAGEUP:
      top = text->topLine - visibleLines;
      break;
    case SB_PAGEDOWN:
      top = text->topLine + visibleLines;
      break;
    case SB_THUMBTRACK:
      top = static_cast<INT32>(nPos);
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      top = text->lineCount - 1;
      break;
    default:
      break;
  }
  // Each case may overshoot, and these two limits correct it: SB_BOTTOM asks for lineCount - 1,
  // which for 100 lines and 20 visible becomes 80. Codes without a case leave top as it was, so
  // nothing is redrawn.
  if (top < 0) top = 0;
  if (top > text->lineCount - visibleLines) top = text->lineCount - visibleLines;
  if (top != text->topLine) {
    text->topLine = top;
    Invalidate();
    SetScrollPos(m_hWnd, SB_VERT, top, TRUE);
    UpdateWindow();
  }
}

void CRarirSrc::OnLButtonDown(UINT, CPoint point) {
  if (!text) return;
  // The pixel row is relative to the window, so topLine is added: y = 50 with 16-pixel lines and
  // topLine 10 selects index 13. A click below the text selects the last line.
  INT32 line = point.y / lineHeight + text->topLine;
  if (line >= text->lineCount) line = text->lineCount - 1;
  if (line != text->selectedLine) {
    text->selectedLine = line;
    Repaint(this);
  }
}

BOOL CRarirSrc::OnEraseBkgnd(CDC* pDC) {
  RECT client;
  GetClientRect(&client);
  RECT margin = client;
  margin.right = kMarginWidth;
  RECT rest = client;
  rest.left = kMarginWidth;
  FillRect(pDC->m_hDC, &margin, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  FillRect(pDC->m_hDC, &rest, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // TRUE tells Windows that the background is already erased.
  return TRUE;
}

void CRarirSrc::OnDraw(CDC* pDC) {
  if (!text) return;
  const CRarirDoc* doc = GetDocument();
  const HDC dc = pDC->m_hDC;
  RECT client;
  GetClientRect(&client);
  for (INT32 i = text->topLine; i < text->lineCount && i < text->topLine + visibleLines; ++i) {
    const INT32 y = (i - text->topLine) * lineHeight;
    const HGDIOBJ oldFont = SelectObject(dc, font);
    const bool selected = i == text->selectedLine;
    COLORREF oldBack = 0;
    if (selected) {
      // TextOutA fills behind the characters with the background colour, so it has to match the
      // band; the old colour is restored below for the next row.
      oldBack = SetBkColor(dc, kSelectionColour);
      const RECT band = {kMarginWidth, y, client.right, y + lineHeight};
      FillRect(dc, &band, selectionBrush);
    }
    const CHAR* line = text->lines[i];
    HBITMAP marker = 0;
    // The break line is 1-based and i is 0-based. A break line of 0 therefore matches no row.
    if (doc && viewScript == doc->GetBreakScript() && i + 1 == doc->GetBreakLine())
      marker = line[0] == kEnabledMarker    ? stopEnabledBitmap
               : line[0] == kDisabledMarker ? stopDisabledBitmap
                                            : stopBitmap;
    else
      marker = line[0] == kEnabledMarker ? enabledBitmap : line[0] == kDisabledMarker ? disabledBitmap : 0;
    if (marker && memoryDC) {
      const HGDIOBJ old = SelectObject(memoryDC, marker);
      // The first selection hands back the context's original bitmap, which is kept for the
      // destructor; later ones return a previous marker and must not overwrite it.
      if (!memoryDefaultBitmap) memoryDefaultBitmap = old;
      BitBlt(dc, 0, y, kMarginWidth, kMarkerHeight, memoryDC, 0, 0, SRCCOPY);
    }
    // The marker is not part of the visible text and is skipped; an empty string has none, so the
    // pointer stays on its terminating zero.
    const CHAR* chars = line[0] ? line + 1 : line;
    TextOutA(dc, kMarginWidth, y, chars, static_cast<int32_t>(std::strlen(chars)));
    if (selected) SetBkColor(dc, oldBack);
    SelectObject(dc, oldFont);
  }
}

CHAR CRarirSrc::SelectedMarker() const {
  if (!text || text->selectedLine < 0 || text->selectedLine >= text->lineCount) return 0;
  return text->lines[text->selectedLine][0];
}

// A marker of 0 means no usable selection and disables the four commands that act on a line. The
// Breakpoints command is answered first because it needs neither a selection nor an editable
// document.
BOOL CRarirSrc::IsCommandEnabled(UINT32 command) const {
  if (command == kCommandBreakpoints) return TRUE;
  const CHAR marker = SelectedMarker();
  const CRarirDoc* doc = GetDocument();
  if (!marker || !doc || !doc->IsEditable()) return FALSE;
  switch (command) {
    case kCommandSetBreakpoint:
      return marker == kNoBreakpointMarker;
    case kCommandRemoveBreakpoint:
      return marker != kNoBreakpointMarker;
    case kCommandEnableBreakpoint:
      return marker == kDisabledMarker;
    case kCommandDisableBreakpoint:
      return marker == kEnabledMarker;
    default:
      return FALSE;
  }
}

void CRarirSrc::OnUpdateBreakpointCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(IsCommandEnabled(pCmdUI->m_nID)); }

void CRarirSrc::OnUpdateBreakpoints(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

void CRarirSrc::ArmSelected(bool enable) {
  CRarirDoc* doc = GetDocument();
  // Set accepts only an unmarked line and Enable only a disabled one, so Set cannot add a second
  // entry for a line already marked.
  if (!doc || SelectedMarker() != (enable ? kDisabledMarker : kNoBreakpointMarker)) return;
  const UINT32 line = static_cast<UINT32>(text->selectedLine + 1);
  DebugSession& session = doc->Session();
  session.Lock();
  const bool threaded = session.GetThread() != nullptr;
  // Without a debug thread there is no engine to ask and the list alone is changed. With one, the
  // engine must be stopped and its control must accept the line; otherwise the list, marker and
  // modified flag stay as they were.
  bool accepted = !threaded;
  if (threaded) {
    CDebugControl* control = nullptr;
    accepted = session.GetStopped(&control) && control && control->ArmBreakpoint(viewScript, line);
  }
  if (accepted) {
    if (enable) {
      if (BreakpointEntry* entry = session.FindBreakpoint(viewScript, line))
        session.SetBreakpointState(entry, 1);
    } else {
      session.AddBreakpoint(viewScript, line);
    }
    text->lines[text->selectedLine][0] = kEnabledMarker;
    doc->SetModifiedFlag();
  }
  session.Unlock();
  if (accepted || !threaded) Repaint(this);
}

void CRarirSrc::DisarmSelected(bool disable) {
  CRarirDoc* doc = GetDocument();
  const CHAR marker = SelectedMarker();
  // Disable needs an enabled marker, while Remove takes an enabled or a disabled one.
  if (!doc || (disable ? marker != kEnabledMarker : (!marker || marker == kNoBreakpointMarker))) return;
  const UINT32 line = static_cast<UINT32>(text->selectedLine + 1);
  DebugSession& session = doc->Session();
  session.Lock();
  if (session.GetThread()) {
    CDebugControl* control = nullptr;
    // A running engine cannot be disarmed from here, so the command ends with nothing changed;
    // this early return has to release the lock itself.
    if (!session.GetStopped(&control) || !control) {
      session.Unlock();
      return;
    }
    control->DisarmBreakpoint(viewScript, line);
  }
  if (BreakpointEntry* entry = session.FindBreakpoint(viewScript, line)) {
    if (disable)
      session.SetBreakpointState(entry, 0);
    else
      session.RemoveBreakpoint(entry);
  }
  // Disable keeps the session's entry with state 0, so Enable can find it again; Remove drops the
  // entry and leaves the line ready for Set.
  text->lines[text->selectedLine][0] = disable ? kDisabledMarker : kNoBreakpointMarker;
  doc->SetModifiedFlag();
  session.Unlock();
  Repaint(this);
}

void CRarirSrc::OnSetBreakpoint() { ArmSelected(false); }
void CRarirSrc::OnEnableBreakpoint() { ArmSelected(true); }
void CRarirSrc::OnRemoveBreakpoint() { DisarmSelected(false); }
void CRarirSrc::OnDisableBreakpoint() { DisarmSelected(true); }

// Alt+F9: the Breakpoints dialog over the document's session; its records
// (none after Cancel) are applied, and the markers drawn again either way.
void CRarirSrc::OnBreakpoints() {
  CRarirDoc* doc = GetDocument();
  if (!doc) return;
  CBreakpointsDialog dialog(&doc->Session());
  dialog.DoModal(GetSafeHwnd());
  // The dialog object outlives its window, so its edits can still be read after DoModal returns.
  ApplyBreakpointEdits(doc, &dialog.edits);
  Invalidate();
}
