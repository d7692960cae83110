// Auto Format's action and its command.
#include "editor/AutoFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace {

// The mode decides when FormatBlock hands back to its caller, so its recursion follows the
// script's nesting. In either mode it also stops after the last selected line.
constexpr int32_t kBodyMode = 5;   // a one-statement body: ends after its first plain line
constexpr int32_t kBlockMode = 6;  // a braced block: ends after its closing "}"

// The length of the line's leading white space.
size_t LeadingSpace(const std::string& text) {
  size_t n = 0;
  while (n < text.size() && std::isspace(static_cast<unsigned char>(text[n])) != 0) ++n;
  return n;
}

// Replaces the line's leading white space with `indent`.
void SetIndent(CSourceDocMfc& doc, int32_t line, const std::string& indent) {
  const std::string text = doc.GetLine(line);
  const std::string changed = indent + text.substr(LeadingSpace(text));
  char* buffer = doc.GetLineBuffer(line, static_cast<int32_t>(changed.size()) + 1);
  std::memcpy(buffer, changed.data(), changed.size());
  doc.ReleaseLineBuffer(line, static_cast<int32_t>(changed.size()));
}

// The braces of a line: "{" tokens less "}" tokens.
int32_t BraceBalance(CSourceDocMfc& doc, CSourceLanguage& language, int32_t line) {
  const std::string text = doc.GetLine(line);
  // Scanning resumes from the state the line above ended in, so a construct left open there
  // carries over into this line.
  uint16_t state = line > 0 ? doc.GetLineState(line - 1) : 0;
  const auto length = static_cast<int32_t>(text.size());
  int32_t balance = 0;
  for (int32_t pos = 0; pos < length;) {
    int32_t end = pos;
    const int32_t tokenClass = language.GetToken(text.data(), length, pos, state, end);
    if (tokenClass == kTokenEnd || end <= pos) break;
    // Only a token that is exactly one brace counts, not a brace inside a longer token. A line "}
    // else {" balances to 0.
    if (end - pos == 1 && text[pos] == '{') ++balance;
    if (end - pos == 1 && text[pos] == '}') --balance;
    pos = end;
  }
  return balance;
}

}  // namespace

int32_t CAutoFormatAction::ClassifyLine(CSourceDocMfc& doc, int32_t line) {
  CSourceLanguage* language = doc.GetLanguage();
  if (language == nullptr) return kLinePlain;
  const std::string text = doc.GetLine(line);
  uint16_t state = line > 0 ? doc.GetLineState(line - 1) : 0;
  const auto length = static_cast<int32_t>(text.size());
  // Later tokens overrule earlier ones: "if (a) {" goes from control to opens, "if (a) { b; }"
  // goes on from opens to plain, and "if (a) b;" turns plain at its semicolon.
  int32_t kind = kLinePlain;
  for (int32_t pos = 0; pos < length;) {
    int32_t end = pos;
    const int32_t tokenClass = language->GetToken(text.data(), length, pos, state, end);
    if (tokenClass == kTokenEnd || end <= pos) break;
    const std::string_view token(text.data() + pos, static_cast<size_t>(end - pos));
    if (token == "if" || token == "do" || token == "while" || token == "else")
      kind = kLineControl;
    else if (token == "{")
      kind = kLineOpens;
    else if (token == "}")
      kind = kind == kLineOpens ? kLinePlain : kLineCloses;
    else if (token == "case" || token == "default")
      kind = kLineLabel;
    else if (token == ";" && kind == kLineControl)
      kind = kLinePlain;
    pos = end;
  }
  return kind;
}

void CAutoFormatAction::Indent(CSourceDocMfc& doc, int32_t line, int32_t depth) {
  const std::string text = doc.GetLine(line);
  const std::string old = text.substr(0, LeadingSpace(text));
  const std::string indent(static_cast<size_t>(depth), '\t');
  // A line that is already right is not recorded, so the list holds only what Undo has to put
  // back.
  if (indent == old) return;
  changes.push_back({line, old});
  ++changedCount;
  SetIndent(doc, line, indent);
}

