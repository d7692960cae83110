// A docked panel's contents: its controls built from its dialog resource,
// and the panel placed by its layout record. The first use stores where the
// panel went (its template size, or the saved placement) and marks the
// record placed (User2 1); later uses move it to the saved placement.
#include "framework/DialogTemplate.h"
#include "framework/WindowLayout.h"
#include "framework/frApp.h"
#include "framework/frDock.h"

void frDock::BuildContents(UINT32 dialogId, BOOL place, BOOL createControls, UINT32 kind, INT32 key) {
  frApp* app = frApp::Current();
  WindowLayoutList* layouts = app ? app->currentLayouts : nullptr;
  const INT32 placedBefore = layouts ? layouts->GetUser2(kind, key) : 0;
  frRect placement = GetBounds();
  const BOOL found = layouts ? layouts->PlaceWindow(this, kind, key, &placement) : FALSE;

  BuildDialogControls(this, dialogId, place, createControls);

  if (!layouts || layoutKind == 0 || (creationFlags & kWinNoLayout)) return;
  if (placedBefore == 0) {
    if (place) {
      // The template gave the panel its size: that is what the record keeps.
      if (!layouts->SaveBounds(this)) return;
    } else {
      INT32 rect[4];
      frRectToInts(placement, rect);
      if (!layouts->SetBounds(kind, key, rect)) return;
      Move(placement);
    }
    layouts->SetUser2(kind, key, 1);
    return;
  }
  if (!found) return;
  if (creationFlags & kWinResizable) {
    Move(placement);
    return;
  }
  const frRect own = GetBounds();
  Move(frRect{placement.left, placement.top, placement.left + (own.right - own.left),
              placement.top + (own.bottom - own.top)});
}
