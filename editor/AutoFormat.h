// Auto Format (command 32784, Alt+F8): the selected lines of a script get
// tabs for indentation by the language's block structure: braces, the
// control words "if", "do", "while" and "else" (whose next line is a
// one-statement body), and "case" and "default" labels one level out. Only
// each line's leading white space changes, as one undoable step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/component/SourceViewMfc.h"

constexpr UINT kCmdAutoFormat = 32784;

// What one line does to the block structure.
enum LineKind : int32_t {
  kLinePlain = 0,
  kLineOpens = 1,    // opens a block
  kLineCloses = 2,   // closes a block
  kLineLabel = 3,    // a "case" or "default" label
  kLineControl = 4,  // a control head without its body on the line
};

class CAutoFormatAction : public CSourceEditAction {
 public:
  CAutoFormatAction(int32_t first, int32_t last) : firstLine(first), lastLine(last) {}
  bool Do(CSourceDocMfc& doc) override;
  void Undo(CSourceDocMfc& doc) override;

  struct Change {
    int32_t line;
    std::string oldIndent;  // the line's leading white space before the change
  };
  int32_t changedCount = 0;
  std::vector<Change> changes;
  int32_t firstLine;
  int32_t lastLine;

  // The kind of a line by its tokens in the document's language (plain
  // without one).
  static int32_t ClassifyLine(CSourceDocMfc& doc, int32_t line);

 private:
  // Formats lines from `line` on in mode 5 (a one-statement body) or 6 (a
  // braced block); answers the first line it did not take.
  int32_t FormatBlock(CSourceDocMfc& doc, int32_t line, int32_t depth, int32_t previousKind, int32_t mode);
  void Indent(CSourceDocMfc& doc, int32_t line, int32_t depth);
};

// The command on a view: without a selection nothing happens; else the
// action runs through the document's ExecuteAction and the selection is
// put back as it was.
void AutoFormatSelection(CSourceViewMfc& view);
