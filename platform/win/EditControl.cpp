// The "EDIT" control (EditControl.h): its state kept apart from the window
// tree, keyed by window, its lines laid out from the font's advances, and
// its procedure.
#include "platform/win/EditControl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/Clipboard.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

constexpr const char* kEditClass = "EDIT";
constexpr int32_t kEditMarginX = 2;
constexpr int32_t kEditMarginY = 1;
// A new control takes 32,767 bytes from the user until EM_LIMITTEXT says
// otherwise; EM_LIMITTEXT 0 lifts that to the largest limit.
constexpr int32_t kEditInitialLimit = 32767;
constexpr int32_t kEditDefaultLimit = 0x7FFFFFFE;
constexpr uint32_t kEditCtlColorStatic = 0x0138;  // WM_CTLCOLORSTATIC
constexpr int32_t kEditWheelLines = 3;

// One line as drawn: [start, end) of the text, and where the next begins
// (after its CR LF, CR or LF; end itself for a wrapped line or the last).
struct EditLine {
  int32_t start;
  int32_t end;
  int32_t next;
};

// What a change may be undone to.
struct EditSnapshot {
  std::string text;
  int32_t anchor = 0;
  int32_t caret = 0;
};

enum class EditRun { kNone, kTyping, kDeleting };

struct EditState {
  std::string text;
  int32_t anchor = 0;  // the selection's fixed end
  int32_t caret = 0;   // its moving end, where the caret stands
  int32_t limit = kEditInitialLimit;
  bool canUndo = false;
  EditSnapshot undo;
  EditRun run = EditRun::kNone;  // the kind of the change the undo step is gathering
  bool modified = false;
  HFONT font = 0;
  std::array<int32_t, 256> advances{};
  int32_t lineHeight = 12;
  int32_t scrollX = 0;     // pixels scrolled sideways
  int32_t firstLine = 0;   // the first visible line
  int32_t goalX = -1;      // the column Up and Down keep, -1: the caret's
  bool selecting = false;  // a press is dragging the selection
  bool inDialog = false;   // the dialog keys asked it what it wants (WM_GETDLGCODE with a message)
  std::vector<EditLine> lines;
};

struct EditStates {
  std::mutex lock;
  std::map<HWND, std::shared_ptr<EditState>> byWindow;
};

EditStates& EditShared() {
  static EditStates* s = new EditStates;
  return *s;
}

std::shared_ptr<EditState> EditStateOf(HWND window) {
  EditStates& s = EditShared();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.byWindow.find(window);
  return it == s.byWindow.end() ? nullptr : it->second;
}

uint32_t EditStyle(HWND window) { return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)); }
bool EditMultiLine(HWND window) { return (EditStyle(window) & ES_MULTILINE) != 0; }
bool EditReadOnly(HWND window) { return (EditStyle(window) & ES_READONLY) != 0; }
bool EditKeyDown(int32_t key) { return (GetKeyState(key) & 0x8000) != 0; }

// The font's advances and line height, measured once per font.
void EditMeasureFont(EditState& e) {
  HFONT font = e.font ? e.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  HDC dc = CreateCompatibleDC(0);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font);
  for (int32_t c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    SIZE size{};
    GetTextExtentPoint32A(dc, &ch, 1, &size);
    e.advances[c] = size.cx;
  }
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  e.lineHeight = std::max<int32_t>(1, tm.tmHeight);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
}

int32_t EditAdvance(const EditState& e, char c) { return e.advances[static_cast<uint8_t>(c)]; }

// The pixel width of text[from, to), held at INT32_MAX for a line too long
// to measure in 32 bits.
int32_t EditWidth(const EditState& e, int32_t from, int32_t to) {
  int64_t w = 0;
  for (int32_t i = from; i < to; ++i) w += EditAdvance(e, e.text[i]);
  return static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
}

struct EditArea {
  int32_t width;   // room for text across
  int32_t height;  // and down
};
EditArea EditAreaOf(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {std::max<int32_t>(0, r.right - 2 * kEditMarginX),
          std::max<int32_t>(0, r.bottom - 2 * kEditMarginY)};
}

bool EditIsBreak(char c) { return c == '\r' || c == '\n'; }
bool EditIsBlank(char c) { return c == ' ' || c == '\t'; }

