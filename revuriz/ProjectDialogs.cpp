// The save-over-old-project question and the stream warning.
#include "revuriz/ProjectDialogs.h"

#include "builder/blDoc.h"
#include "core/kernel/frEvent.h"
#include "framework/frButton.h"
#include "framework/frListBox.h"
#include "framework/frWidget.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/SaveChangesDialog.h"

// Runs two modal questions, each by the same path: a Run or Ask function creates the dialog,
// RunModal blocks until OnItem calls EndModal, and the value passed there becomes the answer.
// OnItem ignores senders that are not widgets and items other than the two buttons. The caller's
// function owns the dialog and deletes it after reading the result.
SaveOverOldProjectDialog::SaveOverOldProjectDialog() : frDialog(kSaveOverOldProjectDialogId, TRUE, 0) {}

void SaveOverOldProjectDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  const INT32 item = static_cast<frWidget*>(sender)->controlId;
  if (item != kSaveOverOldProjectYesItem && item != kSaveOverOldProjectNoItem) return;
  // The box is read for Yes and No alike, and before EndModal, so the member is set when RunModal
  // returns.
  if (frWindow* box = FindChild(kSaveOverOldProjectBoxItem))
    noMoreWarnings = static_cast<frButton*>(box)->GetValue() != 0 ? TRUE : FALSE;
  EndModal(item == kSaveOverOldProjectYesItem ? kQuestionYes : kQuestionNo);
}

BOOL RunSaveOverOldProjectDialog(BOOL* noMoreWarnings) {
  auto* dialog = new SaveOverOldProjectDialog();
  const INT32 answer = dialog->RunModal(nullptr);
  // Copied out before the delete, since the value lives in the dialog object.
  if (noMoreWarnings) *noMoreWarnings = dialog->noMoreWarnings;
  delete dialog;
  return answer == kQuestionYes;
}

StreamWarningDialog::StreamWarningDialog(const CHAR* const* lines, INT32 count)
    : frDialog(kStreamWarningDialogId, TRUE, 0) {
  frWindow* w = FindChild(kStreamWarningListItem);
  if (!w || !w->IsKindOf(kTagFlst)) return;
  auto* list = static_cast<frListBox*>(w);
  list->notifyOnSelection = FALSE;
  // A null line is added as an empty string, so each track line keeps its own row.
  for (INT32 i = 0; i < count; ++i) list->AddString(lines[i] ? lines[i] : "", 0);
}

void StreamWarningDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  const INT32 item = static_cast<frWidget*>(sender)->controlId;
  if (item == blStreamWarningContinue || item == blStreamWarningCancel) EndModal(item);
}

INT32 AskStreamWarning(const CHAR* const* lines, INT32 count) {
  BuilderApp* app = BuilderApp::Current();
  // A batch run has nobody to answer, so the question counts as answered with Continue.
  if (!app || app->batch) return blStreamWarningContinue;
  auto* dialog = new StreamWarningDialog(lines, count);
  const INT32 answer = dialog->RunModal(nullptr);
  delete dialog;
  return answer;
}
