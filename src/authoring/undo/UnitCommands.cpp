// The units' commands: a geometry unit's layer, and an item's object moved
// into another package.
#include "authoring/undo/UnitCommands.h"

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spHandle.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "frame/frTreeWalker.h"

namespace {

// The unit, or null for an engine object without one.
auObject* MovedUnit(spHandle* object) {
  auto* frame = static_cast<frObject*>(object);
  return auObject::IsUnit(frame) ? static_cast<auObject*>(frame) : nullptr;
}

// What references bind to: a unit's engine object, or the object itself.
spHandle* MovedEngineObject(spHandle* object) {
  auObject* unit = MovedUnit(object);
  return unit ? unit->itsMdObj.get() : object;
}

// The object leaves its package: a unit through its tree operations, which
// also take its engine object out of the pool's top-level list; another
// object leaves its list and that top-level list itself.
void TakeOutOfPackage(spHandle* object) {
  if (auObject* unit = MovedUnit(object)) {
    unit->Ops()->SendUpdate(unit, frUpdDetaching, 0);
    unit->Ops()->HUnbind(unit);
    unit->Ops()->Detach(unit, nullptr);
    return;
  }
  if (IsObject(object)) static_cast<Object*>(object)->Ops()->Detach(static_cast<Object*>(object));
  auPoolRemoveTopLevel(object);
}

// The object enters its pool's top level. A unit's engine object joins the
// top-level list before the unit binds, so that its builder item (made by
// the binding) finds it; a bound unit's binding finds it there already.
void PutIntoPackage(spHandle* object) {
  auObject* unit = MovedUnit(object);
  if (!unit) {
    auPoolAddTopLevel(object);
    return;
  }
  attachInfo topLevel{};
  unit->Ops()->Attach(unit, &topLevel);
  if (spHandle* engine = unit->itsMdObj) auPoolAddTopLevel(engine);
  unit->Ops()->HBind(unit);
  unit->Ops()->SendUpdate(unit, frUpdAttached, 0);
  unit->Ops()->SetDirtyFlag(unit, TRUE);
}

// The pool's references bound to `from` (the engine object, or the unit)
// are bound to `to` (the other's engine object, or the other unit). A
// binding that had loaded the package of `from` gives that load back first,
// so that the new target's package is never unloaded in its place.
void RetargetPoolRefs(Pool* pool, spHandle* from, spHandle* to) {
  spObjRefTable* table = ObjRefTableOfPool(pool);
  if (!table) return;
  spHandle* fromEngine = MovedEngineObject(from);
  spHandle* toEngine = MovedEngineObject(to);
  for (INT32 i = 1; i < table->numElems; ++i) {
    ObjRefRec* rec = table->Ops()->GetRefPtr(table, i);
    if (!rec || rec->itsName == 0 || !rec->itsHandle) continue;
    spHandle* target;
    if (fromEngine && rec->itsHandle.get() == fromEngine)
      target = toEngine;
    else if (rec->itsHandle.get() == from)
      target = to;
    else
      continue;
    if (rec->itsFlags & orfLoaded) {
      table->Ops()->UnbindRef(table, i);
      rec = table->Ops()->GetRefPtr(table, i);
    }
    rec->itsHandle = target;
    rec->itsFlags &= ~orfSamePackage;
    if (target && PoolOf(target) == pool) rec->itsFlags |= orfSamePackage;
    pool->flags |= poolfChanged;
  }
}

// Every package of the document (each chunk loaded for it) retargets its
// references.
void RetargetDocumentRefs(blPackage* anyPackage, spHandle* from, spHandle* to) {
  blDoc* doc = anyPackage->BlOps()->GetBlDoc(anyPackage);
  if (!doc) {
    // Outside a project only the two pools the command holds know the object.
    RetargetPoolRefs(PoolOf(from), from, to);
    RetargetPoolRefs(PoolOf(to), from, to);
    return;
  }
  frTreeWalker walk(doc, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    auto* package = static_cast<blPackage*>(o);
    Pool* pool = package->BlOps()->LoadChunk(package);
    if (!pool) continue;
    RetargetPoolRefs(pool, from, to);
    package->BlOps()->UnloadChunk(package);
  }
}

// The item goes to its place in the other package and names the object
// entering there by its id (through which an item finds its object), so
// that taking the leaving unit out finds no item of its own to remove, and
// putting the entering one in finds this one as its item. Both packages
// are made dirty. Answers the place the item left.
attachInfo MoveItem(blObject* item, const attachInfo& place, spHandle* entering) {
  item->Ops()->SendUpdate(item, frUpdDetaching, 0);
  attachInfo left{};
  item->Ops()->Detach(item, &left);
  attachInfo at = place;
  item->Ops()->Attach(item, &at);
  spHandle* engine = MovedEngineObject(entering);
  if (IsObject(engine)) item->itsId = static_cast<Object*>(engine)->GetId();
  item->Ops()->SendUpdate(item, frUpdAttached, 0);
  for (frObject* package : {left.up.get(), place.up.get()})
    if (package) package->Ops()->SetDirtyFlag(package, TRUE);
  return left;
}

// A unit goes with its subtree; an engine object with what it owns.
void DisposeMoved(spHandle* object) {
  if (auObject* unit = MovedUnit(object))
    unit->Ops()->HDispose(unit);
  else
    object->vtbl->Release(object);
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry layer

SetGeomLayerCommand::SetGeomLayerCommand(auGeometry* unit, auLayer* layer)
    : unit_(unit), pool_(unit), layer_(layer) {}

void SetGeomLayerCommand::Apply() {
  auGeometry* unit = unit_;
  if (!unit) return;
  auLayer* former = unit->GeoOps()->GetGeomLayer(unit);
  unit->GeoOps()->SetGeomLayer(unit, layer_);
  layer_ = former;
  unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
  unit->Ops()->SendUpdate(unit, frUpdDirtyChanged, 0);
  unit->Ops()->SetDirtyFlag(unit, TRUE);
}

void SetUnitGeomLayer(auGeometry* unit, auLayer* layer) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new SetGeomLayerCommand(unit, layer)));
}

