// ModelListStandIn: stand-in (see the header).
#include "revuriz/model/ModelListStandIn.h"

#include <cstring>

#include "core/objects/Object.h"
#include "core/render/GdiDrawDevice.h"
#include "frame/auGeometry.h"
#include "frame/frTreeWalker.h"

namespace {

constexpr INT32 kStandInRowHeight = 14;
constexpr INT32 kStandInIndent = 10;
// The flag columns take the 32 pixels at the list's right edge.
constexpr INT32 kStandInFlagColumnsWidth = 32;

}  // namespace

ModelListStandIn::ModelListStandIn(frWindow* parent, const frRect& bounds) : frWindow(parent, bounds, 0) {}

UINT32 ModelListStandIn::GetTag() { return kTagModelList; }

BOOL ModelListStandIn::IsKindOf(UINT32 tag) { return tag == kTagModelList || frWindow::IsKindOf(tag); }

// The arguments are ignored: each notice is counted and repaints the whole pane. Nothing about the
// tree is cached, since Draw walks it again.
void ModelListStandIn::Notify(void*, INT32, void*) {
  ++notices;
  Refresh();
}

void ModelListStandIn::SetRoot(frObject* model) {
  root = model;
  Refresh();
}

// For a local right edge of 200 the columns start at 168. ModelPanel adds the list's own left edge
// to get panel coordinates.
INT32 ModelListStandIn::FlagColumnsLeft() {
  const frRect local = GetLocalRect();
  return local.right - kStandInFlagColumnsWidth;
}

void ModelListStandIn::ScrollToUnit(frObject* unit) { scrolledTo = unit; }

void ModelListStandIn::Draw() {
  frWindow::Draw();
  if (!root || !root->GetClass()) return;
  osDevice* dc = GetDrawContext();
  if (!dc) return;
  const INT32 l = FlagColumnsLeft();
  INT32 y = 0;
  // The walk starts at the root itself, so the root takes the first row.
  frTreeWalker walk(root, frWalkStart | frWalkChildren, nullptr);
  for (frObject* o = walk.Next(); o; o = walk.Next()) {
    INT32 depth = 0;
    // Depth is the number of steps up to the root: 0 for the root, 1 for its child, whose name is
    // then drawn at x = 2 + 10 = 12.
    for (frObject* p = o; p && p != root; p = p->Ops()->GetUpObj(p)) ++depth;
    CHAR name[64] = "";
    o->Ops()->GetName(o, name);
    dc->vtbl->MoveTo(dc, 2 + depth * kStandInIndent, y + kStandInRowHeight - 3);
    dc->vtbl->TextOut(dc, name, static_cast<INT32>(std::strlen(name)));
    if (auGeometry::IsGeometry(o)) {
      auto* g = static_cast<auGeometry*>(o);
      // With l = 168 the visible box spans 172 to 180 and the locked box 186 to 194.
      const INT32 visible[4] = {l + 4, y + 3, l + 12, y + 11};
      const INT32 locked[4] = {l + 18, y + 3, l + 26, y + 11};
      dc->vtbl->FrameRect(dc, visible);
      dc->vtbl->FrameRect(dc, locked);
      // Filled when both invisibility bits are clear; either one leaves an empty frame.
      if ((g->GetObjFlags() & (mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE)) == 0)
        dc->vtbl->PaintRect(dc, visible, nullptr);
      if (g->GetEditLevel() == geoLocked) dc->vtbl->PaintRect(dc, locked, nullptr);
    }
    y += kStandInRowHeight;
  }
  // Pairs with GetDrawContext; an early return added to the loop would skip it.
  ReleaseDrawContext(dc);
}
