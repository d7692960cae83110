// The stand-in framework window: counts what the service tells it.
#include "revuriz/frWindow.h"

#include "revuriz/osPlatformWindow.h"

namespace {

UINT32 CallGetTag(frWindow* self) { return self->GetTag(); }
void CallMove(frWindow* self, const INT32* rect) {
  if (rect) self->Move(frRectFromInts(rect));
}
void CallClose(frWindow* self) { self->Close(); }
void CallActivate(frWindow* self) { self->Activate(); }
void CallDraw(frWindow* self, osDevice*) { self->DrawAll(); }
void CallPin(frWindow* self) { self->Pin(); }

}  // namespace

const frWindowMethods* frWindow::Methods() {
  static const frWindowMethods* table =
      MakeStaticTable(frWindowMethods{CallGetTag, CallMove, CallClose, CallActivate, CallDraw, CallPin});
  return table;
}

frWindow::frWindow(frLink* parent, const frRect& bounds, UINT32 tag)
    : frView(parent, bounds), vtbl(Methods()), tag(tag) {}

frWindow::~frWindow() { ReleaseContents(); }

UINT32 frWindow::GetTag() { return tag; }

BOOL frWindow::IsKindOf(UINT32 t) { return t == tag || t == kTagFwin || frView::IsKindOf(t); }

void frWindow::Move(const frRect& r) {
  ++moves;
  frRectToInts(r, movedTo);
  frView::Move(r);
}

void frWindow::Draw() { ++draws; }

void frWindow::Close() { ++closes; }

void frWindow::ReleaseContents() {
  DeleteChain(FirstChild());
  if (osPlatformWindow* record = platformWindow) {
    platformWindow = nullptr;
    record->vtbl->Release(record);
  }
}

void frWindow::Activate() { ++activations; }

void frWindow::Pin() {
  ++pins;
  pinned = !pinned;
}

frWindow* NewStandInWindow(Pool* pool, UINT32 tag) {
  if (!pool) return nullptr;
  return new frWindow(nullptr, frRect{0, 0, 0, 0}, tag);
}

void DestroyStandInWindow(frWindow* window) {
  if (window) window->Destroy(1);
}
