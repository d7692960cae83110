// The source-editor component's document. The program's document supplies
// the lines (the ten line-store operations below); the component keeps the
// colouring state up to date (Rescan) and edits only through undoable
// actions (ExecuteAction), which it records for Undo and Redo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/component/Bookmarks.h"
#include "editor/component/SourceLanguage.h"
#include "platform/mfc/Document.h"

// A place in the text: a line and a column (a character index in the line).
struct CSourcePos {
  int32_t line = 0;
  int32_t col = 0;
  friend bool operator==(const CSourcePos&, const CSourcePos&) = default;
  friend auto operator<=>(const CSourcePos&, const CSourcePos&) = default;
};

class CSourceDocMfc;

// An undoable edit of its own kind: Do runs it (again on Redo), Undo puts
// back what it changed.
class CSourceEditAction {
 public:
  virtual ~CSourceEditAction() = default;
  virtual bool Do(CSourceDocMfc& doc) = 0;
  virtual void Undo(CSourceDocMfc& doc) = 0;
};

// An undoable edit: removes the text between start and removedEnd and puts
// inserted there. Lines of a text are separated by '\n'. The carets are
// where the view puts its caret after the action and after its undo.
struct CSourceAction {
  CSourcePos start;
  std::string removed;  // filled in when the action runs
  std::string inserted;
  CSourcePos removedEnd;
  CSourcePos caretAfter;
  CSourcePos caretBefore;
  bool typed = false;  // a typed character: runs of them merge into one step
  // An edit of its own kind in place of the text replacement, when set.
  std::shared_ptr<CSourceEditAction> edit;
};

class CSourceDocMfc : public CDocument {
  DECLARE_DYNAMIC(CSourceDocMfc)
 public:
  CSourceDocMfc() = default;

  // The line store, in the component's order.
  virtual CSourceLanguage* GetLanguage() = 0;
  virtual int32_t GetLineCount() = 0;
  virtual const char* GetLineText(int32_t line) = 0;
  virtual int32_t GetLineLength(int32_t line) = 0;
  virtual void DeleteLines(int32_t first, int32_t count) = 0;
  virtual void InsertLine(int32_t index) = 0;
  virtual char* GetLineBuffer(int32_t line, int32_t minLength) = 0;
  virtual void ReleaseLineBuffer(int32_t line, int32_t newLength) = 0;
  virtual uint16_t GetLineState(int32_t line) = 0;
  virtual void SetLineState(int32_t line, uint16_t state) = 0;

  // Recolours from first onward until, past last, a line's end state stops
  // changing.
  virtual void Rescan(int32_t first, int32_t last);
  // Runs the action and records it for Undo; FALSE on a read-only document.
  virtual BOOL ExecuteAction(const CSourceAction& action);
  // Runs the actions in order as one undo step; FALSE on a read-only
  // document or for no action.
  BOOL ExecuteStep(const std::vector<CSourceAction>& actions);

  BOOL CanUndo() const { return !m_undo.empty() && !m_bReadOnly; }
  BOOL CanRedo() const { return !m_redo.empty() && !m_bReadOnly; }
  // Undo and Redo of the last step; the caret the step leaves into *caret.
  BOOL Undo(CSourcePos* caret = nullptr);
  BOOL Redo(CSourcePos* caret = nullptr);
  // The next action starts a new undo step even when typed.
  void BreakUndoRun() { m_mergeOpen = false; }
  void ClearUndo();

  BOOL IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(BOOL bReadOnly) { m_bReadOnly = bReadOnly; }

  // The marked lines; the document's edits keep them on their lines.
  CSourceBookmarks& Bookmarks() { return m_bookmarks; }

  // Text access through the line store.
  std::string GetLine(int32_t line);
  // The text between two places ('\n' between lines).
  std::string GetText(CSourcePos from, CSourcePos to);
  // A place moved inside the text.
  CSourcePos Clamp(CSourcePos pos);

 protected:
  // The edits themselves, without recording: answer the end of the
  // inserted text and the removed text.
  CSourcePos InsertText(CSourcePos at, const std::string& text);
  std::string RemoveText(CSourcePos from, CSourcePos to);

 private:
  // One step: actions run in order and undone in reverse.
  using Step = std::vector<CSourceAction>;
  void Apply(CSourceAction& action);
  void Revert(const CSourceAction& action);
  std::vector<Step> m_undo;
  std::vector<Step> m_redo;
  bool m_mergeOpen = false;
  BOOL m_bReadOnly = FALSE;
  CSourceBookmarks m_bookmarks;
};
