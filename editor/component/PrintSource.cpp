// The component's printing: a document's lines on pages in the print fonts
// and the colour table's print colours, inside half-inch margins, each
// line numbered when the option asks for it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "editor/component/SourceViewMfc.h"
#include "platform/mfc/PrintInfo.h"

namespace {

// The print fonts: normal, bold, italic.
HFONT g_printFonts[3] = {0, 0, 0};

// A token class's print look, unset values taken from entry 0.
COLORREF PrintFore(int32_t tokenClass) {
  // A class outside the table is treated like one with no colour set. Entry 0 is read without a
  // size check, so the table must hold at least one entry.
  const auto& table = CSourceViewMfc::ColourTable();
  if (tokenClass >= 0 && tokenClass < static_cast<int32_t>(table.size()) && table[tokenClass].print.foreSet)
    return ResolveSourceColour(table[tokenClass].print.fore);
  return table[0].print.foreSet ? ResolveSourceColour(table[0].print.fore) : 0x000000;
}

COLORREF PrintBack(int32_t tokenClass) {
  const auto& table = CSourceViewMfc::ColourTable();
  if (tokenClass >= 0 && tokenClass < static_cast<int32_t>(table.size()) && table[tokenClass].print.backSet)
    return ResolveSourceColour(table[tokenClass].print.back);
  return table[0].print.backSet ? ResolveSourceColour(table[0].print.back) : 0xFFFFFF;
}

HFONT PrintFont(int32_t tokenClass) {
  const auto& table = CSourceViewMfc::ColourTable();
  int32_t style = kStyleDefault;
  if (tokenClass >= 0 && tokenClass < static_cast<int32_t>(table.size()) && table[tokenClass].print.styleSet)
    style = table[tokenClass].print.style;
  // A class that is set to the default style follows entry 0 just as an unset one does. Whatever
  // is neither bold nor italic in the end gets the normal font.
  if (style == kStyleDefault && table[0].print.styleSet) style = table[0].print.style;
  return g_printFonts[style == kStyleBold ? 1 : style == kStyleItalic ? 2 : 0];
}

int32_t Digits(int32_t n) {
  int32_t digits = 1;
  // One digit for each division by ten until a single digit is left: 120, 12, 1 gives 3. Zero also
  // counts as one digit.
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace

void CSourceViewMfc::CreatePrintFonts(int32_t pointSize, int32_t logPixelsY) {
  // The old fonts go first, since CreateSourceFonts is handed the same array and their handles
  // would be lost.
  DeletePrintFonts();
  CreateSourceFonts(g_printFonts, pointSize, logPixelsY);
}

void CSourceViewMfc::DeletePrintFonts() {
  for (HFONT& font : g_printFonts) {
    if (font != 0) DeleteObject(font);
    font = 0;
  }
}

bool CSourceViewMfc::HasPrintFonts() { return g_printFonts[0] != 0; }

void CSourceViewMfc::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
  HDC dc = pDC->GetSafeHdc();
  const int32_t dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  // Without fonts of the program's, the component's own at 10 points.
  m_ownPrintFonts = !HasPrintFonts();
  if (m_ownPrintFonts) CreatePrintFonts(10, dpi);
  // GetTextMetricsA measures the font selected in the device context, so the normal print font is
  // selected for the measuring and the previous one put back.
  HGDIOBJ old = SelectObject(dc, g_printFonts[0]);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  m_printLineHeight = std::max(1, metrics.tmHeight);
  m_printCharWidth = std::max(1, metrics.tmAveCharWidth);
  m_printMargin = dpi / 2;
  const int32_t height = GetDeviceCaps(dc, VERTRES) - 2 * m_printMargin;
  m_printLines = std::max(1, height / m_printLineHeight);
  const int32_t lines = GetSourceDoc() != nullptr ? std::max(1, GetSourceDoc()->GetLineCount()) : 1;
  // Rounds up to whole pages. At 600 dpi with 6600 printable rows the margin is 300 and 6000 rows
  // remain; a line height of 100 gives 60 lines a page, so 150 lines need (150 + 59) / 60 = 3
  // pages.
  pInfo->SetMaxPage(static_cast<UINT>((lines + m_printLines - 1) / m_printLines));
}

void CSourceViewMfc::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
  CSourceDocMfc* doc = GetSourceDoc();
  if (doc == nullptr) return;
  HDC dc = pDC->GetSafeHdc();
  const int32_t count = doc->GetLineCount();
  // Pages count from 1: with 60 lines a page, page 2 starts at index 60. A page past the text has
  // first beyond last and prints nothing.
  const int32_t first = static_cast<int32_t>(pInfo->m_nCurPage - 1) * m_printLines;
  const int32_t last = std::min(count, first + m_printLines);
  const bool numbered = (Options() & kSourceOptPrintLineNumbers) != 0;
  const int32_t digits = Digits(count);
  const int32_t tab = std::max(1, TabWidth());
  const int32_t right = pInfo->m_rectDraw.right - m_printMargin;
  HGDIOBJ oldFont = SelectObject(dc, g_printFonts[0]);
  // With an opaque background TextOutA also fills the cells behind the characters, which is how
  // the print background colours reach the paper.
  SetBkMode(dc, OPAQUE);
  for (int32_t line = first; line < last; ++line) {
    const int32_t y = m_printMargin + (line - first) * m_printLineHeight;
    int32_t x = m_printMargin;
    if (numbered) {
      // The number right-aligned in the width of the last one, then a blank.
      char number[16];
      std::snprintf(number, sizeof number, "%*d ", digits, line + 1);
      SelectObject(dc, g_printFonts[0]);
      SetTextColor(dc, PrintFore(0));
      SetBkColor(dc, PrintBack(0));
      TextOutA(dc, x, y, number, digits + 1);
      x += (digits + 1) * m_printCharWidth;
    }
    const char* text = doc->GetLineText(line);
    const int32_t length = doc->GetLineLength(line);
    CSourceLanguage* language = doc->GetLanguage();
    // Each line is tokenized from the state stored for the line above, so a token class that spans
    // lines carries over, even at the top of a page.
    uint16_t state = line > 0 && language != nullptr ? doc->GetLineState(line - 1) : 0;
    int32_t column = 0;
    for (int32_t pos = 0; pos < length;) {
      int32_t end = length;
      int32_t tokenClass = 0;
      if (language != nullptr) {
        tokenClass = language->GetToken(text, length, pos, state, end);
        // A token that does not advance would keep the loop at pos forever, so the rest of the
        // line is taken as one run.
        if (tokenClass == kTokenEnd || end <= pos) end = length;
      }
      end = std::min(end, length);
      std::string shown;
      for (int32_t k = pos; k < end; ++k) {
        if (text[k] == '\t') {
          // The next multiple of the tab width: at column 5 with a width of 4 the next stop is 8,
          // so three blanks are added.
          const int32_t next = (column / tab + 1) * tab;
          shown.append(static_cast<size_t>(next - column), ' ');
          column = next;
        } else {
          shown += text[k] == '\0' ? ' ' : text[k];
          ++column;
        }
      }
      // Every character in shown takes one column, so subtracting its size from the column reached
      // gives the column where the run began.
      const int32_t startX = x + (column - static_cast<int32_t>(shown.size())) * m_printCharWidth;
      // The text stops at the right margin.
      const int32_t room = (right - startX) / m_printCharWidth;
      if (room > 0) {
        SelectObject(dc, PrintFont(tokenClass));
        SetTextColor(dc, PrintFore(tokenClass));
        SetBkColor(dc, PrintBack(tokenClass));
        TextOutA(dc, startX, y, shown.data(), std::min(room, static_cast<int32_t>(shown.size())));
      }
      pos = end;
    }
  }
  // A font must not be deleted while it is selected in a device context, so the print fonts are
  // taken out before OnEndPrinting may delete them.
  SelectObject(dc, oldFont);
}

void CSourceViewMfc::OnEndPrinting(CDC*, CPrintInfo*) {
  if (m_ownPrintFonts) DeletePrintFonts();
  m_ownPrintFonts = false;
}
