// The undo history: opening, filling and closing groups, stepping groups
// between the undo and the redo stack, trimming to the limit.
//
// Kept as the authoring host has always behaved, though doubtful: a new edit
// after an undo throws away the whole history, the undo groups too (not only
// the redo groups), and the limit is 0, keeping no group at all, until the
// application sets one.
//
// Mended: while a group is open it is the newest undo group and Record writes
// into it, so Undo, Redo, ToggleUndo and DropLast do nothing then, and
// SetLimit never trims the open group away; each would otherwise leave
// openGroup naming a group that was moved to the redo stack or freed.
#include "authoring/undo/UndoHistory.h"

#include <memory>

#include "core/kernel/exSys.h"
#include "platform/LowMemory.h"

namespace {

// Deletes a group: its commands through their deleting destructors from the
// first node on, then its nodes, then the group.
void UndoHistoryDeleteGroup(frDlist* group) {
  if (!group) return;
  for (frDlistNode* n = group->head; n; n = n->next) delete static_cast<UndoCommand*>(n->item.get());
  group->Clear();
  platform::LowDelete(group);
}

// Deletes every group of a stack, newest first.
void UndoHistoryDeleteStack(frSlist* stack) {
  while (stack->head) UndoHistoryDeleteGroup(static_cast<frDlist*>(stack->PopFront()));
}

// Applying stops at a node without a command.
void UndoHistoryApplyNewestFirst(frDlist* group) {
  for (frDlistNode* n = group->tail; n && n->item; n = n->prev)
    static_cast<UndoCommand*>(n->item.get())->Apply();
}

void UndoHistoryApplyOldestFirst(frDlist* group) {
  for (frDlistNode* n = group->head; n && n->item; n = n->next)
    static_cast<UndoCommand*>(n->item.get())->Apply();
}

struct UndoHistoryGroupFree {
  void operator()(frDlist* group) const { platform::LowDelete(group); }
};

}  // namespace

void* UndoHistory::operator new(std::size_t bytes) noexcept { return platform::LowAlloc(bytes); }

void UndoHistory::operator delete(void* p) noexcept { platform::LowFree(p); }

UndoHistory::~UndoHistory() {
  UndoHistoryDeleteStack(&redoStack);
  UndoHistoryDeleteStack(&undoStack);
}

INT32 UndoHistory::BeginGroup() {
  if (depth == 0) {
    if (redoStack.head) Clear();
    // The group is freed again if its stack node cannot be had (error 1).
    std::unique_ptr<frDlist, UndoHistoryGroupFree> group(platform::LowNew<frDlist>());
    if (!group) {
      exTHROW(exErrOutOfMemory);
      return depth;
    }
    undoStack.Prepend(group.get());
    if (!undoStack.head || undoStack.head->item.get() != group.get()) return depth;
    openGroup = group.release();
  }
  return ++depth;
}

INT32 UndoHistory::EndGroup() {
  if (depth > 0 && --depth > 0) return depth;
  if (openGroup && !openGroup->head) {
    undoStack.Remove(openGroup);
    UndoHistoryDeleteGroup(openGroup);
  }
  openGroup = nullptr;
  undoNext = TRUE;
  return SetLimit(limit);
}

void UndoHistory::AbortGroup() {
  if (depth <= 0) return;
  depth = 0;
  if (openGroup) {
    undoStack.Remove(openGroup);
    UndoHistoryDeleteGroup(openGroup);
  }
  openGroup = nullptr;
  undoNext = TRUE;
}

frDlistNode* UndoHistory::Record(UndoCommandPtr command) {
  if (!openGroup || !command) return nullptr;
  frDlistNode* node = openGroup->Append(command.get());
  if (node) command.release();  // the group owns it now
  return node;
}

void UndoHistory::Undo() {
  if (depth > 0 || !undoStack.head) return;
  frDlist* group = static_cast<frDlist*>(undoStack.head->item.get());
  UndoHistoryApplyNewestFirst(group);
  redoStack.Prepend(group);  // before it leaves the undo stack, so a failed node loses nothing
  if (redoStack.head && redoStack.head->item.get() == group) undoStack.PopFront();
  undoNext = FALSE;
}

void UndoHistory::Redo() {
  if (depth > 0 || !redoStack.head) return;
  frDlist* group = static_cast<frDlist*>(redoStack.head->item.get());
  UndoHistoryApplyOldestFirst(group);
  undoStack.Prepend(group);
  if (undoStack.head && undoStack.head->item.get() == group) redoStack.PopFront();
  undoNext = TRUE;
}

void UndoHistory::ToggleUndo() {
  if (undoNext)
    Undo();
  else
    Redo();
}

INT32 UndoHistory::SetLimit(INT32 n) {
  limit = n;
  if (n < 0) return n;
  INT32 count = undoStack.Count();
  while (count > n && undoStack.tail && undoStack.tail->item.get() != openGroup.get()) {
    frDlist* oldest = static_cast<frDlist*>(undoStack.tail->item.get());
    undoStack.Remove(oldest);
    UndoHistoryDeleteGroup(oldest);
    --count;
  }
  return count;
}

void UndoHistory::DropLast() {
  if (depth > 0) return;
  UndoHistoryDeleteGroup(static_cast<frDlist*>(undoStack.PopFront()));
}

void UndoHistory::Clear() {
  AbortGroup();
  UndoHistoryDeleteStack(&redoStack);
  UndoHistoryDeleteStack(&undoStack);
}
