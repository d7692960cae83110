/*
 * Shows and edits a document's lines in a window: it turns keys, mouse and commands into caret
 * moves and document actions, and paints the text, margin and caret itself. The view keeps no copy
 * of the text. DeleteRange and ReplaceSelection send changes through the document's ExecuteAction,
 * which makes them undoable, and then place the caret with SetCaret, which clamps, scrolls and
 * repaints. Painting goes from OnDraw to DrawLine, with the device context's current look cached
 * in m_paint for one paint. Options, tab width, overwrite mode, colours and screen fonts are
 * static, so a change reaches all the views.
 */
#include "editor/component/SourceViewMfc.h"

#include <algorithm>
#include <cstring>

#include "editor/component/FindDialog.h"
#include "platform/win/Clipboard.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"

// The dynamic-creation macro lets the framework build the view from its runtime class alone, as
// CreateView does for each pane in CreatePanes.
IMPLEMENT_DYNCREATE(CSourceViewMfc, CView)
IMPLEMENT_DYNAMIC(CSourceSplitterWnd, CSplitterWnd)

BEGIN_MESSAGE_MAP(CSourceViewMfc, CView)
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_ERASEBKGND()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_VSCROLL()
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_COMMAND(kSourceCmdRedo, OnEditRedo)
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_COMMAND(kSourceCmdSelectAll, OnEditSelectAll)
ON_COMMAND(kSourceCmdFind, OnEditFind)
ON_COMMAND(kSourceCmdFindNext, OnEditFindNext)
ON_COMMAND(kSourceCmdReplace, OnEditReplace)
ON_COMMAND(kSourceCmdToggleBookmark, OnToggleBookmark)
ON_COMMAND(kSourceCmdNextBookmark, OnNextBookmark)
ON_COMMAND(kSourceCmdPrevBookmark, OnPrevBookmark)
ON_COMMAND(kSourceCmdClearBookmarks, OnClearBookmarks)
END_MESSAGE_MAP()

namespace {

// The screen fonts: normal, bold, italic.
HFONT g_fonts[3] = {0, 0, 0};
// True only when the three fonts were measured and agree on ascent, descent and space width;
// DrawLine then lets blanks join a run of another font.
bool g_fontsShareCells = false;

// The classes that WordLeft and WordRight treat as runs. Bytes above 127 fall under Other, so
// accented letters split a word.
enum class CharKind { Space, Word, Other };
CharKind KindOf(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (c == ' ' || c == '\t') return CharKind::Space;
  if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_')
    return CharKind::Word;
  return CharKind::Other;
}

// GetKeyState sets the high bit of its 16-bit result while the key is down, which makes the value
// negative.
bool KeyDown(int32_t key) { return GetKeyState(key) < 0; }

// Builds an entry with no background of its own, and with no style unless one is given. The
// lookups below fill such gaps from entry 0.
CSourceColour Entry(COLORREF fore, int32_t style = kStyleDefault) {
  CSourceColour entry;
  entry.screen.foreSet = true;
  entry.screen.fore = fore;
  if (style != kStyleDefault) {
    entry.screen.styleSet = true;
    entry.screen.style = style;
  }
  return entry;
}

}  // namespace

// The setting lives in a function-local static and is handed out by reference, so callers both
// read and assign it through this call, and the views share one value. Overwrite and TabWidth work
// the same way.
uint32_t& CSourceViewMfc::Options() {
  static uint32_t options = 0;
  return options;
}

BOOL& CSourceViewMfc::Overwrite() {
  static BOOL overwrite = FALSE;
  return overwrite;
}

int32_t& CSourceViewMfc::TabWidth() {
  static int32_t width = 4;
  return width;
}

std::vector<CSourceColour>& CSourceViewMfc::ColourTable() {
  static std::vector<CSourceColour> table;
  if (table.empty()) {
    // The table must have its size before ResetColourTable runs, because that function calls back
    // into this one; an empty table there would recurse without end.
    table.resize(kTokenComponentClasses);
    ResetColourTable();
  }
  return table;
}

void CSourceViewMfc::ResetColourTable() {
  std::vector<CSourceColour>& table = ColourTable();
  table.assign(kTokenComponentClasses, CSourceColour{});
  // Entry 0 is the base the other classes fall back to, so it sets both colours and a style. Its
  // colours name system colours, which are resolved at each lookup and so follow a change of the
  // system's scheme.
  table[0] = Entry(kSourceSystemColour | COLOR_WINDOWTEXT, kStyleNormal);
  table[0].screen.backSet = true;
  table[0].screen.back = kSourceSystemColour | COLOR_WINDOW;
  table[0].print = {true, 0x000000, true, 0xFFFFFF, true, kStyleNormal};
  // A COLORREF keeps blue in its high byte and red in its low one, so 0xFF0000 below is blue and
  // 0x000080 a dark red.
  table[kTokenInteger] = Entry(0x808000);
  table[kTokenFloat] = Entry(0x008080);
  table[kTokenString] = Entry(0x000080);
  table[kTokenComment] = Entry(0x008000, kStyleItalic);
  table[kTokenPreprocessor] = Entry(0x808080);
  table[kTokenCharacter] = Entry(0x800080);
  table[kTokenReserved] = Entry(0xFF0000, kStyleBold);
}

