// The undo commands every unit shares for edits without a command of their
// own: a snapshot of a unit exchanged with the unit (MarkChangeCommand), one
// unit put in the place of another in the tree (ReplaceObjectCommand) and a
// unit's settings word exchanged (SetLayerCommand). Each application
// exchanges the two states, so applying again undoes and once more redoes.
// Each command holds a reference to the pool of every unit it holds, given
// back when it is destroyed.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/auObject.h"

// A unit and its snapshot: a copy of the unit and of its engine object in
// the unit's pool, taken before a change. The command owns the snapshot (one
// reference to it and to its engine object).
class MarkChangeCommand : public UndoCommand {
 public:
  // The snapshot takes the unit's tree links (parent, first child and both
  // neighbours) without entering the tree, so that what it brings back
  // stands in the same place.
  MarkChangeCommand(auObject* unit, auObject* snapshot);
  // The snapshot leaves its links and its engine object; the engine object
  // loses its unit, is named "_" and is released, then the snapshot.
  ~MarkChangeCommand() override;
  // Exchanges the contents of unit and snapshot, and of their engine
  // objects, each engine object keeping its id; the cross links are set
  // back, so that each unit keeps its own engine object. Blocks of
  // different classes or sizes are never exchanged: unit and snapshot so
  // are left alone, engine objects so are left as they are. The unit is made
  // dirty and sent update 11; a geometry unit updates its parent groups'
  // bounds.
  void Apply() override;

  auObject* Unit() const { return unit_; }
  auObject* Snapshot() const { return snapshot_; }

 private:
  ptr32<auObject> unit_;
  ptr32<auObject> snapshot_;
  UndoPoolRef unitPool_;
  UndoPoolRef snapshotPool_;
};

// Exchanges a unit in the tree with one out of it. The first application
// puts the replacement in the unit's place.
class ReplaceObjectCommand : public UndoCommand {
 public:
  ReplaceObjectCommand(auObject* unit, auObject* replacement);
  // Disposes the unit out of the tree with its subtree.
  ~ReplaceObjectCommand() override;
  // The unit in the tree goes out: its builder item forgets it (so that
  // unbinding a top unit leaves the item in the project), it is unbound,
  // made dirty, sent update 12 and loses its links. The other
  // takes its parent, first child and neighbours (its children become its
  // own), the builder item and binding; every reference to the outgoing
  // unit and to its engine object in the reference tables of every live
  // pool is turned to the incoming unit and its engine object. The incoming
  // unit is made dirty, sent update 11 and, when the outgoing unit or its
  // builder item was selected in the project, selected.
  void Apply() override;

  // The unit now in the tree, and the one out of it.
  auObject* In() const { return in_; }
  auObject* Out() const { return out_; }

 private:
  ptr32<auObject> in_;
  ptr32<auObject> out_;
  UndoPoolRef inPool_;
  UndoPoolRef outPool_;
};

// Exchanges the unit's settings word (GetLayer, SetLayer) with a held one.
class SetLayerCommand : public UndoCommand {
 public:
  SetLayerCommand(auObject* unit, UINT32 settings);
  // Update 7; the unit takes the held word and the command its former one,
  // with update 3 before and after; the unit is made dirty.
  void Apply() override;

  UINT32 Settings() const { return settings_; }

 private:
  ptr32<auObject> unit_;
  UndoPoolRef pool_;
  UINT32 settings_;
};

// The frame's makers of these commands (frEditRecorder's entries): each
// command is made and handed to frObject::ApplyEdit, which applies it once
// and records it; when no command can be made, error 1 is raised.
// MarkUnitChange takes over the snapshot also then; ReplaceUnit leaves the
// replacement to its caller then.
void MarkUnitChange(auObject* unit, auObject* snapshot);
void ReplaceUnit(auObject* unit, auObject* replacement);
void SetUnitLayer(auObject* unit, UINT32 settings);
