// The source view, the main frame's right-hand pane: the loaded text of the
// script the document shows, one line a row in a fixed-pitch font, with a
// grey margin whose bitmaps mark breakpoints and the line the engine
// stopped on. A click selects a line, and the Debug menu's breakpoint
// commands act on it. The view scrolls by whole lines with its own vertical
// scroll bar and follows the engine to the stop line. The scroll position
// and the selection are the script text's own (topLine, selectedLine), so
// each script keeps its place.
#pragma once

#include "generic/Types.h"
#include "platform/mfc/View.h"
#include "platform/win/Gdi.h"

class CRarirDoc;
struct ScriptText;

// The margin's bitmaps (20 x 16).
constexpr INT32 kDisabledBitmap = 133;      // hollow circle
constexpr INT32 kEnabledBitmap = 134;       // red disc
constexpr INT32 kStopEnabledBitmap = 135;   // red disc with the yellow arrow
constexpr INT32 kStopDisabledBitmap = 136;  // hollow circle with the yellow arrow
constexpr INT32 kStopBitmap = 137;          // yellow arrow
constexpr INT32 kMarginWidth = 20;          // the margin's pixels, where each line's text starts
constexpr INT32 kMarkerHeight = 16;         // the bitmaps' height
constexpr COLORREF kSelectionColour = RGB(255, 255, 0);
constexpr const CHAR* kSourceFontFace = "Courier New";
constexpr INT32 kSourceFontHeight = 16;

// The breakpoint commands of the Debug menu and the Breakpoints dialog's.
constexpr UINT32 kCommandSetBreakpoint = 32774;
constexpr UINT32 kCommandRemoveBreakpoint = 32775;
constexpr UINT32 kCommandEnableBreakpoint = 32776;
constexpr UINT32 kCommandDisableBreakpoint = 32777;
constexpr UINT32 kCommandBreakpoints = 32859;

class CRarirSrc : public CView {
  DECLARE_DYNCREATE(CRarirSrc)
 public:
  // Loads the five bitmaps and makes the selection brush and the font.
  CRarirSrc();
  // Frees the bitmaps, the brush, the font and the memory context.
  ~CRarirSrc() override;
  CRarirDoc* GetDocument() const;

  // The font's metrics (lineHeight, charWidth) and the memory context, then
  // the base operation, which updates the view.
  void OnInitialUpdate() override;
  // Follows the document: its shown script, and with the stop hint its
  // stop line; see the source file.
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnDraw(CDC* pDC) override;

  // The 1-based selected line when a text is shown and the selection lies
  // in it, else 0 (the status bar's line pane).
  INT32 CurrentLine() const;
  // Selects the 1-based line n and scrolls it into view; nothing for 0 or a
  // line past the text.
  void ScrollToLine(INT32 n);
  // Whether a breakpoint command is enabled now (Breakpoints... always is).
  BOOL IsCommandEnabled(UINT32 command) const;

  INT32 LineHeight() const { return lineHeight; }
  INT32 CharWidth() const { return charWidth; }
  INT32 VisibleLines() const { return visibleLines; }
  INT32 ViewScript() const { return viewScript; }
  const ScriptText* Text() const { return text; }

  // The commands, public for the main frame's accelerators and the tests.
  afx_msg void OnSetBreakpoint();
  afx_msg void OnRemoveBreakpoint();
  afx_msg void OnEnableBreakpoint();
  afx_msg void OnDisableBreakpoint();
  // Alt+F9: the Breakpoints dialog, once it exists, runs here modally.
  afx_msg void OnBreakpoints();

 protected:
  afx_msg void OnSize(UINT nType, int32_t cx, int32_t cy);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnUpdateBreakpointCommand(CCmdUI* pCmdUI);
  afx_msg void OnUpdateBreakpoints(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()

 private:
  // The marker of the selected line, or 0 when no line is selected.
  CHAR SelectedMarker() const;
  // Sets the scroll bar's range 0 to lineCount - 1, its page and position,
  // and shows it.
  void ShowScrollBarFor();
  void HideScrollBar();
  // Set and Enable (enable true: the existing entry's state becomes 1).
  void ArmSelected(bool enable);
  // Remove and Disable (disable true: the entry's state becomes 0).
  void DisarmSelected(bool disable);

  // Fields in the order the view keeps them.
  HBITMAP disabledBitmap = 0;
  HBITMAP enabledBitmap = 0;
  HBITMAP stopBitmap = 0;
  HBITMAP stopDisabledBitmap = 0;
  HBITMAP stopEnabledBitmap = 0;
  HDC memoryDC = 0;
  HBRUSH selectionBrush = 0;
  INT32 charWidth = 1;
  INT32 lineHeight = 16;
  INT32 viewScript = -1;
  INT32 visibleLines = 0;
  ScriptText* text = nullptr;
  HFONT font = 0;
  HGDIOBJ memoryDefaultBitmap = 0;  // the memory context's own bitmap, put back before it goes
};