// An unknown class, or one with no colour set, takes entry 0's colour, and if that is unset too,
// the system's window text colour. BackColour falls back in the same way.
COLORREF CSourceViewMfc::ForeColour(int32_t tokenClass) {
  const auto& table = ColourTable();
  if (tokenClass >= 0 && tokenClass < static_cast<int32_t>(table.size()) && table[tokenClass].screen.foreSet)
    return ResolveSourceColour(table[tokenClass].screen.fore);
  return ResolveSourceColour(table[0].screen.foreSet ? table[0].screen.fore
                                                     : kSourceSystemColour | COLOR_WINDOWTEXT);
}

COLORREF CSourceViewMfc::BackColour(int32_t tokenClass) {
  const auto& table = ColourTable();
  if (tokenClass >= 0 && tokenClass < static_cast<int32_t>(table.size()) && table[tokenClass].screen.backSet)
    return ResolveSourceColour(table[tokenClass].screen.back);
  return ResolveSourceColour(table[0].screen.backSet ? table[0].screen.back
                                                     : kSourceSystemColour | COLOR_WINDOW);
}

// A style of kStyleDefault means "as entry 0", even when it is marked as set. The answer is never
// kStyleDefault: when entry 0 gives nothing better, it is kStyleNormal.
int32_t CSourceViewMfc::FontStyle(int32_t tokenClass) {
  const auto& table = ColourTable();
  int32_t style = kStyleDefault;
  if (tokenClass >= 0 && tokenClass < static_cast<int32_t>(table.size()) && table[tokenClass].screen.styleSet)
    style = table[tokenClass].screen.style;
  if (style == kStyleDefault && table[0].screen.styleSet) style = table[0].screen.style;
  return style == kStyleDefault ? kStyleNormal : style;
}

// Replaces the fonts shared by the views and compares their blank cells. It does not touch the
// cell sizes a view took in MeasureFont, so a view that already exists needs measuring again after
// a change of size.
void CSourceViewMfc::CreateScreenFonts(int32_t pointSize, int32_t logPixelsY) {
  DeleteScreenFonts();
  CreateSourceFonts(g_fonts, pointSize, logPixelsY);
  // A blank's cell: the font's ascent and descent, and the space's advance.
  g_fontsShareCells = false;
  HDC dc = CreateCompatibleDC(0);
  if (dc == 0) return;
  HGDIOBJ old = SelectObject(dc, g_fonts[0]);
  int32_t cells[3][3] = {};
  bool measured = true;
  for (int32_t i = 0; i < 3; ++i) {
    SelectObject(dc, g_fonts[i]);
    TEXTMETRICA metrics{};
    SIZE space{};
    measured =
        measured && GetTextMetricsA(dc, &metrics) != 0 && GetTextExtentPoint32A(dc, " ", 1, &space) != 0;
    cells[i][0] = metrics.tmAscent;
    cells[i][1] = metrics.tmDescent;
    cells[i][2] = space.cx;
  }
  // The old font goes back before the context is deleted, which leaves none of the shared fonts
  // selected in it.
  SelectObject(dc, old);
  DeleteDC(dc);
  g_fontsShareCells = measured && std::equal(cells[0], cells[0] + 3, cells[1]) &&
                      std::equal(cells[0], cells[0] + 3, cells[2]);
}

bool CSourceViewMfc::FontsShareCells() { return g_fontsShareCells; }

// Zeroing the handles keeps a second call from deleting them twice and lets the next view's
// constructor create the fonts anew.
void CSourceViewMfc::DeleteScreenFonts() {
  for (HFONT& font : g_fonts) {
    if (font != 0) DeleteObject(font);
    font = 0;
  }
}

// The first view creates the shared fonts at 10 points; later ones find them and only measure.
CSourceViewMfc::CSourceViewMfc() {
  if (g_fonts[0] == 0) CreateScreenFonts(10, GetDeviceCaps(0, LOGPIXELSY));
  MeasureFont();
}

CSourceViewMfc::~CSourceViewMfc() = default;

// Takes the cell size from the normal font. Both sizes are held at 1 or more because the layout
// code divides by them.
void CSourceViewMfc::MeasureFont() {
  HDC dc = CreateCompatibleDC(0);
  if (dc == 0) return;
  HGDIOBJ old = SelectObject(dc, g_fonts[0]);
  TEXTMETRICA metrics{};
  if (GetTextMetricsA(dc, &metrics) != 0) {
    m_lineHeight = std::max(1, metrics.tmHeight);
    m_charWidth = std::max(1, metrics.tmAveCharWidth);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
}

// The cast is unchecked: the view must be attached to a CSourceDocMfc or to no document at all.
// Without one the result is null, which many callers test for.
CSourceDocMfc* CSourceViewMfc::GetSourceDoc() const { return static_cast<CSourceDocMfc*>(m_pDocument); }

int32_t CSourceViewMfc::GetMarginWidth() const {
  return (Options() & kSourceOptMargin) != 0 ? m_marginChars * m_charWidth : 0;
}

// Converts a character index into a screen column by expanding tabs. With a tab width of 4, the
// text "a\tb" puts index 1 at column 1, index 2 at (1 / 4 + 1) * 4 = 4 and index 3 at 5. Indexes
// past the line's end count one column each.
int32_t CSourceViewMfc::DisplayColumn(int32_t line, int32_t col) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr) return col;
  const char* text = doc->GetLineText(line);
  const int32_t length = std::min(col, doc->GetLineLength(line));
  const int32_t tab = std::max(1, TabWidth());
  int32_t display = 0;
  for (int32_t i = 0; i < length; ++i) display = text[i] == '\t' ? (display / tab + 1) * tab : display + 1;
  return display + (col - length);
}

// Counts whole rows only, but at least 1, so paging still moves in a tiny window or before the
// window exists.
int32_t CSourceViewMfc::VisibleLines() const {
  RECT rect{};
  if (m_hWnd != 0) GetClientRect(&rect);
  return std::max(1, (rect.bottom - rect.top) / m_lineHeight);
}

