// The project's question before saving over a project written by an older
// version (dialog 366, "Kemra Revuriz - Save Over Old Project?"): Yes, No
// and the check box "Save without warning from now on." (control 1001). It
// ends on the first button's notification: Yes (item 1) answers
// kQuestionYes, No (item 2) kQuestionNo; the box only changes its value.
#pragma once

#include "framework/frDialog.h"

constexpr UINT32 kSaveOverOldProjectDialogId = 366;
constexpr INT32 kSaveOverOldProjectYesItem = 1;
constexpr INT32 kSaveOverOldProjectNoItem = 2;
constexpr INT32 kSaveOverOldProjectBoxItem = 3;

class SaveOverOldProjectDialog : public frDialog {
 public:
  SaveOverOldProjectDialog();
  void OnItem(frEvent* event) override;
  // The check box's value when the dialog ended.
  BOOL noMoreWarnings = FALSE;
};

// Runs dialog 366 modally: TRUE for Yes; the box's state into *noMoreWarnings.
BOOL RunSaveOverOldProjectDialog(BOOL* noMoreWarnings);
