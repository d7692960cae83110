// Find, Find Next and Replace of the source-editor component: the search
// over a document's lines (letter case and whole words optional, upward or
// downward, wrapping once around the document), the last search that Find
// Next repeats, and the Find and Replace dialogs a view runs.
#pragma once

#include <cstdint>
#include <string>

#include "editor/component/SourceDocMfc.h"

class CSourceViewMfc;

// The component's commands.
constexpr UINT kSourceCmdFind = 57636;
constexpr UINT kSourceCmdReplace = 57641;
constexpr UINT kSourceCmdFindNext = 32774;

// The dialogs' templates and items, and the message of a search that failed.
constexpr UINT kFindDialog = 30100;
constexpr UINT kReplaceDialog = 30101;
constexpr int32_t kFindWhat = 1152;
constexpr int32_t kReplaceWith = 1153;
constexpr int32_t kFindWholeWord = 1040;
constexpr int32_t kFindMatchCase = 1041;
constexpr int32_t kFindUp = 1056;
constexpr int32_t kFindDown = 1057;
constexpr int32_t kReplaceOne = 1024;
constexpr int32_t kReplaceAll = 1025;
constexpr UINT kStrFindNotFound = 30100;

// What is searched for and how.
struct CSourceSearch {
  std::string text;
  std::string replacement;
  bool matchCase = false;
  bool wholeWord = false;
  bool down = true;
};

// The process's last search, which Find Next repeats; its text is empty
// until a search ran.
CSourceSearch& LastSearch();

// The next match of the search from a place: downward the first one that
// starts at or after it, upward the last one that starts before it, then
// around the document's other end back to the place. True with the
// match's start and end; false for an empty text or no match. A match lies
// inside one line.
bool FindInDocument(CSourceDocMfc& doc, const CSourceSearch& search, CSourcePos from, CSourcePos* start,
                    CSourcePos* end);
// Whether the text between two places is a match of the search (its letter
// case and whole-word rules).
bool IsMatch(CSourceDocMfc& doc, const CSourceSearch& search, CSourcePos start, CSourcePos end);

// The view's commands. Find: the Find dialog, whose Find Next selects the
// next match and closes it. Find Next: the last search again (the Find
// dialog when there was none). Replace: the Replace dialog, which stays
// open over Find Next, Replace (the selected match, then the next) and
// Replace All (every match of the document, one undo step).
void SourceFind(CSourceViewMfc& view);
void SourceFindNext(CSourceViewMfc& view);
void SourceReplace(CSourceViewMfc& view);
// Searches from the selection with the last search and selects the match;
// tells the user (a message box owned by owner) when there is none.
bool SourceSearchAgain(CSourceViewMfc& view, HWND owner);
// Replaces every match of the last search in the view's document as one
// undo step; answers how many.
int32_t SourceReplaceAll(CSourceViewMfc& view);
