// ConflictDialog: the question the builder asks when an item moved into a
// package meets an item of the same class and name there (dialog 221).
// It ends with the item number of the button pressed, which is the
// builder's answer: 1 merge dependencies (keep the destination's item),
// 2 cancel, 3 replace it.
#pragma once

#include "framework/frDialog.h"

struct blObject;
struct blPackage;

constexpr UINT32 kConflictDialogId = 221;
// Controls by position; the three buttons' positions are the answers.
constexpr INT32 kConflictMergeItem = 1;   // the default: Return presses it
constexpr INT32 kConflictCancelItem = 2;  // Escape presses it
constexpr INT32 kConflictReplaceItem = 3;
constexpr INT32 kConflictNameItem = 4;

class ConflictDialog : public frDialog {
 public:
  // The modal dialog 221 with the name in item 4.
  explicit ConflictDialog(const CHAR* name);

  // Any of the three buttons ends the dialog with its item number.
  void OnItem(frEvent* event) override;
};

// The builder's name-conflict query: the application's question with the
// moving item's name (BuilderApp::AskNameConflict); without an application
// the move is cancelled.
INT32 AskNameConflictForBuilder(blObject* moving, blObject* existing, blPackage* package);
