// The static splitter: panes made as views, laid out by ideal sizes, and
// the bars dragged between them.
#include "platform/mfc/Splitter.h"

#include <algorithm>

#include "platform/mfc/View.h"

// Lays child windows out in a fixed grid and lets the user drag the bars between them. Two lists
// of tracks, one per axis, are the shared state: CreateView, the Set calls and a drag write the
// ideal sizes, RecalcLayout turns them into current ones, and painting, hit testing and the drag
// read those. A changed ideal size therefore shows after the next RecalcLayout, which CreateView,
// OnSize and OnMouseMove run themselves. CreateStatic comes first, since it makes the window and
// the tracks the rest works on.
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int32_t nRows, int32_t nCols, DWORD dwStyle, UINT nID) {
  // A splitter that already has its window is refused too, as the tracks would be reset under the
  // panes placed by them.
  if (!pParentWnd || nRows < 1 || nCols < 1 || nRows > kMaxPanes || nCols > kMaxPanes || m_hWnd) return FALSE;
  m_rows.assign(static_cast<size_t>(nRows), Track{});
  m_cols.assign(static_cast<size_t>(nCols), Track{});
  return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, CRect(0, 0, 0, 0), pParentWnd, nID);
}

int32_t CSplitterWnd::IdFromRowCol(int32_t row, int32_t col) const {
  // Ids step by 16 per row, so row 1, column 2 is AFX_IDW_PANE_FIRST + 18. With columns limited to
  // 0 to 15, no two panes share an id.
  return static_cast<int32_t>(AFX_IDW_PANE_FIRST) + row * kMaxPanes + col;
}

CWnd* CSplitterWnd::GetPane(int32_t row, int32_t col) const {
  if (!m_hWnd || row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount()) return nullptr;
  return GetDlgItem(IdFromRowCol(row, col));
}

BOOL CSplitterWnd::CreateView(int32_t row, int32_t col, CRuntimeClass* pViewClass, CSize sizeInit,
                              CCreateContext* pContext) {
  if (!m_hWnd || row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount() || GetPane(row, col) ||
      !pViewClass || !pViewClass->IsDerivedFrom(RUNTIME_CLASS(CWnd)))
    return FALSE;
  // The sizes belong to the whole column and row, so the pane made last in a column or row decides
  // its ideal size.
  m_cols[static_cast<size_t>(col)].ideal = std::max(0, sizeInit.cx);
  m_rows[static_cast<size_t>(row)].ideal = std::max(0, sizeInit.cy);
  auto* view = static_cast<CWnd*>(pViewClass->CreateObject());
  if (!view) return FALSE;
  // A view that cannot be made has deleted itself.
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                    static_cast<UINT>(IdFromRowCol(row, col)), pContext))
    return FALSE;
  RecalcLayout();
  return TRUE;
}

void CSplitterWnd::GetColumnInfo(int32_t col, int32_t& cxCur, int32_t& cxMin) const {
  cxCur = cxMin = 0;
  if (col < 0 || col >= GetColumnCount()) return;
  cxCur = m_cols[static_cast<size_t>(col)].current;
  cxMin = m_cols[static_cast<size_t>(col)].min;
}

void CSplitterWnd::SetColumnInfo(int32_t col, int32_t cxIdeal, int32_t cxMin) {
  if (col < 0 || col >= GetColumnCount()) return;
  m_cols[static_cast<size_t>(col)].ideal = std::max(0, cxIdeal);
  m_cols[static_cast<size_t>(col)].min = std::max(0, cxMin);
}

void CSplitterWnd::GetRowInfo(int32_t row, int32_t& cyCur, int32_t& cyMin) const {
  cyCur = cyMin = 0;
  if (row < 0 || row >= GetRowCount()) return;
  cyCur = m_rows[static_cast<size_t>(row)].current;
  cyMin = m_rows[static_cast<size_t>(row)].min;
}

void CSplitterWnd::SetRowInfo(int32_t row, int32_t cyIdeal, int32_t cyMin) {
  if (row < 0 || row >= GetRowCount()) return;
  m_rows[static_cast<size_t>(row)].ideal = std::max(0, cyIdeal);
  m_rows[static_cast<size_t>(row)].min = std::max(0, cyMin);
}

// Finds the view by comparing the frame's active view with the panes; pRow and pCol are left
// untouched when none matches.
CWnd* CSplitterWnd::GetActivePane(int32_t* pRow, int32_t* pCol) {
  CFrameWnd* frame = GetParentFrame();
  CWnd* view = frame ? static_cast<CWnd*>(frame->GetActiveView()) : nullptr;
  for (int32_t r = 0; view && r < GetRowCount(); ++r)
    for (int32_t c = 0; c < GetColumnCount(); ++c)
      if (GetPane(r, c) == view) {
        if (pRow) *pRow = r;
        if (pCol) *pCol = c;
        return view;
      }
  return nullptr;
}

void CSplitterWnd::ActivateNext(BOOL bPrev) {
  const int32_t count = GetRowCount() * GetColumnCount();
  if (count == 0) return;
  int32_t row = -1, col = -1;
  // Without an active pane the start lies one step before the wanted one: forward from count - 1
  // wraps to 0, backward from 0 wraps to the last pane. In a 2 x 2 splitter with (0, 1) active, at
  // is 1 and a forward step gives 2, which is row 1, column 0.
  int32_t at = GetActivePane(&row, &col) ? row * GetColumnCount() + col : (bPrev ? 0 : count - 1);
  for (int32_t step = 0; step < count; ++step) {
    // Adding count - 1 steps back by one without a negative remainder.
    at = (at + (bPrev ? count - 1 : 1)) % count;
    CWnd* pane = GetPane(at / GetColumnCount(), at % GetColumnCount());
    // Panes not made yet and panes that are no views are passed over; after count steps the search
    // is back at its start and gives up.
    if (!pane || !pane->IsKindOf(RUNTIME_CLASS(CView))) continue;
    if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(static_cast<CView*>(pane));
    pane->SetFocus();
    return;
  }
}

