// KemraEdit's view of a script document: the component's view with the
// editor's keys, the caret's line and column in the main frame's status
// bar, a three-character selection margin in the scroll-bar colour, and the
// mark of the line the last error navigation went to (a red diamond in the
// margin, or the whole line white on red when the margin is off).
#pragma once

#include <cstdint>

#include "editor/SrceditDoc.h"
#include "editor/component/SourceViewMfc.h"

// What the main frame offers the views: "Ln %d, Col %d" in its status bar
// (one-based), cleared when show is FALSE. The program's main frame
// implements it; a view finds it as the thread's main window.
class ISrceditLineColumn {
 public:
  virtual void SetLineColumn(int32_t column, int32_t line, BOOL show) = 0;

 protected:
  ~ISrceditLineColumn() = default;
};

class CSrceditView : public CSourceViewMfc {
  DECLARE_DYNCREATE(CSrceditView)
 public:
  CSrceditView();
  ~CSrceditView() override;

  CSrceditDoc* GetDocument() const;

  // Goes to the line whose saved line number is lineNumber - 1 (a compiler
  // message's one-based number; 0 stays 0): marks it as the error line,
  // clears the selection and puts the caret at its start. FALSE, and
  // nothing moves, when no line has that number.
  BOOL GoToSavedLine(int32_t lineNumber);
  int32_t GetErrorLine() const { return m_errorLine; }
  int32_t GetPrintPointSize() const { return m_printPointSize; }

  // Tells the main frame the caret's line and display column.
  void UpdateLineColumn();

  void OnCaretPlaced() override;
  void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
  void DrawMarginBackground(HDC dc, const RECT& rect) override;
  void DrawMarginMarker(HDC dc, int32_t line, int32_t lineLeft, int32_t lineTop) override;
  BOOL GetLineColours(int32_t line, COLORREF* fore, COLORREF* back) override;
  // The one window background of every source view (the Colors dialog's).
  HBRUSH GetBackgroundBrush() override;
  // The component's print fonts at the print point size for the printer's
  // resolution while a job prints.
  void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

 private:
  HBRUSH m_errorBrush;                       // solid red
  int32_t m_printPointSize = 10;             // the print fonts' size
  int32_t m_errorLine = -1;                  // the line the last error navigation marked, -1 for none
  [[maybe_unused]] int32_t m_reserved = -1;  // set to -1 and not used otherwise

  DECLARE_MESSAGE_MAP()
};
