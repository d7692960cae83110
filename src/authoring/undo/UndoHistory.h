// UndoHistory: the groups of undo commands of the authoring host, one group
// per user action, on an undo stack and a redo stack. Its lists hold 32-bit
// addresses, so the history itself, its groups and its commands live low.
#pragma once

#include <cstddef>

#include "authoring/undo/UndoCommand.h"
#include "core/objects/frList.h"

struct UndoHistory {
  frSlist undoStack;         // groups (frDlist of commands), newest first
  frSlist redoStack;         // groups, newest first
  INT32 depth = 0;           // nesting depth of open groups
  INT32 limit = 0;           // most undo groups kept; negative: no limit
  ptr32<frDlist> openGroup;  // the group being filled while depth > 0, else null
  BOOL undoNext = FALSE;     // TRUE after an edit or a redo (a toggle undoes), FALSE after an undo

  // Zeroed. The limit stays 0 (every closed group is dropped at once) until
  // the owner sets one.
  UndoHistory() : undoStack{}, redoStack{}, openGroup(nullptr) {}
  // Deletes the redo groups, then the undo groups, with their commands.
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  static void* operator new(std::size_t bytes) noexcept;  // low heap; null when none is left
  static void operator delete(void* p) noexcept;

  // Opens a group (at depth 0) or joins the open one; answers the new depth.
  // An edit after an undo throws the whole history away, undo groups too.
  INT32 BeginGroup();
  // Answers the depth while it stays above 0; the outermost end closes the
  // group and answers the number of undo groups kept (SetLimit).
  INT32 EndGroup();
  // Deletes the open group's commands without applying them.
  void AbortGroup();
  // Hands the command to the open group and answers its node; with no open
  // group the command is destroyed and null is answered.
  frDlistNode* Record(UndoCommandPtr command);
  void Undo();
  void Redo();
  // Undo after an edit or a redo, else Redo.
  void ToggleUndo();
  // Keeps at most n undo groups (n < 0: all) and answers how many are kept
  // (n itself when negative).
  INT32 SetLimit(INT32 n);
  // Deletes the newest undo group without applying it.
  void DropLast();
  void Clear();
};
static_assert(sizeof(UndoHistory) == 32);
static_assert(offsetof(UndoHistory, undoStack) == 0);
static_assert(offsetof(UndoHistory, redoStack) == 8);
static_assert(offsetof(UndoHistory, depth) == 16);
static_assert(offsetof(UndoHistory, limit) == 20);
static_assert(offsetof(UndoHistory, openGroup) == 24);
static_assert(offsetof(UndoHistory, undoNext) == 28);
