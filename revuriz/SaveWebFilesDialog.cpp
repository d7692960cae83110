// The save-web-files question.
#include "revuriz/SaveWebFilesDialog.h"

// Asks from its own dialog resource and leaves answering to QuestionDialogOnItem.
SaveWebFilesDialog::SaveWebFilesDialog() : frDialog(kSaveWebFilesDialogId, TRUE, 0) {}

void SaveWebFilesDialog::OnItem(frEvent* event) { QuestionDialogOnItem(this, event); }