void CSourceViewMfc::ScrollToCaret() {
  const int32_t visible = VisibleLines();
  if (m_caret.line < m_topLine) m_topLine = m_caret.line;
  if (m_caret.line >= m_topLine + visible) m_topLine = m_caret.line - visible + 1;
  RECT rect{};
  if (m_hWnd != 0) GetClientRect(&rect);
  const int32_t columns = std::max(1, (rect.right - rect.left - GetMarginWidth()) / m_charWidth);
  // Horizontal scrolling counts screen columns, not character indexes, so the caret's column is
  // taken after tab expansion.
  const int32_t display = DisplayColumn(m_caret.line, m_caret.col);
  if (display < m_leftColumn) m_leftColumn = display;
  if (display >= m_leftColumn + columns) m_leftColumn = display - columns + 1;
  UpdateScrollBar();
}

void CSourceViewMfc::UpdateScrollBar() {
  if (m_hWnd == 0 || (GetStyle() & WS_VSCROLL) == 0 || GetSourceDoc() == nullptr) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The scroll bar's largest position is nMax - nPage + 1. With 100 lines and 20 visible that is
  // 99 - 20 + 1 = 80, the same limit OnVScroll applies to the top line.
  info.nMax = std::max(0, GetSourceDoc()->GetLineCount() - 1);
  info.nPage = static_cast<uint32_t>(VisibleLines());
  info.nPos = m_topLine;
  SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

// Scrolls the text without moving the caret, which may leave the window; the next SetCaret brings
// it back into view.
void CSourceViewMfc::OnVScroll(UINT nSBCode, UINT nPos, CWnd*) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr) return;
  const int32_t page = VisibleLines();
  int32_t top = m_topLine;
  switch (nSBCode) {
    case SB_LINEUP:
      --top;
      break;
    case SB_LINEDOWN:
      ++top;
      break;
    case SB_PAGEUP:
      top -= page;
      break;
    case SB_PAGEDOWN:
      top += page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      top = static_cast<int32_t>(nPos);
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      top = doc->GetLineCount();
      break;
    default:
      return;
  }
  // This one clamp serves every case above, so SB_BOTTOM may simply ask for the line count. A text
  // shorter than the window ends at 0.
  top = std::max(0, std::min(top, doc->GetLineCount() - page));
  if (top == m_topLine) return;
  m_topLine = top;
  UpdateScrollBar();
  Invalidate(FALSE);
}

// The anchor is the selection's fixed end: it follows the caret unless bExtend holds it, and equal
// ends mean no selection. The position may lie outside the text, since it is clamped before use;
// callers such as the Up and Down keys rely on that.
void CSourceViewMfc::SetCaret(CSourcePos pos, BOOL bExtend) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc != nullptr) pos = doc->Clamp(pos);
  m_caret = pos;
  if (!bExtend) m_anchor = pos;
  ScrollToCaret();
  if (m_hWnd != 0) Invalidate(FALSE);
  OnCaretPlaced();
}

void CSourceViewMfc::SetSelection(CSourcePos anchor, CSourcePos caret) {
  CSourceDocMfc* doc = GetSourceDoc();
  // The anchor is stored first and the caret then set as an extension; a plain SetCaret would
  // overwrite the anchor.
  m_anchor = doc != nullptr ? doc->Clamp(anchor) : anchor;
  SetCaret(caret, TRUE);
}

std::string CSourceViewMfc::GetSelectedText() {
  CSourceDocMfc* doc = GetSourceDoc();
  return doc != nullptr && HasSelection() ? doc->GetText(m_anchor, m_caret) : std::string();
}

// Skips blanks to the left and then one run of a single kind. In "foo  bar" index 8 goes to 5, and
// 5 goes to 0. At column 0 it moves to the end of the line above and no further. It needs an
// attached document.
CSourcePos CSourceViewMfc::WordLeft(CSourcePos pos) {
  CSourceDocMfc* doc = GetSourceDoc();
  pos = doc->Clamp(pos);
  if (pos.col == 0) return pos.line > 0 ? CSourcePos{pos.line - 1, doc->GetLineLength(pos.line - 1)} : pos;
  const std::string text = doc->GetLine(pos.line);
  int32_t i = pos.col;
  while (i > 0 && KindOf(text[i - 1]) == CharKind::Space) --i;
  if (i > 0) {
    const CharKind kind = KindOf(text[i - 1]);
    while (i > 0 && KindOf(text[i - 1]) == kind) --i;
  }
  return {pos.line, i};
}

// Skips the run under the caret and then the blanks after it, landing on the next word's start: in
// "foo  bar" index 0 goes to 5. From a blank it skips blanks only, and from the line's end it goes
// to the start of the next line.
CSourcePos CSourceViewMfc::WordRight(CSourcePos pos) {
  CSourceDocMfc* doc = GetSourceDoc();
  pos = doc->Clamp(pos);
  const std::string text = doc->GetLine(pos.line);
  const auto length = static_cast<int32_t>(text.size());
  if (pos.col >= length) return pos.line + 1 < doc->GetLineCount() ? CSourcePos{pos.line + 1, 0} : pos;
  int32_t i = pos.col;
  const CharKind kind = KindOf(text[i]);
  if (kind != CharKind::Space)
    while (i < length && KindOf(text[i]) == kind) ++i;
  while (i < length && KindOf(text[i]) == CharKind::Space) ++i;
  return {pos.line, i};
}

