// The stand-in framework window: counts what the service tells it.
#include "revuriz/frWindow.h"

#include "revuriz/osPlatformWindow.h"

namespace {

// Lets a caller that knows only a table of plain functions drive an frWindow: each function
// forwards to the object's own method. Move, Draw, Close, Activate and Pin raise their counters,
// and Move alone also passes on to frView. Close only counts, so the window lives on until it is
// destroyed.
UINT32 WindowCallGetTag(frWindow* self) { return self->GetTag(); }
void WindowCallMove(frWindow* self, const INT32* rect) {
  if (rect) self->Move(frRectFromInts(rect));
}
void WindowCallClose(frWindow* self) { self->Close(); }
void WindowCallActivate(frWindow* self) { self->Activate(); }
void WindowCallDraw(frWindow* self, osDevice*) { self->DrawAll(); }
void WindowCallPin(frWindow* self) { self->Pin(); }

}  // namespace

const frWindowMethods* frWindow::Methods() {
  // Built on the first call and shared by all windows. The functions are matched by position, so
  // their order must follow the fields of frWindowMethods.
  static const frWindowMethods* table = MakeStaticTable(frWindowMethods{
      WindowCallGetTag, WindowCallMove, WindowCallClose, WindowCallActivate, WindowCallDraw, WindowCallPin});
  return table;
}

frWindow::frWindow(frLink* parent, const frRect& bounds, UINT32 tag)
    : frView(parent, bounds), vtbl(Methods()), tag(tag) {
  // The tag test makes the cast valid; with another kind of parent, parentWindow is not set here.
  if (parent && parent->IsKindOf(kTagFwin)) parentWindow = static_cast<frWindow*>(parent);
}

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
  // Children go first, while this window's platform record is still in place.
  DeleteChain(FirstChild());
  if (osPlatformWindow* record = platformWindow) {
    // Cleared before Release, so a call that comes back during it, or a second ReleaseContents,
    // finds no record to release again.
    platformWindow = nullptr;
    record->vtbl->Release(record);
  }
}

void frWindow::Activate() { ++activations; }

void frWindow::Pin() {
  ++pins;
  // Each call flips the state: after two calls pins has risen by 2 and pinned is back where it
  // was.
  pinned = !pinned;
}

frWindow* NewStandInWindow(Pool* pool, UINT32 tag) {
  // The pool is only required, not handed to the window.
  if (!pool) return nullptr;
  return new frWindow(nullptr, frRect{0, 0, 0, 0}, tag);
}

void DestroyStandInWindow(frWindow* window) {
  if (window) window->Destroy(1);
}
