// frOutputView ('Outv'): the scrolling text console of the output window.
// Printed lines are kept in a fixed ring of 10240 bytes (zero-terminated
// lines one after another, the oldest overwritten by the newest), drawn in
// Courier 9 with the newest line at the bottom, and saved as a text file.
#pragma once

#include "framework/frWidget.h"

constexpr UINT32 kTagOutv = MakeTag("Outv");

// The ring's size; the view starts with this many empty lines in it.
constexpr INT32 kOutputViewBytes = 10240;
constexpr INT32 kOutputViewStartLines = 200;
// A line built from several prints is cut to this many characters.
constexpr INT32 kOutputViewJoinedChars = 511;
// The longest line the ring takes, its terminator counted: half the ring.
// Longer lines are cut, since the ring's overwrite rule relies on a line
// never covering more than half of it.
constexpr INT32 kOutputViewLongestLine = kOutputViewBytes / 2;
// The content is this wide, in pixels.
constexpr INT32 kOutputViewContentWidth = 2048;

class frOutputView : public frWidget {
 public:
  // A control with its own pane of the window flags with 0x20 added; the
  // ring cleared with its empty lines, the content 2048 pixels wide and as
  // high as the view, the row height measured on Courier 9; shown.
  frOutputView(frLink* parent, const frRect& bounds, INT32 windowFlags);
  ~frOutputView() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // frNULL and frIDLE are consumed; the rest goes to the widget.
  INT32 HandleEvent(frEvent* event) override;
  // Erases the visible area and draws the lines from the newest upwards,
  // stopping at the first line above the visible area.
  void Draw() override;

  // Appends the text: a final CR or LF completes the line, and a line left
  // open by the last print is continued. The view scrolls to the newest
  // line; the window's pixels move up a row for a new line, or only the
  // open line's row is redrawn.
  void Print(const CHAR* text);
  // Moves the view by count pages (the view's height less one row), kept
  // inside the content; then the scroll bars and a repaint.
  void ScrollPages(INT32 count);
  // Asks the standard-file service's save dialog for a file name offering
  // the suggested one, and writes the lines there, one a line, leaving out
  // the empty lines before the first one with text. A cancelled dialog does
  // nothing; a failed write leaves the chosen file as it was and passes the
  // error on.
  void SaveAsText(const CHAR* suggested);
  // The number of lines from the first line to the newest (kept up to date
  // by Print).
  INT32 LineCount();
  // Neighbours in ring order; each answers the line itself at the end of
  // the ring (the newest line for NextLine, the first for PreviousLine).
  const CHAR* NextLine(const CHAR* line);
  const CHAR* PreviousLine(const CHAR* line);

  // The oldest kept line and the newest line.
  const CHAR* FirstLine() const { return firstLine; }
  const CHAR* NewestLine() const;
  // The height of the text the view shows: less a shown horizontal bar.
  INT32 VisibleHeight();
  // The height of a row (ascent + descent of the font) and the descent.
  INT32 RowHeight() const { return rowHeight_; }
  INT32 Descent() const { return descent_; }

  // Fields, in order.
  INT32 bufferSize = kOutputViewBytes;
  CHAR* buffer = nullptr;     // owned
  CHAR* dataEnd = nullptr;    // lines after the write position up to here are the older part
  CHAR* writePos = nullptr;   // the end of the newest line
  CHAR* firstLine = nullptr;  // the start of the oldest kept line
  frRect creationBounds{};
  BOOL lineComplete = TRUE;  // the text printed last ended with a line end

 private:
  // Places the first len - 1 characters of line and a terminator by the
  // ring's rules;
  // wrapped tells whether the ring had wrapped before the print.
  CHAR* PlaceLine(const CHAR* line, INT32 len, BOOL wrapped);
  // The line after line in the buffer, round past the data end.
  const CHAR* Following(const CHAR* line) const;
  // The lines from the first to the newest, walked.
  INT32 CountLines() const;
  // Moves the first line on past what the new line [start, end) covered.
  void DropCoveredLines(CHAR* start, CHAR* end);
  // The scroll position that shows the bottom of the content, and moving
  // there.
  INT32 BottomOrigin();
  void ScrollToBottom();

  INT32 lineCount_ = kOutputViewStartLines;
  INT32 rowHeight_ = 12;
  INT32 descent_ = 3;
};
