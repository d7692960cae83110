// The component's search and its Find and Replace dialogs.
#include "editor/component/FindDialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "editor/component/SourceViewMfc.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"

namespace {

bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '_';
}

// The casts matter: tolower is undefined for negative values other than EOF, which a signed char
// above 127 would give. Letters are folded one byte at a time.
bool SameChar(char a, char b, bool matchCase) {
  if (matchCase) return a == b;
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Whether the search's text stands in the line at col.
bool MatchesAt(const std::string& line, size_t col, const CSourceSearch& search) {
  const std::string& text = search.text;
  // The length is tested before the loop, so line[col + i] stays inside the line. An empty text
  // matches nowhere.
  if (text.empty() || col + text.size() > line.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (!SameChar(line[col + i], text[i], search.matchCase)) return false;
  if (search.wholeWord) {
    // A word boundary is asked for only at an end of the text that is itself a word character. So
    // "foo" is not found in "foobar", while "(x" is found in "f(x)" although a letter stands
    // before the parenthesis.
    if (col > 0 && IsWordChar(line[col - 1]) && IsWordChar(text.front())) return false;
    const size_t after = col + text.size();
    if (after < line.size() && IsWordChar(line[after]) && IsWordChar(text.back())) return false;
  }
  return true;
}

// The first match in the line starting in [from, to), or -1.
int32_t FirstIn(const std::string& line, int32_t from, int32_t to, const CSourceSearch& search) {
  // Both bounds limit where a match starts, not where it ends, so a match may run on past to.
  // INT32_MAX as to means up to the line's end.
  for (int32_t col = std::max(from, 0); col < to && col < static_cast<int32_t>(line.size()); ++col)
    if (MatchesAt(line, static_cast<size_t>(col), search)) return col;
  return -1;
}

// The last match in the line starting in [from, to), or -1.
int32_t LastIn(const std::string& line, int32_t from, int32_t to, const CSourceSearch& search) {
  // Scans right to left, so the first hit is the rightmost. An empty line or a to of 0 starts col
  // at -1 and the loop never runs.
  for (int32_t col = std::min(to, static_cast<int32_t>(line.size())) - 1; col >= std::max(from, 0); --col)
    if (MatchesAt(line, static_cast<size_t>(col), search)) return col;
  return -1;
}

std::string ItemText(HWND dialog, int32_t id) {
  // Text longer than 1023 characters is cut, since the last byte holds the terminator.
  char text[1024] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

void NotFound(HWND owner, const std::string& text) {
  std::string format;
  AfxLoadString(kStrFindNotFound, format);
  // The format's length plus the text's, and one for the terminator, is enough for a format with a
  // single %s; snprintf cuts whatever would not fit.
  std::vector<char> message(format.size() + text.size() + 1);
  std::snprintf(message.data(), message.size(), format.c_str(), text.c_str());
  MessageBoxA(owner, message.data(), "Find", MB_OK | MB_ICONASTERISK);
}

// The dialogs' shared state: the view searched and whether it is the Replace dialog.
struct FindSession {
  CSourceViewMfc* view;
  bool replace;
};

// The dialog's fields into the last search.
void ReadFields(HWND dialog, bool replace) {
  // Writes straight into the shared last search, so what a button reads here is also what Find
  // Next repeats after the dialog has closed.
  CSourceSearch& search = LastSearch();
  search.text = ItemText(dialog, kFindWhat);
  if (replace) search.replacement = ItemText(dialog, kReplaceWith);
  search.matchCase = IsDlgButtonChecked(dialog, kFindMatchCase) == BST_CHECKED;
  search.wholeWord = IsDlgButtonChecked(dialog, kFindWholeWord) == BST_CHECKED;
  // The Replace dialog searches downward.
  search.down = replace || IsDlgButtonChecked(dialog, kFindUp) != BST_CHECKED;
}

void InitFields(HWND dialog, CSourceViewMfc& view, bool replace) {
  const CSourceSearch& search = LastSearch();
  // A selection inside one line is what is looked for; else the last text.
  const std::string selected = view.GetSelectedText();
  // A match never spans lines, so a selection with a line break could not be found and the last
  // search's text is offered instead.
  const bool useSelection = !selected.empty() && selected.find('\n') == std::string::npos;
  SetDlgItemTextA(dialog, kFindWhat, useSelection ? selected.c_str() : search.text.c_str());
  if (replace) SetDlgItemTextA(dialog, kReplaceWith, search.replacement.c_str());
  CheckDlgButton(dialog, kFindMatchCase, search.matchCase ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kFindWholeWord, search.wholeWord ? BST_CHECKED : BST_UNCHECKED);
  if (!replace) {
    CheckDlgButton(dialog, kFindUp, search.down ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(dialog, kFindDown, search.down ? BST_CHECKED : BST_UNCHECKED);
  }
}

intptr_t FindProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The session arrives only with this message. It is kept in the dialog's user slot, where each
    // later message picks it up.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    const auto* session = reinterpret_cast<FindSession*>(lParam);
    InitFields(dialog, *session->view, session->replace);
    return 1;
  }
  const auto* session = reinterpret_cast<FindSession*>(GetWindowLongPtrA(dialog, DWLP_USER));
  // Messages sent before WM_INITDIALOG find no session yet and go to the default handling, as does
  // everything that is not a command.
  if (message != WM_COMMAND || session == nullptr) return 0;
  CSourceViewMfc& view = *session->view;
  switch (static_cast<int32_t>(wParam & 0xFFFF)) {
    case IDOK:  // Find Next
      ReadFields(dialog, session->replace);
      if (LastSearch().text.empty()) return 1;
      // The Find dialog closes on a match; the Replace dialog stays.
      if (SourceSearchAgain(view, dialog) && !session->replace) EndDialog(dialog, IDOK);
      return 1;
    case kReplaceOne: {
      ReadFields(dialog, true);
      const CSourceSearch& search = LastSearch();
      if (search.text.empty()) return 1;
      const CSourcePos from = std::min(view.GetAnchor(), view.GetCaret());
      const CSourcePos to = std::max(view.GetAnchor(), view.GetCaret());
      // Replaces only when the selection is itself a match under the fields as they stand now.
      // Otherwise the press just moves on to the next match, so the user sees a match selected
      // before it is changed.
      if (view.HasSelection() && view.GetSourceDoc() != nullptr &&
          IsMatch(*view.GetSourceDoc(), search, from, to))
        view.ReplaceSelection(search.replacement);
      SourceSearchAgain(view, dialog);
      return 1;
    }
    case kReplaceAll:
      ReadFields(dialog, true);
      if (!LastSearch().text.empty() && SourceReplaceAll(view) == 0) NotFound(dialog, LastSearch().text);
      return 1;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return 1;
    default:
      return 0;
  }
}

void RunDialog(CSourceViewMfc& view, bool replace) {
  // The session can live on the stack because DialogBoxParamA is modal: it returns only once
  // FindProc has ended the dialog.
  FindSession session{&view, replace};
  DialogBoxParamA(0, MAKEINTRESOURCEA(replace ? kReplaceDialog : kFindDialog), view.m_hWnd, FindProc,
                  reinterpret_cast<LPARAM>(&session));
}

}  // namespace

// One object for the whole process, created on the first call. Callers get a reference, so a
// change made through it is seen by every later search.
CSourceSearch& LastSearch() {
  static CSourceSearch search;
  return search;
}

bool IsMatch(CSourceDocMfc& doc, const CSourceSearch& search, CSourcePos start, CSourcePos end) {
  // The places must be in order and exactly as far apart as the text is long; swapped ends give a
  // negative distance and so no match.
  if (start.line != end.line || end.col - start.col != static_cast<int32_t>(search.text.size())) return false;
  return MatchesAt(doc.GetLine(start.line), static_cast<size_t>(start.col), search);
}

bool FindInDocument(CSourceDocMfc& doc, const CSourceSearch& search, CSourcePos from, CSourcePos* start,
                    CSourcePos* end) {
  const int32_t count = doc.GetLineCount();
  if (search.text.empty() || count <= 0) return false;
  from = doc.Clamp(from);
  const auto found = [&](int32_t line, int32_t col) {
    *start = {line, col};
    *end = {line, col + static_cast<int32_t>(search.text.size())};
    return true;
  };
  constexpr int32_t kAll = INT32_MAX;
  // The place's line is searched twice: its part past the place first, the
  // rest last, after the wrap.
  for (int32_t step = 0; step <= count; ++step) {
    const bool last = step == count;
    if (search.down) {
      const int32_t line = (from.line + step) % count;
      const std::string text = doc.GetLine(line);
      const int32_t col = step == 0 ? FirstIn(text, from.col, kAll, search)
                          : last    ? FirstIn(text, 0, from.col, search)
                                    : FirstIn(text, 0, kAll, search);
      if (col >= 0) return found(line, col);
    } else {
      const int32_t line = ((from.line - step) % count + count) % count;
      const std::string text = doc.GetLine(line);
      // Upward, a match starting exactly at the place is left to the last step, after the wrap.
      // That way a selected match is found again only when there is no other.
      const int32_t col = step == 0 ? LastIn(text, 0, from.col, search)
                          : last    ? LastIn(text, from.col, kAll, search)
                                    : LastIn(text, 0, kAll, search);
      if (col >= 0) return found(line, col);
    }
  }
  return false;
}

bool SourceSearchAgain(CSourceViewMfc& view, HWND owner) {
  CSourceDocMfc* doc = view.GetSourceDoc();
  const CSourceSearch& search = LastSearch();
  if (doc == nullptr || search.text.empty()) return false;
  // Downward from the selection's end, upward from its start, so a match
  // already selected is passed.
  const CSourcePos from =
      search.down ? std::max(view.GetAnchor(), view.GetCaret()) : std::min(view.GetAnchor(), view.GetCaret());
  CSourcePos start, end;
  if (!FindInDocument(*doc, search, from, &start, &end)) {
    NotFound(owner, search.text);
    return false;
  }
  doc->BreakUndoRun();
  view.SetSelection(start, end);
  return true;
}

int32_t SourceReplaceAll(CSourceViewMfc& view) {
  CSourceDocMfc* doc = view.GetSourceDoc();
  const CSourceSearch& search = LastSearch();
  if (doc == nullptr || search.text.empty()) return 0;
  // Every match, line by line and left to right without overlaps, replaced
  // from the last to the first so each place still holds when its turn comes.
  std::vector<CSourceAction> actions;
  const auto length = static_cast<int32_t>(search.text.size());
  for (int32_t line = 0; line < doc->GetLineCount(); ++line) {
    const std::string text = doc->GetLine(line);
    // All matches are collected before anything is edited, so replacing "a" with "aa" does not
    // find its own output. Going on at col + length prevents overlaps: "aa" in "aaaaa" matches at
    // 0 and 2.
    for (int32_t col = FirstIn(text, 0, INT32_MAX, search); col >= 0;
         col = FirstIn(text, col + length, INT32_MAX, search)) {
      CSourceAction action;
      action.start = {line, col};
      action.removedEnd = {line, col + length};
      action.inserted = search.replacement;
      action.caretBefore = view.GetCaret();
      action.caretAfter = {line, col + static_cast<int32_t>(search.replacement.size())};
      actions.push_back(action);
    }
  }
  if (actions.empty()) return 0;
  std::reverse(actions.begin(), actions.end());
  const CSourcePos caret = actions.front().caretAfter;
  doc->BreakUndoRun();
  if (!doc->ExecuteStep(actions)) return 0;
  view.SetCaret(caret);
  return static_cast<int32_t>(actions.size());
}

void SourceFind(CSourceViewMfc& view) { RunDialog(view, false); }

void SourceReplace(CSourceViewMfc& view) { RunDialog(view, true); }

void SourceFindNext(CSourceViewMfc& view) {
  if (LastSearch().text.empty()) {
    SourceFind(view);
    return;
  }
  SourceSearchAgain(view, view.m_hWnd);
}
