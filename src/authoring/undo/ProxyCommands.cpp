// The proxy unit's target command.
#include "authoring/undo/ProxyCommands.h"

#include "core/kernel/Pool.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/world/Proxy.h"

namespace {

// Marks the entry dead, or live again; nothing for the null reference.
void MarkRefDead(Proxy* proxy, INT32 ref, BOOL dead) {
  if (ref == 0) return;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(proxy));
  ObjRefRec* entry = table ? table->Ops()->GetRefPtr(table, ref) : nullptr;
  if (!entry) return;
  if (dead)
    entry->itsFlags |= orfDead;
  else
    entry->itsFlags &= ~static_cast<UINT32>(orfDead);
}

}  // namespace

SetProxyTargetCommand::SetProxyTargetCommand(auProxy* proxy, INT32 ref)
    : proxy_(proxy), pool_(proxy), ref_(ref) {}

// What is held here depends on the last application: the former target after a do or redo, the new
// one after an undo.
SetProxyTargetCommand::~SetProxyTargetCommand() {
  if (ref_ != 0) ReleaseObjRef(pool_.Get(), ref_);
}

void SetProxyTargetCommand::Apply() {
  auProxy* unit = proxy_;
  // Without an engine proxy nothing is exchanged, so ref_ stays held for the destructor to
  // release.
  Proxy* proxy = unit ? unit->GetMdProxy() : nullptr;
  if (!proxy) return;
  const INT32 former = proxy->target;
  proxy->target = ref_;
  ref_ = former;
  // The former entry is marked first, so when both references are the same the second call clears
  // the mark again and the target ends up live.
  MarkRefDead(proxy, former, TRUE);
  MarkRefDead(proxy, proxy->target, FALSE);
  unit->ProxyOps()->UpdateTargetBounds(unit);
  unit->Ops()->SetDirtyFlag(unit, TRUE);
  unit->Ops()->SendUpdate(unit, frUpdDirtyChanged, 0);
  unit->Ops()->SendUpdate(unit, frUpdChanged, 0);
}

void SetUnitProxyTarget(auProxy* proxy, INT32 ref) {
  frObject::ApplyEdit(proxy, UndoCommandPtr(new SetProxyTargetCommand(proxy, ref)));
}