// Takes its two ends in either order and answers FALSE, with nothing recorded, for an empty range
// or when the document refuses the action.
BOOL CSourceViewMfc::DeleteRange(CSourcePos from, CSourcePos to) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr) return FALSE;
  from = doc->Clamp(from);
  to = doc->Clamp(to);
  if (to < from) std::swap(from, to);
  if (from == to) return FALSE;
  CSourceAction action;
  action.start = from;
  action.removedEnd = to;
  action.caretBefore = m_caret;
  action.caretAfter = from;
  // Closes the run of typed characters, so that a deletion stays a separate undo step.
  doc->BreakUndoRun();
  if (!doc->ExecuteAction(action)) return FALSE;
  SetCaret(from);
  return TRUE;
}

// Replaces the selection, or inserts at the caret when there is none. The ends are ordered first,
// because the caret may stand before the anchor.
BOOL CSourceViewMfc::ReplaceSelection(const std::string& text, bool typed) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr) return FALSE;
  CSourcePos from = doc->Clamp(std::min(m_anchor, m_caret));
  CSourcePos to = doc->Clamp(std::max(m_anchor, m_caret));
  // Overwrite mode: a typed character replaces the one under the caret.
  if (typed && from == to && Overwrite() && text != "\n" && to.col < doc->GetLineLength(to.line)) ++to.col;
  CSourceAction action;
  action.start = from;
  action.removedEnd = to;
  action.inserted = text;
  action.caretBefore = m_caret;
  CSourcePos end = from;
  for (char c : text) {
    if (c == '\n') {
      ++end.line;
      end.col = 0;
    } else {
      ++end.col;
    }
  }
  action.caretAfter = end;
  // Only a pure insertion may merge with earlier typing. A replaced selection or an overwritten
  // character makes from and to differ, so that edit breaks the run and becomes its own undo step.
  action.typed = typed && from == to;
  if (!action.typed) doc->BreakUndoRun();
  if (!doc->ExecuteAction(action)) return FALSE;
  SetCaret(end);
  return TRUE;
}

// Movement keys only compute pos and leave the switch by break, so the undo run is closed and the
// caret set in one place at the end. Editing keys return instead, because the methods they call
// place the caret themselves.
void CSourceViewMfc::OnKeyDown(UINT nChar, UINT, UINT) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr) return;
  const bool ctrl = KeyDown(VK_CONTROL);
  const BOOL shift = KeyDown(VK_SHIFT) ? TRUE : FALSE;
  CSourcePos pos = m_caret;
  const int32_t count = std::max(1, doc->GetLineCount());
  switch (static_cast<int32_t>(nChar)) {
    // Without Shift, an existing selection collapses to its start and the caret moves no further;
    // Right collapses it to the end.
    case VK_LEFT:
      if (ctrl)
        pos = WordLeft(pos);
      else if (!shift && HasSelection())
        pos = std::min(m_anchor, m_caret);
      else if (pos.col > 0)
        --pos.col;
      else if (pos.line > 0)
        pos = {pos.line - 1, doc->GetLineLength(pos.line - 1)};
      break;
    case VK_RIGHT:
      if (ctrl)
        pos = WordRight(pos);
      else if (!shift && HasSelection())
        pos = std::max(m_anchor, m_caret);
      else if (pos.col < doc->GetLineLength(pos.line))
        ++pos.col;
      else if (pos.line + 1 < count)
        pos = {pos.line + 1, 0};
      break;
    case VK_UP:
      // The column is kept as it is and may lie past the end of the new line; SetCaret clamps it.
      if (pos.line > 0) --pos.line;
      break;
    case VK_DOWN:
      if (pos.line + 1 < count) ++pos.line;
      break;
    case VK_HOME:
      pos = ctrl ? CSourcePos{} : CSourcePos{pos.line, 0};
      break;
    case VK_END:
      pos = ctrl ? CSourcePos{count - 1, doc->GetLineLength(count - 1)}
                 : CSourcePos{pos.line, doc->GetLineLength(pos.line)};
      break;
    case VK_PRIOR:
      pos.line = std::max(0, pos.line - VisibleLines());
      // The top line moves by the same page as the caret, so away from the text's ends the caret
      // keeps its row. Otherwise ScrollToCaret would put it at the window's edge.
      m_topLine = std::max(0, m_topLine - VisibleLines());
      break;
    case VK_NEXT:
      pos.line = std::min(count - 1, pos.line + VisibleLines());
      m_topLine = std::max(0, std::min(count - VisibleLines(), m_topLine + VisibleLines()));
      break;
    case VK_INSERT:
      // Insert alone switches overwrite mode, Ctrl+Insert copies and Shift+Insert pastes; with
      // both held, Ctrl wins.
      if (!ctrl && !shift) {
        Overwrite() = !Overwrite();
        OnCaretPlaced();
      } else if (ctrl) {
        OnEditCopy();
      } else {
        OnEditPaste();
      }
      return;
    case VK_DELETE:
      if (shift && HasSelection()) {
        OnEditCut();
      } else if (HasSelection()) {
        DeleteRange(m_anchor, m_caret);
      } else if (ctrl) {
        DeleteRange(m_caret, WordRight(m_caret));
      } else {
        // At a line's end the range runs to the start of the next line, so the line break is
        // removed and the two lines join.
        CSourcePos next = m_caret;
        if (next.col < doc->GetLineLength(next.line))
          ++next.col;
        else
          next = {next.line + 1, 0};
        DeleteRange(m_caret, next);
      }
      return;
    case VK_BACK:
      // Plain Backspace arrives as its character; Ctrl+Backspace deletes a word.
      if (ctrl && !HasSelection()) DeleteRange(WordLeft(m_caret), m_caret);
      return;
    default:
      return;
  }
  doc->BreakUndoRun();
  SetCaret(pos, shift);
}

