// NameDialog: stand-in (see the header).
#include "revuriz/behavior/NameDialog.h"

#include <cstring>

#include "core/kernel/frEvent.h"
#include "framework/frWidget.h"
#include "revuriz/BuilderApp.h"

namespace {

// Item numbers by which SetName and OnItem find the name and group controls; when one is not
// found, its copy is skipped and the buffer keeps its text.
constexpr INT32 kNameDialogNameItem = 3;
constexpr INT32 kNameDialogGroupItem = 4;

void NameDialogCopy(CHAR* out, const CHAR* text) {
  // strncpy writes no NUL when the text has 64 or more characters, so the last byte is set
  // separately; a 70-character name keeps its first 64.
  std::strncpy(out, text ? text : "", kNameDialogTextBytes - 1);
  out[kNameDialogTextBytes - 1] = 0;
}

// The control that sent a notification, when it is one.
frWidget* NameDialogSender(const frEvent* event) {
  frTag* sender = event ? FromLowWord<frTag>(event->value) : nullptr;
  return sender && sender->IsKindOf(kTagWidg) ? static_cast<frWidget*>(sender) : nullptr;
}

}  // namespace

NameDialog::NameDialog(UINT32 dialogId) : frDialog(dialogId, TRUE, 0) {}

UINT32 NameDialog::GetTag() { return kTagNameDialog; }

BOOL NameDialog::IsKindOf(UINT32 t) { return t == kTagNameDialog || frDialog::IsKindOf(t); }

void NameDialog::SetName(const CHAR* text) {
  NameDialogCopy(name, text);
  if (frWindow* edit = FindChild(kNameDialogNameItem)) edit->SetText(name);
}

// On OK both texts are read before the base class handles the event. A refused name returns early,
// so the base never sees that OK, yet name and group already hold the refused entry. Without a
// current application the name goes unchecked.
void NameDialog::OnItem(frEvent* event) {
  frWidget* control = NameDialogSender(event);
  if (control && (control->controlFlags & kWidgetOk)) {
    if (frWindow* edit = FindChild(kNameDialogNameItem)) edit->GetText(name, kNameDialogTextBytes);
    if (frWindow* combo = FindChild(kNameDialogGroupItem)) combo->GetText(group, kNameDialogTextBytes);
    BuilderApp* app = BuilderApp::Current();
    if (app && !app->ValidateName(name, TRUE)) return;
  }
  frDialog::OnItem(event);
}
