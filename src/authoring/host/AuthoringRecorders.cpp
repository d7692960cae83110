// The authoring host's recorder of the frame's edits, filled by name: an
// object's host history, property changes as SetPropCommands, and commands
// applied and recorded one group each.
#include <utility>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/PropCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "frame/frEditRecorder.h"

namespace {

UndoHistory* RecorderHostHistory(frObject* object) {
  BuilderHost* host = AsBuilderHost(HostOfPool(PoolOf(object)));
  return host ? host->undoHistory : nullptr;
}

void RecorderApplyEdit(UndoHistory* history, UndoCommandPtr& edit) {
  UndoCommandPtr command = std::move(edit);
  if (!history) {
    command->Apply();
    return;
  }
  history->BeginGroup();
  struct GroupCloser {
    UndoHistory* history;
    ~GroupCloser() { history->EndGroup(); }
  } closer{history};
  command->Apply();
  history->Record(std::move(command));
}

void RecorderSetProp(frObject* object, moPropId* id, const void* data, INT32 update) {
  frObject::ApplyEdit(object, UndoCommandPtr(new SetPropCommand(object, id, data, update)));
}

const frEditRecorder kAuthoringEditRecorder = {
    .HostHistoryOf = RecorderHostHistory,
    .ApplyEdit = RecorderApplyEdit,
    .SetProp = RecorderSetProp,
};

}  // namespace

void InstallAuthoringRecorders() { SetFrameEditRecorder(&kAuthoringEditRecorder); }
