// The output window's text view: printing, paging, drawing and saving its
// lines.
#include "revuriz/frTextView.h"

#include <algorithm>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "core/text/trText.h"
#include "revuriz/frApp.h"

namespace {

// Courier at 9 points: face 3 of the drawing device's table.
constexpr UINT32 kTextViewFace = 3;
constexpr INT32 kTextViewPoints = 9;
// Lines stand 2 pixels in from the left and above the bottom's descent.
constexpr INT32 kTextViewMargin = 2;
// Error 6: "Write to file failed".
constexpr INT32 kErrWriteFailed = 6;

frTextViewSaveAsker g_saveAsker = nullptr;

}  // namespace

void SetTextViewSaveAsker(frTextViewSaveAsker asker) { g_saveAsker = asker; }

frTextView::frTextView(frLink* parent, const frRect& bounds, UINT32 flags) : frWindow(parent, bounds, flags) {
  SetFont(nullptr, kTextViewFace, 0, kTextViewPoints);
  if (osDevice* dc = GetDrawContext()) {
    INT32 ascent = 0, descent = 0, leading = 0;
    dc->vtbl->TextMetrics(dc, &ascent, &descent, &leading);
    // Without a context or usable metrics the defaults of 12 and 3 remain, so rowHeight_ does not
    // become 0.
    if (ascent + descent > 0) {
      rowHeight_ = ascent + descent;
      descent_ = descent;
    }
    ReleaseDrawContext(dc);
  }
  SetContentSize(kTextViewContentWidth, bounds.bottom - bounds.top);
}

UINT32 frTextView::GetTag() { return kTagOutv; }

BOOL frTextView::IsKindOf(UINT32 tag) { return tag == kTagOutv || frWindow::IsKindOf(tag); }

INT32 frTextView::HandleEvent(frEvent* event) {
  if (event && (event->type == frNULL || event->type == frIDLE)) return 1;
  return frWindow::HandleEvent(event);
}

std::string frTextView::Line(INT32 index) const {
  if (index < 0 || index >= LineCount()) return {};
  return lines_[static_cast<size_t>(index)];
}

// Only the last character decides completeness: "ab\n" is stored as "ab" and closes the line,
// while "ab" stays open for the next Print. A null text counts as an empty one and leaves the line
// open.
void frTextView::Print(const CHAR* text) {
  std::string s = text ? text : "";
  BOOL complete = FALSE;
  if (!s.empty() && (s.back() == '\r' || s.back() == '\n')) {
    s.pop_back();
    complete = TRUE;
  }
  if (!lineComplete_ && !lines_.empty()) {
    std::string& open = lines_.back();
    // bytes_ is the sum of each line's length plus 1. The open line's share is taken off before it
    // grows and put back at its new size: "abc" continued with "de" goes from 4 to 6.
    bytes_ -= static_cast<INT32>(open.size()) + 1;
    open += s;
    // Text past the limit is dropped, not carried to a new line.
    if (open.size() > kTextViewLineChars) open.resize(kTextViewLineChars);
    bytes_ += static_cast<INT32>(open.size()) + 1;
  } else {
    if (s.size() > kTextViewLineChars) s.resize(kTextViewLineChars);
    bytes_ += static_cast<INT32>(s.size()) + 1;
    lines_.push_back(std::move(s));
  }
  // Trimming comes before the content size is set, because the height is computed from the lines
  // that remain.
  Trim();
  lineComplete_ = complete;
  SetContentSize(kTextViewContentWidth, LineCount() * rowHeight_);
  ScrollToEnd();
}

// Drops the oldest lines until the total fits, but keeps the newest one, which Print may still
// have to continue. Full lines count 512 bytes each, so 20 of them make exactly 10240 and stay; a
// 21st pushes out the first.
void frTextView::Trim() {
  while (bytes_ > kTextViewBytes && lines_.size() > 1) {
    bytes_ -= static_cast<INT32>(lines_.front().size()) + 1;
    lines_.pop_front();
  }
}

void frTextView::ScrollToEnd() {
  const frRect local = GetLocalRect();
  // Thirty rows of 12 make 360 pixels; in a view 100 high the origin goes to 260. Content shorter
  // than the view gives 0.
  const INT32 bottom = std::max(0, GetContentSize().y - local.bottom);
  SetOrigin(frPoint{GetOrigin().x, bottom});
  UpdateScrollBars();
  Refresh();
}

void frTextView::ScrollPages(INT32 count) {
  const frRect local = GetLocalRect();
  // One row less than the view, so a row of the previous page stays in sight. With a height of 100
  // and rows of 12 a page is 88. A negative count moves towards older lines.
  const INT32 page = local.bottom - rowHeight_;
  const INT32 limit = std::max(0, GetContentSize().y - local.bottom);
  const frPoint o = GetOrigin();
  const INT32 y = std::clamp(o.y + count * page, 0, limit);
  if (y == o.y) return;
  SetOrigin(frPoint{o.x, y});
  UpdateScrollBars();
  Refresh();
}

void frTextView::Draw() {
  osDevice* dc = GetDrawContext();
  if (!dc) return;
  // The context draws in content coordinates: the visible part starts at
  // the origin.
  const frRect local = GetLocalRect();
  const frPoint o = GetOrigin();
  const INT32 area[4] = {o.x, o.y, o.x + local.right, o.y + local.bottom};
  dc->vtbl->EraseRect(dc, area);
  // The newest line's baseline lies 2 pixels and the descent above the
  // content's bottom; each older line one row higher.
  INT32 baseline = GetContentSize().y - kTextViewMargin - descent_;
  // Walks from the newest line upwards and stops once a row lies wholly above the visible part, so
  // older lines cost nothing.
  for (auto it = lines_.rbegin(); it != lines_.rend() && baseline + rowHeight_ > o.y; ++it) {
    // Rows below the visible part are skipped but still move the baseline. The test allows a whole
    // row of slack, so rows cut by an edge are drawn too.
    if (baseline - rowHeight_ < o.y + local.bottom) {
      dc->vtbl->MoveTo(dc, kTextViewMargin, baseline);
      dc->vtbl->TextOut(dc, it->c_str(), static_cast<INT32>(it->size()));
    }
    baseline -= rowHeight_;
  }
  ReleaseDrawContext(dc);
}

void frTextView::SaveAsText(const CHAR* suggested) {
  // Kept before the question is asked, so LastSuggestedName is right even after a cancel.
  suggested_ = suggested ? suggested : "";
  CHAR path[260] = {};
  if (!g_saveAsker || !g_saveAsker(suggested_.c_str(), path, sizeof path)) return;
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  if (!host) return;
  // Declared outside the try block so that both the normal path and the handler can close it.
  trText out(host);
  // clang-format off
  exTRY
    out.OpenWrite(path, 0);
    fiFile* stream = out.GetStream();
    // If all lines are empty, first reaches the end and no text is written.
    size_t first = 0;
    while (first < lines_.size() && lines_[first].empty()) ++first;
    for (size_t i = first; i < lines_.size(); ++i) {
      // WriteString reports failure by its result; throwing turns that into the one path that
      // removes the partial file.
      if (!fiFile::WriteString(stream, lines_[i].c_str()) || !fiFile::WriteString(stream, "\r\n"))
        exTHROW(kErrWriteFailed);
    }
    out.Close();
    exPopTry(FALSE);
  exCATCH
    out.Close();
    // The file is closed first, since Windows normally refuses to delete a file that is still
    // open.
    if (fiSys* files = host->GetFiSys()) files->Ops()->DeleteFile(files, path);
    exPopTry(TRUE);
  exEND
  // clang-format on
}
