/*
 * Edits text by line and column on top of a store that works in whole lines, and records the edits
 * for undo and redo. InsertText and RemoveText change the lines and keep the bookmarks in step;
 * Apply and Revert combine the two and then rescan the language states. ExecuteAction and
 * ExecuteStep apply new edits and push them on the undo stack, while Undo and Redo move a step
 * between the two stacks. All four mark the document modified and update the views last, when the
 * lines are complete.
 */
#include "editor/component/SourceDocMfc.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CSourceDocMfc, CDocument)

std::string CSourceDocMfc::GetLine(int32_t line) {
  const char* text = GetLineText(line);
  const int32_t length = GetLineLength(line);
  return text != nullptr && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

CSourcePos CSourceDocMfc::Clamp(CSourcePos pos) {
  const int32_t count = GetLineCount();
  if (count <= 0) return {};
  pos.line = std::clamp(pos.line, 0, count - 1);
  // The line is clamped first because the column's limit depends on it. A column equal to the
  // length is valid: it is the place after the last character.
  pos.col = std::clamp(pos.col, 0, GetLineLength(pos.line));
  return pos;
}

std::string CSourceDocMfc::GetText(CSourcePos from, CSourcePos to) {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) std::swap(from, to);
  std::string out;
  for (int32_t line = from.line; line <= to.line; ++line) {
    const std::string text = GetLine(line);
    const int32_t a = line == from.line ? from.col : 0;
    const int32_t b = line == to.line ? to.col : static_cast<int32_t>(text.size());
    // The break is added between lines but not after the last: from column 1 of "ab" to column 1
    // of "cd" below it gives "b\nc".
    out.append(text, static_cast<size_t>(a), static_cast<size_t>(b - a));
    if (line != to.line) out.push_back('\n');
  }
  return out;
}

CSourcePos CSourceDocMfc::InsertText(CSourcePos at, const std::string& text) {
  // A document without lines gets one first, since the text needs a line to go into.
  if (GetLineCount() == 0) InsertLine(0);
  at = Clamp(at);
  const auto breaks = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
  if (at.col == 0 && breaks > 0) {
    m_bookmarks.LinesInserted(at.line, breaks);
    // Lines broken off at a line's start go in above it: the line keeps its
    // entry in the store, and what the program keeps beside it.
    CSourcePos end = at;
    size_t begin = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', begin)) {
      InsertLine(end.line);
      const std::string piece = text.substr(begin, nl - begin);
      char* buffer = GetLineBuffer(end.line, static_cast<int32_t>(piece.size()) + 1);
      std::memcpy(buffer, piece.data(), piece.size());
      ReleaseLineBuffer(end.line, static_cast<int32_t>(piece.size()));
      ++end.line;
      begin = nl + 1;
    }
    const std::string last = text.substr(begin);
    const std::string line = last + GetLine(end.line);
    char* buffer = GetLineBuffer(end.line, static_cast<int32_t>(line.size()) + 1);
    std::memcpy(buffer, line.data(), line.size());
    ReleaseLineBuffer(end.line, static_cast<int32_t>(line.size()));
    end.col = static_cast<int32_t>(last.size());
    return end;
  }
  // The line keeps its head, and with it its mark; the new lines follow it.
  m_bookmarks.LinesInserted(at.line + 1, breaks);
  std::string line = GetLine(at.line);
  const std::string tail = line.substr(static_cast<size_t>(at.col));
  line.resize(static_cast<size_t>(at.col));
  CSourcePos end = at;
  size_t begin = 0;
  for (;;) {
    const size_t nl = text.find('\n', begin);
    const std::string piece = text.substr(begin, nl == std::string::npos ? std::string::npos : nl - begin);
    line += piece;
    if (nl == std::string::npos) break;
    // Close this line and open the next.
    char* buffer = GetLineBuffer(end.line, static_cast<int32_t>(line.size()) + 1);
    std::memcpy(buffer, line.data(), line.size());
    ReleaseLineBuffer(end.line, static_cast<int32_t>(line.size()));
    ++end.line;
    InsertLine(end.line);
    line.clear();
    begin = nl + 1;
  }
  // Taken before the tail is joined on, so the answer is the place right after the inserted text
  // and not the line's end.
  end.col = static_cast<int32_t>(line.size());
  line += tail;
  char* buffer = GetLineBuffer(end.line, static_cast<int32_t>(line.size()) + 1);
  std::memcpy(buffer, line.data(), line.size());
  ReleaseLineBuffer(end.line, static_cast<int32_t>(line.size()));
  return end;
}

std::string CSourceDocMfc::RemoveText(CSourcePos from, CSourcePos to) {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) std::swap(from, to);
  // The text must be read before any line goes, because the caller keeps it for undo.
  std::string removed = GetText(from, to);
  if (from == to) return removed;
  if (from.col == 0 && to.line > from.line) {
    // Whole lines from a line's start go, and the last line keeps its entry.
    const std::string tail = GetLine(to.line).substr(static_cast<size_t>(to.col));
    DeleteLines(from.line, to.line - from.line);
    m_bookmarks.LinesRemoved(from.line, to.line - from.line);
    char* buffer = GetLineBuffer(from.line, static_cast<int32_t>(tail.size()) + 1);
    std::memcpy(buffer, tail.data(), tail.size());
    ReleaseLineBuffer(from.line, static_cast<int32_t>(tail.size()));
    return removed;
  }
  const std::string head = GetLine(from.line).substr(0, static_cast<size_t>(from.col));
  const std::string tail = GetLine(to.line).substr(static_cast<size_t>(to.col));
  if (to.line > from.line) {
    // Here the first line keeps its entry and the lines after it, up to and including to.line, are
    // deleted; their remaining tail joins the head.
    DeleteLines(from.line + 1, to.line - from.line);
    m_bookmarks.LinesRemoved(from.line + 1, to.line - from.line);
  }
  const std::string joined = head + tail;
  char* buffer = GetLineBuffer(from.line, static_cast<int32_t>(joined.size()) + 1);
  std::memcpy(buffer, joined.data(), joined.size());
  ReleaseLineBuffer(from.line, static_cast<int32_t>(joined.size()));
  return removed;
}

