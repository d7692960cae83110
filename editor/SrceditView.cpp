/*
 * Shows one source document and adds an error mark, the caret's position in the status bar,
 * printer fonts and its own handling of some keys to the component's view. GoToSavedLine turns a
 * compiler's line number into a present line through the document and keeps it in m_errorLine.
 * DrawMarginMarker and GetLineColours both read that field, and the margin option decides which of
 * them shows the mark. Each placing of the caret and each activation sends the position to the
 * main frame through ISrceditLineColumn.
 */
#include "editor/SrceditView.h"

#include <algorithm>

#include "editor/ColorTable.h"
#include "platform/mfc/PrintInfo.h"
#include "platform/mfc/WinThread.h"
#include "platform/win/Input.h"
#include "platform/win/WindowTree.h"

IMPLEMENT_DYNCREATE(CSrceditView, CSourceViewMfc)

BEGIN_MESSAGE_MAP(CSrceditView, CSourceViewMfc)
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kErrorRed = 0x0000FF;
constexpr COLORREF kErrorText = 0xFFFFFF;

// The cast gives null when there is no main window or it lacks the interface, so callers check
// before use.
ISrceditLineColumn* MainFrameLineColumn() { return dynamic_cast<ISrceditLineColumn*>(AfxGetMainWnd()); }

}  // namespace

CSrceditView::CSrceditView() : m_errorBrush(CreateSolidBrush(kErrorRed)) { m_marginChars = 3; }

CSrceditView::~CSrceditView() {
  if (m_errorBrush != 0) DeleteObject(m_errorBrush);
}

CSrceditDoc* CSrceditView::GetDocument() const { return dynamic_cast<CSrceditDoc*>(GetSourceDoc()); }

BOOL CSrceditView::GoToSavedLine(int32_t lineNumber) {
  CSrceditDoc* doc = GetDocument();
  if (doc == nullptr) return FALSE;
  // Compiler lines count from one and saved lines from zero: 12 looks for 11. The lower limit
  // keeps 0 from becoming -1, the number that marks lines inserted since the save.
  const int32_t line = doc->FindSavedLine(std::max(lineNumber - 1, 0));
  // When the line has since been deleted, the caret and the earlier mark stay as they are.
  if (line < 0) return FALSE;
  m_errorLine = line;
  SetCaret({line, 0});
  if (m_hWnd != 0) Invalidate(FALSE);
  return TRUE;
}

void CSrceditView::UpdateLineColumn() {
  ISrceditLineColumn* frame = MainFrameLineColumn();
  if (frame == nullptr || GetSourceDoc() == nullptr) return;
  frame->SetLineColumn(DisplayColumn(m_caret.line, m_caret.col) + 1, m_caret.line + 1, TRUE);
}

void CSrceditView::OnCaretPlaced() { UpdateLineColumn(); }

void CSrceditView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
  CSourceViewMfc::OnActivateView(bActivate, pActivateView, pDeactiveView);
  if (bActivate) {
    UpdateLineColumn();
  } else if (ISrceditLineColumn* frame = MainFrameLineColumn()) {
    frame->SetLineColumn(0, 0, FALSE);
  }
}

void CSrceditView::DrawMarginBackground(HDC dc, const RECT& rect) {
  FillRect(dc, &rect, GetSysColorBrush(COLOR_SCROLLBAR));
}

void CSrceditView::DrawMarginMarker(HDC dc, int32_t line, int32_t lineLeft, int32_t lineTop) {
  CSourceViewMfc::DrawMarginMarker(dc, line, lineLeft, lineTop);
  if (line != m_errorLine || (Options() & kSourceOptMargin) == 0) return;
  // A diamond in the middle of the margin, a quarter of the line high each way.
  const int32_t q = GetLineHeight() / 4;
  // With a line height of 16, q is 4; a margin 24 wide at left 0 and top 0 puts the corners at
  // (8,8), (12,4), (16,8) and (12,12).
  const int32_t x0 = GetMarginWidth() / 2 + lineLeft;
  const int32_t y0 = lineTop;
  const POINT corners[4] = {{x0 - q, y0 + 2 * q}, {x0, y0 + q}, {x0 + q, y0 + 2 * q}, {x0, y0 + 3 * q}};
  HPEN pen = CreatePen(PS_SOLID, 1, kErrorRed);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, m_errorBrush);
  // The diamond is convex: the winding and the alternate rule fill it alike.
  Polygon(dc, corners, 4);
  // The old objects go back first because GDI does not delete a pen that is still selected. The
  // brush belongs to the view and is freed in its destructor.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

BOOL CSrceditView::GetLineColours(int32_t line, COLORREF* fore, COLORREF* back) {
  // The opposite test to DrawMarginMarker's: without a margin the whole line is coloured instead.
  // On FALSE neither colour is written.
  if (line != m_errorLine || (Options() & kSourceOptMargin) != 0) return FALSE;
  *fore = kErrorText;
  *back = kErrorRed;
  return TRUE;
}

HBRUSH CSrceditView::GetBackgroundBrush() { return GetWindowBackgroundBrush(); }

void CSrceditView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
  // The fonts are made for the printer's own vertical resolution and exist before the base class
  // begins; OnEndPrinting deletes them after the base class has finished.
  CreatePrintFonts(m_printPointSize, GetDeviceCaps(pDC->GetSafeHdc(), LOGPIXELSY));
  CSourceViewMfc::OnBeginPrinting(pDC, pInfo);
}

void CSrceditView::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {
  CSourceViewMfc::OnEndPrinting(pDC, pInfo);
  DeletePrintFonts();
}

void CSrceditView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  CSourceDocMfc* doc = GetSourceDoc();
  // Right at or past a line's end goes to the start of the next line.
  if (doc != nullptr && nChar == VK_RIGHT && GetKeyState(VK_CONTROL) >= 0 &&
      m_caret.col >= doc->GetLineLength(m_caret.line) && m_caret.line + 1 < doc->GetLineCount()) {
    // Ends the current undo run before the caret leaves the line. On the last line the test above
    // fails and the base class handles the key.
    doc->BreakUndoRun();
    SetCaret({m_caret.line + 1, 0}, GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE);
    return;
  }
  CSourceViewMfc::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CSrceditView::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // A character typed with Ctrl held is a command's key, not text.
  if (nChar >= 32 && GetKeyState(VK_CONTROL) < 0) return;
  CSourceViewMfc::OnChar(nChar, nRepCnt, nFlags);
}