// The length of the line break at i: CR LF 2, a lone CR or LF 1, else 0.
int32_t EditBreakAt(const std::string& t, int32_t i) {
  if (i >= static_cast<int32_t>(t.size())) return 0;
  if (t[i] == '\r') return i + 1 < static_cast<int32_t>(t.size()) && t[i + 1] == '\n' ? 2 : 1;
  return t[i] == '\n' ? 1 : 0;
}

// Lays the text out in lines: a single-line control holds one line; a
// multi-line one breaks at its line breaks and, without ES_AUTOHSCROLL,
// wraps after the last blank that lets a line fit the width (inside a
// word too long for a line).
void EditLayOut(HWND window, EditState& e) {
  e.lines.clear();
  const auto size = static_cast<int32_t>(e.text.size());
  const uint32_t style = EditStyle(window);
  if (!(style & ES_MULTILINE)) {
    e.lines.push_back({0, size, size});
    return;
  }
  const bool wrap = !(style & ES_AUTOHSCROLL);
  const int32_t width = EditAreaOf(window).width;
  int32_t start = 0;
  for (;;) {
    int32_t end = start;
    while (end < size && !EditIsBreak(e.text[end])) ++end;
    // Wrap the paragraph [start, end).
    int32_t lineStart = start;
    while (wrap && lineStart < end) {
      int32_t x = 0, i = lineStart, lastBlank = -1;
      while (i < end && x + EditAdvance(e, e.text[i]) <= width) {
        if (EditIsBlank(e.text[i])) lastBlank = i;
        x += EditAdvance(e, e.text[i]);
        ++i;
      }
      if (i >= end) break;
      // Blanks at the break stay on the line they end.
      while (i < end && EditIsBlank(e.text[i])) ++i;
      if (i >= end) break;
      int32_t cut = lastBlank >= lineStart ? lastBlank + 1 : std::max(i, lineStart + 1);
      while (cut < end && EditIsBlank(e.text[cut])) ++cut;
      e.lines.push_back({lineStart, cut, cut});
      lineStart = cut;
    }
    const int32_t brk = EditBreakAt(e.text, end);
    e.lines.push_back({lineStart, end, end + brk});
    if (brk == 0) break;
    start = end + brk;
  }
}

// The line the position lies on: the last whose start is at or before it.
int32_t EditLineOf(const EditState& e, int32_t pos) {
  int32_t line = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(e.lines.size()); ++i) {
    if (e.lines[i].start > pos) break;
    line = i;
  }
  return line;
}

// The caret's column in pixels from its line's start.
int32_t EditColumn(const EditState& e, int32_t pos) {
  const EditLine& l = e.lines[EditLineOf(e, pos)];
  return EditWidth(e, l.start, std::min(pos, l.end));
}

// The boundary of the line nearest the column.
int32_t EditPosInLine(const EditState& e, int32_t line, int32_t x) {
  const EditLine& l = e.lines[std::clamp<int32_t>(line, 0, static_cast<int32_t>(e.lines.size()) - 1)];
  int64_t acc = 0;  // 64 bits: a long line passes INT32_MAX pixels
  for (int32_t i = l.start; i < l.end; ++i) {
    const int32_t w = EditAdvance(e, e.text[i]);
    if (x < acc + (w + 1) / 2) return i;
    acc += w;
  }
  return l.end;
}

// The boundary nearest a client point (lines above or below the visible ones
// for points beyond the edges).
int32_t EditPosFromPoint(const EditState& e, int32_t x, int32_t y) {
  const int32_t dy = y - kEditMarginY;
  const int32_t row = dy < 0 ? (dy - e.lineHeight + 1) / e.lineHeight : dy / e.lineHeight;
  const int64_t column = int64_t{x} - kEditMarginX + e.scrollX;
  return EditPosInLine(e, e.firstLine + row,
                       static_cast<int32_t>(std::clamp<int64_t>(column, INT32_MIN, INT32_MAX)));
}

int32_t EditVisibleLines(HWND window, const EditState& e) {
  return std::max<int32_t>(1, EditAreaOf(window).height / e.lineHeight);
}

// Holds a position inside the text and off the middle of a CR LF.
int32_t EditClampPos(const EditState& e, int32_t pos) {
  pos = std::clamp<int32_t>(pos, 0, static_cast<int32_t>(e.text.size()));
  if (pos > 0 && e.text[pos - 1] == '\r' && pos < static_cast<int32_t>(e.text.size()) && e.text[pos] == '\n')
    --pos;
  return pos;
}

