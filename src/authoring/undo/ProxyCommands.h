// The undo command of the proxy unit's target: the proxy's target
// reference exchanged with a held one. Each application exchanges the two,
// so applying again undoes and once more redoes.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/auProxy.h"

// Holds the proxy unit, a reference of its engine proxy's pool table (0:
// none) and a reference on that pool.
class SetProxyTargetCommand : public UndoCommand {
 public:
  SetProxyTargetCommand(auProxy* proxy, INT32 ref);
  // Drops the held reference from the table.
  ~SetProxyTargetCommand() override;
  // The engine proxy's target and the held reference are exchanged; the
  // entry that stops being the target is marked dead (orfDead) in the
  // table, the one in use has the mark cleared; the box is fitted to the
  // target (UpdateTargetBounds); the unit is made dirty, then update 7 and
  // update 3.
  void Apply() override;

  INT32 Ref() const { return ref_; }

 private:
  ptr32<auProxy> proxy_;
  UndoPoolRef pool_;
  INT32 ref_;
};

// The frame's maker of the command (frEditRecorder's SetProxyTarget): made
// and handed to frObject::ApplyEdit, which applies it once and records it.
void SetUnitProxyTarget(auProxy* proxy, INT32 ref);
