// The in-place editor of the grid and the selection list view.
#include "framework/frCellEditor.h"

#include <algorithm>

#include "framework/frApp.h"
#include "framework/frEdit.h"
#include "framework/osWinSvc.h"

namespace {

// The editor's font when the owner has none: Arial, 9 points.
constexpr INT32 kCellEditFace = 1;
constexpr INT32 kCellEditPoints = 9;
// The editor grows past the given rectangle by these many pixels.
constexpr INT32 kCellEditGrowLeft = 4;
constexpr INT32 kCellEditGrow = 3;  // up, right and down

}  // namespace

INT32 frScrollBarWidth() {
  frApp* app = frApp::Current();
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  INT32 width = 0, height = 0;
  if (svc) svc->Ops()->GetScrollBarSizes(svc, &width, &height);
  return width;
}

frEdit* frOpenCellEditor(frWidget* owner, const frRect& r, const CHAR* text, BOOL ownFont) {
  if (!owner) return nullptr;
  frRect e{r.left - kCellEditGrowLeft, r.top - kCellEditGrow, r.right + kCellEditGrow,
           r.bottom + kCellEditGrow};
  e.right = std::min(e.right, owner->GetLocalRect().right - frScrollBarWidth());
  if (e.right < e.left) return nullptr;
  // The rectangle is in content coordinates; the editor is placed in the
  // owner's own.
  const frPoint scroll = owner->ScrollOffset();
  const frRect placed{e.left - scroll.x, e.top - scroll.y, e.right - scroll.x, e.bottom - scroll.y};
  auto* edit = new frEdit(owner, placed, 0, text ? text : "");
  if (!edit) return nullptr;
  if (ownFont && (owner->drawAttrs & kDrawAttrFont))
    edit->SetFont(static_cast<INT32>(owner->fontFace), static_cast<INT32>(owner->fontStyle),
                  owner->fontPoints);
  else
    edit->SetFont(kCellEditFace, 0, kCellEditPoints);
  edit->passOn = 0;
  edit->Activate();
  return edit;
}

void frCloseCellEditor(frWidget* owner, frEdit* edit) {
  if (!owner || !edit || owner->IsDying() || edit->IsDying()) return;
  edit->Destroy(1);
  owner->Activate();
}
