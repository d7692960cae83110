// The name-conflict question and the builder's query that reaches it
// through the application.
#include "revuriz/project/ConflictDialog.h"

#include "builder/blObject.h"
#include "core/kernel/frEvent.h"
#include "framework/frWidget.h"
#include "revuriz/BuilderApp.h"

// Puts the conflicting name into a modal dialog whose three buttons' item numbers are themselves
// the answers, so the number pressed is returned as it is. The builder's query reads the moving
// item's name and leaves the asking to the application.
ConflictDialog::ConflictDialog(const CHAR* name) : frDialog(kConflictDialogId, TRUE, 0) {
  if (frWindow* shown = FindChild(kConflictNameItem)) shown->SetText(name ? name : "");
}

void ConflictDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  const INT32 item = static_cast<frWidget*>(sender)->controlId;
  // The name's own item, 4, lies outside this range.
  if (item >= kConflictMergeItem && item <= kConflictReplaceItem) EndModal(item);
}

INT32 AskNameConflictForBuilder(blObject* moving, blObject*, blPackage*) {
  BuilderApp* app = BuilderApp::Current();
  if (!app || !moving) return kConflictCancelItem;
  CHAR name[blNameSize] = "";
  moving->Ops()->GetName(moving, name);
  return app->AskNameConflict(name);
}
