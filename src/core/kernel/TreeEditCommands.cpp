// The tree-edit undo commands.
#include "core/kernel/TreeEditCommands.h"

#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/objects/spObjRefTable.h"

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
  EnumArgs args{};
  args.mode = 1;
  args.callback = NullTreeEditEngineRef;
  args.classFilter = spObjRefTableClassDesc();
  args.user[0] = LowWord(engineObject);
  manager->vtbl->EnumObjects(manager, &args);
}

void AddRefUnitPool(frObject* unit) {
  Pool* pool = PoolOf(unit);
  pool->vtbl->AddRef(pool);
}

}  // namespace

// A pool that has a file is released through that file; otherwise its own reference is dropped
// directly. Null is ignored.
void ReleaseCommandPool(Pool* pool) {
  if (!pool) return;
  if (KepFile* file = pool->file)
    file->vtbl->ReleasePool(file, pool);
  else
    pool->vtbl->Release(pool);
}

// ---------------------------------------------------------------------------
// Insert and remove

ObjectTreeEditCommand::ObjectTreeEditCommand(frObject* unit, const attachInfo* position, BOOL attached)
    : unit_(unit), position_(position ? *position : attachInfo{}), attached_(attached) {
  // Pairs with ReleaseCommandPool in the destructor, so the pool outlives the raw unit pointer
  // kept here.
  AddRefUnitPool(unit);
}

// While detached, the unit belongs to the command and is disposed with it. The pool is looked up
// first, because the unit cannot be asked after HDispose.
ObjectTreeEditCommand::~ObjectTreeEditCommand() {
  frObject* unit = unit_;
  Pool* pool = PoolOf(unit);
  if (!attached_) unit->Ops()->HDispose(unit);
  ReleaseCommandPool(pool);
}

// Each call flips the state: with attached_ TRUE the first call detaches the unit and records its
// place in position_, and the second attaches it there again.
void ObjectTreeEditCommand::Apply() {
  frObject* unit = unit_;
  if (attached_) {
    if (auObject::IsUnit(unit)) NullEngineObjectRefs(unit, static_cast<auObject*>(unit)->itsMdObj);
    frObject::SendUpdate(unit, frUpdDetaching, 0);
    frObject::HUnbind(unit);
    frObject::Detach(unit, &position_);
  } else {
    // A unit already under the recorded parent is not attached twice, only bound and announced.
    if (unit->Ops()->GetUpObj(unit) != position_.up.get()) frObject::Attach(unit, &position_);
    frObject::HBind(unit);
    frObject::SendUpdate(unit, frUpdAttached, 0);
  }
  attached_ = !attached_;
  if (frObject* parent = position_.up) {
    // Swaps the parent's dirty flag with the stored one. With parentDirty_ TRUE and a clean
    // parent, one call leaves the parent dirty and stores FALSE; the next makes it clean again.
    const BOOL previous = parent->IsDirty();
    parent->Ops()->SetDirtyFlag(parent, parentDirty_);
    parentDirty_ = previous;
  }
  PoolOf(unit)->flags |= poolfChanged;
}

// ---------------------------------------------------------------------------
// Move

ObjectMoveCommand::ObjectMoveCommand(frObject* unit, const attachInfo& target)
    : unit_(unit), pool_(PoolOf(unit)), position_(target) {
  // The unit cannot be its own right neighbour once detached, so its next sibling takes that role.
  if (position_.right.get() == unit) position_.right = unit->Ops()->GetRightObj(unit);
  pool_->vtbl->AddRef(pool_);
}

// Unlike the insert and remove command, this one never owns the unit, so only the pool reference
// goes.
ObjectMoveCommand::~ObjectMoveCommand() { ReleaseCommandPool(pool_); }

void ObjectMoveCommand::Apply() {
  frObject* unit = unit_;
  // Must be read before Detach, while the unit still has its old parent.
  frObject* oldParent = unit->Ops()->GetUpObj(unit);
  frObject::SendUpdate(unit, frUpdDetaching, 0);
  frObject::HUnbind(unit);
  attachInfo old{};
  frObject::Detach(unit, &old);
  frObject::Attach(unit, &position_);
  if (auObject::IsUnit(unit)) auObject::OnAttach(static_cast<auObject*>(unit));
  frObject::HBind(unit);
  frObject::SendUpdate(unit, frUpdAttached, 0);
  if (frObject* parent = position_.up) parent->Ops()->SetDirtyFlag(parent, TRUE);
  if (oldParent) oldParent->Ops()->SetDirtyFlag(oldParent, TRUE);
  // Stored last, since position_.up above must still name the new parent. After a move from A to B
  // it holds the place in A, so the next call moves back.
  position_ = old;
}
