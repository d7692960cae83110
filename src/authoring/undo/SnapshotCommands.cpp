// The snapshot, replacement and layer commands, and their makers for the
// frame.
#include "authoring/undo/SnapshotCommands.h"

#include <cstring>
#include <utility>

#include "builder/blDoc.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "frame/auGeometry.h"

namespace {

Object* EngineObjectOf(spHandle* engine) {
  return engine && engine->IsAFast(ObjectClass()) ? static_cast<Object*>(engine) : nullptr;
}

// Two blocks may exchange their contents only when they are of one class
// and one size: the class lives in the block header, which stays, so the
// contents of another class would run under the wrong methods and layout.
bool SameKindOfBlock(const spHandle* a, const spHandle* b) {
  return a && b && a->GetClass() == b->GetClass() && BlockHeader(a)->size == BlockHeader(b)->size;
}

// Exchanges the data of two blocks of one size through temp.
void ExchangeBlocks(void* temp, void* a, void* b) {
  const UINT32 size = BlockHeader(a)->size;
  std::memcpy(temp, a, size);
  std::memcpy(a, b, size);
  std::memcpy(b, temp, size);
}

// Gives the object the four tree links.
struct TreeLinks {
  frObject* up;
  frObject* down;
  frObject* right;
  frObject* left;
};

TreeLinks LinksOf(frObject* o) {
  return {o->Ops()->GetUpObj(o), o->Ops()->GetDownObj(o), o->Ops()->GetRightObj(o), o->Ops()->GetLeftObj(o)};
}

void SetLinks(frObject* o, const TreeLinks& links) {
  o->Ops()->SetUpObj(o, links.up);
  o->Ops()->SetDownObj(o, links.down);
  o->Ops()->SetRightObj(o, links.right);
  o->Ops()->SetLeftObj(o, links.left);
}

// The snapshot's engine object loses its unit and its name (so that no
// look-up by name finds it while it waits for its last reference), then both
// are released, the engine object first: the snapshot no longer holds it.
void ReleaseSnapshot(auObject* snapshot) {
  spHandle* engine = snapshot->itsMdObj;
  snapshot->itsMdObj = nullptr;
  if (Object* object = EngineObjectOf(engine)) {
    object->SetAuObj(nullptr);
    object->Ops()->SetName(object, "_");
  }
  if (engine) engine->vtbl->Release(engine);
  snapshot->vtbl->Release(snapshot);
}

void UpdateSnapshotParentBounds(auObject* unit) {
  if (auGeometry::IsGeometry(unit)) {
    auto* geometry = static_cast<auGeometry*>(unit);
    geometry->GeoOps()->UpdateParentGroupBounds(geometry);
  }
}

// Turns a reference-table pointer field from user[0] to user[1], or from
// user[2] (when not 0) to user[3], and marks the table's pool changed.
BOOL RedirectReplacedRef(spHandle* table, EnumArgs* args) {
  auto* field = static_cast<UINT32*>(args->field.get());
  if (!field || *field == 0) return TRUE;
  UINT32 to;
  if (*field == args->user[0])
    to = args->user[1];
  else if (args->user[2] != 0 && *field == args->user[2])
    to = args->user[3];
  else
    return TRUE;
  *field = to;
  PoolOf(table)->flags |= poolfChanged;
  return TRUE;
}

// Every live pool's reference tables: references to the outgoing unit go to
// the incoming one, those to the outgoing engine object to the incoming one's.
void RedirectReplacedRefs(auObject* outgoing, auObject* incoming) {
  mmSys* manager = PoolOf(outgoing)->manager;
  if (!manager) return;
  static const bool allowed = (spAllowEnumCallback(RedirectReplacedRef, nullptr), true);
  (void)allowed;
  EnumArgs args{};
  args.mode = 1;
  args.callback = RedirectReplacedRef;
  args.classFilter = spObjRefTableClassDesc();
  args.user[0] = LowWord(outgoing);
  args.user[1] = LowWord(incoming);
  args.user[2] = LowWord(outgoing->itsMdObj.get());
  args.user[3] = LowWord(incoming->itsMdObj.get());
  manager->vtbl->EnumObjects(manager, &args);
}

}  // namespace

// ---------------------------------------------------------------------------
// Snapshot

MarkChangeCommand::MarkChangeCommand(auObject* unit, auObject* snapshot)
    : unit_(unit), snapshot_(snapshot), unitPool_(unit), snapshotPool_(snapshot) {
  if (unit && snapshot) SetLinks(snapshot, LinksOf(unit));
}

MarkChangeCommand::~MarkChangeCommand() {
  if (auObject* snapshot = snapshot_) {
    SetLinks(snapshot, TreeLinks{});
    ReleaseSnapshot(snapshot);
  }
}

