// The stand-in framework window: counts what the service tells it.
#include "revuriz/frWindow.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "revuriz/osPlatformWindow.h"

namespace {

constexpr UINT32 kWindowBlockTag = MakeTag("frWn");

UINT32 WinGetTag(frWindow* self) { return self->tag; }
void WinMove(frWindow* self, const INT32* rect) {
  ++self->moves;
  if (rect) std::memcpy(self->movedTo, rect, sizeof self->movedTo);
}
void WinClose(frWindow* self) { ++self->closes; }
void WinActivate(frWindow* self) { ++self->activations; }
void WinDraw(frWindow* self, osDevice*) { ++self->draws; }
void WinPin(frWindow* self) {
  ++self->pins;
  self->pinned = !self->pinned;
}

}  // namespace

const frWindowMethods* frWindow::Methods() {
  static const frWindowMethods* table =
      MakeStaticTable(frWindowMethods{WinGetTag, WinMove, WinClose, WinActivate, WinDraw, WinPin});
  return table;
}

frWindow* NewStandInWindow(Pool* pool, UINT32 tag) {
  if (!pool) return nullptr;
  auto* self = static_cast<frWindow*>(pool->vtbl->Alloc(pool, sizeof(frWindow), kWindowBlockTag));
  if (!self) return nullptr;
  std::memset(static_cast<void*>(self), 0, sizeof *self);
  self->vtbl = frWindow::Methods();
  self->tag = tag;
  return self;
}

void DestroyStandInWindow(frWindow* window) {
  if (!window) return;
  if (osPlatformWindow* record = window->platformWindow) {
    window->platformWindow = nullptr;
    record->vtbl->Release(record);
  }
  Pool* pool = PoolOf(window);
  pool->vtbl->ReleaseBlock(pool, window);
}