void CSourceViewMfc::OnChar(UINT nChar, UINT nRepCnt, UINT) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr) return;
  // The low 16 bits hold how often a held key repeated; a count of 0 is still treated as one
  // character.
  const int32_t repeat = std::max<int32_t>(1, static_cast<int32_t>(nRepCnt & 0xFFFF));
  for (int32_t r = 0; r < repeat; ++r) {
    if (nChar == '\b') {
      // Ctrl+Backspace was a word's deletion at its key.
      if (KeyDown(VK_CONTROL)) return;
      if (HasSelection()) {
        DeleteRange(m_anchor, m_caret);
      } else if (m_caret.col > 0) {
        DeleteRange({m_caret.line, m_caret.col - 1}, m_caret);
      } else if (m_caret.line > 0) {
        // At column 0 the range covers just the line break, which joins this line to the one
        // above.
        DeleteRange({m_caret.line - 1, doc->GetLineLength(m_caret.line - 1)}, m_caret);
      }
    } else if (nChar == '\r' || nChar == '\n') {
      std::string text = "\n";
      if (Options() & kSourceOptAutoIndent) {
        const std::string line = doc->GetLine(m_caret.line);
        size_t n = 0;
        // Copies the leading blanks, but not beyond the caret: in a line indented by four spaces,
        // Enter at column 2 carries over two.
        while (n < line.size() && n < static_cast<size_t>(m_caret.col) && (line[n] == ' ' || line[n] == '\t'))
          ++n;
        text += line.substr(0, n);
      }
      ReplaceSelection(text, true);
    } else if (nChar == '\t') {
      if (Options() & kSourceOptSpacesForTabs) {
        const int32_t tab = std::max(1, TabWidth());
        const int32_t display = DisplayColumn(m_caret.line, std::min(m_caret, m_anchor).col);
        // Fills up to the next tab stop: from column 5 with a width of 4 it inserts 4 - 5 % 4 = 3
        // spaces and ends at column 8. From a stop it inserts a full width.
        ReplaceSelection(std::string(static_cast<size_t>(tab - display % tab), ' '), true);
      } else {
        ReplaceSelection("\t", true);
      }
    } else if (nChar >= 32 && nChar <= 255 && nChar != 127) {
      ReplaceSelection(std::string(1, static_cast<char>(nChar)), true);
    }
    // Other control characters (Ctrl+letter) are dropped.
  }
}

// Maps a point in the window to the nearest place in the text. A point above the window gives a
// negative row, so a drag upwards reaches lines before the top one.
CSourcePos CSourceViewMfc::PointToPos(CPoint point) {
  CSourceDocMfc* doc = GetSourceDoc();
  const int32_t line = std::max(0, m_topLine + point.y / m_lineHeight);
  // The text starts past the margin wherever the margin stands.
  const int32_t origin = GetMarginWidth();
  // Half a cell is added so that a click rounds to the nearer character edge: with cells 8 pixels
  // wide and no margin, x = 11 gives column 1 and x = 13 gives column 2.
  const int32_t target = std::max(0, (point.x - origin + m_charWidth / 2) / m_charWidth + m_leftColumn);
  // Clamping with column 0 settles the line first; a click below the text lands on a line that
  // exists, and its own length then bounds the walk. A click inside a tab's width stays before the
  // tab.
  CSourcePos pos = doc->Clamp({line, 0});
  const int32_t length = doc->GetLineLength(pos.line);
  while (pos.col < length && DisplayColumn(pos.line, pos.col + 1) <= target) ++pos.col;
  return pos;
}

void CSourceViewMfc::OnLButtonDown(UINT nFlags, CPoint point) {
  if (GetSourceDoc() == nullptr) return;
  SetFocus();
  // A click ends the typing run, so text typed at the new place is undone separately.
  GetSourceDoc()->BreakUndoRun();
  SetCaret(PointToPos(point), (nFlags & MK_SHIFT) != 0 ? TRUE : FALSE);
  m_dragging = true;
  // Capture keeps the mouse messages coming while the pointer is outside the window, so the
  // selection can be dragged past its edges and the button's release is still seen.
  SetCapture(m_hWnd);
}

void CSourceViewMfc::OnMouseMove(UINT, CPoint point) {
  if (m_dragging && GetSourceDoc() != nullptr) SetCaret(PointToPos(point), TRUE);
}

void CSourceViewMfc::OnLButtonUp(UINT, CPoint) {
  if (!m_dragging) return;
  m_dragging = false;
  ReleaseCapture();
}

BOOL CSourceViewMfc::OnEraseBkgnd(CDC*) { return TRUE; }  // OnDraw fills every pixel

// The caret is painted by OnDraw only while m_focus is set, so gaining or losing the focus has to
// repaint.
void CSourceViewMfc::OnSetFocus(CWnd* pOldWnd) {
  CView::OnSetFocus(pOldWnd);
  m_focus = true;
  Invalidate(FALSE);
}

void CSourceViewMfc::OnKillFocus(CWnd*) {
  m_focus = false;
  Invalidate(FALSE);
}

void CSourceViewMfc::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
  CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// Another view on the same document may have shortened the text, so both selection ends are
// clamped before anything reads a line through them. The view does not scroll here.
void CSourceViewMfc::OnUpdate(CView*, LPARAM, CObject*) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc != nullptr) {
    m_caret = doc->Clamp(m_caret);
    m_anchor = doc->Clamp(m_anchor);
  }
  UpdateScrollBar();
  if (m_hWnd != 0) Invalidate(FALSE);
}

