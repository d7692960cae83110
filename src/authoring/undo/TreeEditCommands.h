// The undo commands of tree edits of authoring units: putting a unit into
// its tree (ObjectInsertCommand, made after the unit was put in), taking it
// out (ObjectRemoveCommand, made after it was taken out) and moving it to
// another place (ObjectMoveCommand). Each holds a reference to the pool of
// the edited unit, given back when the command is destroyed. A builder
// package taken out or put back tells its models' units too; a geometry
// unit keeps its place in the world across a move, and geometry parents
// update their group bounds. A unit whose builder item leaves the project
// with it (a package's model) gets the same item back, at its place among
// its siblings, when it is put back.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/frObject.h"

struct Pool;
struct blObject;

// Insert and remove share their fields and their Apply: each application
// takes an attached unit out or puts a detached one back.
class ObjectTreeEditCommand : public UndoCommand {
 public:
  // A unit out of its tree is disposed with its subtree (and its builder
  // item released); the pool reference is released in every case.
  ~ObjectTreeEditCommand() override;
  void Apply() override;

  frObject* Unit() const { return unit_; }
  const attachInfo& Position() const { return position_; }
  BOOL Attached() const { return attached_; }

 protected:
  // pool: a reference the command takes over; null: the command takes one
  // to the unit's pool.
  ObjectTreeEditCommand(frObject* unit, const attachInfo* position, BOOL attached, Pool* pool = nullptr);

 private:
  ptr32<frObject> unit_;
  ptr32<Pool> pool_;         // the pool reference the command holds
  attachInfo position_;      // {parent, next sibling} while the unit is out
  BOOL attached_;            // the unit is in its tree now
  BOOL parentDirty_ = TRUE;  // the parent's dirty value to restore
  // The builder item of the unit's engine object that taking the unit out
  // took out of the project (unbinding a model releases its item): held,
  // with a reference on its pool, while the unit is out, and put back at
  // its place before the unit binds again, so that the project finds it as
  // the object's item instead of making a new one first in the package.
  ptr32<blObject> item_;
  ptr32<Pool> itemPool_;
  attachInfo itemPlace_;  // {package, next sibling} the item left
};

class ObjectInsertCommand : public ObjectTreeEditCommand {
 public:
  // For a builder item that is neither a package nor a group, the command
  // loads the item's chunk (its reference is the command's) and edits the
  // item's authoring unit instead, when it has one.
  explicit ObjectInsertCommand(frObject* unit);

 private:
  struct EditTarget {
    frObject* unit;
    Pool* pool;  // a reference taken for the command, or null
  };
  static EditTarget EditedUnit(frObject* unit);
  explicit ObjectInsertCommand(const EditTarget& target)
      : ObjectTreeEditCommand(target.unit, nullptr, TRUE, target.pool) {}
};

class ObjectRemoveCommand : public ObjectTreeEditCommand {
 public:
  ObjectRemoveCommand(frObject* unit, const attachInfo& position)
      : ObjectTreeEditCommand(unit, &position, FALSE) {}
};

class ObjectMoveCommand : public UndoCommand {
 public:
  // A target whose next sibling is the unit itself takes the unit's right
  // neighbour instead.
  ObjectMoveCommand(frObject* unit, const attachInfo& target);
  ~ObjectMoveCommand() override;
  void Apply() override;

  const attachInfo& Position() const { return position_; }

 private:
  ptr32<frObject> unit_;
  ptr32<Pool> pool_;
  attachInfo position_;  // where the next application puts the unit
};