void MarkChangeCommand::Apply() {
  auObject* unit = unit_;
  auObject* snapshot = snapshot_;
  if (!SameKindOfBlock(unit, snapshot)) return;
  spHandle* unitEngine = unit->itsMdObj;
  spHandle* snapshotEngine = snapshot->itsMdObj;
  const bool engines = unitEngine != snapshotEngine && SameKindOfBlock(unitEngine, snapshotEngine);
  // One block for both exchanges, taken before either: a raise between them
  // would leave the unit with the snapshot's engine object.
  Pool* pool = PoolOf(unit);
  const UINT32 unitSize = BlockHeader(unit)->size;
  const UINT32 engineSize = engines ? BlockHeader(unitEngine)->size : 0;
  void* temp = AllocOrRaise(pool, unitSize > engineSize ? unitSize : engineSize, 0);
  if (!temp) return;
  ExchangeBlocks(temp, unit, snapshot);
  if (engines) {
    // Ids name engine objects from outside (models, streams): each keeps its own.
    Object* unitObject = EngineObjectOf(unitEngine);
    Object* snapshotObject = EngineObjectOf(snapshotEngine);
    const UINT32 unitId = unitObject ? unitObject->GetId() : 0;
    const UINT32 snapshotId = snapshotObject ? snapshotObject->GetId() : 0;
    ExchangeBlocks(temp, unitEngine, snapshotEngine);
    if (unitObject) unitObject->SetId(unitId);
    if (snapshotObject) snapshotObject->SetId(snapshotId);
  }
  pool->vtbl->ReleaseBlock(pool, temp);
  unit->itsMdObj = unitEngine;
  snapshot->itsMdObj = snapshotEngine;
  if (Object* object = EngineObjectOf(unitEngine)) object->SetAuObj(unit);
  if (Object* object = EngineObjectOf(snapshotEngine)) object->SetAuObj(snapshot);
  unit->Ops()->SetDirtyFlag(unit, TRUE);
  unit->Ops()->SendUpdate(unit, frUpdAttached, 0);
  UpdateSnapshotParentBounds(unit);
}

// ---------------------------------------------------------------------------
// Replacement

ReplaceObjectCommand::ReplaceObjectCommand(auObject* unit, auObject* replacement)
    : in_(unit), out_(replacement), inPool_(unit), outPool_(replacement) {}

ReplaceObjectCommand::~ReplaceObjectCommand() {
  if (frObject* out = out_) out->Ops()->HDispose(out);
}

void ReplaceObjectCommand::Apply() {
  auObject* outgoing = in_;
  auObject* incoming = out_;
  if (!outgoing || !incoming) return;
  blObject* item = GetBlObj(outgoing);
  blDoc* doc = outgoing->UnitOps()->GetBlDoc(outgoing);
  const BOOL selected =
      doc && (blDoc::IsObjectSelected(doc, outgoing) || (item && blDoc::IsObjectSelected(doc, item)));

  const TreeLinks links = LinksOf(outgoing);
  // The item forgets the outgoing unit before it is unbound. An item finds
  // its object by id, and unbinding a top unit takes the item it finds out
  // of the project and releases it: the item stays, to take the incoming
  // object below.
  if (item) item->itsId = 0;
  outgoing->Ops()->HUnbind(outgoing);
  outgoing->Ops()->SetDirtyFlag(outgoing, TRUE);
  outgoing->Ops()->SendUpdate(outgoing, frUpdDetaching, 0);
  SetLinks(outgoing, TreeLinks{});

  SetLinks(incoming, links);
  if (links.left) links.left->Ops()->SetRightObj(links.left, incoming);
  if (links.right) links.right->Ops()->SetLeftObj(links.right, incoming);
  if (links.up && links.up->Ops()->GetDownObj(links.up) == outgoing)
    links.up->Ops()->SetDownObj(links.up, incoming);
  for (frObject* child = links.down; child; child = child->Ops()->GetRightObj(child))
    child->Ops()->SetUpObj(child, incoming);

  if (item) {
    // The item takes the incoming engine object's name, classes and id, by
    // which it finds the object, and through it the unit.
    if (spHandle* engine = incoming->itsMdObj) item->BlOps()->SetObject(item, engine);
    item->Ops()->SendUpdate(item, frUpdDirtyChanged, 0);
  }
  incoming->Ops()->HBind(incoming);
  RedirectReplacedRefs(outgoing, incoming);

  incoming->Ops()->SetDirtyFlag(incoming, TRUE);
  incoming->Ops()->SendUpdate(incoming, frUpdAttached, 0);
  if (selected) blDoc::AddSelect(doc, incoming, 1, -1, 0);
  in_ = incoming;
  out_ = outgoing;
}

// ---------------------------------------------------------------------------
// Settings word

SetLayerCommand::SetLayerCommand(auObject* unit, UINT32 settings)
    : unit_(unit), pool_(unit), settings_(settings) {}

void SetLayerCommand::Apply() {
  auObject* unit = unit_;
  unit->Ops()->SendUpdate(unit, frUpdDirtyChanged, 0);
  const UINT32 former = unit->UnitOps()->GetLayer(unit);
  unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
  unit->UnitOps()->SetLayer(unit, settings_);
  unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
  settings_ = former;
  unit->Ops()->SetDirtyFlag(unit, TRUE);
}

// ---------------------------------------------------------------------------
// Makers

void MarkUnitChange(auObject* unit, auObject* snapshot) {
  UndoCommandPtr command(new MarkChangeCommand(unit, snapshot));
  if (!command && snapshot) ReleaseSnapshot(snapshot);  // nobody took it
  frObject::ApplyEdit(unit, std::move(command));
}

void ReplaceUnit(auObject* unit, auObject* replacement) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new ReplaceObjectCommand(unit, replacement)));
}

void SetUnitLayer(auObject* unit, UINT32 settings) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new SetLayerCommand(unit, settings)));
}