void EditUpdateScrollBar(HWND window, const EditState& e) {
  if (!(EditStyle(window) & WS_VSCROLL)) return;
  SCROLLINFO info{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                  0,
                  static_cast<int32_t>(e.lines.size()) - 1,
                  static_cast<uint32_t>(EditVisibleLines(window, e)),
                  e.firstLine,
                  0};
  SetScrollInfo(window, SB_VERT, &info, 1);
}

// Scrolls so that the caret is in view.
void EditShowCaret(HWND window, EditState& e) {
  const uint32_t style = EditStyle(window);
  const EditArea area = EditAreaOf(window);
  const bool sideways = (style & ES_AUTOHSCROLL) != 0;
  if (!sideways) {
    e.scrollX = 0;
  } else {
    // In 64 bits: the column of a very long line reaches INT32_MAX.
    const int64_t x = EditColumn(e, e.caret);
    int64_t scroll = e.scrollX;
    if (x < scroll) scroll = x - area.width / 4;
    if (x >= scroll + area.width) scroll = x - area.width + std::max<int32_t>(1, area.width / 4);
    e.scrollX = static_cast<int32_t>(std::clamp<int64_t>(scroll, 0, INT32_MAX));
  }
  if (style & ES_MULTILINE) {
    const int32_t line = EditLineOf(e, e.caret);
    const int32_t visible = EditVisibleLines(window, e);
    if (line < e.firstLine) e.firstLine = line;
    if (line >= e.firstLine + visible) e.firstLine = line - visible + 1;
    e.firstLine =
        std::clamp<int32_t>(e.firstLine, 0, std::max<int32_t>(0, static_cast<int32_t>(e.lines.size()) - 1));
  } else {
    e.firstLine = 0;
  }
  EditUpdateScrollBar(window, e);
}

void EditNotify(HWND window, uint16_t code) {
  const HWND parent = GetParent(window);
  if (!parent) return;
  const auto id = static_cast<uint32_t>(GetDlgCtrlID(window)) & 0xFFFF;
  SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id | (uint32_t{code} << 16)),
               static_cast<LPARAM>(window));
}

// After the text changed: the window's text, the lines, the view.
void EditTextChanged(HWND window, EditState& e) {
  DefWindowProcA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
  EditLayOut(window, e);
  EditShowCaret(window, e);
  InvalidateRect(window, nullptr, 1);
}

int32_t EditSelStart(const EditState& e) { return std::min(e.anchor, e.caret); }
int32_t EditSelEnd(const EditState& e) { return std::max(e.anchor, e.caret); }

// Replaces the selection with text by the user's hand (or EM_REPLACESEL):
// within the limit (EN_MAXTEXT for what is cut) and, in a single-line
// control without ES_AUTOHSCROLL, within the width. The undo step is
// taken unless the run goes on. Answers whether anything changed.
bool EditReplace(HWND window, EditState& e, std::string insert, EditRun run, bool undoable = true) {
  const int32_t from = EditSelStart(e), to = EditSelEnd(e);
  const int64_t kept = static_cast<int64_t>(e.text.size()) - (to - from);
  bool refused = false;
  if (kept + static_cast<int64_t>(insert.size()) > e.limit) {
    insert.resize(static_cast<size_t>(std::max<int64_t>(0, e.limit - kept)));
    refused = true;
  }
  const uint32_t style = EditStyle(window);
  if (!(style & (ES_MULTILINE | ES_AUTOHSCROLL))) {
    const int32_t room = EditAreaOf(window).width;
    int64_t width = int64_t{EditWidth(e, 0, from)} + EditWidth(e, to, static_cast<int32_t>(e.text.size()));
    size_t fits = 0;
    while (fits < insert.size() && width + EditAdvance(e, insert[fits]) <= room)
      width += EditAdvance(e, insert[fits++]);
    if (fits < insert.size()) {
      insert.resize(fits);
      refused = true;
    }
  }
  const bool changes = !insert.empty() || from != to;
  if (changes) {
    if (!undoable) {
      e.canUndo = false;
    } else if (run == EditRun::kNone || e.run != run || !e.canUndo) {
      e.undo = EditSnapshot{e.text, e.anchor, e.caret};
      e.canUndo = true;
    }
    e.run = run;
    e.text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), insert);
    e.anchor = e.caret = from + static_cast<int32_t>(insert.size());
    e.modified = true;
    e.goalX = -1;
    EditTextChanged(window, e);
  }
  if (refused) EditNotify(window, EN_MAXTEXT);
  if (changes) EditNotify(window, EN_CHANGE);
  return changes;
}

