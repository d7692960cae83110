// The source-editor component's view: a document's lines in a fixed-pitch
// screen font, coloured by the document's language, with a caret, a
// selection, overwrite mode (Insert), the clipboard, Undo and Redo of the
// document's actions, tabs and a selection margin, Find and Replace
// (FindDialog.h), bookmarks (Bookmarks.h) and printing (PrintSource.cpp),
// over the window background a program chooses. The keys follow the
// window system's edit control. A program's view derives from it and adds
// to its hooks: where the caret went, activation, and the margin's
// background and markers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/component/SourceDocMfc.h"
#include "platform/mfc/Splitter.h"
#include "platform/mfc/View.h"
#include "platform/win/Gdi.h"

// Commands the view answers besides the class library's edit commands.
constexpr UINT kSourceCmdSelectAll = 57642;
constexpr UINT kSourceCmdRedo = 57644;

// Option bits of the component (one word for every view of the process).
constexpr uint32_t kSourceOptMargin = 1;         // the selection margin is shown
constexpr uint32_t kSourceOptSpacesForTabs = 2;  // Tab types spaces
constexpr uint32_t kSourceOptAutoIndent = 4;     // a new line takes the indent of the one above
constexpr uint32_t kSourceOptPrintLineNumbers = 8;
constexpr uint32_t kSourceOptMarginAtLeft = 32;  // the margin stays at the window's left edge

// The margin's mark of a bookmarked line (teal).
constexpr COLORREF kBookmarkColour = 0x808000;

// A colour value with the top bit set names a system colour by its low byte.
constexpr COLORREF kSourceSystemColour = 0x80000000u;
// The colour a value shows: a system colour looked up, any other as it is.
inline COLORREF ResolveSourceColour(COLORREF colour) {
  return (colour & kSourceSystemColour) != 0 ? GetSysColor(static_cast<int32_t>(colour & 0xFF)) : colour;
}
// The face of the screen and print fonts.
constexpr const char* kSourceMonoFace = "Courier New";
// The normal, bold and italic source fonts of a point size at a device's
// vertical resolution (points to pixels, rounded: 10 points at 96 dpi are
// 13 pixels), for the screen and for the printer alike.
inline void CreateSourceFonts(HFONT (&fonts)[3], int32_t pointSize, int32_t logPixelsY) {
  const int32_t height = -((pointSize * logPixelsY + 36) / 72);
  for (int32_t i = 0; i < 3; ++i)
    fonts[i] = CreateFontA(height, 0, 0, 0, i == 1 ? FW_BOLD : FW_NORMAL, i == 2 ? 1 : 0, 0, 0, ANSI_CHARSET,
                           OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, kSourceMonoFace);
}

// Font styles of a colour entry.
enum SourceFontStyle : int32_t { kStyleDefault = 0, kStyleNormal = 1, kStyleBold = 2, kStyleItalic = 3 };

// One token class's look; an unset value falls back to entry 0.
struct CSourceColour {
  struct Look {
    bool foreSet = false;
    COLORREF fore = 0;
    bool backSet = false;
    COLORREF back = 0;
    bool styleSet = false;
    int32_t style = kStyleDefault;
  };
  Look screen;
  Look print;
};

class CSourceViewMfc : public CView {
  DECLARE_DYNCREATE(CSourceViewMfc)
 public:
  CSourceViewMfc();
  ~CSourceViewMfc() override;

  CSourceDocMfc* GetSourceDoc() const;

  // The process-wide option word, colour table and overwrite mode.
  static uint32_t& Options();
  static std::vector<CSourceColour>& ColourTable();  // the default entries 0 to 10 at first
  static void ResetColourTable();
  static BOOL& Overwrite();
  static int32_t& TabWidth();
  // The screen fonts (normal, bold, italic) at the point size for the
  // logical resolution; italic is the font table's mono face sheared.
  static void CreateScreenFonts(int32_t pointSize, int32_t logPixelsY);
  static void DeleteScreenFonts();
  // The print fonts (normal, bold, italic) at the point size for a
  // printer's resolution; a print job without them makes its own at 10 points.
  static void CreatePrintFonts(int32_t pointSize, int32_t logPixelsY);
  static void DeletePrintFonts();
  static bool HasPrintFonts();
  // A colour entry's screen foreground, background and style, entry 0 and
  // the system colours resolved.
  static COLORREF ForeColour(int32_t tokenClass);
  static COLORREF BackColour(int32_t tokenClass);
  static int32_t FontStyle(int32_t tokenClass);

  // The caret and selection (the selection runs from the anchor to the caret).
  CSourcePos GetCaret() const { return m_caret; }
  CSourcePos GetAnchor() const { return m_anchor; }
  BOOL HasSelection() const { return !(m_caret == m_anchor); }
  // Places the caret (and the anchor unless extending), scrolled into view.
  void SetCaret(CSourcePos pos, BOOL bExtend = FALSE);
  void SetSelection(CSourcePos anchor, CSourcePos caret);
  std::string GetSelectedText();
  // The column shown on screen for a place: tabs reach the next multiple of the tab width.
  int32_t DisplayColumn(int32_t line, int32_t col);
  // The place of a word left or right of one (word breaks: runs of
  // identifier characters, of other visible characters, and of space).
  CSourcePos WordLeft(CSourcePos pos);
  CSourcePos WordRight(CSourcePos pos);
  // Edits as one undoable action each: the selection (or nothing) replaced by text.
  BOOL ReplaceSelection(const std::string& text, bool typed = false);
  BOOL DeleteRange(CSourcePos from, CSourcePos to);

