// frRepeatButton: the held button's repeated notices against the clock
// service, and the undo group that wraps what its owner does meanwhile.
#include "framework/frRepeatButton.h"

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "framework/frApp.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

namespace {

frRepeatState g_repeatState;

// Seconds of the clock service; 0 without one.
float RepeatNow() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spTime* time = host ? host->GetSpTime() : nullptr;
  return time ? time->Ops()->GetTime(time) : 0.0f;
}

UndoHistory* RepeatUndo() {
  frApp* app = frApp::Current();
  return app ? app->GetUndoHistory() : nullptr;
}

// Whether the button still holds the mouse capture its press took. A
// button that lost it (another window activated, the capture released)
// will never see its release.
bool RepeatHoldsCapture(frRepeatButton* button) {
  osWinSvcFull* svc = osWinSvcLive();
  osPlatformWindow* record = button ? button->platformWindow.get() : nullptr;
  if (!svc || !record) return false;
  return svc->captureWindow != 0 && svc->captureWindow == record->window;
}

}  // namespace

frRepeatState& frRepeatStateOf() { return g_repeatState; }

frRepeatButton::frRepeatButton(frLink* parent, const frRect& bounds, UINT32 bitmap, INT32 command)
    : frPushButton(parent, bounds, bitmap, bitmap, kPushMomentary) {
  SetId(command);
}

frRepeatButton::~frRepeatButton() {
  // A button that dies while held would leave its group open, merging every
  // later edit into one step.
  if (g_repeatState.active && g_repeatState.holder == this) EndRepeat();
  if (g_repeatState.holder == this) g_repeatState.holder = nullptr;
}

UINT32 frRepeatButton::GetTag() { return kTagRepeatButton; }

BOOL frRepeatButton::IsKindOf(UINT32 tag) { return tag == kTagRepeatButton || frPushButton::IsKindOf(tag); }

void frRepeatButton::EndRepeat() {
  frRepeatState& s = g_repeatState;
  if (!s.active) return;
  s.active = FALSE;
  if (frApp* app = frApp::Current(); app && s.holder) app->RemoveIdleListener(s.holder);
  s.holder = nullptr;
  if (UndoHistory* undo = RepeatUndo()) undo->EndGroup();
}

INT32 frRepeatButton::HandleEvent(frEvent* event) {
  if (!event) return 0;
  frRepeatState& s = g_repeatState;
  switch (event->type) {
    case frCLICK:
    case frDOUBLE: {
      const INT32 result = frPushButton::HandleEvent(event);
      if (!s.active) {
        if (UndoHistory* undo = RepeatUndo()) undo->BeginGroup();
        s.active = TRUE;
        s.start = RepeatNow();
        s.count = 0;
        s.holder = this;
        // The application's idle step tells the holder even when it is not
        // the active window, so a lost capture still ends the repeat.
        if (frApp* app = frApp::Current()) app->AddIdleListener(this);
      }
      return result;
    }
    case frUNCLICK: {
      const INT32 result = frPushButton::HandleEvent(event);
      EndRepeat();
      return result;
    }
    case frIDLE: {
      const INT32 result = frPushButton::HandleEvent(event);
      if (s.active && !RepeatHoldsCapture(s.holder)) {
        EndRepeat();
        return result;
      }
      if (s.active && GetValue() != 0) {
        const float t = RepeatNow();
        if (t - s.start >= kRepeatDelay) {
          while (t - (s.start + kRepeatDelay) > static_cast<float>(s.count) * kRepeatPeriod) {
            NotifyOwner();
            ++s.count;
          }
        }
      }
      return result;
    }
    case frNULL:
      // The idle listener's call: no repeat button holds the mouse any more.
      if (s.active && !RepeatHoldsCapture(s.holder)) EndRepeat();
      return 1;
    default:
      return frPushButton::HandleEvent(event);
  }
}
