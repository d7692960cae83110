// Dialogs: construction over a dialog window, the modal loop on the
// application's PumpOnce, disabling and re-enabling around it, and the
// dialog keys (Tab, Return, Escape) by item number.
#include "framework/frDialog.h"

#include "core/kernel/osSupSvc.h"
#include "framework/DialogTemplate.h"
#include "framework/frApp.h"
#include "framework/frDialogScript.h"
#include "framework/frEdit.h"
#include "framework/frFrameWindow.h"
#include "framework/frWidget.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

namespace {

// The current modal dialog (user-interface thread).
frDialog* g_currentModalDialog = nullptr;

frFrameWindow* DialogMainFrame() {
  frApp* app = frApp::Current();
  return app ? app->GetFrameWindow() : nullptr;
}

frWidget* DialogAsWidget(frWindow* window) {
  return window && window->IsKindOf(kTagWidg) ? static_cast<frWidget*>(window) : nullptr;
}

// The control that sent a notification, when it is one.
frWidget* DialogNotifyingControl(const frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  return sender && sender->IsKindOf(kTagWidg) ? static_cast<frWidget*>(sender) : nullptr;
}

// Return and Escape: the first control by item number that carries the
// flag is clicked when it is enabled; a disabled one ends the search.
void DialogPressFirst(frDialog* dialog, INT32 flag) {
  // Item numbers are tried from 1 upwards with no fixed end, so they must run without gaps: with
  // items 1, 2 and 4, the missing 3 ends the search and item 4 is not found. A child that is not a
  // widget ends it too.
  for (INT32 n = 1;; ++n) {
    frWidget* control = DialogAsWidget(dialog->FindChild(n));
    if (!control) return;
    if (!(control->controlFlags & flag)) continue;
    if (control->IsEnabled()) control->NotifyOwner();
    return;
  }
}

}  // namespace

frDialog* frDialog::CurrentModal() { return g_currentModalDialog; }

frDialog::frDialog(UINT32 id, BOOL isModal, UINT32 flags) : frWindow(DialogMainFrame()), dialogId(id) {
  CreateDialogWindow(frRect{0, 0, 0, 0}, isModal, flags, id == kAboutDialogId ? "About" : "");
  BuildDialogControls(this, id, 1, 1);
}

frDialog::frDialog(const frRect& bounds, BOOL isModal, UINT32 flags) : frWindow(DialogMainFrame()) {
  CreateDialogWindow(bounds, isModal, flags, "");
  SetBounds(bounds);
}

frDialog::frDialog(frLink* parent) : frWindow(parent) {}

frDialog::~frDialog() {
  // The script keeps a pointer to each open dialog it has met, so that entry must go before the
  // object does. After a finished RunModal the entry is already gone and this call finds nothing.
  FrameworkDialogEnded(this);
  if (g_currentModalDialog == this) g_currentModalDialog = previousModal;
}

void frDialog::CreateDialogWindow(const frRect& bounds, BOOL isModal, UINT32 flags, const CHAR* title) {
  frApp* app = frApp::Current();
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  if (!svc) return;
  INT32 rect[4];
  frRectToInts(bounds, rect);
  svc->Ops()->CreatePlatformWindow(svc, this, nullptr, rect,
                                   isModal ? osKindModalDialog : osKindModelessDialog, flags, title);
}

UINT32 frDialog::GetTag() { return kTagDialog; }

BOOL frDialog::IsKindOf(UINT32 t) { return t == kTagDialog || frWindow::IsKindOf(t); }

INT32 frDialog::HandleEvent(frEvent* event) {
  switch (event->type) {
    case frKEY:
      if (event->value == K_TAB) {
        CycleFocus(event);
        return 1;
      }
      if (event->value == K_RETURN) {
        DialogPressFirst(this, kWidgetOk);
        return 1;
      }
      if (event->value == K_ESCAPE) {
        DialogPressFirst(this, kWidgetCancel);
        return 1;
      }
      break;
    case frIDLE:
      if (modal && !ended) RunFrameworkDialogScript(this);
      return 1;
    case frNOTIFY:
      OnItem(event);
      return 1;
    default:
      break;
  }
  return frWindow::HandleEvent(event);
}

