// frColorSwatch: the filled and framed rectangle and the colour chooser
// its release or double click opens.
#include "framework/frColorSwatch.h"

#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/ctab.h"
#include "framework/frApp.h"

// Shows a stored colour and lets the user replace it. HandleEvent decides by trigger whether a
// release or a double click calls Choose, which hands the colour to the chooser for editing in
// place, then repaints and notifies the owner.
frColorSwatch::frColorSwatch(frLink* parent, const frRect& bounds, const ctColor& c)
    : frWidget(parent, bounds, 0), colour(c), trigger(frUNCLICK) {}

UINT32 frColorSwatch::GetTag() { return kTagColorSwatch; }

BOOL frColorSwatch::IsKindOf(UINT32 tag) { return tag == kTagColorSwatch || frWidget::IsKindOf(tag); }

void frColorSwatch::GetColor(ctColor* out) {
  if (out) *out = colour;
}

void frColorSwatch::SetColor(const ctColor& c) { colour = c; }

void frColorSwatch::Draw() {
  osDevice* context = GetDrawContext();
  if (!context) return;
  INT32 r[4];
  frRectToInts(GetLocalRect(), r);
  context->vtbl->PaintRect(context, r, &colour);
  context->vtbl->FrameRect(context, r);
  ReleaseDrawContext(context);
}

// Without a colour table the chooser is skipped, but the repaint and the notice still happen.
void frColorSwatch::Choose() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  // Whatever the user did in the chooser, the owner is told.
  if (ctab* table = host ? host->GetCtab() : nullptr) table->Ops()->ChooseColor(table, &colour);
  Draw();
  NotifyOwner();
}

INT32 frColorSwatch::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frUNCLICK:
      // A release that ends outside the swatch is consumed without effect.
      if (FindViewAt(frPoint{event->mouseX, event->mouseY}) != this) return 1;
      // With the double-click trigger a single release just tells the owner; the chooser waits for
      // frDOUBLE.
      if (trigger != frUNCLICK) {
        NotifyOwner();
        return 1;
      }
      Choose();
      return 1;
    case frDOUBLE:
      if (trigger == frDOUBLE) Choose();
      return 1;
    case frIDLE:
      return 1;
    default:
      return frWidget::HandleEvent(event);
  }
}