int32_t CAutoFormatAction::FormatBlock(CSourceDocMfc& doc, int32_t line, int32_t depth, int32_t previousKind,
                                       int32_t mode) {
  if (doc.GetLanguage() == nullptr) return lastLine + 1;
  while (line <= lastLine) {
    depth = std::max(depth, 0);
    int32_t kind = ClassifyLine(doc, line);
    // A block's own braces and a label sit one level out.
    const bool out =
        (kind == kLineOpens && previousKind == kLineControl) || kind == kLineCloses || kind == kLineLabel;
    Indent(doc, line, out && depth > 0 ? depth - 1 : depth);
    ++line;
    if (kind == kLineOpens) {
      // With the brace on its own line under a head, depth is already that of the body: below an
      // "if" at depth 1 this call has 2, so "{" gets one tab, the contents two and "}" one.
      // Otherwise the contents need the extra level added here.
      line = FormatBlock(doc, line, previousKind == kLineControl ? depth : depth + 1, kind, kBlockMode);
      // A braced body is the whole statement of a control head.
      if (mode == kBodyMode) kind = kLinePlain;
    } else if (kind == kLineControl) {
      // Heads nest: "if (a)", "while (b)" and "x;" on three lines from depth 0 get 0, 1 and 2
      // tabs. Setting the kind to plain afterwards lets an enclosing body end as well.
      line = FormatBlock(doc, line, depth + 1, kind, kBodyMode);
      kind = kLinePlain;
    }
    if (mode == kBodyMode && kind == kLinePlain) break;
    if (mode == kBlockMode && kind == kLineCloses) break;
    previousKind = kind;
  }
  return line;
}

bool CAutoFormatAction::Do(CSourceDocMfc& doc) {
  // Cleared first, so that running the action again records fresh indents instead of adding to the
  // old ones.
  changedCount = 0;
  changes.clear();
  CSourceLanguage* language = doc.GetLanguage();
  const int32_t count = doc.GetLineCount();
  lastLine = std::min(lastLine, count - 1);
  int32_t line = std::max(firstLine, 0);
  while (language != nullptr && line <= lastLine) {
    // The state at the line: the kind of the line above and the braces
    // open over every line above it. Below control heads the line is their
    // body, a level deeper for each head in the run above it.
    const int32_t previousKind = line >= 1 ? ClassifyLine(doc, line - 1) : kLinePlain;
    int32_t depth = 0;
    for (int32_t above = 0; above < line; ++above) depth += BraceBalance(doc, *language, above);
    depth = std::max(depth, 0);
    // With "{", "if (a)" and "while (b)" above, the braces give 1 and the two heads raise it to 3,
    // the depth FormatBlock itself would reach.
    for (int32_t head = line - 1; head >= 0 && ClassifyLine(doc, head) == kLineControl; --head) ++depth;
    // At least one line is taken, so the loop advances. When the call stops early, at a body's end
    // or a closing brace, the state is worked out again for the next line.
    line = FormatBlock(doc, line, depth, previousKind, previousKind == kLineControl ? kBodyMode : kBlockMode);
  }
  // Lines are visited in ascending order, so the first and last changes bound the range to rescan.
  if (!changes.empty()) doc.Rescan(changes.front().line, changes.back().line);
  doc.UpdateAllViews(nullptr);
  return true;
}

void CAutoFormatAction::Undo(CSourceDocMfc& doc) {
  for (const Change& change : changes) SetIndent(doc, change.line, change.oldIndent);
  if (!changes.empty()) doc.Rescan(changes.front().line, changes.back().line);
  doc.UpdateAllViews(nullptr);
}

void AutoFormatSelection(CSourceViewMfc& view) {
  CSourceDocMfc* doc = view.GetSourceDoc();
  if (doc == nullptr || !view.HasSelection()) return;
  const CSourcePos anchor = view.GetAnchor();
  const CSourcePos caret = view.GetCaret();
  // The caret may lie before the anchor, while the action needs its first and last lines in order.
  const CSourcePos from = std::min(anchor, caret);
  const CSourcePos to = std::max(anchor, caret);
  CSourceAction action;
  action.edit = std::make_shared<CAutoFormatAction>(from.line, to.line);
  action.caretBefore = caret;
  action.caretAfter = caret;
  doc->ExecuteAction(action);
  view.SetSelection(anchor, caret);
}