void CSplitterWnd::LayOut(std::vector<Track>& tracks, int32_t room) {
  // Each track but the last its ideal size while the room lasts, then a
  // bar; the last one the rest.
  int32_t left = std::max(0, room);
  // With a room of 300, ideal sizes 100 and 80 and a third track, the first gets 100, leaving 194
  // after its bar, the second 80, leaving 108 for the last. Once the room is used up, the tracks
  // that follow get 0. The least sizes play no part here; they bound a drag.
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (i + 1 == tracks.size()) {
      tracks[i].current = left;
      break;
    }
    tracks[i].current = std::min(tracks[i].ideal, left);
    left = std::max(0, left - tracks[i].current - kBarSize);
  }
}

void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(client);
  LayOut(m_cols, client.Width());
  LayOut(m_rows, client.Height());
  int32_t y = 0;
  for (int32_t r = 0; r < GetRowCount(); ++r) {
    const int32_t h = m_rows[static_cast<size_t>(r)].current;
    int32_t x = 0;
    for (int32_t c = 0; c < GetColumnCount(); ++c) {
      const int32_t w = m_cols[static_cast<size_t>(c)].current;
      if (CWnd* pane = GetPane(r, c)) {
        CRect now;
        pane->GetWindowRect(now);
        // The window rectangle is in screen coordinates and must be brought into the client area
        // before it is compared. A pane already in its place is not moved.
        ScreenToClient(now);
        if (now.left != x || now.top != y || now.Width() != w || now.Height() != h)
          pane->MoveWindow(x, y, w, h);
      }
      x += w + kBarSize;
    }
    y += h + kBarSize;
  }
  // The bars are painted by the splitter itself, so a new layout needs a repaint.
  Invalidate();
}

void CSplitterWnd::OnSize(UINT nType, int32_t cx, int32_t cy) {
  CWnd::OnSize(nType, cx, cy);
  RecalcLayout();
}

void CSplitterWnd::OnPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (dc) {
    CRect client;
    GetClientRect(client);
    const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    int32_t x = 0;
    // The bar positions are summed up from the current sizes as in RecalcLayout and OnLButtonDown.
    // The three have to agree, or bars are drawn or caught beside the gaps between the panes.
    for (size_t c = 0; c + 1 < m_cols.size(); ++c) {
      x += m_cols[c].current;
      const RECT bar{x, 0, x + kBarSize, client.bottom};
      FillRect(dc, &bar, face);
      x += kBarSize;
    }
    int32_t y = 0;
    for (size_t r = 0; r + 1 < m_rows.size(); ++r) {
      y += m_rows[r].current;
      const RECT bar{0, y, client.right, y + kBarSize};
      FillRect(dc, &bar, face);
      y += kBarSize;
    }
  }
  EndPaint(m_hWnd, &ps);
}

// Rows and columns are tested separately, so a press where two bars cross sets both indices and
// the drag moves both bars.
void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
  m_dragCol = m_dragRow = -1;
  int32_t x = 0;
  for (size_t c = 0; c + 1 < m_cols.size(); ++c) {
    x += m_cols[c].current;
    if (point.x >= x && point.x < x + kBarSize) {
      m_dragCol = static_cast<int32_t>(c);
      m_grab.x = point.x - x;
    }
    x += kBarSize;
  }
  int32_t y = 0;
  for (size_t r = 0; r + 1 < m_rows.size(); ++r) {
    y += m_rows[r].current;
    if (point.y >= y && point.y < y + kBarSize) {
      m_dragRow = static_cast<int32_t>(r);
      m_grab.y = point.y - y;
    }
    y += kBarSize;
  }
  // With the capture, the moves keep coming here while the pointer is over a pane or outside the
  // window.
  if (m_dragCol >= 0 || m_dragRow >= 0) ::SetCapture(m_hWnd);
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point) {
  if ((m_dragCol < 0 && m_dragRow < 0) || ::GetCapture() != m_hWnd) return;
  CRect client;
  GetClientRect(client);
  // The track before the bar ends where the bar's grabbed point now puts
  // it, within its least size and the room the later tracks' bars need.
  auto drag = [](std::vector<Track>& tracks, int32_t index, int32_t at, int32_t room) {
    int32_t start = 0;
    for (int32_t i = 0; i < index; ++i) start += tracks[static_cast<size_t>(i)].current + kBarSize;
    // With three columns in a room of 300 and the first 100 wide, dragging the second bar gives
    // start 106, later 6 and most 188.
    const int32_t later = (static_cast<int32_t>(tracks.size()) - 1 - index) * kBarSize;
    const int32_t most = std::max(0, room - start - later);
    Track& t = tracks[static_cast<size_t>(index)];
    // std::clamp needs a lower bound no greater than the upper one, so a least size beyond the
    // room gives way to it. The result goes into ideal, from which RecalcLayout derives current.
    t.ideal = std::clamp(at - start, std::min(t.min, most), most);
  };
  if (m_dragCol >= 0) drag(m_cols, m_dragCol, point.x - m_grab.x, client.Width());
  if (m_dragRow >= 0) drag(m_rows, m_dragRow, point.y - m_grab.y, client.Height());
  RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT nFlags, CPoint point) {
  if (m_dragCol < 0 && m_dragRow < 0) return;
  // The last move has to run while the indices and the capture still stand, since OnMouseMove
  // returns at once without them.
  OnMouseMove(nFlags, point);
  m_dragCol = m_dragRow = -1;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}
