// SaveChangesDialog: the question whether to save a changed document
// (dialog 159: Yes, No and Cancel, the document's name in item 5). It ends
// on the first control notification with the answer of that control's
// item number: item 1 (Yes) 0, item 2 (No) 1, any other (Cancel) 2. Return
// presses Yes (resource id 1) and Escape Cancel (resource id 2). Run
// modally by its caller, then destroyed.
#pragma once

#include "framework/frDialog.h"

constexpr UINT32 kSaveChangesDialogId = 159;
// The static text that shows the document's name.
constexpr INT32 kSaveChangesNameItem = 5;

// The answers of the two question dialogs.
constexpr INT32 kQuestionYes = 0;
constexpr INT32 kQuestionNo = 1;
constexpr INT32 kQuestionCancel = 2;

// The answer a question dialog gives for the item number of the control
// that notified it.
INT32 QuestionAnswerOfItem(INT32 item);
// Ends a question dialog with the answer of the control that notified it.
void QuestionDialogOnItem(frDialog* dialog, frEvent* event);

class SaveChangesDialog : public frDialog {
 public:
  // The modal dialog 159 with the name in item 5.
  explicit SaveChangesDialog(const CHAR* documentName);

  void OnItem(frEvent* event) override;
};