void CSourceViewMfc::OnEditUndo() {
  CSourcePos caret;
  // When there is nothing to undo, caret is not used and the view stays where it is.
  if (GetSourceDoc() != nullptr && GetSourceDoc()->Undo(&caret)) SetCaret(caret);
}

void CSourceViewMfc::OnEditRedo() {
  CSourcePos caret;
  if (GetSourceDoc() != nullptr && GetSourceDoc()->Redo(&caret)) SetCaret(caret);
}

void CSourceViewMfc::CopyToClipboard(const std::string& text) {
  if (OpenClipboard(m_hWnd) == 0) return;
  EmptyClipboard();
  // The clipboard's text has CR LF line ends.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  // SetClipboardData needs a movable block. The extra byte holds the terminating zero that CF_TEXT
  // requires.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, out.size() + 1);
  if (block != 0) {
    auto* bytes = static_cast<char*>(GlobalLock(block));
    std::memcpy(bytes, out.c_str(), out.size() + 1);
    GlobalUnlock(block);
    // On success the block belongs to the system, so it is not freed here.
    SetClipboardData(CF_TEXT, block);
  }
  CloseClipboard();
}

void CSourceViewMfc::OnEditCopy() {
  if (HasSelection()) CopyToClipboard(GetSelectedText());
}

void CSourceViewMfc::OnEditCut() {
  // The read-only test comes before the copy, so a cut that cannot delete leaves the clipboard as
  // it was.
  if (!HasSelection() || GetSourceDoc() == nullptr || GetSourceDoc()->IsReadOnly()) return;
  CopyToClipboard(GetSelectedText());
  DeleteRange(m_anchor, m_caret);
}

void CSourceViewMfc::OnEditPaste() {
  if (OpenClipboard(m_hWnd) == 0) return;
  std::string text;
  if (HGLOBAL block = GetClipboardData(CF_TEXT); block != 0) {
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    const size_t size = GlobalSize(block);
    // The block may be larger than its text, so the text stops at the first zero, or at the
    // block's size if there is none. It is copied out because the block belongs to the clipboard
    // and may not be used after closing it.
    if (bytes != nullptr) text.assign(bytes, strnlen(bytes, size));
    GlobalUnlock(block);
  }
  CloseClipboard();
  // CR LF, and a lone CR, end lines.
  std::string lines;
  // "a\r\nb\rc" becomes "a\nb\nc": a pair counts as one line end, and a '\n' on its own passes
  // through.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += text[i];
    }
  }
  // An empty clipboard must not reach ReplaceSelection, which would delete the selection.
  if (!lines.empty()) ReplaceSelection(lines);
}

void CSourceViewMfc::OnEditSelectAll() {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr) return;
  const int32_t last = std::max(0, doc->GetLineCount() - 1);
  // The caret goes to the end of the text, so the view scrolls there.
  SetSelection({0, 0}, {last, doc->GetLineLength(last)});
}

void CSourceViewMfc::OnEditFind() { SourceFind(*this); }

void CSourceViewMfc::OnEditFindNext() { SourceFindNext(*this); }

void CSourceViewMfc::OnEditReplace() {
  if (GetSourceDoc() != nullptr && !GetSourceDoc()->IsReadOnly()) SourceReplace(*this);
}

void CSourceViewMfc::OnToggleBookmark() {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr) return;
  doc->Bookmarks().Toggle(m_caret.line);
  // Bookmarks belong to the document, so its other views have to repaint their margins too.
  doc->UpdateAllViews(nullptr);
}

void CSourceViewMfc::OnNextBookmark() {
  // A negative answer stands for no bookmark to go to, and the caret then stays.
  const int32_t line = GetSourceDoc() != nullptr ? GetSourceDoc()->Bookmarks().Next(m_caret.line) : -1;
  if (line >= 0) SetCaret({line, 0});
}

void CSourceViewMfc::OnPrevBookmark() {
  const int32_t line = GetSourceDoc() != nullptr ? GetSourceDoc()->Bookmarks().Previous(m_caret.line) : -1;
  if (line >= 0) SetCaret({line, 0});
}

void CSourceViewMfc::OnClearBookmarks() {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr || doc->Bookmarks().Empty()) return;
  doc->Bookmarks().Clear();
  doc->UpdateAllViews(nullptr);
}

void CSourceViewMfc::DrawMarginMarker(HDC dc, int32_t line, int32_t lineLeft, int32_t lineTop) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr || !doc->Bookmarks().IsMarked(line)) return;
  // A teal block filling the margin's cell, a pixel in from its edges.
  const RECT mark{lineLeft + 1, lineTop + 1, lineLeft + GetMarginWidth() - 1, lineTop + m_lineHeight - 1};
  FillWith(dc, mark, kBookmarkColour);
}

