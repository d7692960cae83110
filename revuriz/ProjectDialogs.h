// The project's question before saving over a project written by an older
// version (dialog 366, "Kemra Revuriz - Save Over Old Project?"): Yes, No
// and the check box "Save without warning from now on." (control 1001). It
// ends on the first button's notification: Yes (item 1) answers
// kQuestionYes, No (item 2) kQuestionNo; the box only changes its value.
// And the stream warning (dialog 362 "Stream Warning:"): before a seekable
// stream is saved, the tracks that do not support user seeking are listed
// and the user goes on (Continue) or stops the save (Cancel).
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

constexpr UINT32 kStreamWarningDialogId = 362;
// The list of the tracks: the dialog's fourth item (resource id 1012).
constexpr INT32 kStreamWarningListItem = 4;

// Dialog 362 with the lines in its list; it ends with the item number of
// the button pressed: Continue 1, Cancel 2.
class StreamWarningDialog : public frDialog {
 public:
  StreamWarningDialog(const CHAR* const* lines, INT32 count);
  void OnItem(frEvent* event) override;
};

// The builder's StreamWarning (blAppBuildAccess): dialog 362 run modally,
// its answer the button's item number (blStreamWarningContinue,
// blStreamWarningCancel). Without an application or in batch mode nothing
// is shown and the save goes on.
INT32 AskStreamWarning(const CHAR* const* lines, INT32 count);
