// Undo commands of the units: a geometry unit's layer exchanged
// (SetGeomLayerCommand), and the move of a builder item and its object
// into another package of the project (MoveToPackageCommand), by a copy
// made in the target package's pool that takes the object's place and its
// references. Each application exchanges the two states, so applying again
// undoes and once more redoes.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/auGeometry.h"

struct blObject;
struct blPackage;

// Exchanges a geometry unit's layer (GetGeomLayer, SetGeomLayer) with a
// held one (null: none). The layer is the model's: the command holds no
// reference of its own to it.
class SetGeomLayerCommand : public UndoCommand {
 public:
  SetGeomLayerCommand(auGeometry* unit, auLayer* layer);
  // The unit takes the held layer and the command its former one; update
  // 3, update 7, and the unit is made dirty.
  void Apply() override;

  auLayer* Layer() const { return layer_; }

 private:
  ptr32<auGeometry> unit_;
  UndoPoolRef pool_;
  ptr32<auLayer> layer_;
};

// The frame's maker of the layer command (frEditRecorder's SetGeomLayer):
// made and handed to frObject::ApplyEdit, which applies it once and records
// it; when no command can be made, error 1 is raised.
void SetUnitGeomLayer(auGeometry* unit, auLayer* layer);

// The object of a builder item moved from the item's package into another
// one of the same document, and the item with it. The command keeps both
// packages' chunks loaded for its whole life, and holds the item (one
// reference), the object and its copy: the one in use (in its package's
// top-level list) and the one out.
class MoveToPackageCommand : public UndoCommand {
 public:
  // Loads both chunks and copies the item's object into the target's pool:
  // a unit deeply (HCopy, options 24: its task copied unique, undoable),
  // another engine object with its owned blocks and children (options 3).
  // Raises 4 and answers null when the item has no engine object (the
  // source's chunk is unloaded again) or the target has no pool; a copy
  // that cannot be made raises 1. A null answer leaves nothing loaded.
  static MoveToPackageCommand* Create(blObject* item, blPackage* from, blPackage* to);
  // Disposes of the object out of use (its subtree with it), marks the
  // target's pool changed and unloads both chunks.
  ~MoveToPackageCommand() override;
  // Every package of the document turns the references bound to the
  // object in use (to a unit's engine object or to the unit) to the other
  // one; the item goes to the other package (last at first, then back to
  // its former place) and names the other object by its id; the object in
  // use leaves its package (a unit: update 12, HUnbind, Detach; another
  // object: its list and the pool's top-level list); the other one is put
  // in (a unit: at the top level of its pool, HBind, update 11, dirty;
  // another object: the pool's top-level list). Then the two change roles
  // for the next application.
  void Apply() override;

  // The object in use and its package; the one out of use and its package.
  spHandle* In() const { return in_; }
  spHandle* Out() const { return out_; }
  blPackage* InPackage() const { return inPackage_; }
  blPackage* OutPackage() const { return outPackage_; }

 private:
  MoveToPackageCommand(blObject* item, blPackage* from, blPackage* to, spHandle* object, spHandle* copy);

  ptr32<blObject> item_;
  attachInfo itemPlace_;  // where the next application puts the item
  ptr32<blPackage> inPackage_;
  ptr32<blPackage> outPackage_;
  ptr32<blPackage> target_;  // the package the copy was made in
  ptr32<spHandle> in_;       // a unit, or an engine object without one
  ptr32<spHandle> out_;
  UndoPoolRef docPool_;  // the pool of the project items
};