// Moves the caret; Shift (extend) keeps the anchor.
void EditMoveCaret(HWND window, EditState& e, int32_t pos, bool extend, bool keepGoal = false) {
  e.caret = EditClampPos(e, pos);
  if (!extend) e.anchor = e.caret;
  e.run = EditRun::kNone;
  if (!keepGoal) e.goalX = -1;
  EditShowCaret(window, e);
  InvalidateRect(window, nullptr, 1);
}

// The boundary one character before or after pos (CR LF as one).
int32_t EditPrevChar(const EditState& e, int32_t pos) {
  if (pos <= 0) return 0;
  if (pos >= 2 && e.text[pos - 1] == '\n' && e.text[pos - 2] == '\r') return pos - 2;
  return pos - 1;
}
int32_t EditNextChar(const EditState& e, int32_t pos) {
  const auto size = static_cast<int32_t>(e.text.size());
  if (pos >= size) return size;
  const int32_t brk = EditBreakAt(e.text, pos);
  return pos + std::max(1, brk);
}

// Word moves: to the start of the next word, or of this or the previous one.
int32_t EditNextWord(const EditState& e, int32_t pos) {
  const auto size = static_cast<int32_t>(e.text.size());
  if (pos < size && EditIsBreak(e.text[pos])) return EditNextChar(e, pos);
  while (pos < size && !EditIsBlank(e.text[pos]) && !EditIsBreak(e.text[pos])) ++pos;
  while (pos < size && EditIsBlank(e.text[pos])) ++pos;
  return pos;
}
int32_t EditPrevWord(const EditState& e, int32_t pos) {
  if (pos > 0 && EditIsBreak(e.text[pos - 1])) return EditPrevChar(e, pos);
  while (pos > 0 && EditIsBlank(e.text[pos - 1])) --pos;
  while (pos > 0 && !EditIsBlank(e.text[pos - 1]) && !EditIsBreak(e.text[pos - 1])) --pos;
  return pos;
}

// The word under pos and the blanks after it (or the run of blanks there).
void EditSelectWord(HWND window, EditState& e, int32_t pos) {
  const auto size = static_cast<int32_t>(e.text.size());
  pos = EditClampPos(e, pos);
  int32_t from = pos, to = pos;
  const auto inWord = [&](int32_t i) { return !EditIsBlank(e.text[i]) && !EditIsBreak(e.text[i]); };
  if (pos < size && inWord(pos)) {
    while (from > 0 && inWord(from - 1)) --from;
    while (to < size && inWord(to)) ++to;
  } else if (pos > 0 && inWord(pos - 1)) {
    while (from > 0 && inWord(from - 1)) --from;
  }
  while (to < size && EditIsBlank(e.text[to])) ++to;
  e.anchor = from;
  EditMoveCaret(window, e, to, true);
}

bool EditCopy(HWND window, const EditState& e) {
  if (EditSelStart(e) == EditSelEnd(e)) return false;
  return ClipboardPutText(window, e.text.substr(static_cast<size_t>(EditSelStart(e)),
                                                static_cast<size_t>(EditSelEnd(e) - EditSelStart(e))));
}

void EditPaste(HWND window, EditState& e) {
  std::string text;
  if (EditReadOnly(window) || !ClipboardGetText(window, &text)) return;
  // A single-line control takes the first line.
  if (!EditMultiLine(window)) text.resize(std::find_if(text.begin(), text.end(), EditIsBreak) - text.begin());
  EditReplace(window, e, text, EditRun::kNone);
}

bool EditUndo(HWND window, EditState& e) {
  if (!e.canUndo || EditReadOnly(window)) return false;
  EditSnapshot now{e.text, e.anchor, e.caret};
  e.text = std::move(e.undo.text);
  e.anchor = EditClampPos(e, e.undo.anchor);
  e.caret = EditClampPos(e, e.undo.caret);
  e.undo = std::move(now);
  e.run = EditRun::kNone;
  e.modified = true;
  EditTextChanged(window, e);
  EditNotify(window, EN_CHANGE);
  return true;
}

void EditSetText(HWND window, EditState& e, const char* text) {
  e.text = text ? text : "";
  e.anchor = e.caret = 0;
  e.scrollX = 0;
  e.firstLine = 0;
  e.canUndo = false;
  e.run = EditRun::kNone;
  e.modified = false;
  e.goalX = -1;
  EditTextChanged(window, e);
}

