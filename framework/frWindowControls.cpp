// A window's controls by item number: finding and counting them, moving
// the keyboard focus with Tab and Shift+Tab, the state of a bitmap push
// button, the separator line drawn beside a control, and making a bitmap
// push button.
#include <functional>

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frApp.h"
#include "framework/frPushButton.h"
#include "framework/frWidget.h"
#include "framework/frWindow.h"

namespace {

// Visits the window's descendants depth-first (a link's children before
// its next sibling) and calls visit on each control until it answers true;
// answers the control it stopped at.
frWidget* WalkControls(frLink* link, const std::function<bool(frWidget*)>& visit) {
  for (frLink* c = link->FirstChild(); c; c = c->Next()) {
    if (c->IsKindOf(kTagWidg) && visit(static_cast<frWidget*>(c))) return static_cast<frWidget*>(c);
    if (frWidget* found = WalkControls(c, visit)) return found;
  }
  return nullptr;
}

}  // namespace

frWindow* frWindow::FindChild(INT32 item) {
  return WalkControls(this, [item](frWidget* w) { return w->controlId == item; });
}

INT32 frWindow::CountItems() {
  INT32 count = 0;
  WalkControls(this, [&count](frWidget*) {
    ++count;
    return false;
  });
  return count;
}

void frWindow::CycleFocus(frEvent* event) {
  const INT32 step = event && (event->modifiers & M_SHIFT) == M_SHIFT ? -1 : 1;
  const INT32 count = CountItems();
  // The focused control among the numbers 1, 2, ... up to the first gap.
  INT32 start = 0;
  for (INT32 n = 1; frWindow* c = FindChild(n); ++n)
    if (c->HasFocus()) {
      start = n;
      break;
    }
  if (!start) {
    start = step > 0 ? count : 1;
    if (!FindChild(start)) return;
  }
  // Around the numbering once at most: a start beyond a gap in the numbers
  // is never met again, and the walk must still end.
  INT32 n = start;
  for (INT32 tries = 0; tries <= count; ++tries) {
    n += step;
    frWindow* c = FindChild(n);
    if (!c) {
      n = step > 0 ? 1 : count;
      c = FindChild(n);
      if (!c) return;
    }
    if (n == start) return;
    if (c->CanFocus() && c->IsEnabled()) {
      // Quiet while it takes the focus: no notification.
      auto* control = static_cast<frWidget*>(c);
      control->controlFlags |= kWidgetQuiet;
      c->SetFocus();
      control->controlFlags &= ~kWidgetQuiet;
      return;
    }
  }
}

void frWindow::SetButtonState(INT32 item, BOOL enabled, BOOL pressed, UINT32 normalBitmap,
                              UINT32 pressedBitmap, UINT32 disabledBitmap) {
  frWindow* c = FindChild(item);
  if (!c || !c->IsKindOf(kTagPush)) return;
  auto* button = static_cast<frPushButton*>(c);
  if (enabled)
    button->SetBitmaps(normalBitmap, pressedBitmap);
  else
    button->SetBitmaps(disabledBitmap, disabledBitmap);
  button->Enable(enabled);
  button->SetPressed(pressed);
}

void frWindow::DrawSeparator(osDevice* device, INT32 item, INT32 offset) {
  frWindow* c = FindChild(item);
  if (!device || !c) return;
  const frRect r = c->GetWindowRect();
  const INT32 x = r.right + offset;
  static constexpr ctColor kWhite{0xFF, 0xFF, 0xFF, 0};
  static constexpr ctColor kBlack{0, 0, 0, 0};
  ctColor previous{};
  // Lines end before their last point: each covers top to bottom - 1.
  device->vtbl->ForeColor(device, &kWhite, &previous);
  device->vtbl->MoveTo(device, x, r.top);
  device->vtbl->LineTo(device, x, r.bottom);
  device->vtbl->ForeColor(device, &kBlack, nullptr);
  device->vtbl->MoveTo(device, x + 1, r.top);
  device->vtbl->LineTo(device, x + 1, r.bottom);
  device->vtbl->ForeColor(device, &previous, nullptr);
}

frWindow* CreateBitmapButton(frWindow* parent, const frRect& r, INT32 command, UINT32 normalBitmap,
                             UINT32 pressedBitmap, UINT32 tipStringId) {
  INT32 size[4] = {0, 0, 0, 0};
  frApp* app = frApp::Current();
  if (osSupSvc* input = app && app->GetHost() ? app->GetHost()->GetOsSup() : nullptr)
    input->Ops()->GetBitmapSize(input, normalBitmap, size);
  frRect rect = r;
  rect.right = rect.left + size[2] - size[0];
  rect.bottom = rect.top + size[3] - size[1];
  auto* button = new frPushButton(parent, rect, normalBitmap, pressedBitmap, kPushMomentary);
  button->controlId = command;
  button->SetTipTextFromResource(tipStringId);
  return button;
}
