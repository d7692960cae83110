// The link and winged-edge mesh units' undo commands.
#include "authoring/undo/LinkCommands.h"

#include <utility>

namespace {

constexpr INT32 kUpdGeometry = 3;

void Update(frObject* unit, INT32 reason) { unit->Ops()->SendUpdate(unit, reason, 0); }
void Dirty(frObject* unit) { unit->Ops()->SetDirtyFlag(unit, TRUE); }

}  // namespace

InsertLinkVertCommand::InsertLinkVertCommand(auLink* unit, const mdLinkVert& lv, BOOL inserting)
    : unit_(unit), poolRef_(unit), lv_(lv), inserting_(inserting) {}

// The direction flips with each application: a command made with inserting TRUE inserts, then
// removes, then inserts again.
void InsertLinkVertCommand::Apply() {
  auLink* unit = unit_;
  if (!unit) return;
  Update(unit, kUpdGeometry);
  // Both calls get the address of the held record, not of a copy, so whatever one writes back is
  // what the next application passes.
  if (inserting_)
    unit->LinkOps()->InsertLinkVert(unit, &lv_);
  else
    unit->LinkOps()->RemoveLinkVert(unit, &lv_);
  inserting_ = !inserting_;
  Update(unit, auUpdLinkVerts);
  Dirty(unit);
}

SetLinkVertCommand::SetLinkVertCommand(auLink* unit, const mdLinkVert& lv)
    : unit_(unit), poolRef_(unit), lv_(lv) {}

void SetLinkVertCommand::Apply() {
  auLink* unit = unit_;
  if (!unit) return;
  // Without an owner mesh the held record stays as it is, though the update and the dirty mark
  // still follow.
  if (unit->LinkOps()->GetOwnerPoly(unit)) {
    // The copy carries the held index into GetLinkVert. The held record is overwritten after
    // SetLinkVert has used it.
    mdLinkVert current = lv_;
    unit->LinkOps()->GetLinkVert(unit, &current);
    unit->LinkOps()->SetLinkVert(unit, &lv_);
    lv_ = current;
    unit->LinkOps()->UpdatePolyBounds(unit);
  }
  Update(unit, auUpdLinkWeight);
  Dirty(unit);
}

AddRemoveEdgeCommand::AddRemoveEdgeCommand(auPolyBase* unit, const edgeInfo& info, BOOL adding)
    : unit_(unit), poolRef_(unit), info_(info), adding_(adding) {}

void AddRemoveEdgeCommand::Apply() {
  auPolyBase* unit = unit_;
  if (!unit) return;
  Dirty(unit);
  if (adding_) {
    unit->PolyOps()->AddEdge(unit, &info_);
    Update(unit, kUpdGeometry);
  } else {
    // Removal sends its update first and adding sends it last, so in both directions the edge is
    // in the mesh at that moment.
    Update(unit, kUpdGeometry);
    unit->PolyOps()->RemoveEdge(unit, &info_);
  }
  adding_ = !adding_;
}

void ApplyInsertLinkVert(auLink* unit, const mdLinkVert* lv, BOOL inserting) {
  // The record is copied into the command, so the caller's may go afterwards, but it must not be
  // null.
  frObject::ApplyEdit(unit, UndoCommandPtr(new InsertLinkVertCommand(unit, *lv, inserting)));
}

void ApplySetLinkVert(auLink* unit, const mdLinkVert* lv) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new SetLinkVertCommand(unit, *lv)));
}

void ApplyAddRemoveEdge(auPolyBase* unit, const edgeInfo* info, BOOL adding) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new AddRemoveEdgeCommand(unit, *info, adding)));
}
