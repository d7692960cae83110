// Undo commands of the layers: a layer added to or removed from its model's
// list, and a layer shown or hidden, locked or unlocked, for every geometry
// unit of it under a root. Each application does the opposite of the last,
// so applying again undoes and once more redoes.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/auLayer.h"

struct auModel;

// Holds the model, the layer and whether the next application adds it, and
// a reference on the model's pool. Adding: the model's AddLayer, then the
// layer's update 11; removing: the layer's update 12, then the model's
// RemoveLayer; then the model is made dirty and the flag flips. While the
// layer is out of the model the command owns it: destroyed then, it
// releases the layer.
class AddRemoveLayerCommand : public UndoCommand {
 public:
  AddRemoveLayerCommand(auModel* model, auLayer* layer, BOOL adding);
  ~AddRemoveLayerCommand() override;
  void Apply() override;

  BOOL Adding() const { return adding_; }

 private:
  ptr32<auModel> model_;
  UndoPoolRef pool_;
  ptr32<auLayer> layer_;
  BOOL adding_;
};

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

// The frame's makers of the commands (frEditRecorder's AddRemoveLayer,
// ToggleLayerVisible and ToggleLayerLocked): made and handed to
// frObject::ApplyEdit on the model or the root, which applies it once and
// records it.
void AddRemoveUnitLayer(auModel* model, auLayer* layer, BOOL adding);
void ToggleUnitLayerVisible(frObject* root, auLayer* layer);
void ToggleUnitLayerLocked(frObject* root, auLayer* layer);