  int32_t m_marginChars = 2;       // the selection margin's width in characters
  int32_t GetMarginWidth() const;  // pixels; 0 when the margin is off
  int32_t GetLineHeight() const { return m_lineHeight; }
  int32_t GetCharWidth() const { return m_charWidth; }
  int32_t GetTopLine() const { return m_topLine; }
  void ScrollToCaret();
  // The vertical bar (a view made with WS_VSCROLL): the lines, a page the rows shown.
  void UpdateScrollBar();

  void OnDraw(CDC* pDC) override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
  // Printing: as many lines a page as the print font's height fits inside
  // half-inch margins, in the colour table's print colours, numbered with
  // the print-line-numbers option.
  void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
  void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  int32_t GetPrintLinesPerPage() const { return m_printLines; }
  int32_t GetPrintLineHeight() const { return m_printLineHeight; }
  int32_t GetPrintMargin() const { return m_printMargin; }

  // Hooks.
  // After every caret placement.
  virtual void OnCaretPlaced() {}
  // The margin's background (rect in client pixels: the margin beside
  // every row shown, drawn after their text).
  virtual void DrawMarginBackground(HDC dc, const RECT& rect);
  // The margin's markers of a line; lineLeft is the line's horizontal
  // origin (0 with the margin at the left edge), lineTop its top.
  // The component's own marks a bookmarked line.
  virtual void DrawMarginMarker(HDC dc, int32_t line, int32_t lineLeft, int32_t lineTop);
  // Colours that replace the token colours of a whole line (its unselected
  // text and the rest of its row); FALSE keeps the token colours.
  virtual BOOL GetLineColours(int32_t /*line*/, COLORREF* /*fore*/, COLORREF* /*back*/) { return FALSE; }
  // The brush of the window's background: what no text covers (the rows
  // past the last line and each line's row past its end). 0: the default
  // text's background colour.
  virtual HBRUSH GetBackgroundBrush() { return 0; }

  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
  afx_msg void OnEditUndo();
  afx_msg void OnEditRedo();
  afx_msg void OnEditCut();
  afx_msg void OnEditCopy();
  afx_msg void OnEditPaste();
  afx_msg void OnEditSelectAll();
  afx_msg void OnEditFind();
  afx_msg void OnEditFindNext();
  afx_msg void OnEditReplace();
  afx_msg void OnToggleBookmark();
  afx_msg void OnNextBookmark();
  afx_msg void OnPrevBookmark();
  afx_msg void OnClearBookmarks();

 protected:
  // Draws one line at y (the text's origin x).
  void DrawLine(HDC dc, int32_t line, int32_t x, int32_t y, int32_t width);
  // The font of a style and the colours selected for the next run, each
  // only when it differs from what the paint selected last.
  void UseLook(HDC dc, int32_t style, COLORREF fore, COLORREF back);
  // A rectangle filled with a colour, with the paint's brush of that colour.
  void FillWith(HDC dc, const RECT& rect, COLORREF colour);
  // A rectangle of the window's background.
  void FillBackground(HDC dc, const RECT& rect);
  // Whether the screen fonts' cells have one size (their blanks draw alike).
  static bool FontsShareCells();
  CSourcePos PointToPos(CPoint point);
  int32_t VisibleLines() const;
  void MeasureFont();
  void CopyToClipboard(const std::string& text);

  CSourcePos m_caret;
  CSourcePos m_anchor;
  int32_t m_topLine = 0;
  int32_t m_leftColumn = 0;  // display columns scrolled off the left
  int32_t m_lineHeight = 16;
  int32_t m_charWidth = 8;
  bool m_focus = false;
  bool m_dragging = false;
  // What the paint under way has put in its device context, and its buffers.
  struct PaintState {
    HFONT font = 0;
    bool coloured = false;
    COLORREF fore = 0;
    COLORREF back = 0;
    HBRUSH brush = 0;
    COLORREF brushColour = 0;
    std::string shown;           // a run's characters as drawn, tabs made spaces
    std::vector<int32_t> boxes;  // the columns of its zero bytes
  };
  PaintState m_paint;
  // The print job under way: lines a page, the print font's cell, the margin.
  int32_t m_printLines = 1;
  int32_t m_printLineHeight = 1;
  int32_t m_printCharWidth = 1;
  int32_t m_printMargin = 0;
  bool m_ownPrintFonts = false;

  DECLARE_MESSAGE_MAP()
};

// The frame's client of source views: at most two rows and two columns of
// panes of one view class.
class CSourceSplitterWnd : public CSplitterWnd {
  DECLARE_DYNAMIC(CSourceSplitterWnd)
 public:
  static constexpr int32_t kMaxRows = 2;
  static constexpr int32_t kMaxCols = 2;
  // Makes rows x cols panes (each 1 or 2) of the view class on the context's document.
  BOOL CreatePanes(CWnd* pParent, int32_t rows, int32_t cols, CRuntimeClass* pViewClass,
                   CCreateContext* pContext);
};
