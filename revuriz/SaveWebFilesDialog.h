// SaveWebFilesDialog: the question whether to save the web files that are
// out of date (dialog 253: Yes, No and Cancel), answered like the
// save-changes question: Yes 0, No 1, Cancel 2.
#pragma once

#include "revuriz/SaveChangesDialog.h"

constexpr UINT32 kSaveWebFilesDialogId = 253;

class SaveWebFilesDialog : public frDialog {
 public:
  SaveWebFilesDialog();

  void OnItem(frEvent* event) override;
};
