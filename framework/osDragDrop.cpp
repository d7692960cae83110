// The framework's drag and drop state in the window-system service: a
// record's BeginDragDrop (osPlatformWindow::BeginDragDrop) starts a drag of a kind (a payload list, or a
// small number) with its owner as the drag source and first drop target; a drop, or a press during the drag,
// ends it and tells the source.
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

void osWinSvcBeginDragDrop(osWinSvcFull* self, frView* owner, INT32 kind) {
  if (!self) return;
  self->dragKind = kind;
  self->dropTarget = owner;
  self->dragSource = owner;
}

void osWinSvcEndDrag(osWinSvcFull* self) {
  frView* source = self->dragSource;
  const INT32 kind = self->dragKind;
  self->dragKind = 0;
  self->dropTarget = nullptr;
  self->dragSource = nullptr;
  if (source && osWinSvcWindowCalls().dragEnded) osWinSvcWindowCalls().dragEnded(source, kind);
}

// osPlatformWindow::BeginDragDrop (kind): the drag of the record's owner.
void osPlatformWindowBeginDragDrop(osPlatformWindow* record, INT32 kind) {
  if (record) osWinSvcBeginDragDrop(record->service, record->owner, kind);
}
