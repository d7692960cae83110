// frPushButton: the drawn bitmap button, its three modes and its flash.
#include "framework/frPushButton.h"

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frApp.h"

namespace {

taskSvc* PushButtonTasks() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetTask() : nullptr;
}

// The flash's repaint: the button's own bitmap again. Runs once.
BOOL PushButtonFlashEnded(void* argument) {
  auto* button = static_cast<frPushButton*>(argument);
  button->flashTimer = 0;
  button->Draw();
  return FALSE;
}

}  // namespace

frPushButton::frPushButton(frLink* parent, const frRect& bounds, UINT32 normal, UINT32 pressed,
                           INT32 buttonMode)
    : frButton(parent, bounds, 0), normalBitmap(normal), pressedBitmap(pressed), mode(buttonMode) {}

frPushButton::~frPushButton() {
  if (flashTimer) {
    if (taskSvc* tasks = PushButtonTasks()) tasks->Ops()->RemoveTask(tasks, flashTimer);
    flashTimer = 0;
  }
}

UINT32 frPushButton::GetTag() { return kTagPush; }

BOOL frPushButton::IsKindOf(UINT32 tag) { return tag == kTagPush || frButton::IsKindOf(tag); }

BOOL frPushButton::CanFocus() { return FALSE; }

void frPushButton::DrawBitmapNow(UINT32 bitmap) {
  if (!bitmap) return;
  osDevice* context = GetDrawContext();
  if (!context) return;
  INT32 target[4];
  frRectToInts(GetLocalRect(), target);
  // The whole bitmap, stretched to the rectangle.
  INT32 source[4] = {0, 0, 0, 0};
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  if (osSupSvc* sup = host ? host->GetOsSup() : nullptr) sup->Ops()->GetBitmapSize(sup, bitmap, source);
  const INT32 drawMode = combined ? 1 : 0;
  if (source[2] > 0 && source[3] > 0)
    context->vtbl->StretchPicture(context, bitmap, target, source, drawMode);
  else
    context->vtbl->DrawPicture(context, bitmap, target, drawMode);
  ReleaseDrawContext(context);
}

void frPushButton::Draw() { DrawBitmapNow(GetValue() ? pressedBitmap : normalBitmap); }

void frPushButton::Flash() {
  DrawBitmapNow(GetValue() ? normalBitmap : pressedBitmap);
  taskSvc* tasks = PushButtonTasks();
  if (!tasks) return;
  if (flashTimer) tasks->Ops()->RemoveTask(tasks, flashTimer);
  static const spCallbackHandle callback = spCallbackRegistry::Register(PushButtonFlashEnded);
  flashTimer = tasks->Ops()->AddTimerEx(tasks, LowWord(this), callback, kPushFlashTicks);
}

void frPushButton::SetBitmaps(UINT32 normal, UINT32 pressed) {
  if (normal == normalBitmap && pressed == pressedBitmap) return;
  normalBitmap = normal;
  pressedBitmap = pressed;
  Draw();
}

void frPushButton::SetPressed(BOOL pressed) {
  if ((pressed != 0) == (combined != 0)) return;
  combined = pressed;
  Draw();
}

BOOL frPushButton::EventOnButton(const frEvent* event) {
  const frRect r = GetWindowRect();
  const INT32 x = event->mouseX, y = event->mouseY;
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

INT32 frPushButton::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frCLICK:
      valueAtPress = GetValue();
      if (valueAtPress != 1) SetValue(1);
      if (notifyOnPress) NotifyOwner();
      return 1;
    case frDRAG: {
      const INT32 on = EventOnButton(event) ? 1 : 0;
      if (GetValue() != on) SetValue(on);
      return 1;
    }
    case frUNCLICK:
      if (EventOnButton(event)) {
        if (mode == kPushMomentary)
          SetValue(0);
        else if (mode == kPushToggle)
          SetValue(valueAtPress ? 0 : 1);
        else
          SetValue(1);
        Draw();
        if (!notifyOnPress) NotifyOwner();
      }
      return 1;
    case frIDLE:
      return 1;
    default:
      return frButton::HandleEvent(event);
  }
}
