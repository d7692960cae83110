// frWidget: ids, child object, control flags, tip text, the owner's notice
// and the tip opened on frTIP.
#include "framework/frWidget.h"

#include <cstring>

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "framework/frApp.h"
#include "framework/frTip.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

namespace {

// Gives controls a tip text, access to their native text and a way to report a change. A widget
// owns a heap copy of its tip text, and the two helpers here allocate and free it with the same
// frTag operators for the constructor, SetTipText and the destructor. An frTIP event reads the
// text back through the virtual GetTipText and opens a tip window when it is not empty. Changes go
// out through NotifyOwner, which hands an frNOTIFY for the parent window to the window service;
// SetText holds kWidgetQuiet so that its own change stays silent.
CHAR* CopyTipText(const CHAR* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<CHAR*>(frTag::operator new(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void FreeTipText(CHAR* text) {
  if (text) frTag::operator delete(text);
}

}  // namespace

void frWidgetNotifyOwner(frWindow* window) {
  if (window && window->IsKindOf(kTagWidg)) static_cast<frWidget*>(window)->NotifyOwner();
}

frWidget::frWidget(frLink* parent, const frRect& bounds, INT32 windowFlags, const CHAR* text)
    : frWindow(parent, bounds, windowFlags) {
  tipText = CopyTipText(text);
}

frWidget::frWidget(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frWindow(parent, bounds, windowFlags) {}

frWidget::frWidget(frLink* parent) : frWindow(parent) {}

frWidget::~frWidget() {
  FreeTipText(tipText);
  tipText = nullptr;
}

UINT32 frWidget::GetTag() { return kTagWidg; }

BOOL frWidget::IsKindOf(UINT32 tag) { return tag == kTagWidg || frWindow::IsKindOf(tag); }

INT32 frWidget::HandleEvent(frEvent* event) {
  if (!event || event->type != frTIP) return frWindow::HandleEvent(event);
  const frPoint point{event->mouseX, event->mouseY};
  CHAR text[kWidgetTipBytes] = {};
  // Asked through the virtual method, so a subclass can supply its own text; text beyond 63
  // characters is cut, and an empty one sends the event on to the window.
  GetTipText(text, sizeof text);
  if (!text[0]) return frWindow::HandleEvent(event);
  new frTip(this, text, point, TRUE);
  return 1;
}

void frWidget::SetText(const CHAR* text) {
  const INT32 before = controlFlags;
  controlFlags |= kWidgetQuiet;
  frWindow::SetText(text);
  // Restores the quiet bit alone: a caller that already held it keeps it (0x5 before gives 0x5
  // after), and other flags changed during the call survive.
  controlFlags = (controlFlags & ~kWidgetQuiet) | (before & kWidgetQuiet);
}

void frWidget::GetText(CHAR* buffer, INT32 size) { frWindow::GetText(buffer, size); }

INT32 frWidget::GetTextLength() {
  osPlatformWindow* record = platformWindow;
  if (!record) return 0;
  // A native control's own window answers at once; a drawn control's text
  // is read through GetText.
  if (record->kind == osKindControl) return record->window ? GetWindowTextLengthA(record->window) : 0;
  // The buffer bounds the answer: a drawn control's text counts for at most 1023 characters.
  CHAR text[kWidgetTextBytes] = {};
  GetText(text, sizeof text);
  return static_cast<INT32>(std::strlen(text));
}

void frWidget::SetChild(void* object) {
  child = object;
  Draw();
}

void* frWidget::GetChild() { return child; }

void frWidget::EmptyHook() {}

void frWidget::NotifyOwner() {
  if (!parentWindow || (controlFlags & kWidgetQuiet)) return;
  osWinSvcFull* svc = osWinSvcLive();
  if (!svc) return;
  frEvent event{};
  event.type = frNOTIFY;
  event.value = LowWord(this);
  svc->Ops()->DeliverEvent(svc, parentWindow, &event);
}

void frWidget::GetTipText(CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (!tipText) return;
  std::strncpy(buffer, tipText, static_cast<size_t>(size - 1));
  buffer[size - 1] = 0;
}

void frWidget::SetTipTextFromResource(UINT32 stringId) {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  if (!sup) return;
  CHAR text[kWidgetTipResourceChars + 1] = {};
  if (sup->Ops()->LoadString(sup, stringId, text, sizeof text) > 0 && text[0]) SetTipText(text);
}

void frWidget::SetTipText(const CHAR* text) {
  // The copy is made before the old text is freed, so the argument may be the current tip text
  // itself.
  CHAR* copy = CopyTipText(text);
  FreeTipText(tipText);
  tipText = copy;
}