// Changes the action as well as the document: the clamped, ordered places and the removed text are
// stored in it, and Revert relies on them. An action with its own edit object leaves all the work
// to that object.
void CSourceDocMfc::Apply(CSourceAction& action) {
  if (action.edit) {
    action.edit->Do(*this);
    return;
  }
  action.start = Clamp(action.start);
  action.removedEnd = Clamp(action.removedEnd);
  if (action.removedEnd < action.start) std::swap(action.start, action.removedEnd);
  action.removed = RemoveText(action.start, action.removedEnd);
  const CSourcePos end = InsertText(action.start, action.inserted);
  Rescan(action.start.line, end.line);
}

void CSourceDocMfc::Revert(const CSourceAction& action) {
  if (action.edit) {
    action.edit->Undo(*this);
    return;
  }
  // The inserted text runs from start to the place its lines reach.
  CSourcePos end = action.start;
  const auto lines = std::count(action.inserted.begin(), action.inserted.end(), '\n');
  end.line += static_cast<int32_t>(lines);
  const size_t lastNl = action.inserted.rfind('\n');
  const auto lastLength = static_cast<int32_t>(
      lastNl == std::string::npos ? action.inserted.size() : action.inserted.size() - lastNl - 1);
  end.col = (lines == 0 ? action.start.col : 0) + lastLength;
  RemoveText(action.start, end);
  const CSourcePos back = InsertText(action.start, action.removed);
  Rescan(action.start.line, back.line);
}

BOOL CSourceDocMfc::ExecuteAction(const CSourceAction& action) {
  if (m_bReadOnly) return FALSE;
  CSourceAction done = action;
  Apply(done);
  // A typed character right after the last typed one joins its step.
  bool merged = false;
  if (done.typed && m_mergeOpen && !m_undo.empty()) {
    const CSourceAction& last = m_undo.back().back();
    // The typed character must start exactly where the last one left the caret and replace
    // nothing. Typing over a selection therefore makes a step of its own, and the character after
    // it starts another.
    if (last.typed && done.removed.empty() && last.caretAfter == done.start) {
      m_undo.back().push_back(done);
      merged = true;
    }
  }
  if (!merged) m_undo.push_back(Step{done});
  m_mergeOpen = done.typed && done.removed.empty();
  // The undone steps hold places in the text as it was before this edit, so they can no longer be
  // applied.
  m_redo.clear();
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr);
  return TRUE;
}

BOOL CSourceDocMfc::ExecuteStep(const std::vector<CSourceAction>& actions) {
  if (m_bReadOnly || actions.empty()) return FALSE;
  Step step = actions;
  // Applied in the order given, so each action's places must fit the text as the earlier ones
  // leave it.
  for (CSourceAction& action : step) Apply(action);
  m_undo.push_back(std::move(step));
  m_mergeOpen = false;
  m_redo.clear();
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr);
  return TRUE;
}

BOOL CSourceDocMfc::Undo(CSourcePos* caret) {
  if (!CanUndo()) return FALSE;
  Step step = std::move(m_undo.back());
  m_undo.pop_back();
  // Last action first, because each one's places are valid only in the text that it left behind.
  for (auto it = step.rbegin(); it != step.rend(); ++it) Revert(*it);
  if (caret != nullptr) *caret = step.front().caretBefore;
  m_redo.push_back(std::move(step));
  m_mergeOpen = false;
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr);
  return TRUE;
}

BOOL CSourceDocMfc::Redo(CSourcePos* caret) {
  if (!CanRedo()) return FALSE;
  Step step = std::move(m_redo.back());
  m_redo.pop_back();
  for (CSourceAction& action : step) Apply(action);
  if (caret != nullptr) *caret = step.back().caretAfter;
  m_undo.push_back(std::move(step));
  m_mergeOpen = false;
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr);
  return TRUE;
}

void CSourceDocMfc::ClearUndo() {
  m_undo.clear();
  m_redo.clear();
  m_mergeOpen = false;
}

// Brings the stored line states up to date from first on. The state of the line before first must
// already be right, as the scan starts from it.
void CSourceDocMfc::Rescan(int32_t first, int32_t last) {
  CSourceLanguage* language = GetLanguage();
  const int32_t count = GetLineCount();
  if (language == nullptr || first >= count) return;
  first = std::max(first, 0);
  uint16_t state = first > 0 ? GetLineState(first - 1) : 0;
  for (int32_t line = first; line < count; ++line) {
    const uint16_t next = language->ScanLine(GetLineText(line), GetLineLength(line), state);
    const uint16_t old = GetLineState(line);
    SetLineState(line, next);
    state = next;
    // The lines up to last were edited (a new line's stored state means
    // nothing), so the scan stops only at a later line whose state holds.
    if (line > last && next == old) break;
  }
}
