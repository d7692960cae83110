// The digitizer's retry question (see the header).
#include "revuriz/DigitizerDialog.h"

#include "revuriz/SmallDialogs.h"

// Shows the failure text in a modal dialog and folds any answer other than 1 into 0, then deletes
// the dialog.
INT32 ConfirmDigitizerRetry(HciResult message) {
  auto* dialog = new ConfirmDialog(kDigitizerRetryDialogId);
  if (frWindow* text = dialog->FindChild(3)) text->SetText(message ? message : "");
  const INT32 answer = dialog->RunModal(nullptr);
  delete dialog;
  return answer == 1 ? 1 : 0;
}
