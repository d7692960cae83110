// Property changes as undo commands: the field bytes exchanged with the held
// copy, and a dynamic array's element inserted or taken out.
#include "authoring/undo/PropCommands.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"

// The address is worked out afresh at each call, so it follows an array pointer that has changed
// since the last one. With arrayOffset 16 and offset 8 the pointer is read at handle + 16 and the
// result is that block + 8; arrayOffset 0 means the field lies at handle + offset, with no pointer
// to follow.
UINT8* PropValueAddress(const moPropId& id) {
  auto* base = static_cast<UINT8*>(id.handle.get());
  if (!base) return nullptr;
  if (id.arrayOffset != 0) {
    base = static_cast<UINT8*>(reinterpret_cast<ptr32<void>*>(base + id.arrayOffset)->get());
    if (!base) return nullptr;
  }
  return base + id.offset;
}

namespace {

// Sets or clears the no-longer-in-use flag of a reference's entry.
void MarkRefDead(Pool* pool, spObjRef ref, BOOL dead) {
  if (ref == 0 || !pool) return;
  spObjRefTable* table = ObjRefTableOfPool(pool);
  if (!table) return;
  ObjRefRec* rec = table->Ops()->GetRefPtr(table, ref);
  if (!rec) return;
  if (dead)
    rec->itsFlags |= orfDead;
  else
    rec->itsFlags &= ~static_cast<UINT32>(orfDead);
}

INT32 PropUpdateParm(const moPropId* id) { return static_cast<INT32>(LowWord(id)); }

}  // namespace

// value_ starts as id->size zero bytes, so a null value stores zeros in the field.
SetPropCommand::SetPropCommand(frObject* object, const moPropId* id, const void* value, INT32 update)
    : object_(object), poolRef_(object), id_(*id), value_(id->size), update_(update) {
  if (value && id->size) std::memcpy(value_.data(), value, id->size);
}

SetPropCommand::~SetPropCommand() {
  // Only these two types hold something to give back, and fewer bytes than a UINT32 cannot hold a
  // whole reference.
  if ((id_.type != moptHandle && id_.type != moptObjRef) || value_.size() < sizeof(UINT32)) return;
  UINT32 held = 0;
  std::memcpy(&held, value_.data(), sizeof held);
  const UINT8* field = PropValueAddress(id_);
  UINT32 current = 0;
  if (field) std::memcpy(&current, field, sizeof current);
  // A change to the value the field already had leaves the command holding
  // what the field still uses.
  if (held == 0 || held == current) return;
  Pool* pool = PoolOf(static_cast<spHandle*>(id_.handle.get()));
  if (id_.type == moptObjRef) {
    if (spObjRefTable* table = ObjRefTableOfPool(pool))
      table->Ops()->ReleaseRef(table, static_cast<spObjRef>(held));
    return;
  }
  void* block = FromLowWord<void>(held);
  // The held word is only a number by now, so the pool's heap is asked whether it names a live
  // block before that block is released.
  if (FindLiveBlock(pool->heap, block)) pool->vtbl->ReleaseBlock(pool, block);
}

void SetPropCommand::Apply() {
  UINT8* field = PropValueAddress(id_);
  if (field && id_.size) {
    if (id_.type == moptObjRef && id_.size >= sizeof(spObjRef)) {
      spObjRef incoming = 0, outgoing = 0;
      // Both references are read before the swap below, while value_ still has the incoming one
      // and the field the outgoing one.
      std::memcpy(&incoming, value_.data(), sizeof incoming);
      std::memcpy(&outgoing, field, sizeof outgoing);
      Pool* pool = PoolOf(static_cast<spHandle*>(id_.handle.get()));
      MarkRefDead(pool, incoming, FALSE);
      MarkRefDead(pool, outgoing, TRUE);
    }
    for (UINT32 i = 0; i < id_.size; ++i) std::swap(field[i], value_[i]);
  }
  frObject* object = object_;
  // The parameter is made from the address of id_, so listeners are pointed at the command's own
  // descriptor.
  object->Ops()->SendUpdate(object, update_, PropUpdateParm(&id_));
  if (update_ != frUpdPropChanged) object->Ops()->SendUpdate(object, frUpdPropChanged, PropUpdateParm(&id_));
  object->Ops()->SetDirtyFlag(object, TRUE);
}

// element_ starts zeroed, so a first insertion adds a zero-filled element; a removal fills it with
// the bytes taken out, which the next insertion puts back.
ArrayElementsCommand::ArrayElementsCommand(frObject* object, const moPropId* id, BOOL insert)
    : object_(object), poolRef_(object), id_(*id), element_(id->size, 0), insert_(insert) {}

void ArrayElementsCommand::Apply() {
  auto* base = static_cast<UINT8*>(id_.handle.get());
  auto* slot = reinterpret_cast<ptr32<uArray>*>(base + id_.arrayOffset);
  uArray* array = *slot;
  const INT32 size = static_cast<INT32>(id_.size);
  if (insert_) {
    if (!array && size > 0) {
      // Elements of 12 bytes give an allocation step of 4096 / 12 = 341.
      array =
          NewArray(uArrayClassDesc(), PoolOf(static_cast<spHandle*>(id_.handle.get())), 4096 / size, size, 0);
      *slot = array;
    }
    // With 5 elements, index 9 becomes 5 and index -2 becomes 0. The result of InsertElem is
    // stored back in the slot, so the object follows whatever array the call returns.
    if (array) {
      // An index beyond the end appends; the remove takes the element
      // from where it went.
      id_.index = id_.index > array->numElems ? array->numElems : (id_.index < 0 ? 0 : id_.index);
      *slot = array = array->Ops()->InsertElem(array, id_.index, element_.data());
    }
    insert_ = FALSE;
    object_->Ops()->SendUpdate(object_, frUpdElementsInserted, PropUpdateParm(&id_));
  } else {
    if (array && id_.index >= 0 && id_.index < array->numElems)
      array->Ops()->RemoveElem(array, id_.index, element_.data());
    insert_ = TRUE;
    object_->Ops()->SendUpdate(object_, frUpdElementsRemoved, PropUpdateParm(&id_));
  }
  frObject* object = object_;
  object->Ops()->SetDirtyFlag(object, TRUE);
}