// A character typed (WM_CHAR), Ctrl's letters as their control codes.
void EditChar(HWND window, EditState& e, uint32_t ch) {
  const bool ctrl = EditKeyDown(VK_CONTROL) && !EditKeyDown(VK_MENU);
  if (ctrl && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) ch = (ch & 0x1F);
  const bool multi = EditMultiLine(window);
  const bool readOnly = EditReadOnly(window);
  switch (ch) {
    case 0x01:  // Ctrl+A
      e.anchor = 0;
      EditMoveCaret(window, e, static_cast<int32_t>(e.text.size()), true);
      return;
    case 0x03:  // Ctrl+C
      EditCopy(window, e);
      return;
    case 0x16:  // Ctrl+V
      EditPaste(window, e);
      return;
    case 0x18:  // Ctrl+X
      if (!readOnly && EditCopy(window, e)) EditReplace(window, e, "", EditRun::kNone);
      return;
    case 0x1A:  // Ctrl+Z
      EditUndo(window, e);
      return;
    case 0x08:  // Backspace
      if (readOnly) return;
      if (EditSelStart(e) == EditSelEnd(e)) e.anchor = EditPrevChar(e, e.caret);
      EditReplace(window, e, "", EditRun::kDeleting);
      return;
    case '\r':
    case '\n':
      if (multi && !readOnly) EditReplace(window, e, "\r\n", EditRun::kNone);
      return;
    case '\t':
      if (multi && !readOnly && GetFocus() == window) EditReplace(window, e, "\t", EditRun::kTyping);
      return;
    default:
      if (ch < 0x20 || ch > 0xFF || ch == 0x7F || readOnly) return;
      EditReplace(window, e, std::string(1, static_cast<char>(ch)), EditRun::kTyping);
      return;
  }
}

// A key going down: caret moves, Delete, and the Shift and Ctrl forms of
// Delete and Insert.
void EditKey(HWND window, EditState& e, int32_t key) {
  const bool shift = EditKeyDown(VK_SHIFT);
  const bool ctrl = EditKeyDown(VK_CONTROL);
  const bool readOnly = EditReadOnly(window);
  // One line: Up and Down move as Left and Right do.
  if (!EditMultiLine(window) && (key == VK_UP || key == VK_DOWN)) key = key == VK_UP ? VK_LEFT : VK_RIGHT;
  const int32_t line = EditLineOf(e, e.caret);
  const auto lastLine = static_cast<int32_t>(e.lines.size()) - 1;
  const auto vertical = [&](int32_t to) {
    if (e.goalX < 0) e.goalX = EditColumn(e, e.caret);
    const int32_t goal = e.goalX;
    EditMoveCaret(window, e, EditPosInLine(e, std::clamp(to, 0, lastLine), goal), shift, true);
    e.goalX = goal;
  };
  switch (key) {
    case VK_LEFT:
      if (!shift && EditSelStart(e) != EditSelEnd(e) && !ctrl)
        EditMoveCaret(window, e, EditSelStart(e), false);
      else
        EditMoveCaret(window, e, ctrl ? EditPrevWord(e, e.caret) : EditPrevChar(e, e.caret), shift);
      return;
    case VK_RIGHT:
      if (!shift && EditSelStart(e) != EditSelEnd(e) && !ctrl)
        EditMoveCaret(window, e, EditSelEnd(e), false);
      else
        EditMoveCaret(window, e, ctrl ? EditNextWord(e, e.caret) : EditNextChar(e, e.caret), shift);
      return;
    case VK_UP:
      return line == 0 ? EditMoveCaret(window, e, e.caret, shift) : vertical(line - 1);
    case VK_DOWN:
      return line == lastLine ? EditMoveCaret(window, e, e.caret, shift) : vertical(line + 1);
    case VK_PRIOR:
      return vertical(line - EditVisibleLines(window, e));
    case VK_NEXT:
      return vertical(line + EditVisibleLines(window, e));
    case VK_HOME:
      return EditMoveCaret(window, e, ctrl ? 0 : e.lines[line].start, shift);
    case VK_END:
      return EditMoveCaret(window, e, ctrl ? static_cast<int32_t>(e.text.size()) : e.lines[line].end, shift);
    case VK_DELETE:
      if (shift) {  // cut
        if (!readOnly && EditCopy(window, e)) EditReplace(window, e, "", EditRun::kNone);
        return;
      }
      if (readOnly) return;
      if (EditSelStart(e) == EditSelEnd(e)) e.anchor = EditNextChar(e, e.caret);
      EditReplace(window, e, "", EditRun::kDeleting);
      return;
    case VK_INSERT:
      if (ctrl)
        EditCopy(window, e);
      else if (shift)
        EditPaste(window, e);
      return;
    default:
      return;
  }
}

