// frTip ('fTip'): the small window that shows a control's tip text next to
// the mouse, in Arial 9 points, kept inside the screen's work area. It is a
// child of the main frame with a kind-7 platform window of its own, and
// closes itself on the next key, command, menu query, update or click, or
// when it is deactivated. The owner control is not told. A docked window
// without a platform window of the docked kind: it makes its own tip
// window.
#pragma once

#include "framework/frDock.h"

class frWidget;

constexpr UINT32 kTagFtip = MakeTag("fTip");

// Tabs expand to the next multiple of this many columns.
constexpr INT32 kTipTabColumns = 4;
// The tip's font: face 1 (Arial), normal, 9 points.
constexpr UINT32 kTipFontFace = 1;
constexpr INT32 kTipFontPoints = 9;

class frTip : public frDock {
 public:
  // A tip for the owner control with the text at the point (in the
  // coordinates of the owner's window); shown when show is set.
  frTip(frWidget* owner, const CHAR* text, const frPoint& point, BOOL show);
  // Frees the expanded text.
  ~frTip() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Keys, commands, menu queries, updates, clicks and double clicks close
  // the tip and are consumed; a rollover sets the arrow; idle is consumed.
  INT32 HandleEvent(frEvent* event) override;
  // Erases the window, then draws each line 2 pixels from the left.
  void Draw() override;
  // The window's deactivation, then the tip closes.
  void Deactivate() override;

  // The tip's text with tabs expanded and the number of its lines.
  const CHAR* GetTipText() const { return text; }
  INT32 CountLines() const;

  // Fields, in order.
  frWidget* owner = nullptr;
  CHAR* text = nullptr;  // tabs expanded; owned
  INT32 lineHeight = 0;
  INT32 descent = 0;

 protected:
  // Places a tip of the given size (width, height in pixels) whose top-left
  // corner would be at left, top (screen) inside the work area and takes
  // the rectangle as its bounds.
  void FitAndPlace(INT32 left, INT32 top, INT32 width, INT32 height);
  // The screen position of the point given at construction, and the
  // rectangle the tip was last placed at (screen coordinates).
  frPoint screenPoint{0, 0};
  frRect placed{0, 0, 0, 0};

 public:
  frRect GetPlacedRect() const { return placed; }
};

// The text with every tab expanded to spaces up to the next multiple of 4
// columns (columns count from each line's start); a new heap string.
CHAR* frTipExpandTabs(const CHAR* text);
// The lines of a tip text: they end at CR, LF, CR LF or LF CR. Calls
// visit (line, length) for each; answers the count.
template <typename Visit>
INT32 frTipForEachLine(const CHAR* text, Visit visit) {
  if (!text) return 0;
  INT32 count = 0;
  const CHAR* p = text;
  for (;;) {
    const CHAR* start = p;
    while (*p && *p != '\r' && *p != '\n') ++p;
    visit(start, static_cast<INT32>(p - start));
    ++count;
    if (!*p) break;
    const CHAR first = *p++;
    if ((*p == '\r' || *p == '\n') && *p != first) ++p;
    if (!*p) break;
  }
  return count;
}
