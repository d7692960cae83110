// The layer commands: a layer added or removed, shown or hidden, locked or
// unlocked.
#include "authoring/undo/LayerCommands.h"

#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/frTreeWalker.h"

// The makers at the end build a command and hand it to frObject::ApplyEdit, and each Apply then
// does the opposite of the one before. The add and remove command remembers its direction in a
// flag of its own, while the toggles read the layer's present flag and turn it over, then pass
// through the layer's units and close with Finish.
AddRemoveLayerCommand::AddRemoveLayerCommand(auModel* model, auLayer* layer, BOOL adding)
    : model_(model), pool_(model), layer_(layer), adding_(adding) {}

// The flag names the next step, so TRUE means the layer is out of the model. This covers a command
// made for adding and destroyed unapplied.
AddRemoveLayerCommand::~AddRemoveLayerCommand() {
  if (!adding_) return;
  if (auLayer* layer = layer_) layer->vtbl->Release(layer);
}

void AddRemoveLayerCommand::Apply() {
  auModel* model = model_;
  auLayer* layer = layer_;
  if (!model || !layer) return;
  if (adding_) {
    model->ModelOps()->AddLayer(model, layer);
    layer->Ops()->SendUpdate(layer, frUpdAttached, 0);
  } else {
    // The detaching update goes out before RemoveLayer, and the attached one after AddLayer, so
    // both are sent while the layer belongs to the model.
    layer->Ops()->SendUpdate(layer, frUpdDetaching, 0);
    model->ModelOps()->RemoveLayer(model, layer);
  }
  model->Ops()->SetDirtyFlag(model, TRUE);
  adding_ = !adding_;
}

ToggleLayerCommand::ToggleLayerCommand(frObject* root, auLayer* layer)
    : root_(root), pool_(root), layer_(layer) {}

template <typename Fn>
void ToggleLayerCommand::ForEachLayerUnit(Fn fn) {
  frTreeWalker walk(root_, frWalkStart | frWalkChildren);
  while (frObject* object = walk.Next()) {
    // The test comes before the cast, as the walk also meets objects that are not geometry.
    if (!auGeometry::IsGeometry(object)) continue;
    auto* unit = static_cast<auGeometry*>(object);
    if (unit->GeoOps()->GetGeomLayer(unit) == layer_) fn(unit);
  }
}

// Neither pointer is tested here; the callers return early when the root or the layer is null.
void ToggleLayerCommand::Finish() {
  auLayer* layer = layer_;
  layer->Ops()->SendUpdate(layer, frUpdDirtyChanged, 0);
  frObject* root = root_;
  root->Ops()->SetDirtyFlag(root, TRUE);
}

void ToggleLayerVisibleCommand::Apply() {
  auLayer* layer = layer_;
  if (!root_ || !layer) return;
  // The flag turns before the walk, so UpdateGeomLayer runs with the new state already in the
  // layer.
  layer->SetVisible(!layer->IsVisible());
  ForEachLayerUnit([](auGeometry* unit) {
    unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
    unit->GeoOps()->UpdateGeomLayer(unit);
    unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
    unit->Ops()->SendUpdate(unit, frUpdDirtyChanged, 0);
  });
  Finish();
}

void ToggleLayerLockedCommand::Apply() {
  auLayer* layer = layer_;
  if (!root_ || !layer) return;
  layer->SetLocked(!layer->IsLocked());
  ForEachLayerUnit([](auGeometry* unit) {
    unit->GeoOps()->UpdateGeomLayer(unit);
    unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
    unit->Ops()->SendUpdate(unit, frUpdDirtyChanged, 0);
  });
  Finish();
}

void AddRemoveUnitLayer(auModel* model, auLayer* layer, BOOL adding) {
  frObject::ApplyEdit(model, UndoCommandPtr(new AddRemoveLayerCommand(model, layer, adding)));
}

void ToggleUnitLayerVisible(frObject* root, auLayer* layer) {
  frObject::ApplyEdit(root, UndoCommandPtr(new ToggleLayerVisibleCommand(root, layer)));
}

void ToggleUnitLayerLocked(frObject* root, auLayer* layer) {
  frObject::ApplyEdit(root, UndoCommandPtr(new ToggleLayerLockedCommand(root, layer)));
}