void CSourceViewMfc::DrawMarginBackground(HDC dc, const RECT& rect) {
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// Skips GDI calls that would set what is already set. This holds only while m_paint matches the
// device context, so code that selects another font or colour during a paint must put it back or
// update m_paint.
void CSourceViewMfc::UseLook(HDC dc, int32_t style, COLORREF fore, COLORREF back) {
  HFONT font = g_fonts[style == kStyleBold ? 1 : style == kStyleItalic ? 2 : 0];
  if (font != m_paint.font) SelectObject(dc, font);
  if (!m_paint.coloured || fore != m_paint.fore) SetTextColor(dc, fore);
  if (!m_paint.coloured || back != m_paint.back) SetBkColor(dc, back);
  m_paint.font = font;
  m_paint.coloured = true;
  m_paint.fore = fore;
  m_paint.back = back;
}

// Keeps one brush for as long as the colour stays the same, since neighbouring fills often share
// it. The brush outlives this call; OnDraw deletes the last one.
void CSourceViewMfc::FillWith(HDC dc, const RECT& rect, COLORREF colour) {
  if (m_paint.brush == 0 || colour != m_paint.brushColour) {
    if (m_paint.brush != 0) DeleteObject(m_paint.brush);
    m_paint.brush = CreateSolidBrush(colour);
    m_paint.brushColour = colour;
  }
  FillRect(dc, &rect, m_paint.brush);
}

// A brush supplied by GetBackgroundBrush takes precedence over the colour table and is not deleted
// here.
void CSourceViewMfc::FillBackground(HDC dc, const RECT& rect) {
  if (HBRUSH brush = GetBackgroundBrush())
    FillRect(dc, &rect, brush);
  else
    FillWith(dc, rect, BackColour(0));
}

// Paints one row from x to width. It gathers tokens into runs that look alike, draws each run with
// one look, and fills what is left of the row. It relies on OnDraw having set up m_paint and the
// font.
void CSourceViewMfc::DrawLine(HDC dc, int32_t line, int32_t x, int32_t y, int32_t width) {
  CSourceDocMfc* doc = GetSourceDoc();
  const char* text = doc->GetLineText(line);
  const int32_t length = doc->GetLineLength(line);
  CSourceLanguage* language = doc->GetLanguage();
  // The scan starts in the state the line above ended in, so a comment opened earlier is coloured
  // without rescanning the text before it. The first line starts from 0.
  uint16_t state = line > 0 && language != nullptr ? doc->GetLineState(line - 1) : 0;
  const CSourcePos selFrom = std::min(m_anchor, m_caret);
  const CSourcePos selTo = std::max(m_anchor, m_caret);
  const int32_t tab = std::max(1, TabWidth());
  COLORREF lineFore = 0, lineBack = 0;
  const bool lineColours = GetLineColours(line, &lineFore, &lineBack) != FALSE;
  int32_t display = 0;
  int32_t pos = 0;
  std::string& shown = m_paint.shown;
  std::vector<int32_t>& boxes = m_paint.boxes;
  // Draws characters [from, to) of one class, split where the selection starts or ends.
  const auto drawRun = [&](int32_t from, int32_t to, int32_t tokenClass) {
    for (int32_t i = from; i < to;) {
      // The selection includes its start but not its end, so equal ends select nothing.
      const bool selected = CSourcePos{line, i} >= selFrom && CSourcePos{line, i} < selTo;
      int32_t j = i + 1;
      while (j < to && (CSourcePos{line, j} >= selFrom && CSourcePos{line, j} < selTo) == selected) ++j;
      const COLORREF fore = selected      ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                            : lineColours ? lineFore
                                          : ForeColour(tokenClass);
      UseLook(dc, FontStyle(tokenClass), fore,
              selected      ? GetSysColor(COLOR_HIGHLIGHT)
              : lineColours ? lineBack
                            : BackColour(tokenClass));
      shown.clear();
      boxes.clear();
      for (int32_t k = i; k < j; ++k) {
        if (text[k] == '\t') {
          // Tabs are drawn as spaces up to the next stop: with a width of 4, "ab\tc" becomes "ab",
          // two spaces and "c", and display goes 2, 4, 5.
          const int32_t next = (display / tab + 1) * tab;
          shown.append(static_cast<size_t>(next - display), ' ');
          display = next;
        } else {
          // A zero byte shows as a box.
          if (text[k] == '\0') boxes.push_back(display);
          shown += text[k] == '\0' ? ' ' : text[k];
          ++display;
        }
      }
      // By now display has moved past the run, so taking off the number of shown characters gives
      // the run's first column.
      const int32_t startX = x + (display - static_cast<int32_t>(shown.size())) * m_charWidth;
      TextOutA(dc, startX, y, shown.data(), static_cast<int32_t>(shown.size()));
      if (!boxes.empty()) {
        HPEN pen = CreatePen(PS_SOLID, 1, fore);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        for (int32_t column : boxes) {
          const int32_t left = x + column * m_charWidth + 1;
          const int32_t right = left + m_charWidth - 3;
          const int32_t top = y + m_lineHeight / 4;
          const int32_t bottom = y + m_lineHeight - m_lineHeight / 4;
          MoveToEx(dc, left, top, nullptr);
          LineTo(dc, right, top);
          LineTo(dc, right, bottom);
          LineTo(dc, left, bottom);
          LineTo(dc, left, top);
        }
        // GDI cannot delete a pen that is still selected, so the old one goes back first.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
      i = j;
    }
  };
  // Neighbouring tokens that look alike are drawn as one run (in a line of
  // the program's colours, those of one font style).
  const auto looksAlike = [](int32_t a, int32_t b) {
    return a == b ||
           (ForeColour(a) == ForeColour(b) && BackColour(a) == BackColour(b) && FontStyle(a) == FontStyle(b));
  };
  // Blanks show only their background, and every screen font fills the
  // same cell for them: a run of blanks goes with the token after it when
  // their backgrounds agree, and draws the same pixels in one run less.
  const auto isBlank = [&](int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k)
      if (text[k] != ' ' && text[k] != '\t') return false;
    return true;
  };
  int32_t runStart = 0, runClass = 0;
  bool runBlank = true;  // the run so far holds only blanks
  while (pos < length) {
    int32_t end = length;
    int32_t tokenClass = 0;
    if (language != nullptr) {
      tokenClass = language->GetToken(text, length, pos, state, end);
      // A token that does not advance would loop forever, so the rest of the line is taken as one
      // token instead.
      if (tokenClass == kTokenEnd || end <= pos) end = length;
    }
    end = std::min(end, length);
    if (pos == 0) {
      runClass = tokenClass;
    } else if (lineColours ? FontStyle(runClass) != FontStyle(tokenClass)
                           : !looksAlike(runClass, tokenClass)) {
      if (runBlank && FontsShareCells() && (lineColours || BackColour(runClass) == BackColour(tokenClass))) {
        // For "  if" the blank run takes on the reserved word's class and is drawn with it in one
        // call. With different backgrounds or cells this would change the picture, hence the
        // tests.
        runClass = tokenClass;  // the blanks join this token's run
      } else {
        drawRun(runStart, pos, runClass);
        runStart = pos;
        runClass = tokenClass;
        runBlank = true;
      }
    }
    runBlank = runBlank && isBlank(pos, end);
    pos = end;
  }
  if (pos > runStart) drawRun(runStart, pos, runClass);
  // The rest of the row in the background colour (the selection's past the line's end).
  RECT rest{x + display * m_charWidth, y, width, y + m_lineHeight};
  if (rest.left < rest.right) {
    // The area past the text stands for the line break, so it is highlighted on each selected line
    // except the one where the selection ends.
    const bool selected = line >= selFrom.line && line < selTo.line;
    if (selected || lineColours)
      FillWith(dc, rest, selected ? GetSysColor(COLOR_HIGHLIGHT) : lineBack);
    else
      FillBackground(dc, rest);
  }
}

// Paints in layers: text rows, then the margin over them, then the caret. The order matters
// because scrolled text may run into the margin.
void CSourceViewMfc::OnDraw(CDC* pDC) {
  CSourceDocMfc* doc = GetSourceDoc();
  HDC dc = pDC->GetSafeHdc();
  RECT client{};
  GetClientRect(&client);
  const int32_t margin = GetMarginWidth();
  const bool marginAtLeft = (Options() & kSourceOptMarginAtLeft) != 0;
  // The text's horizontal origin: the margin scrolls with the text unless kept at the left edge.
  const int32_t scroll = m_leftColumn * m_charWidth;
  const int32_t lineLeft = marginAtLeft ? 0 : -scroll;
  const int32_t textX = margin - scroll;
  const int32_t count = doc != nullptr ? doc->GetLineCount() : 0;
  HGDIOBJ oldFont = SelectObject(dc, g_fonts[0]);
  m_paint.font = g_fonts[0];
  // Nothing is known yet about the context's colours, so the first UseLook must set both.
  m_paint.coloured = false;
  int32_t rows = 0;
  // A row that is only partly visible is painted too: a client height of 100 with rows of 16 gives
  // 7 rows.
  for (; rows * m_lineHeight < client.bottom; ++rows) {
    const int32_t line = m_topLine + rows;
    const int32_t y = rows * m_lineHeight;
    if (line < count)
      DrawLine(dc, line, textX, y, client.right);
    else
      FillBackground(dc, RECT{0, y, client.right, y + m_lineHeight});
  }
  // The margin after the text, over what the text reached of it: its
  // background in one piece, then each line's markers.
  if (margin > 0 && rows > 0) {
    DrawMarginBackground(dc, RECT{lineLeft, 0, lineLeft + margin, rows * m_lineHeight});
    for (int32_t row = 0; row < rows && m_topLine + row < count; ++row)
      DrawMarginMarker(dc, m_topLine + row, lineLeft, row * m_lineHeight);
  }
  // The caret: a bar before its character, or the whole cell's underline in overwrite mode.
  if (m_focus && doc != nullptr && m_caret.line >= m_topLine) {
    const int32_t x = textX + DisplayColumn(m_caret.line, m_caret.col) * m_charWidth;
    const int32_t y = (m_caret.line - m_topLine) * m_lineHeight;
    const RECT bar = Overwrite() ? RECT{x, y + m_lineHeight - 2, x + m_charWidth, y + m_lineHeight}
                                 : RECT{x, y, x + 2, y + m_lineHeight};
    HBRUSH brush = CreateSolidBrush(ForeColour(0));
    // When the margin is kept at the left, a caret scrolled beneath it is not drawn over it. A
    // scrolling margin moves along with the text, so no test is needed.
    if (bar.left >= margin || marginAtLeft == false) FillRect(dc, &bar, brush);
    DeleteObject(brush);
  }
  if (m_paint.brush != 0) DeleteObject(m_paint.brush);
  // Zeroed so that the next paint creates its own brush and does not use a deleted handle.
  m_paint.brush = 0;
  SelectObject(dc, oldFont);
}

// Creates the grid and then a view in each pane. The frame must come first, as it is the parent of
// the views. A FALSE from any step ends the work at once, and panes created before it are not
// removed here.
BOOL CSourceSplitterWnd::CreatePanes(CWnd* pParent, int32_t rows, int32_t cols, CRuntimeClass* pViewClass,
                                     CCreateContext* pContext) {
  if (rows < 1 || rows > kMaxRows || cols < 1 || cols > kMaxCols) return FALSE;
  if (!CreateStatic(pParent, rows, cols, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL)) return FALSE;
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t col = 0; col < cols; ++col)
      if (!CreateView(row, col, pViewClass, CSize(1, 1), pContext)) return FALSE;
  return TRUE;
}
