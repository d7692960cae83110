// The tree-edit undo commands.
#include "authoring/undo/TreeEditCommands.h"

#include "builder/blGroup.h"
#include "builder/blObject.h"
#include "builder/blPackage.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/objects/spObjRefTable.h"
#include "frame/auGeometry.h"
#include "frame/auObject.h"

namespace {

// Nulls a reference-table pointer field that holds the engine object in
// user[0] and marks the table's pool changed.
BOOL NullTreeEditEngineRef(spHandle* table, EnumArgs* args) {
  auto* field = static_cast<UINT32*>(args->field.get());
  if (field && *field != 0 && *field == args->user[0]) {
    *field = 0;
    PoolOf(table)->flags |= poolfChanged;
  }
  return TRUE;
}

// Every spObjRefTable pointer field to the engine object becomes null.
void NullEngineObjectRefs(frObject* unit, spHandle* engineObject) {
  if (!engineObject) return;  // a unit without an engine object: no field points at it
  mmSys* manager = PoolOf(unit)->manager;
  if (!manager) return;
  // A script class's Enum hands the record back to the base's; the callback
  // only compares user[0].
  static const bool allowed = (spAllowEnumCallback(NullTreeEditEngineRef, nullptr), true);
  (void)allowed;
  EnumArgs args{};
  args.mode = 1;
  args.callback = NullTreeEditEngineRef;
  args.classFilter = spObjRefTableClassDesc();
  args.user[0] = LowWord(engineObject);
  manager->vtbl->EnumObjects(manager, &args);
}

Pool* AddRefUnitPool(frObject* unit) {
  Pool* pool = PoolOf(unit);
  pool->vtbl->AddRef(pool);
  return pool;
}

// Tells the authoring units of the models in a builder package's model
// array the notice (a unit that is not a package tells nobody).
void TellTreeEditPackageModels(frObject* unit, INT32 reason) {
  if (!blPackage::IsPackage(unit)) return;
  Package* package = static_cast<blPackage*>(unit)->mdpkg;
  ModelArray* models = package ? Package::GetModelArray(package) : nullptr;
  if (!models) return;
  for (INT32 i = 0; i < models->GetNumElements(); ++i) {
    spHandle* model = models->Model(i)->hModel;
    if (!IsObject(model)) continue;
    if (spHandle* modelUnit = static_cast<Object*>(model)->GetAuObj()) {
      auto* unit = static_cast<frObject*>(modelUnit);
      unit->Ops()->SendUpdate(unit, reason, 0);
    }
  }
}

// The builder item that names the unit's engine object, or null (a unit
// below a model, a builder item itself).
blObject* TreeEditItemOf(frObject* unit) {
  if (!auObject::IsUnit(unit)) return nullptr;
  auto* model = static_cast<auObject*>(unit);
  spHandle* engine = model->itsMdObj;
  blObject* item = engine ? model->UnitOps()->GetBlObj(model) : nullptr;
  return item && item->BlOps()->GetObject(item) == engine ? item : nullptr;
}

// The place an item left, its next sibling kept only while it is still a
// child of the parent (else the item goes last).
attachInfo TreeEditItemPlace(const attachInfo& place) {
  attachInfo at{place.up, nullptr};
  frObject* parent = place.up;
  for (frObject* c = parent->Ops()->GetDownObj(parent); c; c = c->Ops()->GetRightObj(c))
    if (c == place.right.get()) at.right = c;
  return at;
}

// A geometry parent recomputes the bounds of the groups above it.
void UpdateTreeEditParentBounds(frObject* parent) {
  if (auGeometry::IsGeometry(parent)) {
    auto* geometry = static_cast<auGeometry*>(parent);
    geometry->GeoOps()->UpdateParentGroupBounds(geometry);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Insert and remove

ObjectTreeEditCommand::ObjectTreeEditCommand(frObject* unit, const attachInfo* position, BOOL attached,
                                             Pool* pool)
    : unit_(unit),
      pool_(pool ? pool : AddRefUnitPool(unit)),
      position_(position ? *position : attachInfo{}),
      attached_(attached) {}

ObjectTreeEditCommand::~ObjectTreeEditCommand() {
  frObject* unit = unit_;
  if (!attached_) unit->Ops()->HDispose(unit);
  if (blObject* item = item_) {
    item->vtbl->Release(item);
    ReleaseCommandPool(itemPool_);
  }
  ReleaseCommandPool(pool_);
}

ObjectInsertCommand::ObjectInsertCommand(frObject* unit) : ObjectInsertCommand(EditedUnit(unit)) {}

ObjectInsertCommand::EditTarget ObjectInsertCommand::EditedUnit(frObject* unit) {
  if (!blObject::IsItem(unit) || blPackage::IsPackage(unit) || blGroup::IsGroup(unit)) return {unit, nullptr};
  auto* item = static_cast<blObject*>(unit);
  Pool* pool = blObject::LoadChunk(item);
  if (auObject* itemUnit = blObject::GetAuObject(item)) unit = itemUnit;
  return {unit, pool};
}

void ObjectTreeEditCommand::Apply() {
  frObject* unit = unit_;
  if (attached_) {
    // The unit's item is held before the unit unbinds, which releases it
    // when it takes it out of the project; one that stays is let go.
    blObject* item = TreeEditItemOf(unit);
    if (item) {
      item->vtbl->AddRef(item);
      itemPlace_ = {item->Ops()->GetUpObj(item), item->Ops()->GetRightObj(item)};
    }
    if (auObject::IsUnit(unit)) NullEngineObjectRefs(unit, static_cast<auObject*>(unit)->itsMdObj);
    TellTreeEditPackageModels(unit, frUpdDetaching);
    unit->Ops()->SendUpdate(unit, frUpdDetaching, 0);
    unit->Ops()->HUnbind(unit);
    unit->Ops()->Detach(unit, &position_);
    if (item && itemPlace_.up.get() && !item->Ops()->GetUpObj(item)) {
      item_ = item;
      itemPool_ = AddRefUnitPool(item);
    } else if (item) {
      item->vtbl->Release(item);
    }
  } else {
    // The held item goes back to its place first: binding the unit then
    // finds it as its object's item. It is announced as a new item is.
    blObject* item = item_;
    if (item) {
      attachInfo at = TreeEditItemPlace(itemPlace_);
      item->Ops()->Attach(item, &at);
    }
    if (unit->Ops()->GetUpObj(unit) != position_.up.get()) unit->Ops()->Attach(unit, &position_);
    unit->Ops()->HBind(unit);
    unit->Ops()->SendUpdate(unit, frUpdAttached, 0);
    TellTreeEditPackageModels(unit, frUpdAttached);
    if (item) {
      // The tree holds the command's reference from now on.
      item_ = nullptr;
      ReleaseCommandPool(itemPool_);
      itemPool_ = nullptr;
      item->Ops()->Bind(item);
      item->Ops()->SendUpdate(item, frUpdAttached, 0);
      if (frObject* package = item->Ops()->GetUpObj(item)) package->Ops()->SetDirtyFlag(package, TRUE);
    }
  }
  attached_ = !attached_;
  if (frObject* parent = position_.up) {
    const BOOL previous = parent->IsDirty();
    parent->Ops()->SetDirtyFlag(parent, parentDirty_);
    parentDirty_ = previous;
    UpdateTreeEditParentBounds(parent);
  }
  PoolOf(unit)->flags |= poolfChanged;
}

// ---------------------------------------------------------------------------
// Move

ObjectMoveCommand::ObjectMoveCommand(frObject* unit, const attachInfo& target)
    : unit_(unit), pool_(PoolOf(unit)), position_(target) {
  if (position_.right.get() == unit) position_.right = unit->Ops()->GetRightObj(unit);
  pool_->vtbl->AddRef(pool_);
}

ObjectMoveCommand::~ObjectMoveCommand() { ReleaseCommandPool(pool_); }

void ObjectMoveCommand::Apply() {
  frObject* unit = unit_;
  frObject* oldParent = unit->Ops()->GetUpObj(unit);
  auGeometry* geometry = auGeometry::IsGeometry(unit) ? static_cast<auGeometry*>(unit) : nullptr;
  fxMat4 world = fxIdentityMat4;
  if (geometry) geometry->GeoOps()->GetWorldMatrix(geometry, &world);
  unit->Ops()->SendUpdate(unit, frUpdDetaching, 0);
  unit->Ops()->HUnbind(unit);
  attachInfo old{};
  unit->Ops()->Detach(unit, &old);
  unit->Ops()->Attach(unit, &position_);
  if (auObject::IsUnit(unit)) {
    auto* moved = static_cast<auObject*>(unit);
    moved->UnitOps()->OnAttach(moved);
  }
  if (geometry) geometry->GeoOps()->SetWorldMatrix(geometry, &world);  // the same place in the world
  unit->Ops()->HBind(unit);
  unit->Ops()->SendUpdate(unit, frUpdAttached, 0);
  if (frObject* parent = position_.up) {
    parent->Ops()->SetDirtyFlag(parent, TRUE);
    UpdateTreeEditParentBounds(parent);
  }
  if (oldParent) {
    oldParent->Ops()->SetDirtyFlag(oldParent, TRUE);
    UpdateTreeEditParentBounds(oldParent);
  }
  position_ = old;
}
