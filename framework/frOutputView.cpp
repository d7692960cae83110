// The output view: its ring of lines, printing with the overwrite rule,
// painting (a scroll of one row per new line), paging and saving.
#include "framework/frOutputView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/render/GdiDrawDevice.h"
#include "core/text/trText.h"
#include "framework/frApp.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/ClipBoxes.h"
#include "platform/win/Files.h"

namespace {

// Courier at 9 points: face 3 of the drawing device's table.
constexpr UINT32 kOutputViewFace = 3;
constexpr INT32 kOutputViewPoints = 9;
// Lines stand 2 pixels in from the left, and the newest line's baseline 2
// pixels and the descent above the content's bottom.
constexpr INT32 kOutputViewMargin = 2;
// The view makes its pane hidden and shows itself once ready.
constexpr INT32 kOutputViewHidden = kWinHidden;

}  // namespace

frOutputView::frOutputView(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frWidget(parent, bounds, windowFlags | kOutputViewHidden) {
  buffer = new CHAR[static_cast<size_t>(bufferSize)]();
  // The view starts with empty lines, so printed text shows at the bottom.
  writePos = buffer + kOutputViewStartLines;
  dataEnd = writePos;
  firstLine = buffer;
  creationBounds = bounds;
  SetContentSize(kOutputViewContentWidth, bounds.bottom - bounds.top);
  SetFont(nullptr, kOutputViewFace, 0, kOutputViewPoints);
  if (osDevice* dc = GetDrawContext()) {
    INT32 ascent = 0, descent = 0, leading = 0;
    dc->vtbl->TextMetrics(dc, &ascent, &descent, &leading);
    if (ascent + descent > 0) {
      rowHeight_ = ascent + descent;
      descent_ = descent;
    }
    ReleaseDrawContext(dc);
  }
  Show(TRUE);
}

frOutputView::~frOutputView() {
  delete[] buffer;
  buffer = nullptr;
}

UINT32 frOutputView::GetTag() { return kTagOutv; }

BOOL frOutputView::IsKindOf(UINT32 tag) { return tag == kTagOutv || frWidget::IsKindOf(tag); }

INT32 frOutputView::HandleEvent(frEvent* event) {
  if (event && (event->type == frNULL || event->type == frIDLE)) return 1;
  return frWidget::HandleEvent(event);
}

// The line that ends at the write position: back from its terminator to the
// byte after the previous line's terminator (or the buffer's start).
const CHAR* frOutputView::NewestLine() const {
  const CHAR* p = writePos - 1;
  while (p > buffer && p[-1] != 0) --p;
  return p;
}

const CHAR* frOutputView::Following(const CHAR* line) const {
  const CHAR* end = buffer + bufferSize;
  const CHAR* next = line + strnlen(line, static_cast<size_t>(end - line)) + 1;
  return next >= dataEnd ? buffer : next;
}

const CHAR* frOutputView::NextLine(const CHAR* line) {
  if (!line || line == NewestLine()) return line;
  return Following(line);
}

const CHAR* frOutputView::PreviousLine(const CHAR* line) {
  if (!line || line == firstLine) return line;
  // Before the buffer's start comes the last line below the data end.
  const CHAR* p = (line == buffer ? dataEnd : line) - 1;
  while (p > buffer && p[-1] != 0) --p;
  return p;
}

INT32 frOutputView::LineCount() { return lineCount_; }

INT32 frOutputView::CountLines() const {
  const CHAR* newest = NewestLine();
  INT32 count = 1;
  for (const CHAR* line = firstLine; line != newest; line = Following(line)) ++count;
  return count;
}

void frOutputView::DropCoveredLines(CHAR* start, CHAR* end) {
  while (firstLine <= end && end - firstLine <= bufferSize / 2) {
    CHAR* next = const_cast<CHAR*>(Following(firstLine));
    // Coming round to the new line means nothing older is left.
    if (next == start) {
      firstLine = start;
      return;
    }
    firstLine = next;
  }
}

CHAR* frOutputView::PlaceLine(const CHAR* line, INT32 len, BOOL wrapped) {
  CHAR* start = writePos;
  if (writePos + len <= buffer + bufferSize) {
    std::memmove(start, line, static_cast<size_t>(len - 1));
    start[len - 1] = 0;
    dataEnd = std::max(dataEnd, start + len);
    if (wrapped) DropCoveredLines(start, start + len);
    return start;
  }
  // The line goes to the buffer's start. When the ring had wrapped, the
  // older lines after the write position go with the data end, so the
  // oldest line left is the one at the start; without this the first line
  // would stay behind the data end, outside the ring.
  dataEnd = writePos;
  if (wrapped) firstLine = buffer;
  start = buffer;
  std::memmove(start, line, static_cast<size_t>(len - 1));
  start[len - 1] = 0;
  DropCoveredLines(start, start + len);
  return start;
}

void frOutputView::Print(const CHAR* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  const BOOL complete = n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n');
  if (complete) --n;
  const BOOL wrapped = !(firstLine < writePos);
  const BOOL wasAtBottom = GetOrigin().y == BottomOrigin();

  // At most the one line being continued is copied here.
  CHAR joined[kOutputViewJoinedChars + 1];
  const CHAR* line = text;
  INT32 len = 0;
  if (!lineComplete) {
    CHAR* newest = const_cast<CHAR*>(NewestLine());
    const size_t kept = std::min(static_cast<size_t>(writePos - 1 - newest), size_t{kOutputViewJoinedChars});
    const size_t added = std::min(n, kOutputViewJoinedChars - kept);
    std::memcpy(joined, newest, kept);
    std::memcpy(joined + kept, text, added);
    joined[kept + added] = 0;
    writePos = newest;
    line = joined;
    len = static_cast<INT32>(kept + added) + 1;
  } else {
    // A line longer than half the ring is cut to half of it.
    len = static_cast<INT32>(std::min(n, size_t{kOutputViewLongestLine - 1})) + 1;
  }
  const CHAR* firstBefore = firstLine;
  CHAR* start = PlaceLine(line, len, wrapped);
  writePos = start + len;
  // Dropped lines are counted again; otherwise a new line adds one.
  if (firstLine != firstBefore || start == buffer)
    lineCount_ = CountLines();
  else if (lineComplete)
    ++lineCount_;

  SetContentSize(kOutputViewContentWidth, LineCount() * rowHeight_);
  ScrollToBottom();

  // Painting: a new line moves the pixels up one row and the strip below is
  // painted at once; a continued line repaints only its own row.
  if (lineComplete && wasAtBottom && GetOrigin().y == BottomOrigin() && platformWindow) {
    osPlatformWindowScrollPixels(platformWindow, 0, 0, -rowHeight_);
    UpdateNow();
  } else if (!lineComplete && wasAtBottom && platformWindow) {
    const INT32 content = GetContentSize().y;
    const INT32 row[4] = {0, content - kOutputViewMargin - rowHeight_, kOutputViewContentWidth, content};
    platformWindow->vtbl->Invalidate(platformWindow, row);
    UpdateNow();
  } else {
    Refresh();
    UpdateNow();
  }
  lineComplete = complete;
}

INT32 frOutputView::VisibleHeight() {
  osPlatformWindow* record = platformWindow;
  if (!record || record->kind != osKindAttached) return GetLocalRect().bottom;
  INT32 area[4];
  osPlatformWindowPixelRect(record, 0, area);
  return std::max(0, area[3] - area[1]);
}

INT32 frOutputView::BottomOrigin() { return std::max(0, GetContentSize().y - VisibleHeight()); }

void frOutputView::ScrollToBottom() {
  const INT32 bottom = BottomOrigin();
  SetOrigin(frPoint{GetOrigin().x, bottom});
  UpdateScrollBars();
}

void frOutputView::ScrollPages(INT32 count) {
  const INT32 page = VisibleHeight() - rowHeight_;
  const INT32 limit = BottomOrigin();
  const frPoint o = GetOrigin();
  const INT32 y = std::clamp(o.y + count * page, 0, limit);
  if (y != o.y) SetOrigin(frPoint{o.x, y});
  UpdateScrollBars();
  Refresh();
}

void frOutputView::Draw() {
  osDevice* dc = GetDrawContext();
  if (!dc) return;
  // The context draws in content coordinates: the visible part starts at
  // the origin. Inside a paint only the rows the paint covers are drawn.
  const frRect local = GetLocalRect();
  const frPoint o = GetOrigin();
  INT32 top = o.y, bottom = o.y + VisibleHeight();
  RECT clip{};
  if (dc->dc && GetClipBox(dc->dc, &clip) == SIMPLEREGION) {
    top = std::max<INT32>(top, clip.top);
    bottom = std::min<INT32>(bottom, clip.bottom);
  }
  const INT32 area[4] = {o.x, o.y, o.x + local.right, o.y + local.bottom};
  dc->vtbl->EraseRect(dc, area);
  // From the newest line upwards, each one row higher; the first line
  // above the drawn rows ends the walk.
  INT32 baseline = GetContentSize().y - kOutputViewMargin - descent_;
  const INT32 ascent = rowHeight_ - descent_;
  for (const CHAR* line = NewestLine();; line = PreviousLine(line)) {
    if (baseline + descent_ <= top) break;
    if (baseline - ascent < bottom && *line) {
      dc->vtbl->MoveTo(dc, kOutputViewMargin, baseline);
      dc->vtbl->TextOut(dc, line, static_cast<INT32>(std::strlen(line)));
    }
    if (line == firstLine) break;
    baseline -= rowHeight_;
  }
  ReleaseDrawContext(dc);
}

void frOutputView::SaveAsText(const CHAR* suggested) {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spStdFile* dialogs = host ? host->GetStdFile() : nullptr;
  if (!dialogs) return;
  spStdFileResult chosen{};
  const UINT32 allFiles = 0;
  if (!dialogs->Ops()->SaveFile(dialogs, 1, &allFiles, nullptr, suggested, "txt", &chosen, this)) return;

  // The text goes into a new file beside the chosen one, which it replaces
  // only once it is whole: a failed write leaves the chosen file as it was.
  CHAR folder[kStdFilePathBytes];
  std::snprintf(folder, sizeof folder, "%s", chosen.path);
  CHAR* slash = std::strrchr(folder, '\\');
  if (CHAR* other = std::strrchr(folder, '/'); other && (!slash || other > slash)) slash = other;
  if (slash)
    slash[slash == folder ? 1 : 0] = 0;
  else
    std::snprintf(folder, sizeof folder, ".");
  CHAR temp[MAX_PATH];
  if (!GetTempFileNameA(folder, "out", 0, temp)) {
    exSetErrorMessage(chosen.path);
    exTHROW(exErrOpenFailed);
    return;
  }
  fiSys* files = host->GetFiSys();
  trText out(host);
  exTRY {
    out.OpenWrite(temp, 0);
    fiFile* stream = out.GetStream();
    // The empty lines before the first one with text are left out.
    const CHAR* newest = NewestLine();
    const CHAR* line = firstLine;
    while (line != newest && !*line) line = Following(line);
    if (*line) {
      for (;; line = Following(line)) {
        if (!fiFile::WriteString(stream, line) || !fiFile::WriteString(stream, "\r\n"))
          exTHROW(exErrWriteFailed);
        if (line == newest) break;
      }
    }
    out.Close();
    if (!MoveFileExA(temp, chosen.path, MOVEFILE_REPLACE_EXISTING)) {
      exSetErrorMessage(chosen.path);
      exTHROW(exErrWriteFailed);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    out.Close();
    if (files) files->Ops()->DeleteFile(files, temp);
    exRethrow();
  }
  exEND
}
