// The class library's static splitter (CSplitterWnd): a child window split
// into rows and columns of panes fixed at creation, each pane a view made
// by its run-time class. Columns (and rows) take their ideal sizes from
// the left (top); the last one takes what is left. Between two columns
// stands a bar 6 pixels wide (between two rows one 6 pixels high), drawn in
// COLOR_BTNFACE; a left press on it and a drag move it, the point pressed
// staying under the pointer: the column before it gets the new width (never below its least width, nor past
// the room the later columns need for their bars), and the panes follow at once. Pane (row, column) is the
// child of id AFX_IDW_PANE_FIRST + 16 x row + column.
#pragma once

#include <vector>

#include "platform/mfc/FrameWnd.h"

class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)
 public:
  static constexpr int32_t kMaxPanes = 16;  // rows, and columns
  static constexpr int32_t kBarSize = 6;

  CSplitterWnd() = default;
  // Makes the splitter with nRows x nCols panes (1 to 16 each); its panes
  // are made with CreateView. FALSE for another count or when the window
  // cannot be made.
  BOOL CreateStatic(CWnd* pParentWnd, int32_t nRows, int32_t nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                    UINT nID = AFX_IDW_PANE_FIRST);
  // Makes pane (row, col) a view of the class, joined to the context's
  // document; its column's ideal width is sizeInit.cx and its row's ideal
  // height sizeInit.cy. FALSE when the pane is outside the splitter, made
  // already, or the view cannot be made.
  virtual BOOL CreateView(int32_t row, int32_t col, CRuntimeClass* pViewClass, CSize sizeInit,
                          CCreateContext* pContext);
  CWnd* GetPane(int32_t row, int32_t col) const;
  int32_t IdFromRowCol(int32_t row, int32_t col) const;
  int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
  int32_t GetColumnCount() const { return static_cast<int32_t>(m_cols.size()); }
  // The current and least sizes of a column (row); Set* changes the ideal
  // and least ones (RecalcLayout shows them).
  void GetColumnInfo(int32_t col, int32_t& cxCur, int32_t& cxMin) const;
  void SetColumnInfo(int32_t col, int32_t cxIdeal, int32_t cxMin);
  void GetRowInfo(int32_t row, int32_t& cyCur, int32_t& cyMin) const;
  void SetRowInfo(int32_t row, int32_t cyIdeal, int32_t cyMin);
  // The frame's active view when it is one of the panes, else null.
  CWnd* GetActivePane(int32_t* pRow = nullptr, int32_t* pCol = nullptr);
  // Makes the next pane (the previous one with bPrev) after the active one
  // the frame's active view and gives it the focus, round the panes in
  // row order; the first pane when none is active (ID_NEXT_PANE,
  // ID_PREV_PANE).
  void ActivateNext(BOOL bPrev = FALSE);
  // Places the panes in the client area.
  virtual void RecalcLayout();

  afx_msg void OnSize(UINT nType, int32_t cx, int32_t cy);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

 protected:
  struct Track {
    int32_t ideal = 0;
    int32_t min = 0;
    int32_t current = 0;
  };
  // Lays one axis out over `room` pixels.
  static void LayOut(std::vector<Track>& tracks, int32_t room);
  std::vector<Track> m_rows, m_cols;
  int32_t m_dragCol = -1, m_dragRow = -1;  // the column (row) before the bar being dragged
  CPoint m_grab;                           // where in the bar the press took it

  DECLARE_MESSAGE_MAP()
};
