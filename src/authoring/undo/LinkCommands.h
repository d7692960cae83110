// The undo commands of the link and winged-edge mesh units: a link vertex
// inserted or removed, a link vertex's record exchanged, and an edge of a
// winged-edge mesh added or removed. Each application exchanges the held
// state with the unit's (or flips its direction), so applying again undoes
// and once more redoes. Each holds a reference on the unit's pool for its
// whole life.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/auLink.h"
#include "frame/auPolyBase.h"

// Holds a link-vertex record and which of inserting and removing comes next.
class InsertLinkVertCommand : public UndoCommand {
 public:
  InsertLinkVertCommand(auLink* unit, const mdLinkVert& lv, BOOL inserting);
  // Update 3; inserts the record (InsertLinkVert, which gives it its index)
  // or removes the entry at its index (RemoveLinkVert, which gives back its
  // offset and fraction); update 27; dirty; the direction flips.
  void Apply() override;

 private:
  ptr32<auLink> unit_;
  UndoPoolRef poolRef_;
  mdLinkVert lv_;
  BOOL inserting_;
};

// Holds a link-vertex record (its index names the entry).
class SetLinkVertCommand : public UndoCommand {
 public:
  SetLinkVertCommand(auLink* unit, const mdLinkVert& lv);
  // With an owner mesh: the entry and the held record exchanged
  // (GetLinkVert, SetLinkVert), then UpdatePolyBounds; update 26; dirty.
  void Apply() override;

 private:
  ptr32<auLink> unit_;
  UndoPoolRef poolRef_;
  mdLinkVert lv_;
};

// Holds an edge record and which of adding and removing comes next.
class AddRemoveEdgeCommand : public UndoCommand {
 public:
  AddRemoveEdgeCommand(auPolyBase* unit, const edgeInfo& info, BOOL adding);
  // Dirty; adds the edge (AddEdge, then update 3) or removes it (update 3
  // first, then RemoveEdge, which fills the record for the next adding);
  // the direction flips.
  void Apply() override;

 private:
  ptr32<auPolyBase> unit_;
  UndoPoolRef poolRef_;
  edgeInfo info_;
  BOOL adding_;
};

// The frame's makers of the commands (frEditRecorder's entries), each
// handed to frObject::ApplyEdit.
void ApplyInsertLinkVert(auLink* unit, const mdLinkVert* lv, BOOL inserting);
void ApplySetLinkVert(auLink* unit, const mdLinkVert* lv);
void ApplyAddRemoveEdge(auPolyBase* unit, const edgeInfo* info, BOOL adding);
