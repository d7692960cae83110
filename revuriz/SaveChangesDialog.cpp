// The save-changes question and the answer rule both question dialogs
// share.
#include "revuriz/SaveChangesDialog.h"

#include "core/kernel/frEvent.h"
#include "framework/frWidget.h"

// Turns the control that notified a question dialog into its modal result: OnItem hands the event
// to the shared handler, which ends the dialog with the answer for the sender's controlId. Item 7,
// say, gives kQuestionCancel.
INT32 QuestionAnswerOfItem(INT32 item) {
  if (item == 1) return kQuestionYes;
  if (item == 2) return kQuestionNo;
  return kQuestionCancel;
}

void QuestionDialogOnItem(frDialog* dialog, frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  // A notification without a sender, or from a tag that is no widget, leaves the dialog open.
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  dialog->EndModal(QuestionAnswerOfItem(static_cast<frWidget*>(sender)->controlId));
}

SaveChangesDialog::SaveChangesDialog(const CHAR* documentName) : frDialog(kSaveChangesDialogId, TRUE, 0) {
  if (frWindow* name = FindChild(kSaveChangesNameItem)) name->SetText(documentName ? documentName : "");
}

void SaveChangesDialog::OnItem(frEvent* event) { QuestionDialogOnItem(this, event); }