void frDialog::SetBounds(const frRect& r) {
  // The view works in its own coordinates while the platform window keeps the position: {100, 50,
  // 400, 250} gives view bounds {0, 0, 300, 200}, and the window still gets the full rectangle.
  bounds_ = frRect{0, 0, r.right - r.left, r.bottom - r.top};
  if (osPlatformWindow* record = platformWindow) {
    INT32 rect[4];
    frRectToInts(r, rect);
    record->vtbl->SetBounds(record, rect);
  }
}

void frDialog::Draw() {}

void frDialog::Close() {
  if (!modal) {
    frWindow::Close();
    return;
  }
  if (ended) return;
  // Set before windows are enabled and activated, so a Close reached from there returns at once
  // and nothing is undone twice. It also stops the loop in RunModal.
  ended = 1;
  frFrameWindow* frame = DialogMainFrame();
  // Enabling comes before the release of this dialog's window: if that went while its owners were
  // disabled, Windows could activate a window of another program.
  if (previousModal)
    previousModal->Enable(TRUE);
  else if (frame)
    frame->EnableAllExcept(TRUE, this);
  if (previousModal) {
    previousModal->Activate();
  } else if (frame) {
    // The window to reactivate may have ended while the dialog ran: then
    // the frame takes the activation.
    if (windowToReactivate && windowToReactivate != this && frame->ContainsWindow(windowToReactivate))
      windowToReactivate->Activate();
    else
      frame->Activate();
  }
  ReleaseContents();
  g_currentModalDialog = previousModal;
}

void frDialog::Activate() {
  frWindow::Activate();
  frWindow* firstFocusable = nullptr;
  for (INT32 n = 1;; ++n) {
    frWindow* control = FindChild(n);
    if (!control) break;
    // A disabled control is passed over but the count goes on. The first edit field wins even
    // behind other controls: with a button as item 1 and an edit field as item 2, item 2 gets the
    // focus.
    if (!control->IsEnabled()) continue;
    if (control->IsKindOf(kTagEdit)) {
      control->SetFocus();
      return;
    }
    if (!firstFocusable && control->CanFocus()) firstFocusable = control;
  }
  if (firstFocusable) firstFocusable->SetFocus();
}

void frDialog::OnItem(frEvent* event) {
  frWidget* control = DialogNotifyingControl(event);
  if (!control) return;
  if (control->controlFlags & kWidgetOk)
    EndModal(1);
  else if (control->controlFlags & kWidgetCancel)
    EndModal(0);
}

void frDialog::EndModal(INT32 value) {
  if (frFrameWindow* frame = DialogMainFrame()) {
    frWindow* focus = frame->GetFocusWindow();
    // The focused widget hears of the loss while the dialog still stands: an edit field then sends
    // its owner kEditChangeFinished, so the last entry can be taken over before Close releases the
    // contents.
    if (focus && focus != this && focus->IsKindOf(kTagWidg)) focus->LoseFocus(this);
  }
  result = value;
  Close();
}

INT32 frDialog::RunModal(void* data) {
  callerData = data;
  modal = 1;
  ended = 0;
  frFrameWindow* frame = DialogMainFrame();
  frWindow* active = frame ? frame->GetActiveWindow() : nullptr;
  while (active && active->IsKindOf(kTagWidg) && active->parentWindow) active = active->parentWindow;
  windowToReactivate = active;
  // The running dialogs form a stack through previousModal: when B starts from A, B keeps A here
  // and Close makes A current again.
  previousModal = g_currentModalDialog;
  g_currentModalDialog = this;

  Show(TRUE);
  // A nested dialog disables only the one it came from, since the frame's windows were disabled
  // when the outermost dialog started.
  if (previousModal)
    previousModal->Enable(FALSE);
  else if (frame)
    frame->EnableAllExcept(FALSE, this);
  Activate();

  frApp* app = frApp::Current();
  while (!ended && app) app->PumpOnce();
  FrameworkDialogEnded(this);
  modal = 0;
  // A Close that did not come through EndModal leaves the result as it was, which is 0 on a first
  // run.
  return result;
}
