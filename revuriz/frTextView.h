// frTextView ('Outv'): the output window's scrolling text view. It keeps
// the printed lines (the newest at the bottom, the oldest dropped once the
// kept text passes 10240 bytes), draws them in Courier 9 and saves them as
// a text file. A stand-in for the output view with its ring buffer: the
// same operations (Print, ScrollPages, SaveAsText, LineCount) on a plain
// list of lines.
#pragma once

#include <deque>
#include <string>

#include "revuriz/frWindow.h"

constexpr UINT32 kTagOutv = MakeTag("Outv");

// What the kept lines may hold, terminators counted; one line at most 511
// characters.
constexpr INT32 kTextViewBytes = 10240;
constexpr INT32 kTextViewLineChars = 511;
// The content is this wide, in pixels.
constexpr INT32 kTextViewContentWidth = 2048;

// Asks the user for the file name to save under, offering the suggested
// name; false when cancelled. The standard-file service's save dialog
// answers once it comes; until then a test installs its own and without
// one nothing is saved.
using frTextViewSaveAsker = BOOL (*)(const CHAR* suggested, CHAR* path, INT32 size);
void SetTextViewSaveAsker(frTextViewSaveAsker asker);

class frTextView : public frWindow {
 public:
  // A view with its own pane of the window flags, the content as wide as
  // kTextViewContentWidth and as high as the view; the row height is
  // measured on the view's font.
  frTextView(frLink* parent, const frRect& bounds, UINT32 flags);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // frNULL and frIDLE are consumed; the rest goes on.
  INT32 HandleEvent(frEvent* event) override;
  void Draw() override;

  // Appends the text: a final CR or LF completes the line, and a line left
  // open by the last print is continued. Then the view scrolls to the
  // newest line.
  void Print(const CHAR* text);
  // Moves the view by count pages (the view's height less one row), kept
  // inside the content.
  void ScrollPages(INT32 count);
  // Asks for a file name offering the suggested one and writes the lines
  // there, one a line (CR LF), leaving out the empty lines before the
  // first one with text. A cancelled question does nothing; a failed write
  // deletes the file and passes the error on.
  void SaveAsText(const CHAR* suggested);
  INT32 LineCount() const { return static_cast<INT32>(lines_.size()); }
  // The line at the index (0 the oldest); empty outside.
  std::string Line(INT32 index) const;
  INT32 RowHeight() const { return rowHeight_; }
  // The name SaveAsText offered last (for the tests and the save dialog's
  // callers).
  const std::string& LastSuggestedName() const { return suggested_; }

 private:
  void Trim();
  void ScrollToEnd();

  std::deque<std::string> lines_;
  INT32 bytes_ = 0;
  BOOL lineComplete_ = TRUE;
  INT32 rowHeight_ = 12;
  INT32 descent_ = 3;
  std::string suggested_;
};
