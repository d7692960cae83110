// The save-over-old-project question.
#include "revuriz/ProjectDialogs.h"

#include "core/kernel/frEvent.h"
#include "framework/frButton.h"
#include "framework/frWidget.h"
#include "revuriz/SaveChangesDialog.h"

SaveOverOldProjectDialog::SaveOverOldProjectDialog() : frDialog(kSaveOverOldProjectDialogId, TRUE, 0) {}

void SaveOverOldProjectDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  const INT32 item = static_cast<frWidget*>(sender)->controlId;
  if (item != kSaveOverOldProjectYesItem && item != kSaveOverOldProjectNoItem) return;
  if (frWindow* box = FindChild(kSaveOverOldProjectBoxItem))
    noMoreWarnings = static_cast<frButton*>(box)->GetValue() != 0 ? TRUE : FALSE;
  EndModal(item == kSaveOverOldProjectYesItem ? kQuestionYes : kQuestionNo);
}

BOOL RunSaveOverOldProjectDialog(BOOL* noMoreWarnings) {
  auto* dialog = new SaveOverOldProjectDialog();
  const INT32 answer = dialog->RunModal(nullptr);
  if (noMoreWarnings) *noMoreWarnings = dialog->noMoreWarnings;
  delete dialog;
  return answer == kQuestionYes;
}
