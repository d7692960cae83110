// The driver's answers to framework dialogs: with no user at the screen, a
// script answers each modal frDialog by its resource id. The loop's idle
// step runs it once the dialog is active: first the answer's own code,
// then texts typed into controls by item number (the keys reach the native
// controls through the loop), then, at the next idle step, check and
// radio values, clicks, and last the button pressed. A dialog with no
// answer left is cancelled (its Cancel control pressed, else ended with 0)
// and the driver reports it. A person at the presenter's window answers
// for themselves: window mode turns the script off.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/kernel/piCom.h"

class frDialog;

// The answer to the next dialog of a resource id.
struct frDialogAnswer {
  INT32 dialogId;
  INT32 button;  // the item clicked last (0: none; the answer's code ends the dialog itself)
  std::vector<std::pair<INT32, INT32>> values = {};       // item, value set on a button, as a click would
  std::vector<std::pair<INT32, std::string>> texts = {};  // item, text typed into it
  std::vector<INT32> clicks = {};                         // items clicked in order, before the button
  std::function<void(frDialog* dialog)> whileOpen = {};   // first of all, once the dialog is active
};
void QueueFrameworkDialogAnswer(const frDialogAnswer& answer);

// One dialog the script met.
struct frDialogAnswered {
  INT32 dialogId;
  BOOL answered;  // false: there was no answer and it was cancelled
  INT32 result;   // the result the dialog ended with
};
const std::vector<frDialogAnswered>& FrameworkDialogsAnswered();
// Forgets the answers queued and the dialogs met.
void ClearFrameworkDialogScript();
// Whether the script answers dialogs (on at start; window mode turns it off).
void SetFrameworkDialogScript(BOOL on);
BOOL FrameworkDialogScriptOn();

// The idle step's call for an active modal dialog: runs the next stage of
// its answer. Nothing once the dialog has ended.
void RunFrameworkDialogScript(frDialog* dialog);
// A dialog ending or going away: when the script met it, it is reported
// (FrameworkDialogsAnswered) with its result.
void FrameworkDialogEnded(frDialog* dialog);
