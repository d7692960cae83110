// The undo commands a document window or panel does not keep for itself:
// Toggle Undo, Undo and Redo, chosen or asked about by their menu, are the
// application's history's, so the window passes them to the application.
#pragma once

#include "core/kernel/frEvent.h"
#include "framework/frApp.h"
#include "framework/frMenuItem.h"

// TRUE when event chooses one of the undo commands (frMENU) or asks for the
// state of its menu item (frMENUINIT).
inline BOOL IsUndoCommand(const frEvent* event) {
  UINT32 command = 0;
  if (event && event->type == frMENU) command = event->value;
  if (event && event->type == frMENUINIT)
    if (auto* item = FromLowWord<frMenuItem>(event->value)) command = static_cast<UINT32>(item->id);
  return command >= kCmdToggleUndo && command <= kCmdRedo;
}
