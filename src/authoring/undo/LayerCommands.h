// Undo commands of the layers: a layer shown or hidden, locked or unlocked,
// for every geometry unit of it under a root. Each application flips the
// layer's flag, so applying again undoes and once more redoes.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/auLayer.h"

// Holds the root unit and the layer (the model's: the command holds no
// reference of its own to it) and a reference on the root's pool.
class ToggleLayerCommand : public UndoCommand {
 public:
  ToggleLayerCommand(frObject* root, auLayer* layer);

 protected:
  // Each geometry unit under the root, the root included, in pre-order,
  // whose layer is the held one.
  template <typename Fn>
  void ForEachLayerUnit(Fn fn);
  // The layer's update 7 and the root made dirty, after the units.
  void Finish();

  ptr32<frObject> root_;
  UndoPoolRef pool_;
  ptr32<auLayer> layer_;
};

// The layer's visible flag flips; each of its units under the root gets
// update 3, UpdateGeomLayer (which hides or shows its engine object),
// update 3 and update 7.
class ToggleLayerVisibleCommand : public ToggleLayerCommand {
 public:
  using ToggleLayerCommand::ToggleLayerCommand;
  void Apply() override;
};

// The layer's locked flag flips; each of its units under the root gets
// UpdateGeomLayer (which locks it or edits it again), update 3 and
// update 7.
class ToggleLayerLockedCommand : public ToggleLayerCommand {
 public:
  using ToggleLayerCommand::ToggleLayerCommand;
  void Apply() override;
};

// The frame's makers of the two commands (frEditRecorder's
// ToggleLayerVisible and ToggleLayerLocked): made and handed to
// frObject::ApplyEdit on the root, which applies it once and records it.
void ToggleUnitLayerVisible(frObject* root, auLayer* layer);
void ToggleUnitLayerLocked(frObject* root, auLayer* layer);