// Scrolls the first visible line to `line` (held to the lines).
void EditScrollTo(HWND window, EditState& e, int32_t line) {
  const int32_t top =
      std::clamp<int32_t>(line, 0, std::max<int32_t>(0, static_cast<int32_t>(e.lines.size()) - 1));
  if (top == e.firstLine) return;
  e.firstLine = top;
  EditUpdateScrollBar(window, e);
  InvalidateRect(window, nullptr, 1);
}

void EditPaint(HWND window, EditState& e) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (!dc) {
    EndPaint(window, &ps);
    return;
  }
  const bool readOnly = EditReadOnly(window);
  const bool enabled = IsWindowEnabled(window) != 0;
  const int32_t background = readOnly || !enabled ? COLOR_BTNFACE : COLOR_WINDOW;
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(background));
  HBRUSH brush = 0;
  if (const HWND parent = GetParent(window))
    brush =
        static_cast<HBRUSH>(SendMessageA(parent, readOnly || !enabled ? kEditCtlColorStatic : WM_CTLCOLOREDIT,
                                         static_cast<WPARAM>(dc), static_cast<LPARAM>(window)));
  if (!brush) brush = GetSysColorBrush(background);
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, brush);
  const COLORREF ink = GetTextColor(dc);
  HGDIOBJ oldFont = SelectObject(dc, e.font ? e.font : GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_TOP);
  const bool focused = GetFocus() == window;
  const bool showSelection = focused || (EditStyle(window) & ES_NOHIDESEL);
  const int32_t selFrom = EditSelStart(e), selTo = EditSelEnd(e);
  const int32_t visible = EditVisibleLines(window, e) + 1;
  const auto count = static_cast<int32_t>(e.lines.size());
  for (int32_t i = e.firstLine; i < count && i < e.firstLine + visible; ++i) {
    const EditLine& l = e.lines[i];
    const int32_t y = kEditMarginY + (i - e.firstLine) * e.lineHeight;
    // 64 bits: a line may be wider than 32-bit pixels reach; what is drawn
    // is clamped to the device's range.
    int64_t x = int64_t{kEditMarginX} - e.scrollX;
    auto at = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
    // The line in up to three runs: before, inside and after the selection.
    const int32_t cuts[4] = {l.start, std::clamp(selFrom, l.start, l.end), std::clamp(selTo, l.start, l.end),
                             l.end};
    for (int32_t run = 0; run < 3; ++run) {
      const int32_t from = cuts[run], to = cuts[run + 1];
      if (to <= from) continue;
      const int32_t width = EditWidth(e, from, to);
      const bool selected = run == 1 && showSelection;
      if (selected) {
        const RECT box{at(x), y, at(x + width), y + e.lineHeight};
        FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
      TextOutA(dc, at(x), y, e.text.data() + from, to - from);
      x += width;
    }
    // A selected line break shows as a space's width of highlight.
    if (showSelection && l.next > l.end && selFrom <= l.end && selTo > l.end) {
      const RECT box{at(x), y, at(x + EditAdvance(e, ' ')), y + e.lineHeight};
      FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
  }
  if (focused && enabled) {
    const int32_t line = EditLineOf(e, e.caret);
    if (line >= e.firstLine && line < e.firstLine + visible) {
      const int32_t x = kEditMarginX - e.scrollX + EditColumn(e, e.caret);
      const int32_t y = kEditMarginY + (line - e.firstLine) * e.lineHeight;
      HPEN pen = CreatePen(PS_SOLID, 1, ink);
      HGDIOBJ oldPen = SelectObject(dc, pen);
      MoveToEx(dc, x, y, nullptr);
      LineTo(dc, x, y + e.lineHeight);
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(window, &ps);
}

LRESULT EditProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto e = std::make_shared<EditState>();
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    if (create && create->lpszName) e->text = create->lpszName;
    EditMeasureFont(*e);
    EditLayOut(window, *e);
    EditStates& s = EditShared();
    std::lock_guard<std::mutex> g(s.lock);
    s.byWindow[window] = std::move(e);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    EditStates& s = EditShared();
    {
      std::lock_guard<std::mutex> g(s.lock);
      s.byWindow.erase(window);
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
  const std::shared_ptr<EditState> state = EditStateOf(window);
  if (!state) return DefWindowProcA(window, message, wParam, lParam);
  EditState& e = *state;
  switch (message) {
    case WM_CREATE:
      EditLayOut(window, e);
      EditUpdateScrollBar(window, e);
      return 0;
    case WM_SIZE:
      EditLayOut(window, e);
      EditShowCaret(window, e);
      InvalidateRect(window, nullptr, 1);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painting fills the background
    case WM_PAINT:
      EditPaint(window, e);
      return 0;
    case WM_SETTEXT:
      EditSetText(window, e, reinterpret_cast<const char*>(lParam));
      EditNotify(window, EN_CHANGE);
      return 1;
    case WM_SETFONT:
      e.font = static_cast<HFONT>(wParam);
      EditMeasureFont(e);
      EditLayOut(window, e);
      EditShowCaret(window, e);
      DefWindowProcA(window, message, wParam, 0);
      if (lParam) InvalidateRect(window, nullptr, 1);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (lParam) e.inDialog = true;
      if (EditMultiLine(window)) {
        code |= DLGC_WANTALLKEYS;
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_RETURN) &&
            !(EditStyle(window) & ES_WANTRETURN))
          code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
      }
      return code;
    }
    case WM_SETFOCUS:
      InvalidateRect(window, nullptr, 1);
      EditNotify(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e.selecting = false;
      if (GetCapture() == window) ReleaseCapture();
      InvalidateRect(window, nullptr, 1);
      EditNotify(window, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(window, nullptr, 1);
      return 0;
    case WM_CHAR:
      EditChar(window, e, static_cast<uint32_t>(wParam) & 0xFF);
      return 0;
    case WM_KEYDOWN:
      // Escape and Tab, which a multi-line control takes from the dialog
      // keys, are still the dialog's: Escape closes it, Tab (without Ctrl)
      // moves the focus on, Shift+Tab back.
      if (wParam == static_cast<WPARAM>(VK_ESCAPE) && e.inDialog && EditMultiLine(window)) {
        PostMessageA(GetParent(window), WM_CLOSE, 0, 0);
        return 0;
      }
      if (wParam == static_cast<WPARAM>(VK_TAB) && e.inDialog && EditMultiLine(window) &&
          !EditKeyDown(VK_CONTROL)) {
        SendMessageA(GetParent(window), WM_NEXTDLGCTL, EditKeyDown(VK_SHIFT) ? 1 : 0, 0);
        return 0;
      }
      EditKey(window, e, static_cast<int32_t>(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != window) SetFocus(window);
      const int32_t pos =
          EditPosFromPoint(e, static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16));
      EditMoveCaret(window, e, pos, (wParam & MK_SHIFT) != 0);
      e.selecting = true;
      SetCapture(window);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != window) SetFocus(window);
      EditSelectWord(
          window, e,
          EditPosFromPoint(e, static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16)));
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e.selecting)
        EditMoveCaret(
            window, e,
            EditPosFromPoint(e, static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16)),
            true);
      return 0;
    case WM_LBUTTONUP:
      if (e.selecting) {
        e.selecting = false;
        if (GetCapture() == window) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      e.selecting = false;
      return 0;
    case WM_VSCROLL: {
      const int32_t page = EditVisibleLines(window, e);
      switch (wParam & 0xFFFF) {
        case SB_LINEUP:
          EditScrollTo(window, e, e.firstLine - 1);
          break;
        case SB_LINEDOWN:
          EditScrollTo(window, e, e.firstLine + 1);
          break;
        case SB_PAGEUP:
          EditScrollTo(window, e, e.firstLine - page);
          break;
        case SB_PAGEDOWN:
          EditScrollTo(window, e, e.firstLine + page);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          EditScrollTo(window, e, static_cast<int16_t>(wParam >> 16));
          break;
        case SB_TOP:
          EditScrollTo(window, e, 0);
          break;
        case SB_BOTTOM:
          EditScrollTo(window, e, static_cast<int32_t>(e.lines.size()) - page);
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (!EditMultiLine(window)) return DefWindowProcA(window, message, wParam, lParam);
      EditScrollTo(window, e,
                   e.firstLine - static_cast<int16_t>(wParam >> 16) / WHEEL_DELTA * kEditWheelLines);
      return 0;
    case EM_GETSEL: {
      const auto from = static_cast<uint32_t>(EditSelStart(e)), to = static_cast<uint32_t>(EditSelEnd(e));
      if (wParam) *reinterpret_cast<uint32_t*>(wParam) = from;
      if (lParam) *reinterpret_cast<uint32_t*>(lParam) = to;
      return static_cast<LRESULT>(std::min<uint32_t>(from, 0xFFFF) | (std::min<uint32_t>(to, 0xFFFF) << 16));
    }
    case EM_SETSEL: {
      const auto from = static_cast<int32_t>(wParam), to = static_cast<int32_t>(lParam);
      const auto size = static_cast<int32_t>(e.text.size());
      if (from == -1) {
        EditMoveCaret(window, e, e.caret, false);
        return 0;
      }
      e.anchor = EditClampPos(e, from < 0 ? size : from);
      EditMoveCaret(window, e, to < 0 ? size : to, true);
      return 0;
    }
    case EM_SCROLLCARET:
      EditShowCaret(window, e);
      InvalidateRect(window, nullptr, 1);
      return 1;
    case EM_GETMODIFY:
      return e.modified ? 1 : 0;
    case EM_SETMODIFY:
      e.modified = wParam != 0;
      return 0;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(e.lines.size());
    case EM_LINEINDEX: {
      const auto line =
          static_cast<int32_t>(wParam) == -1 ? EditLineOf(e, e.caret) : static_cast<int32_t>(wParam);
      return line >= 0 && line < static_cast<int32_t>(e.lines.size()) ? e.lines[line].start : -1;
    }
    case EM_LINELENGTH: {
      const auto pos = static_cast<int32_t>(wParam);
      const EditLine& l = e.lines[EditLineOf(e, EditClampPos(e, pos < 0 ? e.caret : pos))];
      return l.end - l.start;
    }
    case EM_LINEFROMCHAR: {
      const auto pos = static_cast<int32_t>(wParam);
      return EditLineOf(e, EditClampPos(e, pos < 0 ? e.caret : pos));
    }
    case EM_GETFIRSTVISIBLELINE:
      return e.firstLine;
    case EM_POSFROMCHAR: {
      const auto pos = static_cast<int32_t>(wParam);
      if (pos < 0 || pos >= static_cast<int32_t>(e.text.size())) return -1;
      const int32_t x = kEditMarginX - e.scrollX + EditColumn(e, pos);
      const int32_t y = kEditMarginY + (EditLineOf(e, pos) - e.firstLine) * e.lineHeight;
      return static_cast<LRESULT>(MAKELPARAM(x, y) & 0xFFFFFFFF);
    }
    case EM_REPLACESEL:
      EditReplace(window, e, lParam ? reinterpret_cast<const char*>(lParam) : "", EditRun::kNone,
                  wParam != 0);
      return 0;
    case EM_LIMITTEXT:
      e.limit = wParam == 0 || wParam > static_cast<WPARAM>(kEditDefaultLimit) ? kEditDefaultLimit
                                                                               : static_cast<int32_t>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return e.limit;
    case EM_CANUNDO:
      return e.canUndo && !EditReadOnly(window) ? 1 : 0;
    case EM_UNDO:
    case WM_UNDO:
      return EditUndo(window, e) ? 1 : 0;
    case EM_EMPTYUNDOBUFFER:
      e.canUndo = false;
      e.run = EditRun::kNone;
      return 0;
    case EM_SETREADONLY: {
      const uint32_t style = EditStyle(window);
      SetWindowLongA(window, GWL_STYLE,
                     static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      InvalidateRect(window, nullptr, 1);
      return 1;
    }
    case WM_COPY:
      EditCopy(window, e);
      return 0;
    case WM_CUT:
      if (!EditReadOnly(window) && EditCopy(window, e)) EditReplace(window, e, "", EditRun::kNone);
      return 0;
    case WM_CLEAR:
      if (!EditReadOnly(window) && EditSelStart(e) != EditSelEnd(e))
        EditReplace(window, e, "", EditRun::kNone);
      return 0;
    case WM_PASTE:
      EditPaste(window, e);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterEditClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA c{};
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = EditProc;
    c.lpszClassName = kEditClass;
    RegisterClassA(&c);
  });
}

namespace {

// "EDIT" is a class of the system: there from the start, for every module.
const bool gEditClassRegistered = [] {
  RegisterEditClass();
  return true;
}();

}  // namespace
}  // namespace platform
