// The driver's dialog script: queued answers by resource id, run in stages
// from the loop's idle step of the active modal dialog.
#include "framework/frDialogScript.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "framework/frButton.h"
#include "framework/frDialog.h"
#include "framework/frWidget.h"
#include "platform/win/WindowTree.h"

namespace {

// A dialog the script has met, until it ends (dialogs nest, so several may
// be open).
struct DialogScriptOpen {
  frDialog* dialog;
  frDialogAnswer answer;
  BOOL answered;  // false: there was no answer for it
  BOOL typed;     // the first stage ran
};

struct DialogScriptState {
  std::deque<frDialogAnswer> queued;
  std::vector<frDialogAnswered> answered;
  std::vector<DialogScriptOpen> open;
  BOOL on = TRUE;
};

DialogScriptState& DialogScript() {
  static DialogScriptState state;
  return state;
}

DialogScriptOpen* DialogScriptOpenOf(frDialog* dialog) {
  for (DialogScriptOpen& o : DialogScript().open)
    if (o.dialog == dialog) return &o;
  return nullptr;
}

// The enabled control of an item number, or none.
frWidget* DialogScriptItem(frDialog* dialog, INT32 item) {
  frWindow* w = dialog->FindChild(item);
  if (!w || !w->IsKindOf(kTagWidg) || !w->IsEnabled()) return nullptr;
  return static_cast<frWidget*>(w);
}

// Takes the next answer for the dialog's id out of the queue.
bool DialogScriptTake(INT32 dialogId, frDialogAnswer* out) {
  auto& queued = DialogScript().queued;
  for (auto it = queued.begin(); it != queued.end(); ++it) {
    if (it->dialogId != dialogId) continue;
    *out = *it;
    queued.erase(it);
    return true;
  }
  return false;
}

// No answer (left): the first Cancel control by item number is clicked,
// else the dialog ends with 0.
void DialogScriptCancel(frDialog* dialog) {
  std::fprintf(stderr, "revuriz: no answer for dialog %u: cancelled\n", dialog->dialogId);
  if (DialogScriptOpen* o = DialogScriptOpenOf(dialog)) o->answered = FALSE;
  for (INT32 n = 1;; ++n) {
    frWindow* w = dialog->FindChild(n);
    if (!w) break;
    if (!w->IsKindOf(kTagWidg) || !(static_cast<frWidget*>(w)->controlFlags & kWidgetCancel)) continue;
    if (w->IsEnabled()) static_cast<frWidget*>(w)->NotifyOwner();
    break;
  }
  if (!dialog->ended) dialog->EndModal(0);
}

void DialogScriptClick(frDialog* dialog, INT32 item) {
  if (frWidget* control = DialogScriptItem(dialog, item)) control->NotifyOwner();
}

// First stage: the answer's own code, then typing (the control takes the
// focus and the characters reach it through the loop).
void DialogScriptType(frDialog* dialog, const frDialogAnswer& answer) {
  if (answer.whileOpen) answer.whileOpen(dialog);
  for (const auto& [item, text] : answer.texts) {
    if (dialog->ended) return;
    frWidget* control = DialogScriptItem(dialog, item);
    if (!control) continue;
    control->SetFocus();
    platform::InjectText(text.c_str());
  }
}

// Second stage: button values, clicks, then the button.
void DialogScriptFinish(frDialog* dialog, const frDialogAnswer& answer) {
  for (const auto& [item, value] : answer.values) {
    if (dialog->ended) return;
    frWidget* control = DialogScriptItem(dialog, item);
    if (!control || !control->IsKindOf(kTagButn)) continue;
    static_cast<frButton*>(control)->SetValue(value);
    control->NotifyOwner();
  }
  for (INT32 item : answer.clicks) {
    if (dialog->ended) return;
    DialogScriptClick(dialog, item);
  }
  if (!dialog->ended && answer.button) DialogScriptClick(dialog, answer.button);
}

}  // namespace

void QueueFrameworkDialogAnswer(const frDialogAnswer& answer) { DialogScript().queued.push_back(answer); }

const std::vector<frDialogAnswered>& FrameworkDialogsAnswered() { return DialogScript().answered; }

void ClearFrameworkDialogScript() {
  DialogScriptState& s = DialogScript();
  s.queued.clear();
  s.answered.clear();
  s.open.clear();
}

void SetFrameworkDialogScript(BOOL on) { DialogScript().on = on; }
BOOL FrameworkDialogScriptOn() { return DialogScript().on; }

void RunFrameworkDialogScript(frDialog* dialog) {
  DialogScriptState& s = DialogScript();
  if (!s.on || !dialog || dialog->ended || !dialog->modal) return;
  DialogScriptOpen* o = DialogScriptOpenOf(dialog);
  if (!o) {
    s.open.push_back({dialog, {}, TRUE, FALSE});
    o = &s.open.back();
    if (!DialogScriptTake(static_cast<INT32>(dialog->dialogId), &o->answer)) {
      DialogScriptCancel(dialog);
      return;
    }
  }
  // The answer is copied: a nested dialog's entry may move the list.
  const frDialogAnswer answer = o->answer;
  if (!o->typed) {
    o->typed = TRUE;
    DialogScriptType(dialog, answer);
    return;
  }
  DialogScriptFinish(dialog, answer);
  // The answer left the dialog open: nothing more to answer it with.
  if (!dialog->ended) DialogScriptCancel(dialog);
}

void FrameworkDialogEnded(frDialog* dialog) {
  auto& open = DialogScript().open;
  for (auto it = open.begin(); it != open.end(); ++it) {
    if (it->dialog != dialog) continue;
    DialogScript().answered.push_back({static_cast<INT32>(dialog->dialogId), it->answered, dialog->result});
    open.erase(it);
    return;
  }
}