// ---------------------------------------------------------------------------
// Move to another package

MoveToPackageCommand::MoveToPackageCommand(blObject* item, blPackage* from, blPackage* to, spHandle* object,
                                           spHandle* copy)
    : item_(item),
      itemPlace_{to, nullptr},
      inPackage_(from),
      outPackage_(to),
      target_(to),
      in_(object),
      out_(copy),
      docPool_(from) {
  item->vtbl->AddRef(item);
}

MoveToPackageCommand* MoveToPackageCommand::Create(blObject* item, blPackage* from, blPackage* to) {
  if (!item || !from || !to) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  Pool* fromPool = from->BlOps()->LoadChunk(from);
  spHandle* engine = fromPool ? item->BlOps()->GetObject(item) : nullptr;
  if (!engine) {
    if (fromPool) from->BlOps()->UnloadChunk(from);
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  Pool* toPool = to->BlOps()->LoadChunk(to);
  if (!toPool) {
    from->BlOps()->UnloadChunk(from);
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  auObject* unit = item->BlOps()->GetAuObject(item);
  spHandle* copy = nullptr;
  exTRY {
    if (unit) {
      // Copying binds the copy, which gives it a builder item of its own in
      // the target besides the item the move takes along (two rows for one
      // object). It stays unbound, as the object that is out of its package
      // is, until Apply puts it in and its binding finds the moved item.
      frObject* unitCopy = unit->Ops()->HCopy(unit, toPool, nullptr, spCOPYTASK | spCOPYMEMO);
      if (unitCopy) unitCopy->Ops()->HUnbind(unitCopy);
      copy = unitCopy;
    } else {
      copy = engine->vtbl->CopyObject(engine, toPool, spCOPYOWNED | spCOPYCHILDREN);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    to->BlOps()->UnloadChunk(to);
    from->BlOps()->UnloadChunk(from);
    exRethrow();
    return nullptr;
  }
  exEND
  auto* command =
      copy ? new MoveToPackageCommand(item, from, to, unit ? static_cast<spHandle*>(unit) : engine, copy)
           : nullptr;
  if (!command) {
    if (copy) DisposeMoved(copy);
    to->BlOps()->UnloadChunk(to);
    from->BlOps()->UnloadChunk(from);
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  return command;
}

MoveToPackageCommand::~MoveToPackageCommand() {
  if (spHandle* out = out_) DisposeMoved(out);
  if (blPackage* target = target_) target->PkgOps()->SaveChunk(target);
  if (blPackage* package = inPackage_) package->BlOps()->UnloadChunk(package);
  if (blPackage* package = outPackage_) package->BlOps()->UnloadChunk(package);
  if (blObject* item = item_) item->vtbl->Release(item);
}

void MoveToPackageCommand::Apply() {
  spHandle* leaving = in_;
  spHandle* entering = out_;
  if (!leaving || !entering) return;
  // The references turn first, and the item moves before the unit goes:
  // taking a unit out unbinds the builder item of its object, which breaks
  // every reference still bound to it and releases the item.
  RetargetDocumentRefs(inPackage_, leaving, entering);
  if (blObject* item = item_) itemPlace_ = MoveItem(item, itemPlace_, entering);
  TakeOutOfPackage(leaving);
  PutIntoPackage(entering);
  in_ = entering;
  out_ = leaving;
  blPackage* left = inPackage_;
  inPackage_ = outPackage_;
  outPackage_ = left;
}
