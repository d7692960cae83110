// The driver's dialog script: queued answers by resource id, run in stages
// from the loop's idle step of the active modal dialog.
#include "revuriz/frDialogScript.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "platform/win/WindowTree.h"
#include "revuriz/frButton.h"
#include "revuriz/frDialog.h"
#include "revuriz/frWidget.h"

namespace {

// A dialog the script has met, until it ends (dialogs nest, so several may
// be open).
struct ScriptOpen {
  frDialog* dialog;
  frDialogAnswer answer;
  BOOL answered;  // false: there was no answer for it
  BOOL typed;     // the first stage ran
};

struct ScriptState {
  std::deque<frDialogAnswer> queued;
  std::vector<frDialogAnswered> answered;
  std::vector<ScriptOpen> open;
  BOOL on = TRUE;
};

ScriptState& Script() {
  static ScriptState state;
  return state;
}

ScriptOpen* OpenOf(frDialog* dialog) {
  for (ScriptOpen& o : Script().open)
    if (o.dialog == dialog) return &o;
  return nullptr;
}

// The enabled control of an item number, or none.
frWidget* EnabledItem(frDialog* dialog, INT32 item) {
  frWindow* w = dialog->FindChild(item);
  if (!w || !w->IsKindOf(kTagWidg) || !w->IsEnabled()) return nullptr;
  return static_cast<frWidget*>(w);
}

// Takes the next answer for the dialog's id out of the queue.
bool TakeAnswer(INT32 dialogId, frDialogAnswer* out) {
  auto& queued = Script().queued;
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
void CancelUnanswered(frDialog* dialog) {
  std::fprintf(stderr, "revuriz: no answer for dialog %u: cancelled\n", dialog->dialogId);
  if (ScriptOpen* o = OpenOf(dialog)) o->answered = FALSE;
  for (INT32 n = 1;; ++n) {
    frWindow* w = dialog->FindChild(n);
    if (!w) break;
    if (!w->IsKindOf(kTagWidg) || !(static_cast<frWidget*>(w)->controlFlags & kWidgetCancel)) continue;
    if (w->IsEnabled()) static_cast<frWidget*>(w)->NotifyOwner();
    break;
  }
  if (!dialog->ended) dialog->EndModal(0);
}

void Click(frDialog* dialog, INT32 item) {
  if (frWidget* control = EnabledItem(dialog, item)) control->NotifyOwner();
}

// First stage: the answer's own code, then typing (the control takes the
// focus and the characters reach it through the loop).
void Type(frDialog* dialog, const frDialogAnswer& answer) {
  if (answer.whileOpen) answer.whileOpen(dialog);
  for (const auto& [item, text] : answer.texts) {
    if (dialog->ended) return;
    frWidget* control = EnabledItem(dialog, item);
    if (!control) continue;
    control->SetFocus();
    platform::InjectText(text.c_str());
  }
}

// Second stage: button values, clicks, then the button.
void Finish(frDialog* dialog, const frDialogAnswer& answer) {
  for (const auto& [item, value] : answer.values) {
    if (dialog->ended) return;
    frWidget* control = EnabledItem(dialog, item);
    if (!control || !control->IsKindOf(kTagButn)) continue;
    static_cast<frButton*>(control)->SetValue(value);
    control->NotifyOwner();
  }
  for (INT32 item : answer.clicks) {
    if (dialog->ended) return;
    Click(dialog, item);
  }
  if (!dialog->ended && answer.button) Click(dialog, answer.button);
}

}  // namespace

void QueueFrameworkDialogAnswer(const frDialogAnswer& answer) { Script().queued.push_back(answer); }

const std::vector<frDialogAnswered>& FrameworkDialogsAnswered() { return Script().answered; }

void ClearFrameworkDialogScript() {
  ScriptState& s = Script();
  s.queued.clear();
  s.answered.clear();
  s.open.clear();
}

void SetFrameworkDialogScript(BOOL on) { Script().on = on; }
BOOL FrameworkDialogScriptOn() { return Script().on; }

void RunFrameworkDialogScript(frDialog* dialog) {
  ScriptState& s = Script();
  if (!s.on || !dialog || dialog->ended || !dialog->modal) return;
  ScriptOpen* o = OpenOf(dialog);
  if (!o) {
    s.open.push_back({dialog, {}, TRUE, FALSE});
    o = &s.open.back();
    if (!TakeAnswer(static_cast<INT32>(dialog->dialogId), &o->answer)) {
      CancelUnanswered(dialog);
      return;
    }
  }
  // The answer is copied: a nested dialog's entry may move the list.
  const frDialogAnswer answer = o->answer;
  if (!o->typed) {
    o->typed = TRUE;
    Type(dialog, answer);
    return;
  }
  Finish(dialog, answer);
  // The answer left the dialog open: nothing more to answer it with.
  if (!dialog->ended) CancelUnanswered(dialog);
}

void FrameworkDialogEnded(frDialog* dialog) {
  auto& open = Script().open;
  for (auto it = open.begin(); it != open.end(); ++it) {
    if (it->dialog != dialog) continue;
    Script().answered.push_back({static_cast<INT32>(dialog->dialogId), it->answered, dialog->result});
    open.erase(it);
    return;
  }
}
